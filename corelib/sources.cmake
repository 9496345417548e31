# The library frame.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Lib.cpp
)

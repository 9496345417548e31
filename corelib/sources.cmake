# The library frame: its bottom (Lib.cpp) and the start-up above the parts it starts (LibStartup.cpp).
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Lib.cpp
  ${CORELIB_DIR}/LibStartup.cpp
)

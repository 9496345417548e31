# Timers and the rectangle packer.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Timer.cpp
  ${CORELIB_DIR}/RectPacker.cpp
)

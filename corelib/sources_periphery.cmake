# Map source files, Base64, timers and the rectangle packer.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Base64.cpp
  ${CORELIB_DIR}/Timer.cpp
  ${CORELIB_DIR}/RectPacker.cpp
  ${CORELIB_DIR}/MapPrimitive.cpp
  ${CORELIB_DIR}/MapFile.cpp
)

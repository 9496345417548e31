# Image file codecs shared by the renderer and the file system.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/DDSFile.cpp
  ${CORELIB_DIR}/ImageFile.cpp
)

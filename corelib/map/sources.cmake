# Map source files: entities, brushes and patches.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/MapPrimitive.cpp
  ${CORELIB_DIR}/MapFile.cpp
)

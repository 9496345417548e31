# Containers: lists, string lists and hash indexes.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/HashIndex.cpp
)

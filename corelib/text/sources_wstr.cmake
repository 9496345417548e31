# Wide strings and their shared allocator.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/WStr.cpp
)

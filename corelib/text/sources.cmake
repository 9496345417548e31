# Strings: storage, paths, colour escapes, formatting and text transforms.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Str.cpp
  ${CORELIB_DIR}/StrAllocator.cpp
  ${CORELIB_DIR}/StrFormat.cpp
)

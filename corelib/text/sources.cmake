# Strings: storage, paths, colour escapes, formatting and text transforms.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Str.cpp
  ${CORELIB_DIR}/StrColor.cpp
  ${CORELIB_DIR}/StrFormat.cpp
  ${CORELIB_DIR}/StrHash.cpp
  ${CORELIB_DIR}/StrPath.cpp
  ${CORELIB_DIR}/StrTransform.cpp
)

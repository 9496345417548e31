# kyStr's text transforms, filters and tests over arbitrary bytes.
zekt_add_fuzz(NAME fuzz_strtext LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzStrText.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_strtext)

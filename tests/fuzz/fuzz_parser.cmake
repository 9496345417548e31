# The precompiler over arbitrary text.
zekt_add_fuzz(NAME fuzz_parser LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzParser.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_parser ${FUZZ_SEEDS}/fuzz_parser)

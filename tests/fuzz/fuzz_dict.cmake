# The dictionary's text syntax and binary file form over arbitrary bytes.
zekt_add_fuzz(NAME fuzz_dict LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzDict.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_dict ${FUZZ_SEEDS}/fuzz_dict)

# Language files: UTF-8 decoding, the wide lexer and the string table over arbitrary bytes.
zekt_add_fuzz(NAME fuzz_lang LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzLang.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_lang)

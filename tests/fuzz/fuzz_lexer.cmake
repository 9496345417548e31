# The lexer, its reading helpers, command arguments and binary token streams over arbitrary bytes.
zekt_add_fuzz(NAME fuzz_lexer LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzLexer.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_lexer)

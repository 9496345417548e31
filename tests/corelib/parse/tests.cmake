# The lexer, binary token streams, command arguments, registered pools and the precompiler. The
# memory file system double needs the file classes, compiled in here rather than linking the
# file-system library.
zekt_add_tests(NAME corelib_parse_tests LIBS corelib SOURCES
  ${TEST_DIR}/ParseTestEnv.cpp
  ${TEST_DIR}/LexerTest.cpp
  ${TEST_DIR}/LexerReadTest.cpp
  ${TEST_DIR}/LexerBinaryTest.cpp
  ${TEST_DIR}/CmdArgsTest.cpp
  ${TEST_DIR}/PoolAllocatorTest.cpp
  ${TEST_DIR}/ParserTest.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)
target_compile_definitions(corelib_parse_tests PRIVATE ZEKT_PARSE_DATA="${CMAKE_SOURCE_DIR}/tests/data/parse")

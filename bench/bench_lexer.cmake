# kyLexer over a generated declaration text and its binary token form. The library frame is bound
# to the recording doubles and the memory file system of tests/support.
zekt_add_bench(NAME bench_lexer LIBS corelib SOURCES
  ${BENCH_DIR}/LexerBench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)

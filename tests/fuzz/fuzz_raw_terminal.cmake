# The raw terminal's handling of typed bytes and escape sequences over arbitrary input.
zekt_add_fuzz(NAME fuzz_raw_terminal LIBS platform framework SOURCES ${FUZZ_DIR}/FuzzRawTerminal.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_raw_terminal)

# Console input read from standard input in line mode and polled into console-line events.
zekt_add_fuzz(NAME fuzz_console_input LIBS platform framework test_support SOURCES ${FUZZ_DIR}/FuzzConsoleInput.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_console_input)

# The program's command line: "+" groups, the set groups and the queued groups.
zekt_add_fuzz(NAME fuzz_cmdline LIBS framework platform SOURCES ${FUZZ_DIR}/FuzzCommandLine.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_cmdline)

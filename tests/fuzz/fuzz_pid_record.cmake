# The pid lock file's record.
zekt_add_fuzz(NAME fuzz_pid_record LIBS platform framework SOURCES ${FUZZ_DIR}/FuzzPidRecord.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_pid_record)

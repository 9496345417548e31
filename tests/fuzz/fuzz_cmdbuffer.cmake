# Command-buffer text through the real command and cvar systems.
zekt_add_fuzz(NAME fuzz_cmdbuffer LIBS framework platform SOURCES ${FUZZ_DIR}/FuzzCmdBuffer.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_cmdbuffer ${FUZZ_SEEDS}/fuzz_cmdbuffer)

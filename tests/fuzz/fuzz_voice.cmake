# Voice: the client's voice channel (setup message, the server's voice blocks) and both packet
# block readers of a stream.
zekt_add_fuzz(NAME fuzz_voice LIBS network framework platform test_support SOURCES
  ${FUZZ_DIR}/FuzzVoice.cpp CORPUS ${FUZZ_SEEDS}/fuzz_voice)

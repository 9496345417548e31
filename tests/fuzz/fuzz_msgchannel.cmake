# The message channel's packet processing over raw packets and damaged packets of a real sender.
zekt_add_fuzz(NAME fuzz_msgchannel LIBS network framework platform test_support SOURCES
  ${FUZZ_DIR}/FuzzMsgChannel.cpp CORPUS ${FUZZ_SEEDS}/fuzz_msgchannel)

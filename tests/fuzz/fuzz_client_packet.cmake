# A connected client: connectionless replies, raw datagrams, server messages and snapshots.
zekt_add_fuzz(NAME fuzz_client_packet LIBS network framework platform test_support SOURCES
  ${FUZZ_DIR}/FuzzClientPacket.cpp CORPUS ${FUZZ_SEEDS}/fuzz_client_packet)

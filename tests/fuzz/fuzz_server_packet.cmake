# A spawned server with one client in game: raw datagrams and messages of the client's own channels.
zekt_add_fuzz(NAME fuzz_server_packet LIBS network framework platform test_support SOURCES
  ${FUZZ_DIR}/FuzzServerPacket.cpp CORPUS ${FUZZ_SEEDS}/fuzz_server_packet)

# A spawned server's datagram intake: one seed of each connectionless request and a sequenced packet.
zekt_add_fuzz(NAME fuzz_connectionless LIBS network framework platform test_support SOURCES
  ${FUZZ_DIR}/FuzzConnectionless.cpp CORPUS ${FUZZ_SEEDS}/fuzz_connectionless)

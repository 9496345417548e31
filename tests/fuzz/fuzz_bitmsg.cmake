# Bit-message reads, delta counters and delta dictionaries over arbitrary bytes.
zekt_add_fuzz(NAME fuzz_bitmsg LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzBitMsg.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_bitmsg)

# The DXT block decoders, plane splitters and conversions over arbitrary block data and sizes.
zekt_add_fuzz(NAME fuzz_dxt_blocks LIBS terraintexture test_support SOURCES ${FUZZ_DIR}/FuzzDXTBlocks.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_dxt_blocks)

# The terrain tile payload decoder over arbitrary coded bytes.
zekt_add_fuzz(NAME fuzz_dct_tile LIBS terraintexture test_support SOURCES ${FUZZ_DIR}/FuzzDCTTile.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_dct_tile)

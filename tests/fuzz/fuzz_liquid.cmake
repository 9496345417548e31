# The liquid model's parameter file over arbitrary text.
zekt_add_fuzz(NAME fuzz_liquid LIBS renderer framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzLiquid.cpp CORPUS ${FUZZ_SEEDS}/fuzz_liquid)

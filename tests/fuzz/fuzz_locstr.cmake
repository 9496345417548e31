# Localized-string declarations over a language table loaded from the input.
zekt_add_fuzz(NAME fuzz_locstr LIBS decls framework platform test_support SOURCES ${FUZZ_DIR}/FuzzLocStr.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_locstr)

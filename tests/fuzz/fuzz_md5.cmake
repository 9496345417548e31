# Skinned models: the ".md5mesh" text and the ".md5b" cache over arbitrary bytes.
zekt_add_fuzz(NAME fuzz_md5 LIBS renderer framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzMD5.cpp CORPUS ${FUZZ_SEEDS}/fuzz_md5)

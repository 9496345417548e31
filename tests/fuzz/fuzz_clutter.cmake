# The clutter text and binary readers over arbitrary bytes; the seeds come from make_seeds.py.
zekt_add_fuzz(NAME fuzz_clust LIBS renderer framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzClust.cpp CORPUS ${FUZZ_SEEDS}/fuzz_clust)
zekt_add_fuzz(NAME fuzz_clustb LIBS renderer framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzClustb.cpp CORPUS ${FUZZ_SEEDS}/fuzz_clustb)

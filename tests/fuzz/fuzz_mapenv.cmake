# The map-environment declarations' parsers and writers (surface-type maps, atmospheres, ambient
# cube maps).
zekt_add_fuzz(NAME fuzz_mapenv LIBS decls framework platform test_support SOURCES ${FUZZ_DIR}/FuzzMapEnvDecls.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_mapenv)

# Effect declarations: segments, particle templates, spawn domains and envelopes.
zekt_add_fuzz(NAME fuzz_effect_decl LIBS effects renderer decls framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzEffectDecl.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_effect_decl ${FUZZ_SEEDS}/fuzz_effect_decl)

# Material declarations: global keywords, stages and their render-state words.
zekt_add_fuzz(NAME fuzz_material LIBS renderer decls framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzMaterial.cpp CORPUS ${FUZZ_SEEDS}/fuzz_material)

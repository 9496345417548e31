# Render-program stage text through the preprocessor, and render-binding declarations.
zekt_add_fuzz(NAME fuzz_renderprogram LIBS renderer decls framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzRenderProgram.cpp CORPUS ${FUZZ_SEEDS}/fuzz_renderprogram)

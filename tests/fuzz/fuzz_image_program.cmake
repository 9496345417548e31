# Image-program text: its canonical text alone, and evaluated over small generated images.
zekt_add_fuzz(NAME fuzz_image_program LIBS renderer decls framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzImageProgram.cpp CORPUS ${FUZZ_SEEDS}/fuzz_image_program)

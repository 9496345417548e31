# The static model's file readers over arbitrary bytes.
zekt_add_fuzz(NAME fuzz_model_files LIBS renderer framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzModelFiles.cpp CORPUS ${FUZZ_SEEDS}/fuzz_model_files)

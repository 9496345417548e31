# Font descriptions and face files from the game data, registered, measured and drawn.
zekt_add_fuzz(NAME fuzz_font_file LIBS renderer framework platform test_support SOURCES ${FUZZ_DIR}/FuzzFontFile.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_font_file)

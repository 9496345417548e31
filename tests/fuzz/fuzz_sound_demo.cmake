# The sound records of render demos played on a sound world without a back end.
zekt_add_fuzz(NAME fuzz_sound_demo LIBS sound decls framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzSoundDemo.cpp CORPUS ${FUZZ_SEEDS}/fuzz_sound_demo)

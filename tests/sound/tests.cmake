# Tests of the sound system, its commands and variables, and the software mixer.
zekt_add_tests(NAME sound_tests LIBS sound framework platform SOURCES
  ${TEST_DIR}/SoftwareMixerTest.cpp
  ${TEST_DIR}/SoundSystemTest.cpp
)

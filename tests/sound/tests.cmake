# Tests of the sound system, its commands and variables, the software mixer and the OSS back end
# over a scripted driver.
zekt_add_tests(NAME sound_tests LIBS sound framework platform SOURCES
  ${TEST_DIR}/SoftwareMixerTest.cpp
  ${TEST_DIR}/SoundSystemTest.cpp
)

# The ALSA back end over the real library, writing wave files through its file PCM. A program of
# its own: the fake library below exports the same names and must never share a process with it.
zekt_add_tests(NAME sound_alsa_tests LIBS sound framework platform SOURCES
  ${TEST_DIR}/AudioHardwareALSATest.cpp
)

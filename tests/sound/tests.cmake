# The encoders of the sound fixtures.
find_library(VORBISENC_LIB NAMES vorbisenc REQUIRED)
# Tests of the sound system, its commands and variables, the software mixer and the OSS back end
# over a scripted driver.
zekt_add_tests(NAME sound_tests LIBS sound framework platform SOURCES
  ${TEST_DIR}/SoftwareMixerTest.cpp
  ${TEST_DIR}/SoundSystemTest.cpp
  ${TEST_DIR}/AudioHardwareOSSTest.cpp
  ${TEST_DIR}/SoundInterfaceTest.cpp
)

# The ALSA back end over the real library, writing wave files through its file PCM, and the
# program's sound start-up. A program of its own: the fake library below exports the same names
# and must never share a process with the real one.
zekt_add_tests(NAME sound_alsa_tests LIBS sound framework platform SOURCES
  ${TEST_DIR}/AudioHardwareALSATest.cpp
  ${TEST_DIR}/SoundProgramTest.cpp
  ${TEST_DIR}/SoundFixtures.cpp
)
if(TARGET sound_alsa_tests)
  add_dependencies(sound_alsa_tests zekt samplegame cgkit)
  target_compile_definitions(sound_alsa_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    XVFB_TEST_RUNNER="${CMAKE_SOURCE_DIR}/tests/support/xvfb-test.sh")
  target_link_libraries(sound_alsa_tests PRIVATE ${VORBISENC_LIB})
endif()

# The fake library in three builds: complete, without the delay entry point, without the
# version query.
foreach(_variant "" _nodelay _noversion)
  add_library(fake_asound${_variant} SHARED ${TEST_DIR}/FakeAsound.cpp)
  target_include_directories(fake_asound${_variant} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(fake_asound${_variant} PRIVATE "-Wl,--version-script=${TEST_DIR}/FakeAsound.map")
  set_target_properties(fake_asound${_variant} PROPERTIES LINK_DEPENDS ${TEST_DIR}/FakeAsound.map)
endforeach()
target_compile_definitions(fake_asound_nodelay PRIVATE FAKE_ASOUND_WITHOUT_DELAY)
target_compile_definitions(fake_asound_noversion PRIVATE FAKE_ASOUND_WITHOUT_VERSION)

zekt_add_tests(NAME sound_alsa_fake_tests LIBS sound framework platform SOURCES
  ${TEST_DIR}/AudioHardwareALSAFakeTest.cpp
)
if(TARGET sound_alsa_fake_tests)
  add_dependencies(sound_alsa_fake_tests fake_asound fake_asound_nodelay fake_asound_noversion)
  target_compile_definitions(sound_alsa_fake_tests PRIVATE
    FAKE_ASOUND="$<TARGET_FILE:fake_asound>"
    FAKE_ASOUND_NODELAY="$<TARGET_FILE:fake_asound_nodelay>"
    FAKE_ASOUND_NOVERSION="$<TARGET_FILE:fake_asound_noversion>")
endif()

# Sound files: wave files, ADPCM, Ogg Vorbis through the sample cache, the decoders and the shaders,
# with fixtures encoded at test time.
find_library(THEORAENC_LIB NAMES theoraenc REQUIRED)
find_library(THEORADEC_TEST_LIB NAMES theoradec REQUIRED)
find_library(VORBISFILE_TEST_LIB NAMES vorbisfile REQUIRED)
find_library(VORBIS_TEST_LIB NAMES vorbis REQUIRED)
find_library(OGG_TEST_LIB NAMES ogg REQUIRED)
zekt_add_tests(NAME sound_file_tests LIBS sound framework platform
  ${VORBISENC_LIB} ${THEORAENC_LIB} ${THEORADEC_TEST_LIB} ${VORBISFILE_TEST_LIB} ${VORBIS_TEST_LIB} ${OGG_TEST_LIB} SOURCES
  ${TEST_DIR}/SoundFixtures.cpp
  ${TEST_DIR}/ADPCMTest.cpp
  ${TEST_DIR}/WaveFileTest.cpp
  ${TEST_DIR}/SoundCacheTest.cpp
  ${TEST_DIR}/SampleDecoderTest.cpp
  ${TEST_DIR}/DecoderMemoryTest.cpp
  ${TEST_DIR}/MovieFixtures.cpp
  ${TEST_DIR}/TheoraFileTest.cpp
  ${TEST_DIR}/SoundShaderTest.cpp
  ${TEST_DIR}/SoundWorldTest.cpp
  ${TEST_DIR}/SoundMixTest.cpp
  ${TEST_DIR}/SoundOcclusionTest.cpp
)

# The OpenAL back end over the system's library, loaded at run time, with its wave file writer,
# and over a scripted library for what the real one cannot be made to answer; a program of its
# own, so that the library's configuration is the test's.
zekt_add_tests(NAME sound_openal_tests LIBS sound framework platform SOURCES
  ${TEST_DIR}/AudioHardwareOpenALTest.cpp
  ${TEST_DIR}/SoundFixtures.cpp
)
# The scripted library in three builds: complete, without the enumeration extension, and of
# version 1.0 without the 1.1 entry points.
foreach(_variant full noenum v10)
  add_library(fake_openal_${_variant} SHARED ${TEST_DIR}/FakeOpenAL.cpp)
  set_target_properties(fake_openal_${_variant} PROPERTIES CXX_VISIBILITY_PRESET hidden)
endforeach()
target_compile_definitions(fake_openal_noenum PRIVATE FAKE_OPENAL_NO_ENUMERATION)
target_compile_definitions(fake_openal_v10 PRIVATE FAKE_OPENAL_VERSION_10)
if(TARGET sound_openal_tests)
  target_link_libraries(sound_openal_tests PRIVATE ${VORBISENC_LIB})
  add_dependencies(sound_openal_tests fake_openal_full fake_openal_noenum fake_openal_v10)
  target_compile_definitions(sound_openal_tests PRIVATE FAKE_OPENAL_FULL="$<TARGET_FILE:fake_openal_full>"
    FAKE_OPENAL_NOENUM="$<TARGET_FILE:fake_openal_noenum>" FAKE_OPENAL_V10="$<TARGET_FILE:fake_openal_v10>")
endif()

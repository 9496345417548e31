# Sound files over arbitrary bytes: wave files through the reader and the sample cache, Ogg Vorbis
# files through the reader and a decoder, movies through the movie reader; the seeds are encoded at
# test time by fuzz_sound_seeds. Sound shader bodies read from text seeds.
set(_sound_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/sound_files)
find_library(FUZZ_VORBISENC_LIB NAMES vorbisenc REQUIRED)
find_library(FUZZ_THEORAENC_LIB NAMES theoraenc REQUIRED)
find_library(FUZZ_THEORADEC_LIB NAMES theoradec REQUIRED)
find_library(FUZZ_VORBISFILE_LIB NAMES vorbisfile REQUIRED)
find_library(FUZZ_VORBIS_LIB NAMES vorbis REQUIRED)
find_library(FUZZ_OGG_LIB NAMES ogg REQUIRED)
set(_codec_libs ${FUZZ_VORBISENC_LIB} ${FUZZ_THEORAENC_LIB} ${FUZZ_THEORADEC_LIB} ${FUZZ_VORBISFILE_LIB}
  ${FUZZ_VORBIS_LIB} ${FUZZ_OGG_LIB})
add_executable(fuzz_sound_seeds ${FUZZ_DIR}/MakeSoundSeeds.cpp ${CMAKE_SOURCE_DIR}/tests/sound/SoundFixtures.cpp
  ${CMAKE_SOURCE_DIR}/tests/sound/MovieFixtures.cpp)
target_link_libraries(fuzz_sound_seeds PRIVATE ${_codec_libs})
zekt_add_fuzz(NAME fuzz_wave LIBS sound framework platform test_support ${_codec_libs}
  SOURCES ${FUZZ_DIR}/FuzzWave.cpp CORPUS ${_sound_seeds}/fuzz_wave)
zekt_add_fuzz(NAME fuzz_ogg LIBS sound framework platform test_support ${_codec_libs}
  SOURCES ${FUZZ_DIR}/FuzzOgg.cpp CORPUS ${_sound_seeds}/fuzz_ogg)
zekt_add_fuzz(NAME fuzz_theora LIBS sound framework platform test_support ${_codec_libs}
  SOURCES ${FUZZ_DIR}/FuzzTheora.cpp CORPUS ${_sound_seeds}/fuzz_theora)
if(NOT ZEKT_FUZZ)
  set_tests_properties(fuzz_wave.corpus fuzz_ogg.corpus fuzz_theora.corpus PROPERTIES FIXTURES_REQUIRED sound_seeds)
endif()
if(NOT ZEKT_FUZZ)
  add_test(NAME fuzz_sound_files.seeds COMMAND fuzz_sound_seeds ${_sound_seeds})
  set_tests_properties(fuzz_sound_files.seeds PROPERTIES FIXTURES_SETUP sound_seeds)
endif()
zekt_add_fuzz(NAME fuzz_sound_shader LIBS sound decls framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzSoundShader.cpp CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_sound_shader)

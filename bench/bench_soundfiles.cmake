# Stored sound decoding: ADPCM blocks against libsndfile's IMA ADPCM, Ogg Vorbis through a decoder
# against a bare float-read loop over the same file.
find_library(SNDFILE_LIB NAMES sndfile)
find_library(VORBISENC_BENCH_LIB NAMES vorbisenc)
find_library(VORBISFILE_BENCH_LIB NAMES vorbisfile)
find_library(VORBIS_BENCH_LIB NAMES vorbis)
find_library(OGG_BENCH_LIB NAMES ogg)
if(SNDFILE_LIB AND VORBISENC_BENCH_LIB)
  zekt_add_bench(NAME bench_soundfiles LIBS sound framework platform ${SNDFILE_LIB} ${VORBISENC_BENCH_LIB}
    ${VORBISFILE_BENCH_LIB} ${VORBIS_BENCH_LIB} ${OGG_BENCH_LIB} SOURCES
    ${BENCH_DIR}/BenchSoundFiles.cpp
    ${CMAKE_SOURCE_DIR}/tests/sound/SoundFixtures.cpp
  )
endif()

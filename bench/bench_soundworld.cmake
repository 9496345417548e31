# Sound world hot paths: 256 voices mixed into a block against plain loops and the system OpenAL's
# loopback rendering, and portal occlusion of 256 emitters against a Dijkstra search.
find_library(OPENAL_BENCH_LIB NAMES openal)
if(OPENAL_BENCH_LIB)
  zekt_add_bench(NAME bench_soundworld LIBS sound framework platform ${OPENAL_BENCH_LIB} SOURCES
    ${BENCH_DIR}/BenchSoundWorld.cpp
  )
endif()

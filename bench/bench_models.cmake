# Model files: large LightWave and ASE files read and converted into welded surfaces, beside assimp
# reading the same files.
find_package(assimp QUIET)
if(assimp_FOUND)
  zekt_add_bench(NAME bench_models LIBS renderer framework platform assimp::assimp SOURCES ${BENCH_DIR}/BenchModelFiles.cpp)
endif()

# Static model files: welding beside meshoptimizer's vertex remap, reading an OBJ text beside
# tinyobjloader and assimp, and finding a loaded surface-type map again beside reading it again.
find_package(meshoptimizer QUIET)
find_package(tinyobjloader QUIET)
find_package(assimp QUIET)
if(meshoptimizer_FOUND AND tinyobjloader_FOUND AND assimp_FOUND)
  zekt_add_bench(NAME bench_static_models LIBS renderer framework platform meshoptimizer::meshoptimizer
    tinyobjloader::tinyobjloader assimp::assimp SOURCES ${BENCH_DIR}/BenchStaticModels.cpp)
endif()

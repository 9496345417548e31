# Stream compressors against zlib deflate and inflate.
find_package(ZLIB REQUIRED)
include(${CMAKE_SOURCE_DIR}/framework/compressors/sources.cmake)
zekt_add_bench(NAME bench_compressors LIBS corelib ZLIB::ZLIB SOURCES
  ${BENCH_DIR}/BenchCompressors.cpp
  ${COMPRESSOR_SOURCES}
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)

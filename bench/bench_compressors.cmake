# Stream compressors against zlib deflate and inflate, the dictionary coders also against lz4.
find_package(ZLIB REQUIRED)
find_library(LZ4_LIBRARY lz4 REQUIRED)
include(${CMAKE_SOURCE_DIR}/framework/compressors/sources.cmake)
zekt_add_bench(NAME bench_compressors LIBS corelib ZLIB::ZLIB ${LZ4_LIBRARY} SOURCES
  ${BENCH_DIR}/BenchCompressors.cpp
  ${COMPRESSOR_SOURCES}
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)

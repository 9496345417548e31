# The tile codecs' tool side: quality search beside libjpeg-turbo, the unrolled enlargements beside
# the reference, DXT decoding beside libsquish, the inverse DCT kernels, and the exhaustive DXT1
# encoder's quality beside libsquish's cluster fit.
find_package(PkgConfig REQUIRED)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
find_library(SQUISH_LIBRARY squish REQUIRED)
zekt_add_bench(NAME bench_tilecodec LIBS terraintexture PkgConfig::JPEG ${SQUISH_LIBRARY} SOURCES
  ${BENCH_DIR}/BenchTileCodecTools.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)

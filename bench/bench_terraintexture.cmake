# Terrain tile codecs: DXT encoding of a tile's mip chain beside a plain nearest-colour encoder,
# and tile payload decoding beside libjpeg-turbo decoding a baseline JPEG of the same tile.
find_package(PkgConfig REQUIRED)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
zekt_add_bench(NAME bench_terraintexture LIBS terraintexture PkgConfig::JPEG SOURCES
  ${BENCH_DIR}/BenchTerrainCodecs.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)

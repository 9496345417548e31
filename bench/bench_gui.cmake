# 2D drawing: GUI replay beside copying its geometry, device-context recording, text layout beside HarfBuzz.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
find_package(Freetype REQUIRED)
zekt_add_bench(NAME bench_gui LIBS renderer framework platform PkgConfig::HARFBUZZ Freetype::Freetype SOURCES
  ${BENCH_DIR}/BenchGui.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)

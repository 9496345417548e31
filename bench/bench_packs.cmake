# Pack lookups and deflated reads against libzip on the same packs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
zekt_add_bench(NAME bench_packs LIBS filesystem_packs PkgConfig::LIBZIP SOURCES
  ${BENCH_DIR}/BenchPacks.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)

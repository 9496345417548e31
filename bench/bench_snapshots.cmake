# Snapshot entity blocks against zstd with a trained dictionary (a benchmark reference only: the
# engine does not link zstd), and one server frame step's snapshots for 32 clients against sendto.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZSTD IMPORTED_TARGET libzstd)
if(ZSTD_FOUND)
  zekt_add_bench(NAME bench_snapshots LIBS network framework platform PkgConfig::ZSTD SOURCES
    ${BENCH_DIR}/BenchSnapshots.cpp
  )
endif()

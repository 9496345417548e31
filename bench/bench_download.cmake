# The built-in HTTP download server over loopback TCP beside plain socket writes of the same blocks.
zekt_add_bench(NAME bench_download LIBS network framework platform SOURCES
  ${BENCH_DIR}/BenchDownloadServer.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)

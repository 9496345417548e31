# Declarations parsed from text and from their binary form.
zekt_add_bench(NAME bench_decls LIBS decls framework platform SOURCES
  ${BENCH_DIR}/BenchDecls.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)

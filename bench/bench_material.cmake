# A material's expression program evaluated per surface, beside a plain switch over the same ops.
zekt_add_bench(NAME bench_material LIBS renderer decls framework platform SOURCES
  ${BENCH_DIR}/BenchMaterialExpressions.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)

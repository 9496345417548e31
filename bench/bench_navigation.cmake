# Navigation file queries and loading against bare loops over the same data: a flat-array tree
# descent, the tests' grid walks and a plain read of the file.
zekt_add_bench(NAME bench_navigation LIBS collision decls framework platform SOURCES
  ${BENCH_DIR}/BenchNavigation.cpp
)

# An interaction's cull bits and facing of a 100,000-vertex surface beside a copy of its vertexes.
zekt_add_bench(NAME bench_interactions LIBS renderer framework platform SOURCES ${BENCH_DIR}/BenchInteractions.cpp)

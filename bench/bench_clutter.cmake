# The model manager's lookups beside a case-insensitive std::unordered_map, and a clutter surface's
# index step, vertex building and tree build beside plain loops and std::sort.
zekt_add_bench(NAME bench_clutter LIBS renderer framework platform SOURCES ${BENCH_DIR}/BenchClutter.cpp)

# The render world: area queries beside a bare walk of the same tree, the view flow beside a
# breadth-first search of the same portals, and map loads beside reading and strtof.
zekt_add_bench(NAME bench_world LIBS renderer framework platform SOURCES ${BENCH_DIR}/BenchWorld.cpp)

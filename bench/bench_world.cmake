# The render world: area queries beside a bare walk of the same tree, the view flow beside a
# breadth-first search of the same portals, a whole view beside a bare loop over its entities, and
# map loads beside reading and strtof.
zekt_add_bench(NAME bench_world LIBS renderer framework platform SOURCES ${BENCH_DIR}/BenchWorld.cpp)

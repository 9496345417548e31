# Decals and overlays: projection through a bounds tree beside projecting every triangle, a cheap-decal
# update beside memcpy of its vertexes, and an overlay rebuild beside gathering the same positions.
zekt_add_bench(NAME bench_decals LIBS renderer framework platform SOURCES ${BENCH_DIR}/BenchDecals.cpp)

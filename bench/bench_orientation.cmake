# Skinning against plain per-weight loops and the data's memory traffic; joint slerp blending against an exact slerp.
zekt_add_bench(NAME bench_orientation LIBS corelib SOURCES
  ${BENCH_DIR}/BenchSkinning.cpp
  ${BENCH_DIR}/BenchSkinningRefs.cpp
)

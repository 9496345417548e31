# SIMD bulk operations against a STREAM-style triad and glibc memcpy; culling bits and mixing against plain loops.
zekt_add_bench(NAME bench_simd LIBS corelib SOURCES
  ${BENCH_DIR}/BenchSIMD.cpp
  ${BENCH_DIR}/BenchSIMDRefs.cpp
)

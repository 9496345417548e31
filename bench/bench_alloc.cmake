# The variable-size block allocator and the Mem_ functions against glibc malloc/free.
zekt_add_bench(NAME bench_alloc LIBS corelib SOURCES
  ${BENCH_DIR}/AllocBench.cpp
)

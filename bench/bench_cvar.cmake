# A 3000-line configuration run through the command buffer and cvars, against a std::unordered_map
# fed by a line splitter; 300 and 3000 lines show the per-line cost stays flat.
zekt_add_bench(NAME bench_cvar LIBS framework platform SOURCES
  ${BENCH_DIR}/ConfigExecBench.cpp
)

# kyStr append/copy against std::string; kyHashIndex lookups against std::unordered_map.
zekt_add_bench(NAME bench_text LIBS corelib SOURCES
  ${BENCH_DIR}/TextBench.cpp
)

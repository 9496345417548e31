# Envelope evaluation and spawn-domain draws of every 3-component shape, beside plain loops doing
# the same table lookups, blends and formulas.
zekt_add_bench(NAME bench_effects LIBS effects renderer decls framework platform SOURCES
  ${BENCH_DIR}/BenchEffects.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)

# The software mixer's block step (clear, voice, 16-bit conversion, reversal) against plain loops.
zekt_add_bench(NAME bench_sound LIBS sound framework platform SOURCES
  ${BENCH_DIR}/BenchSound.cpp
)

# The stamp editor's real-time DXT encoders on their three paths beside libsquish's range fit (and
# their error beside its cluster fit), and the mip chain beside memcpy of the same bytes.
find_library(SQUISH_LIBRARY squish REQUIRED)
zekt_add_bench(NAME bench_vonostamp_dxt LIBS terraintexture ${SQUISH_LIBRARY} SOURCES
  ${BENCH_DIR}/BenchVonoStampDXT.cpp
)

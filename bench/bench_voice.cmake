# Voice chat: a second of one encoder and 32 decoders through the voice manager against the same
# Speex calls made directly.
find_library(SPEEX_BENCH_LIB NAMES speex)
if(SPEEX_BENCH_LIB)
  zekt_add_bench(NAME bench_voice LIBS network framework platform ${SPEEX_BENCH_LIB} SOURCES ${BENCH_DIR}/BenchVoice.cpp)
endif()

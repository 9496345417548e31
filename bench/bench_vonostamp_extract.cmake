# The stamp editor's terrain texture extractor reading 256 tiles beside the terrain texture's own
# decoder, mip chain and encoder on the same records.
zekt_add_bench(NAME bench_vonostamp_extract LIBS vonostamp SOURCES
  ${BENCH_DIR}/BenchVonoStampExtract.cpp
  ${CMAKE_SOURCE_DIR}/tests/tools/VonoWriter.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)

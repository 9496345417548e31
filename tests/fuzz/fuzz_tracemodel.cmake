# The trace-model file form over arbitrary bytes; the seeds come from tests/fuzz/make_tracemodel_corpus.py.
zekt_add_fuzz(NAME fuzz_tracemodel LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzTraceModel.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_tracemodel)

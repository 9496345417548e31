# Decoding arbitrary bytes with every compressor kind, and coding them back and forth.
include(${CMAKE_SOURCE_DIR}/framework/compressors/sources.cmake)
zekt_add_fuzz(NAME fuzz_compressors LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzCompressors.cpp
  ${COMPRESSOR_SOURCES} ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_compressors)

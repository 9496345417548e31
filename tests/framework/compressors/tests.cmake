# Tests of the stream compressors, built from their sources with the file classes.
include(${CMAKE_SOURCE_DIR}/framework/compressors/sources.cmake)
zekt_add_tests(NAME compressors_tests LIBS corelib SOURCES
  ${TEST_DIR}/CompressorTest.cpp
  ${TEST_DIR}/CompressorKindsTest.cpp
  ${TEST_DIR}/FixedHuffmanTest.cpp
  ${TEST_DIR}/HuffmanModelTest.cpp
  ${COMPRESSOR_SOURCES}
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)

# The demo reader over arbitrary streams, plain and through the Huffman coder.
include(${CMAKE_SOURCE_DIR}/framework/compressors/sources.cmake)
include(${CMAKE_SOURCE_DIR}/framework/demo/sources.cmake)
zekt_add_fuzz(NAME fuzz_demofile LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzDemoFile.cpp
  ${DEMO_SOURCES} ${COMPRESSOR_SOURCES} ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_demofile)

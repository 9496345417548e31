# The frequency builder command over any sample file.
include(${CMAKE_SOURCE_DIR}/framework/compressors/sources.cmake)
zekt_add_fuzz(NAME fuzz_buildfrequencies LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzBuildFrequencies.cpp
  ${COMPRESSOR_SOURCES} ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_buildfrequencies)

# Tests of the demo stream file, built from its sources with the coders and the file classes.
include(${CMAKE_SOURCE_DIR}/framework/compressors/sources.cmake)
include(${CMAKE_SOURCE_DIR}/framework/demo/sources.cmake)
zekt_add_tests(NAME demo_tests LIBS corelib SOURCES
  ${TEST_DIR}/DemoFileTest.cpp
  ${TEST_DIR}/DemoPlaybackTest.cpp
  ${DEMO_SOURCES}
  ${COMPRESSOR_SOURCES}
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)

# Tests of the demo stream file, built from its sources with the coders and the file classes.
include(${CMAKE_SOURCE_DIR}/framework/compressors/sources.cmake)
include(${CMAKE_SOURCE_DIR}/framework/demo/sources.cmake)
zekt_add_tests(NAME demo_tests LIBS corelib SOURCES
  ${TEST_DIR}/DemoFileTest.cpp
  ${TEST_DIR}/DemoPlaybackTest.cpp
  ${TEST_DIR}/RenderDemoTest.cpp
  ${DEMO_SOURCES}
  ${CMAKE_SOURCE_DIR}/renderer/world/RenderDemo.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/SafePath.cpp
  ${COMPRESSOR_SOURCES}
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)

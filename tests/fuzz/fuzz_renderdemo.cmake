# Render-demo playback over arbitrary streams.
include(${CMAKE_SOURCE_DIR}/framework/compressors/sources.cmake)
include(${CMAKE_SOURCE_DIR}/framework/demo/sources.cmake)
zekt_add_fuzz(NAME fuzz_renderdemo LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzRenderDemo.cpp
  ${DEMO_SOURCES} ${COMPRESSOR_SOURCES} ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  ${CMAKE_SOURCE_DIR}/renderer/world/RenderDemo.cpp ${CMAKE_SOURCE_DIR}/framework/filesystem/SafePath.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_renderdemo)

# The DDS header walk over arbitrary bytes.
zekt_add_fuzz(NAME fuzz_dds LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzDDS.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_dds)

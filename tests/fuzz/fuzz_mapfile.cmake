# Map source files: entities, brushes and patches over arbitrary text.
zekt_add_fuzz(NAME fuzz_mapfile LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzMapFile.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_mapfile ${FUZZ_SEEDS}/fuzz_mapfile)

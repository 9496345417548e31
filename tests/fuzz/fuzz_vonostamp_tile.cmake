# The stamp editor's tile decoder on its three paths, over coded payloads and over pictures coded
# by the terrain texture's encoder; the seeds are written at test time from terrain-like pictures.
set(_vonostamp_tile_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_vonostamp_tile)
add_executable(fuzz_vonostamp_tile_seeds ${FUZZ_DIR}/MakeVonoStampTileSeeds.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp)
target_link_libraries(fuzz_vonostamp_tile_seeds PRIVATE terraintexture)
zekt_add_fuzz(NAME fuzz_vonostamp_tile LIBS vonostamp test_support SOURCES ${FUZZ_DIR}/FuzzVonoStampTile.cpp
  CORPUS ${_vonostamp_tile_seeds})
if(NOT ZEKT_FUZZ)
  add_test(NAME fuzz_vonostamp_tile.seeds COMMAND fuzz_vonostamp_tile_seeds ${_vonostamp_tile_seeds})
  set_tests_properties(fuzz_vonostamp_tile.seeds PROPERTIES FIXTURES_SETUP vonostamp_tile_seeds)
  set_tests_properties(fuzz_vonostamp_tile.corpus PROPERTIES FIXTURES_REQUIRED vonostamp_tile_seeds)
endif()

# The text and binary map geometry readers over arbitrary bytes; the seeds are maps written in both
# forms at test time by fuzz_map_geometry_seeds.
set(_map_geometry_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_map_geometry)
add_executable(fuzz_map_geometry_seeds ${FUZZ_DIR}/MakeMapGeometrySeeds.cpp)
zekt_add_fuzz(NAME fuzz_map_geometry LIBS renderer framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzMapGeometry.cpp CORPUS ${_map_geometry_seeds})
if(NOT ZEKT_FUZZ)
  add_test(NAME fuzz_map_geometry.seeds COMMAND fuzz_map_geometry_seeds ${_map_geometry_seeds})
  set_tests_properties(fuzz_map_geometry.seeds PROPERTIES FIXTURES_SETUP map_geometry_seeds)
  set_tests_properties(fuzz_map_geometry.corpus PROPERTIES FIXTURES_REQUIRED map_geometry_seeds)
endif()

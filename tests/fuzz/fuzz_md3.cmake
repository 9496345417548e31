# The vertex-animated model reader over arbitrary bytes; the seeds are written at test time by
# fuzz_md3_seeds with the model tests' writer.
set(_md3_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_md3)
add_executable(fuzz_md3_seeds ${FUZZ_DIR}/MakeMD3Seeds.cpp)
target_include_directories(fuzz_md3_seeds PRIVATE ${CMAKE_SOURCE_DIR})
zekt_add_fuzz(NAME fuzz_md3 LIBS renderer framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzMD3.cpp CORPUS ${_md3_seeds})
if(NOT ZEKT_FUZZ)
  add_test(NAME fuzz_md3.make_seeds COMMAND fuzz_md3_seeds ${_md3_seeds})
  set_tests_properties(fuzz_md3.make_seeds PROPERTIES FIXTURES_SETUP md3_seeds)
  set_tests_properties(fuzz_md3.corpus PROPERTIES FIXTURES_REQUIRED md3_seeds)
endif()

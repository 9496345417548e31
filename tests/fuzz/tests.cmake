# Fuzz targets: each parser's entry lists itself in a "fuzz_*.cmake" file here. Generated seed
# corpora go to FUZZ_SEEDS/<target>, written once before the corpus runs.
set(FUZZ_SEEDS ${CMAKE_BINARY_DIR}/fuzz_seeds/generated)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(NOT ZEKT_FUZZ)
  add_test(NAME fuzz.seeds COMMAND Python3::Interpreter ${TEST_DIR}/make_seeds.py ${FUZZ_SEEDS})
  set_tests_properties(fuzz.seeds PROPERTIES FIXTURES_SETUP fuzz_seeds)
endif()
file(GLOB _fuzz_lists CONFIGURE_DEPENDS ${TEST_DIR}/fuzz_*.cmake)
list(SORT _fuzz_lists)
foreach(_f ${_fuzz_lists})
  set(FUZZ_DIR ${TEST_DIR})
  include(${_f})
endforeach()

# The navigation file readers (text, binary and the settings block) over arbitrary bytes, each file
# that loads then queried; the seeds are grids written in both forms at test time by
# fuzz_navigation_file_seeds.
set(_navigation_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_navigation_file)
add_executable(fuzz_navigation_file_seeds ${FUZZ_DIR}/MakeNavigationSeeds.cpp)
target_link_libraries(fuzz_navigation_file_seeds PRIVATE collision decls framework platform test_support Threads::Threads)
zekt_add_fuzz(NAME fuzz_navigation_file LIBS collision decls framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzNavigationFile.cpp CORPUS ${_navigation_seeds})
if(NOT ZEKT_FUZZ)
  add_test(NAME fuzz_navigation_file.seeds COMMAND fuzz_navigation_file_seeds ${_navigation_seeds})
  set_tests_properties(fuzz_navigation_file.seeds PROPERTIES FIXTURES_SETUP navigation_seeds)
  set_tests_properties(fuzz_navigation_file.corpus PROPERTIES FIXTURES_REQUIRED navigation_seeds)
endif()

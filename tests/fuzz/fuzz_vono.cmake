# ".vono" terrain texture files: the header, the tables and their checks, and the first record of
# every level decoded by its kind; the seeds are written at test time by fuzz_vono_seeds with the
# test writer.
set(_vono_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_vono)
add_executable(fuzz_vono_seeds ${FUZZ_DIR}/MakeVonoSeeds.cpp ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp)
target_link_libraries(fuzz_vono_seeds PRIVATE vono_writer)
zekt_add_fuzz(NAME fuzz_vono LIBS terraintexture test_support SOURCES ${FUZZ_DIR}/FuzzVono.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${_vono_seeds})
if(NOT ZEKT_FUZZ)
  add_test(NAME fuzz_vono.seeds COMMAND fuzz_vono_seeds ${_vono_seeds})
  set_tests_properties(fuzz_vono.seeds PROPERTIES FIXTURES_SETUP vono_seeds)
  set_tests_properties(fuzz_vono.corpus PROPERTIES FIXTURES_REQUIRED vono_seeds)
endif()

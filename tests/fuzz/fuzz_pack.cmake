# Pack directories and entries over arbitrary bytes, and packs the entry writes from recipes with
# minizip's zip writer; the seeds are written at test time by fuzz_pack_seeds.
if(TARGET filesystem_packs)
  set(_pack_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_pack)
  add_executable(fuzz_pack_seeds ${FUZZ_DIR}/MakePackSeeds.cpp)
  target_link_libraries(fuzz_pack_seeds PRIVATE filesystem_packs)
  zekt_add_fuzz(NAME fuzz_pack LIBS filesystem_packs test_support SOURCES ${FUZZ_DIR}/FuzzPack.cpp
    ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
    CORPUS ${_pack_seeds})
  if(NOT ZEKT_FUZZ)
    add_test(NAME fuzz_pack.seeds COMMAND fuzz_pack_seeds ${_pack_seeds})
    set_tests_properties(fuzz_pack.seeds PROPERTIES FIXTURES_SETUP pack_seeds)
    set_tests_properties(fuzz_pack.corpus PROPERTIES FIXTURES_REQUIRED pack_seeds)
  endif()
endif()

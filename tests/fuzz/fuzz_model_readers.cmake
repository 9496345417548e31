# LightWave objects and ASE text over arbitrary bytes; the seeds are written at test time by
# fuzz_model_seeds with the model tests' writers.
set(_lwo_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_lightwave)
set(_ase_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_ase)
add_executable(fuzz_model_seeds ${FUZZ_DIR}/MakeModelSeeds.cpp)
target_include_directories(fuzz_model_seeds PRIVATE ${CMAKE_SOURCE_DIR})
zekt_add_fuzz(NAME fuzz_lightwave LIBS renderer framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzLightWave.cpp CORPUS ${_lwo_seeds})
zekt_add_fuzz(NAME fuzz_ase LIBS renderer framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzASE.cpp CORPUS ${_ase_seeds})
if(NOT ZEKT_FUZZ)
  add_test(NAME fuzz_model_readers.seeds COMMAND fuzz_model_seeds ${_lwo_seeds} ${_ase_seeds})
  set_tests_properties(fuzz_model_readers.seeds PROPERTIES FIXTURES_SETUP model_reader_seeds)
  set_tests_properties(fuzz_lightwave.corpus fuzz_ase.corpus PROPERTIES FIXTURES_REQUIRED model_reader_seeds)
endif()

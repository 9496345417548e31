# Render-demo playback over arbitrary streams, into a render world. Besides the seeds of
# make_seeds.py, fuzz_renderdemo_seeds writes demos at test time with the render world's writers.
set(_renderdemo_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_renderdemo)
add_executable(fuzz_renderdemo_seeds ${FUZZ_DIR}/MakeRenderDemoSeeds.cpp)
target_link_libraries(fuzz_renderdemo_seeds PRIVATE renderer framework platform test_support Threads::Threads)
zekt_add_fuzz(NAME fuzz_renderdemo LIBS renderer framework platform test_support SOURCES ${FUZZ_DIR}/FuzzRenderDemo.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_renderdemo ${_renderdemo_seeds})
if(NOT ZEKT_FUZZ)
  add_test(NAME fuzz_renderdemo.seeds COMMAND fuzz_renderdemo_seeds ${_renderdemo_seeds})
  set_tests_properties(fuzz_renderdemo.seeds PROPERTIES FIXTURES_SETUP renderdemo_seeds)
  set_tests_properties(fuzz_renderdemo.corpus PROPERTIES FIXTURES_REQUIRED "fuzz_seeds;renderdemo_seeds")
endif()

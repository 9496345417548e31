# The sample game module loaded as the engine loads it.
zekt_add_tests(NAME samplegame_tests LIBS framework platform SOURCES ${TEST_DIR}/SampleGameEffectsTest.cpp)
add_dependencies(samplegame_tests samplegame_base)

# Tests of the render world's definitions: a light def's derived data.
zekt_add_tests(NAME renderer_world_tests LIBS renderer framework platform SOURCES
  ${TEST_DIR}/InteractionCullTest.cpp
  ${TEST_DIR}/LightDefDataTest.cpp
)

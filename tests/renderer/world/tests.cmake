# Tests of the render world's definitions: handles, records and the pending pass, a light def's
# derived data and interaction culling; and the map geometry readers.
zekt_add_tests(NAME renderer_world_tests LIBS renderer framework platform SOURCES
  ${TEST_DIR}/InteractionCullTest.cpp
  ${TEST_DIR}/LightDefDataTest.cpp
  ${TEST_DIR}/MapGeometryFileTest.cpp
  ${TEST_DIR}/RenderWorldDefsTest.cpp
)

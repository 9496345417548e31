# Tests of the back end's stand-ins: the crop stack.
zekt_add_tests(NAME renderer_backend_tests LIBS renderer framework SOURCES
  ${TEST_DIR}/RenderSystemBackendTest.cpp
)
# The back end on the off-screen GL context: frame buffers and render copies read back, and the
# draw primitives through recording entry points, 3D and 2D views drawn through the passes.
zekt_add_tests(NAME renderer_backend_gl_tests LIBS renderer framework platform test_gl_support SOURCES
  ${TEST_DIR}/DebugToolsTest.cpp
  ${TEST_DIR}/DrawPassesTest.cpp
  ${TEST_DIR}/DrawPrimitivesTest.cpp
  ${TEST_DIR}/DrawStagesTest.cpp
  ${TEST_DIR}/FogAtmosphereTest.cpp
  ${TEST_DIR}/FrameBufferTest.cpp
  ${TEST_DIR}/GuiViewTest.cpp
  ${TEST_DIR}/OcclusionQueriesTest.cpp
  ${TEST_DIR}/PerformanceQueryTest.cpp
  ${TEST_DIR}/QueryTimersTest.cpp
  ${TEST_DIR}/ShadowPassesTest.cpp
)
if(TARGET renderer_backend_gl_tests)
  add_dependencies(renderer_backend_gl_tests cgkit)
  target_compile_definitions(renderer_backend_gl_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

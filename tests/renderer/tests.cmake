# Tests of the render system: start-up on the off-screen GL context, the frame and its back-end
# commands, the deferred-command stream, the render thread, cvars, bindings, the render log and the
# vertex cache.
zekt_add_tests(NAME renderer_tests LIBS renderer framework platform test_gl_support SOURCES
  ${TEST_DIR}/backend/VertexCacheTest.cpp
  ${TEST_DIR}/backend/GLStateTest.cpp
  ${TEST_DIR}/system/GLStartupTest.cpp
  ${TEST_DIR}/system/RenderCommandStreamTest.cpp
  ${TEST_DIR}/system/RenderCVarsTest.cpp
  ${TEST_DIR}/system/RenderDemoThreadTest.cpp
  ${TEST_DIR}/system/RenderFrameTest.cpp
  ${TEST_DIR}/system/DebugTablesThreadTest.cpp
  ${TEST_DIR}/system/EntityScissorTest.cpp
  ${TEST_DIR}/system/RenderSceneTest.cpp
  ${TEST_DIR}/system/RenderThreadTest.cpp
  ${TEST_DIR}/system/RenderUtilitiesTest.cpp
  ${TEST_DIR}/system/RenderWiringTest.cpp
)
if(TARGET renderer_tests)
  add_dependencies(renderer_tests cgkit)
  target_compile_definitions(renderer_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# The client program, run on a virtual X server of its own.
zekt_add_tests(NAME renderer_program_tests LIBS corelib SOURCES
  ${TEST_DIR}/RendererProgramTest.cpp
)
if(TARGET renderer_program_tests)
  add_dependencies(renderer_program_tests zekt samplegame cgkit)
  target_compile_definitions(renderer_program_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    XVFB_TEST_RUNNER="${CMAKE_SOURCE_DIR}/tests/support/xvfb-test.sh")
endif()

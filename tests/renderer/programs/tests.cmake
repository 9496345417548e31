# Render bindings, the render-program preprocessor and render program declarations over the
# declaration manager on in-memory files; programs compiled and drawn on the off-screen Mesa context.
zekt_add_tests(NAME renderer_programs_tests LIBS renderer framework platform test_gl_support SOURCES
  ${TEST_DIR}/DeclRenderBindingTest.cpp
  ${TEST_DIR}/DeclRenderProgramTest.cpp
  ${TEST_DIR}/RenderProgramGLTest.cpp
  ${TEST_DIR}/RenderProgramParserTest.cpp
)

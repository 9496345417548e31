# Render bindings and the render-program preprocessor, over the declaration manager on in-memory
# files.
zekt_add_tests(NAME renderer_programs_tests LIBS renderer framework platform SOURCES
  ${TEST_DIR}/DeclRenderBindingTest.cpp
  ${TEST_DIR}/DeclRenderProgramTest.cpp
  ${TEST_DIR}/RenderProgramParserTest.cpp
)

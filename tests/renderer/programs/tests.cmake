# Render bindings, the render-program preprocessor and render program declarations over the
# declaration manager on in-memory files; programs compiled and drawn on the off-screen Mesa context.
zekt_add_tests(NAME renderer_programs_tests LIBS renderer framework platform test_gl_support SOURCES
  ${TEST_DIR}/DeclRenderBindingTest.cpp
  ${TEST_DIR}/DeclRenderProgramTest.cpp
  ${TEST_DIR}/ProgramTextTest.cpp
  ${TEST_DIR}/RenderProgramGLTest.cpp
  ${TEST_DIR}/RenderProgramParserTest.cpp
  # The back end's version selection and view values read and write these declarations.
  ${TEST_DIR}/../backend/ProgramSelectTest.cpp
  ${TEST_DIR}/../backend/ViewBindingsTest.cpp
)
if(TARGET renderer_programs_tests)
  add_dependencies(renderer_programs_tests cgkit)
  target_compile_definitions(renderer_programs_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# The GL entry-point tables, the GL call log and the shader-compiler runtime loader, on the
# off-screen test context.
zekt_add_tests(NAME platform_gl_tests LIBS platform framework test_gl_support SOURCES
  ${TEST_DIR}/CgLoaderTest.cpp
  ${TEST_DIR}/GLCallLogTest.cpp
  ${TEST_DIR}/GLTableTest.cpp
)
if(TARGET platform_gl_tests)
  add_dependencies(platform_gl_tests cgkit)
  target_compile_definitions(platform_gl_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endif()

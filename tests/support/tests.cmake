# The shared test helpers that need a test of their own: the off-screen GL context.
zekt_add_tests(NAME support_tests LIBS test_gl_support SOURCES
  ${TEST_DIR}/GLTestContextTest.cpp
)

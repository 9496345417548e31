# Tests of strings, path and colour utilities, formatting and text transforms.
zekt_add_tests(NAME corelib_text_tests LIBS corelib SOURCES
  ${TEST_DIR}/StrTest.cpp
  ${TEST_DIR}/StrPathTest.cpp
  ${TEST_DIR}/StrFormatTest.cpp
  ${TEST_DIR}/StrTransformTest.cpp
)

# Tests of the library frame.
zekt_add_tests(NAME corelib_base_tests LIBS corelib SOURCES
  ${TEST_DIR}/LibTest.cpp
)

# Tests of the math library.
zekt_add_tests(NAME corelib_math_tests LIBS corelib SOURCES
  ${TEST_DIR}/MathTest.cpp
  ${TEST_DIR}/RandomTest.cpp
  ${TEST_DIR}/VectorTest.cpp
)

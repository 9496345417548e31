# Tests of the math library periphery: polynomials, LCP solvers, ODE integrators, noise, self-test routines.
zekt_add_tests(NAME corelib_mathperiphery_tests LIBS corelib SOURCES
  ${TEST_DIR}/PolynomialTest.cpp
  ${TEST_DIR}/OdeTest.cpp
  ${TEST_DIR}/NoiseTest.cpp
  ${TEST_DIR}/LcpTest.cpp
  ${TEST_DIR}/MathSelfTestTest.cpp
  ${TEST_DIR}/MatrixKernelTestRoutinesTest.cpp
)

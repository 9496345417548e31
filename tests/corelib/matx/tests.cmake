# Tests of the variable-size vectors and matrices, their kernels, factorisations and self-test.
zekt_add_tests(NAME corelib_matx_tests LIBS corelib SOURCES
  ${TEST_DIR}/MatXStorageTest.cpp
  ${TEST_DIR}/MatXSelfTest.cpp
  ${TEST_DIR}/MatXKernelTest.cpp
  ${TEST_DIR}/MatXEditTest.cpp
  ${TEST_DIR}/MatXFactorTest.cpp
  ${TEST_DIR}/MatXFactorOrderTest.cpp
  ${TEST_DIR}/MatXEigenTest.cpp
)

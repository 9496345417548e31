# Tests of the SIMD processors.
zekt_add_tests(NAME corelib_simd_tests LIBS corelib SOURCES
  ${TEST_DIR}/SIMDArrayTest.cpp
  ${TEST_DIR}/SIMDCullTest.cpp
  ${TEST_DIR}/SIMDSoundTest.cpp
  ${TEST_DIR}/SIMDSelectTest.cpp
  ${TEST_DIR}/SIMDCommandTest.cpp
)

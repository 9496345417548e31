# Tests of the orientation types and the generic joint and skinning operations.
zekt_add_tests(NAME corelib_orientation_tests LIBS corelib SOURCES
  ${TEST_DIR}/MatrixTest.cpp
  ${TEST_DIR}/AnglesTest.cpp
  ${TEST_DIR}/QuatTest.cpp
  ${TEST_DIR}/RotationTest.cpp
  ${TEST_DIR}/PlaneTest.cpp
  ${TEST_DIR}/SIMDJointTest.cpp
  ${TEST_DIR}/SIMDTestRoutinesTest.cpp
)

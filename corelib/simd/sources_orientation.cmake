# Further SIMD test routines: arrays, culling, joints, skinning, tangents and shadow volumes.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/SIMD_TestArrays.cpp
  ${CORELIB_DIR}/SIMD_TestJoints.cpp
)

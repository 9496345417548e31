# SIMD processors: the interface, the choice of processor and the generic implementation.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/SIMD.cpp
  ${CORELIB_DIR}/SIMD_Generic.cpp
  ${CORELIB_DIR}/SIMD_GenericCull.cpp
  ${CORELIB_DIR}/SIMD_GenericSound.cpp
  ${CORELIB_DIR}/SIMD_GenericMatrix.cpp
  ${CORELIB_DIR}/SIMD_GenericJoint.cpp
  ${CORELIB_DIR}/SIMD_Test.cpp
)

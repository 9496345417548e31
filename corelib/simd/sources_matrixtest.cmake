# Matrix kernel test routines beside the testSIMD command.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/SIMD_TestMatrix.cpp
)

# Variable-size vectors and matrices: storage, edits, factorisations, inverses, eigen solvers, self-test.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/MatX.cpp
  ${CORELIB_DIR}/MatX_Edit.cpp
  ${CORELIB_DIR}/MatX_Cholesky.cpp
  ${CORELIB_DIR}/MatX_LU.cpp
  ${CORELIB_DIR}/MatX_QR.cpp
  ${CORELIB_DIR}/MatX_SVD.cpp
  ${CORELIB_DIR}/MatX_Eigen.cpp
  ${CORELIB_DIR}/MatX_EigenGeneral.cpp
  ${CORELIB_DIR}/MatX_Inverse.cpp
  ${CORELIB_DIR}/MatX_Test.cpp
  ${CORELIB_DIR}/MatX_Text.cpp
)

// Matrix kernels of the generic processor on variable-size vectors and matrices.
#include "corelib/simd/SIMD_Generic.h"

void kySIMD_Generic::MatX_MultiplyVecX(kyVecX&, const kyMatX&, const kyVecX&) {}
void kySIMD_Generic::MatX_MultiplyAddVecX(kyVecX&, const kyMatX&, const kyVecX&) {}
void kySIMD_Generic::MatX_MultiplySubVecX(kyVecX&, const kyMatX&, const kyVecX&) {}
void kySIMD_Generic::MatX_TransposeMulVecX(kyVecX&, const kyMatX&, const kyVecX&) {}
void kySIMD_Generic::MatX_TransposeMulAddVecX(kyVecX&, const kyMatX&, const kyVecX&) {}
void kySIMD_Generic::MatX_TransposeMulSubVecX(kyVecX&, const kyMatX&, const kyVecX&) {}
void kySIMD_Generic::MatX_MultiplyMatX(kyMatX&, const kyMatX&, const kyMatX&) {}
void kySIMD_Generic::MatX_TransMultiplyMatX(kyMatX&, const kyMatX&, const kyMatX&) {}
void kySIMD_Generic::MatX_LowerTriangularSolve(const kyMatX&, float*, const float*, const int, int) {}
void kySIMD_Generic::MatX_LowerTriangularSolveT(const kyMatX&, float*, const float*, const int) {}
void kySIMD_Generic::MatX_UpperTriangularSolve(const kyMatX&, float*, const float*, const int) {}
void kySIMD_Generic::MatX_UpperTriangularSolveT(const kyMatX&, float*, const float*, const int) {}
bool kySIMD_Generic::MatX_LU_Factor(kyMatX&, kyVecX&, const int) { return false; }
bool kySIMD_Generic::MatX_LDLT_Factor(kyMatX&, kyVecX&, const int) { return false; }

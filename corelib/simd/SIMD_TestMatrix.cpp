// The matrix kernel test routines: products, triangular solves and factorisations over series of sizes.
#include "corelib/simd/SIMD_TestMatrix.h"

#include <cmath>
#include <cstdio>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/math/MatX.h"
#include "corelib/simd/SIMD.h"
#include "corelib/simd/SIMD_TestTiming.h"
#include "corelib/text/Str.h"

namespace kySIMDTest {

namespace {

// Checks matrix kernels by running each on two processors with the same input and comparing the
// results. A public routine picks its kernel, as a member pointer or wrapped in a lambda, and
// hands it to one of four drivers: vector products, matrix products, triangular solves or
// factorisations. For each size a driver times the generic processor, keeps that result, times the
// processor under test, compares through MatrixResultsAgree and prints the pair. Inputs come from
// fixed seeds and live in locals, so a routine can run alone or in another order.
constexpr int RANDOM_SEED = 0x3c6ef35f;

// Elements in storage order from a fresh generator: [-10, 10) for span 20, [-1, 1) for span 2.
void FillRandom(kyMatX& m, int rows, int columns, int seed, float span) {
  m.SetDimensions(rows, columns);
  m.Randomize(seed, -0.5f * span, 0.5f * span);
}

void FillRandom(kyVecX& v, int size, int seed, float span) {
  v.SetLength(size);
  v.Randomize(seed, -0.5f * span, 0.5f * span);
}

void SetVectorV(kyVecX& v) {
  v.SetLength(6);
  for (int i = 0; i < 6; i++) v[i] = static_cast<float>(i + 1);
}

void PrintHeader(const char* operation) { kyLib::common->Printf("================= %s ===================\n", operation); }

// The operation text of a size line: the kernel name, a blank and the size text filled with n.
const char* OperationText(const char* kernel, const char* sizeText, int n) {
  // Two passes: the first joins name and size text and leaves the %d marks alone, the second fills
  // them. With "%dx6*6x1" and n = 3 the size part reads "3x6*6x1". A size text may hold at most
  // three %d, and the kernel name no percent sign, since it becomes part of the second format.
  char format[128];
  std::snprintf(format, sizeof(format), "%s %s", kernel, sizeText);
  return kyStr::FormatTemp(format, n, n, n);
}

// ---- matrix times vector

typedef void (kySIMDProcessor::*vecKernel_t)(kyVecX&, const kyMatX&, const kyVecX&);

enum shape_t { SHAPE_NN, SHAPE_N6, SHAPE_6N };

struct vecSection_t {
  const char* header;
  const char* sizeText;
  shape_t shape;
};

// Fixes one side at 6 or lets both follow n. For n = 3, SHAPE_NN gives 3x3, SHAPE_N6 gives 3x6 and
// SHAPE_6N gives 6x3.
void ShapeDimensions(shape_t shape, int n, int& rows, int& columns) {
  rows = shape == SHAPE_6N ? 6 : n;
  columns = shape == SHAPE_N6 ? 6 : n;
}

// Calls the same member pointer through both references. v and d stay 6 long for every size, so a
// section must not need an operand or result longer than 6.
void RunVecProduct(int runs, vecKernel_t kernel, const char* name, const vecSection_t* sections, int numSections) {
  kyVecX v, d, copy;
  kyMatX M;
  SetVectorV(v);
  d.SetLength(6);
  for (int s = 0; s < numSections; s++) {
    PrintHeader(sections[s].header);
    for (int n = 1; n <= 6; n++) {
      int rows, columns;
      ShapeDimensions(sections[s].shape, n, rows, columns);
      FillRandom(M, rows, columns, RANDOM_SEED, 20.0f);
      // Clearing d before each run matters for the MultiplyAdd kernels, which would otherwise add
      // to the sum of the run before. It also gives elements past the result a known value: a 2x2
      // product leaves d[2] to d[5] at zero, and since all six are compared, a stray write by one
      // processor shows as a difference.
      const int genericTicks = TimeOperation(runs, [&] { (genericRef->*kernel)(d, M, v); }, [&] { d.Zero(); });
      // Both processors write to d, so the generic result has to be saved before the second timing
      // clears it.
      copy = d;
      const int simdTicks = TimeOperation(runs, [&] { (simdRef->*kernel)(d, M, v); }, [&] { d.Zero(); });
      const bool ok = MatrixResultsAgree(d.ToFloatPtr(), copy.ToFloatPtr(), d.GetSize(), 0.00001f);
      PrintPair(OperationText(name, sections[s].sizeText, n), 1, genericTicks, simdTicks, ok);
    }
  }
}

// ---- matrix times matrix

typedef void (kySIMDProcessor::*matKernel_t)(kyMatX&, const kyMatX&, const kyMatX&);

// One series of matrix products, run for n from 1 to maxN. The row {5, -1, 6, -1, -1} at n = 3
// makes A 3x6 and B 3x3.
struct matSection_t {
  const char* header;
  const char* sizeText;
  int maxN;
  // Shapes of A and B for size n; -1 stands for n.
  int aRows, aColumns, bRows, bColumns;
};

// transposeA does not transpose anything here; it only tells the driver which side of A gives the
// rows of D. It must match the kernel passed in.
void RunMatProduct(int runs, matKernel_t kernel, const char* name, bool transposeA, const matSection_t* sections,
                   int numSections) {
  kyMatX A, B, D, copy;
  auto size = [](int s, int n) { return s < 0 ? n : s; };
  for (int s = 0; s < numSections; s++) {
    const matSection_t& sec = sections[s];
    PrintHeader(sec.header);
    for (int n = 1; n <= sec.maxN; n++) {
      FillRandom(A, size(sec.aRows, n), size(sec.aColumns, n), RANDOM_SEED, 20.0f);
      FillRandom(B, size(sec.bRows, n), size(sec.bColumns, n), RANDOM_SEED, 20.0f);
      // D gets its shape before the kernel runs. A 3x6 A with a 3x3 B gives a 6x3 D when A is
      // transposed, so 18 floats are compared.
      D.SetDimensions(transposeA ? A.GetColumns() : A.GetRows(), B.GetColumns());
      const int genericTicks = TimeOperation(runs, [&] { (genericRef->*kernel)(D, A, B); }, [] {});
      copy = D;
      const int simdTicks = TimeOperation(runs, [&] { (simdRef->*kernel)(D, A, B); }, [] {});
      const bool ok = MatrixResultsAgree(D.ToFloatPtr(), copy.ToFloatPtr(), D.GetRows() * D.GetColumns(), 0.0001f);
      PrintPair(OperationText(name, sec.sizeText, n), 1, genericTicks, simdTicks, ok);
    }
  }
}

// ---- triangular solves over the leading block of a full random matrix

template <typename Kernel>
void RunTriangularSolve(int runs, const char* name, Kernel kernel) {
  kyLib::common->Printf("====================================\n");
  kyMatX L;
  kyVecX b, x, copy;
  FillRandom(L, 100, 100, 0, 2.0f);
  FillRandom(b, 100, 0, 2.0f);
  x.SetLength(100);
  for (int n = 1; n < 100; n++) {
    x.Zero(n);
    const int genericTicks = TimeOperation(runs, [&] { kernel(genericRef, L, x.ToFloatPtr(), b.ToFloatPtr(), n); }, [] {});
    copy = x;
    // Without this the generic solution would still stand in x when the second processor starts,
    // and a solve that wrote nothing would pass.
    x.Zero();
    const int simdTicks = TimeOperation(runs, [&] { kernel(simdRef, L, x.ToFloatPtr(), b.ToFloatPtr(), n); }, [] {});
    // Only the first n elements belong to the solution. The random matrix is not conditioned in
    // any way, so values can grow very large, and the tolerance is much wider than for the
    // products.
    const bool ok = MatrixResultsAgree(x.ToFloatPtr(), copy.ToFloatPtr(), n, 0.1f);
    PrintPair(kyStr::FormatTemp("%s %dx%d", name, n, n), 1, genericTicks, simdTicks, ok);
  }
}

// ---- factorisations of a symmetric positive semi-definite matrix

typedef bool (kySIMDProcessor::*factorKernel_t)(kyMatX&, kyVecX&, const int);

// Factorises the leading n x n block, for n from 1 to 63, of one fixed 64x64 matrix. The kernel's
// bool result is not looked at; agreement is judged by the matrix and the diagonal vector alone.
void RunFactorisation(int runs, factorKernel_t kernel, const char* name) {
  kyLib::common->Printf("====================================\n");
  kyMatX R, S, genericWork, simdWork;
  kyVecX genericDiag, simdDiag;
  FillRandom(R, 64, 64, 0, 2.0f);
  S.SetDimensions(64, 64);
  // R transposed times R is symmetric and positive semi-definite. The active processor computes it
  // once, so it must be set in addition to the two references, and both factorisations start from
  // identical values.
  kySIMD::activeProcessor->MatX_TransMultiplyMatX(S, R, R);
  for (int n = 1; n < 64; n++) {
    const int genericTicks = TimeOperation(
        runs, [&] { (genericRef->*kernel)(genericWork, genericDiag, n); },
        [&] {
          // The kernel factorises in place, so each run needs a fresh copy of S; otherwise the
          // second run would factorise the output of the first.
          genericWork = S;
          genericDiag.Zero(64);
        });
    const int simdTicks = TimeOperation(
        runs, [&] { (simdRef->*kernel)(simdWork, simdDiag, n); },
        [&] {
          simdWork = S;
          simdDiag.Zero(64);
        });
    // Each processor has its own work matrix, so no result needs saving in between. All 4096
    // elements are compared, not just the n x n block, so a write outside the block by one
    // processor counts as a mismatch.
    const bool ok = MatrixResultsAgree(genericWork.ToFloatPtr(), simdWork.ToFloatPtr(), 64 * 64, 0.1f) &&
                    MatrixResultsAgree(genericDiag.ToFloatPtr(), simdDiag.ToFloatPtr(), 64, 0.1f);
    PrintPair(kyStr::FormatTemp("%s %dx%d", name, n, n), 1, genericTicks, simdTicks, ok);
  }
}

// Shared by the plain and the adding product. The row count is passed by hand at each call, so a
// row added here needs the 3 there raised too.
const vecSection_t multiplyVecSections[] = {
    {"NxN * Nx1", "%dx%d*%dx1", SHAPE_NN},
    {"Nx6 * 6x1", "%dx6*6x1", SHAPE_N6},
    {"6xN * Nx1", "6x%d*%dx1", SHAPE_6N},
};

// For a transposed product the vector is as long as M has rows and the result as long as M has
// columns: SHAPE_N6 at n = 3 reads three elements of v and fills six of d.
const vecSection_t transposeVecSections[] = {
    {"Nx6 * Nx1", "%dx6*%dx1", SHAPE_N6},
    {"6xN * 6x1", "6x%d*6x1", SHAPE_6N},
};

}  // namespace

bool MatrixResultsAgree(const float* a, const float* b, int count, float tolerance) {
  for (int i = 0; i < count; i++) {
    // The equality test has to come before the tolerance test: the difference of two equal
    // infinities is NaN, which no tolerance accepts.
    if (a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))) continue;
    if (!WithinTolerance(a[i], b[i], tolerance)) return false;
  }
  return true;
}

void RunMatXMultiplyVecXTests(int runs) {
  RunVecProduct(runs, &kySIMDProcessor::MatX_MultiplyVecX, "MatX_MultiplyVecX", multiplyVecSections, 3);
}

void RunMatXMultiplyAddVecXTests(int runs) {
  RunVecProduct(runs, &kySIMDProcessor::MatX_MultiplyAddVecX, "MatX_MultiplyAddVecX", multiplyVecSections, 3);
}

void RunMatXTransposeMulVecXTests(int runs) {
  RunVecProduct(runs, &kySIMDProcessor::MatX_TransposeMulVecX, "MatX_TransposeMulVecX", transposeVecSections, 2);
}

void RunMatXTransposeMulAddVecXTests(int runs) {
  RunVecProduct(runs, &kySIMDProcessor::MatX_TransposeMulAddVecX, "MatX_TransposeMulAddVecX", transposeVecSections, 2);
}

void RunMatXMultiplyMatXTests(int runs) {
  static const matSection_t sections[] = {
      {"NxN * Nx6", "%dx%d*%dx6", 5, -1, -1, -1, 6},
      {"6xN * Nx6", "6x%d*%dx6", 5, 6, -1, -1, 6},
      {"Nx6 * 6xN", "%dx6*6x%d", 5, -1, 6, 6, -1},
      {"6x6 * 6xN", "6x6*6x%d", 6, 6, 6, 6, -1},
  };
  RunMatProduct(runs, &kySIMDProcessor::MatX_MultiplyMatX, "MatX_MultiplyMatX", false, sections, 4);
}

void RunMatXTransMultiplyMatXTests(int runs) {
  static const matSection_t sections[] = {
      {"Nx6 * NxN", "%dx6*%dx%d", 5, -1, 6, -1, -1},
      {"6xN * 6x6", "6x%d*6x6", 6, 6, -1, 6, 6},
  };
  RunMatProduct(runs, &kySIMDProcessor::MatX_TransMultiplyMatX, "MatX_TransMultiplyMatX", true, sections, 2);
}

void RunMatXUpperTriangularSolveTests(int runs) {
  RunTriangularSolve(runs, "MatX_UpperTriangularSolve", [](kySIMDProcessor* p, const kyMatX& L, float* x, const float* b, int n) {
    p->MatX_UpperTriangularSolve(L, x, b, n);
  });
}

void RunMatXLowerTriangularSolveTTests(int runs) {
  RunTriangularSolve(runs, "MatX_LowerTriangularSolveT", [](kySIMDProcessor* p, const kyMatX& L, float* x, const float* b, int n) {
    p->MatX_LowerTriangularSolveT(L, x, b, n);
  });
}

void RunMatXLowerTriangularSolveTests(int runs) {
  RunTriangularSolve(runs, "MatX_LowerTriangularSolve", [](kySIMDProcessor* p, const kyMatX& L, float* x, const float* b, int n) {
    // This solve takes one more argument than the other three; the lambda fixes it at 0 so that
    // the shared driver can call all four alike.
    p->MatX_LowerTriangularSolve(L, x, b, n, 0);
  });
}

void RunMatXUpperTriangularSolveTTests(int runs) {
  RunTriangularSolve(runs, "MatX_UpperTriangularSolveT", [](kySIMDProcessor* p, const kyMatX& L, float* x, const float* b, int n) {
    p->MatX_UpperTriangularSolveT(L, x, b, n);
  });
}

void RunMatXLDLTFactorTests(int runs) { RunFactorisation(runs, &kySIMDProcessor::MatX_LDLT_Factor, "MatX_LDLT_Factor"); }

void RunMatXLUFactorTests(int runs) { RunFactorisation(runs, &kySIMDProcessor::MatX_LU_Factor, "MatX_LU_Factor"); }

void RunMatrixKernelTests(int runs) {
  RunMatXMultiplyMatXTests(runs);
  RunMatXTransposeMulAddVecXTests(runs);
  RunMatXMultiplyVecXTests(runs);
  RunMatXTransposeMulVecXTests(runs);
  RunMatXTransMultiplyMatXTests(runs);
  RunMatXMultiplyAddVecXTests(runs);
  RunMatXUpperTriangularSolveTests(runs);
  RunMatXLDLTFactorTests(runs);
  RunMatXLowerTriangularSolveTTests(runs);
  RunMatXLUFactorTests(runs);
  RunMatXLowerTriangularSolveTests(runs);
  RunMatXUpperTriangularSolveTTests(runs);
}

}  // namespace kySIMDTest

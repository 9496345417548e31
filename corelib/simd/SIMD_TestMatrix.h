// Test routines of the matrix kernels beside the "testSIMD" command (which does not run them): each runs
// one kernel over a series of sizes on kySIMDTest::simdRef against kySIMDTest::genericRef and prints a
// "generic->" and a "   simd->" timing line per size, the second marked "ok" or "^1X". Both references
// must be set. runs is the number of timed runs per size and processor.
#pragma once

#include "corelib/simd/SIMD_TestHarness.h"

namespace kySIMDTest {

void RunMatXMultiplyMatXTests(int runs = TEST_RUNS);
void RunMatXTransposeMulAddVecXTests(int runs = TEST_RUNS);
void RunMatXMultiplyVecXTests(int runs = TEST_RUNS);
void RunMatXTransposeMulVecXTests(int runs = TEST_RUNS);
void RunMatXTransMultiplyMatXTests(int runs = TEST_RUNS);
void RunMatXMultiplyAddVecXTests(int runs = TEST_RUNS);
void RunMatXUpperTriangularSolveTests(int runs = TEST_RUNS);
void RunMatXLDLTFactorTests(int runs = TEST_RUNS);
void RunMatXLowerTriangularSolveTTests(int runs = TEST_RUNS);
void RunMatXLUFactorTests(int runs = TEST_RUNS);
void RunMatXLowerTriangularSolveTests(int runs = TEST_RUNS);
void RunMatXUpperTriangularSolveTTests(int runs = TEST_RUNS);

// Every routine above in the order listed.
void RunMatrixKernelTests(int runs = TEST_RUNS);

// True when every |a[i] - b[i]| <= tolerance. Values equal on both sides agree (infinities included)
// and so do two NaNs; a NaN on one side only fails.
bool MatrixResultsAgree(const float* a, const float* b, int count, float tolerance);

}  // namespace kySIMDTest

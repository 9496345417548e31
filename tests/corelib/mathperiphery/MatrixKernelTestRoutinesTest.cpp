// The matrix kernel test routines: their sections, labels and marks, and the agreement rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/math/MatX.h"
#include "corelib/simd/SIMD_Generic.h"
#include "corelib/simd/SIMD_TestMatrix.h"
#include "tests/support/TestDoubles.h"

namespace {

// Runs the matrix kernel test routines and reads back what they print: section headers, then a
// generic and a simd line for each size, the latter marked ok or ^1X. The routines find the
// processors to compare through static pointers, which the fixture sets before each test and
// clears afterwards. With both pointers on the same processor all results agree; a processor with
// a deliberate error shows that disagreement is marked. The last test checks the comparison rule
// directly, without the fixture.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The label sits in the first 48 columns, padded with spaces. Cutting there drops the timing text,
// which changes from run to run. A line of spaces gives an empty label.
std::string Label(const std::string& line) {
  std::string l = line.substr(0, 48);
  while (!l.empty() && l.back() == ' ') l.pop_back();
  return l;
}

// Adds 1 to the first element of every matrix-vector product.
class OffByOneProcessor : public kySIMD_Generic {
public:
  void MatX_MultiplyVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) override {
    kySIMD_Generic::MatX_MultiplyVecX(dst, mat, vec);
    // A single wrong element has to be enough, and the first one exists at every size, down to a
    // one-row matrix.
    dst[0] += 1.0f;
  }
};

class MatrixKernelTests : public ::testing::Test {
protected:
  void SetUp() override {
    kySIMDTest::genericRef = &generic;
    kySIMDTest::simdRef = &generic;
    kySIMDTest::baseTicks = 0;
    kyTestEnv::common.Clear();
  }
  // The pointers are static and outlive the fixture, while generic is destroyed with it, so they
  // must not keep its address.
  void TearDown() override { kySIMDTest::genericRef = kySIMDTest::simdRef = nullptr; }
  kySIMD_Generic generic;
};

TEST_F(MatrixKernelTests, EveryRoutinePrintsItsSectionsAndSizesAllMarkedOk) {
  // lines is the number of printed lines. A section is one header plus two lines per size, so 3 *
  // 13 is three sections of 1 + 2 * 6 lines, and 1 + 2 * 99 is one header with sizes 1x1 to 99x99.
  // Entry 1 is therefore the first generic line and the final entry the last simd line.
  struct Case {
    const char* name;
    void (*run)(int);
    size_t lines;
    const char* firstLine;
    const char* secondLabel;
    const char* lastLabel;
  };
  const Case cases[] = {
      {"MultiplyVecX", kySIMDTest::RunMatXMultiplyVecXTests, 3 * 13, "================= NxN * Nx1 ===================",
       "generic->MatX_MultiplyVecX 1x1*1x1", "   simd->MatX_MultiplyVecX 6x6*6x1 ok"},
      {"MultiplyAddVecX", kySIMDTest::RunMatXMultiplyAddVecXTests, 3 * 13, "================= NxN * Nx1 ===================",
       "generic->MatX_MultiplyAddVecX 1x1*1x1", "   simd->MatX_MultiplyAddVecX 6x6*6x1 ok"},
      {"TransposeMulVecX", kySIMDTest::RunMatXTransposeMulVecXTests, 2 * 13, "================= Nx6 * Nx1 ===================",
       "generic->MatX_TransposeMulVecX 1x6*1x1", "   simd->MatX_TransposeMulVecX 6x6*6x1 ok"},
      {"TransposeMulAddVecX", kySIMDTest::RunMatXTransposeMulAddVecXTests, 2 * 13,
       "================= Nx6 * Nx1 ===================", "generic->MatX_TransposeMulAddVecX 1x6*1x1",
       "   simd->MatX_TransposeMulAddVecX 6x6*6x1 ok"},
      {"MultiplyMatX", kySIMDTest::RunMatXMultiplyMatXTests, 3 * 11 + 13, "================= NxN * Nx6 ===================",
       "generic->MatX_MultiplyMatX 1x1*1x6", "   simd->MatX_MultiplyMatX 6x6*6x6 ok"},
      {"TransMultiplyMatX", kySIMDTest::RunMatXTransMultiplyMatXTests, 11 + 13,
       "================= Nx6 * NxN ===================", "generic->MatX_TransMultiplyMatX 1x6*1x1",
       "   simd->MatX_TransMultiplyMatX 6x6*6x6 ok"},
      {"UpperTriangularSolve", kySIMDTest::RunMatXUpperTriangularSolveTests, 1 + 2 * 99,
       "====================================", "generic->MatX_UpperTriangularSolve 1x1",
       "   simd->MatX_UpperTriangularSolve 99x99 ok"},
      {"LowerTriangularSolve", kySIMDTest::RunMatXLowerTriangularSolveTests, 1 + 2 * 99,
       "====================================", "generic->MatX_LowerTriangularSolve 1x1",
       "   simd->MatX_LowerTriangularSolve 99x99 ok"},
      {"LowerTriangularSolveT", kySIMDTest::RunMatXLowerTriangularSolveTTests, 1 + 2 * 99,
       "====================================", "generic->MatX_LowerTriangularSolveT 1x1",
       "   simd->MatX_LowerTriangularSolveT 99x99 ok"},
      {"UpperTriangularSolveT", kySIMDTest::RunMatXUpperTriangularSolveTTests, 1 + 2 * 99,
       "====================================", "generic->MatX_UpperTriangularSolveT 1x1",
       "   simd->MatX_UpperTriangularSolveT 99x99 ok"},
      {"LDLTFactor", kySIMDTest::RunMatXLDLTFactorTests, 1 + 2 * 63, "====================================",
       "generic->MatX_LDLT_Factor 1x1", "   simd->MatX_LDLT_Factor 63x63 ok"},
      {"LUFactor", kySIMDTest::RunMatXLUFactorTests, 1 + 2 * 63, "====================================",
       "generic->MatX_LU_Factor 1x1", "   simd->MatX_LU_Factor 63x63 ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture is shared by all rows, so without this the line count would include the routines
    // run before.
    kyTestEnv::common.Clear();
    c.run(2);
    const std::vector<std::string> lines = Lines(kyTestEnv::common.printed);
    // Stops here on a wrong count, since lines[1] and back() need lines to exist.
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines[0], c.firstLine);
    EXPECT_EQ(Label(lines[1]), c.secondLabel);
    EXPECT_EQ(Label(lines.back()), c.lastLabel);
    for (const std::string& line : lines) {
      if (line[0] == '=') continue;
      EXPECT_NE(line.find("c =    1, clcks = "), std::string::npos) << line;
      EXPECT_EQ(line.find("^1X"), std::string::npos) << line;
    }
  }
}

TEST_F(MatrixKernelTests, SectionHeadersOfTheMatrixProductsComeInOrder) {
  kySIMDTest::RunMatXMultiplyMatXTests(1);
  std::vector<std::string> headers;
  // The vector returned by Lines is a temporary, but the range-based loop keeps it alive until the
  // loop ends.
  for (const std::string& line : Lines(kyTestEnv::common.printed)) {
    if (line[0] == '=') headers.push_back(line);
  }
  const std::vector<std::string> expected = {
      "================= NxN * Nx6 ===================", "================= 6xN * Nx6 ===================",
      "================= Nx6 * 6xN ===================", "================= 6x6 * 6xN ==================="};
  EXPECT_EQ(headers, expected);
}

TEST_F(MatrixKernelTests, DisagreeingProcessorIsMarkedOnEverySize) {
  OffByOneProcessor broken;
  // Only the simd side is replaced; the generic side stays correct and serves as the reference.
  // The local processor must outlive the run below, and TearDown then drops the pointer to it.
  kySIMDTest::simdRef = &broken;
  kySIMDTest::RunMatXMultiplyVecXTests(1);
  int marked = 0;
  for (const std::string& line : Lines(kyTestEnv::common.printed)) {
    if (line.rfind("   simd->", 0) == 0) {
      EXPECT_NE(line.find(" ^1X"), std::string::npos) << line;
      marked++;
    }
  }
  // Three sections of six sizes give 18 simd lines. The count also catches a run that prints no
  // simd lines, where the check inside the loop would pass without testing anything.
  EXPECT_EQ(marked, 18);
}

TEST(MatrixResultsAgree, NaNOnOneSideFailsWhileEqualNonFiniteValuesAgree) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float a, b;
    bool agree;
  };
  // The tolerance is 0.1, so 1 and 1.05 agree and 1 and 1.2 do not. A bare difference test cannot
  // satisfy the other rows: inf - inf is NaN, and ordered comparisons with NaN are false. Failing
  // on "difference > 0.1" would accept NaN against 1, and requiring "difference <= 0.1" would
  // reject two equal infinities.
  const Case cases[] = {{1.0f, 1.05f, true}, {1.0f, 1.2f, false}, {nan, 1.0f, false}, {1.0f, nan, false},
                        {nan, nan, true},    {inf, inf, true},    {inf, -inf, false}, {inf, 1.0f, false}};
  for (const Case& c : cases) EXPECT_EQ(kySIMDTest::MatrixResultsAgree(&c.a, &c.b, 1, 0.1f), c.agree) << c.a << " " << c.b;
}

}  // namespace

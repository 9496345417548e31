// Runs the self-test operations of the libraries and prints their output to the terminal.
#include <cstdio>

#include "corelib/Lib.h"
#include "corelib/math/MatX.h"
#include "corelib/math/Math.h"
#include "corelib/math/Polynomial.h"
#include "corelib/simd/SIMD.h"
#include "corelib/simd/SIMD_TestHarness.h"
#include "corelib/simd/SIMD_TestMatrix.h"
#include "corelib/simd/SIMD_TestRoutines.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "tests/support/TestDoubles.h"

namespace {

// Runs a fixed table of named functions in order, one after another. The functions return nothing,
// so an entry counts as failed only when it throws: a kyException is counted and the next entry
// still runs, while a kyTestFatalError ends the loop. The SIMD entries work on shared global
// processors and reference pointers, so the order of setup and teardown within each one matters.
struct SelfTest {
  const char* name;
  void (*run)();
};

// Each library adds its self-test operation here.
const SelfTest selfTests[] = {
    {"library frame", [] {}},
    {"strings", kyStr::Test},
    {"wide strings", kyWStr::Test},
    {"SIMD processors",
     [] {
       // True only when no generic processor exists yet; the entry then pairs its own Init with
       // Shutdown, and otherwise leaves a running SIMD library up.
       const bool own = kySIMD::genericProcessor == nullptr;
       if (own) kySIMD::Init();
       kySIMD::InitProcessor("ZEKT", false);
       // Only the command name is passed, so argc is 1 and Test_f gets no arguments.
       const char* argv[] = {"testSIMD"};
       kySIMD::Test_f(1, argv);
       if (own) kySIMD::Shutdown();
     }},
    {"matrix algorithms", kyMatX::Test},
    {"further SIMD test routines",
     [] {
       const bool own = kySIMD::genericProcessor == nullptr;
       if (own) kySIMD::Init();
       kySIMD::InitProcessor("ZEKT", false);
       kySIMDTest::genericRef = kySIMD::genericProcessor;
       // With no chosen processor, the generic one stands on both sides of the comparison.
       kySIMDTest::simdRef = kySIMD::chosenProcessor ? kySIMD::chosenProcessor : kySIMD::genericProcessor;
       kySIMDTest::MeasureBaseTicks();
       kySIMDTest::RunFurtherTests();
       // Cleared before Shutdown, so neither pointer outlasts the processors it was taken from.
       kySIMDTest::genericRef = kySIMDTest::simdRef = nullptr;
       if (own) kySIMD::Shutdown();
     }},
    {"scalar math timing", kyMath::TimingTest},
    {"polynomial roots", kyPolynomial::SelfTest},
    {"matrix kernel test routines",
     [] {
       const bool own = kySIMD::genericProcessor == nullptr;
       if (own) kySIMD::Init();
       kySIMD::InitProcessor("ZEKT", false);
       // Set again here because the earlier entry resets both pointers to null.
       kySIMDTest::genericRef = kySIMD::genericProcessor;
       kySIMDTest::simdRef = kySIMD::chosenProcessor ? kySIMD::chosenProcessor : kySIMD::genericProcessor;
       kySIMDTest::MeasureBaseTicks();
       kySIMDTest::RunMatrixKernelTests();
       kySIMDTest::genericRef = kySIMDTest::simdRef = nullptr;
       if (own) kySIMD::Shutdown();
     }},
};

}  // namespace

int main() {
  // The test doubles, printing to the terminal and timing with the real clock.
  kyTestEnv::common.toStdout = true;
  kyTestEnv::sys.realTime = true;
  kyTestEnv::BindLibrary();
  int failed = 0;
  for (const SelfTest& t : selfTests) {
    std::printf("---- %s ----\n", t.name);
    try {
      t.run();
    } catch (const kyException& e) {
      std::printf("ERROR: %s\n", e.GetError());
      ++failed;
    } catch (const kyTestFatalError& e) {
      std::printf("FATAL ERROR: %s\n", e.text.c_str());
      ++failed;
      // Leaves the loop rather than main, so the library shutdown and the summary still follow.
      break;
    }
  }
  kyLib::ShutDown();
  std::printf("%d self-tests run, %d failed, %d warnings\n", static_cast<int>(sizeof(selfTests) / sizeof(selfTests[0])), failed,
              static_cast<int>(kyTestEnv::common.warnings.size()));
  // Warnings are printed but do not affect the exit status.
  return failed == 0 ? 0 : 1;
}

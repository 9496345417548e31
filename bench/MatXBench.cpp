// The variable-size matrix algorithms against Eigen's dense decompositions on the same matrices:
// LU, Cholesky, LDLT, QR and SVD with a solve, and the symmetric eigen solver, at n = 3, 6, 16, 64.
// Each benchmark also reports the residual of its result as a counter.
#include <benchmark/benchmark.h>

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <Eigen/LU>
#include <Eigen/QR>
#include <Eigen/SVD>

#include <cmath>
#include <vector>

#include "corelib/math/MatX.h"
#include "corelib/simd/SIMD_Generic.h"

namespace {

// Has static storage, so the pointer UseGeneric stores stays valid across all the benchmarks.
kySIMD_Generic generic;

// KySolve and the eigen benchmarks call Copy16 through activeProcessor, so it has to be set before
// they start. A processor that is already active is kept, which makes repeated calls harmless.
void UseGeneric() {
  if (kySIMD::activeProcessor == nullptr) kySIMD::activeProcessor = &generic;
}

enum problem_t { GENERAL, SYMMETRIC };

// The same test matrix for both libraries: random in [-1, 1), made diagonally dominant (general)
// or R * R^T + n I (symmetric positive definite).
void Fill(kyMatX& a, Eigen::MatrixXf& e, int n, problem_t kind) {
  kyMatX r;
  // The seed depends on n alone, so both libraries, and every method of the same problem kind, get
  // the same matrix at a given size.
  r.Randomize(n, n, 1234 + n, -1.0f, 1.0f);
  a.SetDimensions(n, n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      float s;
      if (kind == GENERAL) {
        // At n = 3 a diagonal element is at least 3 - 1 = 2, while the other two in its row add up
        // to at most 2 in magnitude.
        s = r[i][j] + (i == j ? static_cast<float>(n) : 0.0f);
      } else {
        s = i == j ? static_cast<float>(n) : 0.0f;
        // Element (i, j) is the dot product of rows i and j of r. R * R^T has no negative
        // eigenvalues, so adding n to the diagonal lifts them all to about n or more, which
        // Cholesky needs.
        for (int k = 0; k < n; k++) s += r[i][k] * r[j][k];
      }
      a[i][j] = s;
    }
  }
  e.resize(n, n);
  for (int i = 0; i < n; i++) {
    // Copied element by element because Eigen stores a MatrixXf by columns by default, while a[i]
    // gives a row.
    for (int j = 0; j < n; j++) e(i, j) = a[i][j];
  }
}

void FillVector(kyVecX& b, Eigen::VectorXf& e, int n) {
  b.Randomize(n, 77, -1.0f, 1.0f);
  e.resize(n);
  for (int i = 0; i < n; i++) e(i) = b[i];
}

// max |A x - b| relative to max |b|.
template <typename X>
double SolveResidual(const Eigen::MatrixXf& a, const X& x, const Eigen::VectorXf& b) {
  // x is anything indexable, a kyVecX or an Eigen vector, so both libraries' answers are judged by
  // the same arithmetic. An error of 0.0002 against a largest b of 0.5 gives 0.0004.
  Eigen::VectorXf xv(a.cols());
  for (int i = 0; i < a.cols(); i++) xv(i) = x[i];
  return static_cast<double>((a * xv - b).cwiseAbs().maxCoeff() / b.cwiseAbs().maxCoeff());
}

// Selects the algorithm in KySolve. In the reference functions it only selects the matrix kind:
// symmetric for CHOLESKY and LDLT, general for the rest.
enum method_t { LU, CHOLESKY, LDLT, QR, SVD };

// Factor a copy of A and solve A x = b.
void KySolve(benchmark::State& state, method_t method) {
  UseGeneric();
  const int n = static_cast<int>(state.range(0));
  kyMatX a, work, v;
  Eigen::MatrixXf ea;
  Fill(a, ea, n, method == CHOLESKY || method == LDLT ? SYMMETRIC : GENERAL);
  kyVecX b, x(n), c(n), d(n), w;
  Eigen::VectorXf eb;
  FillVector(b, eb, n);
  std::vector<int> index(n);
  // Copy16 writes through the raw pointer, so work needs its n * n elements before the first run.
  work.SetDimensions(n, n);
  auto run = [&]() {
    // The factorizations work in place, so each run starts from a fresh copy of a; otherwise the
    // second iteration would factor the first one's result. The copy is part of the measured time,
    // as is the one Eigen's compute makes of its input.
    kySIMD::activeProcessor->Copy16(work.ToFloatPtr(), a.ToFloatPtr(), n * n);
    switch (method) {
      case LU:
        work.LU_Factor(index.data());
        work.LU_Solve(x, b, index.data());
        break;
      case CHOLESKY:
        work.Cholesky_Factor();
        work.Cholesky_Solve(x, b);
        break;
      case LDLT:
        work.LDLT_Factor();
        work.LDLT_Solve(x, b);
        break;
      case QR:
        work.QR_Factor(c, d);
        work.QR_Solve(x, b, c, d);
        break;
      case SVD:
        work.SVD_Factor(w, v);
        work.SVD_Solve(x, b, w, v);
        break;
    }
  };
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(x.ToFloatPtr());
    benchmark::ClobberMemory();
  }
  // Taken once after the timed loop, from the last iteration's x and the untouched ea.
  state.counters["residual"] = SolveResidual(ea, x, eb);
}

// For decompositions constructed from rows and columns, such as HouseholderQR. The object is built
// before the loop, so compute can reuse its storage in each iteration.
template <typename Decomposition>
void RefSolve(benchmark::State& state, method_t method) {
  UseGeneric();
  const int n = static_cast<int>(state.range(0));
  kyMatX a;
  Eigen::MatrixXf ea;
  Fill(a, ea, n, method == CHOLESKY || method == LDLT ? SYMMETRIC : GENERAL);
  kyVecX b;
  Eigen::VectorXf eb, ex(n);
  FillVector(b, eb, n);
  Decomposition dec(n, n);
  for (auto _ : state) {
    dec.compute(ea);
    // solve returns an unevaluated expression; assigning it to ex is what makes the substitution
    // run inside the timed loop.
    ex = dec.solve(eb);
    benchmark::DoNotOptimize(ex.data());
    benchmark::ClobberMemory();
  }
  state.counters["residual"] = SolveResidual(ea, ex, eb);
}

// Decompositions whose constructor takes only the size.
template <typename Decomposition>
void RefSolveSquare(benchmark::State& state, method_t method) {
  UseGeneric();
  const int n = static_cast<int>(state.range(0));
  kyMatX a;
  Eigen::MatrixXf ea;
  Fill(a, ea, n, method == CHOLESKY || method == LDLT ? SYMMETRIC : GENERAL);
  kyVecX b;
  Eigen::VectorXf eb, ex(n);
  FillVector(b, eb, n);
  Decomposition dec(n);
  for (auto _ : state) {
    dec.compute(ea);
    ex = dec.solve(eb);
    benchmark::DoNotOptimize(ex.data());
    benchmark::ClobberMemory();
  }
  state.counters["residual"] = SolveResidual(ea, ex, eb);
}

// Separate from the other references because BDCSVD also takes options: solve needs both U and V,
// so they are requested.
void RefSVD(benchmark::State& state) {
  UseGeneric();
  const int n = static_cast<int>(state.range(0));
  kyMatX a;
  Eigen::MatrixXf ea;
  Fill(a, ea, n, GENERAL);
  kyVecX b;
  Eigen::VectorXf eb, ex(n);
  FillVector(b, eb, n);
  Eigen::BDCSVD<Eigen::MatrixXf> svd(n, n, Eigen::ComputeThinU | Eigen::ComputeThinV);
  for (auto _ : state) {
    svd.compute(ea, Eigen::ComputeThinU | Eigen::ComputeThinV);
    ex = svd.solve(eb);
    benchmark::DoNotOptimize(ex.data());
    benchmark::ClobberMemory();
  }
  state.counters["residual"] = SolveResidual(ea, ex, eb);
}

// max |A V - V diag(values)| relative to the largest eigenvalue.
double EigenResidual(const Eigen::MatrixXf& a, const Eigen::MatrixXf& vectors, const Eigen::VectorXf& values) {
  // Column j of vectors belongs to values(j), so column j of r is A v - value * v. The order of
  // the pairs does not matter, only that each value stays with its column.
  const Eigen::MatrixXf r = a * vectors - vectors * values.asDiagonal();
  return static_cast<double>(r.cwiseAbs().maxCoeff() / values.cwiseAbs().maxCoeff());
}

void KyEigenSymmetric(benchmark::State& state) {
  UseGeneric();
  const int n = static_cast<int>(state.range(0));
  kyMatX a, work;
  Eigen::MatrixXf ea;
  Fill(a, ea, n, SYMMETRIC);
  kyVecX values(n);
  work.SetDimensions(n, n);
  for (auto _ : state) {
    // Eigen_SolveSymmetric replaces the matrix in work with its eigenvectors, so the input is
    // restored before every solve.
    kySIMD::activeProcessor->Copy16(work.ToFloatPtr(), a.ToFloatPtr(), n * n);
    work.Eigen_SolveSymmetric(values);
    benchmark::DoNotOptimize(values.ToFloatPtr());
    benchmark::ClobberMemory();
  }
  Eigen::MatrixXf vectors(n, n);
  Eigen::VectorXf ev(n);
  for (int i = 0; i < n; i++) {
    ev(i) = values[i];
    // The eigenvectors are the columns of work, so indices carry over without a transpose.
    for (int j = 0; j < n; j++) vectors(i, j) = work[i][j];
  }
  state.counters["residual"] = EigenResidual(ea, vectors, ev);
}

void RefEigenSymmetric(benchmark::State& state) {
  UseGeneric();
  const int n = static_cast<int>(state.range(0));
  kyMatX a;
  Eigen::MatrixXf ea;
  Fill(a, ea, n, SYMMETRIC);
  // compute finds the eigenvectors too by default, matching the work done on the other side.
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> solver(n);
  for (auto _ : state) {
    solver.compute(ea);
    benchmark::DoNotOptimize(solver.eigenvalues().data());
    benchmark::ClobberMemory();
  }
  state.counters["residual"] = EigenResidual(ea, solver.eigenvectors(), solver.eigenvalues());
}

// The 3 x 3 solve that box fitting runs: eigen system, then sorted increasing.
void KyEigen3(benchmark::State& state) {
  UseGeneric();
  kyMatX a, work;
  Eigen::MatrixXf ea;
  Fill(a, ea, 3, SYMMETRIC);
  kyVecX values(3);
  // Nine elements rounded up to a multiple of four floats, 16-byte aligned, held on the stack for
  // work to use.
  alignas(16) float storage[12];
  work.UseExternalStorage(3, 3, storage);
  for (auto _ : state) {
    kySIMD::activeProcessor->Copy16(work.ToFloatPtr(), a.ToFloatPtr(), 9);
    work.Eigen_SolveSymmetric(values);
    // Eigen's solver returns its eigenvalues in increasing order, so sorting here makes both sides
    // deliver the same result. The columns must move with their values, or the residual grows.
    work.Eigen_SortIncreasing(values);
    benchmark::DoNotOptimize(values.ToFloatPtr());
    benchmark::ClobberMemory();
  }
  Eigen::MatrixXf vectors(3, 3);
  Eigen::VectorXf ev(3);
  for (int i = 0; i < 3; i++) {
    ev(i) = values[i];
    for (int j = 0; j < 3; j++) vectors(i, j) = work[i][j];
  }
  state.counters["residual"] = EigenResidual(ea, vectors, ev);
}

void RefEigen3(benchmark::State& state) {
  UseGeneric();
  kyMatX a;
  Eigen::MatrixXf ea;
  Fill(a, ea, 3, SYMMETRIC);
  // The fixed-size type lets Eigen use a size known at compile time and keep the matrix off the
  // heap.
  const Eigen::Matrix3f m = ea;
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3f> solver;
  for (auto _ : state) {
    solver.compute(m);
    benchmark::DoNotOptimize(solver.eigenvalues().data());
    benchmark::ClobberMemory();
  }
  state.counters["residual"] = EigenResidual(ea, solver.eigenvectors(), solver.eigenvalues());
}

// Each value becomes the state.range(0) that the benchmark functions read as n.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {3, 6, 16, 64}) b->Arg(n);
}

// Names come in pairs, /ky and /ref, under one prefix. The argument after the function is passed
// on to it behind state.
int Register() {
  benchmark::RegisterBenchmark("MatX_LU/ky", KySolve, LU)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_LU/ref", RefSolveSquare<Eigen::PartialPivLU<Eigen::MatrixXf>>, LU)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_Cholesky/ky", KySolve, CHOLESKY)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_Cholesky/ref", RefSolveSquare<Eigen::LLT<Eigen::MatrixXf>>, CHOLESKY)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_LDLT/ky", KySolve, LDLT)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_LDLT/ref", RefSolveSquare<Eigen::LDLT<Eigen::MatrixXf>>, LDLT)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_QR/ky", KySolve, QR)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_QR/ref", RefSolve<Eigen::HouseholderQR<Eigen::MatrixXf>>, QR)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_SVD/ky", KySolve, SVD)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_SVD/ref", RefSVD)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_EigenSymmetric/ky", KyEigenSymmetric)->Apply(Sizes);
  benchmark::RegisterBenchmark("MatX_EigenSymmetric/ref", RefEigenSymmetric)->Apply(Sizes);
  // The 3 x 3 pair fixes its own size and never reads range(0), so Sizes is not applied.
  benchmark::RegisterBenchmark("MatX_EigenSymmetric3/ky", KyEigen3);
  benchmark::RegisterBenchmark("MatX_EigenSymmetric3/ref", RefEigen3);
  return 0;
}

// Initializing this constant runs Register before main, so the benchmarks exist by the time
// BENCHMARK_MAIN looks for them. The value itself carries nothing.
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();

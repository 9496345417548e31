// Solvers of box-constrained (mixed) linear complementarity problems by pivoting, one variable at a
// time, with an incrementally updated factorisation of the clamped block.
#pragma once

#include "corelib/math/MatX.h"

// Find x and w = M x - b with, for every i, x[i] = lo[i] and w[i] >= 0, x[i] = hi[i] and w[i] <= 0,
// or lo[i] <= x[i] <= hi[i] and w[i] = 0. Bounds of exactly -/+1e30 mean unbounded.
class kyLCP {
public:
  // Solvers with maxIterations 32; the caller deletes them.
  static kyLCP* AllocSquare();
  static kyLCP* AllocSymmetric();

  virtual ~kyLCP() {}
  // m is n x n (its columns are permuted during the call and restored before every return); b, lo, hi
  // hold n entries and x at least n. boxCoupling, when given, holds n entries: for index k >= 0 the
  // bounds of that variable are scaled by |x[k]| once x[k] is solved (indexes outside 0..n-1 are
  // ignored). Returns false when the unbounded block cannot be factored (x untouched), when a variable
  // needs more than maxIterations steps (it and every later variable get 0), when the sizes do not
  // fit, and when the result holds a NaN.
  virtual bool Solve(const kyMatX& m, kyVecX& x, const kyVecX& b, const kyVecX& lo, const kyVecX& hi,
                     const int* boxCoupling = nullptr) = 0;
  virtual void SetMaxIterations(int max) { maxIterations = max; }
  virtual int GetMaxIterations() { return maxIterations; }

protected:
  int maxIterations = 0;
};

// Any square matrix; LU factors of the clamped block.
class kyLCP_Square : public kyLCP {
public:
  bool Solve(const kyMatX& m, kyVecX& x, const kyVecX& b, const kyVecX& lo, const kyVecX& hi,
             const int* boxCoupling = nullptr) override;

private:
  template <typename Solver>
  friend bool kyLCP_SolvePivoting(Solver& s, const kyMatX& o_m, kyVecX& o_x, const kyVecX& o_b, const kyVecX& o_lo,
                                  const kyVecX& o_hi, const int* o_boxCoupling);

  static constexpr const char* CLASS_NAME = "kyLCP_Square";

  void SwapVariables(int i, int j);
  void AddClamped(int r, bool useCachedSolves);
  void RemoveClamped(int r);
  void ComputeForceDelta(int d, float dir);
  void ComputeMaxStep(int d, float dir, float& maxStep, int& limit, int& limitSide) const;
  bool FactorClampedBlock();
  void SolveClampedBlock(float* out, const float* rhs) const;
  void BeginPass() {}
  template <typename Take>
  void PrepareCaches(Take&, int) {}
  void ReleaseCaches() {}

  kyMatX m;
  kyVecX b, lo, hi;
  kyVecX solution, residual;
  kyVecX solutionDelta, residualDelta;
  kyMatX factors;
  kyVecX invDiagonal;
  int unboundedCount = 0;
  int clampedCount = 0;
  float** rowView = nullptr;
  int* boxCoupling = nullptr;
  int* boundSide = nullptr;
  int* permutation = nullptr;
};

// Symmetric matrices only; LDLT factors of the clamped block, reusing the leading part of the last
// triangular solve.
class kyLCP_Symmetric : public kyLCP {
public:
  bool Solve(const kyMatX& m, kyVecX& x, const kyVecX& b, const kyVecX& lo, const kyVecX& hi,
             const int* boxCoupling = nullptr) override;

private:
  template <typename Solver>
  friend bool kyLCP_SolvePivoting(Solver& s, const kyMatX& o_m, kyVecX& o_x, const kyVecX& o_b, const kyVecX& o_lo,
                                  const kyVecX& o_hi, const int* o_boxCoupling);

  static constexpr const char* CLASS_NAME = "kyLCP_Symmetric";

  void SwapVariables(int i, int j);
  void AddClamped(int r, bool useCachedSolves);
  void RemoveClamped(int r);
  void ComputeForceDelta(int d, float dir);
  void ComputeMaxStep(int d, float dir, float& maxStep, int& limit, int& limitSide) const;
  bool FactorClampedBlock();
  void SolveClampedBlock(float* out, const float* rhs);
  void BeginPass() { factorChangeStart = 0; }
  template <typename Take>
  void PrepareCaches(Take& take, int n) {
    lowerSolveCache.UseExternalStorage(n, take(n));
    scaledSolveCache.UseExternalStorage(n, take(n));
  }
  void ReleaseCaches() {
    lowerSolveCache.UseExternalStorage(0, nullptr);
    scaledSolveCache.UseExternalStorage(0, nullptr);
  }

  kyMatX m;
  kyVecX b, lo, hi;
  kyVecX solution, residual;
  kyVecX solutionDelta, residualDelta;
  kyMatX factors;
  kyVecX invDiagonal;
  kyVecX lowerSolveCache;
  kyVecX scaledSolveCache;
  int unboundedCount = 0;
  int clampedCount = 0;
  int factorChangeStart = 0;
  float** rowView = nullptr;
  int* boxCoupling = nullptr;
  int* boundSide = nullptr;
  int* permutation = nullptr;
};

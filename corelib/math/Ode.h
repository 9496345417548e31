// Explicit one-step integrators for systems of ordinary differential equations dy/dt = f(t, y).
#pragma once

// Fills derivatives[0 .. dimension-1] with f(t, state); userData is the integrator's, passed unchanged.
typedef void (*DerivativeFn)(const float t, const void* userData, const float* state, float* derivatives);

class kyODE {
public:
  virtual ~kyODE() {}
  // Advances state from t0 to t1 into newState; returns the step taken (the adaptive integrator
  // returns the step it suggests next when it accepts).
  virtual float Evaluate(const float* state, float* newState, float t0, float t1) = 0;

  int GetDimension() const { return dimension; }

protected:
  kyODE(int dimension_, DerivativeFn derivativeFn_, const void* userData_)
      : dimension(dimension_), derivativeFn(derivativeFn_), userData(userData_) {}

  int dimension;
  DerivativeFn derivativeFn;
  const void* userData;  // not owned
};

// One slope per step. state and newState may be the same array.
class kyODE_Euler : public kyODE {
public:
  kyODE_Euler(int dim, DerivativeFn dr, const void* ud);
  ~kyODE_Euler() override;
  float Evaluate(const float* state, float* newState, float t0, float t1) override;

private:
  float* slope;
};

// Two slopes per step. state and newState may be the same array.
class kyODE_Midpoint : public kyODE {
public:
  kyODE_Midpoint(int dim, DerivativeFn dr, const void* ud);
  ~kyODE_Midpoint() override;
  float Evaluate(const float* state, float* newState, float t0, float t1) override;

private:
  float* scratchState;
  float* slope;
};

// Classical fourth-order Runge-Kutta. state and newState may be the same array.
class kyODE_RK4 : public kyODE {
public:
  kyODE_RK4(int dim, DerivativeFn dr, const void* ud);
  ~kyODE_RK4() override;
  float Evaluate(const float* state, float* newState, float t0, float t1) override;

private:
  float* scratchState;
  float* slope1;
  float* slope2;
  float* slope3;
  float* slope4;
};

// Fourth-order Runge-Kutta with step doubling: two half steps are checked against one full step and
// the step is quartered up to three times. Returns 4 * d for an accepted step d, else the next smaller
// step. A non-finite error estimate counts as too large. state and newState must be separate arrays.
class kyODE_RK4Adaptive : public kyODE {
public:
  kyODE_RK4Adaptive(int dim, DerivativeFn dr, const void* ud);
  ~kyODE_RK4Adaptive() override;
  float Evaluate(const float* state, float* newState, float t0, float t1) override;
  // Ignores values that are not positive.
  void SetMaxError(const float err) {
    if (err > 0.0f) maxError = err;
  }
  float GetMaxError() const { return maxError; }
  // The last Evaluate did not meet the error bound: after its last retry or at the smallest step
  // (1e-7) it returned the state of its last try anyway.
  bool LastStepFailed() const { return lastStepFailed; }

private:
  float maxError;
  bool lastStepFailed;
  float* scratchState;
  float* slope1;
  float* slope1Second;
  float* slope2;
  float* slope3;
  float* slope4;
};

// The explicit ODE integrators: Euler, midpoint, classical and adaptive fourth-order Runge-Kutta.
#include "corelib/math/Ode.h"

#include <cmath>

namespace {

// Allocates at least one element even for a dimension of zero or less. The contents start
// uninitialised, and the owner releases them with delete[].
float* NewArray(int dimension) { return new float[dimension > 0 ? dimension : 1]; }

// dst = y + c * s for a step fraction held in double; the product and sum in double, rounded once.
inline void ScaledAdd(float* dst, const float* y, double c, const float* s, int n) {
  // The type of c selects the overload: the half steps are double and come here, a whole float
  // step takes the one below. Element i is read before it is written, so dst may be the same array
  // as y.
  for (int i = 0; i < n; i++) dst[i] = static_cast<float>(y[i] + c * s[i]);
}

// dst = y + c * s with a whole float step, in float arithmetic.
inline void ScaledAdd(float* dst, const float* y, float c, const float* s, int n) {
  for (int i = 0; i < n; i++) dst[i] = y[i] + c * s[i];
}

// dst = y + c * (s1 + 2 (s2 + s3) + s4), the slope sum in float.
inline void RK4Combine(float* dst, const float* y, double c, const float* s1, const float* s2, const float* s3, const float* s4,
                       int n) {
  // c is a sixth of the step, since the slope weights 1, 2, 2, 1 add up to 6. dst may equal y,
  // which the adaptive integrator relies on for its second half step.
  for (int i = 0; i < n; i++) dst[i] = static_cast<float>(y[i] + c * (s1[i] + 2.0f * (s2[i] + s3[i]) + s4[i]));
}

constexpr double ONE_SIXTH = 1.0 / 6.0;

}  // namespace

kyODE_Euler::kyODE_Euler(int dim, DerivativeFn dr, const void* ud) : kyODE(dim, dr, ud), slope(NewArray(dim)) {}

kyODE_Euler::~kyODE_Euler() { delete[] slope; }

float kyODE_Euler::Evaluate(const float* state, float* newState, float t0, float t1) {
  const float h = t1 - t0;
  // The slope is complete before newState is written, which is what allows state and newState to
  // be one array.
  derivativeFn(t0, userData, state, slope);
  ScaledAdd(newState, state, h, slope, dimension);
  return h;
}

kyODE_Midpoint::kyODE_Midpoint(int dim, DerivativeFn dr, const void* ud)
    : kyODE(dim, dr, ud), scratchState(NewArray(dim)), slope(NewArray(dim)) {}

kyODE_Midpoint::~kyODE_Midpoint() {
  delete[] scratchState;
  delete[] slope;
}

float kyODE_Midpoint::Evaluate(const float* state, float* newState, float t0, float t1) {
  const float h = t1 - t0;
  const double halfh = h * 0.5;
  derivativeFn(t0, userData, state, slope);
  ScaledAdd(scratchState, state, halfh, slope, dimension);
  // The midpoint slope replaces the first one, which is no longer needed. For dy/dt = y with y = 1
  // and h = 0.1 the slopes are 1 and 1.05, and the result is 1.105.
  derivativeFn(static_cast<float>(t0 + halfh), userData, scratchState, slope);
  ScaledAdd(newState, state, h, slope, dimension);
  return h;
}

kyODE_RK4::kyODE_RK4(int dim, DerivativeFn dr, const void* ud)
    : kyODE(dim, dr, ud),
      scratchState(NewArray(dim)),
      slope1(NewArray(dim)),
      slope2(NewArray(dim)),
      slope3(NewArray(dim)),
      slope4(NewArray(dim)) {}

kyODE_RK4::~kyODE_RK4() {
  delete[] scratchState;
  delete[] slope1;
  delete[] slope2;
  delete[] slope3;
  delete[] slope4;
}

float kyODE_RK4::Evaluate(const float* state, float* newState, float t0, float t1) {
  const float h = t1 - t0;
  const double halfh = h * 0.5;
  const float tMid = static_cast<float>(t0 + halfh);
  derivativeFn(t0, userData, state, slope1);
  // Each trial state starts again from state, not from the previous trial. For dy/dt = y with y =
  // 1 and h = 1 the slopes are 1, 1.5, 1.75 and 2.75, so the result is 1 + 10.25 / 6, about 2.708.
  ScaledAdd(scratchState, state, halfh, slope1, dimension);
  derivativeFn(tMid, userData, scratchState, slope2);
  ScaledAdd(scratchState, state, halfh, slope2, dimension);
  derivativeFn(tMid, userData, scratchState, slope3);
  ScaledAdd(scratchState, state, h, slope3, dimension);
  derivativeFn(static_cast<float>(t0 + h), userData, scratchState, slope4);
  RK4Combine(newState, state, h * ONE_SIXTH, slope1, slope2, slope3, slope4, dimension);
  return h;
}

kyODE_RK4Adaptive::kyODE_RK4Adaptive(int dim, DerivativeFn dr, const void* ud)
    : kyODE(dim, dr, ud),
      maxError(0.01f),
      lastStepFailed(false),
      scratchState(NewArray(dim)),
      slope1(NewArray(dim)),
      slope1Second(NewArray(dim)),
      slope2(NewArray(dim)),
      slope3(NewArray(dim)),
      slope4(NewArray(dim)) {}

kyODE_RK4Adaptive::~kyODE_RK4Adaptive() {
  delete[] scratchState;
  delete[] slope1;
  delete[] slope1Second;
  delete[] slope2;
  delete[] slope3;
  delete[] slope4;
}

float kyODE_RK4Adaptive::Evaluate(const float* state, float* newState, float t0, float t1) {
  // The steps tried are d, d/4, d/16 and d/64, all starting from t0. A step of 0.64 is thus tried
  // as 0.64, 0.16, 0.04 and 0.01.
  const int MAX_TRIES = 4;
  float d = t1 - t0;
  for (int tries = 1;; tries++) {
    const double halfd = d * 0.5;
    const double quarterd = d * 0.25;
    const double sixthHalf = halfd * ONE_SIXTH;
    const float tQuarter = static_cast<float>(t0 + quarterd);
    const float tHalf = static_cast<float>(t0 + halfd);
    const float tThreeQuarter = static_cast<float>(t0 + halfd + quarterd);
    const float tEnd = static_cast<float>(t0 + d);

    // First half step into newState.
    derivativeFn(t0, userData, state, slope1);
    ScaledAdd(scratchState, state, quarterd, slope1, dimension);
    derivativeFn(tQuarter, userData, scratchState, slope2);
    ScaledAdd(scratchState, state, quarterd, slope2, dimension);
    derivativeFn(tQuarter, userData, scratchState, slope3);
    ScaledAdd(scratchState, state, halfd, slope3, dimension);
    derivativeFn(tHalf, userData, scratchState, slope4);
    // newState is overwritten here while state is still needed for the full step and for retries,
    // so the two arrays must not overlap.
    RK4Combine(newState, state, sixthHalf, slope1, slope2, slope3, slope4, dimension);

    // Second half step, advancing newState in place.
    derivativeFn(tHalf, userData, newState, slope1Second);
    // The second half step keeps its first slope in an array of its own, because slope1 is used
    // again by the full step and the error scale.
    ScaledAdd(scratchState, newState, quarterd, slope1Second, dimension);
    derivativeFn(tThreeQuarter, userData, scratchState, slope2);
    ScaledAdd(scratchState, newState, quarterd, slope2, dimension);
    derivativeFn(tThreeQuarter, userData, scratchState, slope3);
    ScaledAdd(scratchState, newState, halfd, slope3, dimension);
    derivativeFn(tEnd, userData, scratchState, slope4);
    RK4Combine(newState, newState, sixthHalf, slope1Second, slope2, slope3, slope4, dimension);

    // One full step into scratchState, reusing the first slope.
    ScaledAdd(scratchState, state, halfd, slope1, dimension);
    // Sharing slope1 makes a try cost 11 derivative calls instead of 12.
    derivativeFn(tHalf, userData, scratchState, slope2);
    ScaledAdd(scratchState, state, halfd, slope2, dimension);
    derivativeFn(tHalf, userData, scratchState, slope3);
    ScaledAdd(scratchState, state, d, slope3, dimension);
    derivativeFn(tEnd, userData, scratchState, slope4);
    RK4Combine(scratchState, state, d * ONE_SIXTH, slope1, slope2, slope3, slope4, dimension);

    // Relative difference of the two results; a NaN estimate sticks and rejects the step.
    float error = 0.0f;
    for (int i = 0; i < dimension; i++) {
      // The difference is measured against the change the first slope predicts. A gap of 0.001 on
      // a predicted change of 0.5 gives 0.002, well within the default bound of 0.01. The tiny
      // addend keeps equal results at a zero slope from becoming 0 / 0.
      const float ratio = std::fabs(static_cast<float>((newState[i] - scratchState[i]) / (d * slope1[i] + 1e-10)));
      if (ratio > error || ratio != ratio) error = ratio;
      if (error != error) break;
    }
    // After this division 1 is the limit. A NaN fails the comparison below and so counts as a
    // rejection.
    error /= maxError;
    if (error <= 1.0f) {
      lastStepFailed = false;
      // newState holds the solution at t0 + d, where d may be smaller than t1 - t0 after retries.
      // The step actually covered is a quarter of the returned value.
      return d * 4.0f;
    }
    // The two failures below still hand back the state of the last try; the caller learns of them
    // through LastStepFailed, the returned step alone cannot tell.
    if (d <= 1e-7f) {
      lastStepFailed = true;
      return d;
    }
    d *= 0.25f;
    // d has already been quartered, so after the last try the returned step is a quarter of the
    // one newState covers: 0.0025 in the case of 0.64.
    if (tries == MAX_TRIES) {
      lastStepFailed = true;
      return d;
    }
  }
}

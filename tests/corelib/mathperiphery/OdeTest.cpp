// The ODE integrators: step results, derivative calls and the adaptive step control.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "corelib/math/Ode.h"

namespace {

// Runs the integrators through a derivative callback whose user data points at one recorder, then
// checks the returned step, the new state and how often and at which times the callback ran. The
// fixed-step methods come from a table of factories; the adaptive one is constructed directly, and
// its return value depends on the outcome of its error control. A recorder must outlive the
// integrator that was given its address, and its count carries on when a second integrator shares
// it.
struct Recorder {
  float constant = 0.0f;
  int calls = 0;
  std::vector<float> times;
};

// The user data arrives as const, and casting that away is defined here because the tests pass
// recorders that are not const objects. Two components are written, so this slope needs a state of
// at least two floats.
void ConstantSlope(const float t, const void* userData, const float*, float* derivatives) {
  Recorder* r = const_cast<Recorder*>(static_cast<const Recorder*>(userData));
  r->calls++;
  r->times.push_back(t);
  derivatives[0] = derivatives[1] = r->constant;
}

void Exponential(const float, const void* userData, const float* state, float* derivatives) {
  const_cast<Recorder*>(static_cast<const Recorder*>(userData))->calls++;
  derivatives[0] = state[0];
}

// 5 t^4: the two half steps and the full step disagree, and slope1 is 0 at t = 0.
void QuarticInTime(const float t, const void* userData, const float*, float* derivatives) {
  const_cast<Recorder*>(static_cast<const Recorder*>(userData))->calls++;
  derivatives[0] = 5.0f * t * t * t * t;
}

// A slope that changes with every call, so no step size makes the estimates agree.
void Erratic(const float, const void* userData, const float*, float* derivatives) {
  Recorder* r = const_cast<Recorder*>(static_cast<const Recorder*>(userData));
  // The increment comes first, so successive calls yield 1, 2, 3 and so on.
  derivatives[0] = static_cast<float>(++r->calls);
}

void NotANumber(const float, const void* userData, const float*, float* derivatives) {
  const_cast<Recorder*>(static_cast<const Recorder*>(userData))->calls++;
  derivatives[0] = NAN;
}

struct Kind {
  const char* name;
  int callsPerStep;
  // The caller owns the returned object; the tests hand it straight to a unique_ptr.
  kyODE* (*make)(int, DerivativeFn, const void*);
};

// The order matters: the convergence test pairs these entries by index with its table of
// tolerances.
const Kind kinds[] = {
    {"Euler", 1, [](int d, DerivativeFn f, const void* u) -> kyODE* { return new kyODE_Euler(d, f, u); }},
    {"Midpoint", 2, [](int d, DerivativeFn f, const void* u) -> kyODE* { return new kyODE_Midpoint(d, f, u); }},
    {"RK4", 4, [](int d, DerivativeFn f, const void* u) -> kyODE* { return new kyODE_RK4(d, f, u); }},
};

TEST(ODE, ConstantDerivativeAdvancesEveryIntegratorExactly) {
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    Recorder r;
    r.constant = 3.0f;
    std::unique_ptr<kyODE> ode(k.make(2, ConstantSlope, &r));
    float state[2] = {1.0f, -2.0f};
    float next[2];
    // The return value is t1 - t0. With slope 3 and a step of 0.5 each component grows by 1.5, and
    // every number here is exact in binary, so exact comparison works.
    EXPECT_EQ(ode->Evaluate(state, next, 1.0f, 1.5f), 0.5f);
    EXPECT_EQ(next[0], 2.5f);
    EXPECT_EQ(next[1], -0.5f);
    EXPECT_EQ(r.calls, k.callsPerStep);
    // In place works too.
    EXPECT_EQ(ode->Evaluate(state, state, 1.0f, 1.5f), 0.5f);
    EXPECT_EQ(state[0], 2.5f);
  }
  Recorder r;
  r.constant = 3.0f;
  kyODE_RK4Adaptive adaptive(2, ConstantSlope, &r);
  float state[2] = {1.0f, -2.0f};
  float next[2];
  // Accepted at the first try: 4 times the step comes back.
  EXPECT_EQ(adaptive.Evaluate(state, next, 0.0f, 0.5f), 2.0f);
  EXPECT_EQ(next[0], 2.5f);
  EXPECT_EQ(next[1], -0.5f);
  // Two half steps of four calls and a full step of three: the full step reuses the slope at the
  // start time, which is why 0 appears once in the list of times below.
  EXPECT_EQ(r.calls, 11);
  EXPECT_FALSE(adaptive.LastStepFailed());
  const std::vector<float> times = {0.0f, 0.125f, 0.125f, 0.25f, 0.25f, 0.375f, 0.375f, 0.5f, 0.25f, 0.25f, 0.5f};
  EXPECT_EQ(r.times, times);
}

TEST(ODE, ZeroLengthStepLeavesTheStateAndStillCallsTheDerivative) {
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    Recorder r;
    r.constant = 7.0f;
    std::unique_ptr<kyODE> ode(k.make(2, ConstantSlope, &r));
    float state[2] = {1.0f, 2.0f};
    float next[2];
    EXPECT_EQ(ode->Evaluate(state, next, 2.0f, 2.0f), 0.0f);
    EXPECT_EQ(next[0], 1.0f);
    EXPECT_EQ(next[1], 2.0f);
    ASSERT_FALSE(r.times.empty());
    EXPECT_EQ(r.times[0], 2.0f);
  }
}

TEST(ODE, ExponentialGrowthConvergesWithTheIntegratorOrder) {
  // y' = y over [0, 1] in 10 steps; errors shrink with the order of the method.
  const float expected = std::exp(1.0f);
  // Indexed like kinds. Euler gives 1.1^10 = 2.594, about 0.125 below e, and Midpoint gives
  // 1.105^10 = 2.714, about 0.004 below.
  const float tolerance[] = {0.15f, 0.01f, 2e-5f};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(kinds[i].name);
    Recorder r;
    std::unique_ptr<kyODE> ode(kinds[i].make(1, Exponential, &r));
    float y = 1.0f;
    for (int s = 0; s < 10; s++) ode->Evaluate(&y, &y, 0.1f * s, 0.1f * (s + 1));
    EXPECT_NEAR(y, expected, tolerance[i]);
  }
}

TEST(ODE, AdaptiveRejectsFourTimesThenReturnsAQuarterOfTheLastTry) {
  Recorder r;
  kyODE_RK4Adaptive ode(1, QuarticInTime, &r);
  float state = 0.0f, next = 0.0f;
  // The tries are 1, 1/4, 1/16 and 1/64, and the return value is a quarter of the last. At 11
  // derivative calls a try that makes 44.
  EXPECT_FLOAT_EQ(ode.Evaluate(&state, &next, 0.0f, 1.0f), 1.0f / 256.0f);
  EXPECT_EQ(r.calls, 44);
  EXPECT_TRUE(ode.LastStepFailed());
  // newState holds the h/64 try: the integral of 5 t^4 up to 1/64.
  EXPECT_NEAR(next, std::pow(1.0f / 64.0f, 5.0f), 0.01f * std::pow(1.0f / 64.0f, 5.0f));
}

TEST(ODE, AdaptiveStopsAtTheSmallestStepAfterOneTry) {
  Recorder r;
  kyODE_RK4Adaptive ode(1, Erratic, &r);
  float state = 0.0f, next = 0.0f;
  // The step comes back unchanged instead of quartered, and 11 calls show that no second try was
  // made.
  EXPECT_EQ(ode.Evaluate(&state, &next, 0.0f, 1e-8f), 1e-8f);
  EXPECT_EQ(r.calls, 11);
  EXPECT_TRUE(ode.LastStepFailed());
  // A step that meets the bound clears the report.
  kyODE_RK4Adaptive smooth(1, Exponential, &r);
  state = 1.0f;
  EXPECT_FLOAT_EQ(smooth.Evaluate(&state, &next, 0.0f, 0.01f), 0.04f);
  EXPECT_FALSE(smooth.LastStepFailed());
}

TEST(ODE, AdaptiveTreatsANaNErrorAsTooLarge) {
  Recorder r;
  kyODE_RK4Adaptive ode(1, NotANumber, &r);
  float state = 1.0f, next = 0.0f;
  // An ordered comparison with NaN is false, so a test of the form error > bound would accept this
  // step. The same 44 calls and 1/256 as for the quartic show that it is rejected.
  EXPECT_FLOAT_EQ(ode.Evaluate(&state, &next, 0.0f, 1.0f), 1.0f / 256.0f);
  EXPECT_EQ(r.calls, 44);
  EXPECT_TRUE(ode.LastStepFailed());
}

TEST(ODE, SetMaxErrorIgnoresValuesThatAreNotPositive) {
  Recorder r;
  kyODE_RK4Adaptive ode(1, Exponential, &r);
  EXPECT_EQ(ode.GetMaxError(), 0.01f);
  ode.SetMaxError(0.0f);
  ode.SetMaxError(-1.0f);
  EXPECT_EQ(ode.GetMaxError(), 0.01f);
  ode.SetMaxError(0.5f);
  EXPECT_EQ(ode.GetMaxError(), 0.5f);
}

}  // namespace

// Tests of step curves, splines, B-splines and rational B-splines.
#include "corelib/geometry/Curve.h"

#include <gtest/gtest.h>

#include "corelib/math/Vector.h"

namespace {

// Puts a plain number into x, so the tests can reason about one component of a vector curve.
kyVec4 V(float x) { return kyVec4(x, 0, 0, 0); }

}  // namespace

TEST(Curve, FindIndexAndStepValues) {
  kyCurve<kyVec4> c;
  c.AddValue(0, V(1));
  c.AddValue(10, V(2));
  c.AddValue(20, V(3));
  // The index is that of the first key whose time is not before t: 5 gives key 1, and exactly 10
  // does too. Beyond the last key it is 3, the number of keys, so it can't be used as a key number
  // unchecked.
  struct Case {
    float t;
    int index;
  } cases[] = {{-5, 0}, {0, 0}, {5, 1}, {10, 1}, {25, 3}, {15, 2}, {20, 2}};
  for (const Case& k : cases) EXPECT_EQ(c.FindIndex(k.t), k.index) << k.t;
  // The same queries in a different order exercise the cached hint.
  for (int r = 2; r >= 0; r--) EXPECT_EQ(c.FindIndex(cases[r].t), cases[r].index) << cases[r].t;
  // A step curve takes the value of the key found by FindIndex, so at 5 it already has the value
  // of the key at 10. Past the end the last key's value holds.
  EXPECT_EQ(c.GetCurrentValue(5).x, 2);
  EXPECT_EQ(c.GetCurrentValue(25).x, 3);
  EXPECT_EQ(c.GetCurrentFirstDerivative(5).x, 0);
  // A key at an existing time goes in front of it.
  EXPECT_EQ(c.AddValue(10, V(9)), 1);
  EXPECT_EQ(c.GetValue(1).x, 9);
  EXPECT_EQ(c.GetValue(2).x, 2);
  c.RemoveIndex(1);
  EXPECT_EQ(c.GetValue(1).x, 2);
  // An index out of range is ignored, and the three keys remain.
  c.RemoveIndex(-1);
  EXPECT_EQ(c.GetNumValues(), 3);
  EXPECT_TRUE(c.IsDone(20));
  EXPECT_FALSE(c.IsDone(19));
}

TEST(CurveSpline, ClosedWrapsAndFreeExtrapolates) {
  kyCurve_Spline<kyVec4> c;
  for (int i = 0; i < 4; i++) c.AddValue(float(i) * 100, V(float(i)));
  c.SetBoundaryType(kyCurve_Spline<kyVec4>::BT_CLOSED);
  // The close time is the way from the last key back to the first, so the period is 300 + 100 =
  // 400. Key 4 is key 0 at 400, and key -1 is key 3 at 300 - 400 = -100.
  c.SetCloseTime(100);
  EXPECT_EQ(c.KeyTime(4), 400);
  EXPECT_EQ(c.KeyTime(-1), -100);
  EXPECT_EQ(c.KeyTime(-4), -400);
  EXPECT_EQ(c.KeyValue(-1).x, 3);
  EXPECT_EQ(c.KeyValue(5).x, 1);
  EXPECT_FALSE(c.IsDone(1e6f));
  EXPECT_EQ(c.GetCloseTime(), 100);

  kyCurve_Spline<kyVec4> f;
  f.AddValue(0, V(0));
  f.AddValue(1, V(1));
  // Outside its keys a free curve goes on along the slope of the nearest two, so two steps before
  // the first key the value is 0 - 2 * 1.
  EXPECT_EQ(f.KeyValue(-2).x, -2);
  EXPECT_EQ(f.KeyValue(3).x, 3);
  EXPECT_EQ(f.KeyTime(3), 3);
  EXPECT_EQ(f.GetCloseTime(), 0);
}

TEST(CurveBSpline, LineIsReproducedWithItsSlope) {
  kyCurve_BSpline<kyVec4> u;
  kyCurve_NonUniformBSpline<kyVec4> nu;
  kyCurve_NURBS<kyVec4> nurbs;
  for (int i = 0; i < 8; i++) {
    // B-splines in general don't pass through their keys, but evenly spaced keys on a line give
    // back that line. This makes 2t + 1 and the slope 2 exact expectations.
    u.AddValue(float(i), V(2.0f * float(i) + 1.0f));
    nu.AddValue(float(i), V(2.0f * float(i) + 1.0f));
    nurbs.AddValue(float(i), V(2.0f * float(i) + 1.0f));
  }
  for (float t = 2.5f; t < 5.0f; t += 0.5f) {
    EXPECT_NEAR(u.GetCurrentValue(t).x, 2 * t + 1, 1e-4f) << t;
    EXPECT_NEAR(u.GetCurrentFirstDerivative(t).x, 2.0f, 1e-4f) << t;
    EXPECT_NEAR(nu.GetCurrentValue(t).x, 2 * t + 1, 1e-4f) << t;
    EXPECT_NEAR(nu.GetCurrentFirstDerivative(t).x, 2.0f, 1e-4f) << t;
    EXPECT_NEAR(nu.GetCurrentSecondDerivative(t).x, 0.0f, 1e-3f) << t;
    // Keys added without a weight count equally, so the rational curve has to match the
    // non-uniform one.
    EXPECT_NEAR(nurbs.GetCurrentValue(t).x, nu.GetCurrentValue(t).x, 1e-4f) << t;
    EXPECT_NEAR(nurbs.GetCurrentFirstDerivative(t).x, nu.GetCurrentFirstDerivative(t).x, 1e-3f) << t;
  }
}

TEST(CurveBSpline, SingleKeyAndClampedBoundary) {
  kyCurve_NURBS<kyVec4> one;
  one.AddValueWeighted(3, V(7), 2);
  // One key leaves no span to blend over, so the curve is constant and its derivatives are zero,
  // even with a weight of 2 and a time far from the key.
  EXPECT_EQ(one.GetCurrentValue(100).x, 7);
  EXPECT_EQ(one.GetCurrentFirstDerivative(100).x, 0);
  EXPECT_EQ(one.GetCurrentSecondDerivative(100).x, 0);

  kyCurve_BSpline<kyVec4> c;
  for (int i = 0; i < 6; i++) c.AddValue(float(i), V(float(i * i)));
  c.SetBoundaryType(kyCurve_Spline<kyVec4>::BT_CLAMPED);
  // With a clamped boundary a time before the first key gives the same value as the first key's
  // time.
  EXPECT_EQ(c.GetCurrentValue(-10).x, c.GetCurrentValue(0).x);
  one.Clear();
  EXPECT_EQ(one.GetNumValues(), 0);
}

TEST(CurveBSpline, CurvesOfPlainNumbers) {
  // Scalar curves (fades, speeds) use the same classes as vector ones.
  kyCurve_BSpline<float> line;
  for (int i = 0; i < 6; i++) line.AddValue(float(i), 2.0f * i + 1.0f);
  // The keys lie on 2t + 1, so the value at 2.5 is 6.
  EXPECT_NEAR(line.GetCurrentValue(2.5f), 6.0f, 1e-5f);
  EXPECT_NEAR(line.GetCurrentFirstDerivative(2.5f), 2.0f, 1e-5f);
  kyCurve_NURBS<float> one;
  one.AddValue(3.0f, 4.0f);
  EXPECT_EQ(one.GetCurrentValue(7.0f), 4.0f);
  EXPECT_EQ(one.GetCurrentFirstDerivative(7.0f), 0.0f);
  kyCurve<float> step;
  step.AddValue(0, 1);
  step.AddValue(10, 2);
  // Plain numbers follow the same rule as vectors: at 5 the key at 10 already applies.
  EXPECT_EQ(step.GetCurrentValue(5), 2.0f);
  EXPECT_EQ(step.GetCurrentFirstDerivative(5), 0.0f);
}

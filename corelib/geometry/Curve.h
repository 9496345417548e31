// Curves through time-sorted keys: step, uniform and non-uniform B-splines and rational B-splines.
#pragma once

#include <type_traits>
#include <vector>

#include "corelib/containers/List.h"
#include "corelib/math/Math.h"

// A step curve and the base of the splines below. times and values are parallel lists, so index i
// names one key in both and each insert or removal must touch both. Lookups assume that times is
// sorted.
template <class V>
class kyCurve {
public:
  kyCurve() {
    times.SetGranularity(16);
    values.SetGranularity(16);
  }
  virtual ~kyCurve() {}

  // Inserting at the index FindIndex returns keeps times sorted. A key whose time equals an
  // existing one takes that key's place and pushes it up: adding 2 to times 1, 2, 3 returns 1.
  virtual int AddValue(float time, const V& value) {
    int i = FindIndex(time);
    times.Insert(time, i);
    values.Insert(value, i);
    return i;
  }
  virtual void RemoveIndex(int index) {
    // A negative index is ignored; one past the end is not checked here.
    if (index < 0) return;
    times.RemoveIndex(index);
    values.RemoveIndex(index);
  }
  virtual void Clear() {
    times.Clear();
    values.Clear();
    currentIndex = -1;
  }
  // The value of the first key at or after time; the last key's value past the end.
  virtual V GetCurrentValue(float time) const {
    // Needs at least one key, as the last key's index is Num() - 1.
    int i = FindIndex(time);
    if (i >= times.Num()) return values[times.Num() - 1];
    return values[i];
  }
  virtual V GetCurrentFirstDerivative(float) const { return Zero(); }
  virtual V GetCurrentSecondDerivative(float) const { return Zero(); }
  virtual bool IsDone(float time) const { return time >= times[times.Num() - 1]; }

  int GetNumValues() const { return values.Num(); }
  float GetTime(int index) const { return times[index]; }
  const V& GetValue(int index) const { return values[index]; }

  // The first index whose time is not below t (the number of keys when t is past the last).
  int FindIndex(float t) const {
    const int n = times.Num();
    // Tries the previous answer and its successor first, which makes playback with slowly rising
    // time cheap. An index c stands for the interval above times[c - 1] up to and including
    // times[c].
    const int c = currentIndex;
    if (c >= 0 && c <= n) {
      if (c == 0) {
        if (n > 0 && t <= times[0]) return 0;
      } else if (c == n) {
        if (t > times[n - 1]) return n;
      } else {
        if (t > times[c - 1] && t <= times[c]) return c;
        if (t > times[c] && (c + 1 == n || t <= times[c + 1])) {
          currentIndex = c + 1;
          return c + 1;
        }
      }
    }
    if (n <= 0) {
      currentIndex = 0;
      return 0;
    }
    // Halving search. For times 0, 10, 20, 30 and t = 15 it probes 20 (too high), then 10 (too
    // low, offset = 1, res = 1), then 10 again with mid = 0, and returns 2. That last probe at
    // offset itself is what settles a t below the first key.
    int len = n, offset = 0, res = 0, mid;
    do {
      mid = len >> 1;
      const int probe = offset + mid;
      if (t == times[probe]) return probe;
      if (t > times[probe]) {
        offset = probe;
        res = 1;
      } else {
        res = 0;
      }
      len -= mid;
    } while (mid != 0);
    currentIndex = offset + res;
    return offset + res;
  }

protected:
  // Curves of plain numbers (kyCurve<float>) as well as of vectors.
  static V Zero() {
    // Must be decided at compile time: for a plain number, v.Zero() in the other branch would not
    // compile.
    if constexpr (std::is_arithmetic<V>::value) {
      return V(0);
    } else {
      V v;
      v.Zero();
      return v;
    }
  }

  kyList<float> times;
  kyList<V> values;
  // A hint, -1 when unset. FindIndex checks it against times before using it, so a stale value
  // after an insert or removal only costs a search. Being mutable, it is written even by const
  // evaluation.
  mutable int currentIndex = -1;
};

// Lets the splines ask for keys beyond either end. The boundary type decides whether such an index
// wraps round or is extrapolated, and whether the time is clamped.
template <class V>
class kyCurve_Spline : public kyCurve<V> {
public:
  enum { BT_FREE = 0, BT_CLAMPED = 1, BT_CLOSED = 2 };

  bool IsDone(float time) const override {
    return boundaryType != BT_CLOSED && time >= this->times[this->times.Num() - 1];
  }
  virtual void SetBoundaryType(int bt) { boundaryType = bt; }
  virtual int GetBoundaryType() const { return boundaryType; }
  virtual void SetCloseTime(float t) { closeTime = t; }
  // A time set earlier stays stored but reads as 0 until the type is BT_CLOSED.
  virtual float GetCloseTime() const { return boundaryType == BT_CLOSED ? closeTime : 0.0f; }

  // Value and time of any key index: wrapped for a closed curve, extrapolated otherwise.
  V KeyValue(int k) const { return KeyOf(this->values, k); }
  float KeyTime(int k) const {
    const int n = this->times.Num();
    if (k >= 0 && k <= n - 1) return this->times[k];
    if (boundaryType == BT_CLOSED) {
      // Each full turn shifts the time by one period. With times 0, 1, 2, 3 and closeTime 1 the
      // period is 4, so key 4 is at 0 + 4 = 4 and key -1 at 3 - 4 = -1.
      const int w = FloorDiv(k, n);
      const float period = this->times[n - 1] + closeTime;
      return this->times[k - w * n] + static_cast<float>(w) * period;
    }
    if (n < 2) return this->times[0];
    // Continues with the spacing of the two end keys: for times 0, 1, 3, key -2 is at -2 and key 4
    // at 3 + 2 * 2 = 7.
    if (k < 0) return this->times[0] + static_cast<float>(k) * (this->times[1] - this->times[0]);
    return this->times[n - 1] + static_cast<float>(k - n + 1) * (this->times[n - 1] - this->times[n - 2]);
  }

protected:
  // Rounds down where C++ division rounds towards zero, so negative indices wrap properly: with n
  // = 4, -1 and -4 give -1, and -5 gives -2.
  static int FloorDiv(int k, int n) { return k >= 0 ? k / n : -((-k + n - 1) / n); }

  // Takes the list as a parameter so that further per-key data, such as the weights of
  // kyCurve_NURBS, follows the same boundary rule as the values.
  template <class T>
  T KeyOf(const kyList<T>& list, int k) const {
    const int n = list.Num();
    if (k >= 0 && k <= n - 1) return list[k];
    if (boundaryType == BT_CLOSED) return list[k - FloorDiv(k, n) * n];
    // A single key has nothing to extrapolate from; it answers itself.
    if (n < 2) return list[0];
    if (k < 0) return list[0] + (list[1] - list[0]) * static_cast<float>(k);
    return list[n - 1] + (list[n - 1] - list[n - 2]) * static_cast<float>(k - n + 1);
  }

  float ClampTime(float t) const {
    // Only BT_CLAMPED alters the time; the key lookups still extrapolate for this type, because
    // the end intervals need neighbours outside the list.
    if (boundaryType == BT_CLAMPED) {
      const float t0 = this->times[0], t1 = this->times[this->times.Num() - 1];
      if (t < t0) return t0;
      if (t > t1) return t1;
    }
    return t;
  }

  int boundaryType = BT_FREE;
  float closeTime = 0.0f;
};

// Blends the keys around the time with basis weights that use the key times as knots, so the curve
// is drawn towards its keys and need not pass through them.
template <class V>
class kyCurve_BSpline : public kyCurve_Spline<V> {
public:
  virtual int GetOrder() const { return order; }
  virtual void SetOrder(int o) { order = o; }

  V GetCurrentValue(float time) const override { return Evaluate(time, 0); }
  V GetCurrentFirstDerivative(float time) const override { return Evaluate(time, 1); }
  V GetCurrentSecondDerivative(float time) const override { return Evaluate(time, 2); }

  float Basis(int j, int m, float t) const {
    // Open below and closed above, the same interval rule as FindIndex, so for index i the
    // interval starting at key i - 1 holds t.
    if (m <= 1) return (this->KeyTime(j) < t && t <= this->KeyTime(j + 1)) ? 1.0f : 0.0f;
    float sum = 0.0f;
    const float d1 = this->KeyTime(j + m - 1) - this->KeyTime(j);
    // Terms over an empty span are dropped, which lets keys share a time without a division by
    // zero.
    if (d1 != 0.0f) sum += (t - this->KeyTime(j)) * Basis(j, m - 1, t) / d1;
    const float d2 = this->KeyTime(j + m) - this->KeyTime(j + 1);
    if (d2 != 0.0f) sum += (this->KeyTime(j + m) - t) * Basis(j + 1, m - 1, t) / d2;
    return sum;
  }

protected:
  float BasisFirst(int j, int p, float t) const {
    // With keys evenly h apart the divisor is (p - 1) * h, which reduces this to the difference of
    // the two lower-order bases over h.
    return static_cast<float>(p - 1) * (Basis(j, p - 1, t) - Basis(j + 1, p - 1, t)) /
           (this->KeyTime(j + p - 3) - this->KeyTime(j - 2));
  }

  V Evaluate(float time, int derivative) const {
    const int n = this->values.Num();
    // With a single key, a curve that is not closed has the same time at each key index, so there
    // is no span to blend over; the key is returned as a constant.
    if (n == 1) return derivative == 0 ? this->values[0] : kyCurve<V>::Zero();
    const float t = this->ClampTime(time);
    const int i = this->FindIndex(t);
    const int p = order;
    V result = kyCurve<V>::Zero();
    for (int q = 0; q < p; q++) {
      // For order 4 this visits keys i - 2 to i + 1. Starting the basis two knots earlier makes
      // key k act from KeyTime(k - 2) to KeyTime(k + 2), centred on its own time.
      const int k = i + q - p / 2;
      const int j = k - 2;
      float w;
      if (derivative == 0) {
        w = Basis(j, p, t);
      } else if (derivative == 1) {
        w = BasisFirst(j, p, t);
      } else {
        w = static_cast<float>(p - 1) * (BasisFirst(j, p - 1, t) - BasisFirst(j + 1, p - 1, t)) /
            (this->KeyTime(j + p - 3) - this->KeyTime(j - 2));
      }
      result = result + this->KeyValue(k) * w;
    }
    return result;
  }

  // Order is the degree plus one, so 4 is cubic.
  int order = 4;
};

// Fills one table of basis values per evaluation where the parent recurses for each key.
template <class V>
class kyCurve_NonUniformBSpline : public kyCurve_BSpline<V> {
public:
  // Evaluate is not virtual, so the three getters are overridden again to reach this class's
  // version; kyCurve_NURBS does the same.
  V GetCurrentValue(float time) const override { return Evaluate(time, 0); }
  V GetCurrentFirstDerivative(float time) const override { return Evaluate(time, 1); }
  V GetCurrentSecondDerivative(float time) const override { return Evaluate(time, 2); }

protected:
  // Weights of the p keys k = i + q - p/2 for the value (derivative 0) or a derivative.
  void Weights(float t, int i, int derivative, std::vector<float>& w) const {
    const int p = this->order;
    w.assign(static_cast<size_t>(p > 0 ? p : 0), 0.0f);
    if (p < 1) return;
    // N[m][o] holds N_{i-p+o, m}; entries outside x = i-m .. i-1 stay zero.
    std::vector<std::vector<float>> N(static_cast<size_t>(p + 1), std::vector<float>(static_cast<size_t>(p + 2), 0.0f));
    // Order 1 has a single nonzero entry, the interval from key i - 1 to key i that holds t. Each
    // higher order is built from the row before it.
    N[1][static_cast<size_t>(p - 1)] = 1.0f;
    for (int m = 2; m <= p; m++) {
      for (int o = p - m; o <= p - 1; o++) {
        const int x = i - p + o;
        float v = 0.0f;
        // These guards skip entries known to be zero. The spans still divided by all contain the
        // interval from key i - 1 to key i, so they are nonzero when those two times differ.
        if (o >= p - (m - 1)) {
          v += (t - this->KeyTime(x)) / (this->KeyTime(x + m - 1) - this->KeyTime(x)) * N[m - 1][o];
        }
        if (o + 1 <= p - 1) {
          v += (this->KeyTime(x + m) - t) / (this->KeyTime(x + m) - this->KeyTime(x + 1)) * N[m - 1][o + 1];
        }
        N[m][o] = v;
      }
    }
    for (int q = 0; q < p; q++) {
      const float span = this->KeyTime(i + p - 4 + q) - this->KeyTime(i - 3 + q);
      if (derivative == 0) {
        // With order 4, even spacing and t on key i, the weights for keys i - 2 to i + 1 are 0,
        // 1/6, 4/6, 1/6.
        w[q] = N[p][q];
      } else if (derivative == 1) {
        w[q] = static_cast<float>(p - 1) * (N[p - 1][q] - N[p - 1][q + 1]) / span;
      } else {
        // First-derivative weights of the basis one order lower, differenced once more below.
        // Outside 1 to p - 1 that basis is zero on this interval.
        auto V_ = [&](int r) -> float {
          if (r <= 0 || r >= p || p < 2) return 0.0f;
          return static_cast<float>(p - 2) * (N[p - 2][r] - N[p - 2][r + 1]) /
                 (this->KeyTime(i + p - 6 + r) - this->KeyTime(i - 4 + r));
        };
        w[q] = static_cast<float>(p - 1) * (V_(q) - V_(q + 1)) / span;
      }
    }
  }

  V Evaluate(float time, int derivative) const {
    const int n = this->values.Num();
    if (n == 1) return derivative == 0 ? this->values[0] : kyCurve<V>::Zero();
    const float t = this->ClampTime(time);
    const int i = this->FindIndex(t);
    std::vector<float> w;
    Weights(t, i, derivative, w);
    V result = kyCurve<V>::Zero();
    const int p = this->order;
    for (int q = 0; q < p; q++) {
      result = result + this->KeyValue(i + q - p / 2) * w[q];
    }
    return result;
  }
};

// Weighted keys: the weighted sum of values is divided by the sum of weights. With all weights 1
// and basis values adding up to 1, this matches the parent class.
template <class V>
class kyCurve_NURBS : public kyCurve_NonUniformBSpline<V> {
public:
  kyCurve_NURBS() { weights.SetGranularity(16); }

  int AddValue(float time, const V& value) override { return AddValueWeighted(time, value, 1.0f); }
  virtual int AddValueWeighted(float time, const V& value, float weight) {
    // The qualified call bypasses virtual dispatch; a plain AddValue would come straight back
    // here. The weight goes in at the same index to keep the three lists aligned.
    int i = kyCurve<V>::AddValue(time, value);
    weights.Insert(weight, i);
    return i;
  }
  void RemoveIndex(int index) override {
    kyCurve<V>::RemoveIndex(index);
    // Same condition as the base class, so an ignored index leaves the weights alone too.
    if (index >= 0) weights.RemoveIndex(index);
  }
  void Clear() override {
    kyCurve<V>::Clear();
    weights.Clear();
  }
  float KeyWeight(int k) const { return this->KeyOf(weights, k); }

  V GetCurrentValue(float time) const override { return Evaluate(time, 0); }
  V GetCurrentFirstDerivative(float time) const override { return Evaluate(time, 1); }
  V GetCurrentSecondDerivative(float time) const override { return Evaluate(time, 2); }

protected:
  V Evaluate(float time, int derivative) const {
    const int n = this->values.Num();
    if (n == 1) return derivative == 0 ? this->values[0] : kyCurve<V>::Zero();
    const float t = this->ClampTime(time);
    const int i = this->FindIndex(t);
    const int p = this->order;
    float D[3] = {0, 0, 0};
    V P[3] = {kyCurve<V>::Zero(), kyCurve<V>::Zero(), kyCurve<V>::Zero()};
    std::vector<float> w;
    // The quotient rule needs the lower derivatives as well, so each order up to the requested one
    // is summed: P for the numerator, D for the denominator.
    for (int a = 0; a <= derivative; a++) {
      this->Weights(t, i, a, w);
      for (int q = 0; q < p; q++) {
        const int k = i + q - p / 2;
        const float ww = w[q] * KeyWeight(k);
        D[a] += ww;
        P[a] = P[a] + this->KeyValue(k) * ww;
      }
    }
    // Basis values 0.5 and 0.5, key weights 1 and 3 and values 10 and 20 give P = 35 and D = 2,
    // hence 17.5: the heavier key pulls. D[0] must not be 0.
    if (derivative == 0) return P[0] * (1.0f / D[0]);
    const V first = P[1] * D[0] - P[0] * D[1];
    if (derivative == 1) return first * (1.0f / (D[0] * D[0]));
    const float d02 = D[0] * D[0];
    // Derivative of first / D^2. The products of the two first derivatives cancel, leaving only
    // P[2] * D[0] - P[0] * D[2] as the derivative of first.
    return ((P[2] * D[0] - P[0] * D[2]) * d02 - first * (2.0f * D[0] * D[1])) * (1.0f / (d02 * d02));
  }

  kyList<float> weights;
};

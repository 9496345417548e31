// Values of LightWave envelopes at a time: behaviours outside the keys, and the interpolation of
// each span by the shape of its end key.
#include <cmath>

#include "renderer/model/lwo/LWOModel.h"

namespace {

// A key's shape has two uses: it selects how the span ending at the key is interpolated, and it
// selects how the tangent at the key itself is derived.
constexpr uint32_t SHAPE_TCB = LWID('T', 'C', 'B', ' ');
constexpr uint32_t SHAPE_HERM = LWID('H', 'E', 'R', 'M');
constexpr uint32_t SHAPE_BEZI = LWID('B', 'E', 'Z', 'I');
constexpr uint32_t SHAPE_BEZ2 = LWID('B', 'E', 'Z', '2');
constexpr uint32_t SHAPE_LINE = LWID('L', 'I', 'N', 'E');
constexpr uint32_t SHAPE_STEP = LWID('S', 'T', 'E', 'P');

// The control points are turned into a cubic's coefficients and evaluated by nested
// multiplication. At t = 0 the result is x0, and at t = 1 the terms add up to x3. It serves for
// times as well as values.
float Bezier(float x0, float x1, float x2, float x3, float t) {
  const float c = 3.0f * (x1 - x0);
  const float b = 3.0f * (x2 - x1) - c;
  const float a = x3 - x0 - c - b;
  return ((a * t + b) * t + c) * t + x0;
}

// Wraps v into [lo, hi) measured from lo; cycles says how many spans it moved (negative before lo).
float Range(float v, float lo, float hi, int& cycles) {
  const float r = hi - lo;
  cycles = 0;
  // Keys that all share one time leave no span to wrap in; returning early avoids dividing by
  // zero.
  if (r == 0.0f) return lo;
  // Rounding down, not toward zero, also brings times before lo into the range: for 0..10 and v =
  // -3 the quotient -0.3 becomes -1, so w is 7.
  const float w = v - r * std::floor((v - lo) / r);
  // Far times give cycle counts past int; their parity and offset stay meaningful when clamped.
  double c = std::trunc(static_cast<double>((w - v) / r) + (w > v ? 0.5 : -0.5));
  // Converting a NaN or a value beyond int's range to int is undefined, so both are dealt with
  // before the cast.
  c = std::isnan(c) ? 0.0 : (c > 1e9 ? 1e9 : (c < -1e9 ? -1e9 : c));
  // The half added above rounds to the nearest whole cycle, so a small float error cannot lose
  // one. For 0..10, v = 25 wraps to 5 and c goes from -2.5 to -2, giving 2 cycles; v = -3 gives
  // -1.
  cycles = -static_cast<int>(c);
  return w;
}

// Weights of the start value, end value, start tangent and end tangent. At t = 0.5 they are 0.5,
// 0.5, 0.125 and -0.125. h1 and h2 add up to 1, so equal keys with zero tangents give a constant.
void Hermite(float t, float& h1, float& h2, float& h3, float& h4) {
  const float t2 = t * t, t3 = t * t2;
  h2 = 3.0f * t2 - t3 - t3;
  h1 = 1.0f - h2;
  h4 = t3 - t2;
  h3 = h4 - t2 + t;
}

// Tangent leaving key0, chosen by key0's own shape. It is the change in value over the whole span,
// not per unit of time, which is why the linear behaviour divides it by the span's length.
float Outgoing(const lwoEnvelopeKey_t* key0, const lwoEnvelopeKey_t* key1) {
  const float d = key1->value - key0->value;
  const lwoEnvelopeKey_t* p = key0->prev;
  // Uneven key spacing is evened out by this span's share of the two spans around key0: with keys
  // at 0, 1 and 4, the span from 1 to 4 gets 3/4. The first key has no earlier span and uses 1.
  const float s = p ? (key1->time - key0->time) / (key1->time - p->time) : 1.0f;
  switch (key0->shape) {
    case SHAPE_TCB: {
      const float a = (1.0f - key0->tension) * (1.0f + key0->continuity) * (1.0f + key0->bias);
      const float b = (1.0f - key0->tension) * (1.0f - key0->continuity) * (1.0f - key0->bias);
      // With tension, continuity and bias at 0, a and b are 1. Values 0, 2, 6 at times 0, 1, 2
      // then give 0.5 * (2 + 4) = 3 at the middle key.
      return p ? s * (a * (key0->value - p->value) + b * d) : b * d;
    }
    case SHAPE_LINE: return p ? s * (key0->value - p->value + d) : d;
    case SHAPE_BEZI:
    case SHAPE_HERM: return key0->param[1] * s;
    case SHAPE_BEZ2: {
      const float out = key0->param[3] * (key1->time - key0->time);
      // param[2] and param[3] are the handle's offsets in time and value, so their ratio is a
      // slope. A handle of 0.5 by 1 on a span of length 2 gives 2 / 0.5 = 4. A handle with almost
      // no time offset is treated as 1e-5 long to avoid dividing by zero.
      return std::fabs(key0->param[2]) > 1e-5f ? out / key0->param[2] : out * 1e5f;
    }
    default: return 0.0f;
  }
}

// Tangent arriving at key1, the mirror of Outgoing: it goes by key1's shape and looks to the key
// after it. The continuity signs are swapped, so a nonzero continuity makes the two tangents at a
// key differ.
float Incoming(const lwoEnvelopeKey_t* key0, const lwoEnvelopeKey_t* key1) {
  const float d = key1->value - key0->value;
  const lwoEnvelopeKey_t* n = key1->next;
  const float s = n ? (key1->time - key0->time) / (n->time - key0->time) : 1.0f;
  switch (key1->shape) {
    case SHAPE_TCB: {
      const float a = (1.0f - key1->tension) * (1.0f - key1->continuity) * (1.0f + key1->bias);
      const float b = (1.0f - key1->tension) * (1.0f + key1->continuity) * (1.0f - key1->bias);
      return n ? s * (b * (n->value - key1->value) + a * d) : a * d;
    }
    case SHAPE_LINE: return n ? s * (n->value - key1->value + d) : d;
    case SHAPE_BEZI:
    case SHAPE_HERM: return key1->param[0] * s;
    case SHAPE_BEZ2: {
      const float in = key1->param[1] * (key1->time - key0->time);
      return std::fabs(key1->param[0]) > 1e-5f ? in / key1->param[0] : in * 1e5f;
    }
    default: return 0.0f;
  }
}

// The curve runs in time and value together, so the parameter whose time matches is searched for
// first and the value is then taken at that parameter.
float Bez2(const lwoEnvelopeKey_t* key0, const lwoEnvelopeKey_t* key1, float time) {
  const bool bez2 = key0->shape == SHAPE_BEZ2;
  const float x0 = key0->time;
  // When the span starts at a key of another shape, there is no outgoing handle; the control point
  // then sits a third of the way along, with a third of param[1] as its rise.
  const float x1 = bez2 ? x0 + key0->param[2] : x0 + (key1->time - key0->time) / 3.0f;
  const float x2 = key1->time + key1->param[0];
  const float x3 = key1->time;
  const float t = lwBezierSpanParameter(0.0f, 1.0f, x0, x1, x2, x3, time);
  const float y0 = key0->value;
  const float y1 = bez2 ? y0 + key0->param[3] : y0 + key0->param[1] / 3.0f;
  const float y2 = key1->value + key1->param[1];
  const float y3 = key1->value;
  return Bezier(y0, y1, y2, y3, t);
}

}  // namespace

// Bisection for the t in [t0, t1] at which the curve reaches time. It relies on the curve's time
// rising with t, since it picks the half by comparing v with time.
float lwBezierSpanParameter(float t0, float t1, float x0, float x1, float x2, float x3, float time) {
  float t = t0 + (t1 - t0) * 0.5f;
  for (int halvings = 0; halvings < 40; halvings++) {
    const float v = Bezier(x0, x1, x2, x3, t);
    // Written as a negated comparison so that a NaN also ends the search at once.
    if (!(std::fabs(time - v) > 0.0001f)) return t;
    if (v > time) {
      t1 = t;
    } else {
      t0 = t;
    }
    const float next = t0 + (t1 - t0) * 0.5f;
    if (next == t) return t;  // the interval no longer shrinks
    t = next;
  }
  return t;
}

float lwEnvelopeValueAt(const lwoEnvelope_t* env, float time) {
  const lwoEnvelopeKey_t* first = env ? env->key : nullptr;
  if (!first) return 0.0f;
  // A lone key holds at all times, whatever the behaviours say; the code below can count on at
  // least two keys.
  if (!first->next) return first->value;
  const lwoEnvelopeKey_t* last = first;
  while (last->next) last = last->next;

  float offset = 0.0f;
  const bool before = time < first->time, after = time > last->time;
  if (before || after) {
    int behavior = env->behavior[before ? 0 : 1];
    if (behavior < BEH_RESET || behavior > BEH_LINEAR) behavior = BEH_CONSTANT;  // unknown codes hold the key
    int cycles = 0;
    switch (behavior) {
      case BEH_RESET: return 0.0f;
      case BEH_CONSTANT: return before ? first->value : last->value;
      case BEH_REPEAT: time = Range(time, first->time, last->time, cycles); break;
      case BEH_OSCILLATE:
        time = Range(time, first->time, last->time, cycles);
        // Odd cycles run backwards: with keys over 0..10, time 13 wraps to 3 in cycle 1 and is
        // mirrored to 7. Comparing with 0 and not 1 also catches negative odd counts, whose
        // remainder is -1.
        if (cycles % 2 != 0) time = first->time + last->time - time;
        break;
      case BEH_OFFSET:
        time = Range(time, first->time, last->time, cycles);
        // Every cycle continues from where the last one ended: if the value climbs from 0 to 5,
        // time 25 over keys 0..10 adds 2 * 5. Before the first key the count, and so the shift, is
        // negative.
        offset = static_cast<float>(cycles) * (last->value - first->value);
        break;
      case BEH_LINEAR:
        if (before) {
          const lwoEnvelopeKey_t* second = first->next;
          return first->value + Outgoing(first, second) / (second->time - first->time) * (time - first->time);
        } else {
          const lwoEnvelopeKey_t* previous = last->prev;
          return last->value + Incoming(previous, last) / (last->time - previous->time) * (time - last->time);
        }
      default: break;
    }
  }

  // The walk stops at the last span at the latest, so key1 is not null.
  const lwoEnvelopeKey_t* key0 = first;
  while (key0->next && key0->next->next && time > key0->next->time) key0 = key0->next;
  const lwoEnvelopeKey_t* key1 = key0->next;
  // Exact hits return the key's value whatever the shape. This also keeps a span of zero length,
  // from two keys at one time, out of the division below.
  if (time == key0->time) return key0->value + offset;
  if (time == key1->time) return key1->value + offset;

  const float t = (time - key0->time) / (key1->time - key0->time);
  switch (key1->shape) {
    case SHAPE_TCB:
    case SHAPE_BEZI:
    case SHAPE_HERM: {
      float h1, h2, h3, h4;
      Hermite(t, h1, h2, h3, h4);
      // Each tangent follows the shape of its own key, so a span may leave a LINE key and arrive
      // at a TCB one.
      return h1 * key0->value + h2 * key1->value + h3 * Outgoing(key0, key1) + h4 * Incoming(key0, key1) + offset;
    }
    case SHAPE_BEZ2: return Bez2(key0, key1, time) + offset;
    case SHAPE_LINE: return key0->value + t * (key1->value - key0->value) + offset;
    case SHAPE_STEP: return key0->value + offset;
    default: return offset;
  }
}

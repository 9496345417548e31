// Table declarations: short lists of numbers looked up with a fractional index, wrapping or
// clamping at the ends, interpolating or snapping.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "framework/decls/types/DeclTypeCommon.h"

class kyDeclTable final : public kyDecl {
public:
  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;

  // The value at index; allocates nothing. A table of one entry answers 1 everywhere. Inline:
  // material expressions look tables up for every drawn surface.
  virtual float TableLookup(float index) const;

  bool IsClamped() const { return clamp; }
  bool IsSnapped() const { return snap; }
  bool IsDiscontinuous() const { return discontinuous; }
  bool IsLinear() const { return isLinear; }
  float GetMinValue() const { return minValue; }
  float GetMaxValue() const { return maxValue; }
  // The entries as written, without the copy appended for interpolation.
  int GetNumValues() const { return values.Num() > 0 ? values.Num() - 1 : 0; }
  float GetValue(int i) const { return values[i]; }

private:
  // The entry and fraction of a wrapping index x (the index times the domain) that is negative,
  // not finite or too large for an int: the uncommon cases, out of line.
  struct wrapped_t {
    int entry;
    float fraction;
  };
  static wrapped_t WrapFarIndex(float x, int domain);
  // a mod d for the inverse 2^64 / d rounded up: exact for every 32-bit a and d >= 1.
  static uint32_t Remainder(uint32_t a, uint64_t inverse, uint32_t d) {
    const uint64_t fraction = inverse * a;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(fraction) * d) >> 64);
  }

  bool clamp = false;
  bool snap = false;
  bool discontinuous = false;
  bool isLinear = false;
  float minValue = 0.0f;
  float maxValue = 0.0f;
  // 2^64 / domain rounded up (domain being the entries a wrapping lookup cycles through), so that
  // the remainder of a whole index takes two multiplications rather than a division.
  uint64_t domainInverse = 0;
  // How a lookup reads the entries, settled when the table is parsed so that a lookup tests one
  // value: 1 everywhere (a table of one entry), the index clamped to [0, 1], or the entries
  // clamped or wrapping, interpolated unless snapped.
  enum lookupForm_t : uint8_t { LOOKUP_ONE, LOOKUP_LINEAR, LOOKUP_CLAMP, LOOKUP_WRAP };
  lookupForm_t lookupForm = LOOKUP_ONE;
  // The entries a lookup cycles through (all of them, less the last one of a discontinuous
  // table, whose step back to the start is not interpolated), and what the index is scaled by:
  // the place of the last of them when clamped, their count when wrapping.
  int32_t lookupDomain = 0;
  float lookupScale = 0.0f;
  kyList<float> values{16};
};

inline float kyDeclTable::TableLookup(float index) const {
  const float* const v = values.Ptr();
  int i;
  float f;
  if (lookupForm == LOOKUP_WRAP) {
    const float x = index * lookupScale;
    if (x >= 0.0f && x < 2147483520.0f) {
      const int whole = static_cast<int>(x);  // its floor, x not being negative
      f = x - static_cast<float>(whole);
      i = whole < lookupDomain ? whole
                               : static_cast<int>(Remainder(static_cast<uint32_t>(whole), domainInverse,
                                                            static_cast<uint32_t>(lookupDomain)));
    } else {
      const wrapped_t far = WrapFarIndex(x, lookupDomain);
      i = far.entry;
      f = far.fraction;
    }
  } else if (lookupForm == LOOKUP_CLAMP) {
    const float x = index * lookupScale;
    if (x >= lookupScale) {
      return v[lookupDomain - 1];
    }
    if (!(x > 0.0f)) {  // also a NaN index
      return v[0];
    }
    i = static_cast<int>(x);
    f = x - static_cast<float>(i);
  } else if (lookupForm == LOOKUP_LINEAR) {
    return index < 0.0f ? 0.0f : (index > 1.0f ? 1.0f : index);
  } else {
    return 1.0f;
  }
  if (snap) {
    return v[i];
  }
  return (1.0f - f) * v[i] + f * v[i + 1];
}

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
  kyList<float> values{16};
};

inline float kyDeclTable::TableLookup(float index) const {
  const int num = values.Num();  // the entries and the one appended for interpolation
  if (num <= 2) {
    return 1.0f;
  }
  if (isLinear) {
    return index < 0.0f ? 0.0f : (index > 1.0f ? 1.0f : index);
  }
  // The entries a lookup cycles through: all of them, less the last one of a discontinuous table,
  // whose step back to the start is not interpolated.
  const int domain = discontinuous ? num - 2 : num - 1;
  int i;
  float f;
  if (clamp) {
    const float x = index * static_cast<float>(domain - 1);
    if (x >= static_cast<float>(domain - 1)) {
      return values[domain - 1];
    }
    if (!(x > 0.0f)) {  // also a NaN index
      return values[0];
    }
    i = static_cast<int>(x);
    f = x - static_cast<float>(i);
  } else {
    const float x = index * static_cast<float>(domain);
    if (x >= 0.0f && x < 2147483520.0f) {
      const int whole = static_cast<int>(x);  // its floor, x not being negative
      f = x - static_cast<float>(whole);
      i = whole < domain ? whole
                         : static_cast<int>(Remainder(static_cast<uint32_t>(whole), domainInverse,
                                                      static_cast<uint32_t>(domain)));
    } else {
      const wrapped_t far = WrapFarIndex(x, domain);
      i = far.entry;
      f = far.fraction;
    }
  }
  if (snap) {
    return values[i];
  }
  return (1.0f - f) * values[i] + f * values[i + 1];
}

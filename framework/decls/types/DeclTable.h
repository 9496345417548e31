// Table declarations: short lists of numbers looked up with a fractional index, wrapping or
// clamping at the ends, interpolating or snapping.
#pragma once

#include "corelib/containers/List.h"
#include "framework/decls/types/DeclTypeCommon.h"

class kyDeclTable final : public kyDecl {
public:
  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;

  // The value at index; allocates nothing. A table of one entry answers 1 everywhere.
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
  bool clamp = false;
  bool snap = false;
  bool discontinuous = false;
  bool isLinear = false;
  float minValue = 0.0f;
  float maxValue = 0.0f;
  kyList<float> values{16};
};

// Three- and four-component colours of editable properties (red, green, blue, alpha).
#pragma once

// Stores colours as consecutive floats that start at zero and compare exactly, without a
// tolerance. ToFloatPtr hands out the address of r as the start of an array, so the components
// must stay adjacent and in order.
struct zuColor3 {
  float r = 0.0f, g = 0.0f, b = 0.0f;
  float* ToFloatPtr() { return &r; }
  const float* ToFloatPtr() const { return &r; }
  bool operator==(const zuColor3& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const zuColor3& o) const { return !(*this == o); }
};

struct zuColor4 {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  float* ToFloatPtr() { return &r; }
  const float* ToFloatPtr() const { return &r; }
  bool operator==(const zuColor4& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const zuColor4& o) const { return !(*this == o); }
};

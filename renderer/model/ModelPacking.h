// Packing of model-file floats into the render vertex's 16-bit fields.
#pragma once

#include <cmath>
#include <cstdint>

#include "renderer/Material.h"

// Truncation toward zero into 16 bits; false for a value that is not finite. Values past the
// range saturate, so a hostile float never reaches an undefined conversion.
inline bool R_PackInt16(float v, int16_t& out) {
  if (!std::isfinite(v)) return false;
  if (v >= 32767.0f) {
    out = 32767;
  } else if (v <= -32768.0f) {
    out = -32768;
  } else {
    out = static_cast<int16_t>(v);
  }
  return true;
}

// What one unit of texture coordinate packs to: 4096, or 32767 for a "lowrangeuvs" material.
inline float R_TexCoordScale(const kyMaterial* material) {
  return material && material->TestMaterialFlag(MF_LOWRANGEUVS) ? 32767.0f : 4096.0f;
}

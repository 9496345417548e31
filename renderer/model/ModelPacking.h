// Packing of model-file floats into the render vertex's 16-bit fields.
#pragma once

#include <cmath>
#include <cstdint>

#include "renderer/Material.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

constexpr int MAX_SURFACE_VERTEXES = MAX_TRISURF_VERTEXES;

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

// Whether a surface keeps the normals its file gives: not when the material has a "renderbump"
// line, unless it also has "forceSourceNormals".
inline bool R_TakesSourceNormals(const kyMaterial* material) {
  return !material || material->renderBump.IsEmpty() || material->TestMaterialFlag(MF_FORCESOURCENORMALS);
}

// A colour value clamped to 0..255 and truncated into a byte; a value that is not a number is 0.
inline uint8_t R_PackColorByte(float c) {
  return static_cast<uint8_t>(!(c > 0.0f) ? 0.0f : (c > 255.0f ? 255.0f : c));
}

// Position as given, texture coordinate times stScale and the normal's x and y times 32767 with
// the sign byte of its z; every other field 0. False when a value is not finite.
inline bool R_PackModelVertex(kyDrawVert& out, const float* position, const float* st, float stScale,
                              const float* normal) {
  out = kyDrawVert{};
  out.position.Set(position[0], position[1], position[2]);
  out.normalSign = normal[2] > 0.0f ? 2 : 0;
  return std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]) &&
         R_PackInt16(st[0] * stScale, out.texCoord[0]) && R_PackInt16(st[1] * stScale, out.texCoord[1]) &&
         R_PackInt16(normal[0] * 32767.0f, out.packedNormal[0]) && R_PackInt16(normal[1] * 32767.0f, out.packedNormal[1]);
}

// A triangle surface holding numVerts vertexes and numIndexes indexes (not yet written), added to
// the model, which owns it from here.
inline triSurface_t* R_AddModelSurface(kyRenderModelStatic* model, int id, const kyMaterial* material, int numVerts,
                                       int numIndexes) {
  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, numVerts);
  R_AllocStaticTriSurfIndexes(tri, numIndexes);
  tri->numVerts = numVerts;
  tri->numIndexes = numIndexes;
  model->AddSurface(modelSurface_t{id, material, tri});
  return tri;
}

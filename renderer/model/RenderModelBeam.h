// Procedural one-quad models made from an entity's shader parameters: a beam from the entity's
// origin to an end point, turned about its length to face the viewer, and a sprite rectangle in
// the entity's own space. One object of each serves every entity; the quad lives in the entity's
// cache.
#pragma once

#include <cstdint>

#include "renderer/model/RenderModelStatic.h"

class kyRenderModelBeam : public kyRenderModelStatic {
public:
  bool IsLoaded() const override { return true; }
  int32_t IsDynamicModel() const override { return 2; }
  // Without an entity the cube of ±8; otherwise the box from the origin to the end point, grown by
  // half the width when a width is given.
  kyBounds Bounds(const renderEntity_t* entity = nullptr) const override;
  // Writes the calling thread's snapshot of the entity, reusing the cached one when it is this
  // model's own; without a view the cached snapshot is deleted and nothing is made.
  void InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) override;
};

class kyRenderModelSprite : public kyRenderModelStatic {
public:
  bool IsLoaded() const override { return true; }
  int32_t IsDynamicModel() const override { return 2; }
  // Without an entity the cube of ±8; otherwise a cube of half the larger side about the offset.
  kyBounds Bounds(const renderEntity_t* entity = nullptr) const override;
  void InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) override;
};

// The colour byte of a shader parameter: times 255, truncated, its low eight bits (so 1.5 wraps to
// 126 rather than saturating).
uint8_t R_ShaderParmColorByte(float parm);

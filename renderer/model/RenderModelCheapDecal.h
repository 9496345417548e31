// Cheap decals: unclipped textured quads at a point with a normal, in fixed-capacity surfaces of
// one material each; every quad carries its expiry inside its vertexes, and quads on animated
// entities follow a palette of up to 16 of the entity's joints.
#pragma once

#include <cstdint>

#include "corelib/geometry/DrawVert.h"
#include "corelib/math/Vector.h"
#include "renderer/model/RenderModelStatic.h"

class kyRenderEntityLocal;
class zuDeclDecal;
struct viewEntity_t;

// What the render world asks for, in the model's space (and the joint's, for joint-following models).
struct cheapDecalParms_t {
  kyVec3 origin;
  kyVec3 normal;  // unit length
  int32_t joint;  // -1 for none
  const zuDeclDecal* decal;
};

class zuRenderModelCheapDecal : public kyRenderModelStatic {
public:
  static constexpr int MAX_JOINT_SLOTS = 16;
  // The joint palette of a joint-following surface: 16 matrices of 3 x 4 floats, 16-byte aligned.
  static constexpr int JOINT_PALETTE_BYTES = MAX_JOINT_SLOTS * 12 * static_cast<int>(sizeof(float));
  static_assert(JOINT_PALETTE_BYTES == 768, "the joint palette is 16 matrices of 3 x 4 floats");
  // Set in the surface flags of joint-following surfaces.
  static constexpr int32_t SURFACE_FOLLOWS_JOINTS = 1 << 4;

  zuRenderModelCheapDecal(int quadsPerSurface, bool followJoints);
  ~zuRenderModelCheapDecal() override = default;

  // Adds one quad; time in milliseconds. Rejected silently: no joint (or one the entity does not
  // have) on a joint-following model, all 16 slots held by other joints, a full surface.
  void AddDecal(kyRenderEntityLocal* entityDef, const cheapDecalParms_t& parms, int time);
  // Drops the expired quads of every surface and adds the live ones to the current view, in the
  // entity's space or in world space. A frame with no live quad releases every joint slot.
  void AddEntityDrawSurfs(viewEntity_t* space);
  void AddWorldDrawSurfs();
  // Copies the joints into the palette, drops the quads expired before now (seconds) and puts the
  // vertexes in the vertex cache; false when the surface has no live quad.
  bool UpdateSurface(kyRenderEntityLocal* entityDef, const modelSurface_t* surface, float now);
  // Frees the vertex caches and deletes the model.
  void Release();
  // Removes every surface without quads; true when no surface remains.
  bool FreeEmptySurfaces();

  int JointSlotCount() const { return jointSlotCount; }
  int JointRefCount(int slot) const { return jointRefCount[slot]; }
  int JointIndex(int slot) const { return jointIndex[slot]; }
  int QuadsPerSurface() const { return quadsPerSurface; }
  // The expiry in whole seconds that a quad's vertexes hold.
  static int QuadExpiry(const kyDrawVert& first);

private:
  // The surface of the material, made when there is none; null when it cannot be made.
  modelSurface_t* SurfaceForMaterial(const kyMaterial* material);
  // The slot the joint would take: its own, a free one or a new one; -1 when all are busy.
  int FindJointSlot(int joint) const;

  int32_t jointSlotCount = 0;
  int16_t jointRefCount[MAX_JOINT_SLOTS] = {};
  int16_t jointIndex[MAX_JOINT_SLOTS] = {};
  int32_t quadsPerSurface;
  bool followJoints;
};

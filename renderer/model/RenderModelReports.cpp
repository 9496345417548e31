// What the static model tells about itself (validation, the printed and listed reports, texel
// density and texture usage) and its whole-model record in render demos.
#include <cmath>
#include <vector>

#include "corelib/host/Common.h"
#include "framework/demo/DemoFile.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurfCopy.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/world/RenderDemo.h"

namespace {

// Whether the reports count a material as casting shadows: forced, or not turned off.
bool CastsShadows(const kyMaterial* material) {
  // A null material casts nothing, which lets Validate use the material's name after this test.
  return material &&
         (material->TestMaterialFlag(MF_FORCESHADOWS) || !material->TestMaterialFlag(MF_NOSHADOWS));
}

// Content bits that do not make a surface collide: opaque, the navigation solids, area portals,
// the editor's no-carve and occluders.
constexpr int32_t NON_COLLISION_CONTENTS = 0x2 | 0x1000000 | 0x2000000 | 0x10000000 | 0x20000000 | 0x40000000;
constexpr int32_t SURF_COLLISION = 0x4;

// Both halves are needed: a content bit outside the mask and the surface flag. Contents 0x3 leave
// 0x1 and count if the flag is set; contents 0x2 alone leave nothing.
bool HasCollisionContents(const kyMaterial* material) {
  return material && (material->contentFlags & ~NON_COLLISION_CONTENTS) != 0 &&
         (material->surfaceFlags & SURF_COLLISION) != 0;
}

// A surface only the collision code uses: nothing drawn, no shadow, marked "collision".
bool IsCollisionOnly(const kyMaterial* material) {
  return material && material->GetNumStages() == 0 && material->entityGui == 0 &&
         material->TestMaterialFlag(MF_NOSHADOWS) && !material->TestMaterialFlag(MF_FORCESHADOWS) &&
         (material->surfaceFlags & SURF_COLLISION) != 0;
}

// Half the length of the cross product of two edges. Corners (0,0,0), (4,0,0) and (0,3,0) give a
// cross product of length 12 and an area of 6. The caller makes sure that three indexes follow
// first.
float TriangleArea(const triSurface_t* tri, int first) {
  const kyVec3& p0 = tri->verts[tri->indexes[first]].position;
  const kyVec3& p1 = tri->verts[tri->indexes[first + 1]].position;
  const kyVec3& p2 = tri->verts[tri->indexes[first + 2]].position;
  return 0.5f * (p1 - p0).Cross(p2 - p0).Length();
}

// Demo counts past these cannot come from a model this engine made.
constexpr int MAX_DEMO_SURFACES = 1 << 16;
constexpr int MAX_DEMO_INDEXES = 1 << 24;

}  // namespace

// Goes through all surfaces instead of stopping at the first failure, so one run reports
// everything. Surfaces without geometry are passed over and do not fail the model.
bool kyRenderModelStatic::Validate() {
  bool ok = true;
  for (const modelSurface_t& surface : surfaces) {
    const triSurface_t* tri = surface.geometry;
    if (!tri) continue;
    // The check stands left of && so that it runs, and can report, even after ok has become false.
    // The same holds for the texture coordinate check below.
    ok = R_ValidateSurfaceEdges(tri) && ok;
    // An open hull fails in both cases. The warning differs because, without silhouette edges,
    // nothing shows whether the hull is really open.
    if (CastsShadows(surface.material) && !tri->closedHull) {
      if (tri->silEdges) {
        common->Warning("Shadow casting surface(%s) has open edges", surface.material->GetName());
      } else {
        common->Warning("Silhouette edges not calculated yet, could not verify");
      }
      ok = false;
    }
  }
  for (const modelSurface_t& surface : surfaces) {
    if (surface.geometry) ok = R_ValidateTexCoordExtents(surface.material, surface.geometry) && ok;
  }
  if (!ok) {
    common->Printf("--------------------------------------------\n");
    common->Printf("'%s' failed validation\n\n", name.c_str());
  }
  return ok;
}

void kyRenderModelStatic::Print() const {
  common->Printf("%s\n", name.c_str());
  common->Printf("Static model.\n");
  common->Printf("bounds: (%f %f %f) to (%f %f %f)\n", bounds[0].x, bounds[0].y, bounds[0].z, bounds[1].x,
                 bounds[1].y, bounds[1].z);
  common->Printf("    verts  tris material\n");
  for (int i = 0; i < surfaces.Num(); i++) {
    const modelSurface_t& surface = surfaces[i];
    const char* material = surface.material ? surface.material->GetName() : "";
    const triSurface_t* tri = surface.geometry;
    if (!tri) {
      common->Printf("%2i: %s, NULL surface geometry\n", i, material);
      continue;
    }
    common->Printf("%2i: %5i %5i %s %s", i, tri->numVerts, tri->numIndexes / 3, material,
                   CastsShadows(surface.material) ? "shadows" : "noshadows");
    // Ends the line begun by the call above, so nothing may be printed between the two.
    common->Printf(tri->deriveNormals ? " (smoothed)\n" : "\n");
  }
}

// Prints one line per model, as columns or as quoted CSV fields. Two passes are needed: whether
// any surface has collision contents must be known before the second pass can sort surfaces into
// collision and shadow counts.
void kyRenderModelStatic::List(bool csv) const {
  int totalVerts = 0, totalTris = 0;
  // Stays 'C' until a surface with an open hull is met, so a model without geometry also prints
  // 'C'.
  char closed = 'C';
  bool hasCollision = false;
  for (const modelSurface_t& surface : surfaces) {
    if (!surface.geometry) continue;
    totalVerts += surface.geometry->numVerts;
    totalTris += surface.geometry->numIndexes / 3;
    if (!surface.geometry->closedHull) closed = ' ';
    hasCollision = hasCollision || HasCollisionContents(surface.material);
  }
  int collisionVerts = 0, collisionTris = 0, shadowSurfaces = 0, shadowVerts = 0, shadowTris = 0;
  for (const modelSurface_t& surface : surfaces) {
    const triSurface_t* tri = surface.geometry;
    if (!tri) continue;
    // Collision-only surfaces are counted as such only when some surface of the model has
    // collision contents. Otherwise they fall to the shadow test, which they fail by definition,
    // and appear only in the totals.
    if (hasCollision && IsCollisionOnly(surface.material)) {
      collisionVerts += tri->numVerts;
      collisionTris += tri->numIndexes / 3;
    } else if (CastsShadows(surface.material)) {
      shadowSurfaces++;
      shadowVerts += tri->numVerts;
      shadowTris += tri->numIndexes / 3;
    }
  }
  // Both formats take the same eleven arguments in the same order, so a column added to one has to
  // be added to the other and to the call.
  const char* format = csv ? "\"%c\",\"%4ik\",\"%3i\",\"%4i\",\"%4i\",\"%4i\",\"%4i\",\"%4i\",\"%4i\",\"%4i\",\"%s\""
                           : "%c%4ik %3i %4i %4i %4i %4i %4i %4i %4i %s";
  common->Printf(format, closed, Memory() / 1024, NumSurfaces(), totalVerts, totalTris, collisionVerts,
                 collisionTris, shadowSurfaces, shadowVerts, shadowTris, Name());
  const auto mark = [csv](const char* tag) { common->Printf(csv ? ",\"(%s)\"" : " (%s)", tag); };
  if (IsDynamicModel() == DM_CACHED) mark("DM_CACHED");
  if (IsDynamicModel() == DM_CONTINUOUS) mark("DM_CONTINUOUS");
  if (IsDefaultModel()) mark("DEFAULTED");
  // Written as a negated comparison so that a NaN extent is reported too. A box zeroed by
  // InitEmpty has equal sides and gets the mark.
  if (!(bounds[0].x < bounds[1].x)) mark("EMPTY BOUNDS");
  if (bounds[1].x - bounds[0].x > 100000.0f) mark("HUGE BOUNDS");
  common->Printf("\n");
}

void kyRenderModelStatic::PrintTexelDensity() const {
  for (const modelSurface_t& surface : surfaces) {
    if (!surface.geometry || !surface.material) continue;
    float least, average, most;
    R_TriSurfTexelDensity(surface.geometry, least, average, most);
    // The density belongs to the surface and the diagonal to the image, so a surface prints one
    // line per stage image. An average of 0.5 on a 256 by 256 image gives 0.5 * 362.04 = 181.02.
    surface.material->ForEachStageImage([&](const kyImage* image) {
      const float diagonal = std::sqrt(static_cast<float>(image->uploadWidth) * image->uploadWidth +
                                       static_cast<float>(image->uploadHeight) * image->uploadHeight);
      common->Printf("%s %s %.2f\n", name.c_str(), image->GetName(), average * diagonal);
    });
  }
}

// Lists each surface's images and, when usage is given, adds the surface to each image's record.
// Records are not cleared here, so calls for several models add up in one table.
void kyRenderModelStatic::ListTextureUsage(int, modelTextureUsage_t* usage) const {
  common->Printf("Model: %s\n", name.c_str());
  for (const modelSurface_t& surface : surfaces) {
    const triSurface_t* tri = surface.geometry;
    if (!tri || !surface.material) continue;
    float area = 0.0f;
    // Summed once per surface and then credited in full to each of its images; an image named by
    // two stages therefore receives the area and the triangles twice.
    for (int i = 0; i + 2 < tri->numIndexes; i += 3) area += TriangleArea(tri, i);
    const kyMaterial* material = surface.material;
    const bool translucent = material->coverage == MC_TRANSLUCENT;
    common->Printf("   Material: %s\n", material->GetName());
    for (int stage = 0; stage < material->GetNumStages(); stage++) {
      for (int k = 0; k < material->GetNumStageImages(stage); k++) {
        const kyImage* image = material->GetStageImage(stage, k);
        if (!image) continue;
        common->Printf("      %d %s\n", k, image->GetName());
        if (!usage) continue;
        if (modelTextureUsage_t::record_t* record = usage->Find(image)) {
          record->uses++;
          record->triangles += tri->numIndexes / 3;
          record->area += area;
          // Once one translucent material has used the image, the mark stays.
          record->translucent = record->translucent || translucent;
        } else {
          usage->records.Append(modelTextureUsage_t::record_t{image, tri->numIndexes / 3, 1, area, translucent});
        }
      }
    }
  }
}

// The order of the fields is the format: ReadFromDemoFile has to read them in the same sequence.
// The two leading codes are not read there, so its caller must have consumed them. Each surface
// needs a material and geometry, since both are used without a test.
void kyRenderModelStatic::WriteToDemoFile(kyDemoFile* demo) {
  lastArchivedFrame = renderSystemLocal.GetFrameCount();
  demo->WriteInt(DEMO_RENDER);
  demo->WriteInt(DC_DEFINE_MODEL);
  demo->WriteHashString(Name());
  demo->WriteInt(surfaces.Num());
  for (const modelSurface_t& surface : surfaces) {
    const triSurface_t* tri = surface.geometry;
    demo->WriteHashString(surface.material->GetName());
    demo->WriteInt(tri->numIndexes);
    for (int j = 0; j < tri->numIndexes; j++) demo->WriteInt(tri->indexes[j]);
    demo->WriteInt(tri->numVerts);
    for (int j = 0; j < tri->numVerts; j++) {
      const kyDrawVert& v = tri->verts[j];
      const kyVec3 normal = R_UnpackNormal(v);
      const kyVec3 tangent = R_UnpackTangent(v);
      demo->WriteVec3(v.position);
      demo->WriteVec2(kyVec2(v.GetTexCoordS(), v.GetTexCoordT()));
      // An unused pair that holds its place in the stream; the reader takes it into a variable it
      // ignores.
      demo->WriteVec2(kyVec2(0.0f, 0.0f));
      demo->WriteVec3(normal);
      // Maps the stored sign 2 to 1.0 and 0 to -1.0. The reader turns a positive value back into 2
      // and the rest into 0.
      demo->WriteVec4(kyVec4(tangent.x, tangent.y, tangent.z, static_cast<float>(v.bitangentSign) - 1.0f));
      for (int c = 0; c < 4; c++) demo->WriteUnsignedChar(v.color[c]);
      for (int c = 0; c < 4; c++) demo->WriteUnsignedChar(0);
    }
  }
}

void kyRenderModelStatic::ReadFromDemoFile(kyDemoFile* demo) {
  PurgeModel();
  const char* modelName = demo->ReadHashString();
  InitEmpty(modelName ? modelName : "");
  // The demo's own reads raise its error on a short stream; what is read is checked here.
  const auto refuse = [this](const char* what, int value) {
    common->Warning("render demo model '%s': %s %i out of range", name.c_str(), what, value);
    MakeDefaultModel();
  };
  int numSurfaces = 0;
  demo->ReadInt(numSurfaces);
  if (numSurfaces < 0 || numSurfaces > MAX_DEMO_SURFACES) return refuse("surface count", numSurfaces);
  std::vector<int> indexes;
  for (int s = 0; s < numSurfaces; s++) {
    const char* materialName = demo->ReadHashString();
    const kyMaterial* material = R_FindMaterial(materialName ? materialName : "", true);
    int numIndexes = 0;
    demo->ReadInt(numIndexes);
    // Whole triangles only: 36 passes, 37 is refused.
    if (numIndexes < 0 || numIndexes > MAX_DEMO_INDEXES || numIndexes % 3 != 0) {
      return refuse("index count", numIndexes);
    }
    // Grown as read, so a lying count takes no more memory than the stream holds.
    indexes.clear();
    for (int j = 0; j < numIndexes; j++) {
      int index = 0;
      demo->ReadInt(index);
      indexes.push_back(index);
    }
    int numVerts = 0;
    demo->ReadInt(numVerts);
    if (numVerts < 0 || numVerts > MAX_SURFACE_VERTEXES) return refuse("vertex count", numVerts);
    // The vertex count follows the indexes in the stream, so they can be checked only now. This
    // has to come before the geometry is allocated and the indexes are narrowed to 16 bits.
    for (int index : indexes) {
      if (index < 0 || index >= numVerts) return refuse("index", index);
    }
    triSurface_t* tri = R_AddModelSurface(this, 0, material, numVerts, numIndexes);
    for (int j = 0; j < numIndexes; j++) tri->indexes[j] = static_cast<uint16_t>(indexes[j]);
    for (int j = 0; j < numVerts; j++) {
      kyVec3 position, normal;
      kyVec2 st, unused;
      kyVec4 tangent;
      demo->ReadVec3(position);
      demo->ReadVec2(st);
      demo->ReadVec2(unused);
      demo->ReadVec3(normal);
      demo->ReadVec4(tangent);
      kyDrawVert& v = tri->verts[j];
      const float scaledNormal[3] = {normal.x, normal.y, normal.z};
      const float coords[2] = {st.x, st.y};
      // The first conversion that fails skips the rest and leaves those fields unset, which does
      // not matter because the model is replaced below.
      bool finite = R_PackModelVertex(v, &position.x, coords, 4096.0f, scaledNormal) &&
                    R_PackInt16(tangent.x * 32767.0f, v.packedTangent[0]) &&
                    R_PackInt16(tangent.y * 32767.0f, v.packedTangent[1]);
      // Only x and y of the tangent are packed; for a unit vector, z follows from them except for
      // its sign, which is kept here.
      v.tangentSign = tangent.z > 0.0f ? 2 : 0;
      v.bitangentSign = tangent.w > 0.0f ? 2 : 0;
      for (int c = 0; c < 4; c++) demo->ReadUnsignedChar(v.color[c]);
      // The four padding bytes must be read, or the next vertex would start in the wrong place.
      for (int c = 0; c < 4; c++) {
        unsigned char pad;
        demo->ReadUnsignedChar(pad);
      }
      if (!finite) {
        common->Warning("render demo model '%s': vertex %i is not finite", name.c_str(), j);
        MakeDefaultModel();
        return;
      }
    }
    R_BoundTriSurf(tri);
  }
  // Without merging, reversed copies for two-sided materials stay as surfaces of their own.
  FinishSurfaces(true, true, false);
}

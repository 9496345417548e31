// Deform dispatch, the output steps every deform shares, and the deforms that move vertexes one by
// one: expand along normals, move along x, texture turbulence.
#include "renderer/frontend/Deform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corelib/geometry/Sphere.h"
#include "corelib/host/Common.h"
#include "framework/decls/types/DeclTable.h"
#include "renderer/Material.h"
#include "renderer/RenderWorld.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/PolytopeSurface.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// A frame surface for the deform's output sharing the source's indexes, and its vertexes as a
// frame-memory copy of the source's (frame memory, not the stack: the front end may run on the
// render thread, and the array lives only until the upload).
struct deformOutput_t {
  triSurface_t* tri;
  // Held beside the surface because tri->verts stays null outside FinishDeform's tangent step; the
  // data reaches the draw through ambientCache.
  kyDrawVert* verts;
};

deformOutput_t BeginCopyDeform(const triSurface_t* source) {
  deformOutput_t out;
  out.tri = static_cast<triSurface_t*>(R_ClearedFrameAlloc(sizeof(triSurface_t)));
  out.tri->auxScale = 1.0f;
  out.tri->bounds = source->bounds;
  out.tri->numVerts = source->numVerts;
  out.tri->numIndexes = source->numIndexes;
  // Shared with the source, not copied, so a deform that starts here must leave the index array
  // unwritten; one that changes indexes starts from BeginNewDeform.
  out.tri->indexes = source->indexes;
  out.verts = static_cast<kyDrawVert*>(
      R_FrameAlloc(source->numVerts * static_cast<int>(sizeof(kyDrawVert)), __FILE__, __LINE__));
  // An empty source has nothing to copy and may have no vertex array, so the copy is skipped;
  // FinishDeform then skips the vertex upload as well.
  if (source->numVerts > 0) {
    memcpy(out.verts, source->verts, sizeof(kyDrawVert) * static_cast<size_t>(source->numVerts));
  }
  return out;
}

// A frame surface of the given counts with its own index array, and vertexes cleared so that the
// fields a deform does not write reach the GPU as zeros.
deformOutput_t BeginNewDeform(const triSurface_t* source, int numVerts, int numIndexes) {
  deformOutput_t out;
  out.tri = static_cast<triSurface_t*>(R_ClearedFrameAlloc(sizeof(triSurface_t)));
  out.tri->auxScale = 1.0f;
  out.tri->bounds = source->bounds;
  out.tri->numVerts = numVerts;
  out.tri->numIndexes = numIndexes;
  // Unlike the vertexes, this array is not cleared. A deform must fill all numIndexes entries, or
  // lower the count, before FinishDeform uploads it.
  out.tri->indexes = static_cast<uint16_t*>(
      R_FrameAlloc(numIndexes * static_cast<int>(sizeof(uint16_t)), __FILE__, __LINE__));
  out.verts = static_cast<kyDrawVert*>(R_ClearedFrameAlloc(numVerts * static_cast<int>(sizeof(kyDrawVert))));
  return out;
}

// Tangents when the material needs them, then the uploads; the draw surface takes the new geometry
// when a block was obtained.
void FinishDeform(drawSurf_t* surf, deformOutput_t& out) {
  triSurface_t* tri = out.tri;
  // This has to come before the vertex upload, which sends out.verts as they stand. The surface
  // borrows the array for the derivation and gives it up again, so no pointer to it remains in
  // tri->verts.
  if (R_MaterialNeedsTangents(surf->material) && tri->numIndexes > 0) {
    tri->verts = out.verts;
    R_DeriveTangents(tri);
    tri->verts = nullptr;
  }
  if (tri->numVerts > 0) {
    tri->ambientCache = vertexCache->AllocFrameTemp(out.verts, tri->numVerts * static_cast<int>(sizeof(kyDrawVert)), false);
    // Without a block the draw surface keeps its earlier geometry at this step, so a failed vertex
    // allocation does not put the deformed surface in place here.
    if (tri->ambientCache) surf->geo = tri;
  }
  if (tri->numIndexes > 0) {
    tri->indexCache = vertexCache->AllocFrameTemp(tri->indexes, tri->numIndexes * static_cast<int>(sizeof(uint16_t)), true);
    if (tri->indexCache) surf->geo = tri;
  }
}

// Two lookups: which selects a slot of the material's deformRegisters, and the number found there
// selects the evaluated register. A surface without registers reads 0 for every deform parameter.
inline float Reg(const drawSurf_t* surf, int which) {
  return surf->registers ? surf->registers[surf->material->deformRegisters[which]] : 0.0f;
}

// The view's left and up axes and its origin in the surface's space; left is reversed in a mirror.
struct deformView_t {
  kyVec3 left, up, viewer;
};

deformView_t DeformView(const drawSurf_t* surf) {
  const viewDef_t* view = R_GetCurrentView();
  const float* m = surf->space->modelMatrix;
  const float(*axis)[3] = view->renderView.axis;
  deformView_t v;
  // Axes go through the vector transform, which ignores the model's translation, while the origin
  // below needs the point transform. Deforms can then work directly on untransformed vertex
  // positions.
  R_GlobalVectorToLocal(m, kyVec3(axis[1][0], axis[1][1], axis[1][2]), v.left);
  if (view->isMirror) v.left = -v.left;
  R_GlobalVectorToLocal(m, kyVec3(axis[2][0], axis[2][1], axis[2][2]), v.up);
  R_GlobalPointToLocal(m, kyVec3(view->renderView.origin[0], view->renderView.origin[1], view->renderView.origin[2]),
                       v.viewer);
  return v;
}

// Whether the surface is whole quads of four vertexes and six indexes.
bool IsQuadList(const triSurface_t* tri) {
  // Eight vertexes need exactly twelve indexes. An empty surface also passes, and the loops over
  // quads then do nothing. Only the counts are tested, not which vertexes the indexes name.
  return tri->numVerts % 4 == 0 && tri->numIndexes == tri->numVerts / 4 * 6;
}

// Warns and returns false unless the surface is whole quads.
bool CheckQuads(const drawSurf_t* surf, const char* deform) {
  const triSurface_t* tri = surf->geo;
  if (tri->numVerts % 4 != 0) {
    common->Warning("%s: shader %s had odd vertex count", deform, surf->material->GetName());
    return false;
  }
  if (!IsQuadList(tri)) {
    common->Warning("%s: shader %s had odd index count", deform, surf->material->GetName());
    return false;
  }
  return true;
}

// The plane through three points with normal (p0 - p1) x (p2 - p1); false when they are collinear.
bool PlaneThrough(const kyVec3& p0, const kyVec3& p1, const kyVec3& p2, kyVec3& normal, float& dist) {
  // The plane satisfies normal * x + dist = 0, positive on the side the normal points to. With p1
  // = (0,0,5), p0 = (1,0,5) and p2 = (0,1,5) the normal is (0,0,1) and dist is -5, so a point at
  // height 8 measures 3.
  normal = (p0 - p1).Cross(p2 - p1);
  // Normalize returns the length from before scaling, which is near zero for collinear points. On
  // this exit normal has already been overwritten but dist has not, so callers set dist
  // beforehand.
  if (normal.Normalize() < kyMath::FLT_EPS) return false;
  dist = -(normal * p1);
  return true;
}

// The four corners of a view-facing square around m with half-extents L and U, and its two
// triangles.
void WriteViewQuad(kyDrawVert* verts, uint16_t* indexes, int q, const kyVec3& m, const kyVec3& L, const kyVec3& U) {
  // Texture coordinates are fixed point with 4096 as 1.0, so the quad shows the texture exactly
  // once. The order matches corners: m + L + U takes (0, 0).
  static const int16_t st[4][2] = {{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}};
  const kyVec3 corners[4] = {m + L + U, m - L + U, m - L - U, m + L - U};
  for (int k = 0; k < 4; k++) {
    kyDrawVert& v = verts[4 * q + k];
    v.position = corners[k];
    v.texCoord[0] = st[k][0];
    v.texCoord[1] = st[k][1];
  }
  static const int order[6] = {0, 1, 2, 0, 2, 3};
  // Quad 2 owns vertexes 8 to 11 and gets indexes 8, 9, 10, 8, 10, 11. The indexes are 16 bits
  // wide, so 4 * q + 3 must not exceed 65535.
  for (int k = 0; k < 6; k++) indexes[6 * q + k] = static_cast<uint16_t>(4 * q + order[k]);
}

kyVec3 Normalized(kyVec3 v) {
  v.Normalize();
  return v;
}

}  // namespace

bool R_MaterialNeedsTangents(const kyMaterial* material) {
  return material && material->TestMaterialFlag(MF_FORCETANGENTS);
}

void R_NormalExpandDeform(drawSurf_t* surf) {
  deformOutput_t out = BeginCopyDeform(surf->geo);
  const float amount = Reg(surf, 0);
  for (int i = 0; i < out.tri->numVerts; i++) {
    kyDrawVert& v = out.verts[i];
    // The move is made on the frame copy, so the offset starts from the source position each time
    // and does not build up over frames. A negative amount pulls the surface inward.
    v.position = v.position + R_UnpackNormal(v) * amount;
  }
  FinishDeform(surf, out);
}

void R_ShiftXDeform(drawSurf_t* surf) {
  deformOutput_t out = BeginCopyDeform(surf->geo);
  const float amount = Reg(surf, 0);
  for (int i = 0; i < out.tri->numVerts; i++) out.verts[i].position.x += amount;
  FinishDeform(surf, out);
}

void R_TexTurbulenceDeform(drawSurf_t* surf) {
  deformOutput_t out = BeginCopyDeform(surf->geo);
  // The cast is unchecked: it relies on deformDecl being a table, or null, for materials with this
  // deform. With a null table both shifts are 0 and the coordinates come out as they went in.
  const kyDeclTable* table = static_cast<const kyDeclTable*>(surf->material->deformDecl);
  const float range = Reg(surf, 0), timeOffset = Reg(surf, 1), domain = Reg(surf, 2);
  for (int i = 0; i < out.tri->numVerts; i++) {
    kyDrawVert& v = out.verts[i];
    // The unequal weights give vertexes at different places different phases, so the texture
    // ripples instead of sliding as a whole. A vertex at (100, 0, 0) gets 0.3, which domain then
    // scales.
    const float f = v.position.x * 0.003f + v.position.y * 0.007f + v.position.z * 0.011f;
    // The time offset enters twice.
    const float a = timeOffset + (domain * f + timeOffset);
    const float s = static_cast<float>(v.texCoord[0]) / 4096.0f, t = static_cast<float>(v.texCoord[1]) / 4096.0f;
    const float ds = table ? table->TableLookup(a) * range : 0.0f;
    // Reading the table half a unit further on keeps t from simply repeating the shift of s.
    const float dt = table ? table->TableLookup(a + 0.5f) * range : 0.0f;
    // Back to fixed point: a coordinate of 2048 is 0.5, and a shift of 0.25 stores 3072. The cast
    // drops any fraction.
    v.texCoord[0] = static_cast<int16_t>((ds + s) * 4096.0f);
    v.texCoord[1] = static_cast<int16_t>((dt + t) * 4096.0f);
  }
  FinishDeform(surf, out);
}

void R_AutospriteDeform(drawSurf_t* surf) {
  if (!CheckQuads(surf, "R_AutospriteDeform")) return;
  const triSurface_t* src = surf->geo;
  const deformView_t view = DeformView(surf);
  deformOutput_t out = BeginNewDeform(src, src->numVerts, src->numIndexes);
  for (int q = 0; q < src->numVerts / 4; q++) {
    // Quads are taken from runs of four consecutive vertexes, not through the indexes, so the
    // vertex order in the source decides what forms a sprite.
    const kyDrawVert* v = src->verts + 4 * q;
    const kyVec3 m = (v[0].position + v[1].position + v[2].position + v[3].position) * 0.25f;
    // The factor is about one over the square root of two and turns the centre-to-corner distance
    // into half a side. A corner 10 across and 10 up from the centre lies 14.14 away, giving about
    // 10.
    const float radius = (v[0].position - m).Length() * 0.707f;
    WriteViewQuad(out.verts, out.tri->indexes, q, m, view.left * radius, view.up * radius);
  }
  FinishDeform(surf, out);
}

void R_TubeSpriteDeform(drawSurf_t* surf) {
  const triSurface_t* src = surf->geo;
  // A malformed tube is a content fault: it is drawn as it is rather than ending the game.
  if (src->numVerts % 4 != 0) {
    common->Warning("R_AutospriteDeform: shader had odd vertex count");
    return;
  }
  if (!IsQuadList(src)) {
    common->Warning("R_AutospriteDeform: autosprite had odd index count");
    return;
  }
  const deformView_t view = DeformView(surf);
  deformOutput_t out = BeginNewDeform(src, src->numVerts, src->numIndexes);
  memcpy(out.tri->indexes, src->indexes, sizeof(uint16_t) * static_cast<size_t>(src->numIndexes));
  // Whole copies first: when the two shortest edges share a vertex, one corner is not moved and
  // keeps its source vertex.
  memcpy(out.verts, src->verts, sizeof(kyDrawVert) * static_cast<size_t>(src->numVerts));
  // Positions within a quad's six indexes, giving the three edges of each of its two triangles.
  // The shared diagonal therefore turns up twice; in a rectangle it is longer than any side and is
  // not picked.
  static const int edgeVerts[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}};
  for (int q = 0; q < src->numVerts / 4; q++) {
    const uint16_t* idx = src->indexes + 6 * q;
    int edges[2] = {0, 0};
    float lengths[2] = {999999.0f, 999999.0f};
    for (int e = 0; e < 6; e++) {
      const float l = (src->verts[idx[edgeVerts[e][0]]].position - src->verts[idx[edgeVerts[e][1]]].position).Length();
      // Finds the two shortest edges in one pass, the old best dropping to second place. Lengths
      // 8, 2, 8.2, 8.2, 8, 2 leave edges 1 and 5: the last does not beat 2 but does beat the
      // second-place 8. Strict comparisons keep the earlier edge first on a tie.
      if (l < lengths[0]) {
        edges[1] = edges[0];
        lengths[1] = lengths[0];
        edges[0] = e;
        lengths[0] = l;
      } else if (l < lengths[1]) {
        edges[1] = e;
        lengths[1] = l;
      }
    }
    kyVec3 mid[2];
    for (int k = 0; k < 2; k++) {
      const int a = idx[edgeVerts[edges[k]][0]], b = idx[edgeVerts[edges[k]][1]];
      mid[k] = (src->verts[a].position + src->verts[b].position) * 0.5f;
    }
    // The tube's long axis, from the middle of one end to the middle of the other. Both midpoints
    // come from source positions, so moving the first end does not disturb the second.
    const kyVec3 major = mid[1] - mid[0];
    for (int k = 0; k < 2; k++) {
      const int a = idx[edgeVerts[edges[k]][0]], b = idx[edgeVerts[edges[k]][1]];
      out.verts[a] = src->verts[a];
      out.verts[b] = src->verts[b];
      // Perpendicular to both the axis and the line of sight, so the strip turns about its own
      // axis until its width faces the viewer. Half the end's own length on either side keeps its
      // width, so a tapered tube stays tapered.
      const kyVec3 minor = Normalized(major.Cross(mid[k] - view.viewer)) * (0.5f * lengths[k]);
      // The two end edges run in opposite directions round the quad: with indexes 0, 1, 2, 0, 2, 3
      // they may be 1 to 2 and 3 to 0. Flipping the second puts 0 and 1 on the same side; without
      // it the strip would cross over itself.
      const float sign = k == 0 ? 1.0f : -1.0f;
      out.verts[a].position = mid[k] + minor * sign;
      out.verts[b].position = mid[k] - minor * sign;
    }
  }
  FinishDeform(surf, out);
}

void R_GlowDeform(drawSurf_t* surf) {
  if (!CheckQuads(surf, "R_GlowDeform")) return;
  const triSurface_t* src = surf->geo;
  const deformView_t view = DeformView(surf);
  const float maxPull = Reg(surf, 0), pullScale = Reg(surf, 1), sizeScale = Reg(surf, 2);
  deformOutput_t out = BeginNewDeform(src, src->numVerts, src->numIndexes);
  for (int q = 0; q < src->numVerts / 4; q++) {
    kyVec3 p[4];
    for (int k = 0; k < 4; k++) {
      // Positions come from shadowVerts when the surface has them, otherwise from verts; both are
      // read in runs of four.
      p[k] = src->shadowVerts ? src->shadowVerts[4 * q + k].position : src->verts[4 * q + k].position;
    }
    const kyVec3 m = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
    kyVec3 toViewer = view.viewer - m;
    float dist = toViewer.Length();
    if (dist >= kyMath::FLT_EPS) {
      toViewer.Normalize();
    } else {
      // With the viewer on the centre there is no direction to normalise. A distance of 0 makes v
      // at most 0, and exactly 0 for a positive maxPull, so the glow neither moves nor has any
      // size.
      dist = 0.0f;
    }
    kyVec3 normal;
    float planeDist = 0.0f;
    uint8_t brightness = 0;
    // A quad of collinear first points counts as seen from its front: dark.
    if (PlaneThrough(p[0], p[1], p[2], normal, planeDist) && normal * view.viewer + planeDist < 0.0f) {
      // Measured from the centre, the cosine may turn negative for a quad that is not planar.
      brightness = static_cast<uint8_t>(std::max(0, static_cast<int>(255.0f * -(normal * toViewer))));
    }
    const float radius = (p[0] - m).Length() * 0.707f;
    // Pull and size both grow with distance until maxPull caps them. With maxPull 64, a pullScale
    // of 0.5 and the viewer 40 away, v is 40 and the centre moves 20 toward the viewer; beyond 64
    // it stays at 32.
    const float v = std::min(maxPull, dist);
    const kyVec3 centre = m + toViewer * (v * pullScale);
    const float extent = radius * sizeScale * v;
    WriteViewQuad(out.verts, out.tri->indexes, q, centre, view.left * extent, view.up * extent);
    // All four colour bytes, alpha included, take the brightness, so a quad seen from its dark
    // side contributes zeros throughout.
    for (int k = 0; k < 4; k++) memset(out.verts[4 * q + k].color, brightness, 4);
  }
  FinishDeform(surf, out);
}

void R_FlareDeform(drawSurf_t* surf, bool tint) {
  const triSurface_t* src = surf->geo;
  if (src->numVerts != 4 || src->numIndexes != 6) {
    const int debugRadius = r_debugFlareDeform.GetInteger();
    const viewDef_t* view = R_GetCurrentView();
    if (debugRadius != 0 && view->renderWorld) {
      const float* m = surf->space->modelMatrix;
      // Elements 12 to 14 of the model matrix are its translation, so the sphere marks the origin
      // of the model whose surface was rejected.
      view->renderWorld->DebugSphere(kyVec4(1, 0, 0, 1),
                                     kySphere(kyVec3(m[12], m[13], m[14]), static_cast<float>(debugRadius)), 0, false);
    }
    common->Warning("R_FlareDeform: not a single quad");
    return;
  }
  // Eighteen triangles: two for the original quad (vertexes 0 to 3), two along each side and two
  // around each corner, reaching the ring of vertexes 4 to 15. Corner j owns ring vertexes 4 + 3j
  // to 6 + 3j, and the table depends on the order in which they are written below.
  static const uint16_t flareIndexes[54] = {0,  4,  5,  0,  5,  6,  0,  6,  7,  0, 7,  1,  1,  7,  8,  1,  8,  9,
                                            15, 4,  0,  15, 0,  3,  3,  0,  1,  3, 1,  2,  2,  1,  9,  2,  9,  10,
                                            14, 15, 3,  14, 3,  13, 13, 3,  2,  13, 2,  12, 12, 2,  11, 11, 2,  10};
  deformOutput_t out = BeginNewDeform(src, 16, 54);
  const deformView_t view = DeformView(surf);
  const kyDrawVert* sv = src->verts;
  kyVec3 normal;
  float planeDist = 0.0f;
  // A flare of a degenerate first triangle has no side to be seen from: withdrawn.
  const bool planar = PlaneThrough(sv[src->indexes[0]].position, sv[src->indexes[1]].position,
                                   sv[src->indexes[2]].position, normal, planeDist);
  const float distFromPlane = planar ? normal * view.viewer + planeDist : 0.0f;
  if (distFromPlane <= 0.0f) {
    // Installing an empty surface makes R_RunSurfaceDeform return false. The index array is still
    // unfilled here, so the count must drop to 0, and nothing is uploaded.
    out.tri->numIndexes = 0;
    surf->geo = out.tri;
    return;
  }
  const kyVec3 centre = (sv[0].position + sv[1].position + sv[2].position + sv[3].position) * 0.25f;
  // The cosine between this direction and the normal, times 2048, gives the brightness. It
  // saturates at about 0.125, so a flare dims just when seen nearly edge-on: a cosine of 0.05
  // gives 102.
  const kyVec3 dir = Normalized(view.viewer - centre);
  // Negative only for a quad that is not planar.
  const int brightness = std::max(0, std::min(255, static_cast<int>((normal * dir) * 8.0f * 256.0f)));
  uint8_t color[4] = {static_cast<uint8_t>(brightness), static_cast<uint8_t>(brightness),
                      static_cast<uint8_t>(brightness), 255};
  if (tint) {
    for (int c = 0; c < 3; c++) {
      // The mean of the four corners, then scaled by brightness over 256. Values 100, 120, 140 and
      // 160 average 130, and a brightness of 128 leaves 65. Alpha keeps its 255.
      const int average = (sv[0].color[c] + sv[1].color[c] + sv[2].color[c] + sv[3].color[c]) >> 2;
      color[c] = static_cast<uint8_t>((average * brightness) >> 8);
    }
  }
  for (int i = 0; i < 16; i++) memcpy(out.verts[i].color, color, 4);

  int loop[4];
  // The ring needs the quad's corners in order around its outline. Otherwise the function leaves
  // before surf->geo is replaced, and the plain quad is drawn.
  if (R_GetBoundaryLoop(src, loop) != 4) return;
  const float spread = Reg(surf, 0) * r_flareSize.GetFloat();
  for (int j = 0; j < 4; j++) {
    const kyVec3& P = sv[loop[j]].position;
    const kyVec3 e = Normalized(P - view.viewer);
    const kyVec3 n = Normalized(sv[loop[(j + 1) % 4]].position - view.viewer);
    const kyVec3 p = Normalized(sv[loop[(j + 3) % 4]].position - view.viewer);
    // Each cross product is perpendicular to the plane through the viewer and one side, so moving
    // along it shifts that side across the view. The sides run to the next and from the previous
    // corner, and the negation brings both directions to the same side of the outline. C lies
    // midway and rounds the corner.
    const kyVec3 B = -Normalized(e.Cross(n));
    const kyVec3 A = Normalized(e.Cross(p));
    const kyVec3 C = Normalized(A + B);
    out.verts[j].position = P;
    // The inner corners sample the middle of the texture, 2048 being 0.5, while the ring vertexes
    // use s = 0, so s runs from 0.5 to 0 across the border.
    out.verts[j].texCoord[0] = 2048;
    out.verts[j].texCoord[1] = 2048;
    // A, C, B follows the outline: B of one corner is joined to A of the next by flareIndexes.
    // Changing the order would twist the strips along the sides.
    const kyVec3 dirs[3] = {A, C, B};
    for (int k = 0; k < 3; k++) {
      kyDrawVert& o = out.verts[4 + 3 * j + k];
      o.position = P + dirs[k] * spread;
      // Pull the ring back onto the flare's plane where it would pass beyond it.
      kyVec3 d = o.position - view.viewer;
      float l = d.Length();
      if (l >= kyMath::FLT_EPS) {
        d.Normalize();
      } else {
        l = 0.0f;
      }
      // The distance along d at which the sight line meets the flare's plane. With the viewer 10
      // in front and d * normal at -0.5, t is 20, so a vertex 25 away is brought back to 20. A t
      // of 0 or less means the line does not meet the plane ahead, and the vertex stays.
      const float t = -distFromPlane / (d * normal);
      if (t > 0.0f && l > t) o.position = view.viewer + d * t;
      o.texCoord[0] = 0;
      o.texCoord[1] = 2048;
    }
  }
  memcpy(out.tri->indexes, flareIndexes, sizeof(flareIndexes));
  FinishDeform(surf, out);
}

namespace {

// MAX_EYEBALL_SURF_TRIS sizes the taken array and so must be checked before islands are gathered.
// Room for more than three islands lets the failure message report a count, up to six.
enum { MAX_EYEBALL_SURF_TRIS = 60, MAX_EYEBALL_TRIS = 10, MAX_EYEBALL_ISLANDS = 6 };

struct eyeIsland_t {
  int islandTris[MAX_EYEBALL_TRIS];
  int32_t islandTriCount;
  kyBounds islandBounds;
  kyVec3 islandCentre;
};

// Adds triangle t and, depth first, every untaken triangle sharing a vertex number with it; false
// when the island outgrows MAX_EYEBALL_TRIS.
bool AddTriangleToIsland(const triSurface_t* tri, int t, bool* taken, eyeIsland_t* island) {
  taken[t] = true;
  // Ten triangles fit; an eleventh fails and the failure passes up through all callers. The limit
  // also bounds the recursion, since each deeper level has stored a triangle first.
  if (island->islandTriCount == MAX_EYEBALL_TRIS) return false;
  island->islandTris[island->islandTriCount++] = t;
  const uint16_t* a = tri->indexes + 3 * t;
  for (int k = 0; k < 3; k++) island->islandBounds.AddPoint(tri->verts[a[k]].position);
  const int numTris = tri->numIndexes / 3;
  for (int u = 0; u < numTris; u++) {
    // Tested again at each step because the recursion below may have taken later triangles in the
    // meantime. Without it a triangle could be added twice.
    if (taken[u]) continue;
    const uint16_t* b = tri->indexes + 3 * u;
    bool shares = false;
    for (int i = 0; i < 3 && !shares; i++) {
      // Vertex numbers are compared, not positions, so parts that merely touch, with separate
      // vertexes at the same place, stay separate islands.
      shares = a[i] == b[0] || a[i] == b[1] || a[i] == b[2];
    }
    if (shares && !AddTriangleToIsland(tri, u, taken, island)) return false;
  }
  return true;
}

}  // namespace

void R_EyeballDeform(drawSurf_t* surf) {
  const triSurface_t* src = surf->geo;
  const int numTris = src->numIndexes / 3;
  if (numTris > MAX_EYEBALL_SURF_TRIS) {
    common->Printf("R_EyeballDeform: too many triangles in surface");
    return;
  }
  bool taken[MAX_EYEBALL_SURF_TRIS] = {};
  eyeIsland_t islands[MAX_EYEBALL_ISLANDS];
  int numIslands = 0;
  while (numIslands < MAX_EYEBALL_ISLANDS) {
    int first = 0;
    while (first < numTris && taken[first]) first++;
    // All triangles are assigned. If the loop instead stops at six islands, some may remain, but
    // the count then fails the test for three anyway.
    if (first == numTris) break;
    eyeIsland_t& island = islands[numIslands++];
    island.islandTriCount = 0;
    island.islandBounds.Clear();
    // An overgrown island is a content fault: the surface is drawn as it is.
    if (!AddTriangleToIsland(src, first, taken, &island)) {
      common->Warning("MAX_EYEBALL_TRIS");
      return;
    }
  }
  if (numIslands != 3) {
    common->Printf("R_EyeballDeform: %i triangle islands\n", numIslands);
    return;
  }
  deformOutput_t out = BeginNewDeform(src, src->numVerts, src->numIndexes);
  // The count restarts at 0 and serves as the write position below. The array was sized for all
  // source indexes, which is enough because each triangle is emitted at most once.
  out.tri->numIndexes = 0;
  for (eyeIsland_t& island : islands) island.islandCentre = island.islandBounds.GetCenter();
  for (int i = 0; i < 3; i++) {
    const eyeIsland_t& island = islands[i];
    // Islands of one triangle serve as markers that place the texture and are left out of the
    // output. Larger islands are what gets drawn.
    if (island.islandTriCount == 1) continue;
    float dist[3];
    int sorted[3];
    for (int j = 0; j < 3; j++) {
      dist[j] = (islands[j].islandCentre - island.islandCentre).Length();
      sorted[j] = j;
    }
    for (int j = 1; j < 3; j++) {
      // Insertion sort by distance from island i, which itself has distance 0. For i = 1 with
      // distances 5, 0, 2 the order becomes 1, 2, 0: the nearer other island gives the origin, the
      // farther one the direction of projection.
      for (int k = j; k > 0 && dist[sorted[k - 1]] > dist[sorted[k]]; k--) std::swap(sorted[k - 1], sorted[k]);
    }
    const eyeIsland_t& originIsland = islands[sorted[1]];
    const kyVec3 origin = originIsland.islandCentre;
    const kyVec3 dir = Normalized(islands[sorted[2]].islandCentre - origin);
    const uint16_t* corner = src->indexes + 3 * originIsland.islandTris[0];
    const kyVec3& p1 = src->verts[corner[0]].position;
    const kyVec3 e1 = Normalized(src->verts[corner[1]].position - p1);
    const kyVec3 e2 = Normalized(src->verts[corner[2]].position - p1);
    kyVec3 axis0 = e1.Cross(e2);
    kyVec3 axis1 = axis0.Cross(dir);
    // Removing the part along dir leaves both axes perpendicular to it, so the texture is
    // projected straight along dir. The normal of the origin island's first triangle thus decides
    // how the image is turned about that direction.
    axis0 = Normalized(axis0 - dir * (axis0 * dir));
    axis1 = Normalized(axis1 - dir * (axis1 * dir));
    for (int t = 0; t < island.islandTriCount; t++) {
      for (int k = 0; k < 3; k++) {
        const uint16_t index = src->indexes[3 * island.islandTris[t] + k];
        out.tri->indexes[out.tri->numIndexes++] = index;
        // The source index is kept, so a vertex shared by several triangles is written again with
        // the same values. Vertexes of the marker islands stay zero, and no output index refers to
        // them.
        kyDrawVert& v = out.verts[index];
        v.position = src->verts[index].position;
        const kyVec3 local = v.position - origin;
        // A point on the line through origin along dir gets 0.5, the middle of the texture, and
        // one unit along an axis spans the whole image: 0.25 along axis0 stores 3072.
        v.texCoord[0] = static_cast<int16_t>(4096.0f * (local * axis0 + 0.5f));
        v.texCoord[1] = static_cast<int16_t>(4096.0f * (local * axis1 + 0.5f));
      }
    }
  }
  FinishDeform(surf, out);
}

bool R_RunSurfaceDeform(drawSurf_t* surf) {
  const kyMaterial* material = surf->material;
  if (!material || r_skipDeforms.GetBool() || material->deform == DFRM_NONE) {
    // Nothing to deform counts as success, and the surface is drawn with its own geometry, even
    // when it has no indexes.
    return true;
  }
  switch (material->deform) {
    case DFRM_EXPAND:
      R_NormalExpandDeform(surf);
      break;
    case DFRM_MOVE:
      R_ShiftXDeform(surf);
      break;
    case DFRM_TURB:
      R_TexTurbulenceDeform(surf);
      break;
    case DFRM_SPRITE:
      R_AutospriteDeform(surf);
      break;
    case DFRM_TUBE:
      R_TubeSpriteDeform(surf);
      break;
    case DFRM_GLOW:
      R_GlowDeform(surf);
      break;
    case DFRM_FLARE:
    case DFRM_FLAREVCOL:
      // Both flare kinds build the same geometry; the flag makes DFRM_FLAREVCOL multiply in the
      // source's vertex colours.
      R_FlareDeform(surf, material->deform == DFRM_FLAREVCOL);
      break;
    case DFRM_EYEBALL:
      R_EyeballDeform(surf);
      break;
    default:
      break;
  }
  // Read through surf->geo because a deform may have replaced it. A deform that gave up leaves the
  // source there, which is still drawn if it has indexes; a withdrawn flare has none and yields
  // false.
  return surf->geo->numIndexes > 0;
}

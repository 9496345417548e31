// Projected decals: the projection volume, the triangle clipping both decal kinds share, and the
// per-entity decal records with their fading.
#include "renderer/model/RenderModelDecal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/simd/SIMD.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Shorter normals are left unnormalized by EdgePlane, and AppendWinding drops windings whose
// facing is below it.
constexpr float FLOAT_EPSILON = 1.1920929e-07f;  // 2^-23

// Normals along an axis come out exact, so clipped points on those planes land exactly on them.
void SnapNormal(kyVec3& n) {
  // Two cases: with two zero components the third becomes exactly 1 or -1, and with one component
  // exactly 1 or -1 the tiny remains in the others are cleared. So (0, 0.9999999, 0) becomes (0,
  // 1, 0), and (1, 1e-9, 0) becomes (1, 0, 0).
  const int zeros = (n.x == 0.0f) + (n.y == 0.0f) + (n.z == 0.0f);
  if (zeros == 2) {
    for (int k = 0; k < 3; k++) {
      if (n[k] != 0.0f) n[k] = n[k] > 0.0f ? 1.0f : -1.0f;
    }
    return;
  }
  for (int k = 0; k < 3; k++) {
    if (n[k] == 1.0f || n[k] == -1.0f) {
      n[(k + 1) % 3] = 0.0f;
      n[(k + 2) % 3] = 0.0f;
      return;
    }
  }
}

// A plane through the point, its distance term computed after snapping so that it fits the final
// normal. A winding edge of no length gives a near-zero normal, which is left as it is rather than
// divided by its length.
kyPlane EdgePlane(kyVec3 normal, const kyVec3& point) {
  if (normal.Length() >= FLOAT_EPSILON) normal.Normalize();
  SnapNormal(normal);
  return kyPlane(normal.x, normal.y, normal.z, -(normal * point));
}

kyVec3 Pos(const kyVec5& p) { return kyVec3(p[0], p[1], p[2]); }

// The pointer is cleared after the release, so a second call does nothing.
void ReleaseIndexCache(triSurface_t& tri) {
  if (tri.indexCache && vertexCache) vertexCache->Free(tri.indexCache);
  tri.indexCache = nullptr;
}

// How long a triangle lives after its start time. Without a material it is 0, so RemoveFadedDecals
// drops such a triangle as soon as the time reaches its start.
int MaterialLife(const kyMaterial* material) {
  return material ? material->decalStayTime + material->decalFadeTime : 0;
}

// The sink CreateDecal passes to the triangle walk: the context holds the head of the record chain
// and the projection, and the clipped winding goes on to be cut at the fade planes.
void EmitToRecord(void* context, const kyFixedWinding& winding) {
  auto* job = static_cast<std::pair<kyRenderModelDecal*, const decalProjection_t*>*>(context);
  const decalProjection_t& info = *job->second;
  job->first->SplitByFadePlanes(&winding, info.material, info.fadePlanes, info.fadeDepth, info.startTime,
                                info.purgeTime);
}

}  // namespace

// The negated test sends NaN to 0 along with negative values; what lies between is truncated, so
// 254.9 gives 254.
uint8_t R_DecalColorByte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<uint8_t>(value);
}

// Describes the volume between the winding's plane and the parallel plane through the origin. Its
// planes face outward, so an inside point has a negative distance to each, and the origin must lie
// in front of the winding for the volume to hold anything.
bool kyRenderModelDecal::CreateProjectionInfo(decalProjection_t& info, const kyWinding& winding, const kyVec3& origin,
                                              bool parallel, float fadeDepth, const kyMaterial* material,
                                              int startTime, int purgeTime) {
  if (winding.GetNumPoints() != 4) {
    common->Printf("kyRenderModelDecal::CreateProjectionInfo: winding must have %d points\n", 4);
    return false;
  }
  if (fadeDepth == 0.0f || !std::isfinite(fadeDepth)) {
    common->Printf("kyRenderModelDecal::CreateProjectionInfo: fadeDepth must be a finite value other than 0\n");
    return false;
  }

  // Texture axes first: a winding that cannot give them is refused before anything is stored.
  const kyVec5& p0 = winding[0];
  kyVec5 e0, e1;
  for (int k = 0; k < 5; k++) {
    e0[k] = winding[1][k] - p0[k];
    e1[k] = winding[2][k] - p0[k];
  }
  // Twice the signed area of the first three points in texture space. Dividing by it solves for
  // the movement in space per unit of s and of t, so a zero here means that no such axes exist.
  const float area = e1[4] * e0[3] - e0[4] * e1[3];
  kyVec3 axis[2];
  bool usable = area != 0.0f && std::isfinite(area);
  if (usable) {
    const float inv = 1.0f / area;
    axis[0] = (Pos(e0) * e1[4] - Pos(e1) * e0[4]) * inv;
    axis[1] = (Pos(e1) * e0[3] - Pos(e0) * e1[3]) * inv;
    for (int i = 0; i < 2 && usable; i++) {
      const float lengthSqr = axis[i].LengthSqr();
      usable = lengthSqr > 0.0f && std::isfinite(lengthSqr) && std::isfinite(1.0f / lengthSqr);
      // Dividing by the squared length turns "space per texture unit" into "texture units per
      // distance": an axis of (64, 0, 0) becomes (1/64, 0, 0), and moving 64 units along it adds 1
      // to the coordinate.
      if (usable) axis[i] = axis[i] * (1.0f / lengthSqr);
    }
  }
  if (!usable) {
    common->Printf("kyRenderModelDecal::CreateProjectionInfo: winding's texture coordinates span no area\n");
    return false;
  }

  info.origin = origin;
  info.parallel = parallel;
  info.material = material;
  info.fadeDepth = fadeDepth;
  info.startTime = startTime;
  info.purgeTime = purgeTime;
  // A caller that wants the decal on materials without allowOverlays sets this afterwards;
  // CreateDecal tests it.
  info.force = false;

  kyPlane windingPlane;
  winding.GetPlane(windingPlane);
  const kyVec3& n = windingPlane.Normal();
  const float d = windingPlane.d;
  // The origin's height above the winding's plane, which is the thickness of the volume.
  const float P = windingPlane.Distance(origin);
  winding.GetBounds(info.bounds);

  for (int i = 0; i < 4; i++) {
    const kyVec3 a = Pos(winding[i]);
    const kyVec3 b = Pos(winding[(i + 1) & 3]);
    // A parallel projection has sides running along the winding's normal, and its box takes in the
    // corners raised to the origin's height. Otherwise each side holds one edge and the origin,
    // forming a pyramid whose box needs just the origin added.
    if (parallel) {
      info.bounds.AddPoint(a + n * P);
      info.boundingPlanes[i] = EdgePlane(n.Cross(b - a), a);
    } else {
      info.boundingPlanes[i] = EdgePlane((origin - a).Cross(b - a), a);
    }
  }
  if (!parallel) info.bounds.AddPoint(origin);

  // With the origin 8 above the winding, plane 4 is zero at height 8 and plane 5 at height 0, and
  // points between are behind both.
  info.boundingPlanes[4] = kyPlane(n.x, n.y, n.z, d - P);
  info.boundingPlanes[5] = kyPlane(-n.x, -n.y, -n.z, -d);
  // These lie fadeDepth inside the two caps, facing the middle. For a thickness of 8 and a fade
  // depth of 2 they sit at heights 2 and 6, with full strength between them and a ramp down to
  // each cap.
  info.fadePlanes[0] = kyPlane(n.x, n.y, n.z, d - fadeDepth);
  info.fadePlanes[1] = kyPlane(-n.x, -n.y, -n.z, P - fadeDepth - d);

  const float firstCoord[2] = {p0[3], p0[4]};
  for (int i = 0; i < 2; i++) {
    // The offset makes the plane's distance at the first point equal that point's texture
    // coordinate, so Distance gives s or t directly at any position.
    info.textureAxis[i] = kyPlane(axis[i].x, axis[i].y, axis[i].z, firstCoord[i] - axis[i] * Pos(p0));
  }
  return true;
}

void kyRenderModelDecal::GlobalProjectionInfoToLocal(decalProjection_t& localInfo, const decalProjection_t& info,
                                                     const kyVec3& origin, const kyMat3& axis) {
  float modelMatrix[16];
  R_AxisToModelMatrix(axis, origin, modelMatrix);
  for (int j = 0; j < 6; j++) R_GlobalPlaneToLocal(modelMatrix, info.boundingPlanes[j], localInfo.boundingPlanes[j]);
  for (int j = 0; j < 2; j++) {
    R_GlobalPlaneToLocal(modelMatrix, info.fadePlanes[j], localInfo.fadePlanes[j]);
    R_GlobalPlaneToLocal(modelMatrix, info.textureAxis[j], localInfo.textureAxis[j]);
  }
  R_GlobalPointToLocal(modelMatrix, info.origin, localInfo.origin);
  // The box is moved by the origin and then turned by the transposed axis, which is the inverse
  // only for an axis without scale. The result encloses the turned box and so may be larger than
  // it.
  const kyBounds moved(info.bounds[0] - origin, info.bounds[1] - origin);
  localInfo.bounds.FromTransformedBounds(moved, kyVec3(0.0f, 0.0f, 0.0f), axis.Transpose());
  localInfo.material = info.material;
  localInfo.parallel = info.parallel;
  localInfo.fadeDepth = info.fadeDepth;
  localInfo.startTime = info.startTime;
  localInfo.force = info.force;
}

namespace {

// How far past the projection volume's box a triangle may lie and still be clipped: the clip keeps
// points within 0.1 of each plane, which reaches past the box by less than 0.2 at its corners.
constexpr float DECAL_BOX_MARGIN = 1.0f;

// The triangle walk of both forms; bitsOf(vertex) gives a vertex's cull bits, or a value above 0xff
// for a vertex the surface does not hold, whose triangle is passed over.
template <typename BitsOf, typename Beside>
void ProjectTriangles(const decalProjection_t& info, const triSurface_t* tri, BitsOf&& bitsOf, Beside&& beside,
                      int firstIndex, int endIndex, decalWindingSink_t emit, void* context) {
  const kyPlane& frontPlane = info.boundingPlanes[4];
  const kyPlane& backPlane = info.boundingPlanes[5];
  const bool testFacing = tri->facePlanes && tri->facePlanesValid;
  // Face planes are looked up by i / 3, so firstIndex must be a multiple of 3. An incomplete
  // triple at the end is ignored.
  for (int i = firstIndex; i + 2 < endIndex; i += 3) {
    const int v[3] = {tri->indexes[i], tri->indexes[i + 1], tri->indexes[i + 2]};
    if (beside(v)) continue;
    const unsigned b0 = bitsOf(v[0]), b1 = bitsOf(v[1]), b2 = bitsOf(v[2]);
    if ((b0 | b1 | b2) > 0xffu) continue;
    const uint8_t c0 = static_cast<uint8_t>(b0), c1 = static_cast<uint8_t>(b1), c2 = static_cast<uint8_t>(b2);
    // A bit shared by all three vertexes means they lie outside the same plane, so the triangle
    // cannot reach the volume. Bits 1, 3 and 33 share bit 0 and are dropped; 1, 2 and 4 share none
    // and go on to clipping.
    if (c0 & c1 & c2) continue;
    // Passes over triangles turned more than about 96 degrees from the front plane's normal.
    if (testFacing && tri->facePlanes[i / 3].Normal() * frontPlane.Normal() < -0.1f) continue;

    kyFixedWinding winding;
    winding.SetPointCount(3);
    for (int k = 0; k < 3; k++) {
      const kyVec3& position = tri->verts[v[k]].position;
      kyVec3 textured = position;
      // From a point origin the texture spreads with distance, so the vertex is carried along its
      // ray to the winding's plane and the coordinates are read there. With the origin at height
      // 8, a vertex at height 4 and 1 unit to the side lands 2 units to the side. A ray parallel
      // to the plane keeps the vertex's own position.
      if (!info.parallel) {
        const kyVec3 ray = position - info.origin;
        const float along = backPlane.Normal() * ray;
        if (along != 0.0f) textured = position + ray * (-backPlane.Distance(position) / along);
      }
      winding[k] = kyVec5(position.x, position.y, position.z, info.textureAxis[0].Distance(textured),
                          info.textureAxis[1].Distance(textured));
    }
    // Only planes with some vertex outside need a clip. The planes face outward, so each is
    // negated to keep the inner part.
    const uint8_t outside = c0 | c1 | c2;
    bool left = true;
    for (int j = 0; j < 6 && left; j++) {
      if (outside & (1 << j)) left = winding.ClipInPlace(-info.boundingPlanes[j], 0.1f, false);
    }
    // The winding is local to this turn of the loop, so the sink must copy whatever it keeps.
    if (left && winding.GetNumPoints() > 0) emit(context, winding);
  }
}

}  // namespace

// The cull bits must already be filled for every vertex that the index range names.
void R_ProjectDecalTriangles(const decalProjection_t& info, const triSurface_t* tri, const uint8_t* cullBits,
                             int firstIndex, int endIndex, decalWindingSink_t emit, void* context) {
  ProjectTriangles(
      info, tri, [cullBits](int v) -> unsigned { return cullBits[v]; }, [](const int*) { return false; }, firstIndex,
      endIndex, emit, context);
}

void R_ProjectDecalTrianglesCulling(const decalProjection_t& info, const triSurface_t* tri, decalCullCache_t& cache,
                                    int firstIndex, int endIndex, decalWindingSink_t emit, void* context) {
  // 24 bits of stamp: at the wrap every tag is cleared, so no old tag can pass for a new one.
  cache.stamp = (cache.stamp + 1) & 0xffffffu;
  if (cache.stamp == 0) {
    std::memset(cache.tags, 0, sizeof(cache.tags));
    cache.stamp = 1;
  }
  const int numVerts = std::min(tri->numVerts, static_cast<int>(MAX_TRISURF_VERTEXES));
  // A tag holds the stamp in its upper 24 bits and the cull bits in the low 8: stamp 5 with bits
  // 0x12 is 0x512. Stamp 0 is not used for a walk, so cleared tags read as stale.
  const uint32_t stamp = cache.stamp << 8;
  const kyVec3 grow(DECAL_BOX_MARGIN, DECAL_BOX_MARGIN, DECAL_BOX_MARGIN);
  const kyVec3 low = info.bounds[0] - grow, high = info.bounds[1] + grow;
  ProjectTriangles(
      info, tri,
      [&](int v) -> unsigned {
        if (v >= numVerts) return 0x100u;
        uint32_t tag = cache.tags[v];
        // A vertex is culled the first time a triangle of this walk needs it, and later triangles
        // sharing it reuse the tag. Changing the planes or vertexes needs a new stamp, which every
        // call takes.
        if ((tag & ~0xffu) != stamp) {
          uint8_t bits;
          kySIMD::activeProcessor->DecalPointCull(&bits, info.boundingPlanes, tri->verts + v, 1);
          tag = stamp | bits;
          cache.tags[v] = tag;
        }
        return tag & 0xffu;
      },
      [&](const int* v) {
        // A triangle wholly to one side of the volume's box, grown well past what clipping with
        // its 0.1 epsilon keeps, cannot leave a winding: it is passed over before any cull.
        if (v[0] >= numVerts || v[1] >= numVerts || v[2] >= numVerts) return false;
        const kyVec3& a = tri->verts[v[0]].position;
        const kyVec3& b = tri->verts[v[1]].position;
        const kyVec3& c = tri->verts[v[2]].position;
        for (int k = 0; k < 3; k++) {
          // For a box of 0 to 10 on one axis the limits are -1 and 11: a triangle spanning 11.5 to
          // 20 is passed over, while one spanning 10.5 to 20 goes on to the cull.
          if (std::max(a[k], std::max(b[k], c[k])) < low[k] || std::min(a[k], std::min(b[k], c[k])) > high[k]) return true;
        }
        return false;
      },
      firstIndex, endIndex, emit, context);
}

kyRenderModelDecal* kyRenderModelDecal::Alloc() {
  auto* decal = new kyRenderModelDecal;
  // The embedded surface starts as a pooled one does: all zero, its distance scale 1.
  std::memset(static_cast<void*>(&decal->tri), 0, sizeof(decal->tri));
  decal->tri.auxScale = 1.0f;
  // The surface points into the record's own arrays, so a record must not be copied or moved by
  // value.
  decal->tri.verts = decal->verts;
  decal->tri.indexes = decal->indexes;
  decal->material = nullptr;
  decal->endTime = 0;
  decal->next = nullptr;
  return decal;
}

// Frees this one record and its caches; it does not follow next, so the caller must take that
// pointer first.
void kyRenderModelDecal::Free(kyRenderModelDecal* decal) {
  if (!decal) return;
  ReleaseIndexCache(decal->tri);
  if (decal->tri.ambientCache && vertexCache) vertexCache->Free(decal->tri.ambientCache);
  delete decal;
}

// The planes and box are tested against raw model vertexes, so the projection must be in the
// model's own space; GlobalProjectionInfoToLocal brings a world projection there.
void kyRenderModelDecal::CreateDecal(kyRenderModelDecal* decals, const kyRenderModel* model,
                                     const decalProjection_t& info) {
  if (!decals || !model) return;
  // One byte a vertex; a surface names at most 65536 vertexes through its 16-bit indexes. Model code
  // runs on one thread at a time, so one array serves every call.
  static uint8_t cullBits[MAX_TRISURF_VERTEXES];
  std::pair<kyRenderModelDecal*, const decalProjection_t*> job(decals, &info);
  for (int s = 0; s < model->NumSurfaces(); s++) {
    const modelSurface_t* surface = model->Surface(s);
    const triSurface_t* tri = surface->geometry;
    if (!tri || !surface->material) continue;
    if (!surface->material->allowOverlays && !info.force) continue;
    if (!tri->bounds.IntersectsBounds(info.bounds)) continue;
    // Keeps the cull pass below within cullBits, which has one byte for each possible vertex.
    if (tri->numVerts <= 0 || tri->numVerts > MAX_TRISURF_VERTEXES) continue;
    kySIMD::activeProcessor->DecalPointCull(cullBits, info.boundingPlanes, tri->verts, tri->numVerts);
    R_ProjectDecalTriangles(info, tri, cullBits, 0, tri->numIndexes, EmitToRecord, &job);
  }
}

// Fading is stored in vertex colours, so a triangle reaching across a fade plane needs vertexes
// there for the ramp to begin in the right place. With fade planes at heights 2 and 6, a winding
// from 0 to 8 becomes three pieces: 0 to 2, 6 to 8, and the middle.
void kyRenderModelDecal::SplitByFadePlanes(const kyWinding* winding, const kyMaterial* material,
                                           const kyPlane fadePlanes[2], float fadeDepth, int startTime,
                                           int purgeTime) {
  kyFixedWinding front;
  front.SetPointCount(winding->GetNumPoints());
  if (front.GetNumPoints() != winding->GetNumPoints()) return;  // past the fixed winding's room
  for (int i = 0; i < winding->GetNumPoints(); i++) front[i] = (*winding)[i];
  kyFixedWinding back;
  for (int j = 0; j < 2; j++) {
    if (front.Split(&back, fadePlanes[j], 0.1f) == WINDING_SIDE_CROSS) {
      AppendWinding(&back, material, fadePlanes, fadeDepth, startTime, purgeTime);
    }
  }
  AppendWinding(&front, material, fadePlanes, fadeDepth, startTime, purgeTime);
}

// Starts at this record and walks the chain to the first one with a matching or unset material and
// enough room, adding a record at the end when none fits.
void kyRenderModelDecal::AppendWinding(const kyWinding* winding, const kyMaterial* material,
                                       const kyPlane fadePlanes[2], float fadeDepth, int startTime,
                                       int purgeTime) {
  const int n = winding->GetNumPoints();
  // A fan that no empty record could hold would move on to new records for ever.
  if (n < 3 || n > MAX_DECAL_VERTS - 1 || 3 * n > MAX_DECAL_INDEXES + 5) return;
  kyRenderModelDecal* decal = this;
  for (;;) {
    // A record whose last decal ended before purgeTime is emptied for reuse. It keeps its
    // material, so a winding of another material still moves on.
    if (decal->endTime < purgeTime) {
      decal->tri.numVerts = 0;
      decal->tri.numIndexes = 0;
    }
    // A fan of n points writes 3 * (n - 2) indexes, 6 fewer than the 3 * n counted here, so the
    // limit of MAX_DECAL_INDEXES + 5 leaves at most MAX_DECAL_INDEXES - 1 in use.
    if ((decal->material && decal->material != material) || decal->tri.numVerts + n > MAX_DECAL_VERTS - 1 ||
        decal->tri.numIndexes + 3 * n > MAX_DECAL_INDEXES + 5) {
      if (!decal->next) decal->next = Alloc();
      decal = decal->next;
      continue;
    }
    break;
  }

  decal->material = material;
  decal->endTime = MaterialLife(material) + startTime;

  // The cosine between the projection's normal and the winding's, limited to 0..1: a surface
  // tilted by 60 degrees gets half strength, and one edge-on or turned away gets no geometry.
  float facing = fadePlanes[0].Normal() * winding->GetNormal();
  facing = facing < 0.0f ? 0.0f : (facing > 1.0f ? 1.0f : facing);
  if (facing < FLOAT_EPSILON) return;

  triSurface_t& tri = decal->tri;
  const int first = tri.numVerts;
  const kyVec4 startColor = material ? material->decalStartColor : kyVec4(1.0f, 1.0f, 1.0f, 1.0f);
  for (int i = 0; i < n; i++) {
    const kyVec5& point = (*winding)[i];
    const kyVec3 position = Pos(point);
    // With a fade depth of 2, a point 0.5 above the winding's plane is 1.5 behind the first fade
    // plane, so x is 0.75 and the depth factor 0.25. A point past that plane is measured against
    // the second one, and a point behind neither gets 1. The last hundredth of a ramp counts as 0.
    float x = -fadePlanes[0].Distance(position) / fadeDepth;
    float depth;
    if (x < 0.0f) {
      x = -fadePlanes[1].Distance(position) / fadeDepth;
      depth = x < 0.0f ? 1.0f : (x > 0.99f ? 0.0f : 1.0f - x);
    } else {
      depth = x > 0.99f ? 0.0f : 1.0f - x;
    }
    const float fade = facing * depth;
    kyDrawVert& vert = decal->verts[first + i];
    std::memset(static_cast<void*>(&vert), 0, sizeof(vert));
    vert.position = position;
    vert.texCoord[0] = R_PackDecalTexCoord(point[3]);
    vert.texCoord[1] = R_PackDecalTexCoord(point[4]);
    for (int k = 0; k < 4; k++) vert.color[k] = R_DecalColorByte(startColor[k] * 255.0f * fade);
    // Kept beside the vertex because AddDecalDrawSurf rewrites the colours over time and cannot
    // recover this factor from the bytes.
    decal->depthFade[first + i] = fade;
  }
  // Five points starting at vertex 10 give 10, 11, 12, then 10, 12, 13, then 10, 13, 14. The start
  // time goes with the indexes, so decals of different ages can share a record.
  for (int j = 2; j < n; j++) {
    const uint16_t fan[3] = {static_cast<uint16_t>(first), static_cast<uint16_t>(first + j - 1),
                             static_cast<uint16_t>(first + j)};
    for (int k = 0; k < 3; k++) {
      decal->indexes[tri.numIndexes] = fan[k];
      decal->indexStartTime[tri.numIndexes] = startTime;
      tri.numIndexes++;
    }
  }
  tri.numVerts += n;
}

// Returns the new head, which the caller must store, since the old head may have been freed.
// Surviving records keep their order.
kyRenderModelDecal* kyRenderModelDecal::RemoveFadedDecals(kyRenderModelDecal* decals, int time) {
  // Walked in place rather than by recursion, so a long chain cannot exhaust the stack.
  kyRenderModelDecal* head = nullptr;
  kyRenderModelDecal** link = &head;
  for (kyRenderModelDecal* decal = decals; decal;) {
    kyRenderModelDecal* next = decal->next;
    const int life = MaterialLife(decal->material);
    triSurface_t& tri = decal->tri;
    int kept = 0;
    for (int i = 0; i + 2 < tri.numIndexes; i += 3) {
      // A triangle started at 1000 with a life of 6000 is dropped once the time reaches 7000.
      // Survivors move down in place; kept does not pass i, so nothing unread is overwritten.
      if (decal->indexStartTime[i] + life > time) {
        for (int k = 0; k < 3; k++) {
          decal->indexes[kept + k] = decal->indexes[i + k];
          decal->indexStartTime[kept + k] = decal->indexStartTime[i + k];
        }
        kept += 3;
      }
    }
    tri.numIndexes = kept;
    // The indexes may just have moved, so a cached copy of them no longer matches.
    ReleaseIndexCache(tri);
    if (kept == 0) {
      Free(decal);
      decal = next;
      continue;
    }
    // Vertexes still in use are marked 0, then numbered in rising order as they move down. If the
    // first three of six are unused, 3, 4 and 5 become 0, 1 and 2, and the indexes are rewritten
    // to match.
    int remap[MAX_DECAL_VERTS];
    for (int v = 0; v < MAX_DECAL_VERTS; v++) remap[v] = -1;
    for (int i = 0; i < kept; i++) remap[decal->indexes[i]] = 0;
    int numVerts = 0;
    for (int v = 0; v < tri.numVerts; v++) {
      if (remap[v] < 0) continue;
      remap[v] = numVerts;
      decal->verts[numVerts] = decal->verts[v];
      decal->depthFade[numVerts] = decal->depthFade[v];
      numVerts++;
    }
    for (int i = 0; i < kept; i++) decal->indexes[i] = static_cast<uint16_t>(remap[decal->indexes[i]]);
    tri.numVerts = numVerts;
    *link = decal;
    link = &decal->next;
    decal->next = nullptr;
    decal = next;
  }
  return head;
}

// Follows the address of each link, so the head can be removed like any other record and the
// caller's pointer is updated.
void kyRenderModelDecal::FreeEmptyDecals(kyRenderModelDecal** decals) {
  kyRenderModelDecal** link = decals;
  while (*link) {
    kyRenderModelDecal* decal = *link;
    if (!decal->material) {
      *link = decal->next;
      Free(decal);
    } else {
      link = &decal->next;
    }
  }
}

// Draws this record alone; the caller goes through the chain.
void kyRenderModelDecal::AddDecalDrawSurf(kyRenderModelDecal* decal, viewEntity_t* space) {
  if (!decal || decal->tri.numIndexes == 0 || !space) return;
  const viewDef_t* view = R_GetCurrentView();
  const kyMaterial* material = decal->material;
  if (!view || !material) return;

  const int stay = material->decalStayTime;
  const int fadeTime = material->decalFadeTime;
  const kyVec4& start = material->decalStartColor;
  const kyVec4& end = material->decalEndColor;
  for (int i = 0; i + 2 < decal->tri.numIndexes; i += 3) {
    const int dt = view->renderView.time - decal->indexStartTime[i];
    // Until the stay time is over the colours written by AppendWinding stand. A fade time of 0
    // fails one of these two tests for every age, so the division below cannot be by zero.
    if (dt <= stay || dt > stay + fadeTime) continue;
    // With a stay of 5000 and a fade of 2000, an age of 6000 gives 0.5, halfway from the start
    // colour to the end colour.
    const float r = static_cast<float>(dt - stay) / static_cast<float>(fadeTime);
    for (int k = 0; k < 3; k++) {
      const int v = decal->indexes[i + k];
      kyDrawVert& vert = decal->verts[v];
      for (int c = 0; c < 4; c++) {
        vert.color[c] = R_DecalColorByte((start[c] + (end[c] - start[c]) * r) * 255.0f * decal->depthFade[v]);
      }
    }
  }

  // The surface is copied into frame memory so that this frame's vertex cache can be set without
  // touching the record's own. The copy is shallow: its indexes are still those of the record.
  auto* frameTri = static_cast<triSurface_t*>(R_FrameAlloc(sizeof(triSurface_t), __FILE__, __LINE__));
  *frameTri = decal->tri;
  frameTri->ambientCache = vertexCache ? vertexCache->AllocFrameTemp(
                                             decal->verts, frameTri->numVerts * static_cast<int>(sizeof(kyDrawVert)), false)
                                       : nullptr;
  // Without room for the vertexes the decal is left out this frame.
  if (!frameTri->ambientCache) return;
  const renderEntity_t* entity = space->entityDef ? &space->entityDef->record : nullptr;
  R_AddDrawSurf(frameTri, space, entity, material, &space->scissorRect, -1);
}

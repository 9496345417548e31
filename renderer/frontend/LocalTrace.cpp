// Traces against one surface's triangles. One cull pass over the vertexes against four planes
// around the segment rejects the whole surface or, from three bytes, each triangle before any
// arithmetic is done on it.
#include "renderer/frontend/LocalTrace.h"

#include "corelib/geometry/StackScratch.h"
#include "corelib/math/Plane.h"
#include "corelib/simd/SIMD.h"
#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "renderer/Material.h"
#include "renderer/SurfaceTypeMapManager.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Left and down side planes through the segment, then the planes in front of its start and before
// its end.
void TracePlanes(const kyVec3& start, const kyVec3& end, kyPlane planes[4]) {
  kyVec3 dir = end - start;
  dir.Normalize();
  kyVec3 left, down;
  dir.NormalVectors(left, down);
  planes[0].SetNormal(left);
  planes[0].d = -(start * left);
  planes[1].SetNormal(down);
  planes[1].d = -(start * down);
  planes[2].SetNormal(dir);
  planes[2].d = -(start * dir);
  planes[3].SetNormal(-dir);
  planes[3].d = end * dir;
}

// Bits k: some vertex within the radius in front of side plane k or beyond; bits k + 4: some vertex
// within the radius behind it or beyond. A side plane missing either has every vertex out on one
// side; bits 2 and 3 disagree when every vertex lies behind the start or beyond the end.
inline bool CulledAway(uint8_t bits) { return (bits & 3) != ((bits >> 4) & 3) || (((bits >> 2) ^ (bits >> 3)) & 1); }

// The hit point lies outside the edge (p, q) opposite r by more than the radius: off the edge's
// line, or past an end where the corner is nearer than the line.
bool OutsideEdge(const kyVec3& n, const kyVec3& p, const kyVec3& q, const kyVec3& r, const kyVec3& dirP,
                 const kyVec3& dirQ, float radiusSqr) {
  const kyVec3 cross = dirP.Cross(dirQ);
  if (cross * n <= 0.0f) {
    return false;  // on the inner side, the edge itself included
  }
  if (radiusSqr <= 0.0f) {
    return true;
  }
  const kyVec3 e = p - q;
  const float edgeSqr = e.LengthSqr();
  if (cross.LengthSqr() > edgeSqr * radiusSqr) {
    return true;
  }
  const float t = e * dirP;
  if (t < 0.0f && dirP * (p - r) < 0.0f) {
    return dirP.LengthSqr() > radiusSqr;
  }
  if (t > edgeSqr && dirQ * (q - r) < 0.0f) {
    return dirQ.LengthSqr() > radiusSqr;
  }
  return false;
}

template <typename Vert>
surfaceTrace_t LocalTrace(const kyVec3& start, const kyVec3& end, float radius, const triSurface_t* tri,
                          const Vert* verts) {
  surfaceTrace_t hit = {};
  hit.hitFraction = 1.0f;
  if (!tri || !verts || tri->numVerts <= 0) {
    return hit;
  }
  const int numVerts = tri->numVerts;
  kyPlane planes[4];
  TracePlanes(start, end, planes);
  kyStackScratch<uint8_t, 4096> cullBits(numVerts, numVerts);
  uint8_t all = 0;
  kySIMD::activeProcessor->TracePointCull(cullBits.data(), all, radius, planes, verts, numVerts);
  if (CulledAway(all)) {
    return hit;
  }
  const float radiusSqr = radius * radius;
  const kyVec3 delta = end - start;
  const uint16_t* indexes = tri->indexes;
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    const int i0 = indexes[i], i1 = indexes[i + 1], i2 = indexes[i + 2];
    if (i0 >= numVerts || i1 >= numVerts || i2 >= numVerts) {
      continue;
    }
    if (CulledAway(static_cast<uint8_t>(cullBits[i0] | cullBits[i1] | cullBits[i2]))) {
      continue;
    }
    const kyVec3& a = verts[i0].position;
    const kyVec3& b = verts[i1].position;
    const kyVec3& c = verts[i2].position;
    kyVec3 n = (a - b).Cross(c - b);
    if (n.Normalize() < kyMath::FLT_EPS) {
      continue;  // degenerate
    }
    const float d = -(n * b);
    const float d1 = n * start + d;
    const float d2 = n * end + d;
    if (d1 <= d2 || d1 < 0.0f || d2 > 0.0f) {
      continue;  // leaving or parallel, starting behind, or ending in front
    }
    const float f = d1 / (d1 - d2);
    if (f < 0.0f || f >= hit.hitFraction) {
      continue;
    }
    const kyVec3 point = start + f * delta;
    const kyVec3 dirA = a - point, dirB = b - point, dirC = c - point;
    if (OutsideEdge(n, a, b, c, dirA, dirB, radiusSqr) || OutsideEdge(n, b, c, a, dirB, dirC, radiusSqr) ||
        OutsideEdge(n, c, a, b, dirC, dirA, radiusSqr)) {
      continue;
    }
    hit.hitFraction = f;
    hit.hitPoint = point;
    hit.hitNormal = n;
    hit.hitIndexes[0] = i0;
    hit.hitIndexes[1] = i1;
    hit.hitIndexes[2] = i2;
  }
  return hit;
}

// Half the cross product of the triangle's edges along the normal: its area, signed by winding.
float SignedArea(const kyVec3& a, const kyVec3& b, const kyVec3& c, const kyVec3& normal) {
  return 0.5f * ((b - a).Cross(c - a) * normal);
}

// A coordinate outside 0..1 wrapped to its fraction; 1 itself stays.
float WrapUnit(float x) { return x < 0.0f || x > 1.0f ? x - kyMath::Floor(x) : x; }

void CopyColour(float* colour, const kyVec3& c) {
  if (colour) {
    colour[0] = c.x, colour[1] = c.y, colour[2] = c.z;
  }
}

}  // namespace

surfaceTrace_t R_LocalTrace(const kyVec3& start, const kyVec3& end, float radius, const triSurface_t* tri) {
  return LocalTrace(start, end, radius, tri, tri ? tri->verts : static_cast<const kyDrawVert*>(nullptr));
}

surfaceTrace_t R_LocalTraceShadowVerts(const kyVec3& start, const kyVec3& end, float radius, const triSurface_t* tri) {
  return LocalTrace(start, end, radius, tri, tri ? tri->shadowVerts : static_cast<const shadowCache_t*>(nullptr));
}

const zuDeclSurfaceType* R_SurfaceTypeAtTrace(const surfaceTrace_t& trace, const modelSurface_t& surface, float* colour,
                                              float* st) {
  const kyMaterial* material = surface.material;
  if (!material) {
    return nullptr;
  }
  const triSurface_t* tri = surface.geometry;
  if (!tri) {
    CopyColour(colour, material->GetSurfaceColor());
    if (st) {
      st[0] = st[1] = 0.0f;
    }
    return material->GetSurfaceType();
  }
  const zuDeclSurfaceTypeMap* map = material->GetSurfaceTypeMap();
  const zuSurfaceTypeMap* binaryMap = material->surfaceTypeMap;
  if (map || binaryMap || st) {
    kyVec3 corners[3];
    float cornerST[3][2] = {};
    for (int k = 0; k < 3; k++) {
      const int index = trace.hitIndexes[k];
      if (index < 0 || index >= tri->numVerts) {
        corners[k] = kyVec3(0.0f, 0.0f, 0.0f);  // not a hit on this surface
        continue;
      }
      corners[k] = tri->shadowVerts ? tri->shadowVerts[index].position
                                    : (tri->verts ? tri->verts[index].position : kyVec3(0.0f, 0.0f, 0.0f));
      if (tri->verts) {
        cornerST[k][0] = tri->verts[index].GetTexCoordS();
        cornerST[k][1] = tri->verts[index].GetTexCoordT();
      }
    }
    float coords[2] = {0.5f, 0.5f};
    const kyVec3& n = trace.hitNormal;
    const float area = SignedArea(corners[0], corners[1], corners[2], n);
    if (area != 0.0f) {
      const kyVec3& p = trace.hitPoint;
      const float weights[3] = {SignedArea(p, corners[1], corners[2], n) / area,
                                SignedArea(corners[0], p, corners[2], n) / area,
                                SignedArea(corners[0], corners[1], p, n) / area};
      for (int axis = 0; axis < 2; axis++) {
        coords[axis] = weights[0] * cornerST[0][axis] + weights[1] * cornerST[1][axis] + weights[2] * cornerST[2][axis];
      }
    }
    coords[0] = WrapUnit(coords[0]);
    coords[1] = WrapUnit(coords[1]);
    if (st) {
      st[0] = coords[0], st[1] = coords[1];
    }
    if (map) {
      if (const zuDeclSurfaceType* type = map->GetSurfaceType(coords, colour)) {
        return type;
      }
    } else if (binaryMap) {
      // A binary map answers alone, null included.
      return binaryMap->GetSurfaceType(coords, colour);
    }
  }
  CopyColour(colour, material->GetSurfaceColor());
  return material->GetSurfaceType();
}

// Face planes and tangent space: smoothed, with kept normals, and from dominant triangles.
#include "renderer/trisurf/TriSurfTangents.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "corelib/simd/SIMD.h"
#include "renderer/trisurf/TriSurfSilhouette.h"

// R_DeriveTangents adds a surface's indexes only when it does the smoothed work, not when it
// returns early.
int tr_tangentIndexes = 0;

namespace {

// Normal, first tangent, second tangent of one vertex.
struct tangentAccum_t {
  kyVec3 n;
  kyVec3 t0;
  kyVec3 t1;
};

// Expects c within -1 to 1, as a larger value would not fit 16 bits. 0.5 becomes 16383, the
// fraction being cut off.
int16_t PackComponent(float c) { return static_cast<int16_t>(c * 32767.0f); }

// Rebuilds z from the unit length: the divisor is 32767 squared as a float, and sign bytes 2 and 0
// become +1 and -1. With x and y both 0, sign 2 gives z = 1. Rounding can push r to 0 or below,
// where z is taken as 0 instead of the root of a negative number.
float UnpackZ(const int16_t xy[2], uint8_t sign) {
  const float sx = xy[0], sy = xy[1];
  const float r = 1.0f - (sx * sx + sy * sy) / 1073676288.0f;
  return r > 0.0f ? (static_cast<float>(sign) - 1.0f) * std::sqrt(r) : 0.0f;
}

// Face normals, optional planes, and per-vertex sums of normals and tangents.
void AccumulateTriTangents(const triSurface_t* tri, tangentAccum_t* acc, kyPlane* planes) {
  memset(static_cast<void*>(acc), 0, sizeof(tangentAccum_t) * static_cast<size_t>(tri->numVerts));
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    const int a = tri->indexes[i], b = tri->indexes[i + 1], c = tri->indexes[i + 2];
    const kyDrawVert& va = tri->verts[a];
    const kyDrawVert& vb = tri->verts[b];
    const kyDrawVert& vc = tri->verts[c];
    const kyVec3 d1 = vb.position - va.position;
    const kyVec3 d2 = vc.position - va.position;
    // The order of the operands sets the facing: corners (0,0,0), (1,0,0), (0,1,0) give the normal
    // (0, 0, -1).
    kyVec3 n = d2.Cross(d1);
    n.Normalize();
    if (planes) {
      // The last term makes the plane equation zero at the triangle's corners. It is written
      // before the area test below, so triangles without usable texture coordinates still get a
      // plane.
      planes[i / 3] = kyPlane(n.x, n.y, n.z, -(n * va.position));
    }
    const float sa = va.GetTexCoordS(), ta = va.GetTexCoordT();
    const float ds1 = vb.GetTexCoordS() - sa, dt1 = vb.GetTexCoordT() - ta;
    const float ds2 = vc.GetTexCoordS() - sa, dt2 = vc.GetTexCoordT() - ta;
    const float area = ds1 * dt2 - ds2 * dt1;
    if (std::fabs(area) < TANGENT_AREA_EPSILON) {
      continue;
    }
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    // Only the sign of the area is applied, not a division by it, since the vectors are normalized
    // right after.
    kyVec3 t0 = (d1 * dt2 - d2 * dt1) * sign;
    kyVec3 t1 = (d2 * ds1 - d1 * ds2) * sign;
    t0.Normalize();
    t1.Normalize();
    for (int v : {a, b, c}) {
      acc[v].n += n;
      acc[v].t0 += t0;
      acc[v].t1 += t1;
    }
  }
}

// Removes the part of t that lies along n, which must have unit length for this to be exact. A dot
// product within FLT_EPS counts as perpendicular already.
void Orthogonalize(const kyVec3& n, kyVec3& t) {
  float d = n * t;
  if (std::fabs(d) <= kyMath::FLT_EPS) {
    d = 0.0f;
  }
  t -= n * d;
  t.Normalize();
}

void NormalizeTangentSpace(tangentAccum_t* acc, int count) {
  for (int i = 0; i < count; i++) {
    // Comes first because both calls below rely on a unit normal.
    acc[i].n.Normalize();
    Orthogonalize(acc[i].n, acc[i].t0);
    Orthogonalize(acc[i].n, acc[i].t1);
  }
}

void PackTangentSpace(triSurface_t* tri, const tangentAccum_t* acc) {
  for (int i = 0; i < tri->numVerts; i++) {
    kyDrawVert& v = tri->verts[i];
    R_PackNormal(v, acc[i].n);
    R_PackTangent(v, acc[i].t0);
    // Uses the values as they unpack again, not the exact ones, so the sign matches what
    // R_UnpackBitangent will rebuild from the vertex.
    const kyVec3 cross = R_UnpackNormal(v).Cross(R_UnpackTangent(v));
    v.bitangentSign = cross * acc[i].t1 > 0.0f ? 2 : 0;
  }
}

}  // namespace

kyVec3 R_UnpackNormal(const kyDrawVert& v) {
  return kyVec3(v.packedNormal[0] / 32767.0f, v.packedNormal[1] / 32767.0f, UnpackZ(v.packedNormal, v.normalSign));
}

kyVec3 R_UnpackTangent(const kyDrawVert& v) {
  return kyVec3(v.packedTangent[0] / 32767.0f, v.packedTangent[1] / 32767.0f, UnpackZ(v.packedTangent, v.tangentSign));
}

kyVec3 R_UnpackBitangent(const kyDrawVert& v) {
  const kyVec3 b = R_UnpackNormal(v).Cross(R_UnpackTangent(v));
  return v.bitangentSign == 2 ? b : -b;
}

void R_PackNormal(kyDrawVert& v, const kyVec3& n) {
  v.packedNormal[0] = PackComponent(n.x);
  v.packedNormal[1] = PackComponent(n.y);
  v.normalSign = n.z > 0.0f ? 2 : 0;
}

void R_PackTangent(kyDrawVert& v, const kyVec3& t) {
  v.packedTangent[0] = PackComponent(t.x);
  v.packedTangent[1] = PackComponent(t.y);
  v.tangentSign = t.z > 0.0f ? 2 : 0;
}

void R_DeriveFacePlanes(triSurface_t* tri) {
  if (!tri->facePlanes && tri->numIndexes != 0) {
    R_AllocStaticTriSurfFacePlanes(tri, tri->numIndexes);
  }
  // Reached with no array when there are no indexes or none was allocated; facePlanesValid then
  // keeps its value.
  if (!tri->facePlanes) {
    return;
  }
  if (tri->shadowVerts) {
    kySIMD::activeProcessor->DeriveTriPlanes(tri->facePlanes, tri->shadowVerts, tri->numVerts, tri->indexes,
                                             tri->numIndexes);
  } else {
    kySIMD::activeProcessor->DeriveTriPlanes(tri->facePlanes, tri->verts, tri->numVerts, tri->indexes, tri->numIndexes);
  }
  tri->facePlanesValid = true;
}

// Reads one dominant triangle record for each vertex, so R_DeriveDominantTris must have run for
// the current numVerts.
void R_DeriveUnsmoothedTangents(triSurface_t* tri) {
  if (tri->tangentsValid) {
    return;
  }
  kySIMD::activeProcessor->DeriveUnsmoothedTangents(tri->verts, tri->dominantTris, tri->numVerts);
  tri->tangentsValid = true;
}

void R_DeriveTangents(triSurface_t* tri) {
  if (tri->dominantTris) {
    R_DeriveUnsmoothedTangents(tri);
    return;
  }
  if (tri->tangentsValid) {
    return;
  }
  if (!tri->facePlanes && tri->numIndexes != 0) {
    R_AllocStaticTriSurfFacePlanes(tri, tri->numIndexes);
  }
  std::vector<tangentAccum_t> acc(static_cast<size_t>(tri->numVerts > 0 ? tri->numVerts : 1));
  AccumulateTriTangents(tri, acc.data(), tri->facePlanes);
  // Vertexes split by a texture seam would each sum only their own triangles and show a crease. If
  // vertex 8 is welded to 3, the triangles of both add to entry 3, and the last loop copies that
  // sum to 8. The tangents stay separate for each vertex.
  if (tri->silIndexes && tri->facePlanes) {
    for (int i = 0; i < tri->numVerts; i++) {
      // Clears the unwelded sums AccumulateTriTangents has just made, which would otherwise be
      // counted twice.
      acc[i].n.Zero();
    }
    for (int i = 0; i < tri->numIndexes; i++) {
      acc[tri->silIndexes[i]].n += tri->facePlanes[i / 3].Normal();
    }
    for (int i = 0; i < tri->numIndexes; i++) {
      acc[tri->indexes[i]].n = acc[tri->silIndexes[i]].n;
    }
  }
  NormalizeTangentSpace(acc.data(), tri->numVerts);
  PackTangentSpace(tri, acc.data());
  tri->tangentsValid = true;
  // The planes were filled in the same pass as the sums, so R_DeriveSmoothedNormals can use them
  // as they are.
  tri->facePlanesValid = tri->facePlanes != nullptr;
  tr_tangentIndexes += tri->numIndexes;
}

void R_DeriveTangentsKeepNormals(triSurface_t* tri) {
  std::vector<tangentAccum_t> acc(static_cast<size_t>(tri->numVerts > 0 ? tri->numVerts : 1));
  AccumulateTriTangents(tri, acc.data(), nullptr);
  for (int i = 0; i < tri->numVerts; i++) {
    // Replaces the summed normal, so the tangents are made perpendicular to the one the vertex
    // already had.
    acc[i].n = R_UnpackNormal(tri->verts[i]);
  }
  NormalizeTangentSpace(acc.data(), tri->numVerts);
  PackTangentSpace(tri, acc.data());
  tri->tangentsValid = true;
}

void R_DeriveSmoothedNormals(triSurface_t* tri) {
  if (!tri->facePlanes || !tri->facePlanesValid) {
    R_DeriveFacePlanes(tri);
  }
  if (!tri->silIndexes) {
    R_CreateSilIndexes(tri);
  }
  if (!tri->facePlanes || !tri->silIndexes) {
    return;
  }
  std::vector<kyVec3> sums(static_cast<size_t>(tri->numVerts > 0 ? tri->numVerts : 1), kyVec3(0.0f));
  for (int i = 0; i < tri->numIndexes; i++) {
    sums[tri->silIndexes[i]] += tri->facePlanes[i / 3].Normal();
  }
  // Goes by index, so a vertex no triangle uses keeps its packed normal; a shared vertex is packed
  // repeatedly with the same result.
  for (int i = 0; i < tri->numIndexes; i++) {
    kyVec3 n = sums[tri->silIndexes[i]];
    n.Normalize();
    R_PackNormal(tri->verts[tri->indexes[i]], n);
  }
}

void R_DeriveTangentsForVertexArray(kyDrawVert* verts, int numVerts, const uint16_t* indexes, int numIndexes) {
  triSurface_t tri;
  // Zeroing leaves tangentsValid false and silIndexes null, so the work is done and vertexes at
  // equal positions are not welded.
  memset(static_cast<void*>(&tri), 0, sizeof(tri));
  tri.auxScale = 1.0f;
  tri.verts = verts;
  tri.numVerts = numVerts;
  tri.indexes = const_cast<uint16_t*>(indexes);
  tri.numIndexes = numIndexes;
  R_DeriveTangents(&tri);
  R_FreeStaticTriSurfFacePlanes(&tri);
}

void R_DeriveTangentsForVertexArrayIntIndexes(kyDrawVert* verts, int numVerts, const int32_t* indexes,
                                              int numIndexes) {
  uint16_t* copy = R_AllocTriSurfIndexArray(numIndexes);
  for (int i = 0; i < numIndexes && copy; i++) {
    // Indexes must be below 65536 to survive the narrowing.
    copy[i] = static_cast<uint16_t>(indexes[i]);
  }
  R_DeriveTangentsForVertexArray(verts, numVerts, copy, copy ? numIndexes : 0);
  R_FreeTriSurfIndexArray(copy);
}

void R_ReverseTriangles(triSurface_t* tri) {
  for (int i = 0; i < tri->numVerts; i++) {
    kyDrawVert& v = tri->verts[i];
    const kyVec3 n = R_UnpackNormal(v);
    v.packedNormal[0] = static_cast<int16_t>(-v.packedNormal[0]);
    v.packedNormal[1] = static_cast<int16_t>(-v.packedNormal[1]);
    // Only the sign of z is stored, so negating z means choosing the other byte; a z of 0 takes 0.
    v.normalSign = -n.z > 0.0f ? 2 : 0;
  }
  R_ReverseTriangleWinding(tri);
}

// Swapping two corners is enough: (4, 7, 9) becomes (7, 4, 9). Only indexes change, so face
// planes, silIndexes and edges made earlier still describe the old winding.
void R_ReverseTriangleWinding(triSurface_t* tri) {
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    const uint16_t t = tri->indexes[i];
    tri->indexes[i] = tri->indexes[i + 1];
    tri->indexes[i + 1] = t;
  }
}

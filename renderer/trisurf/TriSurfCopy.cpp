// Copies and merges of triangle surfaces, unused-vertex removal, edge and texture checks.
#include "renderer/trisurf/TriSurfCopy.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "corelib/host/Common.h"
#include "renderer/Material.h"
#include "renderer/trisurf/TriSurfTangents.h"

namespace {

// The largest span of texture coordinates that 4.12 fixed point holds.
constexpr float MAX_ST_SPAN = 15.999756f;

// Sets the counts of to, allocates both arrays and fills them from from. An array the allocation
// left null is skipped, so its memcpy never runs on a null target.
void CopyVertsAndIndexes(triSurface_t* to, const triSurface_t* from) {
  to->numVerts = from->numVerts;
  to->numIndexes = from->numIndexes;
  R_AllocStaticTriSurfVerts(to, from->numVerts);
  R_AllocStaticTriSurfIndexes(to, from->numIndexes);
  if (to->verts) {
    memcpy(static_cast<void*>(to->verts), from->verts, sizeof(kyDrawVert) * static_cast<size_t>(from->numVerts));
  }
  if (to->indexes) {
    memcpy(to->indexes, from->indexes, sizeof(uint16_t) * static_cast<size_t>(from->numIndexes));
  }
}

}  // namespace

// Flags, bounds and derived arrays keep whatever R_AllocStaticTriSurf gave them, so a caller that
// needs them must set or derive them on the copy. R_MergeTriSurfList uses this to get a surface it
// may modify.
triSurface_t* R_CopyStaticTriSurf(const triSurface_t* tri) {
  triSurface_t* copy = R_AllocStaticTriSurf();
  CopyVertsAndIndexes(copy, tri);
  return copy;
}

// The vertexes, indexes, silhouette edges and face planes of first go in front unchanged, and
// those of second follow. Every number in second that points into an array is shifted by what
// first put there. The flags come from first alone.
triSurface_t* R_MergeTriangles(const triSurface_t* first, const triSurface_t* second) {
  // Nothing below joins or renumbers these two arrays, so surfaces that carry them are refused
  // before anything is allocated.
  if (first->dominantTris || second->dominantTris || first->boundsNodes || second->boundsNodes) {
    return nullptr;
  }
  triSurface_t* m = R_AllocStaticTriSurf();
  m->bounds = first->bounds;
  m->deriveNormals = first->deriveNormals;
  m->tangentsValid = first->tangentsValid;
  m->facePlanesValid = first->facePlanesValid;
  m->closedHull = first->closedHull;
  m->sharesDeformInfo = first->sharesDeformInfo;
  m->ownsDeformIndexes = first->ownsDeformIndexes;
  m->foreignAmbientCache = first->foreignAmbientCache;
  m->foreignVerts = first->foreignVerts;
  m->surfaceWord = first->surfaceWord;
  m->surfaceFlags = first->surfaceFlags;
  m->numVerts = first->numVerts + second->numVerts;
  m->numIndexes = first->numIndexes + second->numIndexes;
  m->numSilEdges = first->numSilEdges + second->numSilEdges;
  R_AllocStaticTriSurfVerts(m, m->numVerts);
  R_AllocStaticTriSurfIndexes(m, m->numIndexes);
  R_AllocStaticTriSurfSilEdges(m, m->numSilEdges);
  if (first->numFacePlanes || second->numFacePlanes) {
    // Sets numFacePlanes and clears facePlanesValid; the flag copied from first comes back after.
    R_AllocStaticTriSurfFacePlanes(m, m->numIndexes);
    m->facePlanesValid = first->facePlanesValid;
  }
  if (m->verts) {
    memcpy(static_cast<void*>(m->verts), first->verts, sizeof(kyDrawVert) * static_cast<size_t>(first->numVerts));
    memcpy(static_cast<void*>(m->verts + first->numVerts), second->verts,
           sizeof(kyDrawVert) * static_cast<size_t>(second->numVerts));
  }
  if (m->indexes) {
    memcpy(m->indexes, first->indexes, sizeof(uint16_t) * static_cast<size_t>(first->numIndexes));
    // The vertexes of second start at first->numVerts: if first has 4 vertexes, index 0 of second
    // becomes 4 and index 2 becomes 6.
    for (int i = 0; i < second->numIndexes; i++) {
      m->indexes[first->numIndexes + i] = static_cast<uint16_t>(second->indexes[i] + first->numVerts);
    }
  }
  if (m->silEdges) {
    const int firstTris = first->numIndexes / 3;
    for (int i = 0; i < first->numSilEdges; i++) {
      m->silEdges[i] = first->silEdges[i];
    }
    for (int i = 0; i < second->numSilEdges; i++) {
      // An edge names both triangles and vertexes, so it needs two offsets. If first has 4
      // vertexes and 6 indexes, triangle 0 of second becomes 2 while vertex 0 becomes 4.
      silEdge_t e = second->silEdges[i];
      e.tri1 = static_cast<uint16_t>(e.tri1 + firstTris);
      e.tri2 = static_cast<uint16_t>(e.tri2 + firstTris);
      e.vert1 = static_cast<uint16_t>(e.vert1 + first->numVerts);
      e.vert2 = static_cast<uint16_t>(e.vert2 + first->numVerts);
      m->silEdges[first->numSilEdges + i] = e;
    }
  } else {
    // Without an array the summed count must not stay, or a reader would walk a null pointer.
    m->numSilEdges = 0;
  }
  if (m->facePlanes) {
    // The pointer is tested along with the count, because a surface can have a plane count without
    // holding the array.
    for (int i = 0; i < first->numFacePlanes && first->facePlanes; i++) {
      m->facePlanes[i] = first->facePlanes[i];
    }
    for (int i = 0; i < second->numFacePlanes && second->facePlanes; i++) {
      // The room was sized from the merged index count, not from the two plane counts, so each
      // write is checked against it.
      if (first->numFacePlanes + i < m->numFacePlanes) {
        m->facePlanes[first->numFacePlanes + i] = second->facePlanes[i];
      }
    }
  }
  return m;
}

// Sums the counts first so that each array is allocated once, then appends the surfaces in list
// order. Only vertexes and indexes are carried over; a count of zero gives a surface with both
// counts zero.
triSurface_t* R_MergeTriSurfList(const triSurface_t* const* surfaces, int count) {
  triSurface_t* m = R_AllocStaticTriSurf();
  for (int i = 0; i < count; i++) {
    m->numVerts += surfaces[i]->numVerts;
    m->numIndexes += surfaces[i]->numIndexes;
  }
  R_AllocStaticTriSurfVerts(m, m->numVerts);
  R_AllocStaticTriSurfIndexes(m, m->numIndexes);
  int verts = 0, indexes = 0;
  for (int i = 0; i < count; i++) {
    const triSurface_t* src = surfaces[i];
    triSurface_t* derived = nullptr;
    // The merged surface does not take over deriveNormals, so the tangents have to be in the
    // vertexes before they are copied. The source is const, hence the work on a temporary copy.
    if (src->deriveNormals) {
      derived = R_CopyStaticTriSurf(src);
      R_DeriveTangents(derived);
      src = derived;
    }
    if (m->verts && src->verts) {
      memcpy(static_cast<void*>(m->verts + verts), src->verts, sizeof(kyDrawVert) * static_cast<size_t>(src->numVerts));
    }
    for (int k = 0; k < src->numIndexes && m->indexes; k++) {
      // verts is the number of vertexes already appended. With surfaces of 4, 3 and 5 vertexes the
      // shifts are 0, 4 and 7.
      m->indexes[indexes + k] = static_cast<uint16_t>(src->indexes[k] + verts);
    }
    verts += src->numVerts;
    indexes += src->numIndexes;
    // src may point at derived, so it is released only after the last use of src in this round.
    R_FreeStaticTriSurf(derived);
  }
  return m;
}

// Unlike R_MergeTriangles this accepts surfaces with dominant triangles or a bounds tree, but
// carries over no silhouette edges or face planes.
triSurface_t* R_MergeTwoTriSurfs(const triSurface_t* first, const triSurface_t* second) {
  const triSurface_t* list[2] = {first, second};
  return R_MergeTriSurfList(list, 2);
}

// Works in place in three passes: mark the used vertexes, turn the marks into new numbers, then
// rewrite the indexes and close the gaps. The remaining vertexes keep their relative order. The
// arrays are not reallocated; only numVerts shrinks.
void R_RemoveUnusedVerts(triSurface_t* tri) {
  std::vector<int32_t> mark(static_cast<size_t>(tri->numVerts), 0);
  for (int i = 0; i < tri->numIndexes; i++) {
    if (tri->indexes[i] >= tri->numVerts || (tri->silIndexes && tri->silIndexes[i] >= tri->numVerts)) {
      common->Error("R_RemoveUnusedVerts: bad index");
    }
    mark[tri->indexes[i]] = 1;
    if (tri->silIndexes) {
      mark[tri->silIndexes[i]] = 1;
    }
  }
  int used = 0;
  for (int i = 0; i < tri->numVerts; i++) {
    if (mark[i]) {
      // The new number is stored plus one so that zero still means unused. Marks 1 0 1 1 become 1
      // 0 2 3, which gives the new vertex numbers 0, 2 to 1, and 3 to 2.
      mark[i] = ++used;
    }
  }
  // With every vertex in use the numbering would map each one to itself.
  if (used == tri->numVerts) {
    return;
  }
  for (int i = 0; i < tri->numIndexes; i++) {
    tri->indexes[i] = static_cast<uint16_t>(mark[tri->indexes[i]] - 1);
    if (tri->silIndexes) {
      tri->silIndexes[i] = static_cast<uint16_t>(mark[tri->silIndexes[i]] - 1);
    }
  }
  // A new number is never above the old one, so going upwards overwrites only vertexes that were
  // already moved or dropped.
  for (int i = 0; i < tri->numVerts; i++) {
    if (mark[i]) {
      tri->verts[mark[i] - 1] = tri->verts[i];
    }
  }
  tri->numVerts = used;
}

// Files each triangle side under its smaller vertex and allows one triangle for each direction of
// travel. Two neighbours with matching winding run along their common edge in opposite directions
// and so take different slots. The indexes must already be below numVerts, since they address
// heads directly.
bool R_ValidateSurfaceEdges(const triSurface_t* tri) {
  if (tri->numVerts == 0 || tri->numIndexes == 0) {
    common->Warning("Empty surface");
    return false;
  }
  struct edge_t {
    int v[2];
    int tris[2];
    int next;  // next edge with the same smaller vertex
  };
  // Index 0 therefore ends a chain, which lets heads and next start out as zero. Edges are linked
  // by index because push_back may move the array.
  std::vector<edge_t> edges(1);  // entry 0 is reserved
  std::vector<int> heads(static_cast<size_t>(tri->numVerts), 0);
  std::vector<uint8_t> warned(static_cast<size_t>(tri->numVerts), 0);
  bool valid = true;
  for (int t = 0; t * 3 < tri->numIndexes; t++) {
    for (int k = 0; k < 3; k++) {
      const int from = tri->indexes[t * 3 + k], to = tri->indexes[t * 3 + (k + 1) % 3];
      const int lo = from < to ? from : to, hi = from < to ? to : from;
      int e = heads[lo];
      while (e && edges[e].v[1] != hi) {
        e = edges[e].next;
      }
      if (!e) {
        edges.push_back(edge_t{{lo, hi}, {-1, -1}, heads[lo]});
        e = static_cast<int>(edges.size()) - 1;
        heads[lo] = e;
      }
      // For triangle 0 1 2 the sides 0-1 and 1-2 run upwards and take slot 0, while 2-0 runs
      // downwards and takes slot 1 of edge 0-2.
      const int slot = from < to ? 0 : 1;
      if (edges[e].tris[slot] != -1) {
        valid = false;
        // One warning for each smaller vertex keeps a badly joined spot from flooding the log; the
        // result is false either way.
        if (!warned[lo]) {
          warned[lo] = 1;
          common->Warning("Surface has an edge shared by more than two triangles at xyz ( %s ).",
                          tri->verts[lo].position.ToString(2));
        }
      }
      edges[e].tris[slot] = t;
    }
  }
  return valid;
}

bool R_ValidateTexCoordExtents(const kyMaterial* material, const triSurface_t* tri) {
  if (tri->numVerts == 0 || tri->numIndexes == 0) {
    common->Warning("Empty surface");
    return false;
  }
  // A material without stages and without a gui passes whatever its coordinates are. A null
  // material is still measured.
  if (material && material->GetNumStages() == 0 && !material->HasGui()) {
    return true;
  }
  float minS = tri->verts[0].GetTexCoordS(), maxS = minS;
  float minT = tri->verts[0].GetTexCoordT(), maxT = minT;
  for (int i = 1; i < tri->numVerts; i++) {
    const float s = tri->verts[i].GetTexCoordS(), t = tri->verts[i].GetTexCoordT();
    minS = s < minS ? s : minS, maxS = s > maxS ? s : maxS;
    minT = t < minT ? t : minT, maxT = t > maxT ? t : maxT;
  }
  const float spanS = maxS - minS, spanT = maxT - minT;
  // The span counts, not the position: coordinates from 100 to 110 pass, while 0 to 16 fails.
  if (spanS > MAX_ST_SPAN || spanT > MAX_ST_SPAN) {
    common->Warning("Surface (%s) has st extents over 16 units [%f:%f].", material ? material->GetName() : "", spanS,
                    spanT);
    return false;
  }
  return true;
}

// The density of a triangle is the square root of its texture area over the square root of its
// world area. A right triangle with legs of 64 units and one full texture along each leg gives
// 1/64. The average counts each triangle equally, whatever its size; without a measurable triangle
// all three results stay zero.
void R_TriSurfTexelDensity(const triSurface_t* tri, float& min, float& average, float& max) {
  min = average = max = 0.0f;
  float sum = 0.0f;
  int count = 0;
  for (int t = 0; t * 3 < tri->numIndexes; t++) {
    const kyDrawVert& a = tri->verts[tri->indexes[t * 3]];
    const kyDrawVert& b = tri->verts[tri->indexes[t * 3 + 1]];
    const kyDrawVert& c = tri->verts[tri->indexes[t * 3 + 2]];
    const float world = (b.position - a.position).Cross(c.position - a.position).Length() * 0.5f;
    // Written as a negation so that a NaN area is skipped as well as a zero one, which would
    // divide by zero below.
    if (!(world > 0.0f)) {
      continue;
    }
    const float ds1 = b.GetTexCoordS() - a.GetTexCoordS(), dt1 = b.GetTexCoordT() - a.GetTexCoordT();
    const float ds2 = c.GetTexCoordS() - a.GetTexCoordS(), dt2 = c.GetTexCoordT() - a.GetTexCoordT();
    const float texture = std::fabs(ds1 * dt2 - dt1 * ds2) * 0.5f;
    const float density = std::sqrt(texture) / std::sqrt(world);
    if (count == 0) {
      min = max = density;
    } else {
      min = density < min ? density : min;
      max = density > max ? density : max;
    }
    sum += density;
    count++;
  }
  if (count) {
    average = sum / count;
  }
}

// Finishing a LightWave layer after its file is read: bounds, surfaces for the polygons' tags,
// face and smoothed vertex normals, and the links from points and polygon corners to vertex maps.
#include <cmath>
#include <cstring>

#include "corelib/memory/Heap.h"
#include "corelib/text/Str.h"
#include "renderer/model/lwo/LWOReaders.h"

namespace {

// Compared with squared lengths, so it corresponds to a length of about 0.000345.
constexpr float NORMAL_EPSILON = 1.1920929e-7f;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Null names (empty strings in the file) are the empty name.
bool SameName(const char* a, const char* b) { return kyStr::Compare(a ? a : "", b ? b : "") == 0; }

// Null means that memory ran out. A new surface joins the list and the count only once it is
// complete, so a failure leaves both as they were.
lwoSurface_t* FindOrMakeSurface(const char* name, lwoSurface_t** surfaces, int* numSurfaces) {
  for (lwoSurface_t* s = *surfaces; s; s = s->next) {
    if (SameName(s->name, name)) return s;
  }
  lwoSurface_t* surf = lwMakeDefaultSurface();
  if (!surf) return nullptr;
  if (name && name[0]) {
    surf->name = Mem_CopyString(name);
    if (!surf->name) {
      lwReleaseSurface(surf);
      return nullptr;
    }
  }
  lwChainAppend(surfaces, surf);
  (*numSurfaces)++;
  return surf;
}

// Allocates one link list per element and fills it with every (map, entry) that `owner` gives an
// element for; owner returns -1 for entries it ignores.
template <typename Owner>
lwoMapLinks_t* BuildLinks(int numElements, lwoVertexMap_t* vmaps, int perFace, Owner owner) {
  // The maps are walked twice, first to count the links of each element and then to store them, so
  // owner must give the same answers both times.
  lwoMapLinks_t* links = static_cast<lwoMapLinks_t*>(Mem_ClearedAlloc(static_cast<int>(sizeof(lwoMapLinks_t)) * numElements));
  if (!links) return nullptr;
  for (lwoVertexMap_t* m = vmaps; m; m = m->next) {
    if (m->perFace != perFace) continue;
    for (int i = 0; i < m->numCorners; i++) {
      const int e = owner(m, i);
      if (e >= 0) links[e].count++;
    }
  }
  for (int e = 0; e < numElements; e++) {
    // Elements without links keep null refs and a count of 0.
    if (links[e].count == 0) continue;
    links[e].refs = static_cast<lwoMapLink_t*>(Mem_Alloc(static_cast<int>(sizeof(lwoMapLink_t)) * links[e].count));
    if (!links[e].refs) {
      // Only the elements before e can hold a list at this point; the clearing left the rest null.
      for (int k = 0; k < e; k++) Mem_Free(links[k].refs);
      Mem_Free(links);
      return nullptr;
    }
    // The count starts over as the fill position and is back at its full value after the second
    // walk.
    links[e].count = 0;
  }
  for (lwoVertexMap_t* m = vmaps; m; m = m->next) {
    if (m->perFace != perFace) continue;
    for (int i = 0; i < m->numCorners; i++) {
      const int e = owner(m, i);
      // A link points at the map and does not copy it, so the maps must outlive the links.
      if (e >= 0) links[e].refs[links[e].count++] = lwoMapLink_t{m, i};
    }
  }
  return links;
}

// Lets the two link builders finish without allocating anything when there are no maps of their
// kind.
bool HasMaps(const lwoVertexMap_t* vmaps, int perFace) {
  for (; vmaps; vmaps = vmaps->next) {
    if (vmaps->perFace == perFace) return true;
  }
  return false;
}

}  // namespace

// Entries 0..2 hold the minimum and 3..5 the maximum of the three axes. A layer without points
// keeps its box as it is.
void lwComputeLayerBounds(const lwoPointTable_t* points, float bbox[6]) {
  if (points->count == 0) return;
  for (int i = 0; i < 6; i++) {
    // A single nonzero entry means that the box is already set and must be kept; only six zeros
    // count as missing.
    if (bbox[i] != 0.0f) return;
  }
  for (int a = 0; a < 3; a++) {
    // The box starts inside out, so the first point replaces both ends on each axis.
    bbox[a] = 1e20f;
    bbox[a + 3] = -1e20f;
  }
  for (int i = 0; i < points->count; i++) {
    for (int a = 0; a < 3; a++) {
      if (bbox[a] > points->pos[i][a]) bbox[a] = points->pos[i][a];
      if (bbox[a + 3] < points->pos[i][a]) bbox[a + 3] = points->pos[i][a];
    }
  }
}

// Returns 0 when a polygon names a tag that does not exist or memory runs out. Surfaces added
// before that stay in the object's list.
int lwBindPolygonSurfaces(lwoPolygonTable_t* polygons, const lwoTagTable_t* tags, lwoSurface_t** surfaces,
                          int* numSurfaces) {
  if (polygons->count == 0) return 1;
  // Without tags every polygon must still name tag 0: they share one surface without a name.
  if (tags->count == 0) {
    lwoSurface_t* surf = nullptr;
    for (int i = 0; i < polygons->count; i++) {
      if (polygons->pol[i].tagIndex != 0) return 0;
      // The shared surface is looked up or made at the first polygon and reused for the others.
      if (!surf && !(surf = FindOrMakeSurface(nullptr, surfaces, numSurfaces))) return 0;
      polygons->pol[i].surf = surf;
    }
    return 1;
  }
  // One entry per tag, so that surface names are compared once per tag and not once per polygon.
  lwoSurface_t** table = static_cast<lwoSurface_t**>(Mem_ClearedAlloc(static_cast<int>(sizeof(lwoSurface_t*)) * tags->count));
  if (!table) return 0;
  for (int t = 0; t < tags->count; t++) {
    // The first surface with a matching name wins.
    for (lwoSurface_t* s = *surfaces; s && !table[t]; s = s->next) {
      if (SameName(s->name, tags->tag[t])) table[t] = s;
    }
  }
  for (int i = 0; i < polygons->count; i++) {
    const int t = polygons->pol[i].tagIndex;
    if (t < 0 || t >= tags->count) {
      Mem_Free(table);
      return 0;
    }
    // A surface is made only for a tag that a polygon really uses. The lookup searches the list
    // again, so two tags with the same name end up with one surface.
    if (!table[t] && !(table[t] = FindOrMakeSurface(tags->tag[t], surfaces, numSurfaces))) {
      Mem_Free(table);
      return 0;
    }
    polygons->pol[i].surf = table[t];
  }
  Mem_Free(table);
  return 1;
}

// Builds the reverse of the corner list, the polygons around each point, by counting, dividing up
// one pool and filling it. Every corner index must already lie within the points, as it is used
// here unchecked.
int lwBuildPointPolygonRefs(lwoPointTable_t* points, const lwoPolygonTable_t* polygons) {
  if (points->count == 0) return 1;
  points->pols = static_cast<lwoPointFaces_t*>(Mem_ClearedAlloc(static_cast<int>(sizeof(lwoPointFaces_t)) * points->count));
  if (!points->pols) return 0;
  for (int i = 0; i < polygons->cornerCount; i++) points->pols[polygons->vert[i].index].numFaces++;
  if (polygons->cornerCount == 0) return 1;
  // Each corner adds exactly one entry, so cornerCount is the size of all the lists together.
  points->polPool = static_cast<int*>(Mem_Alloc(static_cast<int>(sizeof(int)) * polygons->cornerCount));
  if (!points->polPool) return 0;
  int at = 0;
  for (int i = 0; i < points->count; i++) {
    lwoPointFaces_t& pf = points->pols[i];
    if (pf.numFaces == 0) continue;
    // Lists lie back to back: counts of 2, 0 and 3 put the first at 0 and the third at 2, and the
    // point without polygons keeps a null list.
    pf.pol = points->polPool + at;
    at += pf.numFaces;
    // Reset to serve as the fill position in the loop below, which counts it up again.
    pf.numFaces = 0;
  }
  for (int k = 0; k < polygons->count; k++) {
    const lwoFace_t& face = polygons->pol[k];
    for (int v = 0; v < face.numCorners; v++) {
      lwoPointFaces_t& pf = points->pols[polygons->vert[face.firstVert + v].index];
      pf.pol[pf.numFaces++] = k;
    }
  }
  return 1;
}

// The normal is the cross product of the edges from the first corner to its neighbours, the second
// and the last corner. Corners at (0,0,0), (1,0,0) and (0,1,0) give (0,0,1); reversing their order
// flips it.
void lwGetPolyNormals(const lwoPointTable_t* points, lwoPolygonTable_t* polygons) {
  for (int i = 0; i < polygons->count; i++) {
    lwoFace_t& face = polygons->pol[i];
    // Points and lines span no plane and keep the normal they have.
    if (face.numCorners < 3) continue;
    const float* p0 = points->pos[polygons->vert[face.firstVert].index];
    const float* p1 = points->pos[polygons->vert[face.firstVert + 1].index];
    const float* pn = points->pos[polygons->vert[face.firstVert + face.numCorners - 1].index];
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {pn[0] - p0[0], pn[1] - p0[1], pn[2] - p0[2]};
    face.norm[0] = e1[1] * e2[2] - e1[2] * e2[1];
    face.norm[1] = e1[2] * e2[0] - e1[0] * e2[2];
    face.norm[2] = e1[0] * e2[1] - e1[1] * e2[0];
    const float squared = Dot(face.norm, face.norm);
    if (squared < NORMAL_EPSILON) {
      lwWarn("lwGetPolyNormals : '%s' : degenerate triangle at ( %f %f %f )", lwGetReadName(), p0[0], p0[1], p0[2]);
      // The tiny vector stays unnormalised, since dividing by a length near zero would blow it up.
      continue;
    }
    const float inverse = 1.0f / std::sqrt(squared);
    for (float& n : face.norm) n *= inverse;
  }
}

// Needs the surfaces bound, the point-to-polygon lists built and the face normals computed, in any
// order among the first two but all before this call.
void lwGetVertNormals(const lwoPointTable_t* points, lwoPolygonTable_t* polygons) {
  for (int j = 0; j < polygons->count; j++) {
    const lwoFace_t& face = polygons->pol[j];
    for (int n = 0; n < face.numCorners; n++) {
      lwoCorner_t& corner = polygons->vert[face.firstVert + n];
      // Every corner starts with its face's normal, and on a surface without smoothing that is the
      // final one.
      std::memcpy(corner.norm, face.norm, sizeof(corner.norm));
      if (face.surf->smooth <= 0.0f) continue;
      const lwoPointFaces_t& pf = points->pols[corner.index];
      for (int g = 0; g < pf.numFaces; g++) {
        const lwoFace_t& other = polygons->pol[pf.pol[g]];
        // The polygon itself is skipped because its normal is already in the sum; other smoothing
        // groups keep a hard edge.
        if (pf.pol[g] == j || other.smoothingGroup != face.smoothingGroup) continue;
        // A larger dot product means a smaller angle, so a neighbour counts only when its angle is
        // below the surface's limit. With a limit of 89.5 degrees smoothCos is about 0.0087, and a
        // face at a right angle, with a dot product of 0, is left out.
        if (face.surf->smoothCos >= Dot(face.norm, other.norm)) continue;
        for (int a = 0; a < 3; a++) corner.norm[a] += other.norm[a];
      }
      const float squared = Dot(corner.norm, corner.norm);
      // Normals that point opposite ways can cancel out, which leaves no direction to normalise.
      if (squared < NORMAL_EPSILON) {
        lwWarn("lwGetVertNormals : '%s' : degenerate vertex normal", lwGetReadName());
        continue;
      }
      const float inverse = 1.0f / std::sqrt(squared);
      for (float& c : corner.norm) c *= inverse;
    }
  }
}

int lwBuildPointMapRefs(lwoPointTable_t* points, lwoVertexMap_t* vmaps) {
  // Having nothing to link is a success, and no link table is made.
  if (!HasMaps(vmaps, 0) || points->count == 0) return 1;
  points->vmaps = BuildLinks(points->count, vmaps, 0, [](const lwoVertexMap_t* m, int i) { return m->pointIndexes[i]; });
  return points->vmaps ? 1 : 0;
}

int lwBuildCornerMapRefs(lwoPolygonTable_t* polygons, lwoVertexMap_t* vmaps) {
  if (!HasMaps(vmaps, 1) || polygons->cornerCount == 0) return 1;
  polygons->vmaps = BuildLinks(polygons->cornerCount, vmaps, 1, [polygons](const lwoVertexMap_t* m, int i) {
    // A per-face entry names a polygon and a point; the corner it belongs to is found by searching
    // that polygon for the point. An entry whose point is not in the polygon gets -1 and is
    // dropped.
    const lwoFace_t& face = polygons->pol[m->faceIndexes[i]];
    for (int v = 0; v < face.numCorners; v++) {
      if (polygons->vert[face.firstVert + v].index == m->pointIndexes[i]) return face.firstVert + v;
    }
    return -1;
  });
  return polygons->vmaps ? 1 : 0;
}

// The order is fixed: vertex normals read the surface's smoothing, the lists of polygons around
// each point and the face normals, so all three come first.
int lwFinishLayer(lwoLayer_t* layer, lwoModel_t* object, bool withMaps) {
  lwComputeLayerBounds(&layer->point, layer->bbox);
  if (!lwBindPolygonSurfaces(&layer->polygon, &object->tags, &object->surf, &object->numSurfaces) ||
      !lwBuildPointPolygonRefs(&layer->point, &layer->polygon)) {
    return 0;
  }
  lwGetPolyNormals(&layer->point, &layer->polygon);
  lwGetVertNormals(&layer->point, &layer->polygon);
  // The lists served only the vertex normals, so they are released before the map links are built.
  lwReleasePointPolygonRefs(&layer->point);
  if (!withMaps) return 1;
  return lwBuildPointMapRefs(&layer->point, layer->vmap) && lwBuildCornerMapRefs(&layer->polygon, layer->vmap);
}

// Finishing a built collision model: texture mappings, merging of coplanar neighbours of one
// primitive, internal edges and edge normals, and compaction of every array to its exact size.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "renderer/Material.h"

namespace {

// Drops the 32-bit edge and vertex numbers held beside the 16-bit ones while a model is built.
// maxWidePolygonEdges has to return to 0 along with the pointer, because CopyPolygonToModel
// compares it with maxPolygonEdges to decide whether the wide array must grow.
void FreeWideNumbers(kyCollisionModelLocal* model) {
  Mem_Free(model->wideEdgeVertices);
  model->wideEdgeVertices = nullptr;
  Mem_Free(model->widePolygonEdges);
  model->widePolygonEdges = nullptr;
  model->maxWidePolygonEdges = 0;
}

// The two world coordinates other than the polygon's dominant normal axis.
void Project(const kyVec3& normal, const kyVec3& p, float& a, float& b) {
  const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  // Dropping the largest normal component keeps the projection from collapsing to a line. On equal
  // components x wins over y and y over z, so a normal of (0.7, 0.7, 0) projects to y and z. The
  // points of one mapping must be projected with the same normal, or their coordinates would not
  // belong together.
  if (ax >= ay && ax >= az) {
    a = p.y;
    b = p.z;
  } else if (ay >= az) {
    a = p.z;
    b = p.x;
  } else {
    a = p.x;
    b = p.y;
  }
}

template <typename T>
T* ExactCopy(T* old, int count) {
  // The old array is owned by this call and is freed on both paths, so the caller must overwrite
  // its pointer with the result. A count of zero gives null instead of an empty block.
  if (count <= 0) {
    Mem_Free(old);
    return nullptr;
  }
  T* fresh = static_cast<T*>(Mem_Alloc(count * static_cast<int>(sizeof(T))));
  std::memcpy(static_cast<void*>(fresh), old, sizeof(T) * static_cast<size_t>(count));
  Mem_Free(old);
  return fresh;
}

template <typename T>
T* ExactCopyAligned(T* old, int count, int alignment) {
  // Same ownership rule as ExactCopy, for blocks that come from Mem_AllocAligned; those have to go
  // back through Mem_FreeAligned, so the two helpers cannot be swapped.
  T* fresh = count > 0 ? static_cast<T*>(Mem_AllocAligned(count * static_cast<int>(sizeof(T)), alignment)) : nullptr;
  if (count > 0) std::memcpy(static_cast<void*>(fresh), old, sizeof(T) * static_cast<size_t>(count));
  Mem_FreeAligned(old);
  return fresh;
}

// Every node of the tree, without recursion.
template <typename Visit>
void ForEachNode(collisionNode_t* root, const Visit& visit) {
  std::vector<collisionNode_t*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    collisionNode_t* node = stack.back();
    stack.pop_back();
    visit(node);
    if (node->planeType != -1) {
      // Child 1 is pushed first so that child 0 is popped next, which visits a node before its
      // children and the child 0 side before the child 1 side. The children are read after the
      // visit, so a visitor must leave them valid.
      stack.push_back(node->children[1]);
      stack.push_back(node->children[0]);
    }
  }
}

}  // namespace

// Solves the linear map from a point on the polygon's plane to its texture coordinates, with s =
// m0*a + m2*b + offset and t = m1*a + m3*b + offset, where a and b come from Project. The identity
// is stored first, so each early return leaves a defined mapping.
void kyCollisionModelManagerLocal::ComputePolygonTexMatrix(kyCollisionModelLocal* model, collisionPolygon_t& polygon) {
  polygon.texMatrix[0] = 1.0f;
  polygon.texMatrix[1] = 0.0f;
  polygon.texMatrix[2] = 0.0f;
  polygon.texMatrix[3] = 1.0f;
  polygon.texOffset[0] = polygon.texOffset[1] = 0;
  if (!model->vertexTexCoords || polygon.numEdges < 2) return;
  const int16_t* e = model->PolygonEdges(polygon);
  const int p0 = model->EdgeStartVertex(e[0]);
  // A negated edge number means the same edge run backwards, so its start vertex is the end of the
  // original.
  const int p1 = model->EdgeStartVertex(-e[0]);
  int p2 = -1;
  for (int i = 1; i < polygon.numEdges && p2 < 0; i++) {
    // The third mapping point must be joined to p0 by another edge; a repeat of the first edge in
    // either direction would only give p1 again.
    if (std::abs(e[i]) == std::abs(e[0])) continue;
    const collisionEdge_t& edge = model->edges[std::abs(e[i])];
    if (edge.vertexNum[0] == p0) p2 = edge.vertexNum[1];
    else if (edge.vertexNum[1] == p0) p2 = edge.vertexNum[0];
  }
  if (p2 < 0) return;
  const kyVec3& n = polygon.plane.Normal();
  float a0, b0, a1, b1, a2, b2;
  Project(n, model->vertices[p0], a0, b0);
  Project(n, model->vertices[p1], a1, b1);
  Project(n, model->vertices[p2], a2, b2);
  const float d1a = a1 - a0, d1b = b1 - b0, d2a = a2 - a0, d2b = b2 - b0;
  const float* st = model->vertexTexCoords;
  const float s0 = st[p0 * 2], t0 = st[p0 * 2 + 1];
  const float ds1 = st[p1 * 2] - s0, dt1 = st[p1 * 2 + 1] - t0;
  const float ds2 = st[p2 * 2] - s0, dt2 = st[p2 * 2 + 1] - t0;
  // Cramer's rule on the two projected edge vectors. For points (0,0), (64,0) and (0,64) with
  // coordinates (0,0), (1,0) and (0,1), det is 4096 and m0 is 64 / 4096 = 1/64, so s grows by one
  // every 64 units along a.
  const float det = d1a * d2b - d2a * d1b;
  // Collinear mapping points leave the identity.
  if (det == 0.0f) return;
  const float m0 = (ds1 * d2b - ds2 * d1b) / det;
  const float m2 = (ds2 * d1a - ds1 * d2a) / det;
  const float m1 = (dt1 * d2b - dt2 * d1b) / det;
  const float m3 = (dt2 * d1a - dt1 * d2a) / det;
  const float sOff = s0 - m0 * a0 - m2 * b0;
  const float tOff = t0 - m1 * a0 - m3 * b0;
  polygon.texMatrix[0] = m0;
  polygon.texMatrix[1] = m1;
  polygon.texMatrix[2] = m2;
  polygon.texMatrix[3] = m3;
  // Only the fractional part is kept, in steps of 1/65536, because whole repeats of a texture look
  // the same. An offset of -0.25 becomes 0.75 and is stored as 49152.
  polygon.texOffset[0] = static_cast<uint16_t>(static_cast<int>((sOff - std::floor(sOff)) * 65536.0f));
  polygon.texOffset[1] = static_cast<uint16_t>(static_cast<int>((tOff - std::floor(tOff)) * 65536.0f));
}

// Runs the finishing passes in an order they depend on: mappings are computed before merging
// compares them, merging comes before the internal edge and normal passes so they see the final
// polygons, and compaction follows once user counts are settled. False means the model was refused
// before anything in it changed; the caller still owns it and has to dispose of it.
bool kyCollisionModelManagerLocal::FinalizeModel(kyCollisionModelLocal* model) {
  // Edge 0 is a reserved entry that no polygon uses, so the array may hold one more than the edge
  // limit, and the warning prints numEdges - 1.
  if (model->numVertices > CM_MAX_MODEL_VERTICES || model->numEdges > CM_MAX_MODEL_EDGES + 1) {
    common->Warning("kyCollisionModelManagerLocal::FinalizeModel: model %s has %d vertices and %d edges, more than "
                    "a model holds (%d and %d); it is not kept",
                    model->name.c_str(), model->numVertices, model->numEdges - 1, CM_MAX_MODEL_VERTICES,
                    CM_MAX_MODEL_EDGES);
    return false;
  }
  if (!mainQuery) Init();
  // Within the limits the 16-bit numbers are exact.
  FreeWideNumbers(model);
  // A model without a tree gets a single leaf as root; planeType -1 is what marks a leaf in the
  // tree walks here.
  if (!model->node) {
    model->node = AllocNode(model, 8);
    model->node->planeType = -1;
  }
  for (int i = 0; i < model->numPolygons; i++) ComputePolygonTexMatrix(model, model->polygons[i]);
  GrowCheckCache(mainQuery->checkCache, *model);
  // A polygon counts as visited when its stamp equals checkCount. Moving the count on before each
  // pass makes the stamps of the previous pass stale without clearing the array.
  NextCheckCount(mainQuery->checkCache);
  MergeSubtreePolygons(model, model->node);
  FreeWideNumbers(model);
  NextCheckCount(mainQuery->checkCache);
  FindInternalEdges(model, model->node);
  NextCheckCount(mainQuery->checkCache);
  ComputeEdgeNormals(model, model->node);
  CompactModelArrays(model);
  // Freed only now, since merging reads the texture coordinates and compaction renumbers them
  // together with the vertexes. From here on the mapping lives in texMatrix and texOffset.
  Mem_Free(model->vertexTexCoords);
  model->vertexTexCoords = nullptr;
  ComputeModelBounds(model, model->bounds, model->node);
  model->contents = TreeContents(model, model->node);
  // The tree builder does not count its nodes; the statistics and the files do.
  model->numNodes = 0;
  ForEachNode(model->node, [&](collisionNode_t*) { model->numNodes++; });
  model->ComputeUsedMemory();
  GrowCheckCache(mainQuery->checkCache, *model);
  // Last, once nothing changes the model any more.
  PackPolygonRefs(model);
  return true;
}

// Tries each polygon referenced below this node against the whole model, recursing into child 1
// and looping on into child 0. The search starts at model->node because a mergeable neighbour may
// be referenced from a different leaf.
void kyCollisionModelManagerLocal::MergeSubtreePolygons(kyCollisionModelLocal* model, collisionNode_t* node) {
  collisionCheckCache_t& cache = mainQuery->checkCache;
  while (node) {
    for (collisionRef_t* ref = node->polygons; ref;) {
      const int p = ref->index;
      // A polygon can be referenced by several nodes; the stamp keeps it from being tried again at
      // each of them.
      if (cache.polygonStamp[p] == cache.checkCount) {
        ref = ref->next;
        continue;
      }
      cache.polygonStamp[p] = cache.checkCount;
      if (MergePolygonIntoTree(model, model->node, p)) {
        // A merge adds a polygon, so the stamp array has to cover its number before the loop looks
        // at it. The reference list has been changed as well, so the walk restarts at its head:
        // stamped polygons are skipped quickly, while the merged one can be tried against further
        // neighbours.
        GrowCheckCache(cache, *model);
        ref = node->polygons;
      } else {
        ref = ref->next;
      }
    }
    if (node->planeType == -1) return;
    MergeSubtreePolygons(model, node->children[1]);
    node = node->children[0];
  }
}

// Looks for one partner for p, going only into nodes its bounds reach, and stops at the first
// success. Polygons of different primitives are not joined even when they are coplanar.
bool kyCollisionModelManagerLocal::MergePolygonIntoTree(kyCollisionModelLocal* model, collisionNode_t* node, int p) {
  while (node) {
    for (collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
      const int q = ref->index;
      if (q == p || model->polygons[q].primitiveNum != model->polygons[p].primitiveNum) continue;
      const int merged = MergePolygonPair(model, p, q);
      if (merged < 0) continue;
      model->numMergedPolygons++;
      ReplacePolygonRefs(model, model->node, p, q, merged);
      // Both old polygons give up their edges and are marked dead by numEdges 0, which
      // MergePolygonPair rejects and CompactModelArrays removes. The merged polygon has already
      // counted itself as a user of the edges it kept, so those do not fall to zero; an edge
      // shared by just these two goes from 2 to 0 and is dropped in compaction.
      for (int which : {p, q}) {
        collisionPolygon_t& old = model->polygons[which];
        for (int i = 0; i < old.numEdges; i++) model->edges[std::abs(model->PolygonEdges(old)[i])].numUsers--;
        old.numEdges = 0;
      }
      return true;
    }
    if (node->planeType == -1) return false;
    const int a = node->planeType;
    const kyBoundsShort& b = model->polygons[p].bounds;
    // Bounds that touch the plane count as straddling, so both children are searched and a
    // neighbour lying right on the split is not missed.
    if (b.b[0][a] > node->planeDist) {
      node = node->children[0];
    } else if (b.b[1][a] < node->planeDist) {
      node = node->children[1];
    } else {
      if (MergePolygonIntoTree(model, node->children[1], p)) return true;
      node = node->children[0];
    }
  }
  return false;
}

// Joins two polygons along their common run of edges and returns the number of the new polygon, or
// -1. The cheap tests on contents, plane and bounds come first. The old polygons stay intact; the
// caller replaces their references and retires them.
int kyCollisionModelManagerLocal::MergePolygonPair(kyCollisionModelLocal* model, int p1n, int p2n) {
  const collisionPolygon_t& p1 = model->polygons[p1n];
  const collisionPolygon_t& p2 = model->polygons[p2n];
  if (p1.numEdges == 0 || p2.numEdges == 0) return -1;
  if (p1.material != p2.material || p1.contents != p2.contents) return -1;
  if (std::fabs(p1.plane.Dist() - p2.plane.Dist()) > 0.01f) return -1;
  for (int a = 0; a < 3; a++) {
    if (std::fabs(p1.plane.Normal()[a] - p2.plane.Normal()[a]) > 0.01f) return -1;
    if (p1.bounds.b[0][a] > p2.bounds.b[1][a] || p2.bounds.b[0][a] > p1.bounds.b[1][a]) return -1;
  }
  const int n1 = p1.numEdges, n2 = p2.numEdges;
  const int16_t* e1 = model->PolygonEdges(p1);
  const int16_t* e2 = model->PolygonEdges(p2);
  // These mark the edges on either side of the shared run: before1 and after1 in the first
  // polygon, before2 and after2 in the second. Neighbours traverse a shared edge in opposite
  // directions, hence the negation. With e1 = [A, S, C, D] and e2 = [E, F, G, -S], before1 is A,
  // after1 is C, before2 is G and after2 is E.
  int before1 = -1, after1 = -1, before2 = -1, after2 = -1;
  for (int i = 0; i < n1; i++) {
    const int next = i + 1 < n1 ? i + 1 : 0;
    for (int j = 0; j < n2; j++) {
      const int prev = j > 0 ? j - 1 : n2 - 1;
      if (e1[i] == -e2[j] && std::abs(e1[next]) != std::abs(e2[prev])) {
        after1 = next;
        before2 = prev;
        break;
      }
      if (std::abs(e1[i]) != std::abs(e2[j]) && e1[next] == -e2[prev]) {
        before1 = i;
        after2 = j;
        break;
      }
      if (e1[next] == e2[prev]) break;
    }
  }
  if (before1 < 0 || after1 < 0 || before2 < 0 || after2 < 0) return -1;
  if (model->vertexTexCoords) {
    for (int k = 0; k < 4; k++) {
      // The merged polygon keeps a single mapping, that of the first polygon, so a pair whose
      // textures do not continue across the shared edge has to stay apart.
      if (std::fabs(p1.texMatrix[k] - p2.texMatrix[k]) > 0.001f) return -1;
    }
    if (p1.texOffset[0] != p2.texOffset[0] || p1.texOffset[1] != p2.texOffset[1]) return -1;
  }
  auto start = [&](int e) -> const kyVec3& { return model->vertices[model->EdgeStartVertex(e)]; };
  auto end = [&](int e) -> const kyVec3& { return model->vertices[model->EdgeStartVertex(-e)]; };
  auto dir = [&](int e) { return end(e) - start(e); };
  auto sideNormal = [&](int e) {
    kyVec3 n = p1.plane.Normal().Cross(dir(e));
    n.Normalize();
    return n;
  };
  // Each value is the distance by which the next edge's end lies off the line of the edge before
  // it, measured along that edge's side normal. With normal +z and an edge along +x, a following
  // edge of (0, 8, 0) gives 8 and the corner stays, (8, 0, 0) gives 0 and the corner is straight,
  // and (8, -1, 0) gives -1 and the merge is refused as concave.
  const float dotA = dir(e2[after2]) * sideNormal(e1[before1]);
  const float dotB = dir(e1[after1]) * sideNormal(e2[before2]);
  if (dotA < -0.005f || dotB < -0.005f) return -1;
  for (int i = 0; i < n2; i++) {
    if (p1.plane.Distance(start(e2[i])) > 0.01f) return -1;
  }
  for (int i = 0; i < n1; i++) {
    if (p2.plane.Distance(start(e1[i])) > 0.01f) return -1;
  }
  bool cornerA = dotA > 0.005f;
  bool cornerB = dotB > 0.005f;
  // A merge past the queries' line caches is refused before any edge is made.
  if (n1 + n2 - 2 - (cornerA ? 0 : 1) - (cornerB ? 0 : 1) > CM_MAX_POLYGON_EDGES) return -1;
  const float* st = model->vertexTexCoords;
  auto texCoords = [&](int vertex) { return st ? &st[vertex * 2] : nullptr; };
  int eA = 0, eB = 0;
  if (!cornerA) {
    // The tolerance is set from the material before the edge lookup that follows, as the state
    // left by an earlier polygon may belong to another material.
    SetTexCoordEpsilon(CM_MaterialForNumber(p1.material));
    // At a straight corner one edge runs from the start of the edge before the run to the end of
    // the edge after it, skipping the vertex between them. The positions are copied so that they
    // do not refer into the vertex array during the call.
    const int a = model->EdgeStartVertex(e1[before1]), b = model->EdgeStartVertex(-e2[after2]);
    const kyVec3 from = model->vertices[a], to = model->vertices[b];
    FindOrAddEdge(model, from, to, eA, -1, texCoords(a), texCoords(b));
    // Edge number 0 means no usable edge came back; the corner vertex is then kept with its two
    // original edges.
    if (eA == 0) cornerA = true;
  }
  if (!cornerB) {
    SetTexCoordEpsilon(CM_MaterialForNumber(model->polygons[p2n].material));
    const int a = model->EdgeStartVertex(model->PolygonEdges(model->polygons[p2n])[before2]);
    const int b = model->EdgeStartVertex(-model->PolygonEdges(model->polygons[p1n])[after1]);
    const kyVec3 from = model->vertices[a], to = model->vertices[b];
    FindOrAddEdge(model, from, to, eB, -1, texCoords(a), texCoords(b));
    if (eB == 0) cornerB = true;
  }
  int list[2 * CM_MAX_POLYGON_EDGES + 2];
  int count = 0;
  {
    const collisionPolygon_t& q1 = model->polygons[p1n];
    const collisionPolygon_t& q2 = model->polygons[p2n];
    const int16_t* f1 = model->PolygonEdges(q1);
    const int16_t* f2 = model->PolygonEdges(q2);
    // Walks the first polygon from after1 round to before1, then the second from after2 to
    // before2, which leaves out the shared run. Where a corner was straight, its two edges are
    // skipped and the spanning edge takes their place. In the two-quad example with both corners
    // straight the list is eB, D, eA, F.
    if (!cornerB) list[count++] = eB;
    for (int i = after1;; i = i + 1 < n1 ? i + 1 : 0) {
      const bool skip = (i == after1 && !cornerB) || (i == before1 && !cornerA);
      if (!skip) list[count++] = f1[i];
      if (i == before1) break;
    }
    if (!cornerA) list[count++] = eA;
    for (int i = after2;; i = i + 1 < n2 ? i + 1 : 0) {
      const bool skip = (i == after2 && !cornerA) || (i == before2 && !cornerB);
      if (!skip) list[count++] = f2[i];
      if (i == before2) break;
    }
  }
  // Counted again because a corner that fell back to its two edges makes the list longer than
  // estimated. Two triangles with both corners straight would leave 3 + 3 - 2 - 2 = 2 edges, which
  // is no polygon. The users taken for the spanning edges are given back on refusal.
  if (count > CM_MAX_POLYGON_EDGES || count < 3) {
    if (!cornerA) model->edges[std::abs(eA)].numUsers--;
    if (!cornerB) model->edges[std::abs(eB)].numUsers--;
    return -1;
  }
  collisionPolygon_t* merged = AllocPolygon(model, count);
  const int mergedNum = static_cast<int>(merged - model->polygons);
  // Looked up again after AllocPolygon, so nothing below relies on the polygon array having stayed
  // in place.
  const collisionPolygon_t& q1 = model->polygons[p1n];
  const collisionPolygon_t& q2 = model->polygons[p2n];
  merged->material = q1.material;
  merged->plane = q1.plane;
  merged->contents = q1.contents;
  merged->primitiveNum = q1.primitiveNum;
  std::memcpy(merged->texMatrix, q1.texMatrix, sizeof(q1.texMatrix));
  merged->texOffset[0] = q1.texOffset[0];
  merged->texOffset[1] = q1.texOffset[1];
  for (int a = 0; a < 3; a++) {
    merged->bounds.b[0][a] = q1.bounds.b[0][a] < q2.bounds.b[0][a] ? q1.bounds.b[0][a] : q2.bounds.b[0][a];
    merged->bounds.b[1][a] = q1.bounds.b[1][a] > q2.bounds.b[1][a] ? q1.bounds.b[1][a] : q2.bounds.b[1][a];
  }
  int16_t* out = model->PolygonEdges(*merged);
  for (int i = 0; i < count; i++) {
    out[i] = static_cast<int16_t>(list[i]);
    // The spanning edges got their user from FindOrAddEdge, so only the edges taken over from the
    // old polygons are counted here. Counting the new ones twice would keep them alive after their
    // polygon is gone.
    const bool made = (!cornerA && list[i] == eA) || (!cornerB && list[i] == eB);
    if (!made) model->edges[std::abs(list[i])].numUsers++;
  }
  // contentsEdits is indexed by polygon number but may be shorter than the polygon array. It is
  // padded with empty edits up to mergedNum so that the appended one lands at the right index; the
  // edit is copied first because appending can move the list.
  if (p1n < model->contentsEdits.Num()) {
    const polygonContentsEdit_t edit = model->contentsEdits[p1n];
    while (model->contentsEdits.Num() < mergedNum) model->contentsEdits.AppendDoubling(polygonContentsEdit_t{0, 0});
    model->contentsEdits.AppendDoubling(edit);
  }
  return mergedNum;
}

void kyCollisionModelManagerLocal::CompactModelArrays(kyCollisionModelLocal* model) {
  // Without vertexes nothing is compacted, and the arrays keep the sizes they had while building,
  // brushes included.
  if (model->numVertices == 0) return;
  // Polygons, edges and vertexes are renumbered.
  model->DropPacking();
  std::vector<int> table(static_cast<size_t>(model->numEdges > 0 ? model->numEdges : 1), 0);
  // Edges: edge 0 stays, unused ones go.
  int numEdges = 0;
  // table maps old edge numbers to new ones. With edge 2 of 0 to 3 unused it reads 0, 1, -1, 2.
  // Moving entries down in place works because the write position never passes the read position.
  for (int i = 0; i < model->numEdges; i++) {
    if (i != 0 && model->edges[i].numUsers == 0) {
      table[static_cast<size_t>(i)] = -1;
      continue;
    }
    table[static_cast<size_t>(i)] = numEdges;
    model->edges[numEdges++] = model->edges[i];
  }
  if (model->numEdges == 0) numEdges = 0;
  model->numEdges = numEdges;
  for (int p = 0; p < model->numPolygons; p++) {
    collisionPolygon_t& polygon = model->polygons[p];
    int16_t* e = model->PolygonEdges(polygon);
    for (int i = 0; i < polygon.numEdges; i++) {
      const int to = table[static_cast<size_t>(std::abs(e[i]))];
      // The sign carries the direction, so only the magnitude goes through the table: with the
      // example above, -3 becomes -2. Dead polygons have no edges and are passed over.
      e[i] = static_cast<int16_t>(e[i] >= 0 ? to : -to);
    }
  }
  // Vertexes: those an edge names stay.
  std::vector<int> used(static_cast<size_t>(model->numVertices), -1);
  // Edge 0 takes part as well, so the vertexes it names are kept and its numbers stay valid.
  for (int i = 0; i < model->numEdges; i++) {
    used[model->edges[i].vertexNum[0]] = 0;
    used[model->edges[i].vertexNum[1]] = 0;
  }
  int numVertices = 0;
  for (int i = 0; i < model->numVertices; i++) {
    if (used[static_cast<size_t>(i)] < 0) continue;
    used[static_cast<size_t>(i)] = numVertices;
    model->vertices[numVertices] = model->vertices[i];
    if (model->vertexTexCoords) {
      model->vertexTexCoords[numVertices * 2] = model->vertexTexCoords[i * 2];
      model->vertexTexCoords[numVertices * 2 + 1] = model->vertexTexCoords[i * 2 + 1];
    }
    numVertices++;
  }
  model->numVertices = numVertices;
  for (int i = 0; i < model->numEdges; i++) {
    for (int k = 0; k < 2; k++) {
      model->edges[i].vertexNum[k] = static_cast<uint16_t>(used[model->edges[i].vertexNum[k]]);
    }
  }
  // Polygons: the dead go, the edge numbers are packed again.
  std::vector<int> polygonTable(static_cast<size_t>(model->numPolygons), -1);
  std::vector<int16_t> pool;
  pool.reserve(static_cast<size_t>(model->numPolygonEdges));
  int numPolygons = 0;
  const bool edits = model->contentsEdits.Num() > 0;
  for (int p = 0; p < model->numPolygons; p++) {
    collisionPolygon_t polygon = model->polygons[p];
    if (polygon.numEdges == 0) continue;
    // The edge numbers are gathered in a separate pool because the old one is still being read;
    // polygon.edges is an offset into that pool and is rewritten to match. The old array may be
    // freed only after this loop.
    const int16_t* e = model->PolygonEdges(polygon);
    polygon.edges = static_cast<uint32_t>(pool.size());
    pool.insert(pool.end(), e, e + polygon.numEdges);
    polygonTable[static_cast<size_t>(p)] = numPolygons;
    if (edits) {
      model->contentsEdits[numPolygons] = p < model->contentsEdits.Num() ? model->contentsEdits[p]
                                                                        : polygonContentsEdit_t{0, 0};
    }
    model->polygons[numPolygons++] = polygon;
  }
  model->numPolygons = numPolygons;
  if (edits) model->contentsEdits.SetNum(numPolygons);
  model->numPolygonEdges = static_cast<int>(pool.size());
  Mem_FreeAligned(model->polygonEdges);
  model->polygonEdges = nullptr;
  if (!pool.empty()) {
    model->polygonEdges = static_cast<int16_t*>(Mem_AllocAligned(static_cast<int>(pool.size() * 2), 16));
    std::memcpy(model->polygonEdges, pool.data(), pool.size() * 2);
  }
  // Brushes: those without planes go, the planes are packed again.
  std::vector<int> brushTable(static_cast<size_t>(model->numBrushes), -1);
  std::vector<kyPlane> planes;
  int numBrushes = 0;
  for (int b = 0; b < model->numBrushes; b++) {
    collisionBrush_t brush = model->brushes[b];
    if (brush.numPlanes <= 0) continue;
    const size_t at = planes.size();
    planes.insert(planes.end(), brush.planes, brush.planes + brush.numPlanes);
    // Until the final block is allocated, planes holds an index and must not be dereferenced.
    // Brushes with 6 and 5 planes get the offsets 0 and 6, which the loop after the allocation
    // turns into pointers.
    brush.planes = reinterpret_cast<kyPlane*>(at);  // an offset until the pool exists
    brushTable[static_cast<size_t>(b)] = numBrushes;
    model->brushes[numBrushes++] = brush;
  }
  model->numBrushes = numBrushes;
  model->numBrushPlanes = static_cast<int>(planes.size());
  Mem_FreeAligned(model->brushPlanes);
  model->brushPlanes = nullptr;
  if (!planes.empty()) {
    model->brushPlanes = static_cast<kyPlane*>(Mem_AllocAligned(static_cast<int>(planes.size() * sizeof(kyPlane)), 16));
    std::memcpy(static_cast<void*>(model->brushPlanes), planes.data(), planes.size() * sizeof(kyPlane));
  }
  for (int b = 0; b < numBrushes; b++) {
    model->brushes[b].planes = model->brushPlanes + reinterpret_cast<size_t>(model->brushes[b].planes);
  }
  // Node references still hold old numbers and go through the same tables. A dropped polygon or
  // brush has -1 there, so no node may still refer to one at this point.
  ForEachNode(model->node, [&](collisionNode_t* node) {
    for (collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
      ref->index = polygonTable[static_cast<size_t>(ref->index)];
    }
    for (collisionRef_t* ref = node->brushes; ref; ref = ref->next) {
      ref->index = brushTable[static_cast<size_t>(ref->index)];
    }
    CM_DropPacking(node);
  });
  // Every array at its exact size.
  model->vertices = ExactCopy(model->vertices, model->numVertices);
  model->maxVertices = model->numVertices;
  if (model->vertexTexCoords) model->vertexTexCoords = ExactCopy(model->vertexTexCoords, model->numVertices * 2);
  model->edges = ExactCopy(model->edges, model->numEdges);
  model->maxEdges = model->numEdges;
  model->polygons = ExactCopyAligned(model->polygons, model->numPolygons, 64);
  model->maxPolygons = model->numPolygons;
  // The edge and plane pools were allocated at their exact size above, so only their capacities
  // need to be brought into line.
  model->maxPolygonEdges = model->numPolygonEdges;
  model->brushes = ExactCopyAligned(model->brushes, model->numBrushes, 64);
  model->maxBrushes = model->numBrushes;
  model->maxBrushPlanes = model->numBrushPlanes;
  if (edits) model->contentsEdits.Resize(model->numPolygons);
}

// Appends one polygon to another model, finding or adding its edges there by position, since edge
// and vertex numbers mean nothing outside their own model. The source is read through the wide
// number accessors because it may exceed the 16-bit range.
void kyCollisionModelManagerLocal::CopyPolygonToModel(kyCollisionModelLocal* to, const kyCollisionModelLocal* from,
                                                      int polygonNum) {
  const collisionPolygon_t& source = from->polygons[polygonNum];
  const int n = source.numEdges;
  collisionPolygon_t* polygon = AllocPolygon(to, n);
  // The whole-struct copy would bring along the source's offset into its own edge pool, so the
  // offset AllocPolygon assigned is saved and put back.
  const uint32_t keep = polygon->edges;
  *polygon = source;
  polygon->edges = keep;
  const int copyNum = static_cast<int>(polygon - to->polygons);
  SetTexCoordEpsilon(CM_MaterialForNumber(source.material));
  // The wide array runs parallel to polygonEdges and has to reach the same capacity before the
  // loop writes at the polygon's offset.
  if (to->maxWidePolygonEdges < to->maxPolygonEdges) {
    int32_t* fresh = static_cast<int32_t*>(Mem_ClearedAlloc(to->maxPolygonEdges * 4));
    if (to->widePolygonEdges) std::memcpy(fresh, to->widePolygonEdges, static_cast<size_t>(to->maxWidePolygonEdges) * 4);
    Mem_Free(to->widePolygonEdges);
    to->widePolygonEdges = fresh;
    to->maxWidePolygonEdges = to->maxPolygonEdges;
  }
  for (int i = 0; i < n; i++) {
    const int e = PolygonEdgeNum(from, source, i);
    // A negative number runs the edge from its second vertex to its first, so the ends are swapped
    // to keep the polygon's winding.
    const int a = EdgeVertex(from, std::abs(e), e < 0 ? 1 : 0);
    const int b = EdgeVertex(from, std::abs(e), e < 0 ? 0 : 1);
    const float* st = from->vertexTexCoords;
    int ne;
    FindOrAddEdge(to, from->vertices[a], from->vertices[b], ne, -1, st ? &st[a * 2] : nullptr,
                  st ? &st[b * 2] : nullptr);
    to->edges[std::abs(ne)].normal = from->edges[std::abs(e)].normal;
    // The 16-bit copy cannot hold a number above 32767: 40000 would read back as -25536. The wide
    // copy on the next line keeps the full value, so a model past the limit can still be read.
    to->PolygonEdges(to->polygons[copyNum])[i] = static_cast<int16_t>(ne);
    to->widePolygonEdges[to->polygons[copyNum].edges + i] = ne;
  }
  InsertPolygonRef(to, to->node, nullptr, copyNum);
  // Appended even when there is no edit, so that entries stay in step with polygon numbers in a
  // model filled by this method alone.
  to->contentsEdits.AppendDoubling(polygonNum < from->contentsEdits.Num() ? from->contentsEdits[polygonNum]
                                                                  : polygonContentsEdit_t{0, 0});
}

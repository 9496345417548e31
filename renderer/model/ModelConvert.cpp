// Conversion of loaded model files into model surfaces: surfaces per material, positions and
// texture coordinates welded within a tolerance, and one render vertex per distinct corner.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "renderer/Material.h"
#include "renderer/model/ModelCorners.h"
#include "renderer/model/ModelOBJ.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

kyCVar r_mergeModelSurfaces("r_mergeModelSurfaces", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                            "combine model surfaces with the same material");
kyCVar r_slopVertex("r_slopVertex", "0.01", CVF_RENDERER | CVF_STATIC, "merge xyz coordinates this far apart");
kyCVar r_slopTexCoord("r_slopTexCoord", "0.001", CVF_RENDERER | CVF_STATIC, "merge texture coordinates this far apart");
kyCVar r_slopNormal("r_slopNormal", "0.02", CVF_RENDERER | CVF_STATIC, "merge normals that dot less than this");

namespace {

// Welds D-dimensional points within a tolerance. The answer is the one a hash of 32 coarse boxes
// an axis gives (see WeldVertexes): the first kept point within the tolerance in the 2^D boxes
// around the point, boxes in their fixed order and each from its newest point. Walking those
// coarse chains costs a large model far too much, so the candidates come from a fine grid of cells
// of at least 16 tolerances instead, and the coarse order only chooses among them.
template <int D>
bool Weld(const char* modelName, int* remap, const float* points, int count, float tolerance) {
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (int i = 0; i < count; i++) {
    for (int a = 0; a < D; a++) {
      const float v = points[i * D + a];
      if (!std::isfinite(v)) {
        common->Warning("model '%s': point %d is not finite", modelName, i);
        return false;
      }
      lo[a] = i == 0 || v < lo[a] ? v : lo[a];
      hi[a] = i == 0 || v > hi[a] ? v : hi[a];
    }
  }
  // A flat axis (box size 0) is one box, so no key divides by zero.
  float box[3] = {0, 0, 0}, inverse[3] = {0, 0, 0}, cellInverse[3] = {0, 0, 0};
  for (int a = 0; a < D; a++) {
    lo[a] -= 64.0f * tolerance;
    hi[a] += 64.0f * tolerance;
    box[a] = (hi[a] - lo[a]) / 32.0f;
    inverse[a] = box[a] > 0.0f ? 1.0f / box[a] : 0.0f;
    // At most 2^20 cells an axis, so three cell numbers pack into one 64-bit key.
    float cell = std::max(64.0f * tolerance, (hi[a] - lo[a]) / 1048576.0f);
    cellInverse[a] = cell > 0.0f ? 1.0f / cell : 0.0f;
  }
  const unsigned bucketMask = D == 3 ? 32767u : 1023u;
  auto coarseBucket = [&](const int* key) {
    unsigned h = 0;
    for (int a = 0; a < D; a++) h = h * 32u + static_cast<unsigned>(key[a]);
    return static_cast<int>(h & bucketMask);
  };
  auto cellOf = [&](float v, int a) { return static_cast<uint64_t>((v - lo[a]) * cellInverse[a]); };

  // Open addressing from packed cell numbers to the newest kept point of the cell. The slot also
  // holds that point's values, coarse bucket and next older point, so a cell of one kept point (the
  // common case) is answered from the one cache line of its slot; older points of a cell are read
  // from their own records.
  struct alignas(32) cellSlot_t {
    uint64_t key;
    int head;
    int headNext;
    int headBucket;
    float headPoint[3];
  };
  static_assert(sizeof(cellSlot_t) == 32, "a slot is half a cache line");
  constexpr uint64_t EMPTY = ~uint64_t(0);
  // Per kept point that is no longer the newest of its cell: the next older point and its bucket.
  struct keptPoint_t {
    int next;
    int bucket;
  };
  std::vector<keptPoint_t> kept(static_cast<size_t>(count));
  // The table starts with room for half the points' cells and grows with the cells in use, at most
  // half full.
  size_t capacity = 1024, numCells = 0;
  int capacityBits = 10;
  while (capacity < static_cast<size_t>(count) / 2) capacity *= 2, capacityBits++;
  std::vector<cellSlot_t> cells(capacity, cellSlot_t{EMPTY, -1, -1, -1, {0, 0, 0}});
  // The top bits of the product: every bit of the key reaches them.
  auto homeSlot = [&](uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - capacityBits)); };
  auto slotOf = [&](uint64_t key) {
    size_t slot = homeSlot(key);
    while (cells[slot].key != key && cells[slot].key != EMPTY) slot = (slot + 1) & (capacity - 1);
    return slot;
  };
  auto grow = [&]() {
    std::vector<cellSlot_t> old(capacity * 2, cellSlot_t{EMPTY, -1, -1, -1, {0, 0, 0}});
    old.swap(cells);
    capacity *= 2;
    capacityBits++;
    for (const cellSlot_t& slot : old) {
      if (slot.key != EMPTY) cells[slotOf(slot.key)] = slot;
    }
  };
  auto packedCell = [&](const uint64_t* c) { return c[0] | c[1] << 21 | c[2] << 42; };

  auto ownCell = [&](const float* p) {
    uint64_t own[3] = {0, 0, 0};
    for (int a = 0; a < D; a++) own[a] = cellOf(p[a], a);
    return packedCell(own);
  };
  // The slots of a large model miss the cache; asking for a later point's slot ahead lets the
  // misses of several points overlap.
  constexpr int PREFETCH_AHEAD = 16;
  for (int i = 0; i < count; i++) {
    if (i + PREFETCH_AHEAD < count) __builtin_prefetch(&cells[homeSlot(ownCell(points + (i + PREFETCH_AHEAD) * D))]);
    const float* p = points + i * D;
    remap[i] = i;
    const uint64_t ownKey = ownCell(p);
    size_t ownSlot = capacity;
    int best = -1, bestCombo = 1 << D;
    int combos[8];
    bool combosMade = false;
    // A point within the tolerance competes by the order of its coarse bucket among the point's
    // 2^D boxes, the newer point winning within one box.
    auto consider = [&](int j, const float* q, int bucket) {
      for (int a = 0; a < D; a++) {
        if (!(std::fabs(q[a] - p[a]) <= tolerance)) return;
      }
      if (!combosMade) {
        int base[3] = {0, 0, 0};
        for (int a = 0; a < D; a++) base[a] = static_cast<int>((p[a] - lo[a] - box[a] * 0.5f) * inverse[a]);
        for (int combo = 0; combo < (1 << D); combo++) {
          int boxKey[3];
          for (int a = 0; a < D; a++) boxKey[a] = base[a] + ((combo >> a) & 1);
          combos[combo] = coarseBucket(boxKey);
        }
        combosMade = true;
      }
      int combo = 0;
      while (combo < (1 << D) && combos[combo] != bucket) combo++;
      if (combo < bestCombo || (combo == bestCombo && j > best)) best = j, bestCombo = combo;
    };
    uint64_t first[3] = {0, 0, 0}, last[3] = {0, 0, 0};
    for (int a = 0; a < D; a++) {
      first[a] = cellOf(p[a] - 2.0f * tolerance, a);
      last[a] = cellOf(p[a] + 2.0f * tolerance, a);
    }
    uint64_t c[3] = {first[0], first[1], first[2]};
    for (c[2] = first[2]; c[2] <= last[2]; c[2]++) {
      for (c[1] = first[1]; c[1] <= last[1]; c[1]++) {
        for (c[0] = first[0]; c[0] <= last[0]; c[0]++) {
          const uint64_t key = packedCell(c);
          const size_t slot = slotOf(key);
          if (key == ownKey) ownSlot = slot;
          const cellSlot_t& cell = cells[slot];
          if (cell.head == -1) continue;
          consider(cell.head, cell.headPoint, cell.headBucket);
          for (int j = cell.headNext; j != -1; j = kept[static_cast<size_t>(j)].next) {
            consider(j, points + j * D, kept[static_cast<size_t>(j)].bucket);
          }
        }
      }
    }
    if (best >= 0 && bestCombo < (1 << D)) {
      remap[i] = best;
      continue;
    }
    int key[3] = {0, 0, 0};
    for (int a = 0; a < D; a++) key[a] = static_cast<int>((p[a] - lo[a]) * inverse[a]);
    if (ownSlot == capacity) ownSlot = slotOf(ownKey);
    if (cells[ownSlot].key == EMPTY && (numCells + 1) * 2 > capacity) {
      grow();
      ownSlot = slotOf(ownKey);
    }
    cellSlot_t& cell = cells[ownSlot];
    if (cell.key == EMPTY) {
      cell.key = ownKey;
      numCells++;
    } else {
      kept[static_cast<size_t>(cell.head)] = keptPoint_t{cell.headNext, cell.headBucket};
    }
    cell.headNext = cell.head;
    cell.head = i;
    cell.headBucket = coarseBucket(key);
    for (int a = 0; a < D; a++) cell.headPoint[a] = p[a];
  }
  return true;
}

bool OwnSurface(const kyMaterial* m) {
  return m->HasGui() || m->deform != DFRM_NONE || m->GetSort() == SS_SUBVIEW ||
         (m->surfaceFlags & SURF_DISCRETE) != 0;
}

}  // namespace

void kyRenderModelStatic::AddSurfacesForMaterials(kyList<int>& mergeTo, const kyMaterial* const* materials,
                                                  int count) {
  mergeTo.SetNum(count);
  if (!materials) {
    AddSurface(modelSurface_t{0, R_FindMaterial("_default", true), nullptr});
    for (int i = 0; i < count; i++) mergeTo[i] = 0;
    return;
  }
  const int first = surfaces.Num();
  for (int i = 0; i < count; i++) {
    const kyMaterial* m = materials[i];
    int target = -1;
    if (r_mergeModelSurfaces.GetBool() && m && !OwnSurface(m)) {
      for (int s = first; s < surfaces.Num() && target < 0; s++) {
        if (surfaces[s].material == m) target = s;
      }
    }
    if (target < 0) {
      target = surfaces.Num();
      AddSurface(modelSurface_t{0, m, nullptr});
    }
    mergeTo[i] = target;
  }
}

bool kyRenderModelStatic::WeldVertexes(int* remap, const kyVec3* points, int count, float tolerance) const {
  if (fastLoad) {
    for (int i = 0; i < count; i++) remap[i] = i;
    return true;
  }
  return Weld<3>(name.c_str(), remap, &points[0].x, count, tolerance);
}

bool kyRenderModelStatic::WeldTexCoords(int* remap, const kyVec2* points, int count, float tolerance) const {
  if (fastLoad) {
    for (int i = 0; i < count; i++) remap[i] = i;
    return true;
  }
  return Weld<2>(name.c_str(), remap, &points[0].x, count, tolerance);
}

bool kyRenderModelStatic::ConvertOBJToModelSurfaces(const objFile_t* obj) {
  conversionRefused = false;
  if (!obj || obj->meshes.Num() == 0) return false;
  timeStamp = obj->timeStamp;

  const int numMeshes = obj->meshes.Num();
  std::vector<const kyMaterial*> materials;
  if (obj->materialNames.Num() > 0) {
    for (const objMeshData_t& mesh : obj->meshes) {
      kyStr materialName = mesh.material < 0 ? kyStr("_default") : obj->materialNames[mesh.material];
      if (materialName.Length() > 1 && materialName[1] == ':' && fileSystem) {
        materialName = fileSystem->OSPathToRelativePath(materialName.c_str());
      }
      materials.push_back(R_FindMaterial(materialName.c_str(), true));
    }
  }
  const int firstSurface = surfaces.Num();
  kyList<int> mergeTo;
  AddSurfacesForMaterials(mergeTo, materials.empty() ? nullptr : materials.data(), numMeshes);

  const int numPositions = obj->positions.Num(), numTexCoords = obj->texCoords.Num(), numNormals = obj->normals.Num();
  std::vector<int> positionRemap(static_cast<size_t>(numPositions)), texCoordRemap(static_cast<size_t>(numTexCoords));
  if ((numPositions && !WeldVertexes(positionRemap.data(), &obj->positions[0], numPositions, r_slopVertex.GetFloat())) ||
      (numTexCoords && !WeldTexCoords(texCoordRemap.data(), &obj->texCoords[0], numTexCoords, r_slopTexCoord.GetFloat()))) {
    conversionRefused = true;
    return false;
  }
  const float normalSlop = 1.0f - r_slopNormal.GetFloat();
  auto badIndex = [&](const char* what) {
    MakeDefaultModel();
    common->Error("ConvertOBJToModelSurfaces: bad %s index in file %s", what, name.c_str());
  };

  kyModelCorners corners(numPositions, "ConvertOBJToModelSurfaces", name.c_str());
  for (int j = firstSurface; j < surfaces.Num(); j++) {
    const kyMaterial* material = surfaces[j].material;
    bool useNormals = numNormals > 0, useTexCoords = true;
    int numCorners = 0;
    for (int i = 0; i < numMeshes; i++) {
      if (mergeTo[i] != j) continue;
      useNormals &= obj->meshes[i].hasNormals;
      useTexCoords &= obj->meshes[i].hasTexCoords;
      numCorners += 3 * obj->meshes[i].faces.Num();
    }
    useNormals &= R_TakesSourceNormals(material);
    const bool positionOnly = material && material->TestMaterialFlag(MF_VERTEXPOSITIONONLY);

    triSurface_t* tri = R_AllocStaticTriSurf();
    surfaces[j].geometry = tri;
    tri->deriveNormals = !useNormals || positionOnly;
    corners.Begin(tri, numCorners);
    for (int i = 0; i < numMeshes; i++) {
      if (mergeTo[i] != j) continue;
      for (const objFaceData_t& face : obj->meshes[i].faces) {
        for (int c = 2; c >= 0; c--) {
          const int v = face.vertexIndex[c];
          if (v < 0 || v >= numPositions) badIndex("vertex");
          modelCorner_t corner{-1, positionRemap[static_cast<size_t>(v)], -1, {255, 255, 255, 255}, kyVec3(0, 0, 0)};
          if (!positionOnly && useTexCoords) {
            const int t = face.texCoordIndex[c];
            if (t < 0 || t >= numTexCoords) badIndex("tex coord");
            corner.texCoord = texCoordRemap[static_cast<size_t>(t)];
          }
          if (!positionOnly && useNormals) {
            const int n = face.normalIndex[c];
            if (n < 0 || n >= numNormals) badIndex("normal");
            corner.normal = obj->normals[n];
          }
          if (!corners.Append(corner, positionOnly, useNormals, normalSlop)) {
            conversionRefused = true;
            return false;
          }
        }
      }
    }
    const std::vector<modelCorner_t>& records = corners.Finish();
    const float stScale = R_TexCoordScale(material);
    for (int r = 0; r < tri->numVerts; r++) {
      const modelCorner_t& rec = records[static_cast<size_t>(r)];
      kyDrawVert& out = tri->verts[r];
      out = kyDrawVert{};
      out.position = obj->positions[rec.position];
      std::memcpy(out.color, rec.color, 4);
      if (positionOnly) continue;
      const kyVec2 st = rec.texCoord >= 0 ? obj->texCoords[rec.texCoord] : kyVec2(0, 0);
      if (!R_PackInt16(st.x * stScale, out.texCoord[0]) || !R_PackInt16(st.y * stScale, out.texCoord[1]) ||
          !R_PackInt16(rec.normal.x * 32767.0f, out.packedNormal[0]) ||
          !R_PackInt16(rec.normal.y * 32767.0f, out.packedNormal[1])) {
        common->Warning("ConvertOBJToModelSurfaces: model '%s' has a value that is not finite", name.c_str());
        conversionRefused = true;
        return false;
      }
      out.normalSign = rec.normal.z > 0.0f ? 2 : 0;
    }
  }
  return true;
}

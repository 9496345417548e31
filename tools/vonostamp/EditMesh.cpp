// The edit area's meshes and the overlay's surfaces.
#include "tools/vonostamp/EditMesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "corelib/geometry/PackedUnit.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"

namespace zuStampEditMesh {

namespace {

// Slots within a piece run from 0 to 65534, so each one fits the uint16_t of a surface index.
constexpr int MAX_PIECE_VERTS = 65535;
constexpr int MESH_GRANULARITY = 4096;

// One unit is 4096 steps, so the range is -8 to just under 8: 0.5 gives 2048, while 9.0 would be
// 36864 and is held at 32767. The negated comparison also catches NaN, which becomes 0 and never
// reaches lround.
int16_t ToFixed(float v) {
  const float f = v * 4096.0f;
  if (!(f > -32768.0f)) {
    return f != f ? 0 : -32768;
  }
  return f > 32767.0f ? 32767 : static_cast<int16_t>(std::lround(f));
}

}  // namespace

// Divides by the area's extent, so its width and height must not be zero. With minX 2 and maxX 4,
// an s of 2.5 gives 0.25.
void AreaRelative(const stampArea_t& area, float s, float t, float out[2]) {
  out[0] = (s - area.minX) / (area.maxX - area.minX);
  out[1] = (t - area.minY) / (area.maxY - area.minY);
}

void SetTexCoords(kyDrawVert& v, float s, float t) {
  v.texCoord[0] = ToFixed(s);
  v.texCoord[1] = ToFixed(t);
}

bool CollectEditMeshes(const zuTerrainMesh& terrain, const stampArea_t& area, zuTerrainMesh& edit,
                       zuTerrainMesh& flat) {
  // Both outputs are emptied before the terrain is read, so neither may be the terrain itself.
  edit = zuTerrainMesh();
  flat = zuTerrainMesh();
  // Lists of a big terrain grow in large steps, not the default sixteen.
  for (zuTerrainMesh* m : {&edit, &flat}) {
    m->verts.SetGranularity(MESH_GRANULARITY);
    m->indexes.SetGranularity(MESH_GRANULARITY);
  }
  const int numVerts = terrain.verts.Num();
  // Terrain vertex to its place in the output, -1 until copied. Both meshes are appended to in
  // step, so one index serves both.
  std::vector<int32_t> remap(static_cast<size_t>(numVerts), -1);
  const int numTris = terrain.indexes.Num() / 3;
  for (int tri = 0; tri < numTris; tri++) {
    const uint32_t* corners = &terrain.indexes[tri * 3];
    if (corners[0] >= static_cast<uint32_t>(numVerts) || corners[1] >= static_cast<uint32_t>(numVerts) ||
        corners[2] >= static_cast<uint32_t>(numVerts)) {
      continue;
    }
    float minS = 1e30f, minT = 1e30f, maxS = -1e30f, maxT = -1e30f;
    for (int k = 0; k < 3; k++) {
      const kyDrawVert& v = terrain.verts[static_cast<int>(corners[k])];
      minS = std::min(minS, v.GetTexCoordS());
      maxS = std::max(maxS, v.GetTexCoordS());
      minT = std::min(minT, v.GetTexCoordT());
      maxT = std::max(maxT, v.GetTexCoordT());
    }
    // Only bounding boxes are compared, so a slanted triangle that passes just outside a corner of
    // the area can still be collected.
    if (minS > area.maxX || minT > area.maxY || maxS < area.minX || maxT < area.minY) {
      continue;
    }
    for (int k = 0; k < 3; k++) {
      const int v = static_cast<int>(corners[k]);
      if (remap[static_cast<size_t>(v)] < 0) {
        remap[static_cast<size_t>(v)] = edit.verts.Num();
        const kyDrawVert& source = terrain.verts[v];
        kyDrawVert relative = source;
        float st[2];
        AreaRelative(area, source.GetTexCoordS(), source.GetTexCoordT(), st);
        SetTexCoords(relative, st[0], st[1]);
        edit.verts.Append(relative);
        kyDrawVert laid = source;
        laid.position = kyVec3(source.GetTexCoordS(), source.GetTexCoordT(), 0.0f);
        flat.verts.Append(laid);
      }
      const uint32_t index = static_cast<uint32_t>(remap[static_cast<size_t>(v)]);
      edit.indexes.Append(index);
      flat.indexes.Append(index);
    }
  }
  return edit.indexes.Num() > 0;
}

int AddOverlaySurfaces(kyRenderModel* model, int surfaceNumber, const kyMaterial* material, const zuTerrainMesh& mesh,
                       float offset, const texCoordFunction_t& texCoords) {
  const int numVerts = mesh.verts.Num();
  const int numTris = mesh.indexes.Num() / 3;
  // Mesh vertex to its slot in the current piece. Every entry must be -1 when a piece starts.
  std::vector<int32_t> remap(static_cast<size_t>(numVerts), -1);
  std::vector<uint32_t> pieceVerts;
  std::vector<uint16_t> pieceIndexes;
  int pieces = 0;
  auto flush = [&]() {
    // Keeps a mesh without a usable triangle from adding an empty surface.
    if (pieceIndexes.empty()) {
      return;
    }
    triSurface_t* tri = model->AllocSurfaceTriangles(static_cast<int>(pieceVerts.size()),
                                                     static_cast<int>(pieceIndexes.size()));
    tri->bounds.Clear();
    for (size_t i = 0; i < pieceVerts.size(); i++) {
      kyDrawVert v = mesh.verts[static_cast<int>(pieceVerts[i])];
      const kyVec3 normal = kyPackedUnit::Unpack(v.packedNormal, v.normalSign);
      v.position += normal * offset;
      if (texCoords) {
        float st[2];
        // The callback gets the mesh's own vertex, not the copy already moved along its normal.
        texCoords(mesh.verts[static_cast<int>(pieceVerts[i])], st);
        SetTexCoords(v, st[0], st[1]);
      }
      tri->verts[i] = v;
      tri->bounds.AddPoint(v.position);
      // Undoing just the entries this piece used is enough to ready the map; a vertex shared with
      // a later piece is then copied again there.
      remap[pieceVerts[i]] = -1;
    }
    std::copy(pieceIndexes.begin(), pieceIndexes.end(), tri->indexes);
    tri->numVerts = static_cast<int>(pieceVerts.size());
    tri->numIndexes = static_cast<int>(pieceIndexes.size());
    model->AddSurface(modelSurface_t{surfaceNumber, material, tri});
    pieces++;
    pieceVerts.clear();
    pieceIndexes.clear();
  };
  for (int t = 0; t < numTris; t++) {
    const uint32_t* corners = &mesh.indexes[t * 3];
    if (corners[0] >= static_cast<uint32_t>(numVerts) || corners[1] >= static_cast<uint32_t>(numVerts) ||
        corners[2] >= static_cast<uint32_t>(numVerts)) {
      continue;
    }
    // Counts the corners the piece lacks. With 65533 vertices held, two fresh ones still fit,
    // while three would make 65536 and start a new piece. A corner repeated within the triangle
    // counts twice, which can only flush early.
    int fresh = 0;
    for (int k = 0; k < 3; k++) {
      fresh += remap[corners[k]] < 0 ? 1 : 0;
    }
    if (static_cast<int>(pieceVerts.size()) + fresh > MAX_PIECE_VERTS) {
      flush();
    }
    for (int k = 0; k < 3; k++) {
      // Looked up after the possible flush, so corners the old piece held read -1 and get new
      // slots from 0.
      int32_t& slot = remap[corners[k]];
      if (slot < 0) {
        slot = static_cast<int32_t>(pieceVerts.size());
        pieceVerts.push_back(corners[k]);
      }
      pieceIndexes.push_back(static_cast<uint16_t>(slot));
    }
  }
  // The loop flushes only when a piece is full, so the last one is still pending here.
  flush();
  return pieces;
}

}  // namespace zuStampEditMesh

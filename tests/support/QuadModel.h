// A static model of quads built by a test, finished like a loaded model (silhouette edges, face
// planes), and the six quads of a box; the lit-world tests cast shadows from them.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

// Each quad is listed clockwise as seen from the side its normal points to, as the renderer's
// front faces run.
struct kyQuadModel : kyRenderModelStatic {
  kyQuadModel(const char* name, const kyMaterial* material, const std::vector<std::array<kyVec3, 4>>& quads) {
    InitEmpty(name);
    triSurface_t* tri = R_AllocStaticTriSurf();
    R_AllocStaticTriSurfVerts(tri, static_cast<int>(quads.size()) * 4);
    R_AllocStaticTriSurfIndexes(tri, static_cast<int>(quads.size()) * 6);
    int v = 0, i = 0;
    for (const auto& q : quads) {
      const uint16_t base = static_cast<uint16_t>(v);
      for (const kyVec3& p : q) {
        tri->verts[v] = kyDrawVert{};
        tri->verts[v].position = p;
        v++;
      }
      for (int k : {0, 1, 2, 0, 2, 3}) tri->indexes[i++] = static_cast<uint16_t>(base + k);
    }
    tri->numVerts = v;
    tri->numIndexes = i;
    AddSurface(modelSurface_t{0, material, tri});
    FinishSurfaces(false, true, false);
  }
  triSurface_t* Tris() const { return Surface(0)->geometry; }
};

// The six faces of the box from a to b, normals outward.
inline std::vector<std::array<kyVec3, 4>> R_TestBoxQuads(const kyVec3& a, const kyVec3& b) {
  const float x0 = a.x, y0 = a.y, z0 = a.z, x1 = b.x, y1 = b.y, z1 = b.z;
  // Counter-clockwise from outside, then turned round.
  std::vector<std::array<kyVec3, 4>> faces = {
      {{kyVec3(x0, y0, z1), kyVec3(x1, y0, z1), kyVec3(x1, y1, z1), kyVec3(x0, y1, z1)}},
      {{kyVec3(x0, y1, z0), kyVec3(x1, y1, z0), kyVec3(x1, y0, z0), kyVec3(x0, y0, z0)}},
      {{kyVec3(x1, y0, z0), kyVec3(x1, y1, z0), kyVec3(x1, y1, z1), kyVec3(x1, y0, z1)}},
      {{kyVec3(x0, y1, z0), kyVec3(x0, y0, z0), kyVec3(x0, y0, z1), kyVec3(x0, y1, z1)}},
      {{kyVec3(x1, y1, z0), kyVec3(x0, y1, z0), kyVec3(x0, y1, z1), kyVec3(x1, y1, z1)}},
      {{kyVec3(x0, y0, z0), kyVec3(x1, y0, z0), kyVec3(x1, y0, z1), kyVec3(x0, y0, z1)}},
  };
  for (auto& f : faces) std::swap(f[1], f[3]);
  return faces;
}

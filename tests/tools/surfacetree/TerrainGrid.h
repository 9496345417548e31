// A terrain model for surface-tree documents: an n x n grid of vertices over a rectangle, heights
// from a function, normals from its slope and texture coordinates running 0 .. 1 across it. A
// grid past the 16-bit indexes of a triangle surface is cut into bands of rows, each its own
// surface, their shared rows repeated.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

#include "corelib/geometry/PackedUnit.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

struct kyTerrainGrid : kyRenderModelStatic {
  typedef std::function<float(float x, float y)> height_t;
  // Corners (x0, y0) .. (x1, y1); t = 0 at y0.
  kyTerrainGrid(const char* name, const kyMaterial* material, int n, float x0, float y0, float x1, float y1,
                height_t height) {
    InitEmpty(name);
    const int rowsPerBand = std::max(1, 65535 / n - 1);
    for (int first = 0; first < n - 1; first += rowsPerBand) {
      const int last = std::min(n - 1, first + rowsPerBand);
      const int rows = last - first + 1;
      triSurface_t* tri = R_AllocStaticTriSurf();
      R_AllocStaticTriSurfVerts(tri, rows * n);
      R_AllocStaticTriSurfIndexes(tri, (rows - 1) * (n - 1) * 6);
      for (int r = 0; r < rows; r++) {
        for (int c = 0; c < n; c++) {
          const float s = static_cast<float>(c) / static_cast<float>(n - 1);
          const float t = static_cast<float>(first + r) / static_cast<float>(n - 1);
          const float x = x0 + (x1 - x0) * s, y = y0 + (y1 - y0) * t;
          kyDrawVert& v = tri->verts[r * n + c];
          v = kyDrawVert{};
          v.position = kyVec3(x, y, height(x, y));
          const float e = 0.01f;
          kyVec3 normal(-(height(x + e, y) - height(x - e, y)) / (2 * e),
                        -(height(x, y + e) - height(x, y - e)) / (2 * e), 1.0f);
          normal.Normalize();
          kyPackedUnit::Pack(normal, v.packedNormal, v.normalSign);
          v.texCoord[0] = static_cast<int16_t>(std::lround(s * 4096.0f));
          v.texCoord[1] = static_cast<int16_t>(std::lround(t * 4096.0f));
        }
      }
      // Clockwise seen from above: the fronts a trace meets face up.
      int k = 0;
      for (int r = 0; r + 1 < rows; r++) {
        for (int c = 0; c + 1 < n; c++) {
          const int a = r * n + c, b = a + 1, d = a + n, e = d + 1;
          for (int i : {a, e, b, a, d, e}) tri->indexes[k++] = static_cast<uint16_t>(i);
        }
      }
      tri->numVerts = rows * n;
      tri->numIndexes = k;
      AddSurface(modelSurface_t{NumSurfaces(), material, tri});
    }
    FinishSurfaces(false, true, false);
  }
};

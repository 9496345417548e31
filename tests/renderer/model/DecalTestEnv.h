#pragma once

// What the decal, cheap-decal and overlay tests stand on: the recording common, the triangle pools,
// frame memory, a recording vertex cache, a current view and materials that take decals; and
// models built of flat triangles.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "corelib/simd/SIMD.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/RecordingVertexCache.h"
#include "tests/support/TestMaterial.h"

// A material that takes decals: stays 1000 ms, fades over 500 ms from white to black.
struct kyDecalTestMaterial : kyTestMaterial {
  explicit kyDecalTestMaterial(const char* name) : kyTestMaterial(name) {
    allowOverlays = true;
    decalStayTime = 1000;
    decalFadeTime = 500;
    decalStartColor = kyVec4(1.0f, 1.0f, 1.0f, 1.0f);
    decalEndColor = kyVec4(0.0f, 0.0f, 0.0f, 0.0f);
  }
};

class DecalTestBase : public ::testing::Test {
protected:
  kyFrontEndTestEnv env;
  kyRecordingVertexCache cache;
  viewDef_t view;
  kyDecalTestMaterial material{"decal"};

  DecalTestBase() {
    if (!kySIMD::activeProcessor) kySIMD::Init();
    R_InitTriSurfData();
    R_InitFrameData();
    R_SetCurrentView(&view);
  }
  ~DecalTestBase() override {
    R_SetCurrentView(nullptr);
    R_ShutdownFrameData();
    R_ShutdownTriSurfData();
  }

  // A surface of the given triangles (three points each, clockwise seen from the side they face),
  // with its bounds; face planes too when asked.
  static triSurface_t* AddTriangles(kyRenderModelStatic& model, int id, const kyMaterial* m,
                                    const std::vector<kyVec3>& points, bool facePlanes = false) {
    const int n = static_cast<int>(points.size());
    triSurface_t* tri = R_AddModelSurface(&model, id, m, n, n);
    for (int i = 0; i < n; i++) {
      std::memset(static_cast<void*>(&tri->verts[i]), 0, sizeof(kyDrawVert));
      tri->verts[i].position = points[i];
      tri->indexes[i] = static_cast<uint16_t>(i);
    }
    R_BoundTriSurf(tri);
    if (facePlanes) {
      R_AllocStaticTriSurfFacePlanes(tri, n);
      kySIMD::activeProcessor->DeriveTriPlanes(tri->facePlanes, tri->verts, n, tri->indexes, n);
      tri->facePlanesValid = true;
    }
    return tri;
  }

  // A square grid of cells x cells unit quads (two triangles each, facing +z) at height z.
  static triSurface_t* AddGrid(kyRenderModelStatic& model, int id, const kyMaterial* m, int cells, float z,
                               float cellSize = 1.0f) {
    const int side = cells + 1;
    triSurface_t* tri = R_AddModelSurface(&model, id, m, side * side, cells * cells * 6);
    for (int y = 0; y < side; y++) {
      for (int x = 0; x < side; x++) {
        kyDrawVert& v = tri->verts[y * side + x];
        std::memset(static_cast<void*>(&v), 0, sizeof(v));
        v.position.Set(x * cellSize, y * cellSize, z);
        R_PackNormal(v, kyVec3(0, 0, 1));
      }
    }
    int k = 0;
    for (int y = 0; y < cells; y++) {
      for (int x = 0; x < cells; x++) {
        const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
        // Clockwise seen from +z.
        const int order[6] = {a, c, d, a, d, b};
        for (int i : order) tri->indexes[k++] = static_cast<uint16_t>(i);
      }
    }
    R_BoundTriSurf(tri);
    return tri;
  }

  // The square winding x, y in [lo, hi] at height z, facing +z, s along x and t along y from 0 to 1.
  static void Square(kyWinding& w, float lo, float hi, float z) {
    w.Clear();
    w.AddPoint(kyVec5(lo, lo, z, 0, 0));
    w.AddPoint(kyVec5(lo, hi, z, 0, 1));
    w.AddPoint(kyVec5(hi, hi, z, 1, 1));
    w.AddPoint(kyVec5(hi, lo, z, 1, 0));
  }
};

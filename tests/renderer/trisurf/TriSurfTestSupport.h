// Small triangle surfaces built from positions and texture coordinates, the pools started for each
// test, and the engine error a call raised.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corelib/host/Common.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/TestDoubles.h"

struct testVert_t {
  float x, y, z;
  float s, t;
};

inline kyDrawVert MakeVert(const testVert_t& v) {
  kyDrawVert d{};
  d.position.Set(v.x, v.y, v.z);
  d.texCoord[0] = static_cast<int16_t>(v.s * 4096.0f);
  d.texCoord[1] = static_cast<int16_t>(v.t * 4096.0f);
  return d;
}

// A surface of its own arrays from the pools.
inline triSurface_t* MakeSurface(const std::vector<testVert_t>& verts, const std::vector<uint16_t>& indexes) {
  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, static_cast<int>(verts.size()));
  R_AllocStaticTriSurfIndexes(tri, static_cast<int>(indexes.size()));
  for (size_t i = 0; i < verts.size(); i++) {
    tri->verts[i] = MakeVert(verts[i]);
  }
  for (size_t i = 0; i < indexes.size(); i++) {
    tri->indexes[i] = indexes[i];
  }
  tri->numVerts = static_cast<int>(verts.size());
  tri->numIndexes = static_cast<int>(indexes.size());
  return tri;
}

inline std::vector<uint16_t> Indexes(const triSurface_t* tri) {
  return std::vector<uint16_t>(tri->indexes, tri->indexes + tri->numIndexes);
}

// The text of the engine error the call raised, or "" when it returned.
inline std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const kyException& e) {
    return e.GetError();
  }
  return "";
}

// The unit cube: 8 corners, 12 outward-facing triangles.
inline triSurface_t* MakeCube() {
  std::vector<testVert_t> v;
  for (int i = 0; i < 8; i++) {
    v.push_back({float(i & 1), float(i >> 1 & 1), float(i >> 2 & 1), float(i & 1), float(i >> 1 & 1)});
  }
  return MakeSurface(v, {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
}

// The recording common object and the pools for every test (the library start-up made the SIMD
// processor active); the pools are shut down after it, so a test sees
// empty pools and leaks nothing.
class TriSurfTest : public ::testing::Test {
protected:
  void SetUp() override {
    cvars.reset(new kyFrameworkTestEnv);
    cvars->Use(r_useSilRemap);
    cvars->Use(r_orderIndexes);
    savedCommon = common;
    common = &kyTestEnv::common;
    R_InitTriSurfData();
  }
  void TearDown() override {
    R_ShutdownTriSurfData();
    common = savedCommon;
    cvars.reset();
  }
  const std::vector<std::string>& Warnings() const { return kyTestEnv::common.warnings; }

  // The renderer variables the surface code reads, registered at their defaults.
  std::unique_ptr<kyFrameworkTestEnv> cvars;

private:
  kyCommon* savedCommon = nullptr;
};

// Draw surfaces of a view: the growing pointer array, sort keys and the sort, light chains,
// ambient volumes, and the vertex deforms run as surfaces are added.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "renderer/backend/DrawView.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/RecordingVertexCache.h"
#include "tests/support/TestMaterial.h"

namespace {

// One quad of two triangles in the z = 0 plane, normals +z, texture coordinates 0..1.
struct testQuad_t {
  kyDrawVert verts[4];
  uint16_t indexes[6] = {0, 1, 2, 0, 2, 3};
  triSurface_t tri{};
  testQuad_t() {
    const float xy[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int i = 0; i < 4; i++) {
      memset(&verts[i], 0, sizeof(verts[i]));
      verts[i].position = kyVec3(xy[i][0], xy[i][1], 0);
      R_PackNormal(verts[i], kyVec3(0, 0, 1));
      verts[i].texCoord[0] = static_cast<int16_t>(xy[i][0] * 409.6f);
      verts[i].texCoord[1] = static_cast<int16_t>(xy[i][1] * 409.6f);
    }
    tri.auxScale = 1.0f;
    tri.numVerts = 4;
    tri.verts = verts;
    tri.numIndexes = 6;
    tri.indexes = indexes;
    tri.bounds = kyBounds(kyVec3(0, 0, 0), kyVec3(10, 10, 0));
  }
};

class DrawSurfaces : public ::testing::Test {
protected:
  kyFrontEndTestEnv env{&r_lockSurfaces, &r_skipDeforms, &r_useConstantMaterials};
  kyRecordingVertexCache cache;
  viewDef_t view;
  viewEntity_t space{};
  renderEntity_t entity{};
  kyTestMaterial opaque{"opaque"}, translucent{"translucent"};
  testQuad_t quad;

  void SetUp() override {
    R_InitFrameData();
    R_SetCurrentView(&view);
    translucentSortCounter = 0.0f;
    opaque.sort = 2.0f;
    opaque.coverage = MC_OPAQUE;
    translucent.sort = 10.0f;
    translucent.coverage = MC_TRANSLUCENT;
    const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    R_AxisToModelMatrix(identity, kyVec3(0, 0, 0), space.modelMatrix);
  }
  void TearDown() override {
    R_SetCurrentView(nullptr);
    R_ShutdownFrameData();
  }
  drawSurf_t* Add(kyMaterial& material) { return R_AddDrawSurf(&quad.tri, &space, &entity, &material, nullptr, -1); }
  const kyDrawVert* DeformedVerts(const drawSurf_t* s) const {
    EXPECT_NE(s->geo, &quad.tri);
    EXPECT_EQ(s->geo->verts, nullptr);
    return cache.Read<kyDrawVert>(s->geo->ambientCache);
  }
};

}  // namespace

TEST_F(DrawSurfaces, ThePointerArrayStartsAt16384AndDoublesKeepingEveryPointerInOrder) {
  std::vector<drawSurf_t*> added;
  for (int i = 0; i < 16384; i++) added.push_back(Add(opaque));
  EXPECT_EQ(view.surfCapacity, 16384);
  drawSurf_t** first = view.surfList;
  added.push_back(Add(opaque));
  EXPECT_EQ(view.surfCapacity, 32768);
  EXPECT_NE(view.surfList, first);
  ASSERT_EQ(view.surfCount, 16385);
  for (int i = 0; i < 16385; i++) ASSERT_EQ(view.surfList[i], added[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(added[0]->registers[1], 0.0f);  // evaluated with the entity's parameters
}

TEST_F(DrawSurfaces, TranslucentSurfacesKeepTheOrderTheyWereAddedIn) {
  const drawSurf_t* a = Add(translucent);
  const drawSurf_t* o = Add(opaque);
  const drawSurf_t* b = Add(translucent);
  EXPECT_FLOAT_EQ(a->sort, 10.0f + 1e-6f);
  EXPECT_FLOAT_EQ(o->sort, 2.0f);
  EXPECT_NEAR(b->sort - a->sort, 1e-6f, 1e-7f);
  EXPECT_GT(b->sort, a->sort);
  EXPECT_EQ(a->programVariant, 0);
  EXPECT_EQ(R_AddDrawSurf(&quad.tri, &space, &entity, &opaque, nullptr, 3)->programVariant, 4);
}

TEST_F(DrawSurfaces, TheSortOrdersBySortThenSortFirstThenMaterialThenCache) {
  kyTestMaterial low("low"), high("high");
  kyTestMaterial* lower = std::less<kyMaterial*>()(&low, &high) ? &low : &high;
  kyTestMaterial* upper = lower == &low ? &high : &low;
  lower->sort = upper->sort = 5.0f;
  opaque.sort = 1.0f;
  viewEntity_t first{};
  first.sortFirst = 1;
  vertCache_t caches[2] = {};
  testQuad_t q0, q1;
  q0.tri.ambientCache = &caches[0];
  q1.tri.ambientCache = &caches[1];
  // Expected order, added in reverse.
  struct Entry {
    const triSurface_t* geo;
    const viewEntity_t* space;
    kyMaterial* material;
  };
  const Entry expected[] = {
      {&quad.tri, &space, &opaque},  {&quad.tri, &first, lower}, {&quad.tri, &first, upper},
      {&q0.tri, &space, lower},      {&q1.tri, &space, lower},   {&quad.tri, &space, upper},
      {&quad.tri, &space, &translucent},
  };
  for (int i = 6; i >= 0; i--) {
    R_AddDrawSurf(expected[i].geo, expected[i].space, &entity, expected[i].material, nullptr, -1);
  }
  R_SortDrawSurfs(&view);
  ASSERT_EQ(view.surfCount, 7);
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(view.surfList[i]->geo, expected[i].geo) << i;
    EXPECT_EQ(view.surfList[i]->space, expected[i].space) << i;
    EXPECT_EQ(view.surfList[i]->material, expected[i].material) << i;
    if (i > 0) {
      EXPECT_LT(R_DrawSurfCompare(view.surfList[i - 1], view.surfList[i]), 0) << i;
    }
  }
}

// The sort numbers materials and caches by rank into one key when they fit, else compares
// addresses: each form must give the comparison's order, ties included. Surfaces are made here
// directly (the sort reads only their sort value, space, material and geometry's cache).
TEST_F(DrawSurfaces, TheSortGivesTheComparisonsOrderInEachOfItsForms) {
  struct Case {
    const char* what;
    int surfaces, materials, caches, spaces;
    std::vector<float> sorts;  // empty: every surface its own sort value over a wide range
  };
  std::vector<float> steps;  // as the translucent counter makes them
  float counter = 0.0f;
  for (int i = 0; i < 500; i++) steps.push_back(10.0f + (counter += TRANSLUCENT_SORT_STEP));
  const Case cases[] = {
      {"few of each, many ties", 3000, 5, 7, 40, {1.0f, 2.0f, -0.0f, 0.0f, -3.5f, 2.000001f, 2.000002f}},
      {"one of each: all equal", 600, 1, 1, 1, {4.0f}},
      {"equal materials, different caches", 1000, 1, 300, 3, {1.0f}},
      {"under the counting passes' size", 100, 3, 4, 5, {1.0f, 1.5f, -2.0f}},
      {"translucent steps", 2000, 2, 2, 2, steps},
      {"wide sort values", 5000, 3, 3, 3, {}},
      {"too many addresses for one key", 70000, 70000, 70000, 70000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint64_t> materialStubs(static_cast<size_t>(c.materials));
    std::vector<vertCache_t> cacheRecords(static_cast<size_t>(c.caches));
    std::vector<triSurface_t> geometry(static_cast<size_t>(c.caches));
    std::vector<viewEntity_t> spaces(static_cast<size_t>(c.spaces));
    for (size_t i = 0; i < geometry.size(); i++) geometry[i].ambientCache = i == 0 ? nullptr : &cacheRecords[i];
    for (size_t i = 0; i < spaces.size(); i++) spaces[i].sortFirst = (i % 3 == 1) ? 1 : 0;
    std::vector<drawSurf_t> surfaces(static_cast<size_t>(c.surfaces));
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % range;
    };
    std::vector<drawSurf_t*> list;
    for (size_t i = 0; i < surfaces.size(); i++) {
      drawSurf_t& s = surfaces[i];
      // As many materials and caches as surfaces: every surface its own.
      const bool own = c.materials == c.surfaces;
      s.material = reinterpret_cast<const kyMaterial*>(&materialStubs[own ? i : next(static_cast<uint32_t>(c.materials))]);
      s.geo = &geometry[own ? surfaces.size() - 1 - i : next(static_cast<uint32_t>(c.caches))];
      s.space = &spaces[next(static_cast<uint32_t>(c.spaces))];
      s.sort = c.sorts.empty() ? std::ldexp(static_cast<float>(next(1u << 23)) - 4194304.0f, static_cast<int>(next(200)) - 100)
                               : c.sorts[next(static_cast<uint32_t>(c.sorts.size()))];
      list.push_back(&s);
    }
    view.surfList = list.data();
    view.surfCount = static_cast<int>(list.size());
    R_SortDrawSurfs(&view);
    std::vector<drawSurf_t*> sorted(list), added;
    for (drawSurf_t& s : surfaces) added.push_back(&s);
    int ties = 0;
    for (size_t i = 1; i < sorted.size(); i++) {
      const int order = R_DrawSurfCompare(sorted[i - 1], sorted[i]);
      ASSERT_LE(order, 0) << i;
      ties += order == 0;
    }
    if (!c.sorts.empty()) {
      EXPECT_GT(ties, 0);
    }
    std::sort(sorted.begin(), sorted.end(), std::less<drawSurf_t*>());
    EXPECT_EQ(sorted, added);  // every surface once
  }
}

// Few entities are sorted by comparison, many by counting passes: both farthest first, a distance
// that is not a number first of all (it has no place among the others, and must not upset them).
TEST_F(DrawSurfaces, ViewEntitiesSortFarthestFirst) {
  for (int count : {12, 3000}) {
    SCOPED_TRACE(count);
    std::vector<viewEntity_t> records(static_cast<size_t>(count));
    std::vector<viewEntity_t*> list;
    uint32_t seed = 5;
    for (size_t i = 0; i < records.size(); i++) {
      seed = seed * 1664525u + 1013904223u;
      // Many equal distances, some zero, the rest spread over a wide range.
      records[i].distanceSquared = i % 7 == 0 ? 0.0f : (i % 5 == 0 ? 250000.0f : static_cast<float>(seed >> 8) * 0.37f);
      list.push_back(&records[i]);
    }
    records[3].distanceSquared = std::nanf("");
    R_SortViewEntitiesFartherFirst(list.data(), count);
    EXPECT_EQ(list[0], &records[3]);
    for (int i = 2; i < count; i++) ASSERT_GE(list[i - 1]->distanceSquared, list[i]->distanceSquared) << i;
    std::sort(list.begin(), list.end());
    for (int i = 0; i < count; i++) ASSERT_EQ(list[static_cast<size_t>(i)], &records[static_cast<size_t>(i)]);
  }
}

// Surfaces evaluated from the same inputs share one register block; other parameters, a sound
// emitter (read live), another view time or a rewound frame each get their own.
TEST_F(DrawSurfaces, SurfacesEvaluatedAlikeShareTheirRegisters) {
  const float* first = Add(opaque)->registers;
  EXPECT_EQ(Add(opaque)->registers, first);
  renderEntity_t other{};
  EXPECT_EQ(R_AddDrawSurf(&quad.tri, &space, &other, &opaque, nullptr, -1)->registers, first);  // equal parameters
  other.shaderParms[0] = 5.0f;
  const float* fifth = R_AddDrawSurf(&quad.tri, &space, &other, &opaque, nullptr, -1)->registers;
  EXPECT_NE(fifth, first);
  EXPECT_EQ(fifth[1], 5.0f);
  EXPECT_EQ(first[1], 0.0f);
  EXPECT_NE(Add(translucent)->registers, first);  // another material
  int emitterStandIn = 0;  // never read: the material has no sound expression
  other.soundEmitter = reinterpret_cast<kySoundEmitter*>(&emitterStandIn);
  EXPECT_NE(R_AddDrawSurf(&quad.tri, &space, &other, &opaque, nullptr, -1)->registers,
            R_AddDrawSurf(&quad.tri, &space, &other, &opaque, nullptr, -1)->registers);
  view.timeSeconds = 2.5f;
  const float* later = Add(opaque)->registers;
  EXPECT_NE(later, first);
  EXPECT_EQ(later[0], 2.5f);
  R_ResetFrameData();
  view.surfCount = view.surfCapacity = 0;
  const float* rewound = Add(opaque)->registers;
  EXPECT_EQ(rewound[0], 2.5f);
  EXPECT_EQ(Add(opaque)->registers, rewound);
}

// Every input an evaluation reads is part of what a kept block is found again by: a change of any
// one shader parameter, view global parameter, global expression value or the view time alone
// gives a fresh block, which the next surface of the same inputs shares.
TEST_F(DrawSurfaces, EachEvaluationInputAloneTellsRegisterBlocksApart) {
  struct Input {
    const char* what;
    float* value;
  };
  std::vector<Input> inputs;
  for (float& p : entity.shaderParms) inputs.push_back({"shader parameter", &p});
  for (float& g : view.globalShaderParms) inputs.push_back({"view global parameter", &g});
  for (float& g : globalExpressionValues) inputs.push_back({"global expression value", &g});
  inputs.push_back({"view time", &view.timeSeconds});
  ASSERT_EQ(inputs.size(), MAX_ENTITY_SHADER_PARMS + 8u + GLOBAL_EXPRESSION_VALUES + 1u);
  float savedGlobals[GLOBAL_EXPRESSION_VALUES];
  memcpy(savedGlobals, globalExpressionValues, sizeof(savedGlobals));
  for (size_t i = 0; i < inputs.size(); i++) {
    SCOPED_TRACE(testing::Message() << inputs[i].what << " " << i);
    const float* kept = Add(opaque)->registers;
    ASSERT_EQ(Add(opaque)->registers, kept);
    const float before = *inputs[i].value;
    *inputs[i].value = before + 0.25f;
    const float* changed = Add(opaque)->registers;
    EXPECT_NE(changed, kept);
    EXPECT_EQ(Add(opaque)->registers, changed);
    *inputs[i].value = before;
  }
  memcpy(globalExpressionValues, savedGlobals, sizeof(savedGlobals));
}

TEST_F(DrawSurfaces, ALightChainListsTheLastAddedFirst) {
  drawSurf_t* chain = nullptr;
  const drawSurf_t* a = R_AddLightDrawSurf(&chain, &quad.tri, nullptr, nullptr, nullptr, true, 0);
  const drawSurf_t* b = R_AddLightDrawSurf(&chain, &quad.tri, &space, &opaque, nullptr, false, 7);
  EXPECT_EQ(chain, b);
  EXPECT_EQ(b->nextOnLight, a);
  EXPECT_EQ(a->nextOnLight, nullptr);
  EXPECT_EQ(a->space, &view.worldEntity);
  EXPECT_EQ(a->kind, DSK_SHADOW);
  EXPECT_EQ(a->registers, nullptr);
  EXPECT_EQ(b->kind, DSK_NORMAL);
  EXPECT_EQ(b->interactionValue, 7);
  EXPECT_NE(b->registers, nullptr);
  EXPECT_EQ(view.surfCount, 0);  // chains are not the view's list
}

// Frame memory comes back each frame as the last frame left it: a surface made in it carries no
// flag, shadow length or interaction value of its own unless its maker sets one.
TEST_F(DrawSurfaces, SurfacesMadeInUsedFrameMemoryCarryNoStaleFlags) {
  const size_t room = std::min<size_t>(4096, static_cast<size_t>(frameCursor.end - frameCursor.next));
  ASSERT_GT(room, 4 * sizeof(drawSurf_t));
  memset(frameCursor.next, 0xff, room);
  drawSurf_t* chain = nullptr;
  const drawSurf_t* made[] = {
      Add(opaque),
      R_AddLightDrawSurf(&chain, &quad.tri, &space, nullptr, nullptr, true, 0),
      R_AddLightDrawSurf(&chain, &quad.tri, &space, &opaque, nullptr, false, 0),
  };
  for (const drawSurf_t* s : made) {
    EXPECT_EQ(s->flags, 0) << s->kind;
    EXPECT_EQ(s->shadowLength, 0.0f) << s->kind;
    EXPECT_EQ(s->interactionValue, 0) << s->kind;
  }
}

TEST_F(DrawSurfaces, AmbientVolumesGiveTheFourHighestWhateverOrderTheyAreFoundIn) {
  // Two areas: the first holds volumes of priorities 1..5; the second is walked as a low volume
  // (met once the list is full) and then one of priority 9.
  worldArea_t areas[2];
  std::vector<kyRenderLightLocal> lights(7);
  const int priorities[7] = {3, 1, 5, 2, 4, 9, 1};
  for (int i = 0; i < 7; i++) {
    lights[i].ambientPriority = priorities[i];
    worldArea_t& area = areas[i < 5 ? 0 : 1];
    lights[i].nextAmbientVolume = area.ambientVolumes;
    area.ambientVolumes = &lights[i];
  }
  // The area lists are newest first: area 0 is walked as 4, 2, 5, 1, 3.
  areaLink refs[2] = {};
  refs[0].area = &areas[0];
  refs[1].area = &areas[1];
  ambientVolumeList_t list;
  R_FindAmbientVolumes(&refs[0], &list);
  ASSERT_EQ(list.count, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(list.priorities[i], 5 - i) << i;
  EXPECT_EQ(list.lights[0], &lights[2]);

  refs[0].ownerChain = &refs[1];
  R_FindAmbientVolumes(&refs[0], &list);
  ASSERT_EQ(list.count, 4);
  const int expected[4] = {9, 5, 4, 3};
  for (int i = 0; i < 4; i++) EXPECT_EQ(list.priorities[i], expected[i]) << i;
  EXPECT_EQ(list.lights[0], &lights[5]);
}

TEST_F(DrawSurfaces, ExpandAndMoveDeformsRebuildTheGeometryAndLeaveTheSource) {
  // The deform's register is shader parameter 0 (register 1).
  opaque.deformRegisters[0] = 1;
  struct Case {
    deform_t deform;
    float amount;
    kyVec3 offset;
  };
  std::vector<float> steps;  // as the translucent counter makes them
  float counter = 0.0f;
  for (int i = 0; i < 500; i++) steps.push_back(10.0f + (counter += TRANSLUCENT_SORT_STEP));
  const Case cases[] = {{DFRM_EXPAND, 0.0f, kyVec3(0, 0, 0)},
                        {DFRM_EXPAND, 2.5f, kyVec3(0, 0, 2.5f)},
                        {DFRM_MOVE, 3.0f, kyVec3(3, 0, 0)},
                        {DFRM_MOVE, -1.0f, kyVec3(-1, 0, 0)}};
  for (const Case& c : cases) {
    opaque.deform = c.deform;
    entity.shaderParms[0] = c.amount;
    const drawSurf_t* s = Add(opaque);
    ASSERT_NE(s, nullptr);
    const kyDrawVert* out = DeformedVerts(s);
    for (int i = 0; i < 4; i++) {
      EXPECT_NEAR((out[i].position - (quad.verts[i].position + c.offset)).Length(), 0.0f, 1e-4f) << c.deform << " " << i;
      EXPECT_EQ(out[i].texCoord[0], quad.verts[i].texCoord[0]);
      EXPECT_EQ(out[i].packedNormal[0], quad.verts[i].packedNormal[0]);
    }
    EXPECT_EQ(s->geo->indexes, quad.tri.indexes);
    EXPECT_EQ(cache.Read<uint16_t>(s->geo->indexCache)[2], 2);
    EXPECT_EQ(quad.verts[1].position, kyVec3(10, 0, 0)) << "the source is never changed";
  }
}

TEST_F(DrawSurfaces, TurbulenceWithoutRangeReproducesTheTextureCoordinates) {
  opaque.deform = DFRM_TURB;
  opaque.deformRegisters[0] = 1;  // range: shader parameter 0 = 0
  opaque.deformRegisters[1] = 2;
  opaque.deformRegisters[2] = 3;
  entity.shaderParms[1] = 0.25f;
  entity.shaderParms[2] = 7.0f;
  const kyDrawVert* out = DeformedVerts(Add(opaque));
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(out[i].texCoord[0], quad.verts[i].texCoord[0]) << i;
    EXPECT_EQ(out[i].texCoord[1], quad.verts[i].texCoord[1]) << i;
    EXPECT_EQ(out[i].position, quad.verts[i].position) << i;
  }
}

TEST_F(DrawSurfaces, SkippedOrMissingDeformsLeaveTheGeometryAndEmptyOutputWithdrawsTheSurface) {
  EXPECT_EQ(Add(opaque)->geo, &quad.tri);  // no deform
  opaque.deform = DFRM_MOVE;
  r_skipDeforms.SetBool(true);
  EXPECT_EQ(Add(opaque)->geo, &quad.tri);
  r_skipDeforms.SetBool(false);
  EXPECT_EQ(view.surfCount, 2);

  quad.tri.numIndexes = 0;
  EXPECT_EQ(Add(opaque), nullptr);
  EXPECT_EQ(view.surfCount, 2);
  // Without vertex-cache room the surface keeps its source geometry.
  quad.tri.numIndexes = 6;
  cache.allowed = cache.allocations;
  EXPECT_EQ(Add(opaque)->geo, &quad.tri);
}

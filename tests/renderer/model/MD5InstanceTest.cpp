// Skinned models posed for an entity (GPU and CPU groups, suppressed surfaces, positions-only
// skinning), the level of detail chosen for a view, and the reports and queries.
#include <cmath>
#include <string>

#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/MD5TestEnv.h"

namespace {

const char* const kBar = "models/bar.md5mesh";

// One entity, def, poses the fixture's md5. Its record points at pose, so a test changes the pose
// in place and sets poseChanged to have the instance rebuilt. The instance lives in def's first
// dynamicModelCache slot, and this fixture frees it.
class MD5InstanceTest : public MD5Test {
protected:
  void SetUp() override {
    MD5Test::SetUp();
    for (kyJointMat& j : pose) j.Identity();
    // The same placement as the bind pose, where the tip sits 16 along x, so nothing moves until
    // TurnTip.
    pose[1].SetTranslation(kyVec3(16, 0, 0));
    def.record.model = &md5;
    def.record.numJoints = 2;
    def.record.joints = pose;
    for (int k = 0; k < 3; k++) {
      def.record.bounds[0][k] = -40.0f;
      def.record.bounds[1][k] = 40.0f;
      def.record.axis[k][k] = 1.0f;
    }
  }
  void TearDown() override {
    FreeInstance();
    MD5Test::TearDown();
  }
  void FreeInstance() {
    delete def.dynamicModelCache[0].model;
    // Nulled so that the next Instantiate starts from nothing and TearDown does not delete it
    // twice.
    def.dynamicModelCache[0].model = nullptr;
  }
  // Gives null when no instance could be made. The slot keeps the instance, so the pointer is good
  // only until the next rebuild or FreeInstance.
  kyRenderModel* Instantiate(int lod = 0) {
    md5.InstantiateDynamicModel(&def, nullptr, lod);
    return def.dynamicModelCache[0].model;
  }
  // The tip turned 90 degrees about z: a point (x, y, z) of the tip's space goes to (16 - y, x, z).
  void TurnTip() {
    pose[1].SetRotation(kyMat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
    def.dynamicModelCache[0].poseChanged = true;
  }
  kyJointMat pose[2];
  kyRenderEntityLocal def;
};

TEST_F(MD5InstanceTest, AJointCountMismatchLeavesNoInstanceEveryTime) {
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh()}));
  Printed();
  def.record.numJoints = 3;
  const std::string message =
      "kyRenderModelMD5::InstantiateDynamicModel: renderEntity has different number of joints than model for "
      "'models/bar.md5mesh'\n";
  // The second round shows that the failure is not remembered: the entity is checked and reported
  // again.
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(Instantiate(), nullptr);
    EXPECT_EQ(Printed(), message);
  }
  // numJoints is still wrong here, so this also shows that missing joints are reported ahead of
  // the count.
  def.record.joints = nullptr;
  EXPECT_EQ(Instantiate(), nullptr);
  EXPECT_EQ(Printed(),
            "kyRenderModelMD5::InstantiateDynamicModel: NULL joints on renderEntity for 'models/bar.md5mesh'\n");
}

TEST_F(MD5InstanceTest, SkeletonOnlyLeavesNoSurfaces) {
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh()}));
  r_showSkel.SetInteger(1);
  EXPECT_EQ(Instantiate()->NumSurfaces(), 1);
  FreeInstance();
  r_showSkel.SetInteger(2);
  kyRenderModel* instance = Instantiate();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->NumSurfaces(), 0);
  EXPECT_STREQ(instance->Name(), "_MD5_Snapshot_");
}

// A render world that counts the debug drawing it is handed.
struct DebugCountingWorld : kyRenderWorldLocal {
  void DebugLine(const kyVec4&, const kyVec3&, const kyVec3&, int, bool) override { lines++; }
  void DebugBounds(const kyVec4&, const kyBounds&, const kyVec3&, const kyMat3&, int) override { boxes++; }
  int lines = 0, boxes = 0;
};

TEST_F(MD5InstanceTest, TheSkeletonDrawsThroughTheViewsWorldUnlessSuppressed) {
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh()}));
  DebugCountingWorld world;
  viewDef_t view;
  view.renderWorld = &world;
  view.renderView.viewId = 7;
  r_showSkel.SetInteger(1);
  md5.InstantiateDynamicModel(&def, &view, 0);
  // One line from the root to the tip, three axes at each joint, and the entity's box.
  EXPECT_EQ(world.lines, 1 + 2 * 3);
  EXPECT_EQ(world.boxes, 1);
  EXPECT_EQ(def.dynamicModelCache[0].model->NumSurfaces(), 1);
  r_skipSuppress.SetBool(true);
  // The filter names the view's own id. The line count staying at 7 means the second call added
  // none; that it equals the view id is chance.
  def.record.viewFilters[0] = 7;
  md5.InstantiateDynamicModel(&def, &view, 0);
  EXPECT_EQ(world.lines, 7);
}

TEST_F(MD5InstanceTest, SuppressedSurfacesLeaveTheInstance) {
  // Mesh 0 and 2 share a group; mesh 1 is a group of its own.
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh("skin", "a"), BarMesh("own", "b"), BarMesh("skin", "c")}));
  ASSERT_EQ(md5.MergeGroups(0).Num(), 2);
  kyRenderModel* instance = Instantiate();
  ASSERT_EQ(instance->NumSurfaces(), 2);
  const int full = instance->Surface(0)->geometry->numIndexes;
  EXPECT_EQ(full, 2 * md5.LodMesh(0, 0)->numIndexes);

  // Bits are mesh numbers: 1 and 2 go. The group of mesh 1 loses its whole surface, while the
  // shared group stays with the indexes of mesh 0 alone.
  def.record.surfaceMask[0] = (1u << 1) | (1u << 2);
  def.dynamicModelCache[0].poseChanged = true;
  instance = Instantiate();
  ASSERT_EQ(instance->NumSurfaces(), 1);
  EXPECT_EQ(instance->Surface(0)->geometry->numIndexes, md5.LodMesh(0, 0)->numIndexes);
  EXPECT_EQ(md5.LodMesh(1, 0)->instanceSurface, -1);
}

TEST_F(MD5InstanceTest, GpuGroupsWithoutShadowsKeepNoCpuPositions) {
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh("lit")}));
  const kyMD5Mesh* mesh = md5.LodMesh(0, 0);
  ASSERT_NE(mesh->bindVertsCache, nullptr);
  ASSERT_GT(mesh->material->GetNumStages(), 0);
  EXPECT_FALSE(mesh->cpuVertsUnused);
  TurnTip();
  kyRenderModel* instance = Instantiate();
  const triSurface_t* tri = instance->Surface(0)->geometry;
  // Bit 0x200 marks a surface without CPU positions: PrepareSurfaceSkinning clears it below when
  // it makes shadowVerts.
  EXPECT_EQ(tri->surfaceFlags & 0x210, 0x210);
  // The instance borrows the mesh's bind vertexes and caches and brings its pose in the joint
  // palette, so writing through verts would change the model itself.
  EXPECT_EQ(tri->verts, mesh->bindVerts);
  EXPECT_EQ(tri->ambientCache, mesh->bindVertsCache);
  EXPECT_EQ(tri->weightsCache, mesh->gpuSkinDataCache);
  EXPECT_EQ(tri->auxWord1, 2);
  EXPECT_TRUE(tri->bounds.Compare(instance->Bounds()));
  EXPECT_TRUE(instance->Bounds().Compare(md5.Bounds(&def.record)));
  // The palette holds the skinning matrix of each joint: the tip's moves its bind point (32, 0, 0).
  const kyJointMat* palette = reinterpret_cast<const kyJointMat*>(tri->auxArray);
  // The inverse bind takes (32, 0, 0) to (16, 0, 0) in the tip's space, and the turned tip takes
  // that to (16 - 0, 16, 0).
  const kyVec3 p = palette[1].TransformPoint(kyVec3(32, 0, 0));
  EXPECT_NEAR((p - kyVec3(16, 16, 0)).Length(), 0.0f, 1e-4f);

  // Callers that need positions get them by first joints.
  md5.PrepareSurfaceSkinning(&def, instance->Surface(0));
  EXPECT_EQ(tri->surfaceFlags & 0x200, 0);
  ASSERT_NE(tri->shadowVerts, nullptr);
  // Starts false and stops at the first miss, so neither a mesh without tip vertexes nor a good
  // vertex after a bad one can pass.
  bool tipMoved = false;
  for (int v = 0; v < tri->numVerts; v++) {
    const kyVec3& bind = mesh->bindVerts[v].position;
    // Vertexes past x = 31 are the end ring at 32. One at (32, y, z) is (16, y, z) to the tip and
    // lands at (16 - y, 16, z).
    if (bind.x > 31.0f) {
      tipMoved = std::fabs(tri->shadowVerts[v].position.y - 16.0f) < 1e-3f &&
                 std::fabs(tri->shadowVerts[v].position.x - (16.0f - bind.y)) < 1e-3f;
      if (!tipMoved) break;
    }
  }
  EXPECT_TRUE(tipMoved);
  // The mesh's own bind pose is untouched.
  EXPECT_FLOAT_EQ(mesh->bindVerts[8].position.x, 32.0f);
}

TEST_F(MD5InstanceTest, ShadowCastingGpuGroupsKeepShadowPositionsByFirstJoints) {
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh("skin")}));
  TurnTip();
  const triSurface_t* tri = Instantiate()->Surface(0)->geometry;
  EXPECT_EQ(tri->surfaceFlags & 0x200, 0);
  ASSERT_NE(tri->shadowVerts, nullptr);
  const kyMD5Mesh* mesh = md5.LodMesh(0, 0);
  for (int v = 0; v < tri->numVerts; v++) {
    const kyVec3& bind = mesh->bindVerts[v].position;
    const kyVec3& shadow = tri->shadowVerts[v].position;
    // Ring 1 follows its first (largest) weight's joint, the root: it stays where it was.
    const kyVec3 expected = bind.x > 31.0f ? kyVec3(16.0f - bind.y, 16.0f, bind.z) : bind;
    EXPECT_NEAR((shadow - expected).Length(), 0.0f, 1e-3f) << v;
  }
  // With shadows off nothing needs the positions, and the flag that says there are none is back.
  // The instance is freed since its surface was made under the old setting.
  r_shadows.SetBool(false);
  FreeInstance();
  EXPECT_NE(Instantiate()->Surface(0)->geometry->surfaceFlags & 0x200, 0);
}

TEST_F(MD5InstanceTest, EntitiesOffScreenAreSkinnedForPositionsOnly) {
  r_MD5FreeScaledAndBase.SetBool(false);
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh("soft")}));
  def.hasScreenRect = true;
  // The first corner lies past the second, so the rectangle is empty and the entity counts as off
  // screen.
  def.screenRect = {10, 10, 5, 5, 0.0f, 1.0f};
  TurnTip();
  const triSurface_t* tri = Instantiate()->Surface(0)->geometry;
  EXPECT_FALSE(tri->tangentsValid);
  // Missing tangents are no reason to update while nothing of the entity is seen. Once the
  // rectangle is real, the same instance is out of date although the pose has not changed.
  EXPECT_FALSE(md5.DynamicModelNeedsUpdate(&def, nullptr, 0));
  // The tip's far corners moved with the turned joint.
  EXPECT_NEAR(tri->verts[8].position.y, 16.0f, 1e-3f);

  def.screenRect = {0, 0, 100, 100, 0.0f, 1.0f};
  EXPECT_TRUE(md5.DynamicModelNeedsUpdate(&def, nullptr, 0));
  def.dynamicModelCache[0].poseChanged = true;
  tri = Instantiate()->Surface(0)->geometry;
  EXPECT_TRUE(tri->tangentsValid);
  EXPECT_FALSE(md5.DynamicModelNeedsUpdate(&def, nullptr, 0));
}

TEST_F(MD5InstanceTest, GpuAndCpuPathsPlaceTheSamePositions) {
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh("skin")}));
  TurnTip();
  const triSurface_t* gpu = Instantiate()->Surface(0)->geometry;
  std::vector<kyVec3> shadow;
  for (int v = 0; v < gpu->numVerts; v++) shadow.push_back(gpu->shadowVerts[v].position);
  FreeInstance();
  // Never on the GPU: without the software arrays the bind vertexes and first joints place it.
  def.record.flags = RENDERENTITY_FLAG_NO_GPU_SKINNING;
  def.dynamicModelCache[0].poseChanged = true;
  const triSurface_t* cpu = Instantiate()->Surface(0)->geometry;
  ASSERT_EQ(cpu->numVerts, static_cast<int>(shadow.size()));
  EXPECT_NE(cpu->verts, md5.LodMesh(0, 0)->bindVerts);
  for (int v = 0; v < cpu->numVerts; v++) {
    const kyVec3& p = cpu->shadowVerts ? cpu->shadowVerts[v].position : cpu->verts[v].position;
    EXPECT_NEAR((p - shadow[v]).Length(), 0.0f, 1e-3f) << v;
  }
  const kyBounds b = md5.MeshBounds(0, pose, kyVec3(0, 0, 0), kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), false);
  EXPECT_NEAR(b[1].y, 16.0f, 1e-3f);
}

TEST_F(MD5InstanceTest, MirroredCopiesTakeTheirBitangentSigns) {
  // Two triangles whose texture space is mirrored across their shared edge.
  md5SampleMesh m;
  m.name = "mirror";
  m.shader = "soft";
  // x, y, z, s, t. Towards +x and towards -x, s grows from 0 to 1 alike, so the two triangles run
  // their textures in opposite directions.
  const float corners[4][5] = {{0, 0, 0, 0, 0}, {8, 0, 0, 1, 0}, {0, 8, 0, 0, 1}, {-8, 0, 0, 1, 0}};
  for (int i = 0; i < 4; i++) {
    m.weights.push_back({0, 1.0f, {corners[i][0], corners[i][1], corners[i][2]}});
    m.verts.push_back({corners[i][3], corners[i][4], i, 1});
  }
  // Both triangles use the edge 0-2, whose vertexes need a sign for each side and so get mirrored
  // copies.
  m.tris = {0, 1, 2, 0, 2, 3};
  r_MD5FreeScaledAndBase.SetBool(false);
  Load(kBar, MD5MeshText(BarJoints(), {m}));
  const kyMD5Mesh* mesh = md5.LodMesh(0, 0);
  ASSERT_GT(mesh->deformInfo.numMirroredVerts, 0);
  const triSurface_t* tri = Instantiate()->Surface(0)->geometry;
  const int numOutput = mesh->deformInfo.numOutputVerts;
  for (int o = 0; o < numOutput; o++) {
    // One bit for each output vertex, lowest first: vertex 10 is bit 2 of byte 1. A set bit means
    // negative, kept in the vertex as 0, and a clear one is kept as 2.
    const bool negative = (mesh->bitangentSigns[o / 8] >> (o % 8)) & 1;
    EXPECT_EQ(tri->verts[o].bitangentSign, negative ? 0 : 2) << o;
  }
}

// A view looking down +x whose projection gives an area of radius / depth.
struct AreaView {
  AreaView() {
    view.renderView.axis[0][0] = 1.0f;
    view.projectionMatrix[5] = 1.0f;
    view.projectionMatrix[11] = -1.0f;
  }
  viewDef_t view;
};

// The files and the stage limit have to be in place before Load, which reads them. Each LOD has
// the same mesh, so a choice of LOD shows only in its number.
class MD5LodTest : public MD5InstanceTest {
protected:
  void SetUp() override {
    MD5InstanceTest::SetUp();
    files->Write("models/bar_lod1.md5mesh", MD5MeshText(BarJoints(), {BarMesh()}, 10, true));
    files->Write("models/bar_lod2.md5mesh", MD5MeshText(BarJoints(), {BarMesh()}, 10, true));
    r_MD5MaxLodStages.SetInteger(2);
    Load(kBar, MD5MeshText(BarJoints(), {BarMesh()}));
  }
  // The entity at depth 100 with bounds of the radius that gives the area.
  int Select(float area, kyRenderModel* instance = nullptr, bool* changed = nullptr) {
    def.record.origin[0] = 100.0f;
    for (int k = 0; k < 3; k++) def.record.bounds[0][k] = def.record.bounds[1][k] = 0.0f;
    // Area 0.2 gives bounds of -20 to 20 along x, a radius of 20 at depth 100.
    def.record.bounds[0][0] = -100.0f * area;
    def.record.bounds[1][0] = 100.0f * area;
    int lod = -1;
    const bool result = md5.SelectLod(&def.record, &view.view, instance, lod);
    if (changed) *changed = result;
    return lod;
  }
  AreaView view;
};

TEST_F(MD5LodTest, SelectLodFollowsTheScreenArea) {
  ASSERT_EQ(md5.NumLods(), 3);
  // The area times the scale, at most 1, is taken from 1 and multiplied by the LOD count, then cut
  // to a whole number. At the scale of 3.4, area 0.1 gives (1 - 0.34) × 3 = 1.98, LOD 1, and 0.01
  // gives 2.898, LOD 2. Area 0 would come to 3, past the last LOD, and is answered with 0 instead.
  struct Case {
    float area;
    int lod;
  } cases[] = {{0.01f, 2}, {0.1f, 1}, {0.2f, 0}, {0.5f, 0}, {0.0f, 0}};
  for (const Case& c : cases) {
    bool changed = false;
    EXPECT_EQ(Select(c.area, nullptr, &changed), c.lod) << c.area;
    EXPECT_TRUE(changed);
  }
  // Behind the view: area 0.
  def.record.origin[0] = -100.0f;
  int lod = -1;
  EXPECT_TRUE(md5.SelectLod(&def.record, &view.view, nullptr, lod));
  EXPECT_EQ(lod, 0);

  r_MD5LodScale.SetFloat(25.0f);
  EXPECT_EQ(Select(0.04f), 0);  // counts as 20: (1 - 0.8) × 3 = 0.6
  r_MD5LodScale.SetFloat(3.4f);
  r_MD5LodBias.SetInteger(1);
  EXPECT_EQ(Select(0.2f), 1);
  // 2 + 1 stops at the last LOD, and below 2 - 5 stops at 0.
  EXPECT_EQ(Select(0.01f), 2);
  r_MD5LodBias.SetInteger(-5);
  EXPECT_EQ(Select(0.01f), 0);
}

TEST_F(MD5LodTest, SelectLodIsOffWithoutAViewOrWhenTheEntityAsks) {
  int lod = -1;
  // The result is false, yet lod is still set to 0, so a caller can use it either way.
  EXPECT_FALSE(md5.SelectLod(&def.record, nullptr, nullptr, lod));
  EXPECT_EQ(lod, 0);
  def.record.flags = RENDERENTITY_FLAG_NO_LOD;
  EXPECT_EQ(Select(0.01f), 0);
  kyRenderModelMD5 single;
  files->Write("models/one.md5mesh", MD5MeshText(BarJoints(), {BarMesh()}));
  r_MD5MaxLodStages.SetInteger(0);
  single.InitFromFile("models/one.md5mesh");
  lod = -1;
  def.record.flags = 0;
  EXPECT_FALSE(single.SelectLod(&def.record, &view.view, nullptr, lod));
  EXPECT_EQ(lod, 0);
}

TEST_F(MD5LodTest, AnInstanceAtAnotherLodChangesAndPrints) {
  kyRenderModel* instance = Instantiate(2);
  ASSERT_EQ(instance->GetLod(), 2);
  bool changed = true;
  r_MD5LodPrint.SetBool(true);
  Printed();
  EXPECT_EQ(Select(0.01f, instance, &changed), 2);
  EXPECT_FALSE(changed);
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(Select(0.2f, instance, &changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Printed(), "models/bar.md5mesh: area: 0.200000 flod: 0.960000 lod: 0\n");
  // Instantiated at the new LOD, the cached instance is rebuilt.
  EXPECT_EQ(Instantiate(0)->GetLod(), 0);
}

TEST_F(MD5LodTest, MemoryCountsTheLodLists) {
  // SetUp loaded with two stages; the reload under one leaves the base and one LOD, each with a
  // single mesh, so LodMesh(0, l) covers them all.
  r_MD5MaxLodStages.SetInteger(1);
  md5.LoadModel();
  ASSERT_EQ(md5.NumLods(), 2);
  int meshes = 0;
  for (int l = 0; l < 2; l++) meshes += md5.LodMesh(0, l)->Memory();
  EXPECT_EQ(md5.Memory(), 68 * 2 + 64 + meshes);
}

TEST_F(MD5InstanceTest, PrintAndListReportEveryLod) {
  md5SampleMesh single = BarMesh("quiet", "one");
  for (md5SampleVert& v : single.verts) v.count = 1;
  files->Write("models/bar_lod1.md5mesh", MD5MeshText(BarJoints(), {single}, 10, true));
  Load(kBar, MD5MeshText(BarJoints(), {single}));
  Printed();
  md5.List(true);
  const std::string csv = Printed();
  EXPECT_NE(csv.find("\"models/bar.md5mesh(MD5)\",\"(  24   40)\", \"singleWeight\""), std::string::npos) << csv;
  EXPECT_NE(csv.find(",\"(lod1    1   12   20 singleWeight    0    0    0)\""), std::string::npos) << csv;
  md5.List(false);
  const std::string text = Printed();
  EXPECT_NE(text.find("   1   12   20 0 0    0    0    0 models/bar.md5mesh(MD5) (  24   40)(lod1    1   12   20    0    0    0)"),
            std::string::npos)
      << text;

  Load(kBar, MD5MeshText(BarJoints(), {BarMesh("skin", "bar"), single}));
  Printed();
  md5.List(true);
  // The closing quote matters: LOD 1 is still single-weight and prints the word inside its own
  // column, but the model as a whole no longer ends a column with it.
  EXPECT_EQ(Printed().find("singleWeight\""), std::string::npos);
  md5.Print();
  const std::string printed = Printed();
  EXPECT_NE(printed.find("==[ LOD  0 ]==\n    verts  tris weights material\n"), std::string::npos);
  EXPECT_NE(printed.find(" 0:    12    20      26 skin shadows\n 1:    12    20      20 quiet noshadows\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("   2 joints.\n"), std::string::npos);
}

TEST_F(MD5InstanceTest, ValidateFindsOpenShadowCastingMeshes) {
  md5SampleMesh open = BarMesh("skin");
  // Drops the last triangle, leaving its three edges with a triangle on one side only.
  open.tris.resize(open.tris.size() - 3);
  md5SampleMesh quietOpen = open;
  quietOpen.shader = "quiet";
  quietOpen.name = "q";
  // The quiet material casts no shadow, so its open mesh does not fail the model.
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh("skin", "closed"), quietOpen}));
  EXPECT_TRUE(md5.Validate());
  Load(kBar, MD5MeshText(BarJoints(), {open}));
  Printed();
  EXPECT_FALSE(md5.Validate());
  EXPECT_EQ(Warnings(), "Shadow casting surface(skin) has open edges\n");
  const std::string printed = Printed();
  const std::string report = "--------------------------------------------\n'models/bar.md5mesh' failed validation\n\n";
  ASSERT_GE(printed.size(), report.size());
  // Only the end is compared, since other text may come before it. The size check above keeps the
  // subtraction from wrapping below zero.
  EXPECT_EQ(printed.substr(printed.size() - report.size()), report);
}

TEST_F(MD5InstanceTest, JointsAndNearestJointsAnswerByNameAndVertex) {
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh()}));
  EXPECT_EQ(md5.GetJointHandle("TIP"), 1);
  EXPECT_EQ(md5.GetJointHandle("none"), -1);
  EXPECT_STREQ(md5.GetJointName(0), "root");
  EXPECT_STREQ(md5.GetJointName(-1), "<invalid joint>");
  EXPECT_STREQ(md5.GetJointName(2), "<invalid joint>");
  // NearestJoint looks at the surfaces of the last instance, so one has to be made first.
  Instantiate();
  // Vertex 8 is the tip's; -1 and 99 are not vertexes of the mesh.
  EXPECT_EQ(md5.NearestJoint(0, -1, 99, 8), 1);
  // Two of the three vertexes are the tip's, yet the root, the joint of vertex 2, is the answer: a
  // majority does not decide.
  EXPECT_EQ(md5.NearestJoint(0, 2, 8, 8), 0);
  EXPECT_EQ(md5.NearestJoint(0, -1, -2, -3), 0);
  EXPECT_EQ(md5.NearestJoint(1, 8, 8, 8), 0);  // no surface 1 in the last instance
  try {
    // The first number refused: surface 1 equals the mesh count and still gets an answer, as the
    // test is for greater than.
    md5.NearestJoint(2, 0, 0, 0);
    // Without this the test would pass when nothing is thrown.
    ADD_FAILURE() << "no error";
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "kyRenderModelMD5::NearestJoint: surfaceNum > meshes[ 0 ].Num()");
  }
}

}  // namespace

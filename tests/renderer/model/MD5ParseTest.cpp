// Skinned models from their text: which files a load reads, the skeleton and mesh blocks, merge
// groups, the GPU weight bytes, and the finishing of a group for drawing.
#include <cmath>
#include <string>

#include "renderer/Material.h"
#include "tests/renderer/model/MD5TestEnv.h"

namespace {

const char* const kBar = "models/bar.md5mesh";

TEST_F(MD5Test, VersionsTenAndElevenLoadAndTwelveIsALexerError) {
  for (int version : {10, 11}) {
    EXPECT_EQ(LoadError(kBar, MD5MeshText(BarJoints(), {BarMesh()}, version)), "") << version;
    EXPECT_FALSE(md5.IsDefaultModel());
    EXPECT_EQ(md5.NumJoints(), 2);
    ASSERT_EQ(md5.NumLods(), 1);
    EXPECT_EQ(md5.NumLodMeshes(0), 1);
  }
  EXPECT_EQ(LoadError(kBar, MD5MeshText(BarJoints(), {BarMesh()}, 12)),
            "file models/bar.md5mesh, line 1: Invalid version 12. Should be version 11");
}

TEST_F(MD5Test, LodFileNamesPutTheNumberBeforeTheExtension) {
  // Only numbers above 0 change the name: 0 and -1 both give the base file. A name without an
  // extension still gets the dot after its number.
  struct Case {
    const char* name;
    int lod;
    const char* expected;
  } cases[] = {{"models/a/b.md5mesh", 2, "models/a/b_lod2.md5mesh"},
               {"models/a/b.md5mesh", 0, "models/a/b.md5mesh"},
               {"models/a/b.md5mesh", -1, "models/a/b.md5mesh"},
               {"models/a/b", 3, "models/a/b_lod3."}};
  struct Named : kyRenderModelMD5 {
    // Sets the name directly, so that LodFileName can be asked without loading a file.
    explicit Named(const char* n) { name = n; }
  };
  for (const Case& c : cases) {
    Named m(c.name);
    kyStr out;
    m.LodFileName(c.lod, out);
    EXPECT_STREQ(out.c_str(), c.expected);
  }
}

// The base file and LOD files 1 to 4, each mesh named after its file.
class MD5LodFileTest : public MD5Test {
protected:
  void WriteLods(std::initializer_list<int> lodFiles) {
    files->Write(kBar, MD5MeshText(BarJoints(), {BarMesh("skin", "file0")}));
    for (int n : lodFiles) {
      files->Write("models/bar_lod" + std::to_string(n) + ".md5mesh",
                   MD5MeshText(BarJoints(), {BarMesh("skin", "file" + std::to_string(n))}, 10, true));
    }
  }
  std::string LodNames() {
    std::string out;
    for (int l = 0; l < md5.NumLods(); l++) out += std::string(md5.LodMesh(0, l)->name.c_str()) + " ";
    return out;
  }
};

TEST_F(MD5LodFileTest, StagesAndAlternativeNamingChooseTheFiles) {
  WriteLods({1, 2, 3, 4});
  md5.InitFromFile(kBar);
  EXPECT_EQ(LodNames(), "file0 file4 ");  // the defaults: one stage, from the last file
  EXPECT_EQ(md5.LodMesh(0, 1)->surfaceId, -1);  // named apart from LOD 0's mesh

  r_MD5MaxLodStages.SetInteger(0);
  md5.LoadModel();
  EXPECT_EQ(LodNames(), "file0 ");

  r_MD5MaxLodStages.SetInteger(2);
  md5.LoadModel();
  // The stages are counted back from the last file: with files 1 to 4, two stages take 3 and 4.
  // With the alternative naming off, below, they count up from 1.
  EXPECT_EQ(LodNames(), "file0 file3 file4 ");

  r_MD5MaxLodStages.SetInteger(1);
  r_MD5LodAltLodNaming.SetBool(false);
  md5.LoadModel();
  EXPECT_EQ(LodNames(), "file0 file1 ");

  r_MD5MaxLodStages.SetInteger(-1);
  md5.LoadModel();
  // A negative stage count fails the load altogether, the base file included.
  EXPECT_TRUE(md5.IsDefaultModel());
  EXPECT_EQ(md5.NumLods(), 0);
  EXPECT_EQ(md5.NumSurfaces(), 1);
}

TEST_F(MD5LodFileTest, WithoutTheFirstLodFileAndAlternativeNamingOffOnlyTheBaseLoads) {
  // File 2 is there, but the search starts at 1 and goes no further when that is missing.
  WriteLods({2});
  r_MD5LodAltLodNaming.SetBool(false);
  md5.InitFromFile(kBar);
  EXPECT_EQ(LodNames(), "file0 ");
}

TEST_F(MD5Test, AMissingBaseFileGivesTheDefaultModelAndAReloadStartsEmpty) {
  md5.InitFromFile("models/none.md5mesh");
  EXPECT_TRUE(md5.IsDefaultModel());
  EXPECT_EQ(md5.NumLods(), 0);
  EXPECT_EQ(md5.NumSurfaces(), 1);
  // The default model answers as the static model does: there is no LOD to read.
  EXPECT_EQ(md5.FindSurfaceId("bar"), -1);
  // -1 here, while a loaded model answers 0 for vertexes it does not have.
  EXPECT_EQ(md5.NearestJoint(0, 0, 1, 2), -1);
  EXPECT_TRUE(md5.Validate());
  EXPECT_TRUE(md5.ImagesLoaded());

  Load(kBar, MD5MeshText(BarJoints(), {BarMesh()}));
  EXPECT_FALSE(md5.IsDefaultModel());
  // The meshes of a skinned model are reached through LodMesh. The one surface counted above
  // belonged to the default model, and the load has to clear it.
  EXPECT_EQ(md5.NumSurfaces(), 0);
  md5.LoadModel();
  // The counts stay at their first values, so the reload replaced the lists and did not add to
  // them.
  EXPECT_EQ(md5.NumJoints(), 2);
  EXPECT_EQ(md5.NumLodMeshes(0), 1);
  EXPECT_EQ(md5.MergeGroups(0).Num(), 1);
}

TEST_F(MD5Test, JointParentsMustComeBefore) {
  std::vector<md5SampleJoint> joints = {{"a", -1, {0, 0, 0}, {0, 0, 0}},
                                        {"b", 0, {1, 0, 0}, {0, 0, 0}},
                                        {"c", 1, {2, 0, 0}, {0, 0, 0}}};
  EXPECT_EQ(LoadError(kBar, MD5MeshText(joints, {BarMesh()})), "");
  EXPECT_EQ(md5.GetJoints()[0].parent, nullptr);
  EXPECT_EQ(md5.GetJoints()[2].parent, &md5.GetJoints()[1]);
  struct Case {
    int joint, parent;
    const char* error;
  } cases[] = {{2, 2, "file models/bar.md5mesh, line 10: Invalid parent for joint 'c'"},   // the count - 1
               {1, 1, "file models/bar.md5mesh, line 9: Invalid parent for joint 'b'"},   // itself
               {0, 1, "file models/bar.md5mesh, line 8: Invalid parent for joint 'a'"}};  // a later joint
  for (const Case& c : cases) {
    std::vector<md5SampleJoint> bad = joints;
    bad[c.joint].parent = c.parent;
    EXPECT_EQ(LoadError(kBar, MD5MeshText(bad, {BarMesh()})), c.error);
  }
}

TEST_F(MD5Test, TinyComponentsReadAsZeroAndChildPosesAreParentRelative) {
  // The tip turned 90 degrees about z: q = (0, 0, sin 45°); a component of 1e-8 is noise.
  const float s = std::sqrt(0.5f);
  std::vector<md5SampleJoint> joints = {{"root", -1, {4, 1e-8f, 0}, {1e-8f, 0, 0}}, {"tip", 0, {20, 0, 0}, {0, 0, s}}};
  Load(kBar, MD5MeshText(joints, {BarMesh()}));
  const kyJointQuat* pose = md5.GetDefaultPose();
  EXPECT_EQ(pose[0].t.y, 0.0f);
  EXPECT_EQ(pose[0].q.x, 0.0f);
  // w is not in the text but worked out from the rest: 1 when x, y and z are 0, and sqrt(1 - 0.5)
  // for the tip.
  EXPECT_EQ(pose[0].q.w, 1.0f);
  EXPECT_NEAR(pose[1].t.x, 16.0f, 1e-5f);
  EXPECT_NEAR(pose[1].q.z, s, 1e-6f);
  EXPECT_NEAR(pose[1].q.w, s, 1e-6f);
  // The inverse bind pose undoes the model-space bind matrix.
  const kyJointMat inv = md5.InverseBindPose()[1];
  const kyVec3 atTip = inv.TransformPoint(kyVec3(20, 0, 0));
  EXPECT_NEAR(atTip.Length(), 0.0f, 1e-5f);
}

TEST_F(MD5Test, WeightsAreCutSortedAndPackedForTheGpu) {
  md5SampleMesh m = BarMesh();
  // Vertex 0: five weights (the largest last in the file), vertex 1: one weight of 0.5.
  m.weights.push_back({0, 0.1f, {0, 0, 0}});
  m.weights.push_back({1, 0.1f, {0, 0, 0}});
  m.weights.push_back({0, 0.1f, {0, 0, 0}});
  m.weights.push_back({1, 0.3f, {0, 0, 0}});
  m.weights.push_back({0, 0.4f, {0, 0, 0}});
  m.verts[0].firstWeight = static_cast<int>(m.weights.size()) - 5;
  // The file's order decides what is cut: 0.4 stands fifth and is dropped though it is the
  // largest, leaving 0.3 and three of 0.1.
  m.verts[0].count = 5;
  m.weights.push_back({1, 0.5f, {0, 0, 0}});
  m.verts[1].firstWeight = static_cast<int>(m.weights.size()) - 1;
  // Otherwise weightIndex would be freed once the GPU data is made, and there would be nothing to
  // look at.
  r_MD5FreeScaledAndBase.SetBool(false);
  Load(kBar, MD5MeshText(BarJoints(), {m}));
  EXPECT_EQ(Warnings(), "file models/bar.md5mesh, line 16: Vertex has more than 4 weights.\n");
  const kyMD5Mesh* mesh = md5.LodMesh(0, 0);
  // The first four of the file's five, sorted largest first.
  const md5WeightIndex_t* w = mesh->weightIndex;
  EXPECT_FLOAT_EQ(w[0].bias, 0.3f);
  // A byte offset: joint 1 times the 48 bytes of a joint matrix.
  EXPECT_EQ(w[0].jointOffset, 48);
  EXPECT_EQ(w[0].step, 48);
  EXPECT_EQ(w[3].step, 12);
  const md5SkinVert_t& five = mesh->gpuSkinData[0];
  // The bytes must sum to 255, or the blended position would be scaled. 0.1 becomes 26 three
  // times, and the first weight takes the rest, 255 - 78 = 177, even though the biases add up to
  // just 0.6.
  EXPECT_EQ(five.weights[0] + five.weights[1] + five.weights[2] + five.weights[3], 255);
  EXPECT_EQ(five.weights[1], 26);  // 0.1 × 255 + 0.5
  const md5SkinVert_t& half = mesh->gpuSkinData[1];
  EXPECT_EQ(half.weights[0], 255);
  EXPECT_EQ(half.weights[1] + half.weights[2] + half.weights[3], 0);
  EXPECT_EQ(half.jointRows[0], 3);  // the tip is the palette's second joint
  EXPECT_EQ(half.jointRows[1], 3);
  EXPECT_FALSE(mesh->singleWeight);
}

// Rounded one by one, 0.8 and 0.7 would become 204 and 179, and the first weight would be left
// with 255 - 383 = -128, which does not fit an unsigned byte. Dividing by the sum of 2.4 first
// keeps each share in range.
TEST_F(MD5Test, BiasesSummingAboveOneAreRenormalisedInsteadOfWrapping) {
  md5SampleMesh m = BarMesh();
  m.weights.push_back({0, 0.9f, {0, 0, 0}});
  m.weights.push_back({1, 0.8f, {0, 0, 0}});
  m.weights.push_back({0, 0.7f, {0, 0, 0}});
  m.verts[0].firstWeight = static_cast<int>(m.weights.size()) - 3;
  m.verts[0].count = 3;
  Load(kBar, MD5MeshText(BarJoints(), {m}));
  const md5SkinVert_t& s = md5.LodMesh(0, 0)->gpuSkinData[0];
  EXPECT_EQ(s.weights[0] + s.weights[1] + s.weights[2] + s.weights[3], 255);
  // 0.9, 0.8 and 0.7 of 2.4: 96, 85 and 74.
  EXPECT_EQ(s.weights[0], 96);
  EXPECT_EQ(s.weights[1], 85);
  EXPECT_EQ(s.weights[2], 74);
}

TEST_F(MD5Test, VertexesKeepOnlyTheWeightsTheFileHas) {
  md5SampleMesh m = BarMesh();
  // Vertex 4 names its two weights and two past the end.
  m.verts[4].firstWeight = static_cast<int>(m.weights.size()) - 2;
  // The mesh has 16 weights: starting at 14 and asking for four ends at 18. Weights 14 and 15 are
  // kept, so this is a warning and not an error.
  m.verts[4].count = 4;
  EXPECT_EQ(LoadError(kBar, MD5MeshText(BarJoints(), {m})), "");
  EXPECT_EQ(Warnings(),
            "file models/bar.md5mesh, line 49: Vertices reference out of range weights in model (18 of 16 weights).\n");
  EXPECT_FALSE(md5.IsDefaultModel());

  m.verts[4].firstWeight = static_cast<int>(m.weights.size());
  m.verts[4].count = 1;
  EXPECT_EQ(LoadError(kBar, MD5MeshText(BarJoints(), {m})),
            "file models/bar.md5mesh, line 65: Vertex without any joint weights.");
  m.verts[4].count = 0;
  EXPECT_EQ(LoadError(kBar, MD5MeshText(BarJoints(), {m})),
            "file models/bar.md5mesh, line 20: Vertex without any joint weights.");
  Warnings();
}

TEST_F(MD5Test, MeshesOfOneMaterialMergeUnlessTheMaterialForbidsIt) {
  md5SampleMesh second = BarMesh("skin", "second");
  // Cut down to the first ring, its four weights and one triangle. These 4 vertexes and the 12 of
  // the full bar make the holder's 16 below.
  second.verts.resize(4);
  second.tris = {0, 1, 2};
  second.weights.resize(4);
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh("skin", "bar"), BarMesh("own", "own1"), second, BarMesh("own", "own2")}));
  ASSERT_EQ(md5.MergeGroups(0).Num(), 3);
  const kyMD5Mesh* holder = md5.LodMesh(0, 0);
  const kyMD5Mesh* merged = md5.LodMesh(2, 0);
  EXPECT_FALSE(holder->merged);
  EXPECT_TRUE(merged->merged);
  EXPECT_EQ(merged->Holder(), holder);
  EXPECT_EQ(holder->numVerts, 16);
  EXPECT_EQ(holder->numSurfaceVerts, 16);
  EXPECT_EQ(merged->numSurfaceVerts, 0);
  // The merged mesh's triangle names vertexes past the holder's own twelve.
  bool past = true;
  for (int i = 0; i < merged->numIndexes; i++) {
    past = past && (merged->indexes[i] >= 12 || merged->indexes[i] >= holder->deformInfo.numSourceVerts);
  }
  EXPECT_TRUE(past);
  EXPECT_EQ(md5.LodMesh(1, 0)->Holder(), md5.LodMesh(1, 0));
  EXPECT_EQ(md5.LodMesh(3, 0)->Holder(), md5.LodMesh(3, 0));
  // This lookup ignores case, unlike the match of LOD meshes to surfaces.
  EXPECT_EQ(md5.FindSurfaceId("OWN2"), 3);
}

TEST_F(MD5Test, DuplicateMeshNamesWarnOncePerEarlierMesh) {
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh("skin", ""), BarMesh("quiet", ""), BarMesh("own", "")}));
  const std::string warning = "kyRenderModelMD5::ParseModel: Mesh with name '' already exists in model 'models/bar.md5mesh'\n";
  // The second mesh clashes with one earlier mesh and the third with two: 1 + 2 = 3.
  EXPECT_EQ(Warnings(), warning + warning + warning);
}

TEST_F(MD5Test, LodMeshesFindTheirSurfaceByName) {
  files->Write(kBar, MD5MeshText(BarJoints(), {BarMesh("skin", "a"), BarMesh("own", "b")}));
  files->Write("models/bar_lod1.md5mesh",
               MD5MeshText(BarJoints(), {BarMesh("own", "b"), BarMesh("skin", "c"), BarMesh("skin", "A")}, 10, true));
  md5.InitFromFile(kBar);
  ASSERT_EQ(md5.NumLods(), 2);
  // surfaceId is the index of the LOD 0 mesh of the same name, here b at 1, and -1 when there is
  // none.
  EXPECT_EQ(md5.LodMesh(0, 1)->surfaceId, 1);
  EXPECT_EQ(md5.LodMesh(1, 1)->surfaceId, -1);
  EXPECT_EQ(md5.LodMesh(2, 1)->surfaceId, -1);  // names match case-sensitively
  EXPECT_EQ(md5.LodMesh(1, 0)->surfaceId, 1);
}

TEST_F(MD5Test, GroupsStayWithinSixteenBitIndexesAndGpuPalettes) {
  // A mesh of 65,537 vertexes cannot be named by its triangles.
  md5SampleMesh big;
  big.name = "big";
  big.weights.push_back({0, 1.0f, {0, 0, 0}});
  // The vertexes all share one weight. 16-bit indexes reach from 0 to 65,535, so 65,536 vertexes
  // are the most they can name, and this is one more.
  big.verts.assign(65537, md5SampleVert{0, 0, 0, 1});
  big.tris = {0, 1, 2};
  EXPECT_EQ(LoadError(kBar, MD5MeshText(BarJoints(), {big})), "file models/bar.md5mesh, line 15: Invalid size: 65537");

  // Two meshes of 40,000 vertexes each make two groups.
  big.verts.resize(40000);
  // Together they would have 80,000 vertexes, more than 16-bit indexes can name, so the shared
  // material does not merge them.
  EXPECT_EQ(LoadError(kBar, MD5MeshText(BarJoints(), {big, big})), "");
  EXPECT_EQ(md5.MergeGroups(0).Num(), 2);
  Warnings();

  // A palette of 90 joints does not fit the joint-row bytes: skinned on the CPU, with the warning.
  std::vector<md5SampleJoint> joints;
  for (int j = 0; j < 90; j++) joints.push_back({"j" + std::to_string(j), j - 1, {static_cast<float>(j), 0, 0}, {0, 0, 0}});
  md5SampleMesh wide = BarMesh();
  // No vertex uses these weights; listing them in the mesh is enough to put their joints in the
  // palette. At three rows a joint, joint 89 starts at row 267, past the 255 a byte can hold.
  for (int j = 0; j < 90; j++) wide.weights.push_back({j, 1.0f, {0, 0, 0}});
  Printed();
  EXPECT_EQ(LoadError(kBar, MD5MeshText(joints, {wide})), "");
  EXPECT_NE(Warnings().find("Mesh references more than 70 weights."), std::string::npos);
  EXPECT_NE(Printed().find("MD5 Software skinning on 'models/bar.md5mesh' material 'skin'"), std::string::npos);
  EXPECT_EQ(md5.LodMesh(0, 0)->gpuSkinData, nullptr);
  EXPECT_EQ(md5.LodMesh(0, 0)->bindVertsCache, nullptr);
}

TEST_F(MD5Test, TextureCoordinatesShiftByWholeUnits) {
  // When coordinates leave -8 to 8, the lowest one, rounded down, is moved to -8. From 3.25 that
  // is a shift of -11, to -7.75. From -0.5 it is -7, to -7.5, but 16 then becomes 9: the span of
  // 16.5 is over 16 and warns. 0 to 1 already fits and stays.
  struct Case {
    float s0, s1;
    float shifted0;
    bool warns;
  } cases[] = {{3.25f, 9.5f, -7.75f, false}, {-0.5f, 16.0f, -7.5f, true}, {0.0f, 1.0f, 0.0f, false}};
  r_MD5FreeScaledAndBase.SetBool(false);
  for (const Case& c : cases) {
    md5SampleMesh m = BarMesh();
    for (size_t i = 0; i < m.verts.size(); i++) {
      m.verts[i].s = i == 0 ? c.s0 : (i == 1 ? c.s1 : c.s0);
      m.verts[i].t = 0.5f;
    }
    Load(kBar, MD5MeshText(BarJoints(), {m}));
    const kyMD5Mesh* mesh = md5.LodMesh(0, 0);
    EXPECT_FLOAT_EQ(mesh->texCoords[0].s, c.shifted0) << c.s0;
    EXPECT_FLOAT_EQ(mesh->texCoords[0].t, 0.5f);
    const std::string w = Warnings();
    EXPECT_EQ(w.find("has uvs extents beyond supported (16)") != std::string::npos, c.warns) << w;
  }
}

// A one-triangle mesh of three corners on the tip joint, for the in-world GUI surface.
md5SampleMesh ScreenMesh(int corners) {
  md5SampleMesh m;
  m.name = "screen";
  m.shader = "screen";
  for (int i = 0; i < corners; i++) {
    // The corners repeat after four, so 16 of them still cover the same square; only their number
    // changes, while the one triangle uses the first three.
    m.weights.push_back({1, 1.0f, {static_cast<float>(i % 2) * 8, static_cast<float>(i / 2 % 2) * 8, 0}});
    m.verts.push_back({static_cast<float>(i % 2), static_cast<float>(i / 2 % 2), i, 1});
  }
  m.tris = {0, 1, 2};
  return m;
}

TEST_F(MD5Test, EntityGuiMeshesGetAGuiSurfaceInJointSpace) {
  Load(kBar, MD5MeshText(BarJoints(), {ScreenMesh(3)}));
  ASSERT_EQ(md5.NumGuiSurfs(), 1);
  const guiSurface_t* gui = md5.GetGuiSurf(0);
  EXPECT_EQ(gui->guiNumber, 0);
  EXPECT_EQ(gui->link, 1);
  EXPECT_EQ(gui->numTris, 1);
  // Corners in the tip's space are the weight offsets: (0,0,0), (8,0,0), (0,8,0).
  const kyVec3 corners[3] = {kyVec3(0, 0, 0), kyVec3(8, 0, 0), kyVec3(0, 8, 0)};
  // Read from the loaded mesh because the planes follow the order of its indexes, which need not
  // be the order in the text.
  const uint16_t* idx = md5.LodMesh(0, 0)->indexes;
  for (int k = 0; k < 3; k++) {
    const kyVec3& p = corners[idx[k] < 3 ? idx[k] : 0];
    // Each plane's distance is the share of one corner in a point: 1 at that corner and 0 at the
    // other two. The third corner's share is 1 minus both.
    const float w0 = gui->triPlanes[0][0].Distance(p), w1 = gui->triPlanes[0][1].Distance(p);
    EXPECT_NEAR(w0, k == 0 ? 1.0f : 0.0f, 1e-5f) << k;
    EXPECT_NEAR(w1, k == 1 ? 1.0f : 0.0f, 1e-5f) << k;
  }
  EXPECT_FLOAT_EQ(std::fabs(gui->plane.Normal().z), 1.0f);
  EXPECT_NEAR(gui->bounds[1].x, 8.0f, 1e-4f);

  Load(kBar, MD5MeshText(BarJoints(), {ScreenMesh(16)}));
  // Too many points cost the model only its GUI surface, with a warning.
  EXPECT_EQ(md5.NumGuiSurfs(), 0);
  EXPECT_NE(Warnings().find("Model models/bar.md5mesh, surface 0 : MAX_GUISURFACE_POINTS exceeded\n"), std::string::npos);
}

TEST_F(MD5Test, EachSkinningPathKeepsWhatItNeeds) {
  md5SampleMesh single = BarMesh("quiet", "single");
  for (md5SampleVert& v : single.verts) v.count = 1;
  Printed();
  Load(kBar, MD5MeshText(BarJoints(), {BarMesh("skin", "hard"), BarMesh("soft", "soft"), single}));
  ASSERT_EQ(md5.MergeGroups(0).Num(), 3);
  EXPECT_EQ(Printed(), "MD5 Software skinning on 'models/bar.md5mesh' material 'soft'\n");
  const kyMD5Mesh* hard = md5.LodMesh(0, 0);
  EXPECT_NE(hard->bindVerts, nullptr);
  EXPECT_NE(hard->firstJointOffsets, nullptr);
  EXPECT_NE(hard->gpuSkinData, nullptr);
  // With the GPU data made, the software arrays are freed; tests that look at them turn
  // r_MD5FreeScaledAndBase off first.
  EXPECT_EQ(hard->scaledWeights, nullptr);
  EXPECT_EQ(hard->weightIndex, nullptr);
  EXPECT_EQ(hard->baseVerts, nullptr);
  EXPECT_EQ(hard->bitangentSigns, nullptr);
  EXPECT_EQ(hard->texCoords.Num(), 0);
  EXPECT_EQ(hard->numSurfaceVerts, 12);
  EXPECT_GT(hard->surfaceArea, 0.0f);
  EXPECT_TRUE(hard->closedHull);

  const kyMD5Mesh* soft = md5.LodMesh(1, 0);
  // The reverse for CPU skinning: its vertexes are worked out from the weights for a pose, so
  // those stay and there are no bind vertexes for the GPU.
  EXPECT_EQ(soft->bindVerts, nullptr);
  EXPECT_EQ(soft->gpuSkinData, nullptr);
  EXPECT_NE(soft->scaledWeights, nullptr);
  EXPECT_NE(soft->baseVerts, nullptr);
  EXPECT_NE(soft->bitangentSigns, nullptr);
  EXPECT_EQ(soft->texCoords.Num(), 12);

  // One joint a vertex: the joint row rides in byte 27 of each bind vertex.
  const kyMD5Mesh* one = md5.LodMesh(2, 0);
  EXPECT_TRUE(one->singleWeight);
  EXPECT_EQ(one->gpuSkinData, nullptr);
  ASSERT_NE(one->bindVerts, nullptr);
  EXPECT_EQ(one->bindVerts[0].pad, 0);   // root
  EXPECT_EQ(one->bindVerts[4].pad, 0);   // ring 1's first weight is the root's
  // The tip is palette joint 1, and a joint has three rows, so its first row is 3.
  EXPECT_EQ(one->bindVerts[8].pad, 3);   // tip
  // Bind-pose bounds of the bar.
  const kyBounds b = md5.Bounds();
  EXPECT_NEAR(b[0].x, 0.0f, 1e-4f);
  EXPECT_NEAR(b[1].x, 32.0f, 1e-4f);
  EXPECT_NEAR(b[1].z, 2.0f, 1e-4f);
}

}  // namespace

// The ".md5b" cache of a skinned model: what a write and a read keep, its version and age against
// the text, and caches that are cut short or lie about their counts.
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "renderer/Material.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/MD5TestEnv.h"

namespace {

const char* const kBar = "models/bar.md5mesh";
const char* const kCache = "generated/md5binary/models/bar.md5b";

// Tests that read the cache back use a second model beside the fixture's md5, which loads the text
// and writes the cache. Where a model came from shows in numWeights: 0 after a cache read, above 0
// after a text read.
class MD5BinaryTest : public MD5Test {
protected:
  // The bar, a single-weight mesh merged from two meshes, an entity-GUI triangle, and a LOD file.
  void WriteModel() {
    md5SampleMesh single = BarMesh("quiet", "one");
    // One weight a vertex is what makes the loaded mesh singleWeight, so it carries its joints in
    // the bind vertexes and has no gpuSkinData.
    for (md5SampleVert& v : single.verts) v.count = 1;
    md5SampleMesh screen;
    screen.name = "screen";
    screen.shader = "screen";
    for (int i = 0; i < 3; i++) {
      screen.weights.push_back({1, 1.0f, {static_cast<float>(i % 2) * 8, static_cast<float>(i / 2) * 8, 0}});
      screen.verts.push_back({static_cast<float>(i % 2), static_cast<float>(i / 2), i, 1});
    }
    screen.tris = {0, 1, 2};
    // The order matters to the tests: mesh 1 is the single-weight one, and mesh 2 has the material
    // of mesh 0 and so joins its group.
    files->Write(kBar, MD5MeshText(BarJoints(), {BarMesh("skin", "bar"), single, BarMesh("skin", "more"), screen}));
    files->Write("models/bar_lod1.md5mesh", MD5MeshText(BarJoints(), {BarMesh("skin", "bar")}, 10, true));
  }
  std::string CacheBytes() { return files->Read(kCache); }
  // Loads through the cache (text fallback) into a fresh model.
  void LoadCached(kyRenderModelMD5& m) {
    r_MD5LoadBinary.SetBool(true);
    // Writing stays off so that a fall back to the text cannot replace the cache under test.
    r_MD5WriteBinary.SetBool(false);
    m.InitFromFile(kBar);
  }
};

// a is the mesh built from text and b the one from the cache; some checks ask a alone what
// applies, so the order matters. Counts are asserted before the arrays they size, which keeps each
// compare inside both. A failed ASSERT leaves only this helper, and the caller goes on.
void ExpectSameMesh(const kyMD5Mesh* a, const kyMD5Mesh* b) {
  EXPECT_STREQ(a->name.c_str(), b->name.c_str());
  EXPECT_EQ(a->meshIndex, b->meshIndex);
  EXPECT_EQ(a->surfaceId, b->surfaceId);
  EXPECT_EQ(a->material, b->material);
  EXPECT_EQ(a->merged, b->merged);
  EXPECT_EQ(a->noAnimate, b->noAnimate);
  EXPECT_EQ(a->singleWeight, b->singleWeight);
  EXPECT_EQ(a->closedHull, b->closedHull);
  EXPECT_EQ(a->surfaceArea, b->surfaceArea);
  EXPECT_EQ(a->numSurfaceVerts, b->numSurfaceVerts);
  EXPECT_EQ(a->numVerts, b->numVerts);
  ASSERT_EQ(a->numIndexes, b->numIndexes);
  if (a->numIndexes > 0) {
    EXPECT_EQ(std::memcmp(a->indexes, b->indexes, static_cast<size_t>(a->numIndexes) * 2), 0);
  }
  ASSERT_EQ(a->numSilEdges, b->numSilEdges);
  if (a->numSilEdges > 0) {
    EXPECT_EQ(std::memcmp(a->silEdges, b->silEdges, static_cast<size_t>(a->numSilEdges) * 8), 0);
  }
  ASSERT_EQ(a->jointPalette.Num(), b->jointPalette.Num());
  for (int k = 0; k < a->jointPalette.Num(); k++) EXPECT_EQ(a->jointPalette[k], b->jointPalette[k]);
  const deformInfo_t &da = a->deformInfo, &db = b->deformInfo;
  EXPECT_EQ(da.numSourceVerts, db.numSourceVerts);
  ASSERT_EQ(da.numOutputVerts, db.numOutputVerts);
  ASSERT_EQ(da.numMirroredVerts, db.numMirroredVerts);
  for (int k = 0; k < da.numMirroredVerts; k++) EXPECT_EQ(da.mirroredVerts[k], db.mirroredVerts[k]);
  EXPECT_EQ(da.numIndexes, db.numIndexes);
  // Only presence can be compared, as each model has its arrays at its own addresses. After this
  // the loop needs to test a's pointer alone.
  ASSERT_EQ(a->bindVerts != nullptr, b->bindVerts != nullptr);
  for (int v = 0; a->bindVerts && v < da.numOutputVerts; v++) {
    const kyDrawVert &x = a->bindVerts[v], &y = b->bindVerts[v];
    EXPECT_EQ(x.position, y.position);
    EXPECT_EQ(x.texCoord[0], y.texCoord[0]);
    EXPECT_EQ(x.texCoord[1], y.texCoord[1]);
    // The normal and tangent go through floats: within one unit of the packing.
    for (int k = 0; k < 2; k++) {
      EXPECT_NEAR(x.packedNormal[k], y.packedNormal[k], 1);
      EXPECT_NEAR(x.packedTangent[k], y.packedTangent[k], 1);
    }
    EXPECT_EQ(x.normalSign, y.normalSign);
    EXPECT_EQ(x.tangentSign, y.tangentSign);
    EXPECT_EQ(x.bitangentSign, y.bitangentSign);
    EXPECT_EQ(std::memcmp(x.color, y.color, 4), 0);
    // In a single-weight mesh pad holds the vertex's joint row, so losing it would tie the vertex
    // to the wrong joint; in other meshes the built vertex must have 0 there.
    EXPECT_EQ(x.pad, a->singleWeight ? y.pad : 0);
  }
  if (!a->merged && a->firstJointOffsets) {
    EXPECT_EQ(std::memcmp(a->firstJointOffsets, b->firstJointOffsets, static_cast<size_t>(a->numVerts) * 2), 0);
  }
  ASSERT_EQ(a->gpuSkinData != nullptr, b->gpuSkinData != nullptr);
  if (a->gpuSkinData) {
    EXPECT_EQ(std::memcmp(a->gpuSkinData, b->gpuSkinData, static_cast<size_t>(da.numOutputVerts) * 8), 0);
  }
  ASSERT_EQ(a->Group()->members.Num(), b->Group()->members.Num());
  EXPECT_EQ(a->Holder()->meshIndex, b->Holder()->meshIndex);
}

TEST_F(MD5BinaryTest, AWrittenCacheReadsBackTheFinishedModel) {
  WriteModel();
  r_MD5WriteBinary.SetBool(true);
  md5.InitFromFile(kBar);
  ASSERT_FALSE(CacheBytes().empty());
  kyRenderModelMD5 cached;
  LoadCached(cached);
  ASSERT_EQ(cached.NumLods(), 2);
  EXPECT_EQ(Warnings(), "");
  EXPECT_EQ(cached.LodMesh(0, 0)->numWeights, 0);  // read from the cache, not the text
  ASSERT_EQ(cached.NumJoints(), 2);
  for (int j = 0; j < 2; j++) {
    EXPECT_STREQ(cached.GetJointName(j), md5.GetJointName(j));
    EXPECT_EQ(cached.GetJoints()[j].parent ? 1 : 0, md5.GetJoints()[j].parent ? 1 : 0);
    // 28 bytes are the seven floats of a rotation and a translation, and the 48 below are a whole
    // joint matrix; both must match bit for bit.
    EXPECT_EQ(std::memcmp(&cached.GetDefaultPose()[j], &md5.GetDefaultPose()[j], 28), 0);
    EXPECT_EQ(std::memcmp(&cached.InverseBindPose()[j], &md5.InverseBindPose()[j], 48), 0);
  }
  for (int l = 0; l < 2; l++) {
    ASSERT_EQ(cached.NumLodMeshes(l), md5.NumLodMeshes(l));
    EXPECT_EQ(cached.MergeGroups(l).Num(), md5.MergeGroups(l).Num());
    for (int i = 0; i < md5.NumLodMeshes(l); i++) {
      SCOPED_TRACE(std::to_string(l) + " " + std::to_string(i));
      ExpectSameMesh(md5.LodMesh(i, l), cached.LodMesh(i, l));
    }
  }
  EXPECT_TRUE(cached.Bounds().Compare(md5.Bounds()));
  ASSERT_EQ(cached.NumGuiSurfs(), 1);
  const guiSurface_t *ga = md5.GetGuiSurf(0), *gb = cached.GetGuiSurf(0);
  EXPECT_EQ(ga->guiNumber, gb->guiNumber);
  EXPECT_EQ(ga->link, gb->link);
  EXPECT_TRUE(ga->bounds.Compare(gb->bounds));
  EXPECT_EQ(ga->texCenter, gb->texCenter);
  EXPECT_EQ(ga->plane, gb->plane);
  ASSERT_EQ(ga->numTris, gb->numTris);
  for (int t = 0; t < ga->numTris; t++) {
    EXPECT_EQ(ga->triPlanes[t][0], gb->triPlanes[t][0]);
    EXPECT_EQ(ga->triPlanes[t][1], gb->triPlanes[t][1]);
  }
  EXPECT_TRUE(cached.LodMesh(1, 0)->singleWeight);
  EXPECT_EQ(cached.LodMesh(1, 0)->gpuSkinData, nullptr);
  EXPECT_NE(cached.LodMesh(0, 0)->bindVertsCache, nullptr);
  cached.PurgeModel();
}

TEST_F(MD5BinaryTest, AnotherVersionWarnsAndTheTextIsRead) {
  WriteModel();
  r_MD5WriteBinary.SetBool(true);
  md5.InitFromFile(kBar);
  std::string bytes = CacheBytes();
  // The file opens with its version, low byte first, so this one byte turns version 1 into 2 and
  // leaves the rest of the cache as it was.
  bytes[0] = 2;
  files->Write(kCache, bytes);
  kyRenderModelMD5 cached;
  LoadCached(cached);
  EXPECT_EQ(Warnings(), "Wrong version loading MD5Binary: generated/md5binary/models/bar.md5b (2, expected 1)\n");
  EXPECT_GT(cached.LodMesh(0, 0)->numWeights, 0);
  cached.PurgeModel();
}

TEST_F(MD5BinaryTest, ACacheOlderThanItsTextIsPassedOver) {
  WriteModel();
  r_MD5WriteBinary.SetBool(true);
  md5.InitFromFile(kBar);
  struct stat st {};
  ASSERT_EQ(stat(files->Path(kCache).c_str(), &st), 0);
  // Both files were written moments ago, perhaps within the same second, so the cache is set back
  // 100 seconds to be clearly older than the text.
  struct utimbuf times {
    st.st_atime - 100, st.st_mtime - 100
  };
  ASSERT_EQ(utime(files->Path(kCache).c_str(), &times), 0);
  kyRenderModelMD5 cached;
  LoadCached(cached);
  EXPECT_GT(cached.LodMesh(0, 0)->numWeights, 0);
  // A stale cache is skipped silently, where a wrong version warns.
  EXPECT_EQ(Warnings(), "");
  cached.PurgeModel();
}

TEST_F(MD5BinaryTest, AModelSkinnedOnTheCpuIsNotWritten) {
  files->Write(kBar, MD5MeshText(BarJoints(), {BarMesh("soft")}));
  r_MD5WriteBinary.SetBool(true);
  md5.InitFromFile(kBar);
  EXPECT_FALSE(md5.IsDefaultModel());
  EXPECT_EQ(Warnings(), "MD5 Binary not written for 'models/bar.md5mesh': mesh 'bar' is skinned on the CPU\n");
  EXPECT_EQ(CacheBytes(), "");
}

// Every count or index a hostile cache could lie with, and every cut: each read is refused with a
// warning, or read whole and drawable, without reading outside any array. Without the text beside
// it a refused cache leaves the default model.
TEST_F(MD5BinaryTest, DamagedCachesAreRefusedOrReadWhole) {
  WriteModel();
  r_MD5WriteBinary.SetBool(true);
  md5.InitFromFile(kBar);
  const std::string good = CacheBytes();
  ASSERT_GT(good.size(), 200u);
  // The whole load path once: a cache without its text beside it is used as it stands.
  std::remove(files->Path(kBar).c_str());
  std::remove(files->Path("models/bar_lod1.md5mesh").c_str());
  {
    kyRenderModelMD5 shipped;
    LoadCached(shipped);
    EXPECT_EQ(shipped.NumLods(), 2);
    EXPECT_EQ(shipped.LodMesh(0, 0)->numWeights, 0);
    // The cvars that LoadCached set still hold for LoadModel. With half a cache and no text left,
    // nothing can be loaded. The Warnings call below also empties the log before the checks start.
    files->Write(kCache, good.substr(0, good.size() / 2));
    shipped.LoadModel();
    EXPECT_TRUE(shipped.IsDefaultModel());
    EXPECT_NE(Warnings(), "");
  }
  kyJointMat pose[2];
  pose[0].Identity();
  pose[1].Identity();
  pose[1].SetRotation(kyMat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
  int refused = 0;
  // Takes the bytes straight from memory, with no file for each variant. A refusal needs a
  // warning. An accepted variant must keep two LODs and four meshes at LOD 0, and is then posed,
  // skinned and queried so that a bad index that got through would be used.
  auto check = [&](const std::string& bytes, const std::string& what) {
    kyRenderModelMD5 cached;
    cached.PurgeModel();
    const bool read = cached.ReadBinary(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kCache);
    const std::string warned = Warnings();
    if (!read) {
      EXPECT_NE(warned, "") << what;
      refused++;
      return;
    }
    EXPECT_EQ(cached.NumLods(), 2) << what;
    EXPECT_EQ(cached.NumLodMeshes(0), 4) << what;
    kyRenderEntityLocal def;
    def.record.model = &cached;
    def.record.numJoints = 2;
    def.record.joints = pose;
    for (int lod = 0; lod < 2; lod++) {
      cached.InstantiateDynamicModel(&def, nullptr, lod);
      kyRenderModel* instance = def.dynamicModelCache[0].model;
      for (int s = 0; instance && s < instance->NumSurfaces(); s++) {
        cached.PrepareSurfaceSkinning(&def, instance->Surface(s));
      }
      // The answers are not checked, since changed joints or weights may alter them; the calls are
      // there to walk the arrays.
      cached.NearestJoint(0, 0, 1, 2);
      cached.MeshBounds(0, pose, kyVec3(0, 0, 0), kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), false);
    }
    // The entity's slot holds the instance, which can share the model's arrays, so it goes before
    // the model is purged.
    delete def.dynamicModelCache[0].model;
    cached.PurgeModel();
  };
  // Cuts start after the 4-byte version, as the other sweeps do, so that the version check is not
  // what refuses them. Steps of 7 reach every position within a word: 4, 11, 18 and 25 leave 0, 3,
  // 2 and 1 over a multiple of 4.
  for (size_t cut = 4; cut < good.size(); cut += 7) check(good.substr(0, cut), "cut at " + std::to_string(cut));
  check(good + "x", "a trailing byte");
  // Every 32-bit word in turn set to values a lie would use.
  for (size_t at = 4; at + 4 <= good.size(); at += 4) {
    // A negative count; the largest int, whose product with an element size overflows 32 bits; a
    // number past the 16-bit range; and a small one that looks plausible.
    for (int32_t lie : {-1, 0x7fffffff, 70000, 1}) {
      std::string bad = good;
      std::memcpy(&bad[at], &lie, 4);
      check(bad, "word " + std::to_string(at) + " = " + std::to_string(lie));
    }
  }
  // Every byte flipped (joint rows, palette entries, flags, 16-bit indexes and offsets).
  for (size_t at = 4; at < good.size(); at++) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0xff);
    check(bad, "byte " + std::to_string(at));
  }
  // Guards the sweeps themselves: if nearly everything were accepted, the refusal branch would
  // hardly have been tried.
  EXPECT_GT(refused, 100);
}

}  // namespace

// Loading models by file type and through the binary cache: dispatch, the cache's packing, its
// age against the source, and caches that are damaged or lie about their counts.
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/model/ModelBinary.h"
#include "corelib/host/CVar.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/framework/decls/DeclTestEnv.h"
#include "tests/renderer/model/ModelFileTestEnv.h"


namespace {

// A ".modelb" built value by value, so a test can write exactly the file it needs.
struct ModelBytes {
  // Holds the raw file image. Each writer appends to it and returns the object, so a chain of
  // calls spells out the file in byte order.
  std::string bytes;
  ModelBytes& Int(int32_t v) {
    // Values go in as the machine's own bytes, with no padding or alignment between them, so
    // offsets into the result are plain sums of the sizes written.
    bytes.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  ModelBytes& Float(float v) {
    bytes.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  ModelBytes& Floats(std::initializer_list<float> vs) {
    for (float v : vs) Float(v);
    return *this;
  }
  ModelBytes& Str(const std::string& s) {
    // A string is its byte count followed by the characters, with no terminating zero: "plain"
    // takes 4 + 5 bytes.
    Int(static_cast<int32_t>(s.size()));
    bytes += s;
    return *this;
  }
  ModelBytes& Index(uint16_t v) {
    bytes.append(reinterpret_cast<const char*>(&v), 2);
    return *this;
  }
  // Position, s and t, normal (0, 0, 1), tangent (1, 0, 0) with w 1, opaque red.
  ModelBytes& Vert(float x, float y, float z, float s, float t) {
    Floats({x, y, z, s, t, 0, 0, 1, 1, 0, 0, 1});
    // The explicit length keeps the zero bytes; built from the pointer alone, the string would end
    // after the first byte. A vertex is thus 12 floats and 4 colour bytes, 52 in all.
    bytes += std::string("\xff\x00\x00\xff", 4);
    return *this;
  }
};

// One triangle with the given material and texture coordinates of the first corner.
ModelBytes Triangle(const char* material, float s0, float t0, int32_t version = 1) {
  // Order of the file: version, model bounds, surface count, then for the surface its bounds,
  // vertex count, index count, material name, vertexes and 16-bit indexes. With "plain" that is 73
  // bytes up to the first vertex, 3 * 52 of vertexes and 6 of indexes: 235. The damage tests
  // compute their offsets from this order.
  ModelBytes b;
  b.Int(version).Floats({0, 0, 0, 4, 4, 0}).Int(1);
  b.Floats({0, 0, 0, 4, 4, 0}).Int(3).Int(3).Str(material);
  b.Vert(0, 0, 0, s0, t0).Vert(4, 0, 0, 1, 0).Vert(0, 4, 0, 0, 1);
  b.Index(0).Index(1).Index(2);
  return b;
}

class ModelLoadTest : public kyModelFileTest {
protected:
  void SetUp() override {
    StartWith({&r_loadModelBs, &r_writeModelB}, "materials/models.mtr",
              "material _default {\n}\nmaterial plain {\n}\nmaterial lowuv {\nlowrangeuvs\n}\n");
  }
  // Makes the file's modification time older than now by `age` seconds.
  void Age(const std::string& name, int age) {
    // Starts from the file's present times and moves them back, so the result is relative to when
    // the file was written.
    struct stat st {};
    ASSERT_EQ(stat(files->Path(name).c_str(), &st), 0);
    struct utimbuf times {
      st.st_atime - age, st.st_mtime - age
    };
    ASSERT_EQ(utime(files->Path(name).c_str(), &times), 0);
  }
};

TEST_F(ModelLoadTest, UnknownTypesAndUnreadableSourcesBecomeTheDefaultBox) {
  struct Case {
    const char* name;
    const char* warnings;
  } cases[] = {
      {"models/thing.xyz", "kyRenderModelStatic::InitFromFile: unknown type for model: 'models/thing.xyz'\n"
                           "Couldn't load model: 'models/thing.xyz'\n"},
      {"models/thing", "kyRenderModelStatic::InitFromFile: unknown type for model: 'models/thing'\n"
                       "Couldn't load model: 'models/thing'\n"},
      // a known type in capitals takes its branch: no "unknown type"
      {"models/missing.ASE", "Couldn't load model: 'models/missing.ASE'\n"},
      {"../outside/box.modelb", "Couldn't load model: '../outside/box.modelb'\n"},
      {"/etc/box.modelb", "Couldn't load model: '/etc/box.modelb'\n"},
  };
  for (const Case& c : cases) {
    // One model object serves all the cases, so each load must also replace what the previous one
    // left.
    model.InitFromFile(c.name);
    EXPECT_EQ(Warnings(), c.warnings) << c.name;
    EXPECT_TRUE(model.IsDefaultModel()) << c.name;
    // A failed load still counts as loaded: the box stands in, and callers get something to draw.
    EXPECT_TRUE(model.IsLoaded()) << c.name;
    ASSERT_EQ(model.NumSurfaces(), 1) << c.name;
    // Six faces of two triangles, three indexes each: 6 * 2 * 3 = 36.
    EXPECT_EQ(model.Surface(0)->geometry->numIndexes, 36) << c.name;
    EXPECT_EQ(model.Bounds()[1], kyVec3(8, 8, 8)) << c.name;
  }
}

TEST_F(ModelLoadTest, TexCoordsPackByTheMaterialsRange) {
  struct Case {
    const char* material;
    float s;
    // "plain" scales by 4096, so -0.5 gives -2048. "lowuv" scales by 32767, and 0.5 gives 16383.5,
    // which is cut to 16383.
    int16_t packed;
  } cases[] = {
      {"plain", 1.0f, 4096}, {"lowuv", 1.0f, 32767}, {"plain", -0.5f, -2048}, {"lowuv", 0.5f, 16383},
      // 8 lies one step past the 4.12 range: it and everything beyond saturate rather than wrap
      {"plain", 8.0f, 32767}, {"plain", -8.0f, -32768}, {"plain", -9.0f, -32768}, {"plain", 1e30f, 32767},
  };
  for (const Case& c : cases) {
    // The capital extension also checks that the type is matched without regard to case.
    files->Write("models/packed.MODELB", Triangle(c.material, c.s, 0.25f).bytes);
    model.InitFromFile("models/packed.MODELB");
    EXPECT_EQ(Warnings(), "") << c.material;
    ASSERT_FALSE(model.IsDefaultModel());
    ASSERT_EQ(model.NumSurfaces(), 1);
    const triSurface_t* tri = model.Surface(0)->geometry;
    EXPECT_STREQ(model.Surface(0)->material->GetName(), c.material);
    ASSERT_EQ(tri->numVerts, 3);
    EXPECT_EQ(tri->verts[0].texCoord[0], c.packed) << c.material << " " << c.s;
    // Vert() writes normal z 1 and tangent w 1, for which both sign fields hold 2; tangent x 1
    // fills the 16-bit range, 32767.
    EXPECT_EQ(tri->verts[0].normalSign, 2);
    EXPECT_EQ(tri->verts[0].packedTangent[0], 32767);
    EXPECT_EQ(tri->verts[0].bitangentSign, 2);
    EXPECT_EQ(tri->verts[0].color[0], 255);
    EXPECT_EQ(tri->verts[0].color[1], 0);
    EXPECT_EQ(model.Bounds()[1], kyVec3(4, 4, 0));
  }
}

TEST_F(ModelLoadTest, TheCacheStandsInForItsSourceWhileItIsNotOlder) {
  // The source holds no object: read, it gives an empty model, so the surface count says which
  // file was used.
  files->Write("models/crate.ase", "*COMMENT \"no objects\"\n");
  // The cache name is the source name under generated/modelb/ with its extension replaced. It is
  // written after the source, so it is not the older of the two.
  files->Write("generated/modelb/models/crate.modelb", Triangle("plain", 0, 0).bytes);
  model.InitFromFile("models/crate.ase");
  EXPECT_FALSE(model.IsDefaultModel());
  EXPECT_TRUE(model.IsReloadable());
  EXPECT_EQ(model.NumSurfaces(), 1);
  EXPECT_EQ(Warnings(), "");

  // The cache is still fresh here, so only the variable can make the load turn to the source.
  r_loadModelBs.SetBool(false);
  model.InitFromFile("models/crate.ase");
  EXPECT_EQ(model.NumSurfaces(), 0);
  EXPECT_EQ(Warnings(), "");
  // Must be on again before the next steps; otherwise the cache would be skipped for this reason
  // and not for its age or version.
  r_loadModelBs.SetBool(true);

  // A cache left from before its source changed shows old geometry: it is passed over.
  Age("generated/modelb/models/crate.modelb", 100);
  model.InitFromFile("models/crate.ase");
  EXPECT_EQ(model.NumSurfaces(), 0);
  // Drops whatever the stale cache reported, so the check after the next load sees that load's
  // warnings alone.
  Warnings();

  // Another version is passed over without a word about the cache.
  files->Write("generated/modelb/models/crate.modelb", Triangle("plain", 0, 0, 2).bytes);
  // Rewriting the file renewed its time, which leaves the version, 2, as the only ground for
  // passing it over.
  model.InitFromFile("models/crate.ase");
  EXPECT_EQ(model.NumSurfaces(), 0);
  EXPECT_FALSE(model.IsDefaultModel());
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ModelLoadTest, DamagedOrLyingCachesWarnAndLoadTheSource) {
  const std::string good = Triangle("plain", 0, 0).bytes;
  // Returns a copy of the good file with four bytes overwritten; `good` itself stays whole for the
  // next case.
  auto patchInt = [&](size_t offset, int32_t v) {
    std::string b = good;
    std::memcpy(&b[offset], &v, 4);
    return b;
  };
  // Version (4) and model bounds (24) put the surface count at 28. The surface starts at 32, and
  // its 24 bytes of bounds put the vertex count at 56, the index count at 60 and the name length
  // at 64.
  const size_t surfaceCount = 28, numVerts = 32 + 24, numIndexes = numVerts + 4, nameLength = numIndexes + 4;
  const size_t lastIndex = good.size() - 2;
  std::string badIndex = good;
  // Changes the low byte of the last index from 2 to 3, one past the last of three vertexes.
  badIndex[lastIndex] = 3;
  std::string nanPosition = good;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 64 + 4 for the length + 5 for the letters of "plain" = 73, the x of vertex 0. Another material
  // name in `good` would move this offset.
  std::memcpy(&nanPosition[nameLength + 4 + 5], &nan, 4);
  struct Case {
    const char* what;
    // A std::string, since the images contain zero bytes that would end a C string.
    std::string bytes;
    const char* fault;
  } cases[] = {
      {"empty", "", "is too short for its header"},
      {"header cut", good.substr(0, 20), "file too short for its header"},
      {"negative surfaces", patchInt(surfaceCount, -1), "bad surface count -1"},
      {"wild surfaces", patchInt(surfaceCount, 0x7fffffff), "bad surface count 2147483647"},
      {"negative vertexes", patchInt(numVerts, -3), "surface 0 has bad counts (-3 vertexes, 3 indexes)"},
      {"vertexes past the file", patchInt(numVerts, 1000), "surface 0 has bad counts (1000 vertexes, 3 indexes)"},
      {"more vertexes than indexes name", patchInt(numVerts, 65537),
       "surface 0 has bad counts (65537 vertexes, 3 indexes)"},
      {"indexes not triangles", patchInt(numIndexes, 4), "surface 0 has bad counts (3 vertexes, 4 indexes)"},
      {"indexes past the file", patchInt(numIndexes, 30), "surface 0 has bad counts (3 vertexes, 30 indexes)"},
      {"name past the file", patchInt(nameLength, 1 << 20), "surface 0 is cut short"},
      {"negative name", patchInt(nameLength, -5), "surface 0 is cut short"},
      {"index out of range", badIndex, "surface 0 index 2 is out of range"},
      {"NaN position", nanPosition, "surface 0 vertex 0 is not finite"},
      {"indexes cut", good.substr(0, good.size() - 1), "surface 0 has bad counts (3 vertexes, 3 indexes)"},
  };
  // The source has no objects: it loads as an empty model once the cache is passed over.
  files->Write("models/crate.ase", "*COMMENT \"no objects\"\n");
  for (const Case& c : cases) {
    // Written after the source on each pass, so the cache is never rejected for age and the fault
    // under test is what the reader meets.
    files->Write("generated/modelb/models/crate.modelb", c.bytes);
    model.InitFromFile("models/crate.ase");
    EXPECT_EQ(model.NumSurfaces(), 0) << c.what;
    // The message for an empty file runs straight on from the name, while the others follow a
    // colon.
    EXPECT_EQ(Warnings(), "LoadBinaryModel: 'generated/modelb/models/crate.modelb'" +
                              std::string(c.bytes.empty() ? " " : ": ") + c.fault + "\n")
        << c.what;
  }
}

TEST_F(ModelLoadTest, AWrittenCacheReadsBackEqual) {
  files->Write("models/tri.modelb", Triangle("lowuv", 0.75f, -0.5f).bytes);
  model.InitFromFile("models/tri.modelb");
  ASSERT_FALSE(model.IsDefaultModel());
  // the default box carries derived normals and tangents of every direction
  kyRenderModelStatic box;
  box.MakeDefaultModel();
  for (const kyRenderModelStatic* source : {&model, &box}) {
    // Written under the cache name that a load of models/copy.* looks up.
    ASSERT_TRUE(renderModelManager->WriteBinaryModelFile("generated/modelb/models/copy.modelb", source));
    kyRenderModelStatic copy;
    // No models/copy.lwo exists: the cache alone is enough, and its missing source raises no
    // warning.
    copy.InitFromFile("models/copy.lwo");
    EXPECT_EQ(Warnings(), "");
    ASSERT_EQ(copy.NumSurfaces(), source->NumSurfaces());
    EXPECT_EQ(copy.Bounds()[0], source->Bounds()[0]);
    EXPECT_EQ(copy.Bounds()[1], source->Bounds()[1]);
    for (int s = 0; s < copy.NumSurfaces(); s++) {
      const triSurface_t* a = source->Surface(s)->geometry;
      const triSurface_t* b = copy.Surface(s)->geometry;
      // Compares pointers: the name stored in the file must find the very same material again.
      EXPECT_EQ(copy.Surface(s)->material, source->Surface(s)->material);
      ASSERT_EQ(a->numVerts, b->numVerts);
      ASSERT_EQ(a->numIndexes, b->numIndexes);
      EXPECT_EQ(std::memcmp(a->indexes, b->indexes, a->numIndexes * sizeof(a->indexes[0])), 0);
      for (int i = 0; i < a->numVerts; i++) {
        // The file holds floats while the vertex holds packed integers, so equal bytes mean that
        // unpacking and packing again loses nothing, as with 0.75 stored as 24575.
        EXPECT_EQ(std::memcmp(&a->verts[i], &b->verts[i], sizeof(kyDrawVert)), 0) << "vertex " << i;
      }
    }
    copy.PurgeModel();
  }
  // Local models are purged here, before TearDown() shuts the triangle pools down; the fixture
  // purges only its own `model`.
  box.PurgeModel();
  // A name that climbs out with ".." is refused with a warning, and the call returns false.
  EXPECT_FALSE(renderModelManager->WriteBinaryModelFile("../escape.modelb", &model));
  EXPECT_EQ(Warnings(), "R_WriteBinaryModel: unsafe name '../escape.modelb'\n");
}

TEST_F(ModelLoadTest, ALoadWritesTheCacheItsReaderLooksUp) {
  files->Write("models/tri.MODELB", Triangle("plain", 0, 0).bytes);
  r_writeModelB.SetBool(true);
  model.InitFromFile("models/tri.MODELB");
  EXPECT_FALSE(model.IsDefaultModel());
  EXPECT_EQ(Warnings(), "");
  // The extension is lower case in the cache name though the source has capitals. Only the size is
  // compared here, 235 bytes on both sides.
  EXPECT_EQ(files->Read("generated/modelb/models/tri.modelb").size(), Triangle("plain", 0, 0).bytes.size());
}

}  // namespace

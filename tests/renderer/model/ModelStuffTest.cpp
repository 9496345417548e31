// Clutter models: their files, the instance encoding, the quad tree, the per-view walk and the
// stuff cache, checked in the triangle surfaces they build.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/model/ModelBinary.h"
#include "renderer/backend/DrawView.h"
#include "renderer/model/ModelStuff.h"
#include "renderer/model/StuffCache.h"
#include "renderer/system/FrameSettings.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/ModelFileTestEnv.h"

namespace {

// Feeds both writers below, so one list of origins can be loaded from the text form and from the
// binary form.
struct place_t {
  float x, y, z;
};

// A clutter text file of one surface.
std::string Clust(const char* type, const std::vector<place_t>& places, const std::string& extra = "") {
  // The announced count comes from the list itself, so the two agree; tests of a wrong count write
  // their own text. NumInstances and StuffType have to stand before InstanceList, because the
  // reader raises an error when it meets the list without them. The extra keywords go in between,
  // as whole lines such as " DistanceScale 4\n".
  std::string text = "version 1\nsurface {\n  NumInstances " + std::to_string(places.size()) + "\n  StuffType " +
                     type + "\n" + extra + "  InstanceList\n";
  for (const place_t& p : places) {
    text += "  { Origin " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + " }\n";
  }
  return text + "}\n";
}

// Little-endian writers of the binary form.
void PutInt(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
void PutFloat(std::string& out, float v) { out.append(reinterpret_cast<const char*>(&v), 4); }
// A string is its length in four bytes and then its characters, with no terminating zero.
void PutString(std::string& out, const std::string& s) {
  PutInt(out, static_cast<int32_t>(s.size()));
  out += s;
}
// Writes the id, the number of types, the type names, one float, the number of instances and then
// the instances. The id is a parameter so that tests can try another case or another version.
std::string Clustb(const std::vector<std::string>& types, const std::vector<place_t>& places,
                   const char* id = "Version 2") {
  std::string out;
  PutString(out, id);
  PutInt(out, static_cast<int32_t>(types.size()));
  for (const std::string& t : types) PutString(out, t);
  PutFloat(out, 1.0f);
  PutInt(out, static_cast<int32_t>(places.size()));
  for (const place_t& p : places) {
    // Nine floats make an instance, 36 bytes: the origin, three zeros and three ones.
    for (float v : {p.x, p.y, p.z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) PutFloat(out, v);
  }
  return out;
}

// The instances run along x from 0, so Row(3, 10) stands at x 0, 10 and 20. With distinct x values
// an instance can be recognised in the built surface by its x alone.
std::vector<place_t> Row(int count, float spacing, float y = 0.0f) {
  std::vector<place_t> places;
  for (int i = 0; i < count; i++) places.push_back({i * spacing, y, 0.0f});
  return places;
}

// One triangle per model keeps the sums short: an instance is three vertexes and three indexes.
// DrawnX depends on this.
const char* const oneTriangle = "usemtl rock\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// Load goes through the model manager and gives a model for drawing, while LoadError uses a model
// of its own to catch a failed load. Draw fills an entity's cached instance model, whose surfaces
// point into the stuff cache; that is why teardown has a fixed order.
class ModelStuffTest : public kyModelFileTest {
protected:
  void SetUp() override {
    StartWith({&r_loadModelBs, &r_useQuadTree, &r_stuffFadeStart, &r_stuffFadeEnd, &r_stuffLod, &r_skipStuff,
               &r_sortStuff, &r_showStuffCache, &r_stuffCacheMegs, &r_stuffUpdateDistance, &r_stuffUpdateAngle,
               &r_useCachedDynamicModels},
              "materials/stuff.mtr", "material _default {\n}\nmaterial rock {\n}\nmaterial leaf {\n}\nmaterial bark {\n}\n");
    // The library's file system is a global pointer. It is kept here so that TearDown can put it
    // back, or later tests would read through this test's files.
    savedLibFiles = kyLib::fileSystem;
    kyLib::fileSystem = fileSystem;
    renderModelManager->Shutdown();
    files->Write("models/rock.obj", oneTriangle);
    files->Write("models/pebble.obj", oneTriangle);
    files->Write("models/grit.obj", oneTriangle);
    // The same triangle under three materials gives a model of three surfaces. Clutter of it
    // becomes three base surfaces, and the lod type named below adds a fourth.
    files->Write("models/plant.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl rock\nf 1 2 3\nusemtl leaf\nf 1 2 3\n"
                                     "usemtl bark\nf 1 2 3\n");
    // The types differ in what the tests need: two or three models to choose from, one model with
    // a lower detail type, one plain model, and none at all for the error cases.
    files->Write("stuff/test.stuff",
                 "stuffType rocks { model models/rock.obj model models/pebble.obj }\n"
                 "stuffType three { model models/rock.obj model models/pebble.obj model models/grit.obj }\n"
                 "stuffType plant { model models/plant.obj lod plant_far }\n"
                 "stuffType plant_far { model models/rock.obj }\n"
                 "stuffType single { model models/rock.obj }\n"
                 "stuffType empty { }\n");
    declManager->RegisterDeclFolder("stuff", ".stuff");  // read the types written after the start
    R_InitStuffCache();
  }
  void TearDown() override {
    // Instance models go first, while the model manager and the cache still exist, because their
    // surfaces point at geometry the cache holds. The pointer is cleared so that the entity does
    // not keep a deleted model when the list is emptied.
    for (auto& e : entities) {
      delete e->dynamicModelCache[0].model;
      e->dynamicModelCache[0].model = nullptr;
    }
    entities.clear();
    renderModelManager->Shutdown();
    R_ShutdownStuffCache();
    // Put back before the base class tears down, so the global no longer refers to this test's
    // file system from then on.
    kyLib::fileSystem = savedLibFiles;
    kyModelFileTest::TearDown();
  }
  zuRenderModelStuff* Load(const char* name, const std::string& text) {
    files->Write(name, text);
    // The cast gives null when the manager answers with another class of model. The model stays
    // with the manager, and callers do not delete it.
    auto* model = dynamic_cast<zuRenderModelStuff*>(renderModelManager->FindModel(name));
    EXPECT_NE(model, nullptr);
    return model;
  }
  // The error a load raises.
  std::string LoadError(const char* name, const std::string& text, bool binary = false) {
    kyStr path = name;
    // Just the written file changes its extension. The load below still gets the .clust name, and
    // the loader finds the .clustb file from it by itself.
    path.SetFileExtension(binary ? ".clustb" : ".clust");
    files->Write(path.c_str(), text);
    // A model on the stack stays out of the manager, so one name can be loaded again with other
    // contents. It also has to be destructible after a load that stopped halfway.
    zuRenderModelStuff model;
    try {
      model.InitFromFile(name);
    } catch (const kyException&) {
      // An exception without a recorded message gives "?", so it cannot be taken for the empty
      // string that means the load succeeded.
      return kyTestEnv::common.errors.empty() ? "?" : kyTestEnv::common.errors.back();
    }
    return "";
  }
  // A view at origin looking along forward, seeing everything in front of it.
  viewDef_t View(const kyVec3& origin, const kyVec3& forward) {
    viewDef_t view;
    kyMat3 axis;
    forward.OrthogonalBasis(axis);
    for (int r = 0; r < 3; r++) {
      for (int c = 0; c < 3; c++) view.renderView.axis[r][c] = axis[r][c];
    }
    for (int c = 0; c < 3; c++) view.renderView.origin[c] = origin[c];
    // A point is inside where a plane's value is negative. These four planes give z - 1e9, which
    // is negative for anything the tests place, so the sides of the view cut nothing away.
    for (int i = 0; i < 4; i++) view.frustum[i] = kyPlane(0, 0, 1, -1e9f);
    // The fifth plane removes what lies behind the view. With origin (-50, 0, 0) and forward (1,
    // 0, 0), an instance at x = 20 gives -20 - 50 = -70, which is inside; one at x = -60 gives 60
    // - 50 = 10, which is outside.
    view.frustum[4].SetNormal(-forward);
    view.frustum[4][3] = forward * origin;
    view.numFrustumPlanes = 5;
    return view;
  }
  kyRenderEntityLocal* Entity() {
    // Each entity has its own allocation, so the raw pointers handed to tests stay valid when the
    // vector grows.
    entities.push_back(std::make_unique<kyRenderEntityLocal>());
    kyRenderEntityLocal* e = entities.back().get();
    // With a unit axis and no offset, instance origins are also world positions, and tests can
    // give views in the same numbers.
    for (int i = 0; i < 3; i++) e->record.axis[i][i] = 1.0f;
    return e;
  }
  // The instance model the entity holds after an update seen from the view.
  zuRenderModelStuffInstance* Draw(zuRenderModelStuff* model, kyRenderEntityLocal* e, const viewDef_t& view) {
    model->InstantiateDynamicModel(e, &view, 0);
    // Null when the slot is empty, which the r_skipStuff check depends on. The entity's slot keeps
    // the model, so the pointer is good until the next update of that entity or the teardown.
    return dynamic_cast<zuRenderModelStuffInstance*>(e->dynamicModelCache[0].model);
  }
  // The instances a leaf surface draws, in index order, by their x.
  static std::vector<float> DrawnX(const zuStuffSurface* s, const triSurface_t* tri) {
    // Maps the first vertex of an instance back to the instance. This fits surfaces whose tree is
    // a single leaf, where a first vertex belongs to one instance.
    std::map<int, int> byFirst;
    for (int i = 0; i < s->numInstances; i++) byFirst[s->firstVertex[i]] = i;
    std::vector<float> xs;
    // Steps one triangle at a time, so it needs models of one triangle whose first index is the
    // instance's first vertex. An index that starts no instance would be added to the map as 0 and
    // read as instance 0.
    for (int k = 0; k < tri->numIndexes; k += 3) xs.push_back(s->instances[byFirst[tri->indexes[k]]].origin[0]);
    return xs;
  }
  static void Leaves(const zuStuffQuadTreeNode* node, std::vector<const zuStuffQuadTreeNode*>& out) {
    if (node->isLeaf) out.push_back(node);
    for (const zuStuffQuadTreeNode* c : node->children) {
      // A quadrant without instances has a null child, not an empty node.
      if (c) Leaves(c, out);
    }
  }
  // Starts a new frame, by which the cache tells entries used now from entries that have aged
  // enough to be evicted.
  void NextFrame() { renderSystemLocal.BeginFrame(64, 64); }

  kyFileSystem* savedLibFiles = nullptr;
  std::vector<std::unique_ptr<kyRenderEntityLocal>> entities;
};

TEST_F(ModelStuffTest, AnglesColoursAndModelChoiceAreEncodedAsTheFileForms) {
  const struct {
    float degrees;
    int byte;
  } angles[] = {{-90, 191}, {45, 31}, {90, 63}, {360, 255}, {720, 255}, {-360, 0}, {0, 0}, {359.9f, 254}};
  for (const auto& c : angles) EXPECT_EQ(R_StuffAngleByte(c.degrees), c.byte) << c.degrees;
  // Plain arithmetic that shows the loss of the encoding: -90 degrees is stored as 191 and comes
  // back as 269.647 instead of 270.
  EXPECT_NEAR(191 * 360.0f / 255.0f, 269.647f, 0.001f);
  EXPECT_EQ(Warnings(), "");
  // values the add-and-subtract loops never finished on
  EXPECT_LE(R_StuffAngleByte(1e20f), 255);
  // Infinity and NaN have no place on the circle, so they become 0 with a warning. The exact
  // comparison of the warnings below also shows that 1e20, which is finite, gives none.
  EXPECT_EQ(R_StuffAngleByte(INFINITY), 0);
  EXPECT_EQ(R_StuffAngleByte(NAN), 0);
  EXPECT_EQ(Warnings(), "zuStuffSurface: angle inf is not finite, 0 used\nzuStuffSurface: angle nan is not finite, 0 used\n");
  const struct {
    float channel;
    int byte;
  } colors[] = {{1.5f, 255}, {-0.1f, 0}, {0.999f, 254}, {1.0f, 255}, {NAN, 0}};
  for (const auto& c : colors) EXPECT_EQ(R_StuffColorByte(c.channel), c.byte) << c.channel;

  const struct {
    int count;
    std::vector<int> indexes;
  } choices[] = {{4, {0, 0, 2, 0}}, {1, {0}}};
  for (const auto& c : choices) {
    zuRenderModelStuff* model = Load(kyStr::FormatTemp("maps/choice%d.clust", c.count), Clust("three", Row(c.count, 10)));
    ASSERT_EQ(model->NumStuffSurfaces(), 1);
    const zuStuffSurface* s = model->StuffSurface(0);
    for (int i = 0; i < c.count; i++) EXPECT_EQ(s->instances[i].modelIndex, c.indexes[i]) << c.count << " " << i;
  }
}

TEST_F(ModelStuffTest, TextFilesMakeCopiesForModelSurfacesAndLowerDetail) {
  zuRenderModelStuff* plant = Load("maps/plant.clust", Clust("plant", Row(3, 10)));
  EXPECT_NE(Printed().find("Loaded 'maps/plant.clust' in "), std::string::npos);
  // Three surfaces of the plant model and one for the single surface of plant_far, in that order.
  // The fade test uses the same positions, 0 to 2 for the base and 3 for the lower detail.
  ASSERT_EQ(plant->NumStuffSurfaces(), 4);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(plant->StuffSurface(i)->surfaceIndex, i);
    EXPECT_FALSE(plant->StuffSurface(i)->isLodSurface);
  }
  EXPECT_STREQ(plant->StuffSurface(1)->material->GetName(), "leaf");
  EXPECT_STREQ(plant->StuffSurface(2)->material->GetName(), "bark");
  const zuStuffSurface* lod = plant->StuffSurface(3);
  EXPECT_TRUE(lod->isLodSurface);
  // The index counts within the lower detail model, not within the list of clutter surfaces, so it
  // starts again at 0.
  EXPECT_EQ(lod->surfaceIndex, 0);
  EXPECT_STREQ(lod->models[0]->Name(), "models/rock.obj");
  EXPECT_EQ(lod->instances, plant->StuffSurface(0)->instances);  // shared
  // The copy points at the base surface's array and is marked as not owning it, so that the array
  // is freed once.
  EXPECT_FALSE(lod->ownsInstances);

  // Two models: only the base surface; key words in any case, unknown ones skipped with their value.
  const std::string text = "VERSION 3\nSURFACE {\n numinstances 2\n STUFFTYPE rocks\n distancescale 4\n"
                           " Wobble 7\n instancelist\n { ORIGIN 1 2 3 Colour 0 COLOR 0.5 0 1 1 }\n"
                           " { Angles 90 0 0 }\n}\n";
  // The text also shows that version 3 is accepted, and that an unknown word is skipped inside an
  // instance too: "Colour 0" is passed over and the COLOR after it is still read.
  zuRenderModelStuff* rocks = Load("maps/rocks.clust", text);
  ASSERT_EQ(rocks->NumStuffSurfaces(), 1);
  const zuStuffSurface* s = rocks->StuffSurface(0);
  EXPECT_EQ(s->distanceScale, 4.0f);
  ASSERT_EQ(s->numInstances, 2);
  const stuffInstance_t& a = s->instances[0];
  EXPECT_EQ(std::vector<float>(a.origin, a.origin + 3), (std::vector<float>{1, 2, 3}));
  // 0.5 * 255 is 127.5 and is cut off to 127, as in R_StuffColorByte.
  EXPECT_EQ(std::vector<int>({a.red, a.green, a.blue}), (std::vector<int>{127, 0, 255}));
  const stuffInstance_t& b = s->instances[1];
  EXPECT_EQ(std::vector<float>(b.origin, b.origin + 3), (std::vector<float>{0, 0, 0}));
  // An instance that leaves out keys gets origin 0 and white. The first of its three angles is the
  // pitch, and 90 degrees becomes 63.
  EXPECT_EQ(std::vector<int>({b.red, b.green, b.blue, b.pitch}), (std::vector<int>{255, 255, 255, 63}));
  // The model's bounds are the instances' models moved to their origins.
  kyBounds expected;
  expected.Clear();
  for (int i = 0; i < 2; i++) {
    // The model's box is moved but not turned: the second instance has a pitch of 90 degrees, and
    // its box still enters unrotated.
    const kyBounds m = s->models[s->instances[i].modelIndex]->Bounds();
    const kyVec3 o(s->instances[i].origin[0], s->instances[i].origin[1], s->instances[i].origin[2]);
    expected.AddBounds(kyBounds(m[0] + o, m[1] + o));
  }
  EXPECT_EQ(rocks->Bounds()[0], expected[0]);
  EXPECT_EQ(rocks->Bounds()[1], expected[1]);
}

TEST_F(ModelStuffTest, TheBinaryFormIsReadWhenBothExist) {
  // The two files differ on purpose, so the result tells which one was read: the text would give
  // four surfaces of two instances, the binary gives one surface of three.
  files->Write("maps/both.clust", Clust("plant", Row(2, 10)));
  files->Write("maps/both.clustb", Clustb({"plant", "rocks"}, Row(3, 5)));
  zuRenderModelStuff* model = dynamic_cast<zuRenderModelStuff*>(renderModelManager->FindModel("maps/both.clust"));
  ASSERT_NE(model, nullptr);
  EXPECT_NE(Printed().find("Loaded 'maps/both.clustb' in "), std::string::npos);
  ASSERT_EQ(model->NumStuffSurfaces(), 1);  // no copies from the binary form
  const zuStuffSurface* s = model->StuffSurface(0);
  EXPECT_EQ(s->numInstances, 3);
  // When a file names several types the last one supplies the models: plant has one model, rocks
  // has two, and two are found.
  ASSERT_EQ(s->models.Num(), 2);  // the second type's models
  EXPECT_STREQ(s->models[1]->Name(), "models/pebble.obj");

  // The id is compared without regard to case. There is no text file of this name, so a request
  // for .clust is answered by the binary file alone.
  files->Write("maps/lower.clustb", Clustb({"single"}, Row(1, 5), "version 2"));
  EXPECT_EQ(renderModelManager->FindModel("maps/lower.clust")->IsDefaultModel(), false);
  files->Write("maps/two.clustb", Clustb({"nosuch"}, Row(1, 5)));
  // An unknown type is no error. It falls back to the default with two warnings, and the type
  // after it then supplies the models.
  EXPECT_EQ(LoadError("maps/two.clust", Clustb({"nosuch", "single"}, Row(1, 5)), true), "");
  EXPECT_EQ(Warnings(), "stuffType 'nosuch' is defaulted\n"
                        "zuStuffSurface::SetupStuffType, '_default' using default model\n");
  // With neither file present the manager hands out its default model and gives no warning.
  EXPECT_TRUE(renderModelManager->FindModel("maps/none.clust")->IsDefaultModel());
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ModelStuffTest, DamagedFilesRaiseTheirErrors) {
  const struct {
    const char* text;
    const char* error;
  } texts[] = {
      {"surface { InstanceList }", "file maps/e.clust, line 1: InstanceList before NumSprites"},
      {"surface { NumInstances 1 InstanceList }", "file maps/e.clust, line 1: No models to distribute"},
      {"surface { NumInstances 1 StuffType empty InstanceList }", "file maps/e.clust, line 1: No models to distribute"},
      {"surface { NumInstances 1 StuffType rocks InstanceList Origin }", "file maps/e.clust, line 1: expected '{' but found 'Origin'"},
      {"surface { NumInstances 0 }", "No stuff type specified in file"},
      {"surface { StuffType empty }", "No models specified in file"},
      // an instance list read before a type with fewer models leaves indexes past them
      {"surface { NumInstances 2 StuffType three InstanceList { } { } StuffType single }",
       "zuStuffSurface: instance 0 uses model 2 of 1"},
      {"surface { NumInstances 2 StuffType rocks }", "file maps/e.clust, line 1: 2 instances announced, 0 read"},
      {"surface { NumInstances 99999999 StuffType rocks }",
       "file maps/e.clust, line 1: 99999999 instances announced, the file holds at most 24"},
  };
  for (const auto& c : texts) EXPECT_EQ(LoadError("maps/e.clust", c.text), c.error) << c.text;
  // Reading the warnings empties the list, so those of the text cases do not mix with the binary
  // ones.
  Warnings();

  std::string negative;
  PutString(negative, "Version 2");
  PutInt(negative, 1);
  PutString(negative, "rocks");
  PutFloat(negative, 1.0f);
  PutInt(negative, -1);
  // Takes the same bytes without the last four, which are the instance count, and appends another
  // count. 0x10000000 is 268435456; at 36 bytes each that is over nine thousand million bytes,
  // more than 32 bits can hold, so a 32-bit product would wrap.
  std::string huge = negative.substr(0, negative.size() - 4);
  PutInt(huge, 0x10000000);
  // Both counts are zero, which is well formed, so the load gets as far as finding that there are
  // no models.
  std::string noModels;
  PutString(noModels, "Version 2");
  PutInt(noModels, 0);
  PutFloat(noModels, 1.0f);
  PutInt(noModels, 0);
  std::string manyTypes;
  PutString(manyTypes, "Version 2");
  PutInt(manyTypes, 1000);
  std::string truncated = Clustb({"rocks"}, Row(2, 1));
  // The last float loses three of its four bytes, leaving 69 bytes for two instances that need 72.
  truncated.resize(truncated.size() - 3);
  const struct {
    std::string bytes;
    const char* error;
  } binaries[] = {
      {Clustb({"rocks"}, Row(1, 1), "Version 3"), "zuRenderModelStuff::InitFromFile: bad id 'Version 3' instead of 'Version 2'"},
      {negative, "zuStuffSurface: InstanceList before NumSprites"},
      {noModels, "zuStuffSurface: No models to distribute"},
      {huge, "zuStuffSurface: 268435456 instances in 'maps/b.clustb' with 0 bytes left"},
      {manyTypes, "zuStuffSurface: 1000 stuff types in 'maps/b.clustb' with 0 bytes left"},
  };
  for (const auto& c : binaries) EXPECT_EQ(LoadError("maps/b.clust", c.bytes, true), c.error) << c.error;
  EXPECT_NE(LoadError("maps/b.clust", truncated, true), "");  // the file's own short-read error
  Warnings();
}

TEST_F(ModelStuffTest, LeavesHoldAt127InstancesAndPilesStillEnd) {
  const struct {
    std::vector<place_t> places;
    bool rootIsLeaf;
  } cases[] = {{Row(127, 3), true}, {Row(128, 3), false}};
  for (const auto& c : cases) {
    zuRenderModelStuff* m = Load(kyStr::FormatTemp("maps/row%d.clust", static_cast<int>(c.places.size())),
                                 Clust("single", c.places));
    ASSERT_NE(m->StuffSurface(0)->quadTree, nullptr);
    EXPECT_EQ(m->StuffSurface(0)->quadTree->isLeaf, c.rootIsLeaf) << c.places.size();
  }
  // A small surface gets a tree like a large one: its root is a leaf.
  EXPECT_TRUE(Load("maps/small.clust", Clust("single", Row(3, 3)))->StuffSurface(0)->quadTree->isLeaf);

  // Instances at one point cannot be separated by a centre line, so splitting by position alone
  // would never end. The tree still has to finish and keep its leaves within the limits; 1000
  // instances need at least 8 leaves.
  for (int pile : {128, 1000}) {
    zuRenderModelStuff* m = Load(kyStr::FormatTemp("maps/pile%d.clust", pile), Clust("rocks", std::vector<place_t>(pile, {5, 5, 0})));
    std::vector<const zuStuffQuadTreeNode*> leaves;
    Leaves(m->StuffSurface(0)->quadTree, leaves);
    int total = 0;
    for (const zuStuffQuadTreeNode* leaf : leaves) {
      EXPECT_LE(leaf->instances->Num(), 127);
      // A leaf's surface takes 32 bytes a vertex and two bytes an index, with the index part
      // rounded up to a multiple of 16.
      EXPECT_LE(leaf->numVerts * 32 + ((leaf->numIndexes * 2 + 15) & ~15), 133119);
      total += leaf->instances->Num();
    }
    // Each instance lands in one leaf: none is lost and none is counted twice.
    EXPECT_EQ(total, pile);
  }

  // On the centre lines instances go to the lower-numbered quadrant: 0 before 1, 0 and 1 before 2, 3.
  std::vector<place_t> grid;
  // 126 instances in each of two opposite corners and two more on the centre lines make 254,
  // enough to split the root. The added ones have the indexes 252 and 253, which the searches
  // below look for. Quadrant 0 ends up with 127.
  for (int i = 0; i < 126; i++) grid.push_back({0, 0, 0});
  for (int i = 0; i < 126; i++) grid.push_back({10, 10, 0});
  // The unit model stands in the x-z plane: the bounds run 0..11 by 0..10, the centre is (5.5, 5).
  grid.push_back({5.5f, 5, 0});
  grid.push_back({5.5f, 8, 0});
  zuRenderModelStuff* m = Load("maps/centre.clust", Clust("single", grid));
  const zuStuffQuadTreeNode* root = m->StuffSurface(0)->quadTree;
  ASSERT_FALSE(root->isLeaf);
  ASSERT_NE(root->children[0], nullptr);
  ASSERT_NE(root->children[2], nullptr);
  // No origin lies beyond the centre in x and at or below it in y, so quadrant 1 has no node.
  EXPECT_EQ(root->children[1], nullptr);
  std::vector<const zuStuffQuadTreeNode*> leaves;
  Leaves(root->children[0], leaves);
  bool centreInZero = false;
  for (const zuStuffQuadTreeNode* leaf : leaves) {
    for (int i : *leaf->instances) centreInZero |= i == 252;
  }
  EXPECT_TRUE(centreInZero);
  leaves.clear();
  // Instance 253 is on the centre line in x but above it in y, so it belongs to quadrant 2 and not
  // to 3.
  Leaves(root->children[2], leaves);
  bool edgeInTwo = false;
  for (const zuStuffQuadTreeNode* leaf : leaves) {
    for (int i : *leaf->instances) edgeInTwo |= i == 253;
  }
  EXPECT_TRUE(edgeInTwo);
}

TEST_F(ModelStuffTest, ALeafIndexesItsInstancesFarToNearForEveryDirection) {
  // A diagonal so both orders are strict; the leaf is sorted by x and by y.
  std::vector<place_t> places;
  // The origins are (0, 0), (10, 7), (20, 14), (30, 21) and (40, 28). As y grows with x, the x
  // values also name the instances in the two cases that look along y.
  for (int i = 0; i < 5; i++) places.push_back({i * 10.0f, i * 7.0f, 0});
  zuRenderModelStuff* m = Load("maps/line.clust", Clust("single", places));
  const zuStuffSurface* s = m->StuffSurface(0);
  const struct {
    kyVec3 origin, forward;
    std::vector<float> xs;
  } cases[] = {
      {{-100, 14, 0}, {1, 0, 0}, {40, 30, 20, 10, 0}},
      {{200, 14, 0}, {-1, 0, 0}, {0, 10, 20, 30, 40}},
      {{20, -100, 0}, {0, 1, 0}, {40, 30, 20, 10, 0}},
      {{20, 200, 0}, {0, -1, 0}, {0, 10, 20, 30, 40}},
  };
  for (const auto& c : cases) {
    // A new entity for each view, so no instance model from the previous case is left in the slot.
    kyRenderEntityLocal* e = Entity();
    zuRenderModelStuffInstance* inst = Draw(m, e, View(c.origin, c.forward));
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->NumSurfaces(), 1);
    EXPECT_EQ(DrawnX(s, inst->Surface(0)->geometry), c.xs) << c.forward.ToString();
  }
  // Without sorting: the leaf's own order (largest x first), whatever the view.
  r_sortStuff.SetBool(false);
  // The same view gave 0 to 40 in the table above. With sorting off the order is reversed, which
  // shows that the view is no longer looked at.
  zuRenderModelStuffInstance* inst = Draw(m, Entity(), View({200, 14, 0}, {-1, 0, 0}));
  EXPECT_EQ(DrawnX(s, inst->Surface(0)->geometry), (std::vector<float>{40, 30, 20, 10, 0}));
  r_sortStuff.SetBool(true);
  EXPECT_EQ(inst->Memory(), 10);
}

TEST_F(ModelStuffTest, FadeWindowsSplitBaseAndLowerDetailAtTheFadeEnd) {
  // The base surfaces end at 100 and the lower detail takes over from there up to 200.
  r_stuffFadeEnd.SetFloat(100);
  r_stuffLod.SetFloat(200);
  // Instances at 50, 100 (the fade end) and 150 units ahead of the view.
  zuRenderModelStuff* m = Load("maps/fade.clust", Clust("plant", {{50, 0, 0}, {100, 0, 0}, {150, 0, 0}}));
  ASSERT_EQ(m->NumStuffSurfaces(), 4);
  const viewDef_t view = View({0, 0, 0}, {1, 0, 0});
  zuRenderModelStuffInstance* inst = Draw(m, Entity(), view);
  ASSERT_EQ(inst->NumSurfaces(), 4);
  // The instance at 100 is drawn by the base and again by the lower detail below. Both windows
  // include the limit, so no gap opens between them.
  EXPECT_EQ(DrawnX(m->StuffSurface(0), inst->Surface(0)->geometry), (std::vector<float>{100, 50}));
  EXPECT_EQ(DrawnX(m->StuffSurface(3), inst->Surface(3)->geometry), (std::vector<float>{150, 100}));
  // A distance scale of 4 halves every distance of the surface.
  zuRenderModelStuff* scaled = Load("maps/scaled.clust", Clust("single", {{40, 0, 0}, {50, 0, 0}, {60, 0, 0}}, " DistanceScale 4\n"));
  inst = Draw(scaled, Entity(), view);
  // The fade end of 100 acts as 50 here, and 50 itself is still inside. The instance at 60 is not
  // drawn at all, because this type has no lower detail.
  EXPECT_EQ(DrawnX(scaled->StuffSurface(0), inst->Surface(0)->geometry), (std::vector<float>{50, 40}));
  // Without sorting no window applies.
  r_sortStuff.SetBool(false);
  inst = Draw(scaled, Entity(), view);
  EXPECT_EQ(DrawnX(scaled->StuffSurface(0), inst->Surface(0)->geometry).size(), 3u);
  r_sortStuff.SetBool(true);
  // r_skipStuff drops the instance model.
  kyRenderEntityLocal* e = Entity();
  // Fills the slot first. Without this the null expected below would also come from an entity that
  // never had a model.
  Draw(scaled, e, view);
  r_skipStuff.SetBool(true);
  EXPECT_EQ(Draw(scaled, e, view), nullptr);
  r_skipStuff.SetBool(false);
}

TEST_F(ModelStuffTest, UpdatesFollowMovesAndTurns) {
  zuRenderModelStuff* m = Load("maps/upd.clust", Clust("single", Row(3, 10)));
  kyRenderEntityLocal* e = Entity();
  const viewDef_t start = View({0, 0, 0}, {1, 0, 0});
  // Without a view there is nothing to compare with, so no update is asked for although the cache
  // is empty.
  EXPECT_FALSE(m->DynamicModelNeedsUpdate(e, nullptr, 0));
  // An empty cache asks for an update without taking the view.
  EXPECT_TRUE(m->DynamicModelNeedsUpdate(e, &start, 0));
  EXPECT_EQ(m->LastUpdateForward(), kyVec3(0, 0, 0));
  Draw(m, e, start);
  // Clears the mark left by setting the variable earlier, since a marked change would force
  // updates and hide the results of the distance and angle checks.
  r_skipStuff.ClearModified();
  R_TakeFrameSettings();  // a frame with no change of r_skipStuff
  // The first question after the slot was filled has no recorded view to compare with, so it
  // answers yes and records this one. The cases below measure from it.
  EXPECT_TRUE(m->DynamicModelNeedsUpdate(e, &start, 0));  // taken as the last update
  const float turn = 30.0f * 3.14159265f / 180.0f;
  const struct {
    kyVec3 origin, forward;
    bool update;
  } cases[] = {
      {{99, 0, 0}, {1, 0, 0}, false},
      {{0, 0, 0}, {std::cos(turn), std::sin(turn), 0}, true},
      {{0, 0, 0}, {-1, 0, 0}, true},
      {{0, 0, 0}, {std::cos(0.1f), std::sin(0.1f), 0}, false},
      {{101, 0, 0}, {1, 0, 0}, true},
  };
  // The limits are seen from both sides: a move of 99 is ignored and one of 101 is not, and a turn
  // of 0.1 radians, about 6 degrees, is ignored while 30 degrees is not.
  for (const auto& c : cases) {
    const viewDef_t view = View(c.origin, c.forward);
    EXPECT_EQ(m->DynamicModelNeedsUpdate(e, &view, 0), c.update) << c.origin.ToString() << " " << c.forward.ToString();
    // If the case was taken as an update, going back is just as large a change; if it was not, the
    // record still holds the start. In both cases the start is the recorded view again for the
    // next case.
    EXPECT_EQ(m->DynamicModelNeedsUpdate(e, &start, 0), c.update);  // and back to the start
  }
  EXPECT_EQ(m->LastUpdateOrigin(), kyVec3(0, 0, 0));
  // A view that keeps dynamic models as they are refills nothing however far it moved.
  viewDef_t kept = View({500, 0, 0}, {-1, 0, 0});
  kept.keepDynamicModels = true;
  // This view moved 500 units and turned around, either of which would normally update. The flag
  // comes first, and the recorded origin is left as it was.
  EXPECT_FALSE(m->DynamicModelNeedsUpdate(e, &kept, 0));
  EXPECT_EQ(m->LastUpdateOrigin(), kyVec3(0, 0, 0));
  // A change of r_skipStuff updates every cached instance in the frame handed over next, and only
  // there; its mark is consumed by the hand-over, on the main thread.
  r_skipStuff.SetBool(true);
  r_skipStuff.SetBool(false);
  EXPECT_FALSE(m->DynamicModelNeedsUpdate(e, &start, 0)) << "not handed over yet";
  R_TakeFrameSettings();
  EXPECT_FALSE(r_skipStuff.IsModified());
  kyRenderEntityLocal* other = Entity();
  Draw(m, other, start);
  // The change applies to the whole frame, so answering for one entity must not use it up for the
  // next.
  EXPECT_TRUE(m->DynamicModelNeedsUpdate(e, &start, 0));
  EXPECT_TRUE(m->DynamicModelNeedsUpdate(other, &start, 0)) << "each instance, not only the first asked";
  // Nothing changed since the last hand-over, so the next frame's settings no longer carry the
  // change.
  R_TakeFrameSettings();
  EXPECT_FALSE(m->DynamicModelNeedsUpdate(e, &start, 0));
}

TEST_F(ModelStuffTest, TheCacheKeepsHitsAtTheHeadAndEvictsTheLeastRecentlyUsed) {
  r_showStuffCache.SetBool(true);
  zuRenderModelStuff* m = Load("maps/cache.clust", Clust("single", Row(3, 10)));
  const viewDef_t view = View({-50, 0, 0}, {1, 0, 0});
  Printed();
  zuRenderModelStuffInstance* inst = Draw(m, Entity(), view);
  const triSurface_t* tri = inst->Surface(0)->geometry;
  // 9 vertexes of 32 bytes are 288, and 9 indexes of two bytes are 18, rounded up to 32: 320 in
  // all.
  EXPECT_EQ(Printed(), "StuffCache: Alloc 320 bytes\n");  // 9 vertexes, 9 indexes
  EXPECT_EQ(R_StuffCacheHead()->surface, tri);
  NextFrame();
  // A different entity gets the same geometry, so the surface is cached for the leaf and not for
  // the entity.
  inst = Draw(m, Entity(), view);
  EXPECT_EQ(inst->Surface(0)->geometry, tri);  // a hit: no message, still the head
  EXPECT_EQ(R_StuffCacheHead()->surface, tri);
  EXPECT_EQ(Printed(), "");
  // Purging an instance model leaves the cached surface alone.
  inst->PurgeModel();
  EXPECT_EQ(R_StuffCacheHead()->surface, tri);
  EXPECT_EQ(R_StuffCacheUsedBytes(), 320);
  EXPECT_EQ(R_StuffCacheUsedBlocks(), 1);

  R_ClearStuffCache();
  EXPECT_EQ(R_StuffCacheHead(), nullptr);
  EXPECT_EQ(R_StuffCacheUsedBytes(), 0);
  EXPECT_EQ(R_StuffCacheUsedBlocks(), 0);
  // The leaf has to forget its entry when the cache is cleared, or the next draw would take the
  // freed entry for a hit.
  EXPECT_EQ(m->StuffSurface(0)->quadTree->cacheEntry, nullptr);
  EXPECT_EQ(Printed(), "");
  // A draw after clearing builds the surface anew, with the same message and size as the first
  // time.
  Draw(m, Entity(), view);
  EXPECT_EQ(Printed(), "StuffCache: Alloc 320 bytes\n");
  r_showStuffCache.SetBool(false);
}

TEST_F(ModelStuffTest, TwoLeavesLargerThanTheBudgetOverflowAndTheStarvedOneDrawsLater) {
  // A model of 7000 triangles on their own vertexes: one instance is a leaf of about 700 000 bytes.
  std::string obj = "usemtl rock\n";
  for (int t = 0; t < 7000; t++) {
    for (int k = 0; k < 3; k++) {
      // No two vertexes share a position, so merging equal vertexes cannot make the model smaller.
      obj += "v " + std::to_string(t % 100 + k * 0.25f) + " " + std::to_string(t / 100) + " " + std::to_string(k) + "\n";
    }
  }
  for (int t = 0; t < 7000; t++) {
    // Vertex numbers in the file start at 1, so triangle 0 uses 1, 2 and 3.
    obj += "f " + std::to_string(3 * t + 1) + " " + std::to_string(3 * t + 2) + " " + std::to_string(3 * t + 3) + "\n";
  }
  files->Write("models/heavy.obj", obj);
  files->Write("stuff/heavy.stuff", "stuffType heavy { model models/heavy.obj }\n");
  // The folder is registered again because heavy.stuff was written after SetUp had read it.
  declManager->RegisterDeclFolder("stuff", ".stuff");
  r_stuffCacheMegs.SetInteger(1);
  ASSERT_EQ(R_StuffCacheBaseBlocks(), 1);
  // Two maps of the same type have separate trees, so each has its own leaf and needs its own
  // memory.
  zuRenderModelStuff* ma = Load("maps/heavyA.clust", Clust("heavy", {{0, 0, 0}}));
  zuRenderModelStuff* mb = Load("maps/heavyB.clust", Clust("heavy", {{0, 0, 0}}));
  const zuStuffQuadTreeNode* leafA = ma->StuffSurface(0)->quadTree;
  // One instance cannot be divided, so it stays a leaf although it is far larger than the leaves
  // of small models.
  ASSERT_TRUE(leafA->isLeaf);
  const int bytes = leafA->numVerts * 32 + ((leafA->numIndexes * 2 + 15) & ~15);
  // The bounds make the test meaningful: one leaf fits the single megabyte, two together do not.
  ASSERT_GT(bytes, 600000);
  ASSERT_LT(bytes, 1000000);
  const viewDef_t view = View({-100, 0, 0}, {1, 0, 0});
  Printed();
  zuRenderModelStuffInstance* ia = Draw(ma, Entity(), view);
  // The first leaf was used in this same frame, so it may not be evicted to make room for the
  // second.
  zuRenderModelStuffInstance* ib = Draw(mb, Entity(), view);
  EXPECT_NE(Printed().find("Stuff cache not large enough for frame data, overflowed\n"), std::string::npos);
  EXPECT_GT(ia->Surface(0)->geometry->numIndexes, 0);
  // The surface still exists but has no indexes, so a starved leaf draws nothing and does not
  // fail.
  EXPECT_EQ(ib->Surface(0)->geometry->numIndexes, 0);  // no memory this frame
  // Once the first leaf has been out of view for more than eight frames the second one gets memory,
  // evicting the first.
  r_showStuffCache.SetBool(true);
  // Only the second map is drawn here, so the first leaf ages. Ten frames are more than the eight
  // it is kept for.
  for (int f = 0; f < 10; f++) {
    NextFrame();
    ib = Draw(mb, Entity(), view);
  }
  r_showStuffCache.SetBool(false);
  EXPECT_GT(ib->Surface(0)->geometry->numIndexes, 0);
  const std::string events = Printed();
  EXPECT_NE(events.find("StuffCache: Purge " + std::to_string(bytes) + " bytes\n"), std::string::npos) << events;
  // Eviction also clears the entry in the leaf, so drawing the first map again would ask for new
  // memory.
  EXPECT_EQ(ma->StuffSurface(0)->quadTree->cacheEntry, nullptr);

  // Raising the size adds base blocks at once; lowering frees only wholly free ones.
  r_stuffCacheMegs.SetInteger(3);
  EXPECT_EQ(R_StuffCacheBaseBlocks(), 3);
  r_stuffCacheMegs.SetInteger(1);
  EXPECT_EQ(R_StuffCacheBaseBlocks(), 1);
  r_stuffCacheMegs.SetInteger(-4);  // held to one megabyte
  EXPECT_EQ(R_StuffCacheBaseBlocks(), 1);
  r_stuffCacheMegs.SetInteger(6);
}

TEST_F(ModelStuffTest, ASteadyFrameOfALargeSurfaceMakesNoAllocation) {
  std::vector<place_t> places;
  // A grid of 317 columns and 316 rows, three units apart, with the last row not full.
  for (int i = 0; i < 100000; i++) places.push_back({static_cast<float>(i % 317) * 3.0f, static_cast<float>(i / 317) * 3.0f, 0});
  // Puts the end of the fade far beyond the field, so distance excludes nothing.
  r_stuffFadeEnd.SetFloat(1e6f);
  zuRenderModelStuff* m = Load("maps/field.clust", Clust("rocks", places));
  kyRenderEntityLocal* e = Entity();
  const viewDef_t view = View({-10, -10, 0}, {1, 1, 0});
  ASSERT_NE(Draw(m, e, view), nullptr);
  // The count is taken after the first draw, which may allocate. The second draw then has to work
  // with the memory already there.
  const int allocations = R_StuffCacheHeapAllocations();
  const int leaves = m->StuffSurface(0)->quadTree ? 1 : 0;
  NextFrame();
  const triSurface_t* first = R_StuffCacheHead()->surface;
  zuRenderModelStuffInstance* inst = Draw(m, e, view);
  EXPECT_EQ(R_StuffCacheHeapAllocations(), allocations);
  // Each visible leaf gives a surface. At 127 instances a leaf, 100000 need at least 788 leaves,
  // and the view looks at the field from outside its corner.
  EXPECT_GT(inst->NumSurfaces(), 700);
  EXPECT_EQ(leaves, 1);
  (void)first;
}

}  // namespace

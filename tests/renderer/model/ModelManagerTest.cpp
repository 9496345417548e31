// The model manager: built-in models, lookups by name and extension, level loads, reloads,
// frees, its console commands and its text writers.
#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/common/CommonLocal.h"
#include "renderer/Material.h"
#include "renderer/ModelManagerLocal.h"
#include "renderer/model/ModelBinary.h"
#include "renderer/model/ModelStuff.h"
#include "renderer/model/RenderModelBeam.h"
#include "renderer/model/RenderModelLiquid.h"
#include "renderer/model/RenderModelMD3.h"
#include "renderer/model/RenderModelMD5.h"
#include "renderer/model/RenderModelStatic.h"
#include "tests/renderer/model/MD3Samples.h"
#include "tests/support/ForeignRenderModel.h"
#include "tests/renderer/model/ModelFileTestEnv.h"

// Exercises the model registry through direct calls and through console commands run with env.Run,
// and judges results by pointer identity, registry positions, exact printed text and files read
// back. The tests share the one global manager, so the fixture empties it before and after each of
// them. Tests that need the built-in models call Init themselves, which puts the three at
// positions 0 to 2 of an empty registry. Warnings() and Printed() hand over the text gathered
// since their last call, so a bare call to either discards what earlier steps left.
extern kyCVar com_purgeAll;
extern kyCVar developer;

namespace {

// Counts the loading-screen updates a level load asks for.
class kyLoadCountingCommon : public kyRecordingCommon {
public:
  // Stores the size rather than a bare count, so a test can tell at which model each update came.
  void SessionLoadingUpdate() override { updates.push_back(renderModelManagerLocal.NumModels()); }
  std::vector<int> updates;  // the registry's size at each update
};

class ModelManagerTest : public kyModelFileTest {
protected:
  void SetUp() override {
    // The OBJ texts below name "rock" in their usemtl lines.
    StartWith({&r_loadModelBs, &com_purgeAll, &developer}, "materials/manager.mtr",
              "material _default {\n}\nmaterial rock {\n}\n");
    renderModelManager->Shutdown();  // what earlier tests of this program registered
  }
  void TearDown() override {
    // The registry is emptied while the environment still stands, the reverse of the order in
    // SetUp.
    renderModelManager->Shutdown();
    kyModelFileTest::TearDown();
  }
  kyRenderModelManagerLocal& manager = renderModelManagerLocal;
  // Sets a file's modification time, seconds from now.
  void Age(const std::string& name, int seconds) {
    // utime sets times in whole seconds. A file written twice within one second can show the same
    // time, so the reload test ages its files well into the past before it rewrites them.
    const time_t when = time(nullptr) + seconds;
    utimbuf times{when, when};
    utime(files->Path(name).c_str(), &times);
  }
};

// The printed text without its warning lines.
std::string WithoutWarnings(const std::string& text) {
  // Walks the text line by line and drops the lines that start with "^3W": "^3Wx\nok\n" gives
  // "ok\n". The commands under test may load missing files, and the warnings from that would
  // otherwise mix with the text being compared.
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The newline stays with its line. A last line without one ends at the end of the text, which
    // also ends the loop.
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(start, 3, "^3W") != 0) out += text.substr(start, end - start);
    start = end;
  }
  return out;
}

// One triangle gives 3 indexes and the text below gives 6, so the index count tells which of the
// two contents a model was last read from.
const char* const triangle = "usemtl rock\nv 0 0 0\nv 4 0 0\nv 0 4 0\nf 1 2 3\n";
const char* const twoTriangles = "usemtl rock\nv 0 0 0\nv 4 0 0\nv 0 4 0\nv 4 4 0\nf 1 2 3\nf 2 4 3\n";

// Records the commands registered, and registers them with the real command system.
class kyRecordingCmds : public kyCmdSystemLocal {
public:
  void AddCommand(const char* name, cmdFunction_t function, int flags, const char* description,
                  argCompletion_t completer) override {
    // One string holds everything about a registration, with " +" for a command that has an
    // argument completer, as in "printModel 4 prints model info +".
    added.push_back(std::string(name) + " " + std::to_string(flags) + " " + description + (completer ? " +" : ""));
    cmdSystemLocal.AddCommand(name, function, flags, description, completer);
  }
  std::vector<std::string> added;
};

TEST_F(ModelManagerTest, InitRegistersTheCommandsAndThreeBuiltInModels) {
  kyRecordingCmds cmds;
  kyCmdSystem* saved = cmdSystem;
  // The recorder stands in only while Init runs. It is a local, so the real pointer goes back
  // before the first assertion that could leave the test early.
  cmdSystem = &cmds;
  manager.Init();
  cmdSystem = saved;
  const std::vector<std::string> expected = {
      "listModels 4 lists all models",       "listMedia 4 lists all models",
      "listTexUsage 4 lists model texture usage", "printModel 4 prints model info +",
      "reloadModels 5 reloads models",       "touchModel 4 touches a model +",
      "validateModel 4 validates a model +",
  };
  // Comparing whole lists also fixes the order of registration and catches an extra command.
  EXPECT_EQ(cmds.added, expected);
  ASSERT_EQ(manager.NumModels(), 3);
  const char* names[] = {"_default", "_beam", "_sprite"};
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(manager.Model(i)->Name(), names[i]);
    EXPECT_TRUE(manager.Model(i)->IsLevelLoadReferenced()) << names[i];
  }
  EXPECT_EQ(manager.DefaultModel(), manager.Model(0));
  EXPECT_TRUE(manager.Model(0)->IsDefaultModel());
  EXPECT_NE(dynamic_cast<kyRenderModelBeam*>(manager.Model(1)), nullptr);
  EXPECT_NE(dynamic_cast<kyRenderModelSprite*>(manager.Model(2)), nullptr);
  // Names match whatever their case, and the lookup must find the registered beam rather than add
  // a second model, which the count confirms.
  EXPECT_EQ(manager.FindModel("_BEAM"), manager.Model(1));
  EXPECT_EQ(manager.NumModels(), 3);
}

TEST_F(ModelManagerTest, EachExtensionMakesItsClass) {
  struct Case {
    const char* name;
    bool (*isClass)(kyRenderModel*);
  };
  // typeid demands this exact class; a dynamic_cast would also accept a class derived from it.
  auto isStatic = [](kyRenderModel* m) { return typeid(*m) == typeid(kyRenderModelStatic); };
  // No file is written for these names, so what comes back shows the class chosen from the
  // extension alone. "a.LWO" shows that the extension's case does not matter.
  const Case cases[] = {
      {"models/a.ase", isStatic},      {"models/a.LWO", isStatic},       {"models/a.obj", isStatic},
      {"models/a.flt", isStatic},      {"models/a.model", isStatic},     {"models/a.modelb", isStatic},
      {"models/a.surface", isStatic},  {"maps/a.proc", isStatic},
      {"models/a.effect", [](kyRenderModel* m) { return dynamic_cast<woRenderModelBSE*>(m) != nullptr; }},
      {"models/a.md5mesh", [](kyRenderModel* m) { return dynamic_cast<kyRenderModelMD5*>(m) != nullptr; }},
      {"models/a.md3", [](kyRenderModel* m) { return dynamic_cast<kyRenderModelMD3*>(m) != nullptr; }},
      {"models/a.liquid", [](kyRenderModel* m) { return dynamic_cast<kyRenderModelLiquid*>(m) != nullptr; }},
      {"maps/a.clust", [](kyRenderModel* m) { return dynamic_cast<zuRenderModelStuff*>(m) != nullptr; }},
  };
  for (const Case& c : cases) {
    kyRenderModel* model = manager.FindModel(c.name);
    ASSERT_NE(model, nullptr) << c.name;
    EXPECT_TRUE(c.isClass(model)) << c.name;
    // A second request must return the registered object, not a new one.
    EXPECT_EQ(manager.FindModel(c.name), model) << c.name;
  }
  Warnings();
}

TEST_F(ModelManagerTest, UnknownAndMissingNamesGiveDefaultModelsOrNone) {
  manager.Init();
  EXPECT_EQ(manager.FindModel(""), nullptr);
  EXPECT_EQ(manager.CheckModel(nullptr), nullptr);

  // FindModel registers a default model even for an extension it does not know. The model keeps
  // the name as it was asked for, while the warning prints it in lower case.
  kyRenderModel* odd = manager.FindModel("Models/Thing.XYZ");
  ASSERT_NE(odd, nullptr);
  EXPECT_TRUE(odd->IsDefaultModel());
  EXPECT_STREQ(odd->Name(), "Models/Thing.XYZ");
  EXPECT_EQ(Warnings(), "unknown model type 'models/thing.xyz'\n");
  EXPECT_EQ(manager.FindModel("models/thing.xyz"), odd);  // found at once, no second warning
  EXPECT_EQ(manager.CheckModel("models/THING.xyz"), odd);  // a registered default model is returned
  EXPECT_EQ(Warnings(), "");

  // CheckModel answers null where FindModel would make a default model, both for an unknown type
  // and for a file that cannot be loaded. The count taken here shows that neither attempt leaves
  // an entry behind.
  const int count = manager.NumModels();
  EXPECT_EQ(manager.CheckModel("models/other.xyz"), nullptr);
  EXPECT_EQ(Warnings(), "unknown model type 'models/other.xyz'\n");
  EXPECT_EQ(manager.CheckModel("models/missing.obj"), nullptr);  // its load failed: none, nothing kept
  Warnings();
  EXPECT_EQ(manager.NumModels(), count);

  // A name without an extension also gives a default model, but with no warning.
  kyRenderModel* plain = manager.FindModel("models/noextension");
  EXPECT_TRUE(plain->IsDefaultModel());
  EXPECT_EQ(Warnings(), "");

  files->Write("models/tri.obj", triangle);
  kyRenderModel* tri = manager.CheckModel("models/tri.obj");  // an existing file is loaded
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->NumSurfaces(), 1);
  const int withTri = manager.NumModels();
  EXPECT_EQ(manager.FindModel("MODELS/Tri.Obj"), tri);
  EXPECT_EQ(manager.FindLoadedModel("models/TRI.obj"), tri);
  EXPECT_EQ(manager.NumModels(), withTri);
  // Purging drops the loaded data but not the registration. FindLoadedModel then answers null, as
  // it does for a name never seen, while FindModel reads the file again into the same object, so
  // pointers held elsewhere stay good.
  tri->PurgeModel();
  EXPECT_EQ(manager.FindLoadedModel("models/tri.obj"), nullptr);
  EXPECT_EQ(manager.FindLoadedModel("models/never.obj"), nullptr);
  EXPECT_EQ(manager.FindModel("models/tri.obj"), tri);  // a purged model loads again
  EXPECT_TRUE(tri->IsLoaded());
}

TEST_F(ModelManagerTest, RemovingAModelRenumbersTheOnesAfterIt) {
  kyRenderModel* a = manager.AllocModel();
  kyRenderModel* b = manager.AllocModel();
  kyRenderModel* c = manager.AllocModel();
  a->InitEmpty("_area0");
  b->InitEmpty("_area1");
  c->InitEmpty("_area2");
  // Models get positions in the order they are added, so a, b and c stand at 0, 1 and 2 here.
  for (kyRenderModel* m : {a, b, c}) manager.AddModel(m);
  // RemoveModel only takes the model out of the registry. The object stays alive for the second
  // call and is deleted at the end of the test, while b and c are left to the manager.
  manager.RemoveModel(a);
  manager.RemoveModel(a);  // not registered: nothing changes
  EXPECT_EQ(manager.NumModels(), 2);
  // The name lookup must follow the shift: "_area1" moves from 1 to 0 and "_area2" from 2 to 1.
  EXPECT_EQ(manager.FindIndex("_area1"), 0);
  EXPECT_EQ(manager.FindIndex("_area2"), 1);
  EXPECT_EQ(manager.FindIndex("_area0"), -1);
  delete a;
}

TEST_F(ModelManagerTest, LookupsPast32767ModelsStillFindTheirModel) {
  // 33000 models go past 32767, the largest signed 16-bit number. An index of 32999 kept in 16
  // bits would come back as -32537.
  for (int i = 0; i < 33000; i++) {
    auto* m = new kyRenderModelStatic;
    m->InitEmpty(kyStr::FormatTemp("_m%d", i));
    manager.AddModel(m);
  }
  EXPECT_EQ(manager.FindIndex("_m32999"), 32999);
  EXPECT_EQ(manager.FindIndex("_m40000"), -1);
  kyRenderModel* first = manager.Model(0);
  // Taking out position 0 shifts every other model, so the last one moves from 32999 to 32998,
  // still above the 16-bit limit.
  manager.RemoveModel(first);
  EXPECT_EQ(manager.FindIndex("_m32999"), 32998);
  delete first;
}

TEST_F(ModelManagerTest, LevelLoadsPurgeWhatTheyDoNotTouchAndPaceTheLoadingScreen) {
  manager.Init();
  files->Write("models/tri.obj", triangle);
  files->Write("models/quad.obj", twoTriangles);
  // Takes position 3, after the built-ins, and is not counted among the models new to the load
  // that follows.
  kyRenderModel* outside = manager.FindModel("models/tri.obj");  // asked for outside a load
  kyLoadCountingCommon counting;
  // Both the loading-screen updates and the printed summary go through common, so the counter has
  // to be in place before the load begins.
  common = &counting;
  manager.BeginLevelLoad();
  kyRenderModel* quad = manager.FindModel("models/quad.obj");
  // These names have no extension, so each registers a default model without a file. Together with
  // the quad that makes 32 new models.
  for (int i = 0; i < 31; i++) manager.FindModel(kyStr::FormatTemp("models/n%d", i));
  manager.EndLevelLoad();
  // the 16th and the 32nd model made during the load update the loading screen
  EXPECT_EQ(counting.updates, (std::vector<int>{3 + 1 + 16, 3 + 1 + 32}));
  // The 36 kept are the 3 built-ins, the one asked for earlier and the 32 new ones, so new models
  // count as kept too.
  EXPECT_NE(counting.printed.find("----- kyRenderModelManagerLocal::EndLevelLoad -----\n"
                                  "    0 purged from previous\n"
                                  "   36 kept from previous\n"
                                  "   32 new loaded\n"
                                  "all models loaded in "),
            std::string::npos)
      << counting.printed;
  EXPECT_NE(counting.printed.find(" seconds\n---------------------------------------------------\n"),
            std::string::npos);

  // A level that touches nothing purges the reloadable models it loaded, never the one asked for
  // outside a load nor the built-ins.
  counting.printed.clear();
  manager.BeginLevelLoad();
  manager.EndLevelLoad();
  // Of the 36 models only the quad goes. The 35 kept are the 3 built-ins, the outside model and
  // the 31 default models.
  EXPECT_NE(counting.printed.find("    1 purged from previous\n   35 kept from previous\n    0 new loaded\n"),
            std::string::npos)
      << counting.printed;
  EXPECT_FALSE(quad->IsLoaded());
  EXPECT_TRUE(outside->IsLoaded());
  for (int i = 0; i < 3; i++) EXPECT_TRUE(manager.Model(i)->IsLoaded());

  // A purged model touched by the next level is loaded by its end.
  manager.BeginLevelLoad();
  // The purged model is still registered, so the level gets the same object back.
  EXPECT_EQ(manager.FindModel("models/quad.obj"), quad);
  manager.EndLevelLoad();
  EXPECT_TRUE(quad->IsLoaded());
  EXPECT_EQ(quad->Surface(0)->geometry->numIndexes, 6);

  // com_purgeAll purges every reloadable model at the start; what the level asks for comes back.
  com_purgeAll.SetBool(true);
  manager.BeginLevelLoad();
  // This model survived the ordinary level loads above; with the variable set it is purged like
  // the quad.
  EXPECT_FALSE(outside->IsLoaded());
  EXPECT_FALSE(quad->IsLoaded());
  manager.FindModel("models/quad.obj");
  manager.EndLevelLoad();
  EXPECT_TRUE(quad->IsLoaded());
  EXPECT_FALSE(outside->IsLoaded());  // purged with the rest, still registered ...
  EXPECT_EQ(manager.FindModel("models/tri.obj"), outside);  // ... and read again when asked for
  EXPECT_TRUE(outside->IsLoaded());
  com_purgeAll.SetBool(false);
  // The counter dies with this test and TearDown still shuts the manager down afterwards, so
  // common must not be left pointing at it.
  common = &kyTestEnv::common;
}

TEST_F(ModelManagerTest, ReloadChecksTimesSkipsDeletedFilesAndNeverPositionZero) {
  files->Write("models/first.obj", triangle);
  files->Write("models/tri.obj", triangle);
  files->Write("models/gone.obj", triangle);
  Age("models/first.obj", -100);
  Age("models/tri.obj", -100);
  Age("models/gone.obj", -100);
  // Asking before Init puts this model at position 0, which the built-ins would otherwise take.
  // That makes it the one model that a reload must leave alone.
  kyRenderModel* first = manager.FindModel("models/first.obj");  // position 0: no Init ran
  kyRenderModel* tri = manager.FindModel("models/tri.obj");
  kyRenderModel* gone = manager.FindModel("models/gone.obj");
  ASSERT_EQ(manager.Model(0), first);
  manager.Init();
  // Both files now hold 6 indexes and carry a time newer than the one seen at load, so a model
  // that still has 3 was not read again.
  files->Write("models/first.obj", twoTriangles);
  files->Write("models/tri.obj", twoTriangles);
  unlink(files->Path("models/gone.obj").c_str());

  env.Run("reloadModels");
  EXPECT_NE(Printed().find("Checking for changed model files...\n"), std::string::npos);
  // Only this model is both changed on disk and past position 0.
  EXPECT_EQ(tri->Surface(0)->geometry->numIndexes, 6);
  // Its file changed just as much, yet position 0 is passed over.
  EXPECT_EQ(first->Surface(0)->geometry->numIndexes, 3);
  EXPECT_FALSE(gone->IsDefaultModel());  // its file is gone: kept as it was
  EXPECT_EQ(gone->Surface(0)->geometry->numIndexes, 3);
  EXPECT_EQ(Warnings(), "");

  // The word is accepted in capitals. Forcing drops the check of times and of missing files, but
  // position 0 is still passed over.
  env.Run("reloadModels ALL");
  EXPECT_NE(Printed().find("Reloading all model files...\n"), std::string::npos);
  EXPECT_EQ(first->Surface(0)->geometry->numIndexes, 3);
  EXPECT_TRUE(gone->IsDefaultModel());  // forced: the missing file gives the default box
  Warnings();
}

TEST_F(ModelManagerTest, FreeModelRefusesTheBuiltInsAndDeletesOthers) {
  manager.Init();
  struct Case {
    kyRenderModel* model;
    const char* error;
  };
  const Case cases[] = {
      {manager.Model(0), "kyRenderModelManager::FreeModel: can't free the default model"},
      {manager.Model(1), "kyRenderModelManager::FreeModel: can't free the beam model"},
      {manager.Model(2), "kyRenderModelManager::FreeModel: can't free the sprite model"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(manager.FreeModel(c.model), kyException);
    // Guards the back() below, which is undefined on an empty list.
    ASSERT_FALSE(kyTestEnv::common.errors.empty());
    EXPECT_EQ(kyTestEnv::common.errors.back(), c.error);
  }
  // This model lives on the stack, so FreeModel has to raise its error before it comes to deleting
  // anything.
  kyForeignRenderModel foreign;
  EXPECT_THROW(manager.FreeModel(&foreign), kyException);
  EXPECT_EQ(kyTestEnv::common.errors.back(), "kyRenderModelManager::FreeModel: model 'foreign' is not a static model");
  EXPECT_EQ(manager.NumModels(), 3);
  // A refused model must be left untouched, with its data still loaded.
  EXPECT_TRUE(manager.Model(1)->IsLoaded());
  // Null is accepted and changes nothing.
  manager.FreeModel(nullptr);
  files->Write("models/tri.obj", triangle);
  kyRenderModel* tri = manager.FindModel("models/tri.obj");
  // The model leaves the registry before it is freed, so no entry is left pointing at deleted
  // memory when TearDown runs.
  manager.RemoveModel(tri);
  manager.FreeModel(tri);
  EXPECT_EQ(manager.NumModels(), 3);
}

TEST_F(ModelManagerTest, TouchCommandsListEveryReloadableModel) {
  manager.Init();
  files->Write("models/tri.obj", triangle);
  files->Write("models/quad.obj", twoTriangles);
  manager.FindModel("models/tri.obj");
  manager.FindModel("models/quad.obj");
  // Drops what the loads printed, since the comparison below wants only the touch lines.
  Printed();
  kyFile* file = fileSystem->OpenFileWrite("touch.cfg");
  manager.WriteTouchCommands(file);
  // The file is closed before it is read back, so that all of its text is on disk.
  fileSystem->CloseFile(file);
  // The built-ins have no line here. The others come in registry order, and the same text goes to
  // the file and to the console.
  const std::string lines = "touchModel models/tri.obj\ntouchModel models/quad.obj\n";
  EXPECT_EQ(files->Read("touch.cfg"), lines);
  EXPECT_EQ(Printed(), lines);
}

TEST_F(ModelManagerTest, AModelExportLoadsAgainWithTheSameSurfaces) {
  files->Write("models/quad.obj", twoTriangles);
  kyRenderModel* quad = manager.FindModel("models/quad.obj");
  // The extension given is replaced: "models/copy.obj" is written as "models/copy.model".
  ASSERT_TRUE(manager.WriteModelFile("models/copy.obj", quad));
  const std::string text = files->Read("models/copy.model");
  // The first 16 characters hold the surface count, the opening brace, and the material with its 4
  // vertexes and 6 indexes, up to the first vertex.
  EXPECT_EQ(text.substr(0, 16), "1\n{\n\"rock\" 4 6\n(") << text;
  kyRenderModel* copy = manager.FindModel("models/copy.model");
  ASSERT_FALSE(copy->IsDefaultModel()) << Warnings();
  ASSERT_EQ(copy->NumSurfaces(), 1);
  const triSurface_t* a = quad->Surface(0)->geometry;
  const triSurface_t* b = copy->Surface(0)->geometry;
  ASSERT_EQ(b->numVerts, a->numVerts);
  ASSERT_EQ(b->numIndexes, a->numIndexes);
  for (int i = 0; i < a->numIndexes; i++) {
    // Positions are compared through the indexes, so the copy may number its vertexes differently
    // as long as each corner lands on the same point.
    EXPECT_EQ(b->verts[b->indexes[i]].position, a->verts[a->indexes[i]].position);
  }
  EXPECT_STREQ(copy->Surface(0)->material->GetName(), "rock");
  // A name without an extension gets ".model" added, and a path that climbs out of the game
  // directory is refused with a warning and no write.
  EXPECT_FALSE(manager.WriteModelFile("../outside", quad));
  EXPECT_EQ(Warnings(), "WriteModelFile: unsafe file name '../outside.model'\n");
}

// A surface filled straight from vertex and index arrays.
class kyFilledSurface : public kySurface {
public:
  void Fill(const kyDrawVert* v, int numVerts, const int* i, int numIndexes) {
    for (int k = 0; k < numVerts; k++) verts.Append(v[k]);
    // Indexes are stored in 16 bits, so the values passed in have to stay within 0 to 65535.
    for (int k = 0; k < numIndexes; k++) indexes.Append(static_cast<uint16_t>(i[k]));
  }
};

TEST_F(ModelManagerTest, SurfaceDumpsHoldVertexesColoursAndIndexLines) {
  kyFilledSurface surface;
  std::vector<kyDrawVert> verts(3);
  for (int i = 0; i < 3; i++) {
    verts[i] = kyDrawVert{};
    verts[i].position.Set(i * 1.5f, 2.0f, -0.25f);
    // Only two components of a direction are stored; the third is worked out from them and a sign.
    // Zeros with sign 2 print as ( 0 0 1 ).
    verts[i].packedNormal[0] = 0;
    verts[i].packedNormal[1] = 0;
    verts[i].normalSign = 2;
    // A full first component leaves 0 for the third, and sign 0 negates it, hence the "-0" in ( 1
    // 0 -0 ).
    verts[i].packedTangent[0] = 32767;
    verts[i].tangentSign = 0;
    // Texture coordinates are fixed point with 4096 for 1.0, so 2048 prints as 0.5.
    verts[i].texCoord[0] = 2048;
    verts[i].texCoord[1] = 4096;
    verts[i].color[0] = 255;
    verts[i].color[3] = 7;
  }
  const int indexes[] = {0, 1, 2, 2, 1, 0};
  surface.Fill(verts.data(), 3, indexes, 6);
  kyList<kySurface*> surfaces;
  // The same surface goes in twice but only one material name is given, so the second copy is
  // written under "_default".
  surfaces.Append(&surface);
  surfaces.Append(&surface);
  kyList<kyStr> materials;
  materials.Append("rock");
  ASSERT_TRUE(manager.DumpModelSurfaces("dumps/two.txt", surfaces, materials));
  // The vertex and index counts come first, then a line for each vertex. Positions step by 1.5 in
  // x, which shows the order, and the index text breaks after the first index.
  const std::string one = "3\n6\n"
                          "( 0 2 -0.25 ) ( 0 0 1 ) ( 1 0 -0 ) ( 0.5 1 ) ( 255 0 0 7 )\n"
                          "( 1.5 2 -0.25 ) ( 0 0 1 ) ( 1 0 -0 ) ( 0.5 1 ) ( 255 0 0 7 )\n"
                          "( 3 2 -0.25 ) ( 0 0 1 ) ( 1 0 -0 ) ( 0.5 1 ) ( 255 0 0 7 )\n"
                          "0\n1 2 2 1 0 ";
  EXPECT_EQ(files->Read("dumps/two.txt"), "2\n\"rock\"\n" + one + "\"_default\"\n" + one);
  // An absolute path is refused like one that climbs out of the directory.
  EXPECT_FALSE(manager.DumpModelSurfaces("/tmp/abs.txt", surfaces, materials));
  EXPECT_EQ(Warnings(), "DumpModelSurfaces: unsafe file name '/tmp/abs.txt'\n");
}

TEST_F(ModelManagerTest, ListingsExportDiffAndDump) {
  manager.Init();
  files->Write("models/tri.obj", triangle);
  manager.FindModel("models/tri.obj");
  Printed();
  env.Run("listModels");
  const std::string listing = Printed();
  // rfind with position 0 matches only at the very start, so nothing may be printed before the
  // heading.
  EXPECT_EQ(listing.rfind(" mem   srf verts tris\n ---   --- ----- ----\n", 0), 0u) << listing;
  EXPECT_NE(listing.find("_default"), std::string::npos);
  EXPECT_NE(listing.find("_beam"), std::string::npos);
  EXPECT_NE(listing.find("models/tri.obj"), std::string::npos);
  EXPECT_NE(listing.find(" ---   --- ----- ----\n mem   srf verts tris\n4 loaded models\ntotal memory: "),
            std::string::npos)
      << listing;

  env.Run("listModels EXPORT lists/models.bin");
  // Exporting writes the list to a file and still prints the full listing. Keywords are accepted
  // in capitals.
  EXPECT_EQ(Printed(), listing);
  const std::string exported = files->Read("lists/models.bin");
  ASSERT_GE(exported.size(), 4u);
  EXPECT_EQ(exported[0], 4);
  // Nothing has changed since the export, so the difference holds no models.
  env.Run("listModels diff lists/models.bin");
  EXPECT_NE(Printed().find("0 loaded models\n"), std::string::npos);

  // a damaged list is a warning; what it could read still counts
  files->Write("lists/bad.bin", std::string("\x10\x00\x00\x70", 4));
  env.Run("listModels diff lists/bad.bin");
  EXPECT_EQ(Warnings(), "'lists/bad.bin' is not a model or image list\n");
  EXPECT_NE(Printed().find("4 loaded models\n"), std::string::npos);

  // dump: the whole listing goes through the console redirection into the file
  common = &commonLocal;
  // The real common does the redirection, so it stands in for the recorder during this one
  // command.
  env.Run("listModels dump lists/dump.csv");
  common = &kyTestEnv::common;
  const std::string dump = files->Read("lists/dump.csv");
  EXPECT_EQ(dump.rfind("\"CLOSED\",\"mem\",\"srf\",\"verts\",\"tris\"\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("4 loaded models\ntotal memory: "), std::string::npos) << dump;
  EXPECT_EQ(dump.find(" ---"), std::string::npos);
  // The redirected text must not show up on the console as well.
  EXPECT_EQ(env.Take().find("CLOSED"), std::string::npos);

  env.Run("listModels export ../escape.bin");
  EXPECT_EQ(Warnings(), "listModels: unsafe file name '../escape.bin'\n");

  Warnings();
  Printed();
  env.Run("listMedia");
  const std::string media = Printed();
  EXPECT_EQ(media.rfind(" mem   srf verts tris\n ---   --- ----- ----\n", 0), 0u) << media;
}

TEST_F(ModelManagerTest, CommandUsageLinesAndValidation) {
  files->Write("models/tri.obj", triangle);
  struct Case {
    const char* command;
    const char* printed;
  };
  // The cases run in order against one registry, so a model that an earlier command loaded is
  // still there for the later ones.
  const Case cases[] = {
      {"printModel", "usage: printModel <modelName>\n"},
      {"printModel a b", "usage: printModel <modelName>\n"},
      {"printModel models/none.obj", "model \"models/none.obj\" not found\n"},
      {"touchModel", "usage: touchModel <modelName>\n"},
      {"touchModel models/none.obj", "touchModel models/none.obj\n...not found\n"},
      {"touchModel models/tri.obj", "touchModel models/tri.obj\n"},
      {"validateModel", "usage: validateModel [options] <modelName>\noptions:\n\t-all\n\t-print\n"},
      {"validateModel models/none.obj", "-------------------------------------\n0 passed, 0 failed\n"},
      {"validateModel - bogus models/tri.obj",
       "unknown parameter bogus\n-------------------------------------\n1 passed, 0 failed\n"},
      {"validateModel -", "-------------------------------------\n0 passed, 0 failed\n"},
  };
  manager.Init();
  for (const Case& c : cases) {
    Printed();
    env.Run(c.command);
    // Loading a missing file warns by itself; only the command's own lines are compared.
    EXPECT_EQ(WithoutWarnings(Printed()), c.printed) << c.command;
    Warnings();
  }
  EXPECT_NE(manager.FindLoadedModel("models/tri.obj"), nullptr);  // touched: loaded
  developer.SetBool(true);
  env.Run("validateModel - all - print");
  const std::string all = Printed();
  EXPECT_NE(all.find("1 passed, 0 failed\n"), std::string::npos) << all;  // the one reloadable model
  EXPECT_NE(all.find("models/tri.obj"), std::string::npos);  // printed
  // The command has to leave this variable as it found it.
  EXPECT_TRUE(developer.GetBool());
  developer.SetBool(false);
}

}  // namespace

// The stamp editor plug-in "vonostampx86" in the headless host: its start and stop, and its main
// frame's titles, files, recent list and prompts over the sample map "vono_terrain" with a terrain
// texture and a stamp material of the test's own.
#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "framework/commands/CmdSystem.h"
#include "tests/support/ZektProcess.h"
#include "tests/tools/host/ToolHostFixture.h"
#include "tests/tools/vonostamp/StampMapFiles.h"
#include "tools/edkit/EdKitTest.h"

namespace {

constexpr const char* TOOL_NAME = "zuVonoStampTool-{259C74A1-1C2E-4d9a-9AC2-639D79FDD267}";
constexpr UINT FILE_NEW = 57600, FILE_OPEN = 57601, FILE_SAVE = 57603, FILE_SAVE_AS = 32779, FILE_EXIT = 32780;
constexpr UINT RECENT_FIRST = 30000;

bool Loaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// What a console command prints through the engine's common interface.
std::string Listed(const char* command) {
  static std::string captured;
  static char buffer[16384];
  captured.clear();
  common->BeginRedirect(buffer, sizeof(buffer), 0, [](int, const char* text) { captured += text; });
  cmdSystem->BufferCommandText(CMD_EXEC_APPEND, command);
  cmdSystem->ExecuteCommandBuffer();
  common->EndRedirect();
  return captured;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The sample pack with the stamp map's files, made once for the whole suite.
std::string& SharedBase() {
  static std::string base;
  return base;
}

class VonoStampToolTest : public ToolHostTest {
protected:
  static void SetUpTestSuite() {
    std::string& base = SharedBase();
    base = SamplePackBase();
    const std::string picture = base + "/terrain.tga";
    ASSERT_TRUE(kyStampMap::WritePicture(picture));
    ASSERT_TRUE(kyStampMap::WriteTexture(std::string(ZEKT_BIN_DIR) + "/mkvono", picture, base + "/base"));
    std::remove(picture.c_str());
    ASSERT_TRUE(kyStampMap::WriteLooseFiles(base + "/base", ""));
  }
  static void TearDownTestSuite() { kyRemoveTree(SharedBase()); }
  std::string BasePath() override { return SharedBase(); }

  void TearDown() override {
    edkit = nullptr;
    ToolHostTest::TearDown();
  }

  // Starts the editor; its module and the window library's test interface.
  void Start() {
    ASSERT_TRUE(host->LoadTool("vonostampx86"));
    Run("editStamps\n");
    ASSERT_EQ(host->NumActiveTools(), 1);
    edkit = host->EdKit();
    ASSERT_NE(edkit, nullptr);
    module = edkit->FindModule(TOOL_NAME);
    ASSERT_NE(module, nullptr);
    frame = edkit->MainWindow(module);
    ASSERT_NE(frame, nullptr);
  }
  // The map, the view straight down onto (x, y) and the edit area there, then the solid material
  // chosen in the browsers: its file in the file list, its thumbnail clicked.
  void OpenMapAndChooseMaterial(float x, float y) {
    Run("map vono_terrain\n");
    ASSERT_TRUE(host->gameView.active) << kyTestEnv::common.TakeWarnings();
    host->gameView.origin = kyVec3(x, y, 160.0f);
    host->gameView.angles = kyAngles(90.0f, 0.0f, 0.0f);
    host->Frame();
    Run("respotEditArea\n");
    const HWND files = edkit->FindWindow(module, 2003, nullptr, nullptr);
    ASSERT_NE(files, nullptr);
    const int row = edkit->FindItem(module, files, "e2e.stamp");
    ASSERT_GE(row, 0) << edkit->DumpWindowJSON(module, files);
    edkit->Choose(module, files, row);
    host->Frame();
    const HWND textures = edkit->FindWindow(module, 2001, nullptr, nullptr);
    ASSERT_NE(textures, nullptr);
    edkit->Post(module, textures, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    host->Frame();
  }
  std::string Title() { return edkit->WindowText(module, frame); }
  void Command(UINT command) {
    edkit->PostCommand(module, frame, command);
    host->Frame();
  }
  // The message boxes shown since the last call, each "text | caption | icon | buttons | answer".
  std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    for (const std::string& line : edkit->TakeRecord(module)) {
      if (line.compare(0, 13, "MessageBox | ") == 0) boxes.push_back(line.substr(13));
    }
    return boxes;
  }
  std::string Saved(const std::string& name) { return dir.Path("save/base/" + name); }
  // What the host's command buffer holds, run now: the frame queues "editStamps quit".
  void RunQueued() { env.Run(""); }

  zuEdKitTest* edkit = nullptr;
  zuEdKitModule* module = nullptr;
  HWND frame = nullptr;
};

}  // namespace

TEST_F(VonoStampToolTest, StartsAndStopsLeavingNothingBehind) {
  ASSERT_TRUE(host->LoadTool("vonostampx86"));
  kyCVar* angle = cvarSystem->Find("vs_stampAngle");
  ASSERT_NE(angle, nullptr);
  EXPECT_STREQ(angle->GetString(), "0");
  EXPECT_EQ(angle->GetMinValue(), 0.0f);
  EXPECT_EQ(angle->GetMaxValue(), 359.0f);
  EXPECT_EQ(Listed("listToolCmds\n"), "  editStamps            launches the VonoStamp editor\n1 commands\n");

  Start();
  // The six editing commands are tool commands (flag 0x20), which is what listToolCmds lists.
  EXPECT_EQ(Listed("listToolCmds\n"),
            "  editStamps            launches the VonoStamp editor\n"
            "  respotEditArea        set current edit area to apply stamps to\n"
            "  stampApply            applies a vono stamp\n"
            "  stampRandomAngle      randomizes stamp angle\n"
            "  stampRedo             redo the most recently undone stamp\n"
            "  stampSave             save the current stamp file\n"
            "  stampUndo             removes the most recent stamp\n"
            "7 commands\n");
  host->Frame();
  const std::string json = edkit->DumpJSON(module);
  EXPECT_EQ(json.find("[{\"id\":0,\"class\":\"XPFrame\",\"text\":\"Stamp Browser\",\"rect\":[5,5,300,400],"
                      "\"enabled\":true,\"visible\":true"),
            0u)
      << json;
  EXPECT_EQ(Title(), "Stamp Browser") << "no map, no stamp file";

  Run("editStamps quit\n");
  EXPECT_EQ(host->NumActiveTools(), 0);
  EXPECT_EQ(edkit->FindModule(TOOL_NAME), nullptr) << "the windows and the module are gone";
  EXPECT_NE(std::find(host->events.begin(), host->events.end(), "NotifyToolShutdown"), host->events.end());
  EXPECT_EQ(Listed("listToolCmds\n"), "  editStamps            launches the VonoStamp editor\n1 commands\n");

  // Again after the stop, then unloaded while it runs.
  Start();
  EXPECT_EQ(Title(), "Stamp Browser");
  host->UnloadTool("vonostampx86");
  EXPECT_FALSE(Loaded(ZEKT_BIN_DIR "/vonostampx86.so"));
  EXPECT_FALSE(Loaded(ZEKT_BIN_DIR "/edkitx86.so"));
  EXPECT_EQ(host->EdKit(), nullptr);
  EXPECT_EQ(std::count(host->events.begin(), host->events.end(), "NotifyToolShutdown"), 2);
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "");
  EXPECT_NE(ReadAll(dir.Path("save/base/tools/editstamps/tool.prefs")).find("zuVonoStampWindowPlacement"),
            std::string::npos)
      << "the tool's preferences file, with its placement dictionary";
}

TEST_F(VonoStampToolTest, AShutdownBeforeAStartRunsOnlyTheBase) {
  void* library = dlopen(ZEKT_BIN_DIR "/vonostampx86.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<GetToolAPI_t>(dlsym(library, "GetToolAPI"));
  ASSERT_NE(entry, nullptr);
  toolImport_s copy = host->Import();
  toolExport_s* exported = entry(&copy);
  ASSERT_NE(exported, nullptr);
  EXPECT_TRUE(exported->tool->Shutdown());
  EXPECT_TRUE(host->events.empty()) << "no windows to destroy, no shutdown to tell: " << host->events.front();
  cvarSystem->RemoveFlaggedAutoCompletion(CVF_TOOL);
  dlclose(library);
  EXPECT_FALSE(Loaded(ZEKT_BIN_DIR "/vonostampx86.so"));
}

TEST_F(VonoStampToolTest, TheTitleFollowsTheFileAndSaveAsksForANameAndAnExtension) {
  Start();
  // "stampSave" without a stamp file (no map yet) is a disabled command: ignored.
  Run("stampSave\n");
  host->Frame();
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_EQ(edkit->TakeRecord(module), std::vector<std::string>{}) << "no file browser opened";

  OpenMapAndChooseMaterial(300.0f, -200.0f);
  EXPECT_EQ(Title(), "unnamed.vonostamp - Stamp Browser");
  Run("stampApply\n");
  ASSERT_EQ(Title(), "unnamed.vonostamp - Stamp Browser*") << kyTestEnv::common.TakeWarnings();

  // The unnamed file is saved under a name asked for; Cancel saves nothing.
  edkit->TakeRecord(module);
  Run("stampSave\n");
  const std::vector<std::string> asked = edkit->TakeRecord(module);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].find("FileSystemBrowser | 1 | 6 | vonostamp:VonoStamp files (*.vonostamp) | vonogen/vonostamps/"),
            0u)
      << asked[0];
  EXPECT_EQ(Title(), "unnamed.vonostamp - Stamp Browser*");
  struct Case {
    const char* answer;
    const char* stored;
  };
  for (const Case& c : {Case{"vonogen/vonostamps/foo", "vonogen/vonostamps/foo.vonostamp"},
                        Case{"vonogen/vonostamps/foo.txt", "vonogen/vonostamps/foo.txt"}}) {
    edkit->Answer(module, IDOK, c.answer);
    Command(FILE_SAVE_AS);
    EXPECT_EQ(Title(), std::string(c.stored) + " - Stamp Browser") << c.answer;
    const std::string text = ReadAll(Saved(c.stored));
    EXPECT_EQ(text.find("vonoStampFile version"), 0u) << c.stored;
    EXPECT_NE(text.find("material\t\"solid\""), std::string::npos) << text;
  }
  // A named file saves without asking.
  Run("stampApply\n");
  EXPECT_EQ(Title(), "vonogen/vonostamps/foo.txt - Stamp Browser*");
  edkit->TakeRecord(module);
  Run("stampSave\n");
  EXPECT_EQ(Title(), "vonogen/vonostamps/foo.txt - Stamp Browser");
  for (const std::string& line : edkit->TakeRecord(module)) EXPECT_NE(line.find("FileSystemBrowser"), 0u) << line;

  // The JSON dump after the session: the frame with its menu and bars, the browser and its lists.
  const std::string json = edkit->DumpJSON(module);
  for (const char* part :
       {"\"text\":\"vonogen/vonostamps/foo.txt - Stamp Browser\"", "{\"id\":57601,\"text\":\"&Open...\\u0009Ctrl+O\"",
        "\"text\":\"&Recent Files\"", "{\"id\":2004,\"class\":\"Dialog\",\"text\":\"Stamp Browser\"",
        "\"class\":\"FileChooser\"", "\"e2e.stamp\"", "{\"id\":3030,\"class\":\"ToolBar\"",
        "{\"id\":59393,\"class\":\"StatusBar\"", "{\"id\":2006,\"class\":\"ToolBar\",\"text\":\"Main toolbar\""}) {
    EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
  }
}

TEST_F(VonoStampToolTest, ClosingWithChangesAsksAndOnlyAQuitOrAFailedSaveDecides) {
  Start();
  OpenMapAndChooseMaterial(0.0f, 0.0f);
  Run("stampApply\n");
  edkit->TakeRecord(module);
  // Cancel: nothing queued, the tool runs on.
  edkit->Answer(module, IDCANCEL, "");
  Command(FILE_EXIT);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Save changes to unnamed.vonostamp? | Stamp Browser | question | yesnocancel | 2"}));
  RunQueued();
  EXPECT_EQ(host->NumActiveTools(), 1);

  // Yes with a save that fails (the save path holds a folder of the file's name): still running.
  dir.MakeDir("save/base/unnamed.vonostamp");
  edkit->Answer(module, IDYES, "");
  Command(FILE_EXIT);
  EXPECT_EQ(Boxes().size(), 1u);
  RunQueued();
  EXPECT_EQ(host->NumActiveTools(), 1);
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("zuVonoStampFile::Save: could not open 'unnamed.vonostamp' for writing"),
            std::string::npos);
  EXPECT_EQ(Title(), "unnamed.vonostamp - Stamp Browser*");

  // No: "editStamps quit" queued, which stops the tool.
  edkit->Answer(module, IDNO, "");
  Command(FILE_EXIT);
  EXPECT_EQ(Boxes().size(), 1u);
  RunQueued();
  EXPECT_EQ(host->NumActiveTools(), 0);
}

TEST_F(VonoStampToolTest, OpeningTheOpenFileChangesNothingAndRecentEntriesOpenTheirFiles) {
  // Two stamp files on disk, one of them damaged after its first stamp.
  const std::string stamp =
      "\tzuVonoStamp {\n\t\torigin\t\t( 0.5 0.5 )\n\t\tcolor\t\t( 1 1 1 1 )\n\t\tangle\t\t0\n\t\tscale\t\t1\n"
      "\t\tmaterial\t\"solid\"\n\t\tflags\t\t0\n\t}\n";
  dir.Write("save/base/vonogen/vonostamps/a.vonostamp", "vonoStampFile version 1 {\n" + stamp + "}\n");
  dir.Write("save/base/vonogen/vonostamps/b.vonostamp",
            "vonoStampFile version 1 {\n" + stamp + stamp + "\tzuVonoStamp {\n\t\torigin ( 0.5\n}\n");
  const std::string damaged = ReadAll(Saved("vonogen/vonostamps/b.vonostamp"));
  Start();
  OpenMapAndChooseMaterial(0.0f, 0.0f);
  edkit->TakeRecord(module);

  edkit->Answer(module, IDOK, "vonogen/vonostamps/a.vonostamp");
  Command(FILE_OPEN);
  EXPECT_EQ(Title(), "vonogen/vonostamps/a.vonostamp - Stamp Browser");
  edkit->Answer(module, IDOK, "vonogen/vonostamps/b.vonostamp");
  Command(FILE_OPEN);
  // The partly read file is named as it opens.
  const std::vector<std::string> opened = Boxes();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].find("vonogen/vonostamps/b.vonostamp could not be read completely: 2 stamps were read."), 0u)
      << opened[0];
  EXPECT_NE(opened[0].find("| warning | ok |"), std::string::npos) << opened[0];
  EXPECT_EQ(Title(), "vonogen/vonostamps/b.vonostamp - Stamp Browser");
  const std::string json = edkit->DumpJSON(module);
  const size_t recentB = json.find("{\"id\":30000,\"text\":\"&1 vonogen/vonostamps/b.vonostamp\"");
  EXPECT_NE(recentB, std::string::npos) << json;
  EXPECT_NE(json.find("{\"id\":30001,\"text\":\"&2 vonogen/vonostamps/a.vonostamp\""), std::string::npos) << json;

  // The file already open, named in another case and with "\": nothing changes, not the list.
  edkit->Answer(module, IDOK, "VONOGEN\\vonostamps\\B.vonostamp");
  Command(FILE_OPEN);
  EXPECT_EQ(edkit->DumpJSON(module), json);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});

  // The first save over the partly read file asks; No keeps the file as it is.
  Run("stampApply\n");
  edkit->Answer(module, IDNO, "");
  Run("stampSave\n");
  std::vector<std::string> asked = Boxes();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].find("vonogen/vonostamps/b.vonostamp was not read completely"), 0u) << asked[0];
  EXPECT_NE(asked[0].find("| warning | yesno | 7"), std::string::npos) << asked[0];
  EXPECT_EQ(ReadAll(Saved("vonogen/vonostamps/b.vonostamp")), damaged);
  EXPECT_EQ(Title(), "vonogen/vonostamps/b.vonostamp - Stamp Browser*");
  // Yes replaces it, and later saves do not ask again.
  edkit->Answer(module, IDYES, "");
  Run("stampSave\n");
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Title(), "vonogen/vonostamps/b.vonostamp - Stamp Browser");
  const std::string rewritten = ReadAll(Saved("vonogen/vonostamps/b.vonostamp"));
  EXPECT_NE(rewritten, damaged);
  Run("stampApply\nstampSave\n");
  EXPECT_EQ(Boxes(), std::vector<std::string>{});

  // Recent entry 30001 (a) opens its file; 30000 is then that file, and choosing it changes nothing.
  Command(RECENT_FIRST + 1);
  EXPECT_EQ(Title(), "vonogen/vonostamps/a.vonostamp - Stamp Browser");
  EXPECT_NE(edkit->DumpJSON(module).find("{\"id\":30000,\"text\":\"&1 vonogen/vonostamps/a.vonostamp\""),
            std::string::npos);
  Command(RECENT_FIRST);
  EXPECT_EQ(Title(), "vonogen/vonostamps/a.vonostamp - Stamp Browser");
  EXPECT_EQ(Boxes(), std::vector<std::string>{});

  // New: an unnamed file, nothing read; then recent entry 30000 opens its file again.
  Command(FILE_NEW);
  EXPECT_EQ(Title(), "unnamed.vonostamp - Stamp Browser");
  Command(RECENT_FIRST);
  EXPECT_EQ(Title(), "vonogen/vonostamps/a.vonostamp - Stamp Browser");

  // The recent list outlives the tool: stored at the stop, loaded at the next start.
  Run("editStamps quit\n");
  Run("editStamps\n");
  module = edkit->FindModule(TOOL_NAME);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(edkit->DumpJSON(module).find("{\"id\":30000,\"text\":\"&1 vonogen/vonostamps/a.vonostamp\""),
            std::string::npos);
  const std::string prefs = ReadAll(dir.Path("save/base/tools/editstamps/tool.prefs"));
  EXPECT_NE(prefs.find("vonoStampMRU"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("vonoStampMRUStamps"), std::string::npos) << "loaded and stored, though nothing fills it";
}

// The atmosphere editor's tool and main dialog: which window each command opens and what a stop
// leaves, engine errors shown and survived, the timer that re-applies the atmosphere, and choosing,
// creating, saving and reverting atmospheres with the questions that keep unsaved edits.
#include "tests/tools/caelix/CaelixFixture.h"

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "framework/commands/CmdSystem.h"
#include "tests/support/FolderFileSystem.h"

namespace {

std::vector<std::string> appliedAtmospheres;

void SetAtmosphere_f(const kyCmdArgs& args) { appliedAtmospheres.push_back(args.Argv(1)); }

}  // namespace

TEST_F(CaelixTest, EditAtmosOpensTheMainDialogWithItsFivePagesAndAStopLeavesNothing) {
  Start("editAtmos");
  const HWND main = edkit->MainWindow(module);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(edkit->WindowText(module, main), "Atmosphere & Weather Editor");
  const std::string dump = Dump(main);
  EXPECT_EQ(dump.find("{\"id\":1000,\"class\":\"Dialog\""), 0u) << dump;
  EXPECT_NE(dump.find("\"items\":[\"Skydome && Clouds\",\"Sunlight\",\"Fog\",\"Post Processing\",\"Wind && Precipitation\"]"),
            std::string::npos)
      << dump;
  for (int page : {1001, 1002, 1003, 1005, 1006}) EXPECT_NE(Page(page), nullptr) << page;
  EXPECT_EQ(edkit->FindItem(module, Find(1003, "ComboBox"), "clear"), 0) << "the first atmosphere is current";
  EXPECT_NE(dump.find("\"selection\":0"), std::string::npos);

  // Exit: the quit is queued; the host's stop takes the window down and tells the host.
  r_showAmbientLights.SetString("day");
  Command(32782);
  env.Run("");
  EXPECT_EQ(host->NumActiveTools(), 0);
  EXPECT_EQ(edkit->FindModule(TOOL), nullptr);
  EXPECT_TRUE(Has(host->events, "NotifyToolShutdown"));
  EXPECT_STREQ(r_showAmbientLights.GetString(), "");
}

TEST_F(CaelixTest, EditAmbientOpensTheAmbientLightDialogOnTheFirstCubeMap) {
  Start("editAmbient");
  const HWND main = edkit->MainWindow(module);
  EXPECT_EQ(edkit->WindowText(module, main), "Ambient Light Editor");
  EXPECT_EQ(Dump(main).find("{\"id\":1004,\"class\":\"Dialog\""), 0u);
  // Command 32817 ran: without a game the first cube map is current and shown.
  EXPECT_STREQ(r_showAmbientLights.GetString(), "day");
  EXPECT_NE(Dump(Find(7009, "ListBox")).find("\"items\":[\"Sky\",\"Light1\",\"Light2\"]"), std::string::npos);
  Run("editAtmos quit");
  EXPECT_STREQ(r_showAmbientLights.GetString(), "") << "the stop empties the widget's cube map";
}

TEST_F(CaelixTest, AnyOtherFirstArgumentOpensTheMainDialog) {
  Start("editAtmos ambientish");
  EXPECT_EQ(edkit->WindowText(module, edkit->MainWindow(module)), "Atmosphere & Weather Editor");
}

class CaelixWithoutAtmospheres : public CaelixTest {
protected:
  std::vector<std::pair<std::string, std::string>> Files() override { return {}; }
};

TEST_F(CaelixWithoutAtmospheres, StartingMakesNewAtmosphereInTheEditorsFile) {
  Start("editAtmos");
  zuDeclAtmosphere* made = Atmosphere("new_atmosphere");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetFileName(), "atmosphere/editor.atm");
  EXPECT_EQ(edkit->FindItem(module, Find(1003, "ComboBox"), "new_atmosphere"), 0);
}

TEST_F(CaelixTest, TheDialogStartsOnTheAtmosphereTheMapShows) {
  // The running map's world shows "dusk".
  kyRenderWorld* world = renderSystem->AllocRenderWorld();
  world->SetAtmosphere(Atmosphere("dusk"));
  host->gameView.renderWorld = world;
  Start("editAtmos");
  const HWND combo = Find(1003, "ComboBox");
  EXPECT_NE(Dump(combo).find("\"selection\":1"), std::string::npos) << Dump(combo);
  EXPECT_EQ(Text(1040, "Edit", Page(1003)), "-500gu") << "the pages show it";
  Run("editAtmos quit");
  host->gameView.renderWorld = nullptr;
  renderSystem->FreeRenderWorld(world);
}

// A file system whose memory files fail with an engine error, as a full disk would.
class FailingMemoryFiles : public kyFolderFileSystem {
public:
  kyFile_Memory* OpenMemoryFile(const char*) override {
    kyLib::common->Error("kyFileSystem::OpenMemoryFile: no memory for a file");
    return nullptr;
  }
};

TEST_F(CaelixTest, AnEngineErrorInAHandlerIsShownAndWarnedAndTheToolRunsOn) {
  FailingMemoryFiles files;
  files.root = dir.Path("save");
  host->UnloadTool("caelixx86");
  host->Import().fileSystem = &files;
  ASSERT_TRUE(host->LoadTool("caelixx86"));
  edkit = host->EdKit();
  Start("editAtmos");
  Record();
  Slide(1003, 1037, 500);
  Command(57603);
  const std::vector<std::string> record = Record();
  EXPECT_TRUE(Has(record, "MessageBox | kyFileSystem::OpenMemoryFile: no memory for a file | Error detected | error | ok | 1"))
      << ::testing::PrintToString(record);
  EXPECT_EQ(edkit->LastMessageBoxOwner(module), static_cast<HWND>(host->GetMainWindow()));
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("kyFileSystem::OpenMemoryFile: no memory for a file"),
            std::string::npos);
  EXPECT_EQ(host->NumActiveTools(), 1);
  Slide(1003, 1037, 600);
  host->Frame();
  EXPECT_EQ(Text(1038, "Edit", Page(1003)), "600gu") << "the pages still work";
  Run("editAtmos quit");
  host->UnloadTool("caelixx86");
  host->Import().fileSystem = fileSystem;
}

TEST_F(CaelixTest, TheTimerQueuesTheQuotedNameTwentyTimesASecondWhileAGameRuns) {
  cmdSystem->AddCommand("setAtmosphere", SetAtmosphere_f, CMDF_SYSTEM, "");
  appliedAtmospheres.clear();
  Start("editAtmos");
  auto second = [this] {
    for (int ms = 0; ms < 1000; ms += 10) {
      kyTestEnv::sys.milliseconds += 10;
      host->Frame();
    }
    env.Run("");
  };
  second();
  EXPECT_TRUE(appliedAtmospheres.empty()) << "no game, nothing queued";
  host->gameView.active = true;
  second();
  EXPECT_EQ(appliedAtmospheres, std::vector<std::string>(20, "clear"));
  host->gameView.active = false;
  cmdSystem->RemoveCommand("setAtmosphere");
}

TEST_F(CaelixTest, NamesTheConsoleOrTheTextReadSpeciallyAreRefused) {
  Start("editAtmos");
  for (const char* name : {"x;quit", "two\nlines", "say \"hi\"", "a{b}"}) {
    Record();
    Answer(IDOK, name);
    Command(57600);
    const std::vector<std::string> record = Record();
    ASSERT_EQ(record.size(), 2u) << name;
    EXPECT_EQ(record[1].find("MessageBox | The name '"), 0u) << record[1];
    EXPECT_EQ(record[1].find("FileSystemBrowser"), std::string::npos);
  }
  EXPECT_NE(Dump(Find(1003, "ComboBox")).find("\"selection\":0"), std::string::npos) << "still on the first";
  EXPECT_EQ(Atmosphere("x;quit"), nullptr);
}

// The sheet editor's tool on the headless host: its command, start and stop with what each leaves
// behind, an engine error inside the start, the pump while the host's own window has the focus,
// closing the frame, the host's request to give up the documents, and the preferences kept in the
// editor's file and read back as "preferences" declarations.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "tests/tools/sheetkit/SheetKitHostFixture.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// The declaration's text, or "" when there is none of that name.
std::string DeclText(const char* type, const char* name) {
  const int handle = declManager->GetDeclTypeHandle(type);
  kyDecl* decl = handle >= 0 ? declManager->FindType(handle, name, false) : nullptr;
  if (!decl) return "";
  std::string text(static_cast<size_t>(decl->GetTextLength()) + 1, '\0');
  decl->GetText(&text[0]);
  text.resize(text.size() - 1);
  return text;
}

}  // namespace

TEST_F(SheetKitHostTest, StartsItsFrameAndPropertyEditorAndStopsThemTwice) {
  // What the load printed counts with the first start.
  std::string printed = Printed();
  Run("listCmds editSheets");
  EXPECT_NE((Printed() + env.Take()).find("launches the Atlas Texture Sheet editor"), std::string::npos);
  EXPECT_STREQ(host->ToolNameOfCommand("editSheets"), TOOL);

  for (int start = 0; start < 2; start++) {
    SCOPED_TRACE(start);
    host->events.clear();
    kyTestEnv::sys.mouse.grabs.clear();
    Start();
    // The class tree is numbered once for the load and the first start, and again after a stop.
    printed += Printed();
    EXPECT_EQ(Count(printed, "Initializing "), 1) << printed;
    printed.clear();
    EXPECT_EQ(host->events, (std::vector<std::string>{"NotifyToolStarted"}));
    EXPECT_EQ(kyTestEnv::sys.mouse.grabs, (std::vector<bool>{false})) << "the editor lets the mouse go";
    const HWND frame = Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(edkit->WindowText(module, frame), "Atlas Texture Sheet Editor");
    const std::string json = edkit->DumpWindowJSON(module, frame);
    EXPECT_NE(json.find("\"class\":\"AtlasFrame\",\"text\":\"Atlas Texture Sheet Editor\""), std::string::npos);
    EXPECT_NE(json.find("\"visible\":true"), std::string::npos);
    const HWND editor = edkit->FindWindow(module, 2002, "Dialog", "Property Editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(edkit->DumpWindowJSON(module, editor).find("\"visible\":true"), std::string::npos);
    EXPECT_NE(edkit->FindWindow(module, 11306, "OptionTree", nullptr), nullptr);
    EXPECT_NE(edkit->FindWindow(module, 7206, "DialogBar", "Windows"), nullptr);
    EXPECT_NE(edkit->FindWindow(module, 7703, nullptr, nullptr), nullptr);
    EXPECT_NE(edkit->FindWindow(module, 59393, "StatusBar", nullptr), nullptr);
    EXPECT_NE(edkit->FindWindow(module, 2006, "ToolBar", "Main toolbar"), nullptr);
    // The "surfaceTypeMap" type taken at the start is the one the surface-type compile writes with.
    const std::string map = "textures/sheets/start" + std::to_string(start);
    WriteSaved("atlas/start.atlas", "atlasFile version 1 {\n\tpropertyTable {\n\t\t\"outputurl\"\t\t\"" + map +
                                        "\"\n\t}\n\twindings {\n\t}\n}\n");
    edkit->Answer(module, IDOK, "atlas/start.atlas");
    ASSERT_TRUE(edkit->PostCommand(module, frame, 57601));
    ASSERT_TRUE(edkit->PostCommand(module, frame, 32801));
    host->Frame();
    EXPECT_NE(ReadSaved("surfacetypes/" + map + ".stmap").find("surfaceTypeMap " + map + " {"), std::string::npos);
    // The sheet's paints are no part of the start and stop.
    host->events.erase(std::remove(host->events.begin(), host->events.end(), "FinishGL"), host->events.end());

    Run("editSheets quit");
    EXPECT_EQ(host->NumActiveTools(), 0);
    EXPECT_EQ(host->events, (std::vector<std::string>{"NotifyToolStarted", "NotifyToolShutdown"}));
    EXPECT_EQ(host->EdKit() ? host->EdKit()->FindModule(TOOL) : nullptr, nullptr) << "no window is left";
    const std::string prefs = ReadSaved("tools/editsheets/tool.prefs");
    EXPECT_NE(prefs.find("preferences atlasWindowPlacement\n{\n"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"MainWindow\"\t\"0 0 1024 768 1\""), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"Toolbars.2006\"\t\"1\""), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"Toolbars.7206\"\t\"1\""), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"PropertyEditor\"\t\"0 0 348 417 1\""), std::string::npos) << prefs;
  }
}

TEST_F(SheetKitHostTest, AnEngineErrorInTheStartIsShownOwnedByTheHostsWindowAndTheToolStaysActive) {
  host->notifyStartedError = "zuAtlasTest: the host refused";
  kyTestEnv::sys.mouse.grabs.clear();
  Start();
  EXPECT_TRUE(Has(edkit->TakeRecord(module), "MessageBox | zuAtlasTest: the host refused | Error detected | error | ok | 1"));
  EXPECT_EQ(edkit->LastMessageBoxOwner(module), static_cast<HWND>(host->GetMainWindow()));
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("zuAtlasTest: the host refused"), std::string::npos);
  EXPECT_TRUE(kyTestEnv::sys.mouse.grabs.empty()) << "the steps after the error did not run";
  // The windows made before the error go with the stop; the placement of a start that failed is
  // not stored.
  host->notifyStartedError.clear();
  Run("editSheets quit");
  EXPECT_EQ(host->NumActiveTools(), 0);
  EXPECT_EQ(ReadSaved("tools/editsheets/tool.prefs").find("MainWindow"), std::string::npos);
}

TEST_F(SheetKitHostTest, WhileTheHostsWindowHasTheFocusQueuedMessagesWait) {
  Start();
  host->Frame();
  edkit->TakeRecord(module);
  const HWND hostWindow = static_cast<HWND>(host->GetMainWindow());
  edkit->SetFocus(module, hostWindow);
  ASSERT_TRUE(edkit->PostCommand(module, Frame(), 32872));
  host->Frame();
  host->Frame();
  EXPECT_FALSE(HasPrefix(edkit->TakeRecord(module), "PreferencesDialog")) << "the About command waits";
  edkit->SetFocus(module, Frame());
  host->Frame();
  EXPECT_TRUE(Has(edkit->TakeRecord(module), "PreferencesDialog | Help/About (About) | 1"));
}

TEST_F(SheetKitHostTest, ClosingTheFrameQueuesTheToolsQuitAndTheEnginesWhenThePreferencesSaySo) {
  for (bool closeEngine : {false, true}) {
    SCOPED_TRACE(closeEngine);
    quits = 0;
    WriteSaved("tools/editsheets/tool.prefs",
               std::string("preferences toolProperties\n{\n\t\"classname\"\t\"zuAtlasPreferences\"\n"
                           "\t\"closeengineonexit\"\t\"") +
                   (closeEngine ? "1" : "0") + "\"\n}\npreferences toolPropertyForms\n{\n\t\"closeengineonexit\"\t\"raw\"\n}\n");
    Start();
    ASSERT_TRUE(edkit->Post(module, Frame(), WM_CLOSE, 0, 0));
    host->Frame();
    EXPECT_EQ(host->NumActiveTools(), 1) << "the frame stays until the queued quit runs";
    RunQueued();
    EXPECT_EQ(host->NumActiveTools(), 0);
    EXPECT_EQ(quits, closeEngine ? 1 : 0);
  }
}

TEST_F(SheetKitHostTest, GivingUpTheDocumentsReleasesTheMouse) {
  Start();
  kyTestEnv::sys.mouse.grabs.clear();
  EXPECT_EQ(host->SendToolMessage("sheetkitx86", 1, 0, nullptr), 1);
  EXPECT_EQ(kyTestEnv::sys.mouse.grabs, (std::vector<bool>{false}));
}

TEST_F(SheetKitHostTest, ThePreferencesFileIsTheEditorsOwnPreferencesDeclarations) {
  Start();
  // Nothing stored yet: the setting is at its default and is written so at the stop.
  EXPECT_EQ(DeclText("preferences", "toolProperties"), "");
  Run("editSheets quit");
  EXPECT_NE(ReadSaved("tools/editsheets/tool.prefs")
                .find("preferences toolProperties\n{\n\t\"classname\"\t\"zuAtlasPreferences\"\n"
                      "\t\"closeengineonexit\"\t\"0\"\n}\n"),
            std::string::npos);

  // The next start reads the file through the declaration manager too.
  Start();
  const std::string placement = DeclText("preferences", "atlasWindowPlacement");
  EXPECT_NE(placement.find("\"MainWindow\"\t\"0 0 1024 768 1\""), std::string::npos) << placement;
  EXPECT_NE(DeclText("preferences", "toolProperties").find("\"closeengineonexit\"\t\"0\""), std::string::npos);
  EXPECT_TRUE(Has(edkit->TakeRecord(module), "RestoreWindowPlacement | PropertyEditor | 0 0 348 417 1"));
  Run("editSheets quit");
  EXPECT_EQ(declManager->GetDeclTypeHandle("preferences"), -1) << "the type goes with the frame";
}

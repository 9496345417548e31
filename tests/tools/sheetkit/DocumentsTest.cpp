// The sheet editor's frame around its documents, on the headless host: titles and tabs, the tab
// bar's clicks, closing (asking, cancelling, a save that fails, the host's request), undo and redo
// items, the editing commands' update rules, the batch compiles, the import from a material, the
// property editor's edits and a document that did not read completely.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "renderer/Image.h"
#include "tests/support/TestPng.h"
#include "tests/tools/sheetkit/SheetKitHostFixture.h"

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The strings of a window's "items" in its JSON form.
std::vector<std::string> Items(const std::string& json) {
  std::vector<std::string> out;
  size_t at = json.find("\"items\":[");
  if (at == std::string::npos) return out;
  at += 9;
  while (at < json.size() && json[at] == '"') {
    const size_t end = json.find('"', at + 1);
    out.push_back(json.substr(at + 1, end - at - 1));
    at = end + 1;
    if (json[at] == ',') at++;
  }
  return out;
}

int Field(const std::string& json, const char* key) {
  const size_t at = json.find(std::string("\"") + key + "\":");
  return at == std::string::npos ? -99 : std::stoi(json.substr(at + strlen(key) + 3));
}

// The window's rectangle in its parent's coordinates.
RECT RectOf(const std::string& json) {
  RECT r{0, 0, 0, 0};
  const size_t at = json.find("\"rect\":[");
  if (at != std::string::npos) std::sscanf(json.c_str() + at + 8, "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom);
  return r;
}

// A saved sheet's winding points, "x y s t" each, in file order.
std::string Points(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    float x, y, s, t;
    if (std::sscanf(line.c_str(), " ( %f %f ) ( %f %f )", &x, &y, &s, &t) != 4) continue;
    char point[64];
    std::snprintf(point, sizeof(point), "%s%g %g %g %g", out.empty() ? "" : ", ", x, y, s, t);
    out += point;
  }
  return out;
}

}  // namespace

class SheetDocumentsTest : public SheetKitHostTest {
protected:
  void Command(UINT id) {
    ASSERT_TRUE(edkit->PostCommand(module, Frame(), id));
    host->Frame();
  }
  void Answer(int button, const char* text = "") { edkit->Answer(module, button, text); }
  std::string Title() { return edkit->WindowText(module, Frame()); }
  HWND TabControl() { return edkit->FindWindow(module, 7703, nullptr, nullptr); }
  std::vector<std::string> Tabs() { return Items(edkit->DumpWindowJSON(module, TabControl())); }
  int SelectedTab() { return Field(edkit->DumpWindowJSON(module, TabControl()), "selection"); }
  // A menu item's JSON, from its "{" to its "checked".
  std::string MenuItem(UINT id) {
    const std::string json = edkit->DumpWindowJSON(module, Frame());
    const size_t at = json.find("{\"id\":" + std::to_string(id) + ",\"text\"");
    if (at == std::string::npos) return "";
    const size_t end = json.find("\"checked\":", at);
    return json.substr(at, end + 11 - at);
  }
  bool Enabled(UINT id) { return MenuItem(id).find("\"enabled\":true") != std::string::npos; }
  bool Checked(UINT id) { return MenuItem(id).find("\"checked\":1") != std::string::npos; }
  // The sheet window with that caption.
  HWND Sheet(const char* caption) { return edkit->FindWindow(module, -1, "SheetWnd", caption); }
  // Where a tab's middle lies on the screen: the control sits in the bar, the bar in the frame.
  POINT TabPoint(int tab) {
    const RECT control = RectOf(edkit->DumpWindowJSON(module, TabControl()));
    const RECT bar = RectOf(edkit->DumpWindowJSON(module, edkit->FindWindow(module, 7206, nullptr, nullptr)));
    const RECT frame = RectOf(edkit->DumpWindowJSON(module, Frame()));
    return POINT{frame.left + bar.left + control.left + 96 * tab + 48, frame.top + bar.top + control.top + 2};
  }
  void ClickTab(UINT message, POINT screen) {
    edkit->SetCursorPos(module, screen.x, screen.y);
    ASSERT_TRUE(edkit->Post(module, TabControl(), message, 0, 0));
    host->Frame();
  }
  // A new document with a new image winding: modified, unnamed.
  void NewModified() {
    Command(57600);
    Command(32812);
  }
  void SetUp() override {
    SheetKitHostTest::SetUp();
    Start();
    host->Frame();
    edkit->TakeRecord(module);
  }
};

TEST_F(SheetDocumentsTest, TitlesAndTabsFollowTheDocuments) {
  EXPECT_EQ(Title(), "Atlas Texture Sheet Editor");
  EXPECT_TRUE(Tabs().empty());
  Command(57600);
  EXPECT_EQ(Title(), "Untitled - Atlas Texture Sheet Editor");
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"unnamed"}));
  Command(32812);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"unnamed*"}));

  Answer(IDOK, "atlas/first");
  Command(32773);
  EXPECT_NE(ReadSaved("atlas/first.atlas").find("atlasFile version"), std::string::npos);
  EXPECT_EQ(Title(), "atlas/first.atlas - Atlas Texture Sheet Editor");
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"first"}));

  // The same file twice: two more windows on it.
  for (int i = 0; i < 2; i++) {
    Answer(IDOK, "atlas/first.atlas");
    Command(57601);
  }
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"first", "first", "first"}));
  EXPECT_EQ(SelectedTab(), 2);
  EXPECT_TRUE(Has(edkit->TakeRecord(module),
                  "FileSystemBrowser | 0 | 5 | atlas:Atlas Sheet files (*.atlas) | atlas |  | 0 | 1 | atlas/first.atlas"));
  for (int i = 0; i < 3; i++) Command(57602);
  EXPECT_EQ(Title(), "Atlas Texture Sheet Editor");
  EXPECT_TRUE(Tabs().empty());
}

TEST_F(SheetDocumentsTest, TheTabBarsClicks) {
  Command(57600);
  NewModified();
  ASSERT_EQ(Tabs(), (std::vector<std::string>{"unnamed", "unnamed*"}));
  EXPECT_EQ(SelectedTab(), 1);

  // A right click outside every tab does nothing.
  ClickTab(WM_RBUTTONUP, POINT{5000, 5000});
  EXPECT_EQ(CountPrefix(edkit->TakeRecord(module), "HandlePopup"), 0);
  EXPECT_EQ(SelectedTab(), 1);

  // On the first tab: that document becomes active and the tab's menu shows. Its "Close All
  // Except This..." has no handler: choosing it closes nothing.
  Answer(27513);
  ClickTab(WM_RBUTTONUP, TabPoint(0));
  const std::vector<std::string> popups = edkit->TakeRecord(module);
  ASSERT_EQ(CountPrefix(popups, "HandlePopup"), 1);
  for (const std::string& l : popups) {
    if (l.rfind("HandlePopup", 0) == 0) {
      EXPECT_NE(l.find(" | 57603 Save; 57602 Close...; 27513 Close All Except This... | 27513"), std::string::npos) << l;
    }
  }
  EXPECT_EQ(SelectedTab(), 0);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"unnamed", "unnamed*"}));

  // A middle click on the inactive second tab closes the active first document.
  ClickTab(WM_MBUTTONUP, TabPoint(1));
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"unnamed*"}));

  // Choosing a tab activates its document.
  Command(57600);
  ASSERT_EQ(SelectedTab(), 1);
  ASSERT_TRUE(edkit->Choose(module, TabControl(), 0));
  EXPECT_EQ(SelectedTab(), 0);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"unnamed*", "unnamed"}));
}

TEST_F(SheetDocumentsTest, ClosingAsksAndKeepsWhatWasNotSaved) {
  // A modified document without a name: Yes asks for a file; cancelling that keeps it open.
  NewModified();
  Answer(IDYES);
  Answer(IDCANCEL);
  Command(57602);
  const std::vector<std::string> record = edkit->TakeRecord(module);
  EXPECT_TRUE(Has(record, "MessageBox | Save changes to Untitled Sheet? | Save changes? | question | yesnocancel | 6"));
  EXPECT_EQ(CountPrefix(record, "FileSystemBrowser | 1 | 6 | atlas:Atlas Sheet files (*.atlas) | /atlas/"), 1);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"unnamed*"}));

  // The host's request answered Cancel: 3, the document still open.
  Answer(IDCANCEL);
  EXPECT_EQ(host->SendToolMessage("sheetkitx86", 1, 0, nullptr), 3);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"unnamed*"}));
  // No: closed.
  Answer(IDNO);
  Command(57602);
  EXPECT_TRUE(Tabs().empty());

  // Closing a document that is not the active one keeps the active one.
  Answer(IDOK, "atlas/a");
  Command(57600);
  Command(32773);
  Answer(IDOK, "atlas/b");
  Command(57600);
  Command(32773);
  ASSERT_EQ(Tabs(), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(edkit->Post(module, Sheet("atlas/a.atlas - Atlas Sheet"), WM_CLOSE, 0, 0));
  host->Frame();
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"b"}));
  EXPECT_EQ(Title(), "atlas/b.atlas - Atlas Texture Sheet Editor");
}

TEST_F(SheetDocumentsTest, ASaveThatFailsKeepsTheDocumentAndTheFrame) {
  // A folder where the file should go: the save cannot replace it.
  ASSERT_EQ(mkdir(SavePath("atlas").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(SavePath("atlas/blocked.atlas").c_str(), 0755), 0);
  NewModified();
  Answer(IDOK, "atlas/blocked");
  Command(32773);
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("blocked.atlas"), std::string::npos);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"blocked*"}));

  Answer(IDYES);
  Command(57602);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"blocked*"})) << "a failed save stops the close";
  Answer(IDYES);
  ASSERT_TRUE(edkit->Post(module, Frame(), WM_CLOSE, 0, 0));
  host->Frame();
  RunQueued();
  EXPECT_EQ(host->NumActiveTools(), 1) << "nothing was queued";
  Answer(IDYES);
  EXPECT_EQ(host->SendToolMessage("sheetkitx86", 1, 0, nullptr), 3);
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"blocked*"}));
}

TEST_F(SheetDocumentsTest, UndoAndRedoItemsNameTheirSessions) {
  host->Frame();
  EXPECT_EQ(MenuItem(57643), "{\"id\":57643,\"text\":\"Undo\\u0009Ctrl+Z\",\"separator\":false,\"enabled\":false,\"checked\":0");
  EXPECT_EQ(MenuItem(57644), "{\"id\":57644,\"text\":\"Redo\\u0009Ctrl+Y\",\"separator\":false,\"enabled\":false,\"checked\":0");
  Command(57600);
  EXPECT_FALSE(Enabled(57643)) << "a document without a session";
  Command(32812);
  const HWND sheet = edkit->FindWindow(module, -1, "SheetWnd", nullptr);
  ASSERT_NE(sheet, nullptr);
  // The new winding lies at the sheet's centre, the view's: drag it by three grid steps.
  ASSERT_TRUE(edkit->Post(module, sheet, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(256, 255)));
  ASSERT_TRUE(edkit->Post(module, sheet, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(268, 255)));
  ASSERT_TRUE(edkit->Post(module, sheet, WM_LBUTTONUP, 0, MAKELPARAM(268, 255)));
  host->Frame();
  host->Frame();
  EXPECT_NE(MenuItem(57643).find("\"text\":\"Undo 'Move selection'\\u0009Ctrl+Z\",\"separator\":false,\"enabled\":true"),
            std::string::npos)
      << MenuItem(57643);
  Command(57643);
  host->Frame();
  EXPECT_NE(MenuItem(57644).find("\"text\":\"Redo 'Move selection'\\u0009Ctrl+Y\",\"separator\":false,\"enabled\":true"),
            std::string::npos)
      << MenuItem(57644);
  EXPECT_NE(MenuItem(57643).find("Undo 'New winding'"), std::string::npos) << MenuItem(57643);
}

TEST_F(SheetDocumentsTest, EditingCommandsFollowTheSelectionAndTheDocument) {
  const UINT selectionCommands[] = {32846, 32847, 32848, 32849, 32856, 32857, 32805, 32853};
  host->Frame();
  for (UINT id : selectionCommands) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_FALSE(Enabled(32806)) << "the grid needs a document";
  EXPECT_TRUE(Enabled(32870)) << "compile all needs none";
  Command(57600);
  host->Frame();
  for (UINT id : selectionCommands) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Checked(32824)) << "grid 4 at first";
  EXPECT_TRUE(Checked(32815));
  Command(32825);
  Command(32815);
  host->Frame();
  EXPECT_TRUE(Checked(32825));
  EXPECT_FALSE(Checked(32824));
  EXPECT_FALSE(Checked(32815)) << "the grid is hidden";

  Command(32812);
  host->Frame();
  for (UINT id : selectionCommands) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(57634));
  EXPECT_FALSE(Enabled(57637)) << "nothing copied yet";
  Command(57634);
  host->Frame();
  EXPECT_TRUE(Enabled(57637));
  // Hiding leaves nothing selected.
  Command(32853);
  host->Frame();
  for (UINT id : selectionCommands) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(32855));
}

TEST_F(SheetDocumentsTest, EditingCommandsChangeTheActiveDocumentsSelectedWinding) {
  // Each case starts from a new document with a new surface-type winding, selected, from (256, 768)
  // to (288, 800) on the grid of 4. The sheet's y grows upwards: clockwise takes the right side down.
  struct Case {
    std::vector<UINT> commands;
    const char* points;
    int sortLevel;
  };
  const Case cases[] = {
      {{}, "256 768 0 0, 256 800 1 0, 288 800 1 1, 288 768 0 1", 1},
      {{32846}, "256 800 0 0, 288 800 1 0, 288 768 1 1, 256 768 0 1", 1},  // rotate clockwise
      {{32847}, "288 768 0 0, 256 768 1 0, 256 800 1 1, 288 800 0 1", 1},  // counterclockwise
      // The flips mirror about the middle and reverse the order, texture coordinates included.
      {{32848}, "288 800 0 1, 288 768 1 1, 256 768 1 0, 256 800 0 0", 1},  // flip vertical
      {{32849}, "256 768 0 1, 256 800 1 1, 288 800 1 0, 288 768 0 0", 1},  // flip horizontal
      {{32817}, "256 772 0 0, 256 804 1 0, 288 804 1 1, 288 772 0 1", 1},  // nudge by a grid step: up
      {{32822}, "256 764 0 0, 256 796 1 0, 288 796 1 1, 288 764 0 1", 1},  // down
      {{32819}, "252 768 0 0, 252 800 1 0, 284 800 1 1, 284 768 0 1", 1},  // left
      {{32820}, "260 768 0 0, 260 800 1 0, 292 800 1 1, 292 768 0 1", 1},  // right
      {{32826, 32820}, "272 768 0 0, 272 800 1 0, 304 800 1 1, 304 768 0 1", 1},  // grid 16, right
      // Grid 2, right twice, grid 8, snap.
      {{32823, 32820, 32820, 32825, 32805}, "264 768 0 0, 264 800 1 0, 296 800 1 1, 296 768 0 1", 1},
      {{32856}, "256 768 0 0, 256 800 1 0, 288 800 1 1, 288 768 0 1", 2},       // sort to the front
      {{32857, 32857}, "256 768 0 0, 256 800 1 0, 288 800 1 1, 288 768 0 1", -1},  // to the back, twice
      // The Edit menu's "&Delete" has no handler: deleting is the accelerator's command alone.
      {{57636}, "256 768 0 0, 256 800 1 0, 288 800 1 1, 288 768 0 1", 1},
  };

  int n = 0;
  for (const Case& c : cases) {
    std::string trace;
    for (UINT id : c.commands) trace += std::to_string(id) + " ";
    SCOPED_TRACE(trace);
    Command(57600);
    Command(32813);
    for (UINT id : c.commands) Command(id);
    const std::string name = "atlas/case" + std::to_string(n++);
    Answer(IDOK, name.c_str());
    Command(32773);
    const std::string text = ReadSaved(name + ".atlas");
    EXPECT_EQ(Points(text), c.points) << text;
    EXPECT_NE(text.find("\"sortlevel\"\t\t" + std::to_string(c.sortLevel) + "\n"), std::string::npos) << text;
    Command(57602);
  }

  // Two documents: the active one's winding moves, the other's stays.
  Command(57600);
  Command(32813);
  Command(57600);
  Command(32813);
  ASSERT_TRUE(edkit->Choose(module, TabControl(), 0));
  Command(32820);
  for (int i = 0; i < 2; i++) {
    const std::string name = "atlas/two" + std::to_string(i);
    Answer(IDOK, name.c_str());
    ASSERT_TRUE(edkit->Choose(module, TabControl(), i));
    Command(32773);
    EXPECT_EQ(Points(ReadSaved(name + ".atlas")), i == 0 ? cases[8].points : cases[0].points);
  }
}

TEST_F(SheetDocumentsTest, HiddenWindingsAreNotDrawnUntilUnhidden) {
  Command(57600);
  const HWND sheet = edkit->FindWindow(module, -1, "SheetWnd", nullptr);
  const auto paint = [&] {
    host->Frame();
    int width = 0, height = 0;
    std::vector<uint8_t> pixels = host->ReadWindow(edkit->WindowDC(module, sheet), width, height);
    EXPECT_EQ(width * height * 4, static_cast<int>(pixels.size()));
    return pixels;
  };
  const std::vector<uint8_t> empty = paint();
  // A new winding at the middle of the view.
  edkit->SetCursorPos(module, 256, 256);
  Command(32813);
  const std::vector<uint8_t> shown = paint();
  ASSERT_NE(shown, empty);
  Command(32853);
  EXPECT_EQ(paint(), empty) << "hidden";
  Command(32855);
  const std::vector<uint8_t> unhidden = paint();
  EXPECT_NE(unhidden, empty);
  EXPECT_NE(unhidden, shown) << "drawn again, no longer selected";
  kyWriteTestPng("sheet-unhidden.png", unhidden, 512, 512);
}

TEST_F(SheetDocumentsTest, BatchCompilesStepTheirTaskSaveNothingAndShowNoBox) {
  // 25 sheets, each with an image winding on a picture of its own name: whether its display image
  // was asked for tells whether the image windings skipped their textures as the sheet was read.
  const auto texture = [](int i) {
    char name[64];
    std::snprintf(name, sizeof(name), "textures/batch/t%02d", i);
    return std::string(name);
  };
  const auto sheetText = [&](int i) {
    return "atlasFile version 1 {\n\twindings {\n\t\tzuSheetWinding_Image {\n\t\t\tpropertyTable {\n"
           "\t\t\t\t\"textureurl\"\t\t\"" + texture(i) + "\"\n\t\t\t}\n\t\t\twinding {\n"
           "\t\t\t\t( 0 0 ) ( 0 1 )\n\t\t\t\t( 0 8 ) ( 0 0 )\n\t\t\t\t( 8 8 ) ( 1 0 )\n\t\t\t\t( 8 0 ) ( 1 1 )\n"
           "\t\t\t}\n\t\t}\n\t}\n}\n";
  };
  for (int i = 0; i < 25; i++) {
    char name[64];
    std::snprintf(name, sizeof(name), "atlas/batch/s%02d.atlas", i);
    WriteSaved(name, sheetText(i));
  }
  ASSERT_NE(imageManager, nullptr);
  edkit->TakeRecord(module);
  kyTestEnv::common.TakeWarnings();

  Command(32871);
  std::vector<std::string> record = edkit->TakeRecord(module);
  EXPECT_TRUE(Has(record, "PushTask | Batch Compile of 25 sheets | 25"));
  std::vector<std::string> steps;
  for (const std::string& l : record) {
    if (l.rfind("StepTask", 0) == 0) steps.push_back(l);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"StepTask | Batch Compile of 25 sheets | 10/25",
                                             "StepTask | Batch Compile of 25 sheets | 20/25",
                                             "StepTask | Batch Compile of 25 sheets | 25/25"}));
  EXPECT_EQ(CountPrefix(record, "MessageBox"), 0);
  EXPECT_EQ(Count(kyTestEnv::common.TakeWarnings(), "skipping output due to empty output URL"), 25)
      << "an empty output URL warns and goes on";
  EXPECT_EQ(ReadSaved("atlas/batch/s07.atlas"), sheetText(7)) << "nothing saved";
  for (int i = 0; i < 25; i++) EXPECT_EQ(imageManager->GetImage(texture(i).c_str()), nullptr) << "textures skipped";

  // "Compile All" steps once a file and stops on a cancel; the textures load again.
  edkit->CancelTasks(module, true);
  Command(32870);
  record = edkit->TakeRecord(module);
  EXPECT_EQ(CountPrefix(record, "StepTask"), 1);
  EXPECT_EQ(Count(kyTestEnv::common.TakeWarnings(), "skipping output"), 1);
  EXPECT_NE(imageManager->GetImage(texture(0).c_str()), nullptr);
  EXPECT_EQ(imageManager->GetImage(texture(1).c_str()), nullptr) << "stopped after the first sheet";
}

TEST_F(SheetDocumentsTest, ImportingAMissingMaterialNamesIt) {
  Command(57600);
  Answer(IDOK, "materials/none");
  Command(32851);
  const std::vector<std::string> record = edkit->TakeRecord(module);
  EXPECT_TRUE(Has(record, "MessageBox | Could not find 'materials/none' | Warning | information | ok | 1"));
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"unnamed"})) << "nothing was made";
}

TEST_F(SheetDocumentsTest, ThePropertyEditorsEditsReachTheWindingsAndMarkEveryDocument) {
  Command(57600);
  Command(57600);
  Command(32812);
  ASSERT_EQ(Tabs(), (std::vector<std::string>{"unnamed", "unnamed*"}));
  const HWND tree = edkit->FindWindow(module, 11306, "OptionTree", nullptr);
  ASSERT_TRUE(edkit->EditItem(module, tree, "View/Sort", "3"));
  host->Frame();
  std::vector<std::string> items = Items(edkit->DumpWindowJSON(module, tree));
  EXPECT_TRUE(Has(items, "View/Sort = 3"));
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"unnamed*", "unnamed*"})) << "every open document is marked";
  // A value the property refuses shows the stored one once the changes end.
  ASSERT_TRUE(edkit->EditItem(module, tree, "View/Sort", "high"));
  items = Items(edkit->DumpWindowJSON(module, tree));
  EXPECT_TRUE(Has(items, "View/Sort = 3"));
}

TEST_F(SheetDocumentsTest, ADocumentReadOnlyInPartIsNamedAndItsFileKeptUnlessTheUserSaysSo) {
  const std::string broken = "atlasFile version 1 {\n\twindings {\n\t\tzuSheetWinding_Image propertyTable {";
  WriteSaved("atlas/broken.atlas", broken);
  Answer(IDOK, "atlas/broken.atlas");
  Command(57601);
  std::vector<std::string> record = edkit->TakeRecord(module);
  EXPECT_EQ(CountPrefix(record, "MessageBox | 'atlas/broken.atlas' was not read completely."), 1);
  Answer(IDNO);
  Command(57603);
  record = edkit->TakeRecord(module);
  EXPECT_EQ(CountPrefix(record, "MessageBox | 'atlas/broken.atlas' was not read completely when it was opened."), 1);
  EXPECT_EQ(ReadSaved("atlas/broken.atlas"), broken) << "No keeps the file";
  Answer(IDYES);
  Command(57603);
  EXPECT_NE(ReadSaved("atlas/broken.atlas"), broken);
  // Saved once, the document is whole: the next save asks nothing.
  Command(57603);
  EXPECT_EQ(CountPrefix(edkit->TakeRecord(module), "MessageBox"), 1);
}

namespace {

// A solid Targa picture, rows bottom first.
std::string SolidTGA(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = static_cast<char>(width);
  out[14] = static_cast<char>(height);
  out[16] = 24;
  for (int i = 0; i < width * height; i++) {
    out += static_cast<char>(b);
    out += static_cast<char>(g);
    out += static_cast<char>(r);
  }
  return out;
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(ZEKT_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// A game folder with the sample game's render bindings and programs and a material whose lit stage
// binds the three maps.
class SheetImportTest : public SheetDocumentsTest {
protected:
  std::string BasePath() override {
    base.Write("base/fs.chk", "");
    for (const char* file : {"bindings.rprog", "programs.rprog"}) {
      base.Write(std::string("base/renderprogs/") + file, ReadSource(std::string("samplegame/data/renderprogs/") + file));
    }
    base.Write("base/textures/sheet/rock_d.tga", SolidTGA(64, 32, 0, 0, 255));
    base.Write("base/textures/sheet/rock_local.tga", SolidTGA(4, 4, 128, 128, 255));
    base.Write("base/textures/sheet/rock_s.tga", SolidTGA(4, 4, 40, 40, 40));
    base.Write("base/textures/sheet/other.tga", SolidTGA(4, 4, 255, 0, 0));
    base.Write("base/materials/sheet.mtr",
               "material textures/sheet/rock\n{\n"
               "\t{\n\t\tprogram\tinteraction/basic\n\t\tdiffuseMap\ttextures/sheet/rock_d.tga\n"
               "\t\tbumpMap\ttextures/sheet/rock_local.tga\n\t\tspecularMap\ttextures/sheet/rock_s.tga\n\t}\n"
               "\t{\n\t\tprogram\ttrivial\n\t\tdiffuseMap\ttextures/sheet/other.tga\n\t}\n}\n");
    return base.Path("");
  }
  kyScratchDir base{"zektsheetimport"};
};

TEST_F(SheetImportTest, AMaterialsLitStageGivesANewImageWindingItsThreeMapsSelectedAndCentred) {
  ASSERT_EQ(kyTestEnv::common.TakeWarnings(), "") << "the game folder's declarations parse";
  Command(57600);
  // A name the declarations do not hold: named, nothing made.
  Answer(IDOK, "textures/sheet/none");
  Command(32851);
  EXPECT_TRUE(Has(edkit->TakeRecord(module), "MessageBox | Could not find 'textures/sheet/none' | Warning | information | ok | 1"));
  EXPECT_EQ(Tabs(), (std::vector<std::string>{"unnamed"}));

  Answer(IDOK, "textures/sheet/rock");
  Command(32851);
  host->Frame();
  EXPECT_TRUE(Has(edkit->TakeRecord(module), "FileSystemBrowser | 0 | 0 |  |  | Choose a material | 1 | 1 | textures/sheet/rock"));
  // Selected: the property editor shows it and the selection's commands are offered.
  const std::vector<std::string> items = Items(edkit->DumpWindowJSON(module, edkit->FindWindow(module, 11306, "OptionTree", nullptr)));
  EXPECT_TRUE(Has(items, "Object/Diffuse Image = textures/sheet/rock_d"));
  EXPECT_TRUE(Has(items, "Object/Local Image = textures/sheet/rock_local"));
  EXPECT_TRUE(Has(items, "Object/Specular Image = textures/sheet/rock_s"));
  EXPECT_TRUE(Enabled(32846));

  // Centred: the 64 x 32 picture's blue lies around the middle of the 512 x 512 view.
  const HWND sheet = edkit->FindWindow(module, -1, "SheetWnd", nullptr);
  int width = 0, height = 0;
  const std::vector<uint8_t> pixels = host->ReadWindow(edkit->WindowDC(module, sheet), width, height);
  ASSERT_EQ(width, 512);
  ASSERT_EQ(height, 512);
  kyWriteTestPng("sheet-import.png", pixels, width, height);
  int left = width, right = -1, bottom = height, top = -1;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const uint8_t* p = &pixels[static_cast<size_t>(y * width + x) * 4];
      if (p[0] != 0 || p[1] != 0 || p[2] != 255) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      bottom = std::min(bottom, y);
      top = std::max(top, y);
    }
  }
  EXPECT_NEAR(left + right, 512, 4) << left << " " << right;
  EXPECT_NEAR(bottom + top, 512, 4) << bottom << " " << top;
  EXPECT_NEAR(right - left, 64, 4);
  EXPECT_NEAR(top - bottom, 32, 4);

  // The lit stage's three maps, not the unlit stage's picture; the winding takes the diffuse
  // picture's size at the origin.
  Answer(IDOK, "atlas/imported");
  Command(32773);
  const std::string text = ReadSaved("atlas/imported.atlas");
  EXPECT_NE(text.find("\t\tzuSheetWinding_Image {\n\t\t\tpropertyTable {\n\t\t\t\t\"sortlevel\"\t\t1\n"
                      "\t\t\t\t\"surfacetype\"\t\t\"default\"\n\t\t\t\t\"surfacetypecolor\"\t\t( 1 1 1 )\n"
                      "\t\t\t\t\"textureurl\"\t\t\"textures/sheet/rock_d\"\n"
                      "\t\t\t\t\"localtextureurl\"\t\t\"textures/sheet/rock_local\"\n"
                      "\t\t\t\t\"heighttextureurl\"\t\t\"\"\n"
                      "\t\t\t\t\"speculartextureurl\"\t\t\"textures/sheet/rock_s\"\n\t\t\t}\n"
                      "\t\t\twinding {\n\t\t\t\t( 0 0 ) ( 0 1 )\n\t\t\t\t( 0 32 ) ( 0 0 )\n\t\t\t\t( 64 32 ) ( 1 0 )\n"
                      "\t\t\t\t( 64 0 ) ( 1 1 )\n\t\t\t}\n\t\t}\n\t}\n}\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(Count(text, "zuSheetWinding_Image"), 1);
}

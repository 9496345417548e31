// The stamp browser: its controls as the dump shows them, the filter 500 ms after the last change,
// the splitter's stored position, the tool bars' state at idle, a chosen file shown as thumbnails,
// and the file explorer started for a folder inside fs_devpath only.
#include <unistd.h>

#include <string>
#include <vector>

#include "corelib/host/CVarSystem.h"
#include "tests/tools/vonostamp/StampWindowsFixture.h"
#include "tools/edkit/Preferences.h"
#include "tools/edkit/WinApp.h"
#include "tools/vonostamp/StampBrowser.h"

namespace {

// Fixture for the browser tests. The base SetUp runs first because the resources are registered in
// the module it provides. The launcher is replaced by one that only records argument lists, so no
// test starts a real program.
class StampBrowserTest : public kyStampWindows::StampWindowsTest {
protected:
  void SetUp() override {
    StampWindowsTest::SetUp();
    CVonoStampBrowser::RegisterResources(module);
    // The launcher is set on the class, not on a browser, and captures this fixture. TearDown
    // therefore has to clear it, or it would keep a pointer to a finished test.
    CVonoStampBrowser::SetLauncher([this](const std::vector<std::string>& argv) { launched.push_back(argv); });
  }
  void TearDown() override {
    // The browser goes before the base tears down the frame, tool and selection it was built on. A
    // test that deletes it itself must null the pointer; deleting null does nothing.
    delete browser;
    CVonoStampBrowser::SetLauncher(nullptr);
    StampWindowsTest::TearDown();
  }
  // As the frame's dock manager shows it.
  void Open() {
    // Overwrites the pointer, so a second Open in one test needs the first browser deleted before
    // it.
    browser = new CVonoStampBrowser(&frame, &tool, &selection);
    browser->ShowWindow(SW_SHOW);
  }
  // Chooses the row of that text in the file list, as a click would.
  void ChooseFile(const char* row) {
    CFileChooser& list = browser->GetFileList();
    const int index = list.FindStringExact(0, row);
    // A failed ASSERT leaves only this helper; the calling test runs on with nothing chosen.
    ASSERT_GE(index, 0) << row;
    list.Choose(index);
  }
  CVonoStampBrowser* browser = nullptr;
  std::vector<std::vector<std::string>> launched;
};

}  // namespace

TEST_F(StampBrowserTest, FilterEditsWithinHalfASecondFilterOnceAfterTheLast) {
  Open();
  CWinApp app;
  CWnd* edit = browser->GetDlgItem(CVonoStampBrowser::ID_FILTER);
  ASSERT_NE(edit, nullptr);
  const int start = kyTestEnv::sys.milliseconds;
  // The length is cut at the end of "gr", so the three edits set "g", "gr" and "gr". The last, at
  // 200 ms, restarts the wait although its text is the same.
  for (int at : {0, 100, 200}) {
    kyTestEnv::sys.milliseconds = start + at;
    zuEdKit_GetTestInterface()->SetText(module, edit->GetSafeHwnd(), std::string("gr", 0, static_cast<size_t>(1 + at / 100)).c_str());
    app.Run();
  }
  // 499 ms after the last edit. A wait counted from the first edit would have ended at 500 and one
  // from the second at 600, so an empty filter here proves the restart.
  kyTestEnv::sys.milliseconds = start + 699;
  app.Run();
  EXPECT_TRUE(browser->GetTextureBrowser()->GetFilter().IsEmpty());
  kyTestEnv::sys.milliseconds = start + 700;
  app.Run();
  EXPECT_STREQ(browser->GetTextureBrowser()->GetFilter().c_str(), "gr");
  kyTestEnv::sys.milliseconds = start + 5000;
  app.Run();
  EXPECT_TRUE(module->Timers().empty()) << "the timer ran once and stopped";
}

TEST_F(StampBrowserTest, TheSplitterStartsAtTheStoredPositionOrZeroAndStoresItAtTheEnd) {
  Open();
  EXPECT_EQ(browser->GetSplitter().GetPosition(), 0) << "nothing stored";
  EXPECT_EQ(browser->GetSplitter().marginFirst, 150);
  browser->GetSplitter().SetPosition(42);
  // Destroying the browser is what writes the position to the preferences. The pointer is nulled
  // so that TearDown does not delete it again.
  delete browser;
  browser = nullptr;
  EXPECT_STREQ(tool.GetPreferences()->GetDictionary(tool.GetWindowPlacementHandle()).GetString("sizerPosition"), "42");
  Open();
  EXPECT_EQ(browser->GetSplitter().GetPosition(), 42);
}

TEST_F(StampBrowserTest, TheParentFolderButtonIsDisabledAtTheRootAndAFileShowsItsMaterials) {
  Open();
  CWinApp app;
  CFileChooser& list = browser->GetFileList();
  EXPECT_STREQ(list.GetFilePath(), "vonogen/stamps");
  EXPECT_EQ(list.items, (std::vector<std::string>{"other.stamp", "test.stamp"}));
  ChooseFile("test.stamp");
  EXPECT_STREQ(browser->GetTextureBrowser()->GetFile().c_str(), "vonogen/stamps/test.stamp");
  EXPECT_EQ(browser->GetTextureBrowser()->NumTextures(), 3) << "painted at once with the file's thumbnails";

  // Button states are refreshed at idle, so each check of enabled or checked follows a KickIdle.
  tool.KickIdle();
  EXPECT_TRUE(browser->GetToolbarA().FindButton(CVonoStampBrowser::ID_PARENT_FOLDER)->enabled);
  EXPECT_EQ(browser->GetToolbarB().FindButton(CVonoStampBrowser::ID_VIEW_DIFFUSE)->checked, 1);
  zuEdKit_GetTestInterface()->Click(module, browser->GetToolbarB().GetSafeHwnd(), CVonoStampBrowser::ID_VIEW_MASK);
  tool.KickIdle();
  EXPECT_EQ(browser->GetTextureBrowser()->GetViewMode(), CTextureBrowser::VIEW_COVER);
  EXPECT_EQ(browser->GetToolbarB().FindButton(CVonoStampBrowser::ID_VIEW_DIFFUSE)->checked, 0);
  EXPECT_EQ(browser->GetToolbarB().FindButton(CVonoStampBrowser::ID_VIEW_MASK)->checked, 1);

  // Two steps up: from vonogen/stamps to vonogen, then to the root, whose path is empty.
  for (int i = 0; i < 2; i++) zuEdKit_GetTestInterface()->Click(module, browser->GetToolbarA().GetSafeHwnd(), CVonoStampBrowser::ID_PARENT_FOLDER);
  EXPECT_STREQ(list.GetFilePath(), "");
  tool.KickIdle();
  EXPECT_FALSE(browser->GetToolbarA().FindButton(CVonoStampBrowser::ID_PARENT_FOLDER)->enabled);
  zuEdKit_GetTestInterface()->Click(module, browser->GetToolbarA().GetSafeHwnd(), CVonoStampBrowser::ID_PARENT_FOLDER);
  EXPECT_STREQ(list.GetFilePath(), "") << "a disabled button does nothing";

  const std::string json = zuEdKit_GetTestInterface()->DumpWindowJSON(module, browser->GetSafeHwnd());
  // Position 0 means the dump begins with the dialog itself; the other searches accept any
  // position.
  EXPECT_EQ(json.find("{\"id\":2004,\"class\":\"Dialog\",\"text\":\"Stamp Browser\""), 0u) << json;
  EXPECT_NE(json.find("{\"id\":2003,\"class\":\"FileChooser\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"buttons\":[{\"id\":32774,\"enabled\":false,\"checked\":0}"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"id\":2001,\"class\":\"TextureBrowser\""), std::string::npos) << json;
}

TEST_F(StampBrowserTest, TheExplorerStartsOnlyForAFolderInsideTheDevelopmentPath) {
  Open();
  ChooseFile("test.stamp");
  fs_devpath.SetString("");
  EXPECT_FALSE(browser->OpenFolder()) << "without a development path nothing starts";

  // Inside: the folder of the chosen file as one argument, the program without a shell.
  dir.MakeDir("dev");
  // Only dev itself exists here, so the folder handed to the explorer need not be on disk.
  fs_devpath.SetString(dir.Path("dev").c_str());
  zuEdKit_GetTestInterface()->Click(module, browser->GetToolbarA().GetSafeHwnd(), CVonoStampBrowser::ID_OPEN_FOLDER);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", dir.Path("dev") + "/vonogen/stamps"}));

  // A folder that a link takes outside the development path starts nothing.
  dir.MakeDir("elsewhere");
  dir.MakeDir("elsewhere/stamps");
  // dev/vonogen now leads to elsewhere, so dev/vonogen/stamps names an existing folder outside
  // dev. Its text still begins with the development path; only resolving the link tells them
  // apart.
  ASSERT_EQ(symlink(dir.Path("elsewhere").c_str(), dir.Path("dev/vonogen").c_str()), 0);
  EXPECT_FALSE(browser->OpenFolder());
  EXPECT_EQ(launched.size(), 1u);
  // One line for the empty path and one for the link, with the same wording; the successful launch
  // between them adds none.
  EXPECT_EQ(kyTestEnv::common.TakeWarnings() + recording->TakeWarnings(),
            "CVonoStampBrowser::OpenFolder: 'vonogen/stamps/test.stamp' is not inside fs_devpath\n"
            "CVonoStampBrowser::OpenFolder: 'vonogen/stamps/test.stamp' is not inside fs_devpath\n");
}

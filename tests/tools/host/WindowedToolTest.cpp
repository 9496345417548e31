// A windowed plug-in on the window library, driven through the host: its module found by its tool
// name, a scripted session dumped as JSON, its GL window read back from the surface the host made
// for it at the window's size, the filter timer on the host's clock, and a stop and unload that
// leave neither module nor library behind.
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/FolderFileSystem.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestPng.h"
#include "tests/tools/host/ToolHostFixture.h"
#include "tools/edkit/EdKitTest.h"

namespace {

bool Loaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

const uint8_t* Pixel(const std::vector<uint8_t>& rgba, int width, int x, int yFromBottom) {
  return &rgba[(static_cast<size_t>(yFromBottom) * width + x) * 4];
}

}  // namespace

TEST_F(ToolHostTest, AWindowedToolsSessionThroughTheWindowLibrary) {
  // The tool's preferences go to a scratch folder.
  kyFolderFileSystem files;
  files.root = kyMakeScratchDir("edkithost");
  host->Import().fileSystem = &files;
  ASSERT_TRUE(host->LoadTool("edkittestx86"));
  Run("editTest");
  ASSERT_EQ(host->NumActiveTools(), 1);
  zuEdKitTest* edkit = host->EdKit();
  ASSERT_NE(edkit, nullptr);
  zuEdKitModule* module = edkit->FindModule("zuEdKitTestTool");
  ASSERT_NE(module, nullptr);
  host->Frame();

  // Keys typed quickly: one filtering, 500 ms after the last change.
  const HWND edit = edkit->FindWindow(module, 2002, "Edit", nullptr);
  const HWND dialog = edkit->FindWindow(module, 2004, "Dialog", nullptr);
  ASSERT_NE(edit, nullptr);
  for (const char* text : {"g", "gr", "gra"}) {
    edkit->SetText(module, edit, text);
    kyTestEnv::sys.milliseconds += 100;
    host->Frame();
  }
  kyTestEnv::sys.milliseconds += 399;
  host->Frame();
  EXPECT_EQ(edkit->WindowText(module, dialog), "Stamp Browser");
  kyTestEnv::sys.milliseconds += 1;
  host->Frame();
  kyTestEnv::sys.milliseconds += 2000;
  host->Frame();
  EXPECT_EQ(edkit->WindowText(module, dialog), "filter gra 1");

  const std::string json = edkit->DumpJSON(module);
  EXPECT_EQ(json.find("[{\"id\":0,\"class\":\"XPFrame\",\"text\":\"Test Frame\",\"rect\":[5,5,300,400]"), 0u) << json;
  EXPECT_NE(json.find("{\"id\":2002,\"class\":\"Edit\",\"text\":\"gra\""), std::string::npos) << json;
  EXPECT_NE(json.find("{\"id\":32780,\"text\":\"&Exit...\\u0009Alt+F4\""), std::string::npos) << json;

  // The GL window drew into a surface of its own size.
  const HWND view = edkit->FindWindow(module, 2001, nullptr, nullptr);
  int width = 0, height = 0;
  const std::vector<uint8_t> pixels = host->ReadWindow(edkit->WindowDC(module, view), width, height);
  ASSERT_EQ(width, 96);
  ASSERT_EQ(height, 80);
  kyWriteTestPng("edkit_gl_window.png", pixels, width, height);
  const uint8_t* background = Pixel(pixels, width, 90, 5);
  EXPECT_NEAR(background[0], 51, 1);
  EXPECT_NEAR(background[2], 51, 1);
  const uint8_t* outline = Pixel(pixels, width, 35, 10);
  EXPECT_EQ(outline[0], 255);
  EXPECT_EQ(outline[1], 0);
  int white = 0;
  for (int y = 60; y < 74; y++) {
    for (int x = 8; x < 96; x++) white += Pixel(pixels, width, x, y)[1] == 255 ? 1 : 0;
  }
  EXPECT_GT(white, 100) << "the name's glyphs";
  EXPECT_EQ(edkit->TakePrinted(module), (std::vector<std::string>{"grass 90\xB0"}))
      << "painted once: nothing invalidated the view again";

  // Exit: the frame queues the quit, the host stops the tool, the module goes.
  edkit->PostCommand(module, edkit->FindWindow(module, 0, "XPFrame", nullptr), 32780);
  host->Frame();
  env.Run("");
  EXPECT_EQ(host->NumActiveTools(), 0);
  EXPECT_EQ(edkit->FindModule("zuEdKitTestTool"), nullptr);
  EXPECT_NE(std::find(host->events.begin(), host->events.end(), "NotifyToolShutdown"), host->events.end());

  // A second start after the stop, then the unload: nothing stays loaded.
  Run("editTest");
  EXPECT_EQ(host->NumActiveTools(), 1);
  host->UnloadTool("edkittestx86");
  EXPECT_FALSE(Loaded(ZEKT_BIN_DIR "/edkittestx86.so"));
  EXPECT_FALSE(Loaded(ZEKT_BIN_DIR "/edkitx86.so"));
  EXPECT_EQ(host->EdKit(), nullptr);
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "");
  std::ifstream prefs(files.root + "/tools/edittest/tool.prefs");
  EXPECT_TRUE(prefs.good()) << "each stop wrote the preferences";
  kyRemoveTree(files.root);
}

TEST_F(ToolHostTest, TheHostProgramDrivesAWindowedToolFromItsCommandLine) {
  const std::string dir = kyMakeScratchDir("edkitui");
  const std::string dump = dir + "/windows.json";
  const std::string out = RunProgram("-tool edkittestx86 +editTest +wait +uiSetText editTest 2002 \"90\xB0 grass\" +uiDump editTest " +
                                     dump + " +uiClick editTest 2006 57600 +uiSetText editTest 9999 x +uiCommand editTest 32780");
  std::ifstream in(dump, std::ios::binary);
  std::stringstream json;
  json << in.rdbuf();
  EXPECT_EQ(json.str().find("[{\"id\":0,\"class\":\"XPFrame\",\"text\":\"Test Frame\""), 0u) << json.str();
  EXPECT_NE(json.str().find("{\"id\":2002,\"class\":\"Edit\",\"text\":\"90\xB0 grass\""), std::string::npos)
      << "the degree sign's byte kept";
  EXPECT_NE(out.find("uiSetText: the tool has no window 9999"), std::string::npos) << out;
  EXPECT_EQ(out.find("uiClick"), std::string::npos) << "the tool bar button was there to click: " << out;
  kyRemoveTree(dir);
}

// The stamp editor's windows in a test: the surface-tree library over stamp material files and
// pictures, a windowed tool's module, and a headless host whose window surfaces the windows draw
// into.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "corelib/text/WStr.h"
#include "tests/support/ToolWideText.h"
#include "tests/tools/edkit/EdKitFixture.h"
#include "tests/tools/surfacetree/SurfaceTreeGL.h"
#include "tests/tools/surfacetree/TGAFiles.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/Module.h"
#include "tools/host/ToolHost.h"
#include "tools/surfacetree/ImageSource.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/vonostamp/TextureBrowser.h"

namespace kyStampWindows {

using kyTGAFiles::Picture;
using zuSurfaceTree::zuDeclStampMaterial;

// The picture callback is asked for one channel at a time: c 0 gives red, 1 green, and 2 blue.
inline std::string Solid(int size, uint8_t r, uint8_t g, uint8_t b) {
  return Picture(size, size, 24, true, [=](int, int, int c) { return c == 0 ? r : c == 1 ? g : b; });
}

// coverOnly has no diffuse picture and the others have no cover, so switching the view mode
// changes what is drawn. The picture sizes set the cell sizes: at the starting zoom a 64-pixel
// picture fills a 32-pixel cell and the 256-pixel one fills 128, so changing a size moves the
// pixels the tests read.
inline const char* const materials =
    "stampMaterial coverOnly { cover image zuTextureTGA_Properties { name \"pics/blue16.tga\" } }\n"
    "stampMaterial grassRed { diffuse image zuTextureTGA_Properties { name \"pics/red64.tga\" } }\n"
    "stampMaterial grassGreen { diffuse image zuTextureTGA_Properties { name \"pics/green64.tga\" } }\n"
    "stampMaterial rockBig { diffuse image zuTextureTGA_Properties { name \"pics/yellow256.tga\" } }\n";

// Holds a borrowed pointer, null until something is chosen. A test can set current directly or
// read it after a click to see what the browser chose.
class Selection : public zuStampMaterialSelection {
public:
  const zuDeclStampMaterial* GetStampMaterial() const override { return current; }
  void SetStampMaterial(const zuDeclStampMaterial* m) override { current = m; }
  const zuDeclStampMaterial* current = nullptr;
};

class StampWindowsTest : public SurfaceTreeGLTest {
protected:
  void SetUp() override {
    // The material in other.stamp names the same red64.tga as grassRed, so a test can hide one
    // user of a picture while the other is shown.
    StartGL({{"vonogen/stamps/test.stamp", materials},
             {"vonogen/stamps/other.stamp", "stampMaterial elsewhere { diffuse image zuTextureTGA_Properties { name \"pics/red64.tga\" } }\n"},
             {"pics/blue16.tga", Solid(16, 0, 0, 255)},
             {"pics/red64.tga", Solid(64, 255, 0, 0)},
             {"pics/green64.tga", Solid(64, 0, 255, 0)},
             {"pics/yellow256.tga", Solid(256, 255, 255, 0)},
             {"textures/vonogen/white.tga", Solid(4, 255, 255, 255)}});
    // The host has to exist before the import structures below take its raw pointer.
    windowHost = std::make_unique<zuToolHost>(ZEKT_BIN_DIR, kyGLTestContext::GetProcAddress);
    import = zuToolLib::import;
    import.version = TOOL_API_VERSION;
    import.sys = &kyTestEnv::sys;
    import.hostServices = windowHost.get();
    import.renderState = windowHost.get();
    import.strAllocator = kyStr::GetStringAllocator();
    import.wstrAllocator = TestToolWideTextAllocator();
    kyDict::GetStringPools(import.dictKeyPool, import.dictValuePool);
    // The global import gets the same host as the local copy, so code that goes through either one
    // reaches the same window surfaces.
    zuToolLib::import.hostServices = windowHost.get();
    zuToolLib::import.renderState = windowHost.get();
    // A failed assertion leaves SetUp here, before the module, its guard and the frame are made.
    ASSERT_EQ(tool.zuWindowedGameTool::Init(kyCmdArgs(), import), zuGameTool::TOOL_INIT_ACTIVE);
    module = tool.GetModuleState();
    guard = std::make_unique<zuEdKitModuleGuard>(module);
    frame.Create(nullptr, "frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 400), nullptr, 0);
  }
  // Undoes SetUp in reverse: the window goes while the module and host still exist, and the host
  // goes only after the tool that was given its pointer.
  void TearDown() override {
    frame.DestroyWindow();
    guard.reset();
    tool.Shutdown();
    windowHost.reset();
    SurfaceTreeGLTest::TearDown();
  }
  // A texture browser's window, painted now, as RGBA rows from the bottom.
  std::vector<uint8_t> Read(CTextureBrowser* browser) {
    browser->RedrawWindow();
    int w = 0, h = 0;
    std::vector<uint8_t> pixels = windowHost->ReadWindow(browser->GetDC()->m_hDC, w, h);
    // At indexes with a fixed 320 by 240, so a window of another size would make its offsets
    // wrong.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    return pixels;
  }
  // The pixel at client x, y (y down from the window's top).
  static const uint8_t* At(const std::vector<uint8_t>& p, int x, int y) {
    // Rows are stored bottom first, four bytes a pixel: (8, 64) is row 175, byte (175 * 320 + 8) *
    // 4 = 224032. Nothing checks the range, so x must be 0 to 319 and y 0 to 239.
    return &p[(static_cast<size_t>(239 - y) * 320 + static_cast<size_t>(x)) * 4];
  }
  static bool Is(const std::vector<uint8_t>& p, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t* c = At(p, x, y);
    // Each channel may differ by 2 to allow for rounding; alpha is not compared.
    return std::abs(c[0] - r) <= 2 && std::abs(c[1] - g) <= 2 && std::abs(c[2] - b) <= 2;
  }
  zuDeclStampMaterial* Material(const char* name) {
    return Find<zuDeclStampMaterial>(library.GetStampMaterialType(), name);
  }
  // Which of these GL textures still exist.
  static std::vector<unsigned int> Live(const std::vector<unsigned int>& numbers) {
    std::vector<unsigned int> live;
    for (unsigned int n : numbers) {
      // GL may hand a deleted number out again, so a new texture under an old number counts as
      // live.
      if (qgl.gl.glIsTexture(n)) live.push_back(n);
    }
    return live;
  }

  std::unique_ptr<zuToolHost> windowHost;
  toolImport_s import{};
  zuTestWindowedTool tool;
  // Belongs to the tool; set once Init has succeeded.
  zuEdKitModule* module = nullptr;
  std::unique_ptr<zuEdKitModuleGuard> guard;
  CFrameWnd frame;
  // Browsers are given its address, so it must outlive them.
  Selection selection;
};

}  // namespace kyStampWindows

// The render system on the off-screen context with files written to a scratch folder, a session
// whose screen is one filled rectangle, and the 2D drawing's materials with their render programs.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "corelib/Lib.h"
#include "framework/session/Session.h"
#include "renderer/DeviceContext.h"
#include "renderer/Material.h"
#include "tests/renderer/RenderProgramDecls.h"
#include "tests/renderer/RenderTestEnv.h"
#include "tests/support/SessionStub.h"


// Reads and writes whole files under a scratch folder.
class kyDiskFiles : public kyRenderTestFiles {
public:
  int ReadFile(const char* relativePath, void** buffer, unsigned int* = nullptr, bool = true) override {
    if (buffer) *buffer = nullptr;
    std::ifstream in(saveDir.Path(relativePath), std::ios::binary);
    if (!in) return -1;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (buffer) {
      char* copy = static_cast<char*>(malloc(data.size() + 1));
      memcpy(copy, data.data(), data.size());
      copy[data.size()] = 0;
      *buffer = copy;
    }
    return static_cast<int>(data.size());
  }
  void FreeFile(void* buffer) override { free(buffer); }
  int WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath) override {
    lastBase = basePath ? basePath : "";
    if (failWrites) return -1;
    const std::string path = saveDir.Path(relativePath);
    const size_t slash = std::string(relativePath).rfind('/');
    if (slash != std::string::npos) saveDir.MakeDir(std::string(relativePath).substr(0, slash));
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(buffer), size);
    return out ? size : -1;
  }
  std::string Read(const std::string& relativePath) {
    std::ifstream in(saveDir.Path(relativePath), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool failWrites = false;
  std::string lastBase;
};

// The session's screen: black, with a red rectangle on the right half of the top half.
class kyRectangleSession : public kySessionStub {
public:
  void UpdateScreen(bool) override {
    renderSystem->BeginFrame(64, 64);
    renderSystem->SetFrameBuffer(renderSystem->GetDefaultFrameBuffer());
    deviceContext->BeginEmitFullScreen();
    deviceContext->SetColorRGBA(1, 0, 0, 1);
    deviceContext->DrawMaterial(320, 0, 320, 240, 0, 0, 1, 1, white, 0);
    deviceContext->End();
    renderSystem->EndFrame(true);
    screens++;
  }
  const kyMaterial* white = nullptr;
  int screens = 0;
};

class CaptureTest : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    savedLibFiles = kyLib::fileSystem;
    savedSession = gameSession;
    fileSystem = &disk;
    kyLib::fileSystem = &disk;
    gameSession = &session;
    programs.Start(env);
    renderSystemLocal.Init();
    programs.LoadPrograms();
    programs.LoadMaterials(GUI_TEST_MATERIALS);
    session.white = R_FindMaterial("_white", false);
    // Every frame starts black, so what a test draws is all that is read back.
    env.Run("set r_clear 2");
  }
  void TearDown() override {
    programs.Stop();
    RenderTest::TearDown();
    kyLib::fileSystem = savedLibFiles;
    gameSession = savedSession;
  }
  // RGBA of pixel (x, y) from the bottom-left corner of the window.
  uint32_t Pixel(int x, int y) {
    uint8_t p[4] = {};
    glActiveTable.glReadPixels(x, y, 1, 1, 0x1908, 0x1401, p);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  kyDiskFiles disk;
  kyRectangleSession session;
  kyRenderProgramDecls programs;
  kyFileSystem* savedLibFiles = nullptr;
  kySession* savedSession = nullptr;
};

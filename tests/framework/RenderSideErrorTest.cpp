// On the render side printing is dropped, and an error raised on the running render thread leaves
// "smp_error.log" in the save path and ends the process without touching the main thread's state.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <fstream>
#include <sstream>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/FileSystem.h"
#include "renderer/RenderSystem.h"
#include "tests/framework/FrameworkTestEnv.h"

extern kyCVar fs_basepath;
extern kyCVar fs_savepath;

namespace {

struct ThreadedRenderer : kyRenderSystem {
  void Init() override {}
  void Shutdown() override {}
  bool IsOpenGLRunning() const override { return true; }
  void FlushPendingUpdates() override {}
  int GetThreadedMode() const override { return 1; }
  int GetRenderThreadMarker() const override { return 1; }
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void RaiseOnRenderThread(const std::string& save, bool fatal) {
  static ThreadedRenderer threaded;
  // the log is written through the real file system, started on the scratch folder
  static kyFrameworkTestEnv env;
  env.Use(fs_basepath);
  env.Use(fs_savepath);
  fs_basepath.SetString(save.c_str());
  fs_savepath.SetString(save.c_str());
  std::ofstream(save + "/base/fs.chk") << "";
  fileSystem->Init(true);
  renderSystem = &threaded;
  renderSideMarker = 1;
  if (fatal) {
    commonLocal.FatalError("render %d", 1);
  }
  commonLocal.Error("render %d", 2);
}

}  // namespace

TEST(CommonRenderSide, PrintsAreDropped) {
  kyFrameworkTestEnv env;
  renderSideMarker = 1;
  commonLocal.Printf("dropped\n");
  commonLocal.Warning("dropped");
  renderSideMarker = 0;
  commonLocal.Printf("kept\n");
  EXPECT_EQ(env.Take(), "kept\n");
}

TEST(CommonRenderSideDeathTest, ErrorsOnTheRenderThreadGoToTheSMPLogAndFailTheExit) {
  char dir[] = "/tmp/zektsmpXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string log = std::string(dir) + "/base/smp_error.log";
  mkdir((std::string(dir) + "/base").c_str(), 0755);
  EXPECT_EXIT(RaiseOnRenderThread(dir, true), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadAll(log), "********************FATAL ERROR\nrender 1");
  EXPECT_EXIT(RaiseOnRenderThread(dir, false), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadAll(log), "render 2");
  std::system(("rm -rf " + std::string(dir)).c_str());
}

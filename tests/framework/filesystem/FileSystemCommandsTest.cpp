// The file-system console commands: listings, the search path with its pure and game-code lines,
// pack digests, and the safe-path rule for the paths they are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"

#include "tests/framework/filesystem/FileSystemFixture.h"

namespace {

std::string Md5sum(const std::string& path) {
  std::string command = "md5sum '" + path + "'";
  FILE* p = popen(command.c_str(), "r");
  char line[1024] = {};
  if (!p || !std::fgets(line, sizeof(line), p)) {
    if (p) {
      pclose(p);
    }
    return "";
  }
  pclose(p);
  return std::string(line).substr(0, 32);
}

class FileSystemCommandsTest : public FileSystemTest {
protected:
  // The inherited set-up has to come first because it makes the folders and sets the paths. The
  // pack and the loose files must exist before Start, which loads the packs it finds.
  void SetUp() override {
    FileSystemTest::SetUp();
    env.Use(developer);
    ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"maps/a.world", "a"}, {"maps/sub/", ""}, {"maps/sub/b.world", "b"}, {"c.txt", "c"}}));
    dir.Write("s/base/maps/loose.world", "l");
    dir.Write("s/base/maps/a.world", "shadow");
    Start();
    env.Take();
  }
};

TEST_F(FileSystemCommandsTest, DirListsEachNameOnceAndDirtreeGoesDown) {
  env.Run("dir maps");
  std::string out = env.Take();
  EXPECT_EQ(out.rfind("Listing of maps/*\n---------------\n", 0), 0u) << out;
  EXPECT_NE(out.find("\na.world\n"), std::string::npos) << out;
  // The name is both in the pack and loose in the save folder; equal first and last positions
  // prove that it is printed once.
  EXPECT_EQ(out.find("a.world"), out.rfind("a.world")) << out;
  EXPECT_NE(out.find("\nloose.world\n"), std::string::npos) << out;
  EXPECT_NE(out.find("files\n"), std::string::npos) << out;

  env.Run("dir maps/ world");
  out = env.Take();
  EXPECT_NE(out.find("extension should have a leading dot"), std::string::npos) << out;
  EXPECT_NE(out.find("Listing of maps/*world\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\na.world\n"), std::string::npos) << out;  // (the OS listing wants the dot)

  env.Run("dirtree maps .world");
  out = env.Take();
  EXPECT_NE(out.find("Listing of maps/*.world /s\n"), std::string::npos) << out;
  EXPECT_NE(out.find("maps/sub/b.world\n"), std::string::npos) << out;

  env.Run("dir");
  EXPECT_EQ(env.Take(), "usage: dir <directory> [extension]\n");
  env.Run("dirtree a b c");
  EXPECT_EQ(env.Take(), "usage: dirtree <directory> [extension]\n");
}

TEST_F(FileSystemCommandsTest, PathsOutsideTheGameFoldersAreRefused) {
  dir.Write("secret.txt", "outside");
  for (const char* command : {"dir ../..", "dirtree maps/../..", "dir c:/", "touchFile ../../secret.txt",
                              "touchFileList ../../secret.txt", "touchFile maps//a.world"}) {
    SCOPED_TRACE(command);
    env.Run(command);
    std::string out = env.Take();
    EXPECT_NE(out.find("refusing the unsafe path"), std::string::npos) << out;
    EXPECT_EQ(out.find("Listing of"), std::string::npos) << out;
  }
  // a leading slash names the root of the game folders, as everywhere else
  env.Run("touchFile /c.txt");
  EXPECT_EQ(env.Take(), "");
  // The first two nodes are the save and base folders, so the third is pak000.pk4, which alone
  // holds c.txt.
  EXPECT_TRUE(fileSystemLocal.GetSearchList()->next->next->pack->referenced);
}

TEST_F(FileSystemCommandsTest, PathShowsTheGameCodeAndTheAddonList) {
  ASSERT_TRUE(WriteTestPack(Base("zaddon.pk4"), {{"addon.conf", "addonDef { }"}}));
  // The addon pack is written after SetUp has started the file system, so a restart is needed to
  // pick it up.
  fileSystemLocal.Restart();
  env.Take();
  developer.SetBool(true);
  env.Run("path");
  std::string out = env.Take();
  EXPECT_NE(out.find("game DLL: 0x0 in pak: 0x0\nAddon pk4s:\n" + Base("zaddon.pk4") + " (1 files - 0x"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("pure list"), std::string::npos) << out;
}

TEST_F(FileSystemCommandsTest, ReportPakChecksumsGivesTheDigestOfEachPackFile) {
  std::string expected = Md5sum(Base("pak000.pk4"));
  // Stops here if md5sum gave nothing, since an empty digest would make the search below
  // meaningless.
  ASSERT_EQ(expected.size(), 32u);
  env.Run("reportPakChecksums");
  std::string out = env.Take();
  EXPECT_NE(out.find(expected + " " + Base("pak000.pk4") + "\n"), std::string::npos) << out;
}

// The completion callbacks below capture nothing, so they reach their results through this static
// list. It outlives a single use and must be cleared before the next one.
std::vector<std::string>& Completions() {
  static std::vector<std::string> list;
  return list;
}

TEST_F(FileSystemCommandsTest, DirCompletesFoldersAndCopyFilesItsValues) {
  Completions().clear();
  cmdSystem->ArgCompletion("dir ", [](const char* c) { Completions().push_back(c); });
  EXPECT_NE(std::find(Completions().begin(), Completions().end(), "dir maps/"), Completions().end());
  Completions().clear();
  kyCmdArgs args("fs_copyfiles", false);
  fs_copyfiles.GetValueCompleter()(args, [](const char* c) { Completions().push_back(c); });
  EXPECT_EQ(Completions(), (std::vector<std::string>{"fs_copyfiles 0", "fs_copyfiles 1", "fs_copyfiles 2",
                                                     "fs_copyfiles 3", "fs_copyfiles 4", "fs_copyfiles 5"}));
}

}  // namespace

// The file system over plain files: relative paths below the base folder and OS paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "tests/support/TestDoubles.h"

namespace {

TEST(FileSystemLocal, OSPathToRelativePath) {
  kyFileSystemLocal fs;
  struct Case {
    const char* path;
    const char* relative;
  } cases[] = {
      {"/home/u/game/base/scripts/a.txt", "scripts/a.txt"},
      {"C:\\game\\base\\maps\\m.map", "maps\\m.map"},
      {"/g/base/pak000.pk4/materials/x.mtr", "materials/x.mtr"},
      {"/g/base/PAK.PK4/a", "a"},
      {"/g/base/.pk4/a", ".pk4/a"},
      {"/g/database/base/x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(fs.OSPathToRelativePath(c.path), c.relative) << c.path;
  }
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
  EXPECT_STREQ(fs.OSPathToRelativePath("/no/game/folder"), "");
  EXPECT_EQ(kyTestEnv::common.warnings.back(), "kyFileSystem::OSPathToRelativePath failed on /no/game/folder");
}

TEST(FileSystemLocal, BuildOSPathJoinsWithSingleSeparators) {
  kyFileSystemLocal fs;
  struct Case {
    const char* base;
    const char* game;
    const char* relative;
    const char* path;
  } cases[] = {
      {"/home/u/.zektcl", "base", "zektconfig.cfg", "/home/u/.zektcl/base/zektconfig.cfg"},
      {"/home/u/.zektcl/", "", "zekt.pid", "/home/u/.zektcl/zekt.pid"},
      {"/home/u/.zektcl//", "", "openurl.sh", "/home/u/.zektcl/openurl.sh"},
      {"C:\\game\\", "base", "maps\\m.map", "C:/game/base/maps/m.map"},
      {"/g", "base", "", "/g/base/"},  // an empty relative path keeps the folder's separator
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(fs.BuildOSPath(c.base, c.game, c.relative), c.path) << c.base << " " << c.game;
  }
}

TEST(FileSystemLocal, OpensRelativePathsBelowTheBaseFolderOnly) {
  char dir[] = "/tmp/zekt_fs_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string base = std::string(dir) + "/base";
  mkdir(base.c_str(), 0755);
  mkdir((base + "/scripts").c_str(), 0755);
  std::string file = base + "/scripts/a.txt";
  FILE* fp = std::fopen(file.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  std::fputs("abcd", fp);
  std::fclose(fp);
  std::string outside = std::string(dir) + "/secret.txt";
  fp = std::fopen(outside.c_str(), "wb");
  std::fputs("x", fp);
  std::fclose(fp);

  kyFileSystemLocal fs;
  fs.SetBasePath((std::string(dir) + "/").c_str());
  kyFile* f = fs.OpenFileReadDefault("scripts/a.txt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Length(), 4);
  EXPECT_STREQ(f->GetName(), "scripts/a.txt");
  EXPECT_EQ(f->GetFullPath(), file);
  char text[8] = {};
  EXPECT_EQ(f->Read(text, 8), 4);
  fs.CloseFile(f);

  for (const char* bad : {"../secret.txt", "scripts/../../secret.txt", "/etc/passwd", "c:/x", "", "scripts"}) {
    EXPECT_EQ(fs.OpenFileReadDefault(bad), nullptr) << bad;
  }
  kyFile* direct = fs.OpenExplicitFileRead(outside.c_str());
  ASSERT_NE(direct, nullptr);
  fs.CloseFile(direct);
  EXPECT_EQ(fs.OpenExplicitFileRead((std::string(dir) + "/none").c_str()), nullptr);

  kyFile_Memory* m = fs.OpenMemoryFile("mem");
  EXPECT_STREQ(m->GetName(), "mem");
  fs.CloseFile(m);
  std::remove(file.c_str());
  std::remove(outside.c_str());
  rmdir((base + "/scripts").c_str());
  rmdir(base.c_str());
  rmdir(dir);
}

}  // namespace

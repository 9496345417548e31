// A dedicated server's start-up against its folders: a long save path used whole and never cut,
// neither in its OS paths nor on the command line; a save path that cannot be written or a base path
// without the marker named in the message; a start without a display that never asks SDL or the X
// server anything.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ZektProcess.h"

namespace {

const std::string zekt = std::string(ZEKT_BIN_DIR) + "/zekt";

// A base path whose game folder holds only the file system's marker.
std::string MarkedBasePath() {
  std::string base = MakeTempDir();
  mkdir((base + "/base").c_str(), 0755);
  std::ofstream(base + "/base/fs.chk") << "";
  return base;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    n++;
  }
  return n;
}

}  // namespace

// A save path past 1023 characters: every file goes below it at its full length. Cut there, the
// lock file's path named a file outside the save folder, which the lock code removed as a
// malformed lock.
TEST(ServerStartup, ALongSavePathIsUsedWholeAndNothingOutsideItIsTouched) {
  const std::string scratch = MakeTempDir();
  std::string outer = scratch;
  for (int i = 0; i < 4; i++) {
    outer += "/" + std::string(200, 'd');
  }
  const std::string save = outer + "/" + std::string(250, 'e') + "/save";
  // The first 1023 characters of the lock file's path end inside the long folder name: a file
  // there stands for the user's data beside the save folder.
  const std::string cut = (save + "/zekt.pid").substr(0, 1023);
  ASSERT_GT(cut.size(), outer.size() + 1);
  ASSERT_EQ(cut.rfind('/'), outer.size());
  ASSERT_EQ(std::system(("mkdir -p '" + outer + "'").c_str()), 0);
  std::ofstream(cut) << "precious user data\n";

  const std::string home = MakeTempDir();
  ZektProcess p({"+set", "net_serverDedicated", "1", "+set", "fs_basepath", MarkedBasePath(), "+set", "fs_savepath",
                 save, "+quit"},
                home, false, zekt, false);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  EXPECT_EQ(Read(cut), "precious user data\n");
  EXPECT_EQ(p.output.find("lock file"), std::string::npos) << p.output;
  EXPECT_TRUE(Exists(save + "/base/zektconfig.cfg")) << p.output;
  EXPECT_FALSE(Exists(save + "/zekt.pid")) << "the lock is released at exit";
  // nothing was written beside the cut-off name
  EXPECT_EQ(std::system(("test \"$(ls -A '" + outer + "' | wc -l)\" = 2").c_str()), 0)
      << "only the save folder's parent and the user's file";
}

// The save path is refused with the system's reason before anything is written into it: a folder
// this user may not write, and a path past the system's limit (of which nothing is made).
TEST(ServerStartup, ASavePathThatCannotBeWrittenSaysWhyAndNamesTheSetting) {
  const std::string home = MakeTempDir();
  const std::string base = MarkedBasePath();
  chmod(home.c_str(), 0555);
  std::vector<std::string> args = {"+set", "net_serverDedicated", "1", "+set", "fs_basepath", base, "+quit"};
  std::string exe = zekt;
  if (geteuid() == 0) {
    // the super-user writes anywhere: the engine runs as nobody here
    chmod(base.c_str(), 0755);
    chmod((base + "/base").c_str(), 0755);
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", zekt});
    exe = "/usr/bin/setpriv";
  }
  // a home folder past the system's limit gives a save path past it
  const std::string scratch = MakeTempDir();
  std::string tooLong = scratch;
  while (tooLong.size() < 5000) {
    tooLong += "/" + std::string(200, 'x');
  }
  struct Case {
    std::vector<std::string> args;
    std::string exe;
    std::string home;
    const char* why;
  } cases[] = {
      {args, exe, home, "Permission denied"},
      {{"+set", "net_serverDedicated", "1", "+set", "fs_basepath", base, "+quit"}, zekt, tooLong, "File name too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ZektProcess p(c.args, c.home, false, c.exe, false);
    EXPECT_EQ(p.Wait(), 1) << p.output;
    const std::string message = std::string("FATAL ERROR: The save path can't be created or written: ") + c.why +
                                ". Set fs_savepath to a folder this user can write; it is " + c.home + "/.zektcl\n";
    // a message past the printing's limit is cut at its end
    EXPECT_NE(p.output.find(message.substr(0, 4000)), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("No such file or directory"), std::string::npos) << p.output;
  }
  chmod(home.c_str(), 0755);
  EXPECT_FALSE(Exists(home + "/.zektcl"));
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + scratch + "')\"").c_str()), 0) << "nothing made of the long path";
}

// A setting too long for its command line group is not cut to another value: the group is
// ignored whole and said so, and the save path stays the default one.
TEST(ServerStartup, ACommandLineValueTooLongForItsGroupIsIgnoredWhole) {
  const std::string scratch = MakeTempDir();
  std::string save = scratch;
  while (save.size() < 3000) {
    save += "/" + std::string(200, 's');
  }
  const std::string home = MakeTempDir();
  ZektProcess p({"+set", "net_serverDedicated", "1", "+set", "fs_basepath", MarkedBasePath(), "+set", "fs_savepath",
                 save, "+quit"},
                home, false, zekt, false);
  EXPECT_EQ(p.Wait(), 0) << p.output;
  EXPECT_NE(p.output.find("command line group 'set' is longer than 2047 characters, ignoring it\n"),
            std::string::npos)
      << p.output;
  EXPECT_TRUE(Exists(home + "/.zektcl/base/zektconfig.cfg")) << p.output;
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + scratch + "')\"").c_str()), 0) << "no folder of a cut path";
}

TEST(ServerStartup, ABasePathWithoutTheMarkerIsNamedWithItsSetting) {
  const std::string base = MakeTempDir();
  ZektProcess p({"+set", "net_serverDedicated", "1", "+set", "fs_basepath", base, "+quit"}, MakeTempDir(), false,
                zekt, false);
  EXPECT_EQ(p.Wait(), 1) << p.output;
  EXPECT_NE(p.output.find("FATAL ERROR: Couldn't load fs.chk: no folder or pack of the search path holds it. Set "
                          "fs_basepath to the folder that holds \"base\"; the base path looked in is " +
                          base + "\n"),
            std::string::npos)
      << p.output;
}

// A first start (no configuration yet, so the machine is measured) without a display: nothing of
// the window layer speaks, and the machine is described once.
TEST(ServerStartup, ADedicatedServerWithoutADisplayNeverAsksForOne) {
  const char* display = getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  ZektProcess p({"+set", "net_serverDedicated", "1", "+quit"}, MakeTempDir(), false);
  if (display) {
    setenv("DISPLAY", saved.c_str(), 1);
  }
  EXPECT_EQ(p.Wait(), 0) << p.output;
  std::string lower = p.output;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"sdl", "x display", "window"}) {
    EXPECT_EQ(lower.find(word), std::string::npos) << word << "\n" << p.output;
  }
  EXPECT_EQ(Count(p.output, "Detected\n"), 1) << p.output;
  EXPECT_EQ(Count(p.output, "This system qualifies for "), 1) << p.output;
  EXPECT_NE(p.output.find("\n64 MB Video Memory\n"), std::string::npos) << p.output;
}

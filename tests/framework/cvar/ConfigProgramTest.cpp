// The zekt program's configuration files across runs: the exec order at start-up, the managed
// files written on the first run, kept when nothing changed and rewritten after a change.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string binDir = ZEKT_BIN_DIR;
const char* const header =
    "// *********************************************************\n"
    "// This file is managed by ZEKT and will be overwritten\n"
    "// Any custom commands or bindings should be put into 'autoexec.cfg'\n"
    "// in the same folder as this file\n"
    "// *********************************************************\n\n";

struct ZektRun {
  int status;
  std::string output;
};

// Runs a dedicated server with the extra arguments and input from /dev/null.
ZektRun RunZekt(const std::string& home, const std::string& extra, const std::string& shellPrefix = "") {
  std::string command = "cd " + binDir + " && " + shellPrefix + "HOME=" + home +
                        " ./zekt +set net_serverDedicated 1 " + extra + " +quit </dev/null 2>&1";
  ZektRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    run.output.append(buffer, n);
  }
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A replacing write always makes a new file, so an unchanged inode means no write happened.
ino_t Inode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ConfigProgram : public ::testing::Test {
protected:
  void SetUp() override {
    char path[] = "/tmp/zektcfgXXXXXX";
    home = mkdtemp(path);
    base = home + "/.zektcl/base/";
    std::system(("mkdir -p " + base).c_str());
    std::ofstream(base + "fs.chk") << "";
  }
  void TearDown() override { std::system(("rm -rf " + home).c_str()); }
  std::string home;
  std::string base;
};

}  // namespace

TEST_F(ConfigProgram, ManagedFilesAreWrittenOnceAndAgainOnlyAfterAChange) {
  ZektRun first = RunZekt(home, "");
  ASSERT_EQ(first.status, 0) << first.output;
  std::string config = Read(base + "zektconfig.cfg");
  EXPECT_EQ(config.rfind(header, 0), 0u);
  EXPECT_NE(config.find("\nseta com_machineSpec \"0\"\n"), std::string::npos) << config;
  EXPECT_EQ(Read(base + "zektbinds.cfg"), std::string(header) + "unbindall\n");
  ino_t configFile = Inode(base + "zektconfig.cfg");
  ino_t bindsFile = Inode(base + "zektbinds.cfg");

  ZektRun second = RunZekt(home, "");
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.output.find("Detected"), std::string::npos);
  EXPECT_EQ(Inode(base + "zektconfig.cfg"), configFile);
  EXPECT_EQ(Inode(base + "zektbinds.cfg"), bindsFile);

  ZektRun third = RunZekt(home, "+seta com_purgeAll 1");
  ASSERT_EQ(third.status, 0) << third.output;
  EXPECT_NE(Inode(base + "zektconfig.cfg"), configFile);
  EXPECT_NE(Inode(base + "zektbinds.cfg"), bindsFile);
  EXPECT_NE(Read(base + "zektconfig.cfg").find("\nseta com_purgeAll \"1\"\n"), std::string::npos);
}

TEST_F(ConfigProgram, StartUpExecsTheFilesInOrderAndSafeSkipsThem) {
  std::system(("mkdir -p " + base).c_str());
  std::ofstream(base + "autoexec.cfg") << "echo autoexec ran\n";
  std::ofstream(base + "zektconfig.cfg") << "seta com_machineSpec 1\n";
  ZektRun run = RunZekt(home, "");
  ASSERT_EQ(run.status, 0) << run.output;
  const char* order[] = {"execing 'zektconfig.cfg'\n", "couldn't exec 'localization/english/defaultbinds.cfg'\n",
                         "couldn't exec 'zektbinds.cfg'\n", "execing 'autoexec.cfg'\n", "autoexec ran \n",
                         "------------- Initialized in "};
  size_t at = 0;
  for (const char* text : order) {
    size_t found = run.output.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << text << "\n" << run.output;
    at = found;
  }

  ZektRun safe = RunZekt(home, "+safe");
  ASSERT_EQ(safe.status, 0) << safe.output;
  for (const char* file : {"zektconfig.cfg", "defaultbinds.cfg", "zektbinds.cfg", "autoexec"}) {
    EXPECT_EQ(safe.output.find(file), std::string::npos) << file << "\n" << safe.output;
  }
  // Without video card names the device-settings line stays out.
  EXPECT_EQ(safe.output.find("Vendor:"), std::string::npos);
}

TEST_F(ConfigProgram, SavedTextOrArgumentsNeverRunAsCommands) {
  // A language value holding ';' once ended every later start; arguments with a quote and ';' ran
  // the text after it. Each start must reach the end of its configuration instead.
  std::system(("mkdir -p " + base).c_str());
  std::ofstream(base + "zektconfig.cfg") << "seta sys_lang \"english; echo injected0; quit; \"\n";
  std::ofstream(base + "autoexec.cfg") << "echo autoexec ran\n";
  ZektRun run = RunZekt(home, "+set rel_q 'a\"b;echo injected1' +echo 'x\"y;echo injected2' +echo done");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("\ninjected"), std::string::npos) << run.output;
  for (const char* text : {"WARNING: sys_lang \"english; echo injected0; quit; \" is not a language name",
                           "autoexec ran \n", "\nx\"y;echo injected2 \n", "\ndone \n"}) {
    EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
  }
}

TEST_F(ConfigProgram, AFileSizeLimitFailsTheWriteWithItsReasonAndLeavesNothingBehind) {
  // The configuration grows past a 1 KiB file-size limit: the write must fail and say why, the
  // process must still quit normally (status 0), and no temporary file or lock may stay.
  std::system(("mkdir -p " + base).c_str());
  std::string pad(200, 'x');
  std::ofstream autoexec(base + "autoexec.cfg");
  for (int i = 0; i < 40; i++) {
    autoexec << "seta rel_pad" << i << " \"" << pad << "\"\n";
  }
  autoexec.close();
  ZektRun run = RunZekt(home, "", "ulimit -f 1; ");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Couldn't write zektconfig.cfg: File too large.\n"), std::string::npos) << run.output;
  struct stat st;
  EXPECT_NE(stat((base + "zektconfig.cfg.tmp").c_str(), &st), 0);
  EXPECT_NE(stat((home + "/.zektcl/zekt.pid").c_str(), &st), 0);
}

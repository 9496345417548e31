// Platform file functions: the pid lock record is trusted only when its length and digits check out;
// listing, copying, the default base path and URLs handed to the script.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/containers/StrList.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CVarSystemLocal.h"
#include "platform/linux/PlatformLocal.h"
#include "tests/support/TestDoubles.h"

namespace {
// Writes by size, not up to a terminator, since the records contain zero bytes. The caller removes
// the file.
std::string WriteTemp(const std::string& bytes) {
  char path[] = "/tmp/zektpidXXXXXX";
  int fd = mkstemp(path);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return path;
}
}  // namespace

TEST(PidRecord, OnlyALengthMatchedRecordOfDigitsIsAccepted) {
  struct Case {
    std::string bytes;
    const char* pid;  // null: refused
  };
  // A record is a four-byte length, low byte first, followed by that many digits. The literals are
  // split because an octal escape would take in the digits after it: "\01234" would start with the
  // single character \012. The explicit sizes keep the zero bytes from ending the string early.
  const Case cases[] = {
      {std::string("\x04\0\0\0" "1234", 8), "1234"},
      {std::string("\x05\0\0\0" "1234", 8), nullptr},            // length beyond the file
      {std::string("\x03\0\0\0" "1234", 8), nullptr},            // trailing bytes
      {std::string("\x04\0\0\0" "12/4", 8), nullptr},            // not digits
      {std::string("\x04\0\0\0" "../1", 8), nullptr},            // a path in disguise
      {std::string("\xff\xff\xff\x7f" "1", 5), nullptr},         // huge length
      {std::string("\x0b\0\0\0" "12345678901", 15), nullptr},    // too many digits
      {std::string("\x00\0\0", 3), nullptr},                     // shorter than its header
  };
  for (const Case& c : cases) {
    std::string path = WriteTemp(c.bytes);
    // Eleven digits and a terminator would fit in these 16 bytes, so the "too many digits" case is
    // refused for its length, not for lack of room.
    char pid[16] = "unset";
    bool ok = Sys_ReadPidRecord(path.c_str(), pid, sizeof(pid));
    if (c.pid) {
      EXPECT_TRUE(ok);
      EXPECT_STREQ(pid, c.pid);
    } else {
      EXPECT_FALSE(ok) << "case of " << c.bytes.size() << " bytes";
    }
    unlink(path.c_str());
  }
}

namespace {

// Forks an engine-like process that, on a byte from go, tries to take the save folder's lock and
// answers '1' (held) or '0' (refused) on its result pipe; it keeps the lock until release closes.
pid_t StartLockTaker(int goRead, int releaseRead, int resultWrite, int closeInChild) {
  pid_t pid = fork();
  if (pid != 0) {
    return pid;
  }
  // The child inherits the write end of the release pipe. If it kept that copy open, its own read
  // below would never see the end of the pipe and it would never exit.
  close(closeInChild);
  common = &kyTestEnv::common;
  char c;
  if (read(goRead, &c, 1) != 1) {
    // _exit, here and below, skips the exit handlers and buffered output that the child copied
    // from the test process.
    _exit(2);
  }
  char answer = '1';
  try {
    Sys_CreatePidFile();
  } catch (const kyException&) {
    answer = '0';
  }
  if (write(resultWrite, &answer, 1) != 1) {
    _exit(2);
  }
  // The process has to stay alive while the other one tries, since a lock whose owner had already
  // gone would prove nothing. The read returns 0 once every write end of the pipe is closed.
  while (read(releaseRead, &c, 1) > 0) {
  }
  _exit(0);
}

}  // namespace

TEST(PidLock, TwoEnginesStartingTogetherNeverBothHoldTheLock) {
  kyCommon* const realCommon = common;
  kyFakeCVarSystem cvars;
  kyCVarSystem* const realCVars = cvarSystem;
  cvarSystem = &cvars;
  int bothHeld = 0, noneHeld = 0;
  for (int round = 0; round < 100; round++) {
    char dir[] = "/tmp/zektlockXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Set before the forks, so both children inherit the same save folder through their copy of
    // cvars.
    cvars.Set("fs_savepath", dir);
    int go[2], release[2], result[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(release), 0);
    ASSERT_EQ(pipe(result), 0);
    const pid_t a = StartLockTaker(go[0], release[0], result[1], release[1]);
    const pid_t b = StartLockTaker(go[0], release[0], result[1], release[1]);
    // With the parent's write end closed, the reads below return 0 if both children die without
    // answering, where they would otherwise block forever.
    close(result[1]);
    // One byte for each child, since each reads exactly one. Both are already forked, so this
    // single write lets them go at nearly the same moment.
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    char answers[2] = {};
    // Read one byte at a time, because a pipe may deliver the two answers separately. Their order
    // doesn't matter; only the number of '1' answers is used.
    ASSERT_EQ(read(result[0], answers, 1), 1);
    ASSERT_EQ(read(result[0], answers + 1, 1), 1);
    // Only after both answers are in: released earlier, the first holder could exit before the
    // second had tried.
    close(release[1]);
    close(release[0]);
    close(go[1]);
    close(go[0]);
    close(result[0]);
    waitpid(a, nullptr, 0);
    waitpid(b, nullptr, 0);
    const int held = (answers[0] == '1') + (answers[1] == '1');
    bothHeld += held == 2;
    noneHeld += held == 0;
    // The doubled slash names the same file as a single one.
    const std::string lock = std::string(dir) + "//zekt.pid";
    unlink(lock.c_str());
    EXPECT_EQ(rmdir(dir), 0) << "only the lock file is left behind";
  }
  // The totals are checked only after the globals are back, so a failed expectation can't leave
  // later tests with a pointer to the local cvars.
  cvarSystem = realCVars;
  common = realCommon;
  EXPECT_EQ(bothHeld, 0);
  EXPECT_EQ(noneHeld, 0);
}

TEST(PidLock, AFailedWriteLeavesNoFileAndSaysWhy) {
  kyCommon* const realCommon = common;
  kyFakeCVarSystem cvars;
  kyCVarSystem* const realCVars = cvarSystem;
  cvarSystem = &cvars;
  common = &kyTestEnv::common;
  cvars.Set("fs_savepath", "/nonexistent-zekt-folder");
  try {
    Sys_CreatePidFile();
    ADD_FAILURE() << "a lock in a missing folder cannot be taken";
  } catch (const kyException&) {
  }
  // Restored before the ASSERT below, which returns from the test at once when it fails. The
  // ASSERT itself guards back(), which must not be called on an empty list.
  cvarSystem = realCVars;
  common = realCommon;
  ASSERT_FALSE(kyTestEnv::common.errors.empty());
  EXPECT_EQ(kyTestEnv::common.errors.back(),
            "Failed to create the pid file /nonexistent-zekt-folder/zekt.pid: No such file or directory");
}

TEST(ListFiles, ExtensionMatchIgnoresCaseAndSkipsDirectories) {
  char dir[] = "/tmp/zektlsXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string base = dir;
  for (const char* name : {"a.CFG", "b.cfg", "c.cfgx", "d.fg"}) {
    FILE* f = fopen((base + "/" + name).c_str(), "w");
    fclose(f);
  }
  // A directory whose name ends in the wanted extension must not be counted as a file.
  mkdir((base + "/sub.cfg").c_str(), 0755);
  kyStrList list;
  EXPECT_EQ(Sys_ListFiles(dir, ".cfg", list), 2);
  // Directory order is up to the file system, so the list is sorted before it is indexed.
  list.SortNoCase();
  EXPECT_STREQ(list[0].c_str(), "a.CFG");
  EXPECT_STREQ(list[1].c_str(), "b.cfg");
  // The extension "/" asks for directories instead of files. A count of 3 also shows that the two
  // names from the call before are not added in.
  EXPECT_EQ(Sys_ListFiles(dir, "/", list), 3) << "\".\", \"..\" and sub.cfg";
  EXPECT_EQ(Sys_ListFiles((base + "/missing").c_str(), ".cfg", list), -1);
  for (const char* name : {"a.CFG", "b.cfg", "c.cfgx", "d.fg"}) {
    unlink((base + "/" + name).c_str());
  }
  rmdir((base + "/sub.cfg").c_str());
  rmdir(dir);
}

TEST(CopyFile, CopiesEveryByteAndRefusesToOverwriteUnlessAsked) {
  char dir[] = "/tmp/zektcpXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string src = std::string(dir) + "/src", dst = std::string(dir) + "/dst";
  std::string data(20000, '\0');
  for (size_t i = 0; i < data.size(); i++) {
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, zero and
    // newline among them, so a copy that treated the data as text would show.
    data[i] = static_cast<char>(i * 7 + 3);
  }
  FILE* f = fopen(src.c_str(), "wb");
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  EXPECT_TRUE(Sys_CopyFile(src.c_str(), dst.c_str(), false));
  // Larger than the source, so a copy with extra bytes at its end would be read and found unequal.
  // The string is then cut to the count that fread returns.
  std::string copy(30000, '\0');
  f = fopen(dst.c_str(), "rb");
  copy.resize(fread(&copy[0], 1, copy.size(), f));
  fclose(f);
  EXPECT_EQ(copy, data);
  EXPECT_FALSE(Sys_CopyFile(src.c_str(), dst.c_str(), false));
  EXPECT_TRUE(Sys_CopyFile(src.c_str(), dst.c_str(), true));
  EXPECT_FALSE(Sys_CopyFile((src + "missing").c_str(), (dst + "2").c_str(), false));
  unlink(src.c_str());
  unlink(dst.c_str());
  rmdir(dir);
}

// The working directory is taken at any length (a cut one would be another folder); without a
// "base" folder in it the message names it.
TEST(DefaultBasePath, WorkingDirectoryWithABaseFolderIsUsedWhenTheProgramFolderHasNone) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  char dir[] = "/tmp/zektbaseXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // Each component stays below the usual 255-byte limit for a name, while the whole path passes
  // 400 characters, enough to overrun a short path buffer.
  const std::string deep = std::string(dir) + "/" + std::string(200, 'w') + "/" + std::string(200, 'w');
  ASSERT_EQ(std::system(("mkdir -p " + deep + "/base " + dir + "/bare").c_str()), 0);
  kyCommon* realCommon = common;
  common = &kyTestEnv::common;
  for (const std::string& folder : {std::string(dir) + "/bare", deep}) {
    ASSERT_EQ(chdir(folder.c_str()), 0);
    // Cleared on each pass, so the message that is checked belongs to this folder.
    kyTestEnv::common.printed.clear();
    std::string found = Sys_DefaultBasePath();
    std::string printed = kyTestEnv::common.printed;
    // Go back before checking, so that the clean-up and later tests don't run from a folder about
    // to be deleted.
    ASSERT_EQ(chdir(cwd), 0);
    if (folder == deep) {
      EXPECT_EQ(found, deep);
    } else {
      EXPECT_EQ(found, "/usr/local/games/zekt");
      EXPECT_NE(printed.find("no 'base' directory in current directory " + folder + ", skipping\n"),
                std::string::npos)
          << printed;
    }
  }
  common = realCommon;
  std::system((std::string("rm -rf ") + dir).c_str());
}

TEST(OpenURL, TheURLReachesTheScriptAsItsOneArgumentUnchanged) {
  char dir[] = "/tmp/zekturlXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string save = dir;
  std::string out = save + "/out";
  {
    std::ofstream script(save + "/openurl.sh");
    // The script writes its argument count and first argument to a temporary name and then renames
    // it. A rename within one folder is atomic, so the polling loop can't read a half-written
    // file.
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out
           << "'\n";
  }
  cvarSystemLocal.SetCVarString("fs_savepath", dir);
  // A shell that parsed this text would end the quote, split at the semicolon or run the
  // substitutions; any of these would change the recorded argument or the count of 1.
  const char* url = "http://example.invalid/a'b;c $(x) `y`";
  Sys_OpenURL(url, false);
  std::string got;
  // The script runs in a process of its own, so the result is polled for up to five seconds (500
  // tries of 10 ms).
  for (int i = 0; i < 500 && got.empty(); i++) {
    usleep(10 * 1000);
    std::ifstream in(out);
    std::getline(in, got);
  }
  EXPECT_EQ(got, std::string("1|") + url);
  cvarSystemLocal.Shutdown();
  unlink(out.c_str());
  unlink((save + "/openurl.sh").c_str());
  rmdir(dir);
}

namespace {
// Waits up to five seconds for a file to appear and returns its lines.
std::vector<std::string> WaitForLines(const std::string& path) {
  std::vector<std::string> lines;
  for (int i = 0; i < 500; i++) {
    // The first successful open is taken as the complete file, so the writer must rename a
    // finished file into place. After a timeout the result is empty.
    std::ifstream in(path);
    if (in) {
      for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
      }
      return lines;
    }
    usleep(10 * 1000);
  }
  return lines;
}
}  // namespace

TEST(StartProcess, ArgumentsWithBlanksAndQuotesReachTheProgramWithNoShell) {
  char dir[] = "/tmp/zektexecXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = dir;
  const std::string out = folder + "/out";
  const std::string program = folder + "/my program.sh";  // a path with a blank is one path
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out
           << "'\n";
  }
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const std::string pwned = folder + "/pwned";
  // If a shell ever expanded this argument, the pwned file would appear; passed on as it is, it
  // comes back as the last recorded line.
  const std::string injection = "$(touch " + pwned + "); touch " + pwned;
  // The list ends with a null pointer and leaves out the program's own name, so the script counts
  // 3 arguments.
  const char* args[] = {"a b", "it's \"quoted\"", injection.c_str(), nullptr};
  Sys_StartProcess(program.c_str(), args, false);
  const std::vector<std::string> lines = WaitForLines(out);
  EXPECT_EQ(lines, (std::vector<std::string>{"3", "a b", "it's \"quoted\"", injection}));
  // Meaningful only after WaitForLines, when the script has already run with the argument.
  EXPECT_NE(access(pwned.c_str(), F_OK), 0);
  // Removed so that the same path can show, further down, that plain.sh never ran.
  unlink(out.c_str());

  // A program without its execute bit is not given one: it just fails to start.
  const std::string plain = folder + "/plain.sh";
  {
    std::ofstream script(plain);
    script << "#!/bin/sh\ntouch '" << out << "'\n";
  }
  ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
  Sys_Exec(plain.c_str(), nullptr, true);
  struct stat st;
  ASSERT_EQ(stat(plain.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_NE(access(out.c_str(), F_OK), 0);

  unlink(plain.c_str());
  unlink(program.c_str());
  rmdir(dir);
}

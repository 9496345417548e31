// The zekt program run as a child process by the program tests: its output collected from one
// pipe, its input a pipe or /dev/null.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ScratchDir.h"

// A running zekt: stdout and stderr together in one pipe; stdin a pipe or /dev/null.
class ZektProcess {
public:
  ZektProcess(const std::vector<std::string>& args, const std::string& home, bool stdinPipe,
              const std::string& exe = std::string(ZEKT_BIN_DIR) + "/zekt", bool marker = true,
              const std::vector<std::pair<std::string, std::string>>& env = {}) {
    // the file system starts only where it finds its marker: here in the save path
    if (marker) {
      mkdir((home + "/.zektcl").c_str(), 0755);
      mkdir((home + "/.zektcl/base").c_str(), 0755);
      std::ofstream(home + "/.zektcl/base/fs.chk") << "";
    }
    int out[2];
    int in[2] = {-1, -1};
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    if (stdinPipe) {
      EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    }
    pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      if (stdinPipe) {
        dup2(in[0], STDIN_FILENO);
      } else {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
      }
      setenv("HOME", home.c_str(), 1);
      for (const auto& e : env) {
        setenv(e.first.c_str(), e.second.c_str(), 1);
      }
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(exe.c_str()));
      for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
      }
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(126);
    }
    close(out[1]);
    outFd = out[0];
    if (stdinPipe) {
      close(in[0]);
      inFd = in[1];
    }
  }
  ~ZektProcess() {
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      Wait();
    }
    if (inFd >= 0) close(inFd);
    if (outFd >= 0) close(outFd);
  }

  // Reads output until the text appears at or after from (true) or the process ends or time runs
  // out (false).
  bool WaitFor(const std::string& text, int timeoutMs = 60000, size_t from = 0) {
    auto start = std::chrono::steady_clock::now();
    while (output.find(text, from) == std::string::npos) {
      int left = timeoutMs - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - start)
                                                   .count());
      if (left <= 0 || !ReadSome(left)) {
        return output.find(text, from) != std::string::npos;
      }
    }
    return true;
  }

  void Send(const std::string& text) { ASSERT_EQ(write(inFd, text.data(), text.size()), (ssize_t)text.size()); }
  void CloseInput() {
    close(inFd);
    inFd = -1;
  }
  void Signal(int sig) { kill(pid, sig); }

  // Reads to the end of the output and returns the exit status (128 + n for a signal).
  int Wait() {
    while (ReadSome(60000)) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    exited = true;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }

  std::string output;
  pid_t pid = -1;

private:
  bool ReadSome(int timeoutMs) {
    struct pollfd p = {outFd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) {
      return false;
    }
    char buffer[4096];
    ssize_t n = read(outFd, buffer, sizeof(buffer));
    if (n <= 0) {
      return false;
    }
    output.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int outFd = -1;
  int inFd = -1;
  bool exited = false;
};


// A fresh folder under /tmp, removed when the test program ends.
inline std::string MakeTempDir() { return kyScratchDirForRun("zektrun"); }

// Standard output of a shell command.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    return out;
  }
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    out.append(buffer, n);
  }
  pclose(pipe);
  return out;
}

#ifdef ZEKT_SOURCE_DIR
// A fresh base folder holding the sample game's data packed as the scripts pack it, in
// "base/pak000.pk4".
inline std::string SamplePackBase() {
  const std::string base = MakeTempDir();
  const std::string command = "ZEKT_MKCM=" + std::string(ZEKT_BIN_DIR) + "/mkcm bash " + std::string(ZEKT_SOURCE_DIR) +
                              "/scripts/make_base_pack.sh " +
                              ZEKT_SOURCE_DIR + "/samplegame/data " + base + "/base/pak000.pk4";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return base;
}
#endif

// Every text appears, in this order.
inline void ExpectInOrder(const std::string& output, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    size_t found = output.find(t, at);
    ASSERT_NE(found, std::string::npos) << "missing (in order): \"" << t << "\"\n--- output ---\n" << output;
    at = found + t.size();
  }
}

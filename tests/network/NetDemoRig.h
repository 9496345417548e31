// What the network demo process tests share: the demo folder of a home, and a client of the
// sample game without drawing or sound that logs every applied snapshot.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/NetRig.h"

inline std::string DemoDir(const std::string& home) { return home + "/.zektcl/base/demos/"; }

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline void StopProcess(ZektProcess& p) {
  p.Signal(SIGTERM);
  p.Wait();
}

// A client without drawing or sound in the given home, with the sample game logging snapshots.
inline std::unique_ptr<ZektProcess> StartPlayer(const std::string& base, const std::string& home,
                                                const std::vector<std::string>& extra) {
  std::vector<std::string> args = {"+set", "fs_basepath", base, "+set", "com_skipRenderer", "1", "+set",
                                   "s_noSound", "1", "+set", "sg_logSnapshots", "1"};
  args.insert(args.end(), extra.begin(), extra.end());
  return std::make_unique<ZektProcess>(args, home, true);
}

// Runs the demo readers' fuzz entry over files a run recorded, each given with its kind byte (0
// ".ndm", 1 ".kff", 2 ".jsd"); its output, which ends with the count of inputs it ran.
inline std::string FuzzRecordedFiles(const std::string& home, const std::vector<std::pair<int, std::string>>& files) {
  const std::string corpus = MakeTempDir();
  for (const auto& f : files) {
    std::ifstream in(DemoDir(home) + f.second, std::ios::binary);
    std::ofstream out(corpus + "/" + f.second, std::ios::binary);
    out.put(static_cast<char>(f.first));
    out << in.rdbuf();
  }
  return CommandOutput(std::string(ZEKT_BIN_DIR) + "/fuzz_netdemo " + corpus + " 2>&1; echo exit=$?");
}

// What the network demo process tests share: the demo folder of a home, and a client of the
// sample game without drawing or sound that logs every applied snapshot.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <memory>
#include <string>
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

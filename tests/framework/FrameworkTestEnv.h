// Runs the real command and cvar systems in a test, with everything the common object prints
// collected in one string.
#pragma once

#include <string>
#include <vector>

#include "framework/commands/CVarSystemLocal.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/common/CommonLocal.h"

class kyFrameworkTestEnv {
public:
  kyFrameworkTestEnv() {
    cmdSystemLocal.Init();
    cvarSystemLocal.Init();
    printed().clear();
    commonLocal.BeginRedirect(buffer, sizeof(buffer), 0, Flush);
  }
  ~kyFrameworkTestEnv() {
    commonLocal.EndRedirect();
    cmdSystemLocal.ExecuteCommandBuffer(false);
    // Static records must not point at live records the shutdown below deletes.
    for (kyCVar* c : used) {
      c->record = c;
    }
    cvarSystemLocal.Shutdown();
    cmdSystemLocal.Shutdown();
  }
  // Everything printed so far, then forgets it.
  std::string Take() {
    commonLocal.EndRedirect();
    std::string out = printed();
    printed().clear();
    commonLocal.BeginRedirect(buffer, sizeof(buffer), 0, Flush);
    return out;
  }
  // Registers a static record for this test only.
  void Use(kyCVar& cvar) {
    cvarSystemLocal.Register(&cvar);
    used.push_back(&cvar);
  }
  void Run(const char* text) {
    cmdSystemLocal.BufferCommandText(CMD_EXEC_APPEND, text);
    cmdSystemLocal.ExecuteCommandBuffer(true);
  }

private:
  static std::string& printed() {
    static std::string text;
    return text;
  }
  static void Flush(int, const char* text) { printed() += text; }
  char buffer[8192];
  std::vector<kyCVar*> used;
};

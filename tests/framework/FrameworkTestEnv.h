// Runs the real command and cvar systems in a test, with everything the common object prints
// collected in one string.
#pragma once

#include <string>

#include "framework/CVarSystemLocal.h"
#include "framework/CmdSystemLocal.h"
#include "framework/CommonLocal.h"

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
};

// What the front-end tests stand on: the real cvar and command systems, and the recording common
// so errors and fatal errors throw instead of ending the program.
#pragma once

#include <initializer_list>

#include "corelib/host/Common.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/TestDoubles.h"

class kyFrontEndTestEnv {
public:
  explicit kyFrontEndTestEnv(std::initializer_list<kyCVar*> cvars = {}) : savedCommon(common) {
    for (kyCVar* cvar : cvars) {
      env.Use(*cvar);
    }
    common = &kyTestEnv::common;
    kyTestEnv::common.Clear();
  }
  ~kyFrontEndTestEnv() { common = savedCommon; }
  kyFrontEndTestEnv(const kyFrontEndTestEnv&) = delete;
  kyFrontEndTestEnv& operator=(const kyFrontEndTestEnv&) = delete;

  kyFrameworkTestEnv env;
  kyRecordingCommon& recorded = kyTestEnv::common;

private:
  kyCommon* savedCommon;
};

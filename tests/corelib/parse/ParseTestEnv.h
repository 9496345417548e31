// Shared set-up of the parse tests: a memory file system bound to the library frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

// The memory file system of the parse tests; ParseTest binds it for each test.
kyMemoryFileSystem& ParseFiles();

// Binds the memory file system (emptied) for the test and the fake one again afterwards.
class ParseTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};

// The errors, warnings and prints recorded so far.
inline const std::vector<std::string>& Errors() { return kyTestEnv::common.errors; }
inline const std::vector<std::string>& Warnings() { return kyTestEnv::common.warnings; }
inline const std::string& Printed() { return kyTestEnv::common.printed; }

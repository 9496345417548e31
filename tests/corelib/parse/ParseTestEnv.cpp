// Shared set-up of the parse tests.
#include <gtest/gtest.h>

#include "tests/corelib/parse/ParseTestEnv.h"

// Holds the one memory file system in a function-local static and binds it afresh around each
// test.
kyMemoryFileSystem& ParseFiles() {
  static kyMemoryFileSystem files;
  return files;
}

void ParseTest::SetUp() {
  ParseFiles().Clear();
  kyLib::fileSystem = &ParseFiles();
}

void ParseTest::TearDown() { kyLib::fileSystem = &kyTestEnv::fileSystem; }

// The shader-compiler runtime loader against the stand-in runtime and its failure variants.
#include <gtest/gtest.h>

#include <string>

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/CgLoader.h"
#include "tests/support/TestDoubles.h"

namespace {

class ModulePathFileSystem : public kyFileSystem {
public:
  void FindDLL(const char* name, char dllPath[256], bool, bool) override {
    lastName = name;
    snprintf(dllPath, 256, "%s", path.c_str());
  }
  std::string path;
  std::string lastName;
};

class CgLoader : public ::testing::Test {
protected:
  void SetUp() override {
    savedCommon = common;
    savedFiles = fileSystem;
    common = &kyTestEnv::common;
  }
  void TearDown() override {
    R_ShutdownCg();
    common = savedCommon;
    fileSystem = savedFiles;
  }
  kyCommon* savedCommon = nullptr;
  kyFileSystem* savedFiles = nullptr;
  ModulePathFileSystem files;
};

}  // namespace

TEST_F(CgLoader, LoadsTheRuntimeBesideTheProgramAndReportsItsErrors) {
  // The program's own module search finds bin/libCgx86.so beside the test program.
  ASSERT_TRUE(R_InitCg()) << kyTestEnv::common.printed;
  EXPECT_EQ(kyTestEnv::common.printed, "");
  ASSERT_NE(R_CgContext(), nullptr);

  // The runtime compiles nothing: a program fails through the installed callback.
  CGprogram program = cgCreateProgram(R_CgContext(), CG_SOURCE, "void main() {}", CG_PROFILE_ARBVP1, "main", nullptr);
  EXPECT_EQ(program, nullptr);
  EXPECT_EQ(kyTestEnv::common.printed, "Cg error (1): The compile returned an error.\n");
  ASSERT_NE(cgGetLastListing(R_CgContext()), nullptr);

  kyTestEnv::Reset();
  EXPECT_FALSE(R_InitCg());
  EXPECT_EQ(kyTestEnv::common.printed, "Cg is already initialised\n");
  EXPECT_NE(R_CgContext(), nullptr);  // the first load stays

  R_ShutdownCg();
  EXPECT_EQ(R_CgContext(), nullptr);
  R_ShutdownCg();  // nothing loaded: nothing to do
  kyTestEnv::Reset();
  EXPECT_TRUE(R_InitCg());
}

TEST_F(CgLoader, EachFailureSaysWhyAndAnswersFalse) {
  fileSystem = &files;
  const std::string bin = ZEKT_BIN_DIR;
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"", "couldn't load 'libCg' dynamic library\n"},
      {bin + "/cgkit/absent/libCgx86.so", "couldn't load '" + bin + "/cgkit/absent/libCgx86.so' dynamic library\n"},
      {bin + "/cgkit/nocallback/libCgx86.so", "Couldn't find proc address for: cgSetErrorCallback\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    kyTestEnv::Reset();
    files.path = c.path;
    EXPECT_FALSE(R_InitCg());
    EXPECT_EQ(files.lastName, "libCg");
    EXPECT_EQ(kyTestEnv::common.printed, c.message);
    EXPECT_EQ(R_CgContext(), nullptr);
  }
  // The library that lacked a function stays loaded until shut down.
  kyTestEnv::Reset();
  EXPECT_FALSE(R_InitCg());
  EXPECT_EQ(kyTestEnv::common.printed, "Cg is already initialised\n");
  R_ShutdownCg();
  files.path = bin + "/libCgx86.so";
  EXPECT_TRUE(R_InitCg());
}

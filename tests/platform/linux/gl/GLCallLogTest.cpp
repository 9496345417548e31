// The GL call log: numbered files, one line per call with its arguments rendered by type, the
// frame count-down through r_logFile and the closing line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/FileSystem.h"
#include "platform/linux/gl/GLCallLog.h"
#include "corelib/host/GLTable.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/ScratchDir.h"

extern kyCVar si_version;

namespace {

// Names that "exist" and the folder new files go to.
class LogFolderFileSystem : public kyFileSystem {
public:
  int ReadFile(const char* relativePath, void** buffer, unsigned int* = nullptr, bool = true) override {
    if (buffer) {
      *buffer = nullptr;
    }
    return existing.count(relativePath) ? 10 : -1;
  }
  kyStr RelativePathToOSPath(const char* relativePath, const char* basePath) override {
    lastBase = basePath;
    return (folder + "/" + relativePath).c_str();
  }
  std::set<std::string> existing;
  std::string folder;
  std::string lastBase;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Everything after the two header lines and the empty line behind them.
std::string Body(const std::string& log) {
  size_t end = log.find("\n\n");
  return end == std::string::npos ? "" : log.substr(end + 2);
}

class GLCallLog : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gl.Create()) << gl.Error();
    ASSERT_TRUE(GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr));
    env.Use(r_logFile);
    env.Use(si_version);
    scratch = kyMakeScratchDir("zektglog");
    ASSERT_FALSE(scratch.empty());
    files.folder = scratch;
    saved = fileSystem;
    fileSystem = &files;
  }
  void TearDown() override {
    GLimp_SetCallLog(false);
    fileSystem = saved;
    // The scratch folder, not files.folder, which a test may point elsewhere.
    if (!scratch.empty()) {
      kyRemoveTree(scratch);
    }
    glDriverTable = glTable_t{};
    glActiveTable = glTable_t{};
  }
  kyGLTestContext gl;
  std::string scratch;
  kyFrameworkTestEnv env;
  LogFolderFileSystem files;
  kyFileSystem* saved = nullptr;
};

}  // namespace

TEST_F(GLCallLog, LogsEveryCallForTheCountedFramesAndCloses) {
  files.existing = {"renderlog_0.txt", "renderlog_1.txt"};
  r_logFile.SetInteger(3);
  GLimp_SetCallLog(true);
  ASSERT_TRUE(GLimp_CallLogActive());
  EXPECT_EQ(files.lastBase, "fs_devpath");

  unsigned char pixels[4] = {};
  glActiveTable.glViewport(0, 0, 640, 480);
  glActiveTable.glBlendFunc(1, 0);            // GL_ONE, GL_ZERO print as the first names of 1 and 0
  glActiveTable.glEnable(0x8620);             // not in the name table
  glActiveTable.glBlendFunc(0x8001, 0x8002);  // two unnamed values in one line stay apart
  glActiveTable.glTexEnvi(0x2300, 0x2200, 0x2100);
  glActiveTable.glStencilMask(0xffffffffu);
  glActiveTable.glColorMask(1, 0, 1, 0);
  glActiveTable.glAlphaFunc(0x0204, 0.5f);
  glActiveTable.glTexImage2D(0x0DE1, 0, 32856, 1, 1, 0, 0x1908, 0x1401, pixels);
  glActiveTable.glClear(0x4000);
  glActiveTable.glDepthRange(0.0, 1.0);
  glActiveTable.glGetError();
  glActiveTable.glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glFinish"));

  GLimp_SetCallLog(true);  // frame 1 ends
  EXPECT_EQ(r_logFile.GetInteger(), 2);
  // Switched off in between: calls go straight to the driver, the file stays open.
  GLimp_SetCallLog(false);
  EXPECT_EQ(memcmp(&glActiveTable, &glDriverTable, sizeof(glTable_t)), 0);
  glActiveTable.glFinish();
  GLimp_SetCallLog(true);  // back on: same file, no new header, no frame counted
  EXPECT_EQ(r_logFile.GetInteger(), 2);
  glActiveTable.glFlush();
  GLimp_SetCallLog(true);
  EXPECT_EQ(env.Take(), "");
  GLimp_SetCallLog(true);  // the count reaches 0

  std::string path = files.folder + "/renderlog_2.txt";
  EXPECT_EQ(env.Take(), "closing GL logfile '" + path + "' after 3 frames.\n");
  EXPECT_EQ(r_logFile.GetInteger(), 0);
  EXPECT_FALSE(GLimp_CallLogActive());
  EXPECT_EQ(memcmp(&glActiveTable, &glDriverTable, sizeof(glTable_t)), 0);

  std::string log = ReadAll(path);
  EXPECT_EQ(log.rfind("// ", 0), 0u);
  EXPECT_NE(log.find("\n// " + std::string(si_version.GetString()) + "\n\n"), std::string::npos);
  EXPECT_EQ(Body(log),
            "glViewport 0 0 640 480\n"
            "glBlendFunc GL_TRUE GL_FALSE\n"
            "glEnable 0x8620\n"
            "glBlendFunc 0x8001 0x8002\n"
            "glTexEnvi GL_TEXTURE_ENV GL_TEXTURE_ENV_MODE 8448\n"
            "glStencilMask -1\n"
            "glColorMask Y N Y N\n"
            "glAlphaFunc GL_GREATER 0.5\n"
            "glTexImage2D GL_TEXTURE_2D 0 32856 1 1 0 GL_RGBA GL_UNSIGNED_BYTE 'const GLvoid * pixels'\n"
            "glClear 'GLbitfield mask'\n"
            "glDepthRange 'GLclampd zNear' 'GLclampd zFar'\n"
            "glGetError\n"
            "glXGetProcAddressARB 'const GLubyte * procName'\n"
            "glFlush\n");
  // Closed, so logging again starts a new file at the first free number.
  files.existing.insert("renderlog_2.txt");
  files.existing.erase("renderlog_0.txt");
  r_logFile.SetInteger(1);
  GLimp_SetCallLog(true);
  glActiveTable.glFinish();
  GLimp_SetCallLog(true);
  EXPECT_EQ(Body(ReadAll(files.folder + "/renderlog_0.txt")), "glFinish\n");
}

TEST_F(GLCallLog, ALogThatCannotBeCreatedInstallsNothing) {
  files.folder = "/nonexistent/zekt";
  r_logFile.SetInteger(2);
  GLimp_SetCallLog(true);
  EXPECT_FALSE(GLimp_CallLogActive());
  EXPECT_EQ(memcmp(&glActiveTable, &glDriverTable, sizeof(glTable_t)), 0);
  EXPECT_NE(env.Take().find("couldn't open GL log file '/nonexistent/zekt/renderlog_0.txt'"), std::string::npos);
}

TEST(GLEnumName, FirstNameOfAValueOrRotatingHexTexts) {
  EXPECT_STREQ(GLimp_EnumName(0), "GL_FALSE");
  EXPECT_STREQ(GLimp_EnumName(2), "GL_LINE_LOOP");
  EXPECT_STREQ(GLimp_EnumName(0x806F), "GL_TEXTURE_3D");
  EXPECT_STREQ(GLimp_EnumName(0x8513), "GL_TEXTURE_CUBE_MAP_EXT");
  EXPECT_STREQ(GLimp_EnumName(0x2A02), "GL_POLYGON_OFFSET_LINE");
  const char* first = GLimp_EnumName(0xabc);
  for (int i = 0; i < 7; i++) {
    GLimp_EnumName(0x1000000 + i);
  }
  EXPECT_STREQ(first, "0xabc");  // seven later texts did not overwrite it
  GLimp_EnumName(0xdef);
  EXPECT_STREQ(first, "0xdef");  // the eighth did
}

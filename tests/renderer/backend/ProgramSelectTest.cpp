// Render-program version selection over parsed declarations, and the joints' upload into the
// vertex-program environment through recording entry points.
#include "renderer/backend/ProgramSelect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/host/GLExtTable.h"
#include "corelib/math/JointTransform.h"
#include "renderer/backend/GLState.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/renderer/programs/ProgramsTestEnv.h"

namespace {

// Seven small render programs are loaded before each test, and the tests link them by hand through
// their version pointers. A test then sets the flags in the global rbState.programSelect and
// checks which program RB_SelectProgramVersion ends its walk on. The fixture clears that state
// before and after each test, because it outlives them. The last test leaves selection aside: it
// puts recording functions into glExtTable and follows which environment parameters the joints of
// a surface are written to.
class ProgramSelect : public ProgramsTest {
protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    std::string text;
    for (const char* name : {"trivial", "base", "fallback", "ambient", "skin", "skininstanced", "instanced"}) {
      text += std::string("renderProgram ") + name + " { program vertex arb { v } program fragment arb { f } }\n";
    }
    Load(text, "select.rprog");
    memset(&rbState.programSelect, 0, sizeof(rbState.programSelect));
    // The cleared state has spec level 0, which would send a program with a higher machineSpec to
    // its fallback. 999 lies above each spec set here, so only the test that lowers it sees a
    // fallback.
    rbState.programSelect.specLevel = 999;
  }
  void TearDown() override {
    memset(&rbState.programSelect, 0, sizeof(rbState.programSelect));
    ProgramsTest::TearDown();
  }
  zuDeclRenderProgram* P(const char* name) { return R_FindRenderProgram(name); }
};

TEST_F(ProgramSelect, TheFallBackFollowsTheProgramsOwnMachineSpec) {
  zuDeclRenderProgram* base = P("base");
  base->machineSpec = 2;
  base->versionForFallback = P("fallback");
  P("fallback")->machineSpec = 3;  // its own spec does not send the walk back
  // Level 1 is below the 2 of "base" and takes the fallback, while 2 and 3 meet it. -1 is lower
  // still but keeps "base": a negative level does not count as too low.
  struct Case {
    int specLevel;
    const char* chosen;
  } cases[] = {{1, "fallback"}, {2, "base"}, {3, "base"}, {-1, "base"}};
  for (const Case& c : cases) {
    rbState.programSelect.specLevel = c.specLevel;
    EXPECT_STREQ(RB_SelectProgramVersion(base)->GetName(), c.chosen) << "spec level " << c.specLevel;
  }
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ProgramSelect, SkinningIsTakenBeforeInstancingAndThenItsOwnLinks) {
  zuDeclRenderProgram* base = P("base");
  base->versionForHWSkinning = P("skin");
  base->versionForInstancing = P("instanced");
  P("skin")->versionForInstancing = P("skininstanced");
  rbState.programSelect.instancing = true;
  EXPECT_STREQ(RB_SelectProgramVersion(base)->GetName(), "instanced");
  // With both flags set the walk goes from "base" to "skin" and then along the instancing link of
  // "skin". Instancing first would have ended on "instanced", which has no link to a skinned
  // version.
  rbState.programSelect.hwSkinning = true;
  EXPECT_STREQ(RB_SelectProgramVersion(base)->GetName(), "skininstanced");
  rbState.programSelect.instancing = false;
  EXPECT_STREQ(RB_SelectProgramVersion(base)->GetName(), "skin");
}

TEST_F(ProgramSelect, AVersionCycleWarnsAndDrawsWithTrivial) {
  zuDeclRenderProgram* base = P("base");
  base->versionForAmbientLighting = P("ambient");
  // The two links form a loop, but they are followed only in an ambient pass, so the first
  // selection below stays where it is.
  P("ambient")->versionForAmbientLighting = base;
  EXPECT_STREQ(RB_SelectProgramVersion(base)->GetName(), "base") << "outside an ambient pass";
  rbState.programSelect.ambientPass = true;
  // Nineteen moves leave the walk at "ambient" about to go back to where it started.
  EXPECT_EQ(RB_SelectProgramVersion(base), P("trivial"));
  // The warning names the program the walk began with and the one it was about to move to, here
  // the same.
  EXPECT_NE(Warnings().find("Select render program 'base' to 'base'"), std::string::npos);
}

// The environment size Mesa reports, and every joint parameter written.
struct EnvWrite {
  GLuint first;
  GLsizei count;
};
// Both recording functions append here: a bulk write is one entry with its full count, a single
// write an entry with count 1.
std::vector<EnvWrite> envWrites;
int limitQueries = 0;
void GetProgramiv(GLenum, GLenum pname, GLint* value) {
  limitQueries++;
  *value = pname == GL_MAX_PROGRAM_ENV_PARAMETERS_ARB ? 256 : 0;
}
void EnvParameters(GLenum, GLuint index, GLsizei count, const GLfloat*) { envWrites.push_back({index, count}); }
void EnvParameter(GLenum, GLuint index, const GLfloat*) { envWrites.push_back({index, 1}); }

TEST_F(ProgramSelect, JointsThatDoNotFitTheEnvironmentAreWarnedOnceAndNotUploaded) {
  const glExtTable_t saved = glExtTable;
  glExtTable.glGetProgramivARB = GetProgramiv;
  glExtTable.glProgramEnvParameters4fvEXT = EnvParameters;
  glExtTable.glProgramEnvParameter4fvARB = EnvParameter;
  envWrites.clear();
  rbState.maxEnvParameters = 0;  // a new context: its limit is asked for again
  limitQueries = 0;
  // 384 is the largest joint count tried below, so geo.joints covers each numJoints. The matrices
  // can be zero because the recording functions ignore the values.
  std::vector<kyJointMat> joints(384);
  for (kyJointMat& j : joints) memset(j.mat, 0, sizeof(j.mat));
  triSurface_t geo;
  memset(&geo, 0, sizeof(geo));
  geo.hardSkinning = true;
  geo.joints = joints.data();

  // 74 joints end at parameter 253; 75 would need 256.
  geo.numJoints = 74;
  EXPECT_TRUE(RB_JointsFitEnvironment(&geo));
  RB_SetupSurfaceVertexArrays(&geo);
  EXPECT_TRUE(rbState.programSelect.hardSkinning);
  ASSERT_EQ(envWrites.size(), 1u);
  // Each joint takes three parameters from 32 on, so 74 joints are one write of 74 * 3 = 222.
  EXPECT_EQ(envWrites[0].first, 32u);
  EXPECT_EQ(envWrites[0].count, 222);

  envWrites.clear();
  // 75 is the first count that is too large. The later ones check that neither a different count
  // nor a repeated one warns or asks for the limit again.
  for (int numJoints : {75, 384, 384}) {
    geo.numJoints = numJoints;
    EXPECT_FALSE(RB_JointsFitEnvironment(&geo)) << numJoints;
    RB_SetupSurfaceVertexArrays(&geo);
  }
  EXPECT_TRUE(envWrites.empty()) << "nothing is written past parameter 255";
  EXPECT_EQ(limitQueries, 1) << "the limit is asked of GL once";
  const std::string warned = Warnings();
  EXPECT_NE(warned.find("joints do not fit 256 vertex program parameters"), std::string::npos) << warned;
  // The second search starts one character past the first hit, so finding nothing means the word
  // occurs once.
  EXPECT_EQ(warned.find("joints", warned.find("joints") + 1), std::string::npos) << "warned once: " << warned;

  // Without the many-parameter call each joint takes three single writes, the last at 32 + 3n - 1.
  glExtTable.glProgramEnvParameters4fvEXT = nullptr;
  geo.numJoints = 2;
  RB_SetupSurfaceVertexArrays(&geo);
  ASSERT_EQ(envWrites.size(), 6u);
  EXPECT_EQ(envWrites[5].first, 37u);
  glExtTable = saved;
  // rbState outlives this test while geo and its joints are local, so the key is cleared and
  // nothing left by the setup calls carries over.
  rbState.currentWeightsKey = nullptr;
}

}  // namespace

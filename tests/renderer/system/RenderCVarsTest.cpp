// The renderer's console variables, the built-in binding names and the render log.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "framework/decls/DeclManager.h"
#include "renderer/system/RenderBindings.h"
#include "renderer/system/RenderLog.h"
#include "tests/renderer/RenderTestEnv.h"

// Checks the renderer's console variables one by one and as a set, then the lookup of built-in
// bindings and programs by name, then the log file written over several frames. The lookup tests
// replace the global common and declManager with test objects and put them back afterwards; the
// fake manager starts with every built-in name, and cases take names away. The log tests start the
// renderer first, because the log is opened, counted and closed by its frame steps.
TEST(RenderCVars, TheSetHasItsNamesFlagsAndArchivedMembers) {
  std::set<std::string> names;
  int archived = 0;
  for (kyCVar* cvar : rendererCVars) {
    std::string name = cvar->GetName();
    EXPECT_EQ(name.compare(0, 2, "r_"), 0) << name;
    EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
    int flags = cvar->GetFlags();
    EXPECT_EQ(flags & (CVF_RENDERER | CVF_STATIC), CVF_RENDERER | CVF_STATIC) << name;
    EXPECT_EQ(flags & (CVF_READONLY | CVF_INIT | CVF_LATCH | CVF_USERINFO | CVF_SERVERINFO), 0) << name;
    archived += (flags & CVF_ARCHIVE) != 0;
    if (flags & CVF_BOOL) {
      EXPECT_EQ(cvar->GetValueCompleter(), &CompleteBooleanValue) << name;
    }
  }
  // Both totals are fixed on purpose: adding or removing a variable, or changing what is archived,
  // means changing them here.
  EXPECT_EQ(names.size(), 220u);
  EXPECT_EQ(archived, 33);
  // These compare the whole flag word, so a single flag gained or lost shows up, which the masks
  // in the loop could miss.
  EXPECT_EQ(r_skipSpecular.GetFlags(), 0x3011);
  EXPECT_EQ(r_skipAtmosInteractions.GetFlags(), 0x5012);
  EXPECT_EQ(r_useThreadedRenderer.GetFlags(), 0x21010);  // an archived text variable
  EXPECT_EQ(r_gamma.GetFlags(), 0x21014);
  EXPECT_EQ(r_gamma.GetMinValue(), 0.5f);
  EXPECT_EQ(r_gamma.GetMaxValue(), 3.0f);
  EXPECT_EQ(r_useInteractionScissors.GetMinValue(), -2.0f);
  EXPECT_STREQ(r_trisColor.GetDescription(),
               "sets color of wireframe rendering in RGBA float format or 0xRRGGBBAA hex format");
}

namespace {

// A declaration manager that knows the render bindings and programs of a list.
class BindingDecls : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  const declTypeHandles_t& GetDeclTypeHandles() override { return handles; }
  // Every type other than bindings is answered with the number of programs; the fake knows just
  // these two.
  int GetNumDecls(int type) override {
    return type == handles.renderBinding ? static_cast<int>(bindings.size())
                                         : static_cast<int>(programs.size());
  }
  kyDecl* FindType(int type, const char* name, bool makeDefault) override {
    // The lookup must not ask for a default declaration, since a missing name has to be noticed.
    EXPECT_FALSE(makeDefault);
    const std::set<std::string>& names = type == handles.renderBinding ? bindings : programs;
    // The address of token only serves as a non-null answer, the same for each known name. No
    // declaration stands behind it, so it must not be dereferenced.
    return names.count(name) ? reinterpret_cast<kyDecl*>(&token) : nullptr;
  }
  declTypeHandles_t handles = [] {
    declTypeHandles_t h;
    // Filling with 0xff first keeps the other handles from matching 13 or 14 by chance.
    memset(&h, 0xff, sizeof(h));
    h.renderProgram = 13;
    h.renderBinding = 14;
    return h;
  }();
  std::set<std::string> bindings;
  std::set<std::string> programs;
  int token = 0;
};

class RenderBindingNames : public ::testing::Test {
protected:
  void SetUp() override {
    savedCommon = common;
    savedDecls = declManager;
    common = &kyTestEnv::common;
    declManager = &decls;
    for (int i = 0; i < NUM_BUILTIN_BINDINGS; i++) {
      decls.bindings.insert(R_BuiltinBindingName(i));
    }
    for (int i = 0; i < NUM_BUILTIN_PROGRAMS; i++) {
      decls.programs.insert(R_BuiltinProgramName(i));
    }
  }
  void TearDown() override {
    common = savedCommon;
    declManager = savedDecls;
  }
  std::string Fill() {
    // Record and errors are emptied so that each call shows its own result alone. The catch relies
    // on the error having been recorded before the throw.
    record = builtinRenderBindings_t{};
    kyTestEnv::common.errors.clear();
    try {
      R_InitBuiltinRenderBindings(record);
    } catch (const kyException&) {
      return kyTestEnv::common.errors.back();
    }
    return "";
  }
  BindingDecls decls;
  builtinRenderBindings_t record;
  kyCommon* savedCommon = nullptr;
  kyDeclManager* savedDecls = nullptr;
};

}  // namespace

TEST_F(RenderBindingNames, EveryNameResolvesAndTheFirstMissingOneStopsStartUp) {
  EXPECT_EQ(Fill(), "");
  for (const kyDecl* handle : record.bindings) {
    ASSERT_NE(handle, nullptr);
  }
  EXPECT_STREQ(R_BuiltinBindingName(BB_VONO_MASK_PARAMS + 5), "vonoMaskParams_5");
  EXPECT_STREQ(R_BuiltinBindingName(BB_VONO_TEXTURE_LEVEL), "vonoTextureLevel_0");
  EXPECT_STREQ(R_BuiltinBindingName(NUM_BUILTIN_BINDINGS - 1), "foliageHackDistance");
  // Ties a name in the middle to its number, so an entry added or dropped before it is noticed.
  EXPECT_STREQ(R_BuiltinBindingName(117), "fogUpInView");

  struct Case {
    const char* removedBinding;
    const char* removedProgram;
    const char* error;
  } cases[] = {
      {"fogMap", nullptr, "Unable to find render binding 'fogMap'"},
      // Each index's mask, parameter and level names come before the next index's.
      {"vonoMaskParams_5", nullptr, "Unable to find render binding 'vonoMaskParams_5'"},
      {nullptr, "interaction/basic", "Unable to find render program 'interaction/basic'"},
      // A binding named like a program does not stand in for it.
      {nullptr, "shadow", "Unable to find render program 'shadow'"},
  };
  for (const Case& c : cases) {
    // The lists are copied and assigned back instead of swapping the object, because declManager
    // keeps pointing at decls.
    BindingDecls saved = decls;
    if (c.removedBinding) {
      decls.bindings.erase(c.removedBinding);
      decls.bindings.erase("vonoTextureParams_5");  // after the mask of index 5: not reported
    }
    if (c.removedProgram) {
      decls.programs.erase(c.removedProgram);
      decls.bindings.insert(c.removedProgram);
    }
    EXPECT_EQ(Fill(), c.error);
    decls = saved;
  }
  // A data set with no bindings or programs at all leaves the record empty.
  decls.bindings.clear();
  decls.programs.clear();
  // With no declarations of either kind start-up goes on without an error, unlike a set in which a
  // single name is missing.
  EXPECT_EQ(Fill(), "");
  EXPECT_EQ(record.bindings[0], nullptr);
}

namespace {

class RenderLog : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    renderSystemLocal.Init();
    // Drops the start-up output, as the test compares later output exactly.
    Printed();
  }
  std::string LogText() {
    std::ifstream in(files.saveDir.Path("renderlog.txt"));
    // A file that could not be opened gives an empty text, which the header check in the test then
    // catches.
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Frame() {
    renderSystem->BeginFrame(64, 48);
    renderSystem->EndFrame(true);
  }
};

}  // namespace

TEST_F(RenderLog, LogsTheAskedFramesWithItsHeaderAndClosesOnTheMainThread) {
  R_LogPrintf("nothing while closed\n");
  // Two frames are to be logged, which takes three steps: the first opens the file, the second
  // reports one frame, the third reports the other and closes. The variable then reads 0, so a
  // fourth step opens nothing.
  env.Run("set r_logFile 2");
  Frame();  // the first frame step opens the log
  EXPECT_TRUE(R_LogIsOpen());
  std::string out = Printed();
  EXPECT_NE(out.find("Opening logfile renderlog.txt\n"), std::string::npos);
  EXPECT_EQ(out.find("Frame logged."), std::string::npos);
  R_LogPrintf("bind %d %d\n", 1, 2);
  R_LogIndent();
  R_LogIndent();
  R_LogIndent();
  R_LogUnindent();
  // Three indents less one leave level 2, which appears in the file as eight spaces, four for each
  // level.
  R_LogPrintf("indented\n");
  Frame();
  EXPECT_EQ(Printed(), "Frame logged.\n");
  Frame();
  EXPECT_EQ(Printed(), "Frame logged.\nClosing logfile\n");
  EXPECT_FALSE(R_LogIsOpen());
  Frame();
  EXPECT_EQ(r_logFile.GetInteger(), 0);
  EXPECT_EQ(Printed(), "");

  std::string log = LogText();
  ASSERT_EQ(log.compare(0, 3, "// "), 0) << log;
  size_t header = log.find('\n');
  ASSERT_NE(header, std::string::npos);
  // The first line is checked only for its comment mark. Everything after it is compared exactly,
  // so the logged frames must add no text of their own.
  EXPECT_EQ(log.substr(header + 1), std::string("// ") + cvarSystem->GetCVarString("si_version") +
                                        "\n\nbind 1 2\n        indented\n");
  // Text printed before the log opens is dropped and not kept for later.
  EXPECT_EQ(log.find("nothing while closed"), std::string::npos);
  // Unindenting at level 0 changes nothing.
  R_LogUnindent();
}

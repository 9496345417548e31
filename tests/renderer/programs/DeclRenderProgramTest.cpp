// Render program declarations parsed without GL: the body, state and stage blocks, references
// between declarations, version links and the listings.
#include "renderer/programs/DeclRenderProgram.h"

#include <string>

#include "renderer/programs/RenderShader.h"
#include "tests/renderer/programs/ProgramsTestEnv.h"

namespace {

// A pair of minimal stages to put in front of the text under test, since a declaration that is not
// an interaction needs a program. The bodies are never compiled here, so single letters do, and
// the last space keeps the appended text a separate token.
const char* const stages = " program vertex arb { v } program fragment arb { f } ";

class DeclRenderProgramTest : public ProgramsTest {
protected:
  zuDeclRenderProgram* Program(const char* name) {
    // The cast gives null for a declaration of another class as well as for a null result.
    return dynamic_cast<zuDeclRenderProgram*>(
        declManager->FindType(declManager->GetDeclTypeHandles().renderProgram, name, false));
  }
  // Parses one declaration "p<n>" of the given body and returns it.
  zuDeclRenderProgram* ParseBody(const std::string& body) {
    // A fresh name and file for each call keep one body from redefining an earlier one. The
    // counter starts at 0 again in each test, as the framework builds a new fixture object.
    const std::string name = "p" + std::to_string(serial++);
    Load("renderProgram " + name + " {" + body + "}\n", (name + ".rprog").c_str());
    return Program(name.c_str());
  }
  int serial = 0;
};

TEST_F(DeclRenderProgramTest, StateBlocksGiveBitsMaskAndCulling) {
  // The mask tells which bits the block decides, the bits what it sets them to. depthFunc owns
  // 0xf0000 and a blend 0xff, so "depthFunc equal blend add" has the mask 0xf00ff but bits of just
  // 0x20: the depth choice is wiped while its field stays claimed. With "force" the mask widens to
  // all bits but 0x4000, whatever the block names; that constant does not fit an int, so the brace
  // initialiser needs the cast.
  struct Case {
    const char* state;
    // A cull type other than 0 comes with RPF_CULL in the flags, so "no cull keyword" can be told
    // from a chosen side.
    int bits, mask, cull, flags;
    // The arguments of depthFunc and blend must stand on the keyword's own line; a line break
    // before them is reported as an unexpected end, even though more text follows.
    const char* warning;  // non-null: the declaration fails with it
  } cases[] = {
      {"state { maskColor depthFunc always }", 0x11e00, 0xf1e00, 0, RPF_STATE, nullptr},
      {"state { backSided blend GL_DST_COLOR , GL_ZERO }", 0x03, 0xff, 1, RPF_STATE | RPF_CULL, nullptr},
      // A named blend mode replaces everything gathered before it, depth bits included.
      {"state { depthFunc equal blend add }", 0x20, 0xf00ff, 0, RPF_STATE, nullptr},
      {"state { twoSided maskDepth line maskAlpha }", 0x3100, 0x3100, 2, RPF_STATE | RPF_CULL, nullptr},
      {"state force { depthFunc lequal }", 0x40000, static_cast<int>(0xFFFFBFFF), 0, RPF_STATE, nullptr},
      {"state { blend GL_SRC_ALPHA , GL_ONE_MINUS_SRC_ALPHA }", 0x65, 0xff, 0, RPF_STATE, nullptr},
      {"state { depthFunc sometimes }", 0, 0, 0, 0,
       "zuDeclRenderProgram::ParseState : Unknown depth function 'sometimes'"},
      {"state { blend GL_ONE , GL_SRC_ALPHA_SATURATE }", 0, 0, 0, 0,
       "zuDeclRenderProgram::ParseState : Unknown blend mode 'GL_SRC_ALPHA_SATURATE'"},
      {"state { depthFunc\nless }", 0, 0, 0, 0, "Unexpected EOF while parsing depthFunc"},
      {"state { blend\nadd }", 0, 0, 0, 0, "Unexpected EOF while parsing blend"},
      {"state { wobble }", 0, 0, 0, 0, "zuDeclRenderProgram::ParseState : Unknown token wobble"},
      {"state maskColor", 0, 0, 0, 0, "expected '{' but found 'maskColor'"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that a lexer error printed for an earlier one cannot satisfy this
    // search.
    kyTestEnv::common.printed.clear();
    zuDeclRenderProgram* decl = ParseBody(std::string(stages) + c.state);
    ASSERT_NE(decl, nullptr) << c.state;
    // Lexer errors are printed, the rest warned.
    const std::string warned = Warnings() + kyTestEnv::common.printed;
    if (c.warning) {
      EXPECT_EQ(decl->GetState(), DS_DEFAULTED) << c.state;
      EXPECT_NE(warned.find(c.warning), std::string::npos) << c.state << "\n" << warned;
      // The state fields are compared for the parsed cases alone; a failed declaration holds its
      // default definition.
      continue;
    }
    EXPECT_EQ(decl->GetState(), DS_PARSED) << c.state << "\n" << warned;
    EXPECT_EQ(decl->stateBits, c.bits) << c.state;
    EXPECT_EQ(decl->stateMask, c.mask) << c.state;
    EXPECT_EQ(decl->cullType, c.cull) << c.state;
    EXPECT_EQ(decl->flags, c.flags) << c.state;
  }
  // A state block left open at the end of the text still parses.
  zuDeclRenderProgram* open = ParseBody(stages);
  // The first parse has to be dropped before Parse is called by hand, or its stages would still be
  // attached when the same two come again. Calling Parse directly lets the text end without either
  // closing brace.
  open->FreeData();
  const std::string text = std::string("renderProgram open {") + stages + "state { maskRed";
  EXPECT_TRUE(open->Parse(text.c_str(), static_cast<int>(text.size()))) << Warnings();
  EXPECT_EQ(open->stateBits, 0x200);
  EXPECT_EQ(open->flags, RPF_STATE);
}

TEST_F(DeclRenderProgramTest, BodyKeywordsStagesAndVersionLinks) {
  // The link targets are declared ahead of their users. test/none is declared nowhere in this
  // text, which is fine because that name is read and not linked; compare missing/depth in the
  // next test, which does cause a warning.
  Load("renderProgram test/f { program vertex arb { v } program fragment arb { f } }\n"
       "renderProgram test/a { program vertex arb { v } program fragment arb { f } }\n"
       "renderProgram test/q { interaction machineSpec 2 fallBack test/f ambientVersion test/a lowrangeuv "
       "imposterBrightness - 0.5 shadowMapVersion test/none\n"
       "  program vertex arb userDecompress { <% MOV result.position, vertex.position; %> }\n"
       "  program fragment cg { float4 fragment() { return 1; } } }\n"
       "renderProgram skin { hwSkinningVersion test/a test/f program vertex glsl { v } program fragment glsl { f } }\n",
       "links.rprog");
  EXPECT_EQ(Warnings(), "");
  zuDeclRenderProgram* q = Program("test/q");
  ASSERT_EQ(q->GetState(), DS_PARSED);
  EXPECT_EQ(q->flags, RPF_INTERACTION | RPF_LOWRANGEUV);
  EXPECT_EQ(q->machineSpec, 2);
  // The minus is a separate token here too, so "- 0.5" must come out as one negative number.
  EXPECT_FLOAT_EQ(q->imposterBrightness, -0.5f);
  EXPECT_EQ(q->versionForFallback, Program("test/f"));
  EXPECT_EQ(q->versionForAmbientLighting, Program("test/a"));
  // The fallback link has no bit; the shadow-map name is read and not used.
  EXPECT_EQ(q->versionMask, 0x1);
  // Without GL the stages are attached uncompiled, each of its kind.
  ASSERT_NE(q->program, nullptr);
  auto* vertex = dynamic_cast<zuRenderShaderARB*>(q->GetShader(SHADER_STAGE_VERTEX));
  ASSERT_NE(vertex, nullptr);
  EXPECT_TRUE(vertex->userDecompress);
  // An assembly vertex stage may be paired with a Cg fragment stage; a GLSL stage next to an
  // assembly one is refused, as the next test shows.
  EXPECT_NE(dynamic_cast<zuRenderShaderCg*>(q->GetShader(SHADER_STAGE_FRAGMENT)), nullptr);
  EXPECT_EQ(q->program->GetKindFlags(), 0x300000);

  kyTestEnv::common.printed.clear();
  q->List();
  std::string expected = "test/q | 2 | I | test/f | test/a | ";
  for (int i = 0; i < 10; i++) expected += "* | ";
  EXPECT_EQ(kyTestEnv::common.printed, expected + "\n");
  kyTestEnv::common.printed.clear();
  // One edge for each link that is set. The fallback edge appears although it has no bit in
  // versionMask, so the mask cannot be what decides which edges are printed.
  q->PrintDot();
  EXPECT_EQ(kyTestEnv::common.printed,
            "\"test/q\" -> \"test/f\" [label=\"versionForFallback\"];\n"
            "\"test/q\" -> \"test/a\" [label=\"versionForAmbientLighting\"];\n");

  zuDeclRenderProgram* skin = Program("skin");
  // hwSkinningVersion takes two names in a row, the second for hard skinning, and each sets a bit
  // of its own.
  EXPECT_EQ(skin->versionMask, 0x2 | 0x4);
  EXPECT_EQ(skin->versionForHWSkinning, Program("test/a"));
  EXPECT_EQ(skin->versionForHardSkinning, Program("test/f"));
  EXPECT_EQ(skin->versionForFallback, nullptr);
  EXPECT_EQ(skin->program->GetKindFlags(), 0x400000);

  // FreeData leaves nothing of the parse.
  q->FreeData();
  EXPECT_EQ(q->program, nullptr);
  EXPECT_EQ(q->GetShader(SHADER_STAGE_VERTEX), nullptr);
  // Joined with OR, the three fields give 0 just when each of them is 0.
  EXPECT_EQ(q->versionMask | q->flags | q->machineSpec, 0);
  EXPECT_EQ(q->versionForAmbientLighting, nullptr);
  // The resting value of the brightness is 1, not 0, so clearing the fields to zero would not be
  // enough.
  EXPECT_FLOAT_EQ(q->imposterBrightness, 1.0f);
}

TEST_F(DeclRenderProgramTest, BadDeclarationsWarnAndDefault) {
  // In the warnings type 0 is the vertex stage and type 1 the fragment stage. A program takes one
  // stage of each type, so a second vertex stage fails to attach, and so does a GLSL fragment
  // stage beside an assembly vertex stage.
  struct Case {
    const char* body;
    const char* warning;
  } cases[] = {
      {" wobble ", "zuDeclRenderProgram::Parse : Unknown token wobble"},
      {" program sideways arb { x } ", "zuDeclRenderProgram::ParseProgram : Unknown shader type sideways"},
      {" program vertex hlsl { x } ", "zuDeclRenderProgram::ParseProgram : Unknown render program type hlsl"},
      {" program vertex arb { a } program vertex arb { b } ",
       "zuDeclRenderProgram::ParseProgram : Failed to attach shader of type 0 in"},
      {" program vertex arb { a } program fragment glsl { b } ",
       "zuDeclRenderProgram::ParseProgram : Failed to attach shader of type 1 in"},
      {" machineSpec high ", "expected a number"},
      {" program vertex reference nowhere ",
       "zuDeclRenderProgram::ResolveReferences : Reference shader of type 0 is defaulted in"},
  };
  for (const Case& c : cases) {
    zuDeclRenderProgram* decl = ParseBody(c.body);
    const std::string warned = Warnings();
    // The declaration exists even after a failed parse, which is why it is used here without a
    // null check.
    EXPECT_EQ(decl->GetState(), DS_DEFAULTED) << c.body;
    EXPECT_NE(warned.find(c.warning), std::string::npos) << c.body << "\n" << warned;
  }
  // The default definition is the orange program of two assembly stages.
  zuDeclRenderProgram* defaulted = ParseBody(" wobble ");
  Warnings();
  // The body " wobble " has no stages at all, so a fragment stage found here can come from nowhere
  // but the default definition.
  ASSERT_NE(defaulted->GetShader(SHADER_STAGE_FRAGMENT), nullptr);
  EXPECT_NE(std::string(defaulted->DefaultDefinition()).find("PARAM colorOrange = { 1.0, 0.5, 0, 1 };"),
            std::string::npos);

  // A link to a declaration that does not exist is made default and named.
  zuDeclRenderProgram* linked = ParseBody(std::string(stages) + "depthVersion missing/depth");
  // A missing link target does not fail the declaration that names it, and the link's bit is still
  // set. A missing stage reference, as in the last case above, does fail it.
  EXPECT_EQ(linked->GetState(), DS_PARSED);
  EXPECT_EQ(linked->versionMask, 0x80);
  EXPECT_NE(Warnings().find("renderProg 'missing/depth' is defaulted"), std::string::npos);

  // Without GL an interaction declaration needs no program.
  EXPECT_EQ(ParseBody(" interaction ")->GetState(), DS_PARSED);
}

TEST_F(DeclRenderProgramTest, ReferencesShareStages) {
  // "borrower" takes its vertex stage from "owner" and has its own fragment stage. "one" and "two"
  // each refer to the other for the vertex stage, so neither can be resolved first.
  Load("renderProgram owner { program vertex arb { v } program fragment arb { f } }\n"
       "renderProgram borrower { program vertex reference owner program fragment arb { g } }\n"
       "renderProgram one { program vertex reference two program fragment arb { f } }\n"
       "renderProgram two { program vertex reference one program fragment arb { f } }\n",
       "refs.rprog");
  zuDeclRenderProgram* owner = Program("owner");
  zuDeclRenderProgram* borrower = Program("borrower");
  ASSERT_EQ(borrower->GetState(), DS_PARSED);
  // A plain pointer that adds no reference; it stays valid below because "borrower" still holds
  // the stage.
  zuRenderShader* shared = owner->GetShader(SHADER_STAGE_VERTEX);
  EXPECT_EQ(borrower->GetShader(SHADER_STAGE_VERTEX), shared);
  // One reference for each declaration that has the stage attached.
  EXPECT_EQ(shared->refCount, 2);
  // Freeing one holder leaves the stage to the other.
  owner->FreeData();
  // From 2 to 1: FreeData gives up the owner's reference without destroying the stage, and the
  // borrower still returns the same pointer.
  EXPECT_EQ(shared->refCount, 1);
  EXPECT_EQ(borrower->GetShader(SHADER_STAGE_VERTEX), shared);

  const std::string warned = Warnings();
  EXPECT_NE(warned.find("zuDeclRenderProgram::ResolveReferences : Circular dependency for reference in '"),
            std::string::npos)
      << warned;
  // Which of the two is caught depends on the one resolved first, so either may be the defaulted
  // one. The warning text above stops before the name for the same reason.
  EXPECT_TRUE(Program("one")->GetState() == DS_DEFAULTED || Program("two")->GetState() == DS_DEFAULTED);
}

}  // namespace

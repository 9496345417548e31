// Blend declarations: GL blends and their state words, fragment-program blends with their parm
// expressions and bindings, and the library's registration of the declaration type.
#include <gtest/gtest.h>

#include <string>

#include "renderer/programs/DeclRenderBinding.h"
#include "tests/tools/surfacetree/SurfaceTreeEnv.h"
#include "tools/surfacetree/Blend.h"

using namespace zuSurfaceTree;

namespace {

// Runs blend declarations from text through the declaration manager and checks what they parse to,
// what they report and what they write to render bindings. The helpers generate the text that is
// too long to write out, and the fixture loads it with the handwritten blends before each test. A
// test looks a blend up by name, then either inspects its operation or calls Apply with parms and
// reads the values from the blendParm_ bindings. Those bindings are shared by all the blends, so a
// value stays until another Apply overwrites it.
std::string Bindings() {
  std::string text;
  for (int i = 0; i < 8; i++) {
    text += "renderBinding blendParm_" + std::to_string(i) + " { vector { 0 } }\n";
  }
  return text;
}

// parm0 read count times in a product: count global reads, count ops.
std::string Product(int count) {
  std::string e = "parm0";
  // Starts at 1 because e already holds one factor: a count of 3 gives "parm0 * parm0 * parm0".
  for (int i = 1; i < count; i++) {
    e += " * parm0";
  }
  return e;
}

std::string Overflowing() {
  std::string text = "blend overflow {\n\tfragmentProgram {\n\t\tprogram p\n";
  // 8 parms of 4 expressions with 200 factors each make 6400 reads and 32 * 199 = 6368
  // multiplications, to go past the parser's limit.
  for (int i = 0; i < 8; i++) {
    const std::string e = Product(200);
    text += "\t\tparm " + std::to_string(i) + " " + e + ", " + e + ", " + e + ", " + e + "\n";
  }
  return text + "\t}\n}\n";
}

// Each blend holds one case and is named for it. Parms without an index in the text, such as
// parm1, are the values handed to Apply.
const char* const blendText =
    "blend cased { blend { gl_one_minus_dst_alpha, Gl_Src_Color } }\n"
    "blend unknownFactor { blend { GL_SRC_COLOR, GL_DST_COLOR } }\n"
    "blend flagged { colorMod normalMod blend { GL_ZERO, GL_ONE } }\n"
    "blend noBlock { colorMod }\n"
    "blend badIndex { fragmentProgram { program p parm 8 1 } }\n"
    "blend twoOfThree {\n fragmentProgram {\n  program p\n  parm 2 parm1 * 2, 7\n }\n}\n"
    "blend gaps {\n fragmentProgram {\n  program p\n  parm 0 parm0\n  parm 2 parm1 + 1, parm2, parm3\n }\n}\n"
    "blend braceKept { fragmentProgram { program p parm 0 parm0 } }\n"
    "blend twoExpressions {\n fragmentProgram {\n  program p\n  parm 0 parm0\n  parm 1 parm1 * 3\n }\n}\n";

class BlendTest : public SurfaceTreeTest {
protected:
  void SetUp() override {
    StartLibrary({{"vonogen/blends/test.blend", blendText},
                  {"vonogen/blends/overflow.blend", Overflowing()},
                  {"def/bindings.def", Bindings()}});
  }
  zuDeclBlend* Blend(const char* name) { return Find<zuDeclBlend>(library.GetBlendType(), name); }
  zuDeclRenderBinding* Binding(int i) {
    return static_cast<zuDeclRenderBinding*>(
        declManager->FindType(Handles().renderBinding, ("blendParm_" + std::to_string(i)).c_str(), false));
  }
  // Null when the blend has no operation or a GL one, so callers must assert the result before
  // using it. The cast is made only once IsFragmentProgram has confirmed the type. The operation
  // belongs to its blend.
  const zuFragmentProgramBlend* Program(const char* name) {
    zuDeclBlend* b = Blend(name);
    EXPECT_NE(b, nullptr) << name;
    return b && b->GetBlendOp() && b->GetBlendOp()->IsFragmentProgram()
               ? static_cast<const zuFragmentProgramBlend*>(b->GetBlendOp())
               : nullptr;
  }
};

}  // namespace

TEST_F(BlendTest, GLBlendsGiveTheirStateWordsAndUnknownFactorsCountAsOne) {
  const struct {
    const char* name;
    // The source factor is the low digit, the destination the high one. GL_ONE as a destination is
    // 0x20 in "flagged", and "unknownFactor" gets the same 0x20 with 0x00 for its source. A factor
    // is known only in its proper place: "cased" takes Gl_Src_Color as a destination, but as a
    // source it is unknown.
    int stateBits;
    int flags;
    const char* warning;
  } cases[] = {
      {"missing", 0x05 | 0x60, 0, ""},  // the default definition
      {"cased", 0x08 | 0x30, 0, ""},
      {"unknownFactor", 0x00 | 0x20, 0, "unknown blend mode 'GL_SRC_COLOR'\nunknown blend mode 'GL_DST_COLOR'\n"},
      {"flagged", 0x01 | 0x20, BLEND_COLOR_MOD | BLEND_NORMAL_MOD, ""},
  };
  for (const auto& c : cases) {
    // Drops what earlier cases printed, so that the warnings compared below belong to this blend
    // alone.
    recording->Clear();
    zuDeclBlend* blend = Blend(c.name);
    ASSERT_NE(blend, nullptr) << c.name;
    ASSERT_NE(blend->GetBlendOp(), nullptr) << c.name;
    ASSERT_FALSE(blend->GetBlendOp()->IsFragmentProgram()) << c.name;
    EXPECT_EQ(static_cast<const zuGLBlend*>(blend->GetBlendOp())->stateBits, c.stateBits) << c.name;
    EXPECT_EQ(blend->GetFlags(), c.flags) << c.name;
    EXPECT_EQ(recording->TakeWarnings(), c.warning) << c.name;
  }
}

TEST_F(BlendTest, MalformedDeclarationsRaiseTheirLexerErrors) {
  const struct {
    const char* name;
    const char* error;
  } cases[] = {
      {"noBlock", "zuDeclBlend::Parse : Unknown keyword '}'"},
      {"badIndex", "zuFragmentProgramBlend::Parse : Invalid parm index '8'"},
      {"overflow", "too many expression registers or ops"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(library.GetBlendType(), c.name);
    // Only a part of the message is compared, so text around it does not matter.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

TEST_F(BlendTest, ParmsFillTheirRegistersAndCountTheHighestIndex) {
  const zuFragmentProgramBlend* op = Program("twoOfThree");
  ASSERT_NE(op, nullptr);
  // Only parm 2 is declared, but the count is the highest index plus one, so it takes in the
  // unused 0 and 1.
  EXPECT_EQ(op->parmCount, 3);
  zuDeclBlend* blend = Blend("twoOfThree");
  const float parms[4] = {0.0f, 5.0f, 0.0f, 0.0f};
  blend->Apply(parms);
  const renderBindingValue_t& v = Binding(2)->currentValue;
  // parm1 is 5, so parm1 * 2 is 10; the second expression is the plain constant 7.
  EXPECT_FLOAT_EQ(v.vector[0], 10.0f);
  EXPECT_FLOAT_EQ(v.vector[1], 7.0f);
  EXPECT_FLOAT_EQ(v.vector[2], 0.0f);  // two expressions: z a constant 0
  EXPECT_FLOAT_EQ(v.vector[3], 1.0f);  // and w a constant 1
  blend->Finish();

  // One expression fills all four; two parms of one declaration each keep their own registers.
  blend = Blend("twoExpressions");
  const float more[4] = {2.0f, 3.0f, 0.0f, 0.0f};
  blend->Apply(more);
  for (int c = 0; c < 4; c++) {
    EXPECT_FLOAT_EQ(Binding(0)->currentValue.vector[c], 2.0f);
  }
  // 3 * 3 = 9, while binding 0 above still holds parm0's 2: the second parm did not overwrite the
  // registers of the first.
  EXPECT_FLOAT_EQ(Binding(1)->currentValue.vector[0], 9.0f);
}

TEST_F(BlendTest, AGapInTheParmIndexesIsSkippedAndTheClosingBraceIsKept) {
  const zuFragmentProgramBlend* op = Program("gaps");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->parmCount, 3);
  EXPECT_EQ(op->parms[1].binding, nullptr);
  for (int c = 0; c < 4; c++) {
    // A value none of the expressions can give here, so any write to the skipped binding would
    // show.
    Binding(1)->currentValue.vector[c] = -5.0f;
  }
  const float parms[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  Blend("gaps")->Apply(parms);
  EXPECT_FLOAT_EQ(Binding(0)->currentValue.vector[3], 1.0f);
  EXPECT_FLOAT_EQ(Binding(1)->currentValue.vector[0], -5.0f);  // left alone
  // The three expressions give 2 + 1 = 3, then 3 and 4; the missing fourth is filled with 1.
  EXPECT_FLOAT_EQ(Binding(2)->currentValue.vector[0], 3.0f);
  EXPECT_FLOAT_EQ(Binding(2)->currentValue.vector[1], 3.0f);
  EXPECT_FLOAT_EQ(Binding(2)->currentValue.vector[2], 4.0f);
  EXPECT_FLOAT_EQ(Binding(2)->currentValue.vector[3], 1.0f);

  // "parm 0 parm0 }" on one line: the brace after the expression closes the block.
  const zuFragmentProgramBlend* kept = Program("braceKept");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->parmCount, 1);
  // If the expression parser swallowed the brace, the block would have no end and the declaration
  // would not count as parsed.
  EXPECT_EQ(Blend("braceKept")->GetState(), DS_PARSED);
}

TEST_F(BlendTest, ShutdownUnregistersTheTypesAndASecondStartRegistersThemAgain) {
  ASSERT_NE(Blend("cased"), nullptr);
  EXPECT_GE(declManager->GetDeclTypeHandle("blend"), 0);
  library.Shutdown();
  // The declaration manager outlives the library, so it can still be asked; -1 means that it no
  // longer knows the type.
  EXPECT_EQ(declManager->GetDeclTypeHandle("blend"), -1);
  EXPECT_EQ(declManager->GetDeclTypeHandle("stampMaterial"), -1);
  EXPECT_EQ(declManager->GetDeclTypeHandle("roadTemplate"), -1);
  library.Init(false);
  EXPECT_GE(declManager->GetDeclTypeHandle("blend"), 0);
  // Looked up afresh, as a blend found before the shutdown must not be used after it. The state
  // word equals that of the first test, so the text was parsed again and not replaced by the
  // default.
  zuDeclBlend* again = Blend("cased");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(static_cast<const zuGLBlend*>(again->GetBlendOp())->stateBits, 0x08 | 0x30);
}

// The render-program preprocessor: text passed through, binding references and their lists,
// conditions over console variables and defined names, inclusion, and the problems it reports.
#include "renderer/programs/RenderProgramParser.h"

#include <string>

#include "framework/decls/manager/DeclLocal.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderShader.h"
#include "tests/renderer/programs/ProgramsTestEnv.h"

namespace {

// Each test feeds a text to the preprocessor through Run, then checks the rewritten text, the ok
// flag, the binding lists filled on the shader and the program declaration, and the reported
// messages. SetUp loads the template, the program declaration and bindings of several kinds
// (vector, infrequent vector, attribute, texture) that the texts refer to by name. Parser, shader
// and declaration live for the whole test and Run sets ok anew, so ok has to be read before the
// next Run.
class RenderProgramParser : public ProgramsTest {
protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    files->AddFile("templates/pair.template", "template pair { parameters < a, b > text { a + b } }\n");
    files->LoadAndParse("templates/pair.template");
    Load("renderProgram prog { }\n"
         "renderBinding DiffuseColor { vector { 1 } }\n"
         "renderBinding lightOrigin { vector { 2 } }\n"
         "renderBinding sunDir { infrequent vector { 3 } }\n"
         "renderBinding normalAttrib { attrib 2 }\n"
         "renderBinding bumpMap { texture { textures/bump } }\n"
         "renderBinding specMap { texture { textures/spec } }\n");
    // The last argument is makeDefault. The cast also gives null for a declaration of another
    // type, so the assertion below covers both a missing and a wrongly typed "prog".
    decl = dynamic_cast<zuDeclRenderProgram*>(
        declManager->FindType(declManager->GetDeclTypeHandles().renderProgram, "prog", false));
    ASSERT_NE(decl, nullptr);
    Warnings();
  }
  // Preprocesses text as a stage that starts on line 10 of "renderprogs/test.rprog".
  std::string Run(const std::string& text, int flags = RPP_WARNINGS) {
    // Preprocess rewrites stage in place. The result is returned on failure too, which lets the
    // tests check how much text was kept before the scan stopped.
    kyStr stage(text.c_str());
    ok = parser.Preprocess(decl, &shader, stage, flags, 10, "renderprogs/test.rprog");
    return stage.c_str();
  }

  zuRenderProgramParser parser;
  zuDeclRenderProgram* decl = nullptr;
  zuRenderShaderARB shader;
  bool ok = false;
};

TEST_F(RenderProgramParser, TextWithoutDirectivesIsUnchanged) {
  // The sample holds characters a scanner could trip over: braces, a number sign, a tab, and two
  // bytes outside ASCII that are negative where char is signed.
  const std::string text = "!!ARBvp1.0\nMOV result.color, {1, 0.5, 0, 1};\n\tEND # \x80\xff bytes\n";
  EXPECT_EQ(Run(text), text);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(RenderProgramParser, ReferencesRegisterOnceAndAreWrittenByCanonicalName) {
  // A reference is written back in lower case and closed with a second '$'. In
  // "$DiffuseColor$lightOrigin" the '$' that starts the second name also ends the first, so the
  // output has two in a row: "$diffusecolor$$lightorigin$".
  EXPECT_EQ(Run("MUL r, $DiffuseColor$lightOrigin, $diffusecolor;\n"
                "TEX t, $bumpMap; TEX u, $specMap; TEX v, $bumpMap;\n"
                "MOV a, $normalAttrib; MOV e, $sunDir;"),
            "MUL r, $diffusecolor$$lightorigin$, $diffusecolor$;\n"
            "TEX t, $bumpmap$; TEX u, $specmap$; TEX v, $bumpmap$;\n"
            "MOV a, $normalattrib$; MOV e, $sundir$;");
  EXPECT_TRUE(ok);
  // Four vector references give three entries, because $DiffuseColor and $diffusecolor are the
  // same binding. Entries stand in order of first use, and the infrequent sunDir shares the list
  // with the others.
  ASSERT_EQ(shader.numVectors, 3);
  EXPECT_EQ(shader.vectors[0], Binding("diffuseColor"));
  EXPECT_EQ(shader.vectors[1], Binding("lightOrigin"));
  EXPECT_EQ(shader.vectors[2], Binding("sunDir"));
  ASSERT_EQ(shader.numAttribs, 1);
  EXPECT_EQ(shader.attribs[0], Binding("normalAttrib"));
  // Vectors and attributes are listed on the shader, textures on the declaration. The second
  // $bumpMap adds no entry, so two textures stand against three counted references.
  ASSERT_EQ(decl->numTextures, 2);
  EXPECT_EQ(decl->textures[0], Binding("bumpMap"));
  EXPECT_EQ(decl->textures[1], Binding("specMap"));
  EXPECT_EQ(shader.numTextureRefs, 3);  // every reference counts

  // An unknown name ends the scan: the text before it is kept, while the name and the " b" behind
  // it are lost.
  EXPECT_EQ(Run("a $nothing b"), "a ");
  EXPECT_FALSE(ok);
  EXPECT_NE(Warnings().find("file renderprogs/test.rprog, line 10: unknown render binding $nothing"), std::string::npos);
}

TEST_F(RenderProgramParser, AFullBindingListStopsTheScanAndFails) {
  std::string text, decls;
  // The loop runs one past the limit. With a limit of 32 it makes v0 to v32, so v31 is the last
  // that fits and v32 is the one refused.
  for (int i = 0; i <= MAX_SHADER_VECTOR_BINDINGS; i++) {
    decls += "renderBinding v" + std::to_string(i) + " { vector { 1 } }\n";
    text += "$v" + std::to_string(i) + " ";
  }
  Load(decls, "many.rprog");
  const std::string out = Run(text + "tail");
  EXPECT_FALSE(ok);
  EXPECT_EQ(shader.numVectors, MAX_SHADER_VECTOR_BINDINGS);
  EXPECT_EQ(out.find("tail"), std::string::npos);
  EXPECT_NE(out.find("$v31$ "), std::string::npos);
  EXPECT_NE(Warnings().find("Exceeded MAX_RENDER_BINDINGS (32)"), std::string::npos);
}

TEST_F(RenderProgramParser, ConditionsKeepOrDropSections) {
  // "High" is mixed case on purpose: it has to equal both high and "HIGH" in the cases below.
  // r_missing is left unset and counts as false.
  kyTestEnv::cvars.SetCVarString("r_off", "0");
  kyTestEnv::cvars.SetCVarString("r_on", "1");
  kyTestEnv::cvars.SetCVarString("r_quality", "High");
  kyTestEnv::cvars.SetCVarString("r_level", "3");
  // Newlines outside dropped sections survive, including the one after a directive. In the first
  // case "$else" leaves "\nB\n", the first "$endif" leaves "\n", the whole $ifdef part vanishes
  // since X was never defined, and the last "$endif" leaves "\nC": together "\nB\n\n\nC".
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      // Dropped text takes its newlines; definitions and references inside it are ignored.
      {"$if r_off\nA $define X $nothing\n$else\nB\n$endif\n$ifdef X\nD\n$endif\nC", "\nB\n\n\nC"},
      {"$if r_on\nA\n$elif r_on\nB\n$else\nC\n$endif", "\nA\n"},
      {"$if r_off\nA\n$elif r_on\nB\n$else\nC\n$endif", "\nB\n"},
      {"$if !r_off\nA\n$endif", "\nA\n"},
      {"$if (r_quality == high)\nA\n$endif", "\nA\n"},
      {"$if (r_quality != \"HIGH\")\nA\n$endif", ""},
      {"$if (r_on == \"\")\nA\n$endif", "\nA\n"},
      {"$if (r_level >= 3)\nA\n$endif$if (r_level < 3)\nB\n$endif", "\nA\n"},
      {"$if (r_level > 0x10)\nA\n$endif", "\nA\n"},  // the value reads as decimal: 0
      {"$if r_missing\nA\n$endif", ""},
      // Nested: the inner branch is taken only inside a kept outer one.
      {"$if r_off\n$if r_on\nA\n$else\nB\n$endif\n$else\nC\n$endif", "\nC\n"},
      {"$define Fast\n$ifdef FAST\nA\n$endif$ifndef fast\nB\n$endif", "\n\nA\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.text), c.expected) << c.text;
    EXPECT_TRUE(ok) << c.text;
  }
  // The first case names the unknown $nothing inside a dropped section, so an empty report also
  // shows that such sections are not searched for references.
  EXPECT_EQ(Warnings(), "");
  EXPECT_EQ(shader.numVectors, 0);
}

TEST_F(RenderProgramParser, BadDirectivesReportWhereAndStopTheScan) {
  struct Case {
    const char* text;
    // What was written before the failing directive. With r_x unset the first $else section is the
    // kept one, so "$if r_x\n$else\n$else\n" leaves the single newline after the first $else.
    const char* kept;
    const char* message;
  } cases[] = {
      {"a\n$ ", "a\n", "line 11: found '$' without name"},
      {"a $endif b", "a ", "line 10: misplaced $endif"},
      {"$if r_x\n$else\n$else\n", "\n", "line 12: $else after $else"},
      {"$else", "", "misplaced $else"},
      {"$elif r_x", "", "misplaced $elif"},
      {"$if r_x\n$else\n$elif r_y\n", "\n", "misplaced $elif"},
      {"$if", "", "evaluation expects expression"},
      {"$ifdef", "", "evaluation expects expression"},
      {"$if (r_x ~ 1)", "", "unknown operator '~' in expression"},
      {"$if (r_x > abc)", "", "expected numerical value"},
      {"$if (r_x == 1", "", "expected ')' after expression"},
      {"$if ;", "", "invalid expression for evaluation"},
      {"$if (r_x", "", "invalid expression for evaluation"},
      {"$if (r_x > 1.2.3)", "", "more than one dot in number"},
      {"$define", "", "$define without name"},
      {"$define 12", "", "expected name after $define, found '12'"},
      {"$include ;", "", "$include without file name"},
      {"x $include \"none.inc\"", "x ", "file 'renderprogs/none.inc' not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.text), c.kept) << c.text;
    EXPECT_FALSE(ok) << c.text;
    const std::string warned = Warnings();
    EXPECT_NE(warned.find(c.message), std::string::npos) << c.text << "\n" << warned;
  }
  // Without the warning flag a problem is an engine error.
  EXPECT_THROW(Run("$endif", 0), kyException);
}

TEST_F(RenderProgramParser, IncludesInsertFilesThatAreScannedInTurn) {
  files->AddFile("renderprogs/common.inc", "c1 $lightOrigin\n$include inner\n");
  files->AddFile("renderprogs/inner", "in $bumpMap");
  // pair comes from SetUp; with 1 and 2 for a and b its text "a + b" becomes "1 + 2".
  files->AddFile("renderprogs/sum.inc", "useTemplate pair < 1, 2 >");
  EXPECT_EQ(Run("a\n$include \"common.inc\"\nb"), "a\nc1 $lightorigin$\nin $bumpmap$\n\nb");
  EXPECT_TRUE(ok);
  EXPECT_EQ(shader.numVectors, 1);
  EXPECT_EQ(decl->numTextures, 1);
  // Each included file is a dependency of the declaration's file.
  const kyDeclLocal* record = static_cast<const kyDeclLocal*>(decl->base);
  // Two matches means that the file included by the included file is recorded as well, and neither
  // of them twice.
  int found = 0;
  for (const auto* dep : record->sourceFile->dependencies) {
    found += dep->name == "renderprogs/common.inc" || dep->name == "renderprogs/inner";
  }
  EXPECT_EQ(found, 2);

  // An unquoted name stops at the dot; the rest of the line stays text.
  files->AddFile("renderprogs/common", "C");
  EXPECT_EQ(Run("$include common.inc"), "C.inc");

  // Stages built from included source get "#line" markers around each inclusion.
  EXPECT_EQ(Run("x\n$include \"inner\" y", RPP_WARNINGS | RPP_LINE_MARKERS),
            "x\n\n#line 0 \"renderprogs/inner\"\nin $bumpmap$\n#line 11 \"renderprogs/test.rprog\"\n y");

  // Templates in an included file are evaluated first.
  EXPECT_EQ(Run("$include \"sum.inc\""), "1 + 2");
  EXPECT_TRUE(ok);
  // A template that cannot be evaluated cuts the text: the stage fails.
  files->AddFile("renderprogs/bad.inc", "useTemplate missing < 1 >");
  Run("a $include \"bad.inc\" tail");
  EXPECT_FALSE(ok);
  Warnings();
}

TEST_F(RenderProgramParser, IncludeLoopsAndFloodsEndWithAnError) {
  // Each level writes "s " before it asks for the next file, so the output counts the files
  // entered: 16, with the 17th refused.
  files->AddFile("renderprogs/self.inc", "s $include \"self.inc\"");
  std::string expected;
  for (int i = 0; i < zuRenderProgramParser::MAX_NESTED_INCLUDES; i++) {
    expected += "s ";
  }
  EXPECT_EQ(Run("$include \"self.inc\""), expected);
  EXPECT_FALSE(ok);
  EXPECT_NE(Warnings().find("$include of 'renderprogs/self.inc' nested deeper than 16 files"), std::string::npos);

  // Five levels of four inclusions each: shallow, but more inclusions than allowed.
  for (int level = 1; level <= 5; level++) {
    std::string text;
    for (int i = 0; i < 4; i++) {
      text += "$include l" + std::to_string(level + 1) + " ";
    }
    files->AddFile("renderprogs/l" + std::to_string(level), text);
  }
  files->AddFile("renderprogs/l6", "x");
  Run("$include l1");
  EXPECT_FALSE(ok);
  EXPECT_NE(Warnings().find("more than 1024 $include directives"), std::string::npos);
}

}  // namespace

// Stage text generation without GL: the assembly header, packed-attribute decompression, the
// position-invariant replacement and binding registers; the Cg registers and line marker.
#include <string>

#include "corelib/host/CVar.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderShader.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/renderer/programs/ProgramsTestEnv.h"

// Runs short stage texts through ResolveBindings and compares the result with the program text
// expected for the assembly and Cg forms. The fixture loads a small set of bindings and one empty
// program, whose texture list it fills by hand; Resolve then gives a fresh shader its stage and
// attributes. Binding lists must be filled before Resolve runs, because a binding's place in its
// list can become its register number. The two cvars and the declaration's flags steer the vertex
// cases, so a test sets them before the call they should affect.
extern kyCVar r_32ByteVtx;
extern kyCVar r_useARBPositionInvariant;

namespace {

const char* const transform =
    "PARAM  __mvp[4]={state.matrix.mvp};\n"
    "DP4 result.position.x, __mvp[0], vertex.position;\n"
    "DP4 result.position.y, __mvp[1], vertex.position;\n"
    "DP4 result.position.z, __mvp[2], vertex.position;\n"
    "DP4 result.position.w, __mvp[3], vertex.position;\n";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // Searching on from at + 1 also counts overlapping matches: "aa" is found twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

class ProgramText : public ProgramsTest {
protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    env.Use(r_32ByteVtx);
    env.Use(r_useARBPositionInvariant);
    Load("renderBinding position { attrib 0 }\n"
         "renderBinding texCoordAttrib { attrib 8 }\n"
         "renderBinding normalAttrib { attrib 2 }\n"
         "renderBinding tangentAttrib { attrib 3 }\n"
         "renderBinding signAttrib { attrib 5 }\n"
         "renderBinding tint { vector { 1 } }\n"
         "renderBinding scale { vector { 2 } }\n"
         "renderBinding view { infrequent vector { 3 } }\n"
         "renderBinding diffuse { texture { textures/d } }\n"
         "renderBinding bump { texture { textures/b } }\n"
         "renderProgram prog { }\n");
    decl = dynamic_cast<zuDeclRenderProgram*>(
        declManager->FindType(declManager->GetDeclTypeHandles().renderProgram, "prog", false));
    // A fatal failure in SetUp keeps the test body from running, so the tests use decl without a
    // null check.
    ASSERT_NE(decl, nullptr);
    // The place in this list is the texture unit: diffuse gets 0 and bump 1, whatever order a text
    // names them in.
    decl->textures[decl->numTextures++] = Binding("diffuse");
    decl->textures[decl->numTextures++] = Binding("bump");
  }
  // Gives the shader the named attribute bindings and runs the text through it.
  std::string Resolve(zuRenderShader& shader, int stage, const char* text, std::initializer_list<const char*> attribs) {
    shader.stage = stage;
    // Attributes are appended, so a shader passed in twice would still hold those of the first
    // call.
    for (const char* name : attribs) shader.attribs[shader.numAttribs++] = Binding(name);
    kyStr out(text);
    // The 7 is the stage's source line; it comes back in the #line marker of the Cg text.
    EXPECT_TRUE(shader.ResolveBindings(out, decl, 7));
    return out.c_str();
  }

  kyFrameworkTestEnv env;
  zuDeclRenderProgram* decl = nullptr;
};

TEST_F(ProgramText, PackedVertexAttributesAreUnpackedAfterTheOptions) {
  zuRenderShaderARB shader;
  // r_32ByteVtx is not touched here and must be on, since with 0 the attributes would be used as
  // they are.
  const std::string out = Resolve(shader, SHADER_STAGE_VERTEX,
                                  "OPTION ARB_position_invariant;\nMOV result.texcoord[0], $normalattrib$;\n"
                                  "MOV result.texcoord[1], $tangentattrib$;",
                                  {"normalAttrib", "tangentAttrib"});
  EXPECT_EQ(Count(out, "TEMP _attribTemp;\n"), 1) << out;
  // Two attributes went in; resolving adds signAttrib as the third, because the unpacking code
  // reads it.
  ASSERT_EQ(shader.numAttribs, 3);
  EXPECT_EQ(shader.attribs[2], Binding("signAttrib"));
  EXPECT_NE(out.find("MUL _normalAttrib, vertex.attrib[2], 0.000030519;\n"), std::string::npos) << out;
  // The normal's sign comes from x of the sign attribute, the tangent's from z.
  EXPECT_NE(out.find("ADD _attribTemp.x, vertex.attrib[5].x, -1;\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ADD _tangentAttrib.w, vertex.attrib[5].z, -1;\n"), std::string::npos) << out;
  EXPECT_NE(out.find("MOV result.texcoord[0], _normalAttrib;\nMOV result.texcoord[1], _tangentAttrib;\nEND\n"),
            std::string::npos)
      << out;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(out.rfind("!!ARBvp1.0\n", 0), 0u);

  // Texture coordinates alone need neither the temporary nor the sign attribute; a low-range
  // declaration scales them like normals.
  zuRenderShaderARB texOnly;
  decl->flags |= RPF_LOWRANGEUV;
  const std::string tex = Resolve(texOnly, SHADER_STAGE_VERTEX, "MOV result.texcoord[0], $texcoordattrib$;",
                                  {"texCoordAttrib"});
  EXPECT_EQ(tex.find("_attribTemp"), std::string::npos);
  EXPECT_EQ(texOnly.numAttribs, 1);
  EXPECT_NE(tex.find("MUL _texCoordAttrib.xy, vertex.attrib[8], 0.000030519;\nMOV _texCoordAttrib.zw, 1;\n"),
            std::string::npos)
      << tex;
}

TEST_F(ProgramText, UnpackedOrSelfDecompressingStagesKeepTheirAttributes) {
  for (int unpacked = 0; unpacked < 2; unpacked++) {
    // Each pass has one reason not to unpack: first the cvar is on but the shader unpacks for
    // itself, then the cvar is off and the shader does not.
    r_32ByteVtx.SetInteger(unpacked ? 0 : 1);
    zuRenderShaderARB shader;
    shader.userDecompress = !unpacked;
    const std::string out = Resolve(shader, SHADER_STAGE_VERTEX, "MOV r, $normalattrib$;\nMOV s, $position$;",
                                    {"normalAttrib", "position"});
    EXPECT_EQ(out, "!!ARBvp1.0\nMOV r, vertex.attrib[2];\nMOV s, vertex.position;\nEND\n");
    EXPECT_EQ(shader.numAttribs, 2);
  }
}

TEST_F(ProgramText, PositionInvariantOptionIsReplacedUnlessAsked) {
  r_32ByteVtx.SetInteger(0);
  zuRenderShaderARB replaced;
  // The replacement ends in a newline of its own, so a blank line stands before END.
  EXPECT_EQ(Resolve(replaced, SHADER_STAGE_VERTEX, "OPTION ARB_position_invariant;", {}),
            std::string("!!ARBvp1.0\n") + transform + "\nEND\n");
  r_useARBPositionInvariant.SetInteger(1);
  zuRenderShaderARB kept;
  EXPECT_EQ(Resolve(kept, SHADER_STAGE_VERTEX, "OPTION ARB_position_invariant;", {}),
            "!!ARBvp1.0\nOPTION ARB_position_invariant;\nEND\n");
}

TEST_F(ProgramText, BindingsBecomeRegisters) {
  zuRenderShaderARB fragment;
  fragment.vectors[fragment.numVectors++] = Binding("tint");
  fragment.vectors[fragment.numVectors++] = Binding("scale");
  // Assembly takes the register from envIndex, hence env[4] although view is entry 0 of
  // envBindings.
  Binding("view")->envIndex = 4;
  fragment.envBindings[fragment.numEnvBindings++] = Binding("view");
  EXPECT_EQ(Resolve(fragment, SHADER_STAGE_FRAGMENT, "MUL r, $tint$, $scale$;\nTEX t, $bump$, 2D;\nADD r, $view$, $diffuse$;", {}),
            "!!ARBfp1.0\nMUL r, program.local[0], program.local[1];\nTEX t, texture[1], 2D;\n"
            "ADD r, program.env[4], texture[0];\nEND\n");

  // Cg: registers, texture units with a blank in front, attributes, and the stage's place in its file.
  zuRenderShaderCg cg;
  cg.vectors[cg.numVectors++] = Binding("tint");
  cg.vectors[cg.numVectors++] = Binding("scale");
  cg.envBindings[cg.numEnvBindings++] = Binding("view");
  // Here scale is C1 as the second vector, while view is C0 by its place in envBindings, not by
  // the envIndex of 4 set above.
  EXPECT_EQ(Resolve(cg, SHADER_STAGE_VERTEX, "a $scale$ b $view$ c :$bump$ d $normalattrib$ e $position$", {"normalAttrib", "position"}),
            "#line 7 \"renderprogs/test.rprog\"\na C1 b C0 c : TEXUNIT1 d ATTR2 e POSITION");
  EXPECT_NE(Warnings().find("CG shader references infrequent render binding 'view'"), std::string::npos);
  EXPECT_EQ(cg.GetFlags(), RPP_WARNINGS | RPP_LINE_MARKERS);
}

}  // namespace

// Material stages read against a small set of render bindings and programs: the program each stage
// gets, its bindings and their registers, the colour keywords, texture matrices, the implicit lit
// and depth-fill stages, what fails a material, and the values the back end writes before a stage
// is drawn.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "renderer/Image.h"
#include "renderer/backend/GLState.h"
#include "renderer/material/ImageSequence.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "tests/renderer/material/MaterialTestEnv.h"

namespace {

// Declaration names are kept in lower case.
std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for a negative argument other
  // than EOF, which a plain char above 127 can turn into.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Some entries exist for the failure cases: half pairs a vector _s with a texture _t, so a
// textureMatrix named half has the wrong type, and myAttrib is an attribute that a stage cannot
// set. warp, bend and twist give enough pairs to run a stage out of texture matrices. Changing a
// default value here changes what the matrix checks below expect.
const char* const testBindings =
    "renderBinding diffuseMap { texture { diffuse _default } }\n"
    "renderBinding bumpMap { texture { local _flat } }\n"
    "renderBinding specularMap { texture { specular _black } }\n"
    "renderBinding map { texture { _default } }\n"
    "renderBinding diffuseDetailMap { texture { _default } }\n"
    "renderBinding specDetailMap { texture { _default } }\n"
    "renderBinding bumpDetailMap { texture { _default } }\n"
    "renderBinding diffuseColor { vector { 1 1 1 1 } }\n"
    "renderBinding specularColor { vector { 1 1 1 1 } }\n"
    "renderBinding diffuseMatrix_s { vector { 1 0 0 0 } }\n"
    "renderBinding diffuseMatrix_t { vector { 0 1 0 0 } }\n"
    "renderBinding bumpMatrix_s { vector { 1 0 0 0 } }\n"
    "renderBinding bumpMatrix_t { vector { 0 1 0 0 } }\n"
    "renderBinding specularMatrix_s { vector { 1 0 0 0 } }\n"
    "renderBinding specularMatrix_t { vector { 0 1 0 0 } }\n"
    "renderBinding colorModulate { vector { 0 } }\n"
    "renderBinding colorAdd { vector { 0 } }\n"
    "renderBinding alphaThresh { vector { 0 } }\n"
    "renderBinding myVector { vector { 0 } }\n"
    "renderBinding myAttrib { attrib 3 }\n"
    "renderBinding warp_s { vector { 1 0 0 0 } }\n"
    "renderBinding warp_t { vector { 0 1 0 0 } }\n"
    "renderBinding bend_s { vector { 0 } }\n"
    "renderBinding bend_t { vector { 0 } }\n"
    "renderBinding twist_s { vector { 0 } }\n"
    "renderBinding twist_t { vector { 0 } }\n"
    "renderBinding half_s { vector { 0 } }\n"
    "renderBinding half_t { texture { _default } }\n"
    "renderBinding imgSequenceCur { texture { _default } }\n"
    "renderBinding imgSequenceNext { texture { _default } }\n"
    "renderBinding imgSequenceBlend { vector { 0 } }\n";

// The names are the ones stages end up with when they state no program: the interaction set for
// lit stages, trivialWithTextureMatrix for plain map stages, depthOnly and depthAlpha for the
// added depth-fill stage. selfLit is there to be named by a stage itself.
const char* const testPrograms =
    "renderProgram trivialWithTextureMatrix { }\n"
    "renderProgram depthOnly { }\n"
    "renderProgram depthAlpha { }\n"
    "renderProgram interaction/basic { interaction }\n"
    "renderProgram interaction/basic_alphatest { interaction }\n"
    "renderProgram interaction/basic_detail { interaction }\n"
    "renderProgram interaction/basic_detail_alphatest { interaction }\n"
    "renderProgram selfLit { ambientVersion selfLitAmbient }\n"
    "renderProgram selfLitAmbient { }\n";

// Fixture that puts its own image manager behind the global imageManager for the length of a test,
// so that stage images are found and allocated in images.
class MaterialStageTest : public MaterialTestBase {
protected:
  void SetUp() override {
    MaterialTestBase::SetUp();
    // The global pointer is kept so that TearDown can put it back; a later test would otherwise be
    // left with a pointer into a destroyed fixture.
    savedImages = imageManager;
    imageManager = &images;
  }
  void TearDown() override {
    // The base is torn down first, while imageManager still points at images, so whatever it does
    // with images still meets the manager they came from. The manager is then shut down, and the
    // global restored last.
    MaterialTestBase::TearDown();
    images.Shutdown();
    imageManager = savedImages;
  }
  // The materials with the test's bindings and programs declared, and the tables of 256 entries
  // rotate reads when withTables.
  void StartStages(const std::vector<std::string>& bodies, bool withTables = true) {
    // The bindings and programs are written before StartWith, so they are already in place when
    // the material text that refers to them is set up.
    files->Write("renderprogs/test.rprog", std::string(testBindings) + testPrograms);
    std::string tables;
    if (withTables) {
      for (const char* name : {"sinTable", "cosTable"}) {
        tables += std::string("table ") + name + " { {";
        // One full turn in 256 steps: entry 0 is sin 0 and cos 1, entry 64 is sin 1 and cos 0.
        // std::to_string writes six decimals, so an entry can be off by about 5e-7.
        for (int i = 0; i < 256; i++) {
          const double angle = 2.0 * 3.14159265358979 * i / 256.0;
          // The first letter of the table's name picks the function, and the separator is a comma
          // for every entry but the first.
          tables += (i ? ", " : " ") + std::to_string(name[0] == 's' ? std::sin(angle) : std::cos(angle));
        }
        tables += " } }\n";
      }
    }
    StartWith(bodies, tables);
  }
  // The registers of a material evaluated at a time, without entity parameters.
  static std::vector<float> Evaluate(const kyMaterial* m, float time = 0.0f) {
    // The vector is sized from the material, as the evaluator writes through a bare pointer. With
    // null parameters the entity registers read 0, so a material that uses parm0 to parm11 needs
    // an evaluation of its own, as in the vector test below.
    std::vector<float> r(static_cast<size_t>(m->GetNumRegisters()));
    R_EvaluateExpression(m, r.data(), nullptr, time, nullptr, nullptr, 0);
    return r;
  }
  static std::string ProgramOf(const materialStage& stage) {
    // A stage without a program gives a readable text instead of a null dereference, so a wrong
    // stage shows up as a failed comparison.
    return stage.renderProgram ? stage.renderProgram->GetName() : "(none)";
  }
  // Finds the first vector of a stage bound to a name, or null when there is none. The result
  // points into the stage's own array, so it can be compared by address with colorVector.
  static const stageVector* VectorOf(const materialStage& stage, const char* binding) {
    for (int i = 0; i < stage.numVectors; i++) {
      // Stored names are lower case, so the mixed-case name the caller writes is lowered before
      // the comparison. Entries without a binding are skipped.
      if (stage.vectors[i].binding && stage.vectors[i].binding->GetName() == Lower(binding)) {
        return &stage.vectors[i];
      }
    }
    return nullptr;
  }
  // A stage vector holds four register indexes, not values; this looks them up in an evaluated
  // register block. One register may stand in several components. v must not be null, so callers
  // check VectorOf first where the vector may be missing.
  static std::vector<float> VectorValue(const std::vector<float>& r, const stageVector* v) {
    std::vector<float> out;
    for (int k = 0; k < 4; k++) out.push_back(r[static_cast<size_t>(v->registers[k])]);
    return out;
  }
  // Joins the binding names in slot order with single spaces, so one string comparison checks the
  // count, the order and the absence of duplicates together.
  static std::string TextureBindings(const materialStage& stage) {
    std::string out;
    for (int i = 0; i < stage.numTextures; i++) {
      out += (out.empty() ? "" : " ") + std::string(stage.textures[i].binding->GetName());
    }
    return out;
  }

  // Held by value, so its address stays good for imageManager until the fixture is destroyed.
  kyImageManagerLocal images;
  kyImageManager* savedImages = nullptr;
};

using floats = std::vector<float>;

TEST_F(MaterialStageTest, StagesGetTheirProgramsAndBindings) {
  struct stageCase_t {
    const char* body;
    const char* program;
    const char* textures;  // binding names of the first stage's textures, in order
  };
  // Textures a lit stage states come first in their written order, and the missing ones follow in
  // a fixed order. With bumpMap and specDetailMap written, diffuseMap, specularMap,
  // diffuseDetailMap and bumpDetailMap are appended. One detail map is enough to bring in the
  // _detail program and the other detail maps; an alpha test adds _alphatest. A stage that names
  // its program here keeps just its own texture.
  const stageCase_t cases[] = {
      {"{\nmap textures/a\n}", "trivialWithTextureMatrix", "map"},
      {"{\ndiffuseMap textures/a\nalphaTest 0.5\n}", "interaction/basic_alphatest",
       "diffuseMap bumpMap specularMap"},
      {"{\ndiffuseMap textures/a\nbumpDetailMap textures/d\nalphaTest 0.5\n}", "interaction/basic_detail_alphatest",
       "diffuseMap bumpDetailMap bumpMap specularMap diffuseDetailMap specDetailMap"},
      {"{\nbumpMap textures/b\nspecDetailMap textures/d\n}", "interaction/basic_detail",
       "bumpMap specDetailMap diffuseMap specularMap diffuseDetailMap bumpDetailMap"},
      {"{\nprogram selfLit\nmap textures/a\n}", "selfLit", "map"},
  };
  std::vector<std::string> bodies;
  for (const stageCase_t& c : cases) bodies.push_back(c.body);
  StartStages(bodies);
  for (size_t i = 0; i < bodies.size(); i++) {
    kyMaterial* m = Material(i);
    // The message after << is evaluated only when the assertion fails. Warnings() empties what it
    // returns, so a passing run keeps the text for the final check that nothing was warned about.
    ASSERT_EQ(m->GetState(), DS_PARSED) << cases[i].body << Warnings();
    ASSERT_GE(m->numStages, 1);
    const materialStage& stage = m->stages[0];
    EXPECT_EQ(ProgramOf(stage), Lower(cases[i].program)) << cases[i].body;
    EXPECT_EQ(TextureBindings(stage), Lower(cases[i].textures)) << cases[i].body;
  }
  // A plain map stage: the two default matrix vectors with the bindings' default values.
  const kyMaterial* plain = Material(0);
  const floats r = Evaluate(plain);
  ASSERT_NE(VectorOf(plain->stages[0], "diffuseMatrix_s"), nullptr);
  EXPECT_EQ(VectorValue(r, VectorOf(plain->stages[0], "diffuseMatrix_s")), floats({1, 0, 0, 0}));
  EXPECT_EQ(VectorValue(r, VectorOf(plain->stages[0], "diffuseMatrix_t")), floats({0, 1, 0, 0}));
  // Two in total: the matrix pair and nothing else, so a plain stage takes no colour vectors.
  EXPECT_EQ(plain->stages[0].numVectors, 2);
  // A lit stage carries every lit default once.
  const materialStage& lit = Material(1)->stages[0];
  for (const char* name : {"diffuseColor", "specularColor", "diffuseMatrix_s", "diffuseMatrix_t", "bumpMatrix_s",
                           "bumpMatrix_t", "specularMatrix_s", "specularMatrix_t"}) {
    EXPECT_NE(VectorOf(lit, name), nullptr) << name;
  }
  // Eight different names were found above, so a count of eight leaves no room for a duplicate or
  // a stray vector.
  EXPECT_EQ(lit.numVectors, 8);
  // Compared by address: colorVector refers to the stage's own diffuseColor entry, not to a copy.
  EXPECT_EQ(lit.colorVector, VectorOf(lit, "diffuseColor"));
  EXPECT_EQ(Material(1)->GetNumAmbientStages(), 0);  // counted before the depth-fill stage is added
  EXPECT_EQ(Warnings(), "");
}

TEST_F(MaterialStageTest, VectorsAndColoursBindTheirRegisters) {
  StartStages({"{\nmap _default\nmyVector parm4\n}", "{\nmap _default\nmyVector 0.5 , parm1\n}",
               "{\nmap _default\nmyVector 1 , 2 , 3 extra\n}", "{\nmap _default\ncolor 0.5, 0, 0, 1\n}",
               "{\nmap _default\ncolor 0.5, 0, 0, 1\ndiffuseColor 1\n}", "{\nmap _default\ncolored\n}",
               "{\nmap _default\nrgb 0.25\nalpha parm3\n}"});
  // Named so that each source is recognisable: parm1 is 2, parm3 is 0.5 and parm4 is 7, with the
  // rest 0.
  float parms[12] = {0, 2, 0, 0.5f, 7};
  // Evaluates with the entity parameters, which the fixture's Evaluate leaves out. A missing
  // binding gives an empty list, which fails the comparison with four values instead of crashing.
  auto value = [&](size_t material, const char* binding) {
    const kyMaterial* m = Material(material);
    std::vector<float> r(static_cast<size_t>(m->GetNumRegisters()));
    R_EvaluateExpression(m, r.data(), parms, 0.0f, nullptr, nullptr, 0);
    const stageVector* v = VectorOf(m->stages[0], binding);
    return v ? VectorValue(r, v) : floats();
  };
  // A single expression fills all four components, so parm4 gives 7 four times. Two or three
  // expressions fill from the left, and the rest come from 0, 0, 0, 1: "0.5 , parm1" becomes 0.5,
  // 2, 0, 1. The stray word after the third value does not fail the material.
  EXPECT_EQ(value(0, "myVector"), floats({7, 7, 7, 7}));
  EXPECT_EQ(value(1, "myVector"), floats({0.5f, 2, 0, 1}));
  EXPECT_EQ(value(2, "myVector"), floats({1, 2, 3, 1}));
  EXPECT_EQ(value(3, "diffuseColor"), floats({0.5f, 0, 0, 1}));
  // colored stands for parm0 to parm3, here 0, 2, 0 and 0.5. In the next check rgb sets the first
  // three components and alpha the fourth, so the two keywords combine into one vector.
  EXPECT_EQ(value(5, "diffuseColor"), floats({0, 2, 0, 0.5f}));
  EXPECT_EQ(value(6, "diffuseColor"), floats({0.25f, 0.25f, 0.25f, 0.5f}));
  // A constant colour folds: no op, and the material shares one constant block.
  EXPECT_EQ(Material(3)->numOps, 0);
  EXPECT_NE(Material(3)->constantRegisters, nullptr);
  EXPECT_EQ(Material(3)->stages[0].colorVector, VectorOf(Material(3)->stages[0], "diffuseColor"));
  EXPECT_EQ(Material(5)->constantRegisters, nullptr);  // parm0-3 are the entity's
  // Both color and diffuseColor would write the same binding, and the material is refused instead
  // of one of them winning.
  EXPECT_EQ(Material(4)->GetState(), DS_DEFAULTED);
  EXPECT_NE(Warnings().find("material 'm4': global color vector conflicts with explicit vector 'diffusecolor'"),
            std::string::npos);
}

TEST_F(MaterialStageTest, BrokenStagesGiveTheDefaultMaterial) {
  // Seventeen textures run past MAX_STAGE_TEXTURES. The same binding is repeated, so repeats take
  // a slot of their own.
  std::string seventeen = "{\n";
  for (int i = 0; i < 17; i++) seventeen += "map _default\n";
  seventeen += "}";
  struct brokenCase_t {
    std::string body;
    const char* warning;
  };
  // The warnings that contain m3, m4, m11, m13, m14 and m15 depend on the position in this list,
  // because body i becomes material m followed by i. Add new cases at the end, or renumber those
  // that follow. In case 11 three named matrices fit and the stage's own scroll is one too many;
  // in case 12 a second use of warp counts again.
  const brokenCase_t cases[] = {
      {seventeen, "MAX_STAGE_TEXTURES hit"},
      {"{\nmyAttrib 1\n}", "Unsupported render binding type 'myAttrib'"},
      {"{\nprogram nowhere\n}", "Unable to find render program 'nowhere'"},
      {"{\nmap _default\ndestinationBuffer 5\n}", "material 'm3': destinationBuffer 5 is not a render target"},
      {"{\nmap _default\ndestinationBuffer 3\n}", "material 'm4': destinationBuffer 3 is not a render target"},
      {"{\nsparkle 3\n}", "Unknown token 'sparkle'"},
      {"{\nrotate 0.25\n}", "no sinTable for rotate defined"},
      {"{\ntextureMatrix warp {\nidentity\n}\n}", "textureMatrix definition without parameters"},
      {"{\ntextureMatrix nothing {\nscale 1, 1\n}\n}", "Missing render binding for textureMatrix"},
      {"{\ntextureMatrix half {\nscale 1, 1\n}\n}", "Bad render binding type for textureMatrix"},
      {"{\ntextureMatrix warp {\nsparkle\n}\n}", "Unknown token 'sparkle'"},
      {"{\ntextureMatrix warp {\nscale 2, 2\n}\ntextureMatrix bend {\nscale 2, 2\n}\n"
       "textureMatrix twist {\nscale 2, 2\n}\nscroll time, 0\n}",
       "material 'm11': MAX_STAGE_TEXTUREMATRICES hit"},
      {"{\ntextureMatrix warp {\nscale 2, 2\n}\ntextureMatrix bend {\nscale 2, 2\n}\n"
       "textureMatrix twist {\nscale 2, 2\n}\ntextureMatrix warp {\nscale 2, 2\n}\n}",
       "MAX_STAGE_TEXTUREMATRICES hit"},
      {"{\ntextureMatrix diffuseMatrix {\nscale 2, 2\n}\nscroll 1, 0\n}",
       "material 'm13': global texture matrix conflicts with explicit texture matrix 'diffusematrix_s'"},
      {"{\nvonoTexture terrain\n}", "material 'm14': unknown terrain texture 'terrain'"},
      {"{\nalphaTest 0.5\nmyVector 1\n}", "material 'm15' has an alpha test stage with missing 'diffuseMap' or 'map'"},
  };
  std::vector<std::string> bodies;
  for (const brokenCase_t& c : cases) bodies.push_back(c.body);
  // Started without the sine and cosine tables, which the rotate case needs to be missing.
  StartStages(bodies, false);
  for (size_t i = 0; i < bodies.size(); i++) {
    // Fetching the material is what reads it, so the warnings collected a few lines down belong to
    // this case alone. They have to be taken in each pass, or one case's text could satisfy the
    // next.
    kyMaterial* m = Material(i);
    EXPECT_EQ(m->GetState(), DS_DEFAULTED) << cases[i].body;
    const std::string warned = Warnings();
    EXPECT_NE(warned.find(cases[i].warning), std::string::npos) << cases[i].body << "\n" << warned;
  }
}

TEST_F(MaterialStageTest, ImplicitStagesFollowTheMaterial) {
  StartStages({
      "diffusemap textures/d\nbumpmap textures/b\nspecularmap textures/s",
      "{\nmap textures/a\n}\n{\nmap textures/b\nblend add\n}",
      "{\nprogram selfLit\nmap textures/a\n}",
      "twoSided\n{\nmap textures/a\nalphaTest 0.5\nscroll time * 0.5, 0\n}",
      "twoSided\n{\ndiffuseMap textures/a\n}",
      "noImplicitStages\n{\nmap textures/a\n}",
      "translucent\n{\nmap textures/a\n}",
  });
  // The bound must match the number of bodies above. Later checks index into stages, so a material
  // that failed to parse stops the test here.
  for (size_t i = 0; i < 7; i++) ASSERT_EQ(Material(i)->GetState(), DS_PARSED) << i << Warnings();

  const kyMaterial* lit = Material(0);
  // The three map lines stand outside any stage, yet they make one lit stage together, with the
  // depth-fill stage after it.
  ASSERT_EQ(lit->numStages, 2);
  EXPECT_EQ(ProgramOf(lit->stages[0]), Lower("interaction/basic"));
  EXPECT_EQ(TextureBindings(lit->stages[0]), Lower("diffuseMap bumpMap specularMap"));
  EXPECT_STREQ(lit->stages[0].textures[0].image->GetName(), "textures/d");
  EXPECT_STREQ(lit->stages[0].textures[2].image->GetName(), "textures/s");
  EXPECT_EQ(lit->GetNumAmbientStages(), 0);
  // The material has two written stages and a third added for depth, and the added one is not
  // counted here.
  EXPECT_EQ(Material(1)->GetNumAmbientStages(), 2);
  EXPECT_EQ(lit->coverage, MC_OPAQUE);

  const kyMaterial* plain = Material(1);
  ASSERT_EQ(plain->numStages, 3);
  // The depth-fill stage is appended, so the written stages keep their indexes. Without an alpha
  // test it needs no texture, hence depthOnly.
  EXPECT_EQ(ProgramOf(plain->stages[2]), Lower("depthOnly"));
  EXPECT_TRUE(plain->stages[2].implicitDepthStage);
  EXPECT_FALSE(plain->stages[0].implicitDepthStage);
  EXPECT_EQ(Material(2)->numStages, 1);  // the program fills depth itself

  const kyMaterial* perforated = Material(3);
  ASSERT_EQ(perforated->numStages, 2);
  // With an alpha test the depth pass has to cut the same holes as the visible stage. The fill
  // therefore shares its threshold register, takes its image and matrix, and uses depthAlpha. The
  // image moves to the diffuseMap binding although the stage wrote map.
  const materialStage& fill = perforated->stages[1];
  EXPECT_EQ(ProgramOf(fill), Lower("depthAlpha"));
  EXPECT_TRUE(fill.hasAlphaTest);
  EXPECT_EQ(fill.alphaTestRegister, perforated->stages[0].alphaTestRegister);
  EXPECT_EQ(fill.cullFace, CT_TWO_SIDED);
  EXPECT_EQ(TextureBindings(fill), Lower("diffuseMap"));
  EXPECT_STREQ(fill.textures[0].image->GetName(), "textures/a");
  ASSERT_NE(fill.diffuseTextureMatrix, nullptr);
  float rows[2][4];
  // At time 3 the scroll expression time * 0.5 is 1.5, which appears in column 3 of the s row.
  const floats r = Evaluate(perforated, 3.0f);
  RB_ComputeStageTextureMatrix(fill.diffuseTextureMatrix, r.data(), rows);
  EXPECT_FLOAT_EQ(rows[0][3], 1.5f);  // scrolls with the stage it copies
  EXPECT_EQ(perforated->cullType, CT_TWO_SIDED);

  const kyMaterial* twoSidedLit = Material(4);
  // twoSided works differently once a stage is lit: the material stays front sided and raises
  // twoSidedLit, whereas the unlit material above became CT_TWO_SIDED.
  EXPECT_EQ(twoSidedLit->cullType, CT_FRONT_SIDED);
  EXPECT_TRUE(twoSidedLit->twoSidedLit);
  EXPECT_EQ(twoSidedLit->stages[0].cullFace, CT_FRONT_SIDED);

  // Two ways to end up without a depth-fill stage: noImplicitStages turns it off, and a
  // translucent material does not get one.
  EXPECT_EQ(Material(5)->numStages, 1);
  EXPECT_EQ(Material(6)->numStages, 1);
}

TEST_F(MaterialStageTest, TextureMatricesComposeAndFold) {
  StartStages({"{\nmap _default\nscale 2, 3\ntranslate 0.5, 0.25\n}", "{\nmap _default\nrotate 0.25\n}",
               "{\nmap _default\ncenterScale 2, 2\n}", "{\nmap _default\ntextureMatrix warp {\nscroll time, 0\n}\n}",
               "{\nmap _default\nmatrix 1, 2, 3, 4, 5, 6\nshear 1, 0\n}"});
  for (size_t i = 0; i < 5; i++) ASSERT_EQ(Material(i)->GetState(), DS_PARSED) << i << Warnings();
  float rows[2][4];
  // Returns the six meaningful numbers, s row then t row: two factors and the offset from column
  // 3. Column 2 is left out. rows is shared and overwritten by each call, so the values are copied
  // into the result.
  auto rowsOf = [&](size_t material, float time) {
    const kyMaterial* m = Material(material);
    const floats r = Evaluate(m, time);
    RB_ComputeStageTextureMatrix(m->stages[0].textureMatrices, r.data(), rows);
    return floats({rows[0][0], rows[0][1], rows[0][3], rows[1][0], rows[1][1], rows[1][3]});
  };
  // The later operation acts first: (s, t) -> (2 (s + 0.5), 3 (t + 0.25)), all folded.
  EXPECT_EQ(rowsOf(0, 0), floats({2, 0, 1, 0, 3, 0.75f}));
  EXPECT_EQ(Material(0)->numOps, 0);
  // A matrix built from operations written straight into the stage belongs to the diffuse pair, so
  // the diffuse pointer refers to the first entry.
  EXPECT_EQ(Material(0)->stages[0].diffuseTextureMatrix, Material(0)->stages[0].textureMatrices);
  // A quarter turn about the centre: s' = -t + 1, t' = s.
  const floats rotated = rowsOf(1, 0);
  // 0.25 is a fraction of a turn, entry 64 of the 256 in the tables. The comparison allows 1e-5
  // because the values come through a table lookup instead of being exact constants.
  const floats quarter = {0, -1, 1, 1, 0, 0};
  for (size_t k = 0; k < 6; k++) EXPECT_NEAR(rotated[k], quarter[k], 1e-5f) << k;
  // Scaling about the centre is 2 * (s - 0.5) + 0.5, which is 2s - 0.5.
  EXPECT_EQ(rowsOf(2, 0), floats({2, 0, -0.5f, 0, 2, -0.5f}));
  // A named matrix binds its own pair; a long scroll keeps only its fraction.
  const materialStage& named = Material(3)->stages[0];
  ASSERT_EQ(named.numTextureMatrices, 1);
  EXPECT_STREQ(named.textureMatrices[0].bindingS->GetName(), "warp_s");
  // A named matrix does not replace the diffuse pair: the stage still gets the default vectors,
  // and no matrix of its own stands behind them.
  EXPECT_NE(VectorOf(named, "diffuseMatrix_s"), nullptr);
  EXPECT_EQ(named.diffuseTextureMatrix, nullptr);
  // Element 2 is the s offset. 12.5 passes unchanged, so the whole part is dropped only for larger
  // offsets. The fraction keeps its sign: -41.75 gives -0.75, not 0.25.
  EXPECT_FLOAT_EQ(rowsOf(3, 12.5f)[2], 12.5f);
  EXPECT_FLOAT_EQ(rowsOf(3, 42.25f)[2], 0.25f);
  EXPECT_FLOAT_EQ(rowsOf(3, -41.75f)[2], -0.75f);
  // matrix then shear: [[1 2 3] [4 5 6]] x [[1 1 -0.5] [0 1 0]].
  EXPECT_EQ(rowsOf(4, 0), floats({1, 3, 2.5f, 4, 9, 4}));
  // A null matrix gives the identity and needs no registers, so a stage without texture operations
  // can go through the same call.
  RB_ComputeStageTextureMatrix(nullptr, nullptr, rows);
  EXPECT_EQ(floats(rows[0], rows[0] + 4), floats({1, 0, 0, 0}));
  EXPECT_EQ(floats(rows[1], rows[1] + 4), floats({0, 1, 0, 0}));
}

TEST_F(MaterialStageTest, SetupWritesTheStageValuesIntoItsBindings) {
  StartStages({"{\nmap textures/a\nmyVector 0.5, time\n}", "{\nmap textures/a\nalphaTest 0.25\nscale 2, 2\n}",
               "{\nmap _default\nvertexColor\n}", "{\nmap _default\nvertexAlpha\n}",
               "{\nmap _default\ninverseVertexColor\n}"});
  // Reads the value a binding holds at the moment. Bindings are global and keep their last value,
  // so a check is meaningful only after the setup call for its own stage. The vector is copied, as
  // the next setup overwrites it.
  auto current = [](const char* name) {
    const float* v = R_FindRenderBinding(name)->currentValue.vector;
    return floats(v, v + 4);
  };
  const kyMaterial* plain = Material(0);
  floats r = Evaluate(plain, 2.0f);
  // The last argument multiplies the diffuse matrix: 3 turns the default rows into 3, 0 and 0, 3.
  // Other vectors are left alone, so myVector stays 0.5, 2, 0, 1 with time 2.
  RB_SetupStageBindings(&plain->stages[0], r.data(), 3.0f);
  EXPECT_EQ(current("diffuseMatrix_s"), floats({3, 0, 0, 0}));
  EXPECT_EQ(current("diffuseMatrix_t"), floats({0, 3, 0, 0}));
  EXPECT_EQ(current("myVector"), floats({0.5f, 2, 0, 1}));
  EXPECT_EQ(current("colorModulate"), floats({0, 0, 0, 0}));
  EXPECT_EQ(current("colorAdd"), floats({1, 1, 1, 1}));
  EXPECT_STREQ(R_FindRenderBinding("map")->currentValue.texture.image->GetName(), "textures/a");

  const kyMaterial* tested = Material(1);
  r = Evaluate(tested);
  RB_SetupStageBindings(&tested->stages[0], r.data(), 0.5f);
  // The stage's scale of 2 times the argument 0.5 gives 1, so the factor applies to a written
  // matrix as well as to the default one.
  EXPECT_EQ(current("diffuseMatrix_s"), floats({1, 0, 0, 0}));
  EXPECT_EQ(current("diffuseMatrix_t"), floats({0, 1, 0, 0}));
  // The single threshold value is spread over all four components.
  EXPECT_EQ(current("alphaThresh"), floats({0.25f, 0.25f, 0.25f, 0.25f}));

  // Modulate and add for vertexColor, vertexAlpha and inverseVertexColor, in that order. Read as
  // vertex * modulate + add, they give the vertex colour itself, white with the vertex alpha, and
  // one minus the vertex colour. The plain stage above, with 0 and 1, gives constant white.
  const floats pairs[3][2] = {{{1, 1, 1, 1}, {0, 0, 0, 0}},
                              {{0, 0, 0, 1}, {1, 1, 1, 0}},
                              {{-1, -1, -1, -1}, {1, 1, 1, 1}}};
  for (size_t i = 0; i < 3; i++) {
    // The three vertex colour materials are numbers 2 to 4, so their order in StartStages must
    // match the rows of pairs.
    const kyMaterial* m = Material(2 + i);
    r = Evaluate(m);
    RB_SetupStageBindings(&m->stages[0], r.data(), 1.0f);
    EXPECT_EQ(current("colorModulate"), pairs[i][0]) << i;
    EXPECT_EQ(current("colorAdd"), pairs[i][1]) << i;
  }
}

TEST_F(MaterialStageTest, ImageSequencesFlipAtTheirRate) {
  StartStages({"{\nmap _default\nimgSequence rate 2 frames/a frames/b clamp frames/c\n}",
               "{\nmap _default\nimgSequence frames/a rate\n}", "{\nmap _default\nimgSequence\n}"});
  const kyMaterial* m = Material(0);
  ASSERT_EQ(m->GetState(), DS_PARSED) << Warnings();
  const materialStage& stage = m->stages[0];
  ASSERT_NE(stage.imageSequence, nullptr);
  ASSERT_EQ(stage.imageSequence->images.Num(), 3);
  EXPECT_EQ(stage.imageSequence->rate, 2.0f);
  auto frame = [](const char* binding) {
    return std::string(R_FindRenderBinding(binding)->currentValue.texture.image->GetName());
  };
  // The frame is time * rate, wrapped over three images, and the blend is its fraction. 2.75 * 2
  // is 5.5: frame 5 wraps to index 2, frames/c, the next wraps round to frames/a, and the blend is
  // 0.5. At 1.5 the product is exactly 3, so the blend is 0.
  const struct {
    float time;
    const char* current;
    const char* next;
    float blend;
  } cases[] = {{2.75f, "frames/c", "frames/a", 0.5f},
               {1.75f, "frames/a", "frames/b", 0.5f},
               {1.5f, "frames/a", "frames/b", 0.0f},
               {-0.25f, "frames/a", "frames/b", 0.5f}};  // -0.5 frames: truncated to frame 0
  // Evaluated once, outside the loop: the sequence follows the scene time set below, not the time
  // the registers were evaluated at.
  const floats r = Evaluate(m);
  for (const auto& c : cases) {
    R_SetLastSceneTime(c.time);
    RB_SetupStageBindings(&stage, r.data(), 1.0f);
    EXPECT_EQ(frame("imgSequenceCur"), c.current) << c.time;
    EXPECT_EQ(frame("imgSequenceNext"), c.next) << c.time;
    EXPECT_FLOAT_EQ(R_FindRenderBinding("imgSequenceBlend")->currentValue.vector[0], c.blend) << c.time;
  }
  // The scene time is global, so it is set back to 0 before the remaining checks and later tests.
  R_SetLastSceneTime(0.0f);
  EXPECT_EQ(Material(1)->GetState(), DS_DEFAULTED);
  EXPECT_NE(Warnings().find("imgSequence: missing rate"), std::string::npos);
  // An empty sequence binds the black image.
  const materialStage& empty = Material(2)->stages[0];
  ASSERT_NE(empty.imageSequence, nullptr);
  // The fixture's manager gets its black image by hand, and before the setup call, because that is
  // the image an empty sequence binds.
  images.blackImage = images.AllocImage("_black");
  // The temporary register vector lives until the end of the full statement, so its pointer stays
  // valid during the call.
  RB_SetupStageBindings(&empty, Evaluate(Material(2)).data(), 1.0f);
  EXPECT_EQ(frame("imgSequenceCur"), "_black");
}

// A missing material is generated: a warning, the implicit text appended under the save path in
// a file named by the material's folder, and the default definition parsed.
TEST_F(MaterialStageTest, MissingMaterialsWriteTheirImplicitText) {
  StartStages({""});
  kyMaterial* m = Material("textures/foo/bar");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetState(), DS_DEFAULTED);
  EXPECT_NE(Warnings().find("Generating implicit material for textures/foo/bar"), std::string::npos);
  EXPECT_EQ(files->Read("materials/textures_foo.implicit_mtr"),
            "material textures/foo/bar { // IMPLICITLY GENERATED\n\t{\n\t\tblend blend\n\t\tcolored\n"
            "\t\tmap clamp \"textures/foo/bar\"\n\t}\n}\n\n");
  // At most the first two folders go into the file name, joined by an underscore, so tank is
  // dropped here. A name without a folder goes to noname.
  Material("models/vehicles/tank/skin");
  Material("single");
  EXPECT_NE(files->Read("materials/models_vehicles.implicit_mtr"), "");
  EXPECT_NE(files->Read("materials/noname.implicit_mtr"), "");
  // A name that would write declarations of its own into the file is not written.
  Material("textures/x\" } } material evil { {");
  // The folder part of that name is textures, so this is the file the text would have landed in.
  EXPECT_EQ(files->Read("materials/textures.implicit_mtr"), "");
  // The default definition draws the default material image through the map binding.
  ASSERT_GE(m->numStages, 1);
  EXPECT_STREQ(m->stages[0].textures[0].image->GetName(), "_defaultmaterial");
}

// The image operations visit the stage textures only: partially loaded ones are purged, waited
// for, and started; level-of-detail distances reach them only under imageLod.
TEST_F(MaterialStageTest, PartialImageOperationsVisitStageTextures) {
  StartStages({"{\nmap a/partial\nimgSequence a/frame\n}\n{\nmap a/whole\n}", "imageLod\n{\nmap a/near\n}"});
  const kyMaterial* m = Material(0);
  ASSERT_EQ(m->GetState(), DS_PARSED) << Warnings();
  kyImage* partial = m->stages[0].textures[0].image;
  kyImage* whole = m->stages[1].textures[0].image;
  kyImage* frame = m->stages[0].imageSequence->images[0];
  // The flags are set by hand after parsing. The sequence frame is marked as well, to show that
  // the operations below pass it by.
  partial->partialImage = true;
  frame->partialImage = true;
  Warnings();

  // A partial image that has no read under way does not hold the material back.
  EXPECT_TRUE(m->PartialImagesLoaded());
  // A background read for the partial stage image only: it has no precompressed file here.
  m->StartPartialImageLoads(false);
  const std::string started = Warnings();
  EXPECT_NE(started.find("kyImageManager::StartBackgroundImageLoad: Couldn't load a/partial"), std::string::npos)
      << started;
  // Left out for different reasons: a/frame is partial but belongs to the sequence, while a/whole
  // is a stage texture that is not partial.
  EXPECT_EQ(started.find("a/frame"), std::string::npos);
  EXPECT_EQ(started.find("a/whole"), std::string::npos);
  // One waiting for its read keeps the material from counting as loaded, and is not started again.
  partial->backgroundLoadInProgress = true;
  EXPECT_FALSE(m->PartialImagesLoaded());
  m->StartPartialImageLoads(false);
  EXPECT_EQ(Warnings(), "");
  // Purging drops the mark of the partial image.
  m->PurgePartialImages();
  EXPECT_FALSE(partial->backgroundLoadInProgress);
  EXPECT_TRUE(m->PartialImagesLoaded());

  // Distances: the nearest of a frame is kept; without imageLod nothing is told.
  const kyMaterial* lod = Material(1);
  kyImage* near = lod->stages[0].textures[0].image;
  lod->UpdateImageLodDistance(900.0f);
  lod->UpdateImageLodDistance(400.0f);
  lod->UpdateImageLodDistance(2500.0f);
  // The distances are squared. Of 900, 400 and 2500 in one frame the smallest stays, whatever the
  // order.
  EXPECT_EQ(near->lodDistanceSquared, 400.0f);
  // Moving the frame count on starts a new minimum, so 2500 now replaces the smaller 400 of the
  // frame before.
  rbState.frameCount++;
  lod->UpdateImageLodDistance(2500.0f);
  EXPECT_EQ(near->lodDistanceSquared, 2500.0f);
  // 7 is a marker: the distance of 1 passed next is nearer and would replace it if the material
  // had imageLod.
  whole->lodDistanceSquared = 7.0f;
  m->UpdateImageLodDistance(1.0f);
  EXPECT_EQ(whole->lodDistanceSquared, 7.0f);
}

}  // namespace

TEST_F(MaterialStageTest, TheStampEditorsOverlayMaterialsShowTheirImagesAboveTheTerrain) {
  // The shipped sample material is read from the source tree, so editing that file can fail this
  // test. If it cannot be opened the copy is empty, the materials are generated as defaults, and
  // the state check below fails.
  std::ifstream in(ZEKT_SOURCE_DIR "/samplegame/data/materials/vonostamp.mtr");
  std::stringstream text;
  text << in.rdbuf();
  files->Write("materials/vonostamp.mtr", text.str());
  StartStages({});
  // The offsets rise from the mesh through the edit area to the cursor, which keeps the three
  // overlays in distinct layers.
  const struct {
    const char* name;
    const char* image;
    float offset;
  } overlays[] = {{"vonostamp/mesh", "_vonostamp_base", 1.0f},
                  {"vonostamp/editarea", "_vonostamp_renderer_0", 2.0f},
                  {"vonostamp/cursor", "_vonostamp_stamp_diffuse", 3.0f}};
  for (const auto& o : overlays) {
    kyMaterial* m = Material(o.name);
    ASSERT_EQ(m->GetState(), DS_PARSED) << o.name << Warnings();
    ASSERT_EQ(m->numStages, 1) << o.name;
    ASSERT_GE(m->stages[0].numTextures, 1) << o.name;
    EXPECT_STREQ(m->stages[0].textures[0].image->GetName(), o.image) << o.name;
    EXPECT_EQ(m->coverage, MC_TRANSLUCENT) << o.name;
    EXPECT_EQ(m->polygonOffset, o.offset) << o.name;
  }
  EXPECT_EQ(Warnings(), "");
}

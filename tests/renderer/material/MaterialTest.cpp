// Materials read from declaration files: the stage render-state word, the properties derived at
// the end of parsing (coverage, sort, default depth state, overlays, culling), the global keywords,
// and broken texts that fall back to the default material with a warning.
#include <cstring>
#include <string>
#include <vector>

#include "corelib/data/Dict.h"
#include "corelib/host/CVar.h"
#include "renderer/backend/GLState.h"
#include "renderer/material/MaterialWords.h"
#include "tests/renderer/material/MaterialTestEnv.h"

// Feeds material text to the parser and compares the resulting fields, stages, expression
// registers and warning text with fixed values. Most tests pass a list of bodies to StartWith,
// which makes body i the material named m followed by i, and then fetch it with Material(i).
// Parsing happens at that lookup and not at the start, so a warning can be checked only after the
// lookup that causes it, and a setting changed in between still counts. Case tables and bodies are
// paired by position, so rows cannot be reordered without adjusting the indices and names used
// later.
int kyTestValueDecl::parses = 0;
zuDeclInfo declTestValueInfo("value", 0x41);

// The expected results of the condition test are worked out from these four default values. The
// level 3 sits on the boundary on purpose: >= 3 holds while > 3 does not.
kyCVar mat_testOn("mat_testOn", "1", CVF_BOOL, "a condition that holds");
kyCVar mat_testOff("mat_testOff", "0", CVF_BOOL, "a condition that does not hold");
kyCVar mat_testLevel("mat_testLevel", "3", CVF_INTEGER, "a level to compare");
kyCVar mat_testName("mat_testName", "high", 0, "a name to compare");

namespace {

using MaterialTest = MaterialTestBase;

// Pins what a material holds before any text is read. MC_BAD stands for a coverage not yet
// derived, which the end of parsing replaces, and with no stages the image size queries answer 0.
TEST(MaterialObjectTest, FreshMaterialHasTheResetState) {
  kyMaterial m;
  EXPECT_EQ(m.sort, -1.0f);
  EXPECT_EQ(m.coverage, MC_BAD);
  EXPECT_EQ(m.contentFlags, CONTENTS_SOLID);
  EXPECT_EQ(m.numStages, 0);
  EXPECT_EQ(m.stages, nullptr);
  EXPECT_TRUE(m.allowOverlays);
  EXPECT_EQ(m.surfaceColor, kyVec3(1.0f, 1.0f, 1.0f));
  EXPECT_STREQ(m.desc.c_str(), "<none>");
  EXPECT_EQ(m.decalStayTime, 10000);
  EXPECT_EQ(m.decalFadeTime, 4000);
  EXPECT_EQ(m.coverageScale, 1.0f);
  EXPECT_EQ(m.slopTexCoordMod, 1.0f);
  EXPECT_EQ(m.constantRegistersFrame, -1);
  EXPECT_EQ(m.GetFirstImageWidth(), 0);
  EXPECT_EQ(m.GetFirstImageHeight(), 0);
  EXPECT_EQ(m.statsCounter, 0);
}

// Post-process sorting keeps the end of parsing from adding depth state, so each word shows the
// bits its keywords set and nothing else.
// The keyword table answers as comparing the text with each word in turn, case aside, would:
// across the eight-character steps it lowers and compares, for the bytes next to the letters
// that differ from them by the case bit, for bytes past 0x7f and for texts past the longest word.
TEST(MaterialWordTableTest, FindAnswersAsTheWordComparesDo) {
  // The lengths sit around the eight-character steps: 7, 8, 9, 16, 17 and 21 characters, the last
  // being the longest word. The two spellings of blend carry different numbers so the test can
  // tell which of them was found.
  const materialWordTable::word_t words[] = {
      {"blend", 1},         {"Blend", 2},          {"map", 3},           {"a@b", 4},        {"a[b", 5},
      {"x_y", 6},           {"sevenCh", 7},        {"eightChr", 8},      {"nineChars", 9},  {"sixteen_letters!", 10},
      {"seventeen_letters", 11}, {"ambientOcclusionLight", 12}, {"q\xc4z", 13},
  };
  materialWordTable table;
  for (const materialWordTable::word_t& w : words) table.Add(w.word, w.id);
  // The reference answer: a plain scan in the order the words were added, so the first match wins,
  // and -1 for no match. The table has to agree with it for each text, including those that match
  // nothing.
  auto scan = [&](const char* text) {
    for (const materialWordTable::word_t& w : words) {
      if (TextIsWord(text, w.word)) return w.id;
    }
    return -1;
  };
  std::vector<std::string> texts;
  for (const materialWordTable::word_t& w : words) {
    std::string upper = w.word, lower = w.word, mixed = w.word;
    for (size_t i = 0; i < upper.size(); i++) {
      upper[i] = kyStr::ToUpper(upper[i]);
      lower[i] = kyStr::ToLower(lower[i]);
      mixed[i] = i % 2 ? kyStr::ToUpper(mixed[i]) : kyStr::ToLower(mixed[i]);
    }
    // Beside the case variants, one text is a character too long and one lacks its first
    // character. These catch a lookup that accepts a prefix, or one that ignores where the word
    // begins.
    texts.insert(texts.end(), {w.word, upper, lower, mixed, std::string(w.word) + "s", std::string(w.word).substr(1)});
    // The same text with one byte's case bit flipped, at each place: a letter still matches,
    // anything else ('@' and '`', '[' and '{', '_' and DEL, 0xc4 and 0xe4) does not.
    for (size_t i = 0; i < std::strlen(w.word); i++) {
      std::string flipped = w.word;
      // 0x20 is the bit that separates upper from lower case in ASCII. For 'm' (0x6d) the flip
      // gives 'M' (0x4d), still the same word, while '[' (0x5b) becomes '{' (0x7b), a different
      // character that a careless lowering would merge with it.
      flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
      texts.push_back(flipped);
    }
  }
  // Written out by hand so the near misses stay covered whatever the loop above builds. The last
  // two texts are longer than the longest word, and Q\xC4Z must still match since only its letters
  // changed case.
  texts.insert(texts.end(), {"a`b", "a{b", "x\x7fy", "q\xe4z", "Q\xC4Z", "ambientOcclusionLightX", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"});
  for (const std::string& text : texts) {
    EXPECT_EQ(table.Find(text.c_str()), scan(text.c_str())) << "'" << text << "'";
  }
  EXPECT_EQ(table.Find("BLEND"), 1);  // the first of two words equal case aside keeps its number
  EXPECT_EQ(table.Find("Q\xc4z"), 13);
  EXPECT_EQ(table.Find("q\xe4z"), -1);
}

TEST_F(MaterialTest, StageKeywordsBuildTheStateWord) {
  struct stateCase_t {
    const char* stage;
    int bits;
  };
  // The low hex digit holds the source factor and the next one the destination factor:
  // GL_SRC_ALPHA is 5 as source and GL_ONE is 2 as destination, giving 0x25. Source GL_ONE and
  // destination GL_ZERO are both 0, so that pair leaves no bits. A second depthFunc replaces the
  // first, as equal then always gives 0x10000 and not 0x30000, while mask words add up: 0x200 for
  // red and 0x1000 for alpha make 0x1200.
  const stateCase_t cases[] = {
      {"blend blend", 0x65},
      {"blend add", 0x20},
      {"blend filter", 0x03},
      {"blend modulate", 0x03},
      {"blend none", 0x21},
      {"blend screen", 0x24},
      {"blend lighten", 0x8000020},
      {"blend darken", 0x4000020},
      {"blend GL_SRC_ALPHA , GL_ONE", 0x25},
      {"blend gl_one_minus_dst_alpha, gl_one_minus_src_color", 0x48},
      {"blend GL_SRC_ALPHA_SATURATE, GL_DST_ALPHA", 0x79},
      {"blend blend\nblendFunc max", 0x8000065},
      {"blendFunc max\nblend blend", 0x8000065},
      {"blend lighten\nblend add", 0x8000020},  // the factors change, the equation stays
      {"blend add\nblend filter", 0x03},
      {"blendFunc sub\nblendFunc revsub", 0x3000000},
      {"blendFunc ADD", 0},
      {"depthFunc equal", 0x20000},
      {"depthFunc lequal", 0x40000},
      {"depthFunc always", 0x10000},
      {"depthFunc equal\ndepthFunc always", 0x10000},
      {"maskRed\nmaskAlpha", 0x1200},
      {"maskGreen\nmaskBlue", 0xc00},
      {"maskColor", 0xe00},
      {"maskDepth", 0x100},
      {"alphaToCoverage", 0x4000},
      {"fillMode lines 2", 0x2000},
      {"fillMode fill", 0},
  };
  std::vector<std::string> bodies;
  for (const stateCase_t& c : cases) {
    bodies.push_back(std::string("sort postProcess\nnoImplicitStages\n{\n") + c.stage + "\n}");
  }
  StartWith(bodies);
  for (size_t i = 0; i < bodies.size(); i++) {
    kyMaterial* m = Material(i);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetState(), DS_PARSED) << cases[i].stage;
    ASSERT_EQ(m->numStages, 1) << cases[i].stage;
    // The whole word is compared, so a keyword that sets a bit too many fails as surely as one
    // that sets too few.
    EXPECT_EQ(m->stages[0].drawStateBits, cases[i].bits) << cases[i].stage;
  }
  EXPECT_EQ(Warnings(), "");
  EXPECT_EQ(Material(26)->stages[0].lineWidth, 2.0f);
}

TEST_F(MaterialTest, DepthAndCullKeywordsMarkWhatTheStageChose) {
  StartWith({"{\ndepthFunc less\n}", "{\nwriteDepth\n}", "{\nmaskDepth\n}", "{\ncullFace front\n}",
             "twoSided\n{\n}\n{\ncullFace back\n}", "{\ncullFace none\ncullFace sideways\n}",
             "{\nfillMode lines width\n}", "{\nfillMode dots\n}"});
  const materialStage& less = Material(0)->stages[0];
  EXPECT_TRUE(less.depthFuncSet);
  // The less function has no bits of its own, so the state word alone cannot tell it from a stage
  // that named no function. depthFuncSet records the choice and keeps the end of parsing from
  // adding GLSTATE_DEPTHFUNC_LEQUAL.
  EXPECT_EQ(less.drawStateBits, GLSTATE_DEPTHMASK);  // no default function added, writes off
  const materialStage& write = Material(1)->stages[0];
  EXPECT_TRUE(write.depthWriteSet);
  // GLSTATE_DEPTHMASK turns depth writes off. The end of parsing adds it to ordinary stages, and
  // depthWriteSet is what holds it back here, while the default depth function is still added.
  EXPECT_EQ(write.drawStateBits, GLSTATE_DEPTHFUNC_LEQUAL);  // depth writes stay on
  // maskDepth chooses the write mask but no function, so the default function joins it.
  EXPECT_EQ(Material(2)->stages[0].drawStateBits, GLSTATE_DEPTHMASK | GLSTATE_DEPTHFUNC_LEQUAL);
  EXPECT_EQ(Material(3)->stages[0].cullFace, SCULL_FRONT);
  kyMaterial* twoSided = Material(4);
  EXPECT_EQ(twoSided->cullType, CT_TWO_SIDED);
  EXPECT_TRUE(twoSided->TestMaterialFlag(MF_NOSHADOWS));
  EXPECT_EQ(twoSided->stages[0].cullFace, SCULL_NONE);  // inherited from the material
  EXPECT_EQ(twoSided->stages[1].cullFace, SCULL_BACK);
  // This has to come before Material(5) is fetched: the three remaining bodies warn, and they are
  // not parsed until they are looked up.
  EXPECT_EQ(Warnings(), "");

  // Warnings that leave the material usable.
  EXPECT_EQ(Material(5)->GetState(), DS_PARSED);
  // The unknown word leaves the value set by the cullFace none before it.
  EXPECT_EQ(Material(5)->stages[0].cullFace, SCULL_NONE);
  EXPECT_NE(Warnings().find("Unknown cull face mode 'sideways'"), std::string::npos);
  kyMaterial* lines = Material(6);
  EXPECT_EQ(lines->GetState(), DS_PARSED);
  // The missing width costs a warning only; line mode itself is still set.
  EXPECT_EQ(lines->stages[0].drawStateBits & GLSTATE_POLYMODE_LINE, GLSTATE_POLYMODE_LINE);
  EXPECT_NE(Warnings().find("expected number after lines fournd 'width'"), std::string::npos);
  EXPECT_EQ(Material(7)->GetState(), DS_PARSED);
  EXPECT_NE(Warnings().find("unknown fill mode 'dots'"), std::string::npos);
}

TEST_F(MaterialTest, CoverageSortAndDefaultDepthFollowTheStages) {
  struct derivedCase_t {
    const char* body;
    int coverage;
    float sort;
    int firstStageBits;  // -1: no stage
    bool overlays;
  };
  // Coverage comes from the stages unless a keyword forces it: a blend onto the screen is
  // translucent, an alpha test is perforated, and an opaque first stage keeps the material opaque
  // under a later blend add. Sort then follows coverage (1, 3 or 13) unless a keyword sets it, so
  // polygonOffset gives 4 but polygonOffset with sort far gives 12. Translucent materials get the
  // write mask without a depth function, and post-process ones get neither.
  const derivedCase_t cases[] = {
      {"", MC_TRANSLUCENT, 13.0f, -1, false},
      {"{\n}", MC_OPAQUE, 1.0f, GLSTATE_DEPTHFUNC_LEQUAL | GLSTATE_DEPTHMASK, true},
      {"{\nblend add\n}", MC_TRANSLUCENT, 13.0f, 0x20 | GLSTATE_DEPTHMASK, false},
      {"{\nblend filter\n}", MC_TRANSLUCENT, 13.0f, 0x03 | GLSTATE_DEPTHMASK, false},
      {"{\nblend GL_ONE, GL_ZERO\n}", MC_OPAQUE, 1.0f, GLSTATE_DEPTHFUNC_LEQUAL | GLSTATE_DEPTHMASK, true},
      {"{\nalphaTest 0.5\n}", MC_PERFORATED, 3.0f, GLSTATE_DEPTHFUNC_EQUAL | GLSTATE_DEPTHMASK, false},
      {"{\n}\n{\nblend add\n}", MC_OPAQUE, 1.0f, GLSTATE_DEPTHFUNC_LEQUAL | GLSTATE_DEPTHMASK, true},
      {"translucent\n{\n}", MC_TRANSLUCENT, 13.0f, GLSTATE_DEPTHMASK, false},
      {"forceOpaque\n{\nblend add\n}", MC_OPAQUE, 1.0f, 0x20 | GLSTATE_DEPTHFUNC_LEQUAL | GLSTATE_DEPTHMASK, true},
      {"polygonOffset\n{\n}", MC_OPAQUE, 4.0f, GLSTATE_DEPTHFUNC_LEQUAL | GLSTATE_DEPTHMASK, true},
      {"polygonOffset\nsort far\n{\n}", MC_OPAQUE, 12.0f, GLSTATE_DEPTHFUNC_LEQUAL | GLSTATE_DEPTHMASK, true},
      {"sort postProcess\n{\n}", MC_OPAQUE, 100.0f, 0, true},
      {"sort 42.5", MC_TRANSLUCENT, 42.5f, -1, false},
      {"noimpact\n{\n}", MC_OPAQUE, 1.0f, GLSTATE_DEPTHFUNC_LEQUAL | GLSTATE_DEPTHMASK, false},
      {"forceOverlays\ntranslucent", MC_TRANSLUCENT, 13.0f, -1, true},
      {"guisurf entity", MC_TRANSLUCENT, 13.0f, -1, false},
      {"mirror", MC_OPAQUE, -3.0f, -1, false},
  };
  std::vector<std::string> bodies;
  for (const derivedCase_t& c : cases) {
    bodies.push_back(c.body);
  }
  StartWith(bodies);
  for (size_t i = 0; i < bodies.size(); i++) {
    const derivedCase_t& c = cases[i];
    kyMaterial* m = Material(i);
    ASSERT_EQ(m->GetState(), DS_PARSED) << c.body;
    EXPECT_EQ(m->coverage, c.coverage) << c.body;
    EXPECT_EQ(m->sort, c.sort) << c.body;
    EXPECT_EQ(m->allowOverlays, c.overlays) << c.body;
    // These three follow from coverage alone: a translucent material casts no shadow, lacks the
    // opaque content bit and has its coverage scale halved, whichever keyword or stage made it
    // translucent.
    EXPECT_EQ(m->TestMaterialFlag(MF_NOSHADOWS), c.coverage == MC_TRANSLUCENT) << c.body;
    EXPECT_EQ((m->contentFlags & CONTENTS_OPAQUE) != 0, c.coverage != MC_TRANSLUCENT) << c.body;
    EXPECT_EQ(m->coverageScale, c.coverage == MC_TRANSLUCENT ? 0.5f : 1.0f) << c.body;
    if (c.firstStageBits < 0) {
      EXPECT_EQ(m->numStages, 0) << c.body;
    } else {
      // Must stop the test here, since the next check reads the first stage and stages is null in
      // a material without any.
      ASSERT_GE(m->numStages, 1) << c.body;
      EXPECT_EQ(m->stages[0].drawStateBits, c.firstStageBits) << c.body;
    }
  }
  // polygonOffset with no number after it means 0.1. The fixed indices here and below point at
  // rows of the table: 9 is polygonOffset, 15 is guisurf entity and 16 is mirror.
  EXPECT_EQ(Material(9)->polygonOffset, 0.1f);
  EXPECT_TRUE(Material(16)->isSubview);
  EXPECT_EQ(Material(15)->entityGui, 1);
  EXPECT_TRUE(Material(15)->HasGui());

  // Every stage is drawn unless a condition says otherwise: its condition register holds 1.
  const kyMaterial* opaque = Material(1);
  // An empty stage leaves two registers in use past the fixed ones. A new default constant given
  // to each stage would change this count.
  EXPECT_EQ(opaque->numRegisters, kyMaterial::FIXED_REGISTERS + 2);
  EXPECT_EQ(opaque->expressionRegisters[opaque->stages[0].conditionRegister], 1.0f);
  EXPECT_EQ(opaque->expressionRegisters[opaque->stages[0].specularPowerRegister], -1.0f);
  EXPECT_EQ(opaque->stages[0].destinationBuffer, -1);
  EXPECT_EQ(opaque->GetNumAmbientStages(), 1);
}

TEST_F(MaterialTest, GlobalKeywordsSetTheirFields) {
  // Body 0 puts as many keywords as it can into one material, so a keyword that reads too much or
  // too little of its line also upsets the ones after it. The other bodies hold keywords that
  // would conflict with those.
  StartWith({"description \"rusty wall\"\nqer_editorimage textures/rust.tga ignored words\n"
             "NOSHADOWS\nforceTangents\nnoAtmosphere\nwater\nplayerclip\nnoimpact\nladder\nportal vis\n"
             "portal occlusionQuery\nsurfaceColor ( 0.5 0.25 1 )\nspectrum 3\ngpuSpec 2\nnoFog\n"
             "decalInfo 2.5 1.25 ( 1 0 0 1 ) ( 0 0 0 0.5 )\nrenderbump -size 256 256 models/x.lwo\n"
             "breakpoint_ambient\nbreakpoint_shadowbuffer\nslopTexCoordMod 0.5\nmassive\nimageLod\n"
             "parmName 3 tint color 1 0.5 0.25\nparmName 4 speed float 2 - 3\nparmName 12 outside\n"
             "deform sprite\nunsmoothedTangents\n{\n}",
             "fogLight refractable\n{\n}\n{\n}", "blendLight sort 3\n{\n}", "allcontent\nnonsolid",
             "DECAL_MACRO\n{\n}", "deform clusterTransform\ndeform turbulent sinTable 1 2 3"});
  kyMaterial* m = Material(0);
  ASSERT_EQ(m->GetState(), DS_PARSED);
  EXPECT_STREQ(m->desc.c_str(), "rusty wall");
  EXPECT_STREQ(m->editorImageName.c_str(), "textures/rust.tga");
  // An exact comparison, so keywords with a field of their own, such as noFog and imageLod, must
  // leave no bit here.
  EXPECT_EQ(m->materialFlags, MF_NOSHADOWS | MF_FORCETANGENTS | MF_NOAMBIENT | MF_MASSIVE);
  EXPECT_EQ(m->contentFlags, 0x4 | 0x8 | CONTENTS_OPAQUE);  // water removed the solid bit
  EXPECT_EQ(m->surfaceFlags, SURF_NOIMPACT | 0x8 | SURF_DISCRETE);
  // The two portal lines add their bits together; the second does not replace the first.
  EXPECT_EQ(m->portalFlags, PORTAL_VIS | PORTAL_OCCLUSIONQUERY);
  EXPECT_EQ(m->surfaceColor, kyVec3(0.5f, 0.25f, 1.0f));
  EXPECT_EQ(m->spectrum, 3);
  EXPECT_EQ(m->gpuSpec, 2);
  EXPECT_TRUE(m->noFog);
  // The text gives seconds and the fields hold milliseconds: 2.5 becomes 2500 and 1.25 becomes
  // 1250.
  EXPECT_EQ(m->decalStayTime, 2500);
  EXPECT_EQ(m->decalFadeTime, 1250);
  EXPECT_EQ(m->decalStartColor, kyVec4(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(m->decalEndColor, kyVec4(0.0f, 0.0f, 0.0f, 0.5f));
  // The rest of the line is put back together from tokens with a space between them. The minus
  // sign is a token of its own, so -size comes back as "- size".
  EXPECT_STREQ(m->renderBump.c_str(), "- size 256 256 models/x.lwo");
  EXPECT_EQ(m->breakpoints, MBP_AMBIENT | MBP_SHADOWBUFFER);
  EXPECT_EQ(m->slopTexCoordMod, 0.5f);
  EXPECT_TRUE(m->imageLod);
  EXPECT_TRUE(m->unsmoothedTangents);
  EXPECT_EQ(m->deform, DFRM_SPRITE);
  // The text has no twoSided, so the culling change is a side effect of another keyword in it.
  EXPECT_EQ(m->cullType, CT_TWO_SIDED);
  EXPECT_FALSE(m->allowOverlays);  // noimpact
  EXPECT_STREQ(m->parms[3].name.c_str(), "tint");
  EXPECT_EQ(m->parms[3].type, 1);
  EXPECT_EQ(m->parms[3].values[1], 0.5f);
  EXPECT_STREQ(m->parms[4].name.c_str(), "speed");
  EXPECT_EQ(m->parms[4].type, 0);
  EXPECT_EQ(m->parms[4].values[0], 2.0f);
  // The minus sign and the 3 arrive as separate tokens and have to be joined into -3. The
  // components the text leaves out keep the value 1, as the next check shows.
  EXPECT_EQ(m->parms[4].values[1], -3.0f);
  EXPECT_EQ(m->parms[4].values[2], 1.0f);
  const std::string warned = Warnings();
  // An index out of range is only warned about: the material was still parsed, and the keywords
  // after that line took effect.
  EXPECT_NE(warned.find("parmName index '12' out of range"), std::string::npos) << warned;

  kyMaterial* fog = Material(1);
  EXPECT_TRUE(fog->fogLight);
  EXPECT_EQ(fog->sort, -2.0f);
  EXPECT_EQ(Material(2)->sort, 3.0f);  // the keyword after blendLight on its line is read
  EXPECT_TRUE(Material(2)->blendLight);
  EXPECT_NE(Warnings().find("Foglight materials can only have one stage"), std::string::npos);
  // allcontent sets each of the 32 bits and nonsolid then clears the solid one, bit 0, leaving
  // 0xfffffffe. In the opposite order the solid bit would come back.
  EXPECT_EQ(Material(3)->contentFlags, static_cast<int>(0xfffffffeu));
  EXPECT_EQ(Material(3)->surfaceFlags, 0x200);
  // The single word DECAL_MACRO stands for several settings: the decal sort, a polygon offset of
  // 1, no shadows and no solid contents. It is reported as deprecated but still has to work.
  kyMaterial* decal = Material(4);
  EXPECT_EQ(decal->sort, 4.0f);
  EXPECT_EQ(decal->polygonOffset, 1.0f);
  EXPECT_EQ(decal->materialFlags & (MF_POLYGONOFFSET | MF_NOSHADOWS), MF_POLYGONOFFSET | MF_NOSHADOWS);
  EXPECT_EQ(decal->contentFlags & CONTENTS_SOLID, 0);
  EXPECT_NE(Warnings().find("DECAL_MACRO use is deprecated"), std::string::npos);
  kyMaterial* turbulent = Material(5);
  // clusterTransform is kept as a flag while turbulent is the deform type, so one material can
  // carry both and the second deform line does not undo the first.
  EXPECT_EQ(turbulent->deform, DFRM_TURB);
  EXPECT_TRUE(turbulent->TestMaterialFlag(MF_CLUSTERTRANSFORM));
  ASSERT_NE(turbulent->deformDecl, nullptr);
  // The name comes back in lower case although the text wrote sinTable.
  EXPECT_STREQ(turbulent->deformDecl->GetName(), "sintable");
}

TEST_F(MaterialTest, DecalTimesPastTheFieldStayAtItsLimit) {
  struct Case {
    const char* times;
    int32_t stay, fade;
  } cases[] = {
      {"1 666666101", 1000, INT32_MAX},
      {"-3000000 1e40", INT32_MIN, INT32_MAX},
      {"0.25 2147483", 250, 2147483008},  // the float nearest 2147483000 ms
  };
  std::vector<std::string> bodies;
  for (const Case& c : cases) {
    bodies.push_back(std::string("decalInfo ") + c.times + " ( 1 1 1 1 ) ( 0 0 0 0 )\n{\n}");
  }
  StartWith(bodies);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const kyMaterial* m = Material(static_cast<int>(i));
    EXPECT_EQ(m->decalStayTime, cases[i].stay) << cases[i].times;
    EXPECT_EQ(m->decalFadeTime, cases[i].fade) << cases[i].times;
  }
}

// A broken material warns and becomes the default one: a single blended stage.
TEST_F(MaterialTest, BrokenTextGivesTheDefaultMaterial) {
  struct brokenCase_t {
    const char* body;
    const char* warning;
  };
  // Each row holds one mistake and a piece of the warning it must cause. Some warnings name the
  // material, as 'm10' does for row 10, so moving a row means changing its text as well.
  const brokenCase_t cases[] = {
      {"{\nblend GL_FOO, GL_ONE\n}", "unknown blend mode 'GL_FOO' in material 'm0'"},
      {"{\nblend GL_ONE, GL_BAR\n}", "unknown blend mode 'GL_BAR' in material 'm1'"},
      {"{\nblend GL_ONE GL_ZERO\n}", "expected ',' but found 'GL_ZERO'"},
      {"{\nblendFunc wobble\n}", "wobble"},
      {"{\ndepthFunc greater\n}", "zuDeclRenderProgram::ParseState : Unknown depth function 'greater'"},
      {"sparkle", "unknown general material parameter 'sparkle'"},
      {"sort\n{\n}", "missing sort parameter"},
      {"deform wave", "Bad deform type 'wave'"},
      {"guisurf world", "invalid guisurf parameter 'world'"},
      {"portal nowhere", "bad portal flag 'nowhere' in material m9"},
      {"surfaceType glass", "unknown surface type 'glass' in 'm10'"},
      {"surfaceColor ( 1 x", "bad surfaceColor parameter in 'm11'"},
      {"{\ndestinationBuffer\n}", "Expected index after destinationBuffer"},
  };
  std::vector<std::string> bodies;
  for (const brokenCase_t& c : cases) {
    bodies.push_back(c.body);
  }
  StartWith(bodies);
  Warnings();
  for (size_t i = 0; i < bodies.size(); i++) {
    kyMaterial* m = Material(i);
    ASSERT_NE(m, nullptr);
    // Kept in a variable because both the search and the failure message below need the text.
    const std::string warned = Warnings();
    EXPECT_NE(warned.find(cases[i].warning), std::string::npos) << cases[i].body << "\n" << warned;
    EXPECT_EQ(m->GetState(), DS_DEFAULTED) << cases[i].body;
    ASSERT_EQ(m->numStages, 1) << cases[i].body;
    // The default stage blends by source alpha (0x65) and, being translucent, gets the write mask
    // but no depth function. Nothing the broken text had set before its mistake may show here.
    EXPECT_EQ(m->stages[0].drawStateBits, 0x65 | GLSTATE_DEPTHMASK) << cases[i].body;
    EXPECT_EQ(m->coverage, MC_TRANSLUCENT) << cases[i].body;
    // The failure mark must not outlive the switch to the default text, which itself parses well.
    EXPECT_FALSE(m->TestMaterialFlag(MF_PARSEFAILED)) << cases[i].body;
  }
}

// Texts that end early: the end of the text fails the material wherever it falls.
TEST_F(MaterialTest, TruncatedTextGivesTheDefaultMaterial) {
  const char* const texts[] = {
      "material cut0 {", "material cut1 { {", "material cut2 { { blend", "material cut3 { { blendFunc",
      "material cut4 { { depthFunc", "material cut5 { deform turbulent", "material cut6 { { fillMode lines",
      "material cut7 { decalInfo 1", "material cut8 { sort postProcess { blend GL_ONE ,",
  };
  std::string file;
  for (const char* t : texts) {
    file += std::string(t) + "\n";
  }
  // Each truncated declaration is the last of its own file.
  for (size_t i = 0; i < sizeof(texts) / sizeof(texts[0]); i++) {
    // The number in the file name matches the one in the declaration, which is how the loop below
    // finds each by name. The files must be written before Start, which is when declarations are
    // read in.
    files->Write("materials/cut" + std::to_string(i) + ".mtr", texts[i]);
  }
  Start();
  for (size_t i = 0; i < sizeof(texts) / sizeof(texts[0]); i++) {
    kyMaterial* m = Material("cut" + std::to_string(i));
    ASSERT_NE(m, nullptr) << texts[i];
    EXPECT_EQ(m->GetState(), DS_DEFAULTED) << texts[i];
    EXPECT_EQ(m->numStages, 1) << texts[i];
  }
}

// A stage after "if cvar" is kept only when its condition holds, or when a build is being made.
TEST_F(MaterialTest, ConsoleVariableConditionsKeepOrDropStages) {
  // The conditions look variables up by name, so these must be in place before the first material
  // is parsed.
  for (kyCVar* c : {&mat_testOn, &mat_testOff, &mat_testLevel, &mat_testName}) {
    env.Use(*c);
  }
  struct conditionCase_t {
    const char* condition;
    bool kept;
  };
  // A bare name holds when its value is not zero, and ! turns that around. A name that no variable
  // has counts as not holding, and the check for no warnings further down shows that it does so
  // silently. Numbers compare by value and texts without regard to case, so high equals HIGH.
  const conditionCase_t cases[] = {
      {"mat_testOn", true},
      {"mat_testOff", false},
      {"! mat_testOff", true},
      {"! mat_testOn", false},
      {"mat_unknown", false},
      {"( mat_testLevel >= 3 )", true},
      {"( mat_testLevel > 3 )", false},
      {"( mat_testLevel <= 2 )", false},
      {"( mat_testLevel < 4 )", true},
      {"( mat_testName == HIGH )", true},
      {"( mat_testName != high )", false},
      {"( mat_testOn == \"\" )", true},
      {"( mat_testOff != \"\" )", true},
  };
  std::vector<std::string> bodies;
  for (const conditionCase_t& c : cases) {
    // The nested braces check that a dropped stage is skipped up to its own closing brace and not
    // just to the first one. The maskRed stage after it shows that reading resumes at the right
    // place.
    bodies.push_back(std::string("noImplicitStages\n{\nif cvar ") + c.condition + "\nblend add\n{ nested }\n}\n{\nmaskRed\n}");
  }
  // These three malformed conditions follow the table rows, so they are materials 13 to 15, in the
  // same order as the errors array below.
  bodies.push_back("{\nif cvar ( mat_testLevel > x )\n}");
  bodies.push_back("{\nif cvar ( mat_testLevel ~ 2 )\n}");
  bodies.push_back("{\nif cvar ( mat_testLevel > 2\n}");
  bodies.push_back("noImplicitStages\n{\nif cvar mat_testOff\n}");  // looked up while a build is made
  StartWith(bodies);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    kyMaterial* m = Material(i);
    ASSERT_EQ(m->GetState(), DS_PARSED) << cases[i].condition;
    ASSERT_EQ(m->numStages, cases[i].kept ? 2 : 1) << cases[i].condition;
    // The maskRed stage is the last one either way: index 1 when the conditional stage is kept,
    // index 0 when it is dropped.
    EXPECT_EQ(m->stages[m->numStages - 1].drawStateBits & GLSTATE_REDMASK, GLSTATE_REDMASK) << cases[i].condition;
  }
  EXPECT_EQ(Warnings(), "");
  const char* const errors[] = {"expected numerical value", "unknown operator '~' in expression",
                                "expected ')' after expression"};
  for (size_t i = 0; i < 3; i++) {
    kyMaterial* m = Material(sizeof(cases) / sizeof(cases[0]) + i);
    EXPECT_EQ(m->GetState(), DS_DEFAULTED) << errors[i];
    EXPECT_NE(Warnings().find(errors[i]), std::string::npos) << errors[i];
  }
  // Must be set before the lookup on the next line, because that lookup is what parses the
  // material. The condition is false, so the stage survives only because a build is being made.
  com_makingBuild.SetBool(true);
  EXPECT_EQ(Material(sizeof(cases) / sizeof(cases[0]) + 3)->numStages, 1);
}

TEST_F(MaterialTest, ReparsingGivesTheSameFields) {
  StartWith({"twoSided\npolygonOffset 2\nwater\nportal vis\n{\nblend add\nmaskAlpha\n}\n{\nalphaTest 0.5\n}"});
  kyMaterial* m = Material(0);
  // Copies the values out, since the second parse overwrites the same object and a pointer to it
  // would compare the new fields with themselves.
  auto snapshot = [](const kyMaterial* x) {
    std::vector<float> v = {x->sort, static_cast<float>(x->coverage), static_cast<float>(x->cullType),
                            static_cast<float>(x->materialFlags), static_cast<float>(x->contentFlags),
                            static_cast<float>(x->portalFlags), x->polygonOffset, static_cast<float>(x->numStages),
                            static_cast<float>(x->numRegisters)};
    for (int i = 0; i < x->numStages; i++) {
      v.push_back(static_cast<float>(x->stages[i].drawStateBits));
      v.push_back(static_cast<float>(x->stages[i].cullFace));
    }
    return v;
  };
  const std::vector<float> first = snapshot(m);
  // The alpha-tested second stage decides the coverage although the first one blends.
  EXPECT_EQ(m->coverage, MC_PERFORATED);
  EXPECT_EQ(m->polygonOffset, 2.0f);
  m->Invalidate();
  // The second parse reuses the object, so pointers held elsewhere stay good. Flags that are added
  // bit by bit, the stage count and the register count would differ below if the parse did not
  // reset them first.
  EXPECT_EQ(Material(0), m);
  EXPECT_EQ(snapshot(m), first);
}

// A material parsed on first use in the middle of another's parse (its back side) gets a parse
// record of its own: both come out as they do parsed alone.
TEST_F(MaterialTest, AMaterialParsedInsideAnotherLeavesBothAsParsedAlone) {
  // backSide stands between two stages, so registers and operations are handed out both before and
  // after the inner parse. If the two parses shared a record, the inner one's constants and
  // operations would turn up in the outer program or overwrite it.
  const std::string outer = "{\nalphaTest parm0 * 0.5\nscale 2, 3\n}\nbackSide m1\n{\nrgb 0.25 + time\nscroll 0.125, parm2\n}";
  const std::string inner = "{\nalphaTest 0.75 + parm1\nrgb parm1 * 3\ntranslate 0.375, 0.625\n}";
  // The third body is the outer text without its backSide line and the fourth is the inner text
  // again; these two are parsed alone and serve as the reference.
  StartWith({outer, inner, "{\nalphaTest parm0 * 0.5\nscale 2, 3\n}\n{\nrgb 0.25 + time\nscroll 0.125, parm2\n}",
             inner});
  // Flattens the compiled expressions into one list: the counts, the register values, each
  // operation with its operands, and the alpha test register of each stage. Equal lists mean equal
  // programs down to the register numbering.
  auto program = [](const kyMaterial* m) {
    std::vector<float> v = {static_cast<float>(m->numStages), static_cast<float>(m->numOps)};
    for (int i = 0; i < m->numRegisters; i++) v.push_back(m->expressionRegisters[i]);
    for (int i = 0; i < m->numOps; i++) {
      const expressionOp& op = m->ops[i];
      v.insert(v.end(), {static_cast<float>(op.opType), static_cast<float>(op.a), static_cast<float>(op.b),
                         static_cast<float>(op.c)});
    }
    for (int i = 0; i < m->numStages; i++) v.push_back(static_cast<float>(m->stages[i].alphaTestRegister));
    return v;
  };
  // The outer material has to be fetched first. Had m1 been looked up earlier, it would already be
  // parsed and nothing would nest.
  kyMaterial* m = Material(0);
  ASSERT_EQ(m->GetState(), DS_PARSED);
  ASSERT_NE(m->backSideMaterial, nullptr);
  EXPECT_EQ(m->backSideMaterial, Material(1));
  EXPECT_EQ(program(m), program(Material(2)));
  EXPECT_EQ(program(Material(1)), program(Material(3)));
  // One operation for parm0 * 0.5 and one for 0.25 + time. The scale and scroll arguments are
  // plain constants or parameters and add none.
  EXPECT_EQ(m->numOps, 2);
}

TEST_F(MaterialTest, PrecacheLooksUpOnlyNamedMaterials) {
  StartWith({"{\n}", "{\n}"});
  const int type = declManager->GetDeclTypeHandles().material;
  kyDict empty;
  empty.Set("mtr_a", "");
  empty.Set("MTR_b", "");
  kyMaterial::PrecacheFromDictionary(empty);
  // The false argument returns the declaration without parsing it, so the check does not disturb
  // the state it looks at.
  EXPECT_EQ(declManager->DeclByIndex(type, 0, false)->GetState(), DS_UNPARSED);
  EXPECT_EQ(declManager->DeclByIndex(type, 1, false)->GetState(), DS_UNPARSED);
  EXPECT_EQ(declManager->GetNumDecls(type), 2);

  kyDict named;
  // Only this entry may cause a parse: its key starts with mtr, in either case, and its value
  // names a material. The model key lacks that prefix, so m0 stays unparsed although its name
  // appears as a value.
  named.Set("MTR_skin", "m1");
  named.Set("model", "m0");
  named.Set("mtr_missing", "nothing");
  kyMaterial::PrecacheFromDictionary(named);
  EXPECT_EQ(declManager->DeclByIndex(type, 0, false)->GetState(), DS_UNPARSED);
  EXPECT_EQ(declManager->DeclByIndex(type, 1, false)->GetState(), DS_PARSED);
  EXPECT_EQ(declManager->GetNumDecls(type), 2);  // no default made for the missing one
}

}  // namespace

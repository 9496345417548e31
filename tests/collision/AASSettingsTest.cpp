// Navigation settings: the text block, the binary form, entity dictionaries and settings files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "collision/AASSettings.h"
#include "corelib/data/Dict.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "tests/collision/AASTestEnv.h"

namespace {

// Checks that navigation settings survive each form they are stored in: a text block, a binary
// block, an entity dictionary and a settings file. The round-trip tests store one set of
// distinctive values, read it into a fresh object and compare field by field, so a dropped or
// swapped field stands out. Tables of cases then pin down how malformed input is treated: refused,
// warned about or raised as an exception. The fixture's environment supplies the in-memory files
// and the recorded messages that the tests inspect.
kyAASSettings Unusual() {
  kyAASSettings s;
  s.type = 1;
  s.fileExtension = "aas_tank";
  s.bounds = kyBounds(kyVec3(-40.5f, -32.0f, -8.0f), kyVec3(40.5f, 32.0f, 96.25f));
  s.primitiveModeBrush = 3;
  s.primitiveModePatch = 0;
  s.primitiveModeModel = 2;
  s.primitiveModeTerrain = 1;
  // The gravity is 500 long and off the vertical: 300, 400 and 500 form a 3-4-5 triangle, so its
  // direction is (0, -0.6, -0.8). The next three fields must agree with it, because readers derive
  // them from the gravity and the results are compared with these.
  s.gravity = kyVec3(0.0f, -300.0f, -400.0f);
  s.gravityDir = kyVec3(0.0f, -0.6f, -0.8f);
  s.invGravityDir = kyVec3(0.0f, 0.6f, 0.8f);
  s.gravityValue = 500.0f;
  // Each float gets a value of its own, from 1.5 for maxStepHeight and 4.75 for maxBarrierHeight
  // up to 37.25 for obstaclePVSRadius, so two swapped fields cannot compare equal. All are
  // multiples of a quarter, which a float holds exactly.
  float v = 1.5f;
  for (float* f : {&s.maxStepHeight, &s.maxBarrierHeight, &s.maxWaterJumpHeight, &s.maxFallHeight, &s.minFloorCos,
                   &s.minHighCeiling, &s.groundSpeed, &s.waterSpeed, &s.ladderSpeed, &s.wallCornerEdgeRadius,
                   &s.ledgeCornerEdgeRadius, &s.obstaclePVSRadius}) {
    *f = v;
    v += 3.25f;
  }
  s.tt_barrierJump = 7;
  s.tt_waterJump = -8;
  s.tt_startWalkOffLedge = 9;
  s.tt_startLadderClimb = 10;
  return s;
}

// Uses expectations rather than assertions, so one run lists every field that differs. The
// gravity's direction and length get an absolute tolerance because a reader may recompute them
// with a square root and a division.
void ExpectSame(const kyAASSettings& a, const kyAASSettings& b) {
  EXPECT_EQ(a.type, b.type);
  EXPECT_STREQ(a.fileExtension.c_str(), b.fileExtension.c_str());
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(a.bounds[0][i], b.bounds[0][i]);
    EXPECT_FLOAT_EQ(a.bounds[1][i], b.bounds[1][i]);
    EXPECT_NEAR(a.gravity[i], b.gravity[i], 1e-4f);
    EXPECT_NEAR(a.gravityDir[i], b.gravityDir[i], 1e-6f);
    EXPECT_NEAR(a.invGravityDir[i], b.invGravityDir[i], 1e-6f);
  }
  EXPECT_NEAR(a.gravityValue, b.gravityValue, 1e-3f);
  EXPECT_EQ(a.primitiveModeBrush, b.primitiveModeBrush);
  EXPECT_EQ(a.primitiveModePatch, b.primitiveModePatch);
  EXPECT_EQ(a.primitiveModeModel, b.primitiveModeModel);
  EXPECT_EQ(a.primitiveModeTerrain, b.primitiveModeTerrain);
  // Pointers to members let one loop compare the twelve floats of both objects. A new float
  // setting is covered only once it is added here and to the list in Unusual().
  const float kyAASSettings::*floats[] = {
      &kyAASSettings::maxStepHeight,  &kyAASSettings::maxBarrierHeight,     &kyAASSettings::maxWaterJumpHeight,
      &kyAASSettings::maxFallHeight,  &kyAASSettings::minFloorCos,          &kyAASSettings::minHighCeiling,
      &kyAASSettings::groundSpeed,    &kyAASSettings::waterSpeed,           &kyAASSettings::ladderSpeed,
      &kyAASSettings::wallCornerEdgeRadius, &kyAASSettings::ledgeCornerEdgeRadius, &kyAASSettings::obstaclePVSRadius};
  for (auto f : floats) EXPECT_FLOAT_EQ(a.*f, b.*f);
  EXPECT_EQ(a.tt_barrierJump, b.tt_barrierJump);
  EXPECT_EQ(a.tt_waterJump, b.tt_waterJump);
  EXPECT_EQ(a.tt_startWalkOffLedge, b.tt_startWalkOffLedge);
  EXPECT_EQ(a.tt_startLadderClimb, b.tt_startLadderClimb);
}

// The bytes are taken by pointer and length and copied into the string before the memory file goes
// out of scope.
std::string TextOf(const kyAASSettings& s) {
  kyFile_Memory file("block");
  s.WriteToFile(&file);
  return std::string(file.GetDataPtr(), static_cast<size_t>(file.Length()));
}

// Parses a block given after the word "settings"; the lexer warns like the navigation reader's.
bool Parse(const std::string& text, kyAASSettings& out) {
  kyLexer src(text.c_str(), static_cast<int>(text.size()), "block", 0x134);
  return out.FromParser(src);
}

class AASSettingsTest : public ::testing::Test {
protected:
  // Built anew for each test and destroyed after it, so files and replaced global pointers do not
  // carry over between tests.
  kyAASTestEnv env;
};

TEST_F(AASSettingsTest, TextBlockWrittenReadsBackEqual) {
  const kyAASSettings written = Unusual();
  const std::string text = TextOf(written);
  // With a start position of 0, rfind can match only at the very beginning, so a result of 0 means
  // the text starts with this prefix. The prefix fixes the order of the first fields and the
  // number format: -32.0 is written as -32, while 96.25 keeps its decimals.
  EXPECT_EQ(text.rfind("settings {\n\ttype = vehicle\n\tfileExtensionAAS = \"aas_tank\"\n"
                       "\tbbox = (-40.5 -32 -8)-(40.5 32 96.25)\n\tprimitiveModeBrush = 3\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("\tgravity = (0 -300 -400)\n\tmaxStepHeight = 1.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ttt_startLadderClimb = 10\n}\n"), std::string::npos) << text;
  // The directions are not part of the text, so the reader has to work them out from the gravity;
  // ExpectSame checks the result below.
  EXPECT_EQ(text.find("gravityDir"), std::string::npos);

  kyAASSettings read;
  // FromParser wants the opening brace as its first token, so the leading word is cut off.
  ASSERT_TRUE(Parse(text.substr(std::strlen("settings ")), read));
  ExpectSame(read, written);
  EXPECT_EQ(env.Warnings(), "");
}

TEST_F(AASSettingsTest, BinaryFormRoundTripsAndRecomputesGravityValue) {
  kyAASSettings written = Unusual();
  written.gravityValue = 1.0f;  // not stored: the reader takes the length of the gravity
  kyFile_Memory file("binary");
  written.WriteBinary(&file);
  // The sum is 156 bytes: the type, the length of the extension, its 8 characters without a
  // terminator, six floats of bounds, four modes, three gravity vectors, twelve floats and four
  // times. A field added to the binary form changes it.
  EXPECT_EQ(file.Length(), 4 + 4 + 8 + 24 + 16 + 36 + 48 + 16);
  kyFile_Memory in("binary", file.GetDataPtr(), file.Length());
  kyAASSettings read;
  ASSERT_TRUE(read.ReadBinary(&in));
  // Set back to the length of (0, -300, -400) before comparing; a reader that returned the 1 from
  // above would fail here.
  written.gravityValue = 500.0f;
  ExpectSame(read, written);

  // A block that ends early is refused without a read past its end.
  for (int length : {0, 7, 20, file.Length() - 1}) {
    // The cuts leave nothing at all, stop within the first 20 bytes, or keep 155 of the 156 bytes.
    kyFile_Memory cut("binary", file.GetDataPtr(), length);
    kyAASSettings partial;
    EXPECT_FALSE(partial.ReadBinary(&cut)) << length;
  }
}

TEST_F(AASSettingsTest, GravityDerivesItsDirectionAndLength) {
  // (3 0 4) has length 5 and gives the direction (0.6, 0, 0.8). A vector too short to normalize
  // keeps its own components as the direction and gets length 0, so (0 0 0) yields zeros and not
  // NaN.
  struct Case {
    const char* text;
    kyVec3 dir;
    float value;
  } cases[] = {
      {"(0 0 -800)", kyVec3(0, 0, -1), 800.0f},
      {"(3 0 4)", kyVec3(0.6f, 0, 0.8f), 5.0f},
      {"(0 0 0.0000001)", kyVec3(0, 0, 0.0000001f), 0.0f},  // shorter than 2^-23
      {"(0 0 0)", kyVec3(0, 0, 0), 0.0f},
  };
  for (const Case& c : cases) {
    kyAASSettings s;
    ASSERT_TRUE(Parse(std::string("{ gravity = ") + c.text + " }", s)) << c.text;
    EXPECT_FLOAT_EQ(s.gravityValue, c.value) << c.text;
    for (int i = 0; i < 3; i++) {
      EXPECT_FLOAT_EQ(s.gravityDir[i], c.dir[i]) << c.text;
      EXPECT_FLOAT_EQ(s.invGravityDir[i], -c.dir[i]) << c.text;
    }
    // Keys that the block leaves out keep the values of a newly constructed object.
    EXPECT_FLOAT_EQ(s.maxStepHeight, 14.0f);
    EXPECT_STREQ(s.fileExtension.c_str(), "aas_player");
  }
}

TEST_F(AASSettingsTest, BlockRules) {
  // An unknown name only warns and reading goes on, while a bad value, a missing opening brace or
  // a missing '-' between the corners makes the read return false. A missing '=' ends the read
  // after groundSpeed but only warns after gravity.
  struct Case {
    const char* text;
    bool read;
    const char* warning;  // a part of the warnings, "" for none
  } cases[] = {
      {"{ maxStepHeight = 20", true, ""},  // the end of the text closes the block
      {"{ type = vehicle }", true, ""},
      {"{ type = Player }", false, ""},  // case counts in the text form
      {"{ type = player groundSpeed 3 }", false, ""},
      {"{ bbox = (1 2 3) (4 5 6) }", false, "expected '-'"},
      {"{ bogus = 3 maxFallHeight = 9 }", true, "invalid token 'bogus'"},
      {"{ gravity (0 0 -5) }", true, "expected '='"},
      {"maxStepHeight = 20 }", false, "expected '{'"},
  };
  for (const Case& c : cases) {
    kyAASSettings s;
    EXPECT_EQ(Parse(c.text, s), c.read) << c.text;
    const std::string warnings = env.Warnings();
    if (c.warning[0]) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.text << ": " << warnings;
    }
  }
  // The loop above looks at results and warnings; these parses look at the stored values. The
  // object is reused, and no block here manages to set the gravity, so it still has its default of
  // -1066 at the end.
  kyAASSettings s;
  ASSERT_TRUE(Parse("{ bogus = 3 maxFallHeight = 9 }", s));
  EXPECT_FLOAT_EQ(s.maxFallHeight, 9.0f);
  ASSERT_TRUE(Parse("{ maxStepHeight = 20", s));
  EXPECT_FLOAT_EQ(s.maxStepHeight, 20.0f);
  ASSERT_TRUE(Parse("{ gravity (0 0 -5) }", s));
  EXPECT_FLOAT_EQ(s.gravity.z, -1066.0f);
}

// A complete dictionary from which the tests remove or spoil single keys. The mixed case of
// "Vehicle", "Never" and "DEFAULT" is accepted here, whereas the text block refuses "Player".
kyDict FullDict() {
  kyDict d;
  d.Set("type", "Vehicle");
  d.Set("fileExtensionAAS", "aas_buggy");
  // The lone '-' separates the two corners; six numbers without it are refused.
  d.Set("bbox", "-20 -20 0 - 20 20 64");
  d.Set("primitiveModeBrush", "Never");
  d.Set("primitiveModePatch", "always");
  d.Set("primitiveModeModel", "explicit");
  d.Set("primitiveModeTerrain", "DEFAULT");
  d.Set("gravity", "0 0 -500");
  const char* floats[] = {"maxStepHeight", "maxBarrierHeight", "maxWaterJumpHeight", "maxFallHeight",
                          "minFloorCos", "minHighCeiling", "groundSpeed", "waterSpeed", "ladderSpeed",
                          "wallCornerEdgeRadius", "ledgeCornerEdgeRadius", "obstaclePVSRadius"};
  for (const char* f : floats) d.Set(f, "2.5");
  for (const char* t : {"tt_barrierJump", "tt_waterJump", "tt_startWalkOffLedge", "tt_startLadderClimb"}) {
    d.Set(t, "11");
  }
  return d;
}

TEST_F(AASSettingsTest, DictionaryFillsEveryField) {
  const kyDict d = FullDict();
  kyAASSettings s;
  ASSERT_TRUE(s.FromDict("buggy", &d));
  EXPECT_EQ(s.type, 1);
  EXPECT_STREQ(s.fileExtension.c_str(), "aas_buggy");
  EXPECT_FLOAT_EQ(s.bounds[0].x, -20.0f);
  EXPECT_FLOAT_EQ(s.bounds[1].z, 64.0f);
  // The words stand for numbers: default is 0, never 1, always 2 and explicit 3.
  EXPECT_EQ(s.primitiveModeBrush, 1);
  EXPECT_EQ(s.primitiveModePatch, 2);
  EXPECT_EQ(s.primitiveModeModel, 3);
  EXPECT_EQ(s.primitiveModeTerrain, 0);
  EXPECT_FLOAT_EQ(s.gravityValue, 500.0f);
  EXPECT_FLOAT_EQ(s.gravityDir.z, -1.0f);
  EXPECT_FLOAT_EQ(s.obstaclePVSRadius, 2.5f);
  EXPECT_EQ(s.tt_startLadderClimb, 11);
  EXPECT_EQ(env.Warnings(), "");
}

TEST_F(AASSettingsTest, DictionaryWithoutARequiredKeyIsAnError) {
  struct Case {
    const char* key;
    const char* value;  // null: the key is removed
    const char* error;
  } cases[] = {
      {"type", nullptr, "Missing or invalid 'type' in entityDef 'buggy'."},
      {"type", "tank", "Missing or invalid 'type' in entityDef 'buggy'."},
      {"fileExtensionAAS", nullptr, "Missing 'fileExtensionAAS' in entityDef 'buggy'"},
      {"bbox", nullptr, "Missing or invalid 'bbox' in entityDef 'buggy'"},
      {"bbox", "1 2 3 4 5 6", "Missing or invalid 'bbox' in entityDef 'buggy'"},
      {"primitiveModeBrush", nullptr, "Missing or invalid 'primitiveModeBrush' in entityDef 'buggy'"},
      {"primitiveModePatch", "sometimes", "Missing or invalid 'primitiveModePatch' in entityDef 'buggy'"},
      {"primitiveModeModel", nullptr, "Missing or invalid 'primitiveModeModel' in entityDef 'buggy'"},
      {"primitiveModeTerrain", nullptr, "Missing or invalid 'primitiveModeTerrain' in entityDef 'buggy'"},
      {"gravity", nullptr, "Missing 'gravity' in entityDef 'buggy'"},
  };
  for (const Case& c : cases) {
    // Starting from a full dictionary each time leaves exactly one bad key, so the error can only
    // come from that key.
    kyDict d = FullDict();
    if (c.value) {
      d.Set(c.key, c.value);
    } else {
      d.Delete(c.key);
    }
    kyAASSettings s;
    // The errors are counted below, so those of the previous case must be gone first.
    kyTestEnv::common.Clear();
    EXPECT_THROW(s.FromDict("buggy", &d), kyException) << c.key;
    ASSERT_EQ(kyTestEnv::common.errors.size(), 1u) << c.key;
    EXPECT_NE(kyTestEnv::common.errors[0].find(c.error), std::string::npos) << kyTestEnv::common.errors[0];
  }
}

TEST_F(AASSettingsTest, DictionaryWithoutOptionalKeysWarnsAndTakesDefaults) {
  const char* optional[] = {"maxStepHeight", "maxBarrierHeight", "maxWaterJumpHeight", "maxFallHeight",
                            "minFloorCos", "minHighCeiling", "groundSpeed", "waterSpeed", "ladderSpeed",
                            "wallCornerEdgeRadius", "ledgeCornerEdgeRadius", "obstaclePVSRadius",
                            "tt_barrierJump", "tt_waterJump", "tt_startWalkOffLedge", "tt_startLadderClimb"};
  kyDict d = FullDict();
  std::string expected;
  // The expected text follows the order of the array and is compared whole, so the reader must
  // look these keys up in the same order and warn once for each.
  for (const char* key : optional) {
    d.Delete(key);
    expected += std::string("Missing '") + key + "' in entityDef 'buggy'\n";
  }
  kyAASSettings s;
  ASSERT_TRUE(s.FromDict("buggy", &d));
  EXPECT_EQ(env.Warnings(), expected);
  // A missing dictionary key does not keep the constructor's value: maxStepHeight becomes 0 here,
  // but stays 14 when a text block omits it. The obstacle radius falls back to 1024 instead of 0.
  EXPECT_FLOAT_EQ(s.obstaclePVSRadius, 1024.0f);
  EXPECT_FLOAT_EQ(s.groundSpeed, 0.0f);
  EXPECT_FLOAT_EQ(s.maxStepHeight, 0.0f);
  EXPECT_EQ(s.tt_barrierJump, 0);
}

TEST_F(AASSettingsTest, SettingsFileUnderTheSavePathRoundTrips) {
  const kyAASSettings written = Unusual();
  ASSERT_TRUE(written.WriteToSettingsFile("aas/tank.settings"));
  EXPECT_EQ(env.files.writeBases["aas/tank.settings"], "fs_savepath");
  // The file holds exactly the text block, with nothing before or after it.
  EXPECT_EQ(env.File("aas/tank.settings"), TextOf(written));
  kyAASSettings read;
  ASSERT_TRUE(read.FromFile("aas/tank.settings"));
  ExpectSame(read, written);
  EXPECT_NE(kyTestEnv::common.printed.find("loading aas/tank.settings\n"), std::string::npos);

  struct Case {
    const char* name;
    const char* text;  // null: no such file
    const char* error;
  } cases[] = {
      {"aas/none.settings", nullptr, "WARNING: couldn't load aas/none.settings"},
      {"aas/other.settings", "options { }", "aas/other.settings is not a settings file"},
      {"aas/bad.settings", "settings { type = robot }", "failed to parse aas/bad.settings"},
  };
  for (const Case& c : cases) {
    // A case without text adds no file, so its name stays unknown to the file system.
    if (c.text) env.files.AddFile(c.name, c.text);
    kyTestEnv::common.Clear();
    kyAASSettings s;
    EXPECT_THROW(s.FromFile(c.name), kyException) << c.name;
    ASSERT_FALSE(kyTestEnv::common.errors.empty()) << c.name;
    EXPECT_NE(kyTestEnv::common.errors.back().find(c.error), std::string::npos) << kyTestEnv::common.errors.back();
  }
}

TEST_F(AASSettingsTest, ValidForBoundsKeepsInsideTheMoverBox) {
  // A box reaching exactly from (-16 -16 0) to (16 16 72) is valid for default settings, so
  // touching a face counts as inside. Each refused box crosses a single face, by half a unit or
  // one unit.
  struct Case {
    kyBounds box;
    bool valid;
  } cases[] = {
      {kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72)), true},
      {kyBounds(kyVec3(-8, -8, 10), kyVec3(8, 8, 20)), true},
      {kyBounds(kyVec3(-16.5f, -16, 0), kyVec3(16, 16, 72)), false},
      {kyBounds(kyVec3(-16, -16, -1), kyVec3(16, 16, 72)), false},
      {kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 17, 72)), false},
      {kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72.5f)), false},
  };
  const kyAASSettings s;
  for (const Case& c : cases) {
    EXPECT_EQ(s.ValidForBounds(c.box), c.valid) << c.box[0].x << " " << c.box[1].z;
  }
}

}  // namespace

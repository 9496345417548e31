// Articulated figures loaded from a pack: parsing and its checks, contents names both ways, body
// naming rules, evaluation, editing and the writer's output read back equal.
#include <map>

#include "framework/decls/types/DeclAF.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"

namespace {

// Three details in this text matter to later checks: the second friction line gives three numbers
// after the first gave four, "torso" and "Torso" differ only in case, and "pelvis", the body on
// joint "origin", is read last. Changing the order or count of bodies or constraints shifts the
// indexes used in the tests below.
const char* const figureFile =
    "articulatedFigure ragdoll {\n"
    "  settings {\n"
    "    model \"models/guy\" skin \"skins/guy\" mesh \"ignored\"\n"
    "    friction 1, 1, 1, 0.125 friction 0.25, 0.5, 0.75\n"
    "    suspendSpeed 1, 2, 3, 4\n"
    "    totalMass 80 noMoveTime 2 noMoveTranslation 3 noMoveRotation 4 minMoveTime 5 maxMoveTime 6\n"
    "    contents body, corpse clipMask solid selfCollision 0\n"
    "  }\n"
    "  body \"torso\" {\n"
    "    joint \"spine\" mod both\n"
    "    model cylinder( ( -1, -2, -3 ), -joint( \"head\" ), 6 )\n"
    "    origin bonecenter( \"spine\", \"head\" )\n"
    "    angles ( 10, 20, 30 )\n"
    "    density 0.5\n"
    "    inertiaScale ( 1 0 0 0 2 0 0 0 3 )\n"
    "    friction 0.4, 0.5, 0.6\n"
    "    contents solid clipMask corpse\n"
    "    frictionDirection ( 0, 0, 1 ) contactMotorDirection -( 1, 0, 0 )\n"
    "    containedJoints \"*spine -*head\"\n"
    "  }\n"
    "  body \"Torso\" { joint \"neck\" model bone( joint( \"neck\" ), joint( \"head\" ), 2.5 ) }\n"
    "  body \"pelvis\" { joint \"origin\" mod position }\n"
    "  fixed \"weld\" { body1 \"torso\" body2 \"pelvis\" }\n"
    "  ballAndSocketJoint \"hip\" { body1 \"pelvis\" anchor joint( \"hip\" ) coneLimit ( 0, 0, 1 ), 45, ( 1, 0, 0 ) }\n"
    "  universalJoint \"waist\" { body2 \"torso\" shafts ( 0, 0, 1 ), ( 0, 1, 0 )"
    " pyramidLimit ( 1, 0, 0 ), 10, 20, 30 friction 0.25 }\n"
    "  hinge \"knee\" { anchor ( 1, 2, 3 ) axis bonedir( \"knee\", \"ankle\" ) limit 1, 2, 3 }\n"
    "  hinge \"elbow\" { }\n"
    "  slider \"rail\" { axis ( 0, 1, 0 ) friction 0.75 }\n"
    "  spring \"tail\" { anchor1 ( 1, 1, 1 ) anchor2 ( 2, 2, 2 ) stretch 1 compress 2 damping 3"
    " restLength 4 minLength 5 maxLength 6 }\n"
    "}\n";

class DeclAF : public DeclTypesTest {
protected:
  // gtest calls this before each test, on a fixture object of its own. The refused figures sit in
  // a second file, so their errors can be checked for the right file name. "namedOrigin" spells
  // the reserved name in capitals, so that check has to ignore case.
  void SetUp() override {
    Start({{"def/figures.def", figureFile},
           {"def/bad.def",
            "articulatedFigure namedOrigin { body \"ORIGIN\" { joint \"a\" } }\n"
            "articulatedFigure namedWorld { body \"world\" { joint \"a\" } }\n"
            "articulatedFigure twins { body \"a\" { joint \"x\" } body \"a\" { joint \"y\" } }\n"
            "articulatedFigure twinConstraints { fixed \"c\" { } fixed \"c\" { } }\n"
            "articulatedFigure noJoint { body \"a\" { density 1 } }\n"
            "articulatedFigure noBody1 { fixed \"c\" { body1 \"\" } }\n"
            "articulatedFigure custom { body \"a\" { joint \"x\" model custom( ) } }\n"
            "articulatedFigure shape { body \"a\" { joint \"x\" model sphere( ) } }\n"
            "articulatedFigure keyword { wobble }\n"
            "articulatedFigure vector { body \"a\" { joint \"x\" origin sideways } }\n"}});
  }
  kyDeclAF* Figure(const char* name) { return Find<kyDeclAF>(Handles().articulatedFigure, name); }
};

// Joints of a posed model for evaluation.
std::map<std::string, kyVec3>& Joints() {
  // One map serves the whole process and nothing resets it between tests. A test that evaluates
  // vectors must assign its own set of joints first.
  static std::map<std::string, kyVec3> joints;
  return joints;
}
// The lookup callback handed to EvaluateVectors. It ignores both pointer arguments, which is why
// the test can pass null for them. Names must match exactly, case included. For an unknown name it
// returns false and leaves origin and axis untouched.
bool JointOf(void*, const kyJointMat*, const char* name, kyVec3& origin, kyMat3& axis) {
  auto it = Joints().find(name);
  if (it == Joints().end()) {
    return false;
  }
  origin = it->second;
  axis.Identity();
  return true;
}

// Compares the description of a vector, including the joint names and the negate flag, and not
// just the point it stands for. "what" is added to each message, as the same helper runs for many
// fields.
void ExpectSameVector(const kyAFVectorDesc& a, const kyAFVectorDesc& b, const std::string& what) {
  EXPECT_EQ(a.type, b.type) << what;
  EXPECT_EQ(a.negate, b.negate) << what;
  EXPECT_STREQ(a.joint1.c_str(), b.joint1.c_str()) << what;
  EXPECT_STREQ(a.joint2.c_str(), b.joint2.c_str()) << what;
  EXPECT_TRUE(a.vec.Compare(b.vec, 1e-6f)) << what;
}

// Compares bodies and constraints index by index, so a change of order counts as a difference.
// Values use EXPECT, so one run reports every mismatch, while the list lengths use ASSERT because
// the loops index both lists by the length of the first. A failed ASSERT leaves only this helper;
// the calling test goes on.
void ExpectSameFigure(const kyDeclAF& a, const kyDeclAF& b) {
  EXPECT_STREQ(a.model.c_str(), b.model.c_str());
  EXPECT_STREQ(a.skin.c_str(), b.skin.c_str());
  // Must list the same fields in the same order as settingsB. A failure reports only the index:
  // "setting 4" is totalMass, for example.
  const float settingsA[] = {a.defaultLinearFriction, a.defaultAngularFriction, a.defaultContactFriction,
                             a.defaultConstraintFriction, a.totalMass, a.suspendSpeed[0], a.suspendSpeed[3],
                             a.noMoveTime, a.noMoveTranslation, a.noMoveRotation, a.minMoveTime, a.maxMoveTime};
  const float settingsB[] = {b.defaultLinearFriction, b.defaultAngularFriction, b.defaultContactFriction,
                             b.defaultConstraintFriction, b.totalMass, b.suspendSpeed[0], b.suspendSpeed[3],
                             b.noMoveTime, b.noMoveTranslation, b.noMoveRotation, b.minMoveTime, b.maxMoveTime};
  for (size_t i = 0; i < sizeof(settingsA) / sizeof(settingsA[0]); i++) {
    EXPECT_FLOAT_EQ(settingsA[i], settingsB[i]) << "setting " << i;
  }
  EXPECT_EQ(a.contents, b.contents);
  EXPECT_EQ(a.clipMask, b.clipMask);
  EXPECT_EQ(a.selfCollision, b.selfCollision);
  ASSERT_EQ(a.bodies.Num(), b.bodies.Num());
  for (int i = 0; i < a.bodies.Num(); i++) {
    const kyAFBodyDesc& x = *a.bodies[i];
    const kyAFBodyDesc& y = *b.bodies[i];
    // Built from the first figure's name, so if the names differ, the messages still point to the
    // body expected at this index.
    std::string what = std::string("body ") + x.name.c_str();
    EXPECT_STREQ(x.name.c_str(), y.name.c_str());
    EXPECT_STREQ(x.jointName.c_str(), y.jointName.c_str()) << what;
    EXPECT_EQ(x.jointMod, y.jointMod) << what;
    EXPECT_EQ(x.modelType, y.modelType) << what;
    ExpectSameVector(x.v1, y.v1, what + " v1");
    ExpectSameVector(x.v2, y.v2, what + " v2");
    ExpectSameVector(x.origin, y.origin, what + " origin");
    ExpectSameVector(x.frictionDirection, y.frictionDirection, what + " frictionDirection");
    ExpectSameVector(x.contactMotorDirection, y.contactMotorDirection, what + " contactMotorDirection");
    EXPECT_EQ(x.numSides, y.numSides) << what;
    EXPECT_FLOAT_EQ(x.width, y.width) << what;
    EXPECT_FLOAT_EQ(x.density, y.density) << what;
    EXPECT_FLOAT_EQ(x.angles.yaw, y.angles.yaw) << what;
    EXPECT_TRUE(x.inertiaScale.Compare(y.inertiaScale, 1e-6f)) << what;
    EXPECT_FLOAT_EQ(x.linearFriction, y.linearFriction) << what;
    EXPECT_FLOAT_EQ(x.contactFriction, y.contactFriction) << what;
    EXPECT_EQ(x.contents, y.contents) << what;
    EXPECT_EQ(x.clipMask, y.clipMask) << what;
    EXPECT_EQ(x.selfCollision, y.selfCollision) << what;
    EXPECT_STREQ(x.containedJoints.c_str(), y.containedJoints.c_str()) << what;
  }
  ASSERT_EQ(a.constraints.Num(), b.constraints.Num());
  for (int i = 0; i < a.constraints.Num(); i++) {
    const kyAFConstraintDesc& x = *a.constraints[i];
    const kyAFConstraintDesc& y = *b.constraints[i];
    std::string what = std::string("constraint ") + x.name.c_str();
    EXPECT_STREQ(x.name.c_str(), y.name.c_str());
    EXPECT_EQ(x.type, y.type) << what;
    EXPECT_STREQ(x.body1.c_str(), y.body1.c_str()) << what;
    EXPECT_STREQ(x.body2.c_str(), y.body2.c_str()) << what;
    EXPECT_FLOAT_EQ(x.friction, y.friction) << what;
    EXPECT_EQ(x.limit, y.limit) << what;
    for (int k = 0; k < 3; k++) {
      EXPECT_FLOAT_EQ(x.limitAngles[k], y.limitAngles[k]) << what;
    }
    ExpectSameVector(x.anchor, y.anchor, what + " anchor");
    // In the figure these tests use, only the spring's text sets anchor2, stretch and maxLength,
    // so they are compared for that type alone.
    if (x.type == DECLAF_CONSTRAINT_SPRING) {
      ExpectSameVector(x.anchor2, y.anchor2, what + " anchor2");
      EXPECT_FLOAT_EQ(x.maxLength, y.maxLength) << what;
      EXPECT_FLOAT_EQ(x.stretch, y.stretch) << what;
    }
    // Hinges and sliders are the two kinds whose text gives an axis here.
    if (x.type == DECLAF_CONSTRAINT_HINGE || x.type == DECLAF_CONSTRAINT_SLIDER) {
      ExpectSameVector(x.axis, y.axis, what + " axis");
    }
    // Without a limit no text sets the limit axis, so it is compared only for cone and pyramid
    // limits.
    if (x.limit != LIMIT_NONE) {
      ExpectSameVector(x.limitAxis, y.limitAxis, what + " limitAxis");
    }
  }
}

}  // namespace

TEST_F(DeclAF, ParsesSettingsBodiesAndEveryConstraintKind) {
  kyDeclAF* af = Figure("ragdoll");
  // ASSERT, since the fields below mean nothing if parsing failed. gtest evaluates the streamed
  // Take() only on failure.
  ASSERT_EQ(af->base->GetState(), 2) << Take();
  EXPECT_STREQ(af->model.c_str(), "models/guy");
  // The later friction line wins: the first one set 1 here, the second one 0.75.
  EXPECT_FLOAT_EQ(af->defaultContactFriction, 0.75f);
  EXPECT_FLOAT_EQ(af->defaultConstraintFriction, 0.125f);  // three numbers leave the fourth as it was
  EXPECT_FLOAT_EQ(af->suspendSpeed[2], 3.0f);
  EXPECT_EQ(af->contents, AF_CONTENTS_BODY | AF_CONTENTS_CORPSE);
  EXPECT_FALSE(af->selfCollision);

  // The body on the "origin" joint comes first, the one it displaced takes its place.
  ASSERT_EQ(af->bodies.Num(), 3);
  // The text order is torso, Torso, pelvis. Pelvis trades places with the body at index 0, which
  // gives pelvis, Torso, torso; the bodies in between do not shift.
  EXPECT_STREQ(af->bodies[0]->name.c_str(), "pelvis");
  EXPECT_STREQ(af->bodies[1]->name.c_str(), "Torso");  // differs from "torso" in case only: allowed
  EXPECT_STREQ(af->bodies[2]->name.c_str(), "torso");
  const kyAFBodyDesc& pelvis = *af->bodies[0];
  EXPECT_EQ(pelvis.modelType, TRM_BOX);  // no model line keeps the default box
  EXPECT_TRUE(pelvis.v1.vec.Compare(kyVec3(-10, -10, -10)));
  EXPECT_EQ(pelvis.jointMod, DECLAF_JOINTMOD_ORIGIN);
  // Pelvis has no contents line of its own and takes the figure's contents. Its clip mask likewise
  // starts from the "solid" in the settings.
  EXPECT_EQ(pelvis.contents, af->contents);
  // Every body read gains movableclip.
  EXPECT_EQ(pelvis.clipMask, AF_CONTENTS_SOLID | AF_CONTENTS_MOVABLECLIP);
  const kyAFBodyDesc& torso = *af->bodies[2];
  EXPECT_EQ(torso.modelType, TRM_CYLINDER);
  // The last argument of the model depends on the shape: for a cylinder it is the number of sides,
  // for a bone, as in "Torso" below, the width.
  EXPECT_EQ(torso.numSides, 6);
  EXPECT_EQ(torso.v2.type, VEC_JOINT);
  EXPECT_TRUE(torso.v2.negate);
  EXPECT_EQ(torso.origin.type, VEC_BONECENTER);
  EXPECT_FLOAT_EQ(torso.angles.roll, 30.0f);
  // The nine numbers fill the matrix, with 1, 2, 3 on its diagonal.
  EXPECT_FLOAT_EQ(torso.inertiaScale[2][2], 3.0f);
  EXPECT_EQ(torso.clipMask, AF_CONTENTS_CORPSE | AF_CONTENTS_MOVABLECLIP);
  EXPECT_STREQ(torso.containedJoints.c_str(), "*spine -*head");
  EXPECT_EQ(af->bodies[1]->modelType, TRM_BONE);
  EXPECT_FLOAT_EQ(af->bodies[1]->width, 2.5f);

  struct Expect {
    const char* name;
    int type;
    int limit;
    const char* body1;
    const char* body2;
    float friction;
  };
  // Rows follow the order of the text, as constraints are not reordered. A constraint without a
  // body1 line gets "torso", the first body read, even though pelvis ends up at index 0; without
  // body2 it gets "world". So "waist", which names only body2, has "torso" at both ends. With no
  // friction line "weld" has the figure's 0.125, while the other kinds that lack one have 0.5.
  const Expect expected[] = {
      {"weld", DECLAF_CONSTRAINT_FIXED, LIMIT_NONE, "torso", "pelvis", 0.125f},
      {"hip", DECLAF_CONSTRAINT_BALLANDSOCKETJOINT, LIMIT_CONE, "pelvis", "world", 0.5f},
      {"waist", DECLAF_CONSTRAINT_UNIVERSALJOINT, LIMIT_PYRAMID, "torso", "torso", 0.25f},
      {"knee", DECLAF_CONSTRAINT_HINGE, LIMIT_CONE, "torso", "world", 0.5f},
      {"elbow", DECLAF_CONSTRAINT_HINGE, LIMIT_NONE, "torso", "world", 0.5f},
      {"rail", DECLAF_CONSTRAINT_SLIDER, LIMIT_NONE, "torso", "world", 0.75f},
      {"tail", DECLAF_CONSTRAINT_SPRING, LIMIT_NONE, "torso", "world", 0.5f},
  };
  ASSERT_EQ(af->constraints.Num(), 7);
  // The count must match both the table above and the ASSERT before the loop, or the indexing runs
  // past an end.
  for (int i = 0; i < 7; i++) {
    const kyAFConstraintDesc& c = *af->constraints[i];
    EXPECT_STREQ(c.name.c_str(), expected[i].name);
    EXPECT_EQ(c.type, expected[i].type) << expected[i].name;
    EXPECT_EQ(c.limit, expected[i].limit) << expected[i].name;
    EXPECT_STREQ(c.body1.c_str(), expected[i].body1) << expected[i].name;
    EXPECT_STREQ(c.body2.c_str(), expected[i].body2) << expected[i].name;
    EXPECT_FLOAT_EQ(c.friction, expected[i].friction) << expected[i].name;
  }
  // The cone's angle goes to the first slot, while the pyramid's 10, 20, 30 fill all three.
  EXPECT_FLOAT_EQ(af->constraints[1]->limitAngles[0], 45.0f);
  EXPECT_FLOAT_EQ(af->constraints[2]->limitAngles[2], 30.0f);
  EXPECT_FLOAT_EQ(af->constraints[6]->maxLength, 6.0f);
}

TEST_F(DeclAF, ContentsNamesReadAndWriteBothWays) {
  struct Read {
    const char* text;
    int contents;
  };
  // "none" clears what was read before it, so "solid, none, corpse" leaves only corpse, 0x400. An
  // unknown name ends the reading but keeps the earlier names, so "solid, wobble, corpse" gives
  // solid, 0x1. Case, spaces after commas and the order of names make no difference.
  for (const Read& c : {Read{"", 0}, Read{"solid, corpse", 0x401}, Read{"solid, none, corpse", 0x400},
                        Read{"solid, wobble, corpse", 0x1}, Read{"PLAYERCLIP,vehicleclip", 0x2008},
                        Read{"movableclip, flyerhiveclip, body", 0x80120}}) {
    EXPECT_EQ(kyDeclAF::ContentsFromString(c.text), c.contents) << c.text;
  }
  struct Write {
    int contents;
    const char* text;
  };
  // One string is reused for all cases, so ContentsToString has to replace the old text and not
  // append to it.
  kyStr s;
  // Names come out in a fixed order that does not follow the bit values. The last case adds up as
  // solid 0x1, body with flyerhiveclip 0x80100 and playerclip with vehicleclip 0x2008, together
  // 0x82109.
  for (const Write& c : {Write{0, "none"}, Write{0x401, "solid, corpse"}, Write{0x20, "movableclip"},
                         Write{0x82109, "solid, body, playerclip, flyerhiveclip, vehicleclip"}}) {
    EXPECT_STREQ(kyDeclAF::ContentsToString(c.contents, s), c.text) << c.contents;
    EXPECT_EQ(kyDeclAF::ContentsFromString(s.c_str()), c.contents) << c.text;
  }
  for (const char* mod : {"orientation", "position", "both"}) {
    EXPECT_STREQ(kyDeclAF::JointModToString(kyDeclAF::JointModFromString(mod)), mod);
  }
  // An unknown word is not an error here: it falls back to the axis mode.
  EXPECT_EQ(kyDeclAF::JointModFromString("sideways"), DECLAF_JOINTMOD_AXIS);
}

TEST_F(DeclAF, RefusedFiguresNameTheirFault) {
  struct Case {
    const char* figure;
    const char* error;
  };
  // Each error is searched for as a part of the message, so the parser may put more text around
  // it. The "twins" check compares exact names, unlike the reserved names, where "ORIGIN" is
  // refused too.
  const Case cases[] = {
      {"namedOrigin", "a body may not be named \"origin\" or \"world\""},
      {"namedWorld", "a body may not be named \"origin\" or \"world\""},
      {"twins", "two bodies with the same name \"a\""},
      {"twinConstraints", "two constraints with the same name \"c\""},
      {"noJoint", "no joint set for body"},
      {"noBody1", "no valid body1 specified for constraint 'c'"},
      {"custom", "custom models not yet implemented"},
      {"shape", "unkown model type sphere"},
      {"keyword", "unknown keyword wobble"},
      {"vector", "unknown token sideways in vector"},
  };
  for (const Case& c : cases) {
    std::string error = ErrorOf(Handles().articulatedFigure, c.figure);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.figure << ": " << error;
    EXPECT_NE(error.find("def/bad.def"), std::string::npos) << error;
  }
}

TEST_F(DeclAF, EvaluationGivesTheSameSignsEveryTimeAndKeepsTheValuesRead) {
  kyDeclAF* af = Figure("ragdoll");
  // Replaces the whole map and holds every joint named in the figure's vectors, so the first two
  // passes must give no warning. "origin" has no entry, as it is a body's joint but no vector uses
  // it.
  Joints() = {{"spine", kyVec3(0, 0, 10)}, {"head", kyVec3(0, 0, 20)}, {"neck", kyVec3(0, 0, 15)},
              {"hip", kyVec3(1, 0, 0)}, {"knee", kyVec3(0, 0, 5)}, {"ankle", kyVec3(0, 0, -5)}};
  // The comma operator runs WriteText first, so the text taken as the reference comes from the
  // writer and not from the file as loaded.
  std::string before = (af->WriteText(), TextOf(af));
  // A second pass shows that negation is not stored back into the value read. If it were, -( 1, 0,
  // 0 ) would give (-1, 0, 0) on the first pass and (1, 0, 0) on the second.
  for (int pass = 0; pass < 2; pass++) {
    af->EvaluateVectors(JointOf, nullptr, nullptr);
    const kyAFBodyDesc& torso = *af->bodies[2];
    EXPECT_TRUE(torso.v2.ToVec3().Compare(kyVec3(0, 0, -20))) << pass;           // -joint( head )
    // Halfway between spine at z 10 and head at z 20.
    EXPECT_TRUE(torso.origin.ToVec3().Compare(kyVec3(0, 0, 15))) << pass;        // bonecenter
    EXPECT_TRUE(torso.contactMotorDirection.ToVec3().Compare(kyVec3(-1, 0, 0))) << pass;  // -( 1, 0, 0 )
    EXPECT_TRUE(torso.v1.ToVec3().Compare(kyVec3(-1, -2, -3))) << pass;
    // bonedir is not normalized: ten units apart give length ten
    EXPECT_TRUE(af->constraints[3]->axis.ToVec3().Compare(kyVec3(0, 0, -10))) << pass;
  }
  EXPECT_EQ(Take().find("WARNING"), std::string::npos);
  af->WriteText();
  // Evaluated positions must not leak into the description, or the writer would put out fixed
  // numbers where the text had joint names.
  EXPECT_EQ(TextOf(af), before);

  Joints().erase("head");
  af->EvaluateVectors(JointOf, nullptr, nullptr);
  std::string out = Take();
  // The lost joint is reported for each kind of expression that uses it, along with the figure's
  // name.
  EXPECT_NE(out.find("invalid joint head in joint() in 'ragdoll'"), std::string::npos) << out;
  EXPECT_NE(out.find("invalid joint head in bonecenter() in 'ragdoll'"), std::string::npos) << out;
  // With spine at z 10 the centre becomes (10 + 0) / 2 = 5.
  EXPECT_TRUE(af->bodies[2]->origin.ToVec3().Compare(kyVec3(0, 0, 5)));  // the missing joint counts as 0
}

TEST_F(DeclAF, WriterOutputParsesBackToTheSameFigure) {
  kyDeclAF* af = Figure("ragdoll");
  ASSERT_TRUE(af->WriteText());
  std::string text = TextOf(af);
  // Position 0 means that the header opens the text, with its two blank lines in front.
  EXPECT_EQ(text.find("\n\n/*\n\tGenerated by the Articulated Figure Editor."), 0u);
  EXPECT_NE(text.find("\narticulatedFigure ragdoll {\n"), std::string::npos);
  // The writer puts out all four friction values, including the 0.125 that only the first friction
  // line had set.
  EXPECT_NE(text.find("\tfriction 0.25, 0.5, 0.75, 0.125\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tmodel cylinder( ( -1, -2, -3 ), -joint( \"head\" ), 6 )\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tcontactMotorDirection -( 1, 0, 0 )\n"), std::string::npos) << text;
  // The text ends at the closing brace without a newline, which the save test relies on when it
  // adds one.
  EXPECT_EQ(text.substr(text.size() - 2), "\n}");

  // Parsing into a separate declaration leaves the original as it was for the comparison. The text
  // still says "ragdoll", but ExpectSameFigure does not compare the names of the figures.
  kyDecl* copy = declManager->CreateNewDecl(Handles().articulatedFigure, "copy", "def/copy.def");
  copy->base->SetText(text.c_str());
  copy->base->ParseLocal();
  kyDeclAF* back = dynamic_cast<kyDeclAF*>(copy);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->base->GetState(), 2) << Take();
  // Pelvis is already first in the written text, so reading it back has to keep the order, and
  // comparing by index works.
  ExpectSameFigure(*af, *back);
}

TEST_F(DeclAF, EditingKeepsConstraintsOnTheirBodiesAndTheWriterRefusesInjectedText) {
  kyDeclAF* af = Figure("ragdoll");
  // Renaming finds the body whatever the case of the name, and has to update both body1 and body2
  // in the constraints, which refer to bodies by name.
  af->RenameBody("PELVIS", "hips");
  EXPECT_STREQ(af->bodies[0]->name.c_str(), "hips");
  EXPECT_STREQ(af->constraints[0]->body2.c_str(), "hips");  // weld: body2
  EXPECT_STREQ(af->constraints[1]->body1.c_str(), "hips");  // hip: body1
  af->RenameConstraint("KNEE", "leg");
  EXPECT_STREQ(af->constraints[3]->name.c_str(), "leg");

  // Deleting a body takes its constraints with it, whichever end it is on. "weld" has it as body2
  // and "hip" as body1, so seven constraints become five and "waist" moves to index 0.
  af->DeleteBody("hips");
  ASSERT_EQ(af->bodies.Num(), 2);
  ASSERT_EQ(af->constraints.Num(), 5);
  EXPECT_STREQ(af->constraints[0]->name.c_str(), "waist");
  EXPECT_STREQ(af->constraints[1]->name.c_str(), "leg");
  af->DeleteConstraint("waist");
  EXPECT_STREQ(af->constraints[0]->name.c_str(), "leg");

  // A new body goes to the end, at index 2 after Torso and torso. It stays there although it sits
  // on joint "origin", since only parsing moves such a body to the front.
  af->NewBody("arm");
  EXPECT_STREQ(af->bodies[2]->jointName.c_str(), "origin");
  EXPECT_STREQ(af->bodies[2]->containedJoints.c_str(), "*origin");
  af->NewConstraint("shoulder");
  EXPECT_EQ(af->constraints[af->constraints.Num() - 1]->type, DECLAF_CONSTRAINT_UNIVERSALJOINT);
  // Taken from the first body in the list, which is "Torso" now that pelvis is gone.
  EXPECT_STREQ(af->constraints[af->constraints.Num() - 1]->body1.c_str(), "Torso");
  ASSERT_TRUE(af->WriteText());
  // The last accepted text. Every refused write below must leave it unchanged.
  std::string written = TextOf(af);

  struct Case {
    const char* what;
    kyStr* field;
    const char* value;
  };
  // The rows point at live fields of the figure, so no body or constraint may be added or removed
  // while the table is in use. Each value holds a quote or a line break, which would end the
  // quoted name early and change how the text reads back.
  const Case cases[] = {
      {"body name", &af->bodies[2]->name, "arm\" }\nbody \"evil"},
      {"joint name", &af->bodies[2]->jointName, "a\nb"},
      {"model", &af->model, "m\"x"},
      {"body name", &af->constraints[0]->body1, "x\ry"},
      {"joint name", &af->bodies[0]->v2.joint1, "he\"ad"},
  };
  for (const Case& c : cases) {
    // Kept so the field can be put back after the check. Otherwise the next case could be refused
    // because of this one.
    kyStr old = *c.field;
    *c.field = c.value;
    EXPECT_FALSE(af->WriteText()) << c.what;
    std::string out = Take();
    EXPECT_NE(out.find(std::string("refused ") + c.what), std::string::npos) << out;
    EXPECT_EQ(TextOf(af), written) << c.what;
    *c.field = old;
  }
  // A type the writer has no keyword for. It is not restored, so this check has to come last.
  af->constraints[0]->type = 9;
  EXPECT_FALSE(af->WriteText());
  EXPECT_FALSE(af->Save());
  EXPECT_EQ(TextOf(af), written);
}

TEST_F(DeclAF, SaveWritesTheFigureIntoItsFileOnlyWhenTheWriterAcceptsIt) {
  kyDeclAF* af = Figure("ragdoll");
  af->RenameBody("pelvis", "hips");
  // Set by hand so the test can see Save clear it on success and, further down, leave it set on
  // failure.
  af->modified = true;
  // When the save succeeds, gtest skips this Take(), so the log is still there for the "Writing"
  // check below.
  ASSERT_TRUE(af->Save()) << Take();
  EXPECT_FALSE(af->modified);
  std::string saved = SavedFile("def/figures.def");
  // The figure's text in the pack ended with a newline after its brace. The writer's text has
  // none, so the added one is the part of the file that was kept.
  EXPECT_EQ(saved, TextOf(af) + "\n");  // what followed the figure in its file stays
  EXPECT_NE(saved.find("\nbody \"hips\" {\n"), std::string::npos) << saved;
  EXPECT_NE(Take().find("Writing 'ragdoll' to 'def/figures.def'..."), std::string::npos);

  // The saved text reads back as the figure it was.
  af->ParseLocal();
  EXPECT_EQ(af->GetState(), DS_PARSED);
  // This name now comes from parsing the saved text, as the file first loaded said "pelvis".
  EXPECT_STREQ(af->bodies[0]->name.c_str(), "hips");

  af->model = "models/\"evil\"";
  af->modified = true;
  EXPECT_FALSE(af->Save());
  EXPECT_TRUE(af->modified);
  // A refused save must leave the file exactly as the successful one wrote it.
  EXPECT_EQ(SavedFile("def/figures.def"), saved);
}

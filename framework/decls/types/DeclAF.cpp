// Articulated figures: defaults, parsing, the checks after parsing and evaluation.
#include "framework/decls/types/DeclAF.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "framework/decls/manager/DeclManagerLocal.h"

namespace {

// Turns the text of an articulated figure into lists of bodies and constraints, then works out
// their vectors against a posed model. Parse reads settings, body and constraint blocks in the
// order they are written; new bodies and constraints start from the figure's values at that
// moment, so a settings block has to come before the blocks it should influence. Checks across
// blocks run only once the whole text is read. Vectors are stored symbolically while parsing, and
// EvaluateVectors later resolves joint names through the caller's lookup. The figure owns its
// bodies and constraints through raw pointers, which FreeData deletes.
struct contentsName_t {
  const char* name;
  int bit;
};
const contentsName_t contentsNames[] = {
    {"solid", AF_CONTENTS_SOLID},         {"playerclip", AF_CONTENTS_PLAYERCLIP},
    {"movableclip", AF_CONTENTS_MOVABLECLIP}, {"body", AF_CONTENTS_BODY},
    {"corpse", AF_CONTENTS_CORPSE},       {"vehicleclip", AF_CONTENTS_VEHICLECLIP},
    {"flyerhiveclip", AF_CONTENTS_FLYERHIVECLIP},
};

// Case is ignored, which lets the "coneLimit" that the writer emits match the "conelimit" tested
// for below.
bool Is(const kyToken& token, const char* keyword) { return token.CompareNoCase(keyword) == 0; }

bool ExpectQuoted(kyLexer& src, kyToken& token) { return src.ExpectTokenType(TOKEN_STRING, 0, &token); }

// The constraint kind a top-level keyword opens, 0 for none.
int ConstraintKind(const kyToken& token) {
  // Indexed by the DECLAF_CONSTRAINT_ values, so the order has to follow that enum. Slot 0 stands
  // for the invalid kind and is null; the loop starts at the fixed kind and so never compares
  // against it.
  static const char* const keywords[] = {nullptr, "fixed", "ballAndSocketJoint", "universalJoint", "hinge", "slider",
                                         "spring"};
  for (int kind = DECLAF_CONSTRAINT_FIXED; kind <= DECLAF_CONSTRAINT_SPRING; kind++) {
    if (Is(token, keywords[kind])) {
      return kind;
    }
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// vectors

bool kyAFVectorDesc::Parse(kyLexer& src) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    return false;
  }
  // A minus before the whole form is kept as a flag, apart from signs inside the parentheses. "-(
  // 1, 2, 3 )" stores vec as (1, 2, 3) with negate set, and Evaluate turns that into (-1, -2, -3).
  if (token == "-") {
    negate = true;
    if (!src.ReadToken(&token)) {
      return false;
    }
  }
  if (token == "(") {
    type = VEC_COORDS;
    vec.x = src.ParseFloat();
    if (!src.ExpectTokenString(",")) {
      return false;
    }
    vec.y = src.ParseFloat();
    if (!src.ExpectTokenString(",")) {
      return false;
    }
    vec.z = src.ParseFloat();
    if (!src.ExpectTokenString(")")) {
      return false;
    }
    // Gives ToVec3 the written coordinates before any pose exists. The joint forms have no such
    // value until Evaluate runs.
    evaluated = vec;
  } else if (token == "joint") {
    type = VEC_JOINT;
    if (!src.ExpectTokenString("(") || !src.ReadToken(&token)) {
      return false;
    }
    // Only the name is kept. Whether the model has such a joint comes out in Evaluate, as parsing
    // has no model to ask.
    joint1 = token;
    if (!src.ExpectTokenString(")")) {
      return false;
    }
  } else if (token == "bonecenter" || token == "bonedir") {
    // Both forms take two joints and share one grammar. The type has to be chosen first, because
    // the reads below overwrite token.
    type = token == "bonecenter" ? VEC_BONECENTER : VEC_BONEDIR;
    if (!src.ExpectTokenString("(") || !src.ReadToken(&token)) {
      return false;
    }
    joint1 = token;
    if (!src.ExpectTokenString(",") || !src.ReadToken(&token)) {
      return false;
    }
    joint2 = token;
    if (!src.ExpectTokenString(")")) {
      return false;
    }
  } else {
    src.Error("unknown token %s in vector", token.c_str());
    return false;
  }
  return true;
}

bool kyAFVectorDesc::Evaluate(const char* figureName, getJointTransform_t getJointTransform, const kyJointMat* frame,
                              void* model) {
  kyVec3 origin1, origin2;
  kyMat3 axis;
  // A joint the lookup can't find costs a warning and counts as the zero vector, and evaluation
  // carries on and still returns true. A bonecenter whose first joint is missing and whose second
  // lies at (0, 0, 8) thus gives (0, 0, 4). The axis is fetched only because the callback's
  // signature demands it.
  auto joint = [&](const kyStr& name, const char* form, kyVec3& out) {
    if (!getJointTransform(model, frame, name.c_str(), out, axis)) {
      kyLib::common->Warning("invalid joint %s in %s() in '%s'", name.c_str(), form, figureName);
      out.Zero();
    }
  };
  switch (type) {
    case VEC_COORDS:
      evaluated = vec;
      break;
    case VEC_JOINT:
      joint(joint1, "joint", evaluated);
      break;
    case VEC_BONECENTER:
      joint(joint1, "bonecenter", origin1);
      joint(joint2, "bonecenter", origin2);
      // The midpoint of the two joints: origins (0, 0, 10) and (0, 0, 20) give (0, 0, 15).
      evaluated = (origin1 + origin2) * 0.5f;
      break;
    case VEC_BONEDIR:
      joint(joint1, "bonedir", origin1);
      joint(joint2, "bonedir", origin2);
      // Points from the first joint to the second and keeps the distance as its length, with no
      // normalizing: (0, 0, 10) and (0, 0, 20) give (0, 0, 10). Swapping the joint names flips the
      // direction.
      evaluated = origin2 - origin1;
      break;
    default:
      evaluated.Zero();
      break;
  }
  if (negate) {
    evaluated = -evaluated;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// defaults

void kyAFBodyDesc::SetDefault(const kyDeclAF* figure) {
  name = "noname";
  jointName = "origin";
  jointMod = DECLAF_JOINTMOD_AXIS;
  modelType = TRM_BOX;
  // Assigning a fresh descriptor first clears the joint names and the negate flag, which
  // SetCoordinates leaves alone.
  v1 = kyAFVectorDesc();
  v1.SetCoordinates(kyVec3(-10.0f, -10.0f, -10.0f));
  v2 = kyAFVectorDesc();
  v2.SetCoordinates(kyVec3(10.0f, 10.0f, 10.0f));
  numSides = 3;
  width = 0.0f;
  density = 0.2f;
  origin = kyAFVectorDesc();
  angles.Zero();
  // Copies of the figure's settings as they stand now. A settings block parsed after this body
  // does not reach it.
  contents = figure->contents;
  clipMask = figure->clipMask;
  selfCollision = figure->selfCollision;
  inertiaScale.Identity();
  linearFriction = figure->defaultLinearFriction;
  angularFriction = figure->defaultAngularFriction;
  contactFriction = figure->defaultContactFriction;
  containedJoints = "*origin";
  frictionDirection = kyAFVectorDesc();
  contactMotorDirection = kyAFVectorDesc();
}

void kyAFConstraintDesc::SetDefault(const kyDeclAF* figure) {
  name = "noname";
  type = DECLAF_CONSTRAINT_UNIVERSALJOINT;
  // The first body in the list at this moment, or "world" while the figure has none. During
  // parsing that is the first body written, since Parse moves the body on the "origin" joint to
  // the front only at the end.
  body1 = figure->bodies.Num() ? figure->bodies[0]->name.c_str() : "world";
  body2 = "world";
  // ParseConstraint puts 0.5 over this for the kinds other than fixed and slider; a constraint
  // made by NewConstraint keeps it.
  friction = figure->defaultConstraintFriction;
  stretch = compress = damping = restLength = minLength = maxLength = 0.0f;
  anchor = kyAFVectorDesc();
  anchor2 = kyAFVectorDesc();
  shaft[0] = kyAFVectorDesc();
  shaft[0].SetCoordinates(kyVec3(0.0f, 0.0f, -1.0f));
  shaft[1] = kyAFVectorDesc();
  shaft[1].SetCoordinates(kyVec3(0.0f, 0.0f, 1.0f));
  axis = kyAFVectorDesc();
  axis.SetCoordinates(kyVec3(1.0f, 0.0f, 0.0f));
  limit = LIMIT_NONE;
  limitAngles[0] = limitAngles[1] = limitAngles[2] = 0.0f;
  limitAxis = kyAFVectorDesc();
  limitAxis.SetCoordinates(kyVec3(0.0f, 0.0f, -1.0f));
}

kyDeclAF::kyDeclAF() { SetSettingDefaults(); }

// A virtual call from a destructor resolves to this class's own FreeData, so an override in a
// derived class would not run here.
kyDeclAF::~kyDeclAF() { FreeData(); }

void kyDeclAF::SetSettingDefaults() {
  modified = false;
  // These numbers are repeated in the settings block of DefaultDefinition, so a change here needs
  // the same change there. Most of the fields have no initializer in the class, which makes this
  // call in the constructor necessary before anything reads them.
  defaultLinearFriction = 0.01f;
  defaultAngularFriction = 0.01f;
  defaultContactFriction = 0.8f;
  defaultConstraintFriction = 0.5f;
  totalMass = -1.0f;
  suspendSpeed[0] = 20.0f;
  suspendSpeed[1] = 30.0f;
  suspendSpeed[2] = 40.0f;
  suspendSpeed[3] = 60.0f;
  noMoveTime = 1.0f;
  noMoveTranslation = 10.0f;
  noMoveRotation = 10.0f;
  minMoveTime = -1.0f;
  maxMoveTime = -1.0f;
  contents = AF_CONTENTS_CORPSE;
  clipMask = AF_CONTENTS_SOLID | AF_CONTENTS_CORPSE;
  selfCollision = true;
}

void kyDeclAF::FreeData() {
  SetSettingDefaults();
  // The lists hold plain pointers, so clearing them alone would leak the bodies and constraints.
  // Emptying them after the deletes lets the destructor run this again after an earlier call
  // without deleting anything twice.
  for (kyAFBodyDesc* body : bodies) {
    delete body;
  }
  bodies.Clear();
  for (kyAFConstraintDesc* constraint : constraints) {
    delete constraint;
  }
  constraints.Clear();
}

// Counts the object itself, without the bodies, constraints and strings it keeps on the heap.
size_t kyDeclAF::Size() const { return sizeof(kyDeclAF); }

const char* kyDeclAF::DefaultDefinition() const {
  // Has to satisfy Parse like any written figure. The joint line can't be dropped although
  // "origin" is also the built-in default, because ParseBody rejects a body that names no joint.
  return "{\n"
         "\tsettings {\n"
         "\t\tmodel \"\"\n"
         "\t\tskin \"\"\n"
         "\t\tfriction 0.01, 0.01, 0.8, 0.5\n"
         "\t\tsuspendSpeed 20, 30, 40, 60\n"
         "\t\tnoMoveTime 1\n"
         "\t\tnoMoveTranslation 10\n"
         "\t\tnoMoveRotation 10\n"
         "\t\tminMoveTime -1\n"
         "\t\tmaxMoveTime -1\n"
         "\t\ttotalMass -1\n"
         "\t\tcontents corpse\n"
         "\t\tclipMask solid, corpse\n"
         "\t\tselfCollision 1\n"
         "\t}\n"
         "\tbody \"body\" {\n"
         "\t\tjoint \"origin\"\n"
         "\t\tmod orientation\n"
         "\t\tmodel box( ( -10, -10, -10 ), ( 10, 10, 10 ) )\n"
         "\t\torigin ( 0, 0, 0 )\n"
         "\t\tdensity 0.2\n"
         "\t\tfriction 0.01, 0.01, 0.8\n"
         "\t\tcontents corpse\n"
         "\t\tclipMask solid, corpse\n"
         "\t\tselfCollision 1\n"
         "\t\tcontainedJoints \"*origin\"\n"
         "\t}\n"
         "}\n";
}

// ---------------------------------------------------------------------------------------------
// contents and joint mods

int kyDeclAF::ContentsFromString(const char* str) {
  kyLexer src(str, static_cast<int>(std::strlen(str)), "kyDeclAF::ContentsFromString");
  kyToken token;
  int c = 0;
  while (src.ReadToken(&token)) {
    // Drops the bits gathered so far but goes on reading, so "solid, none, body" yields just the
    // body bit.
    if (Is(token, "none")) {
      c = 0;
      continue;
    }
    if (token == ",") {
      continue;
    }
    bool known = false;
    for (const contentsName_t& n : contentsNames) {
      if (Is(token, n.name)) {
        // Names add up in any order and repeats change nothing: "solid, corpse" gives 0x1 | 0x400
        // = 0x401.
        c |= n.bit;
        known = true;
        break;
      }
    }
    // The first unknown word ends the scan without an error, and the bits found before it are
    // returned.
    if (!known) {
      break;
    }
  }
  return c;
}

int kyDeclAF::JointModFromString(const char* str) {
  if (kyStr::CompareNoCase(str, "orientation") == 0) {
    return DECLAF_JOINTMOD_AXIS;
  }
  if (kyStr::CompareNoCase(str, "position") == 0) {
    return DECLAF_JOINTMOD_ORIGIN;
  }
  if (kyStr::CompareNoCase(str, "both") == 0) {
    return DECLAF_JOINTMOD_BOTH;
  }
  // An unrecognized word falls back to the same mode as "orientation" and raises no error.
  return DECLAF_JOINTMOD_AXIS;
}

// ---------------------------------------------------------------------------------------------
// parsing

bool kyDeclAF::ParseContents(kyLexer& src, int& c) const {
  kyToken token;
  kyStr str;
  while (src.ReadToken(&token)) {
    str += token;
    // A comma is what continues the list. In "contents solid, corpse" followed by "selfCollision
    // 1", no comma comes after corpse, so the loop stops and leaves selfCollision for the caller
    // to read as its next keyword.
    if (!src.CheckTokenString(",")) {
      break;
    }
    str += ",";
  }
  // Replaces the old value instead of adding to it, so a body's own list overrides what it took
  // from the figure.
  c = ContentsFromString(str.c_str());
  return true;
}

bool kyDeclAF::ParseBody(kyLexer& src) {
  kyAFBodyDesc* body = new kyAFBodyDesc();
  body->SetDefault(this);
  // Appended before anything is read, so that the figure already owns the body when a return below
  // gives up halfway, and FreeData can delete it.
  bodies.Append(body);

  kyToken token;
  if (!ExpectQuoted(src, token) || !src.ExpectTokenString("{")) {
    return false;
  }
  body->name = token;
  // "world" is what a constraint's end is called when it is tied to no body, as in the constraint
  // defaults, so a body of that name would be ambiguous. The test ignores case.
  if (body->name.CompareNoCase("origin") == 0 || body->name.CompareNoCase("world") == 0) {
    src.Error("a body may not be named \"origin\" or \"world\"");
    return false;
  }

  // SetDefault has already filled in a joint name, so the name itself can't show whether the block
  // gave one.
  bool hasJoint = false;
  while (src.ReadToken(&token)) {
    if (Is(token, "model")) {
      if (!src.ExpectTokenType(TOKEN_NAME, 0, &token)) {
        return false;
      }
      static const struct {
        const char* name;
        int kind;
      } shapes[] = {{"box", TRM_BOX},       {"octahedron", TRM_OCTAHEDRON}, {"dodecahedron", TRM_DODECAHEDRON},
                    {"cylinder", TRM_CYLINDER}, {"cone", TRM_CONE},         {"bone", TRM_BONE}};
      int shape = TRM_INVALID;
      for (const auto& s : shapes) {
        // Keeps the earlier value when a name does not match. The names differ, so at most one row
        // applies, and TRM_INVALID survives when none does.
        shape = Is(token, s.name) ? s.kind : shape;
      }
      if (shape == TRM_INVALID) {
        if (Is(token, "custom")) {
          src.Error("custom models not yet implemented");
        } else {
          src.Error("unkown model type %s", token.c_str());
        }
        return false;
      }
      body->modelType = shape;
      if (!src.ExpectTokenString("(") || !body->v1.Parse(src) || !src.ExpectTokenString(",") ||
          !body->v2.Parse(src)) {
        return false;
      }
      // Cylinders and cones end with their number of sides, bones with their width.
      if (shape == TRM_CYLINDER || shape == TRM_CONE || shape == TRM_BONE) {
        if (!src.ExpectTokenString(",")) {
          return false;
        }
        if (shape == TRM_BONE) {
          body->width = src.ParseFloat();
        } else {
          body->numSides = src.ParseInt();
        }
      }
      if (!src.ExpectTokenString(")")) {
        return false;
      }
    } else if (Is(token, "origin")) {
      if (!body->origin.Parse(src)) {
        return false;
      }
    } else if (Is(token, "angles")) {
      kyAFVectorDesc angles;
      if (!angles.Parse(src)) {
        return false;
      }
      // The sign and the joint forms are read but do not apply to angles.
      body->angles = kyAngles(angles.vec.x, angles.vec.y, angles.vec.z);
    } else if (Is(token, "joint")) {
      if (!ExpectQuoted(src, token)) {
        return false;
      }
      body->jointName = token;
      hasJoint = true;
    } else if (Is(token, "mod")) {
      if (!src.ExpectAnyToken(&token)) {
        return false;
      }
      body->jointMod = JointModFromString(token.c_str());
    } else if (Is(token, "density")) {
      body->density = src.ParseFloat();
    } else if (Is(token, "inertiaScale")) {
      // The nine numbers come without commas, in the order in which WriteBody prints them.
      if (!src.Parse1DMatrix(9, body->inertiaScale.ToFloatPtr())) {
        return false;
      }
    } else if (Is(token, "friction")) {
      body->linearFriction = src.ParseFloat();
      if (!src.ExpectTokenString(",")) {
        return false;
      }
      body->angularFriction = src.ParseFloat();
      if (!src.ExpectTokenString(",")) {
        return false;
      }
      body->contactFriction = src.ParseFloat();
    } else if (Is(token, "contents")) {
      ParseContents(src, body->contents);
    } else if (Is(token, "clipMask")) {
      ParseContents(src, body->clipMask);
    } else if (Is(token, "selfCollision")) {
      body->selfCollision = src.ParseBool();
    } else if (Is(token, "containedjoints")) {
      if (!ExpectQuoted(src, token)) {
        return false;
      }
      body->containedJoints = token;
    } else if (Is(token, "frictionDirection")) {
      if (!body->frictionDirection.Parse(src)) {
        return false;
      }
    } else if (Is(token, "contactMotorDirection")) {
      if (!body->contactMotorDirection.Parse(src)) {
        return false;
      }
    } else if (token == "}") {
      break;
    } else {
      src.Error("unknown token %s in body", token.c_str());
      return false;
    }
  }
  if (!hasJoint) {
    src.Error("no joint set for body");
    return false;
  }
  // Done after the block so that a written clipMask can't leave the bit out. With "solid, corpse"
  // the mask ends as 0x401 | 0x20 = 0x421.
  body->clipMask |= AF_CONTENTS_MOVABLECLIP;
  return true;
}

namespace {

// count angles separated by ","; with leadingComma a "," comes before the first as well.
bool ParseAngles(kyLexer& src, float* angles, int count, bool leadingComma) {
  for (int i = 0; i < count; i++) {
    // Limits that begin with an axis need the comma before their first angle, as in "( 0, 0, -1 ),
    // 45". The hinge's angles directly follow its keyword, as in "10, 20, 30".
    if ((i > 0 || leadingComma) && !src.ExpectTokenString(",")) {
      return false;
    }
    angles[i] = src.ParseFloat();
  }
  return true;
}

// One keyword of a constraint block of c's kind: true when the kind has it (ok then says whether
// what follows it read), false for a token the kind does not know.
bool ParseConstraintKeyword(kyLexer& src, const kyToken& token, kyAFConstraintDesc& c, bool& ok) {
  // The kind is taken from the constraint, so the caller must set c.type first. ok must come in as
  // true as well, since the branches that read a plain number never write it.
  const int kind = c.type;
  if (Is(token, "body1") || Is(token, "body2")) {
    kyToken name;
    ok = ExpectQuoted(src, name);
    (Is(token, "body1") ? c.body1 : c.body2) = name;
    return true;
  }
  // A fixed constraint knows no keywords beyond its two bodies, so everything else is reported as
  // unknown.
  if (kind == DECLAF_CONSTRAINT_FIXED) {
    return false;
  }
  if (Is(token, "friction")) {
    c.friction = src.ParseFloat();
    return true;
  }
  const bool joint = kind == DECLAF_CONSTRAINT_BALLANDSOCKETJOINT || kind == DECLAF_CONSTRAINT_UNIVERSALJOINT;
  if ((joint || kind == DECLAF_CONSTRAINT_HINGE) && Is(token, "anchor")) {
    ok = c.anchor.Parse(src);
    return true;
  }
  if ((kind == DECLAF_CONSTRAINT_HINGE || kind == DECLAF_CONSTRAINT_SLIDER) && Is(token, "axis")) {
    ok = c.axis.Parse(src);
    return true;
  }
  if (kind == DECLAF_CONSTRAINT_UNIVERSALJOINT && Is(token, "shafts")) {
    ok = c.shaft[0].Parse(src) && src.ExpectTokenString(",") && c.shaft[1].Parse(src);
    return true;
  }
  if (joint && (Is(token, "conelimit") || Is(token, "pyramidlimit"))) {
    const bool cone = Is(token, "conelimit");
    c.limit = cone ? LIMIT_CONE : LIMIT_PYRAMID;
    // A cone has one angle and a pyramid three. For a ball and socket joint, "coneLimit ( 0, 0, -1
    // ), 45, ( 0, 0, 1 )" fills limitAxis, then limitAngles[0] with 45, then shaft[0] below; a
    // universal joint's line stops after the angle.
    ok = c.limitAxis.Parse(src) && ParseAngles(src, c.limitAngles, cone ? 1 : 3, true);
    // The ball and socket joint's limit ends with its shaft.
    if (ok && kind == DECLAF_CONSTRAINT_BALLANDSOCKETJOINT) {
      ok = src.ExpectTokenString(",") && c.shaft[0].Parse(src);
    }
    return true;
  }
  if (kind == DECLAF_CONSTRAINT_HINGE && Is(token, "limit")) {
    // On a hinge this value only marks that a limit is present; WriteConstraint tests for the same
    // value before it prints the three angles.
    c.limit = LIMIT_CONE;
    ok = ParseAngles(src, c.limitAngles, 3, false);
    return true;
  }
  if (kind == DECLAF_CONSTRAINT_SPRING) {
    if (Is(token, "anchor1") || Is(token, "anchor2")) {
      // A spring's first anchor shares the anchor field with the joints and the hinge; only the
      // second has a field of its own.
      ok = (Is(token, "anchor1") ? c.anchor : c.anchor2).Parse(src);
      return true;
    }
    static const struct {
      const char* keyword;
      float kyAFConstraintDesc::*field;
    } numbers[] = {
        {"stretch", &kyAFConstraintDesc::stretch},     {"compress", &kyAFConstraintDesc::compress},
        {"damping", &kyAFConstraintDesc::damping},     {"restLength", &kyAFConstraintDesc::restLength},
        {"minLength", &kyAFConstraintDesc::minLength}, {"maxLength", &kyAFConstraintDesc::maxLength},
    };
    for (const auto& n : numbers) {
      if (Is(token, n.keyword)) {
        c.*n.field = src.ParseFloat();
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool kyDeclAF::ParseConstraint(kyLexer& src, int kind) {
  // Indexed by kind in the enum's order, like the keyword table. Parse calls in only with a
  // nonzero kind, so the null entry is not used as a format.
  static const char* const unknownToken[] = {
      nullptr,
      "unknown token %s in fixed constraint",
      "unknown token %s in ball and socket joint",
      "unknown token %s in universal joint",
      "unknown token %s in hinge",
      "unknown token %s in slider",
      "unknown token %s in spring",
  };
  kyAFConstraintDesc* c = new kyAFConstraintDesc();
  c->SetDefault(this);
  constraints.Append(c);
  kyToken token;
  if (!ExpectQuoted(src, token) || !src.ExpectTokenString("{")) {
    return false;
  }
  c->name = token;
  // Replaces the universal joint type from SetDefault, and has to happen before the loop, where
  // ParseConstraintKeyword reads it.
  c->type = kind;
  // The kind's own defaults over the figure's.
  c->limit = LIMIT_NONE;
  // The figure's constraint friction reaches only fixed constraints and sliders. With a settings
  // friction of 0.2, a hinge without its own friction line still gets 0.5, while a slider gets
  // 0.2.
  if (kind != DECLAF_CONSTRAINT_FIXED && kind != DECLAF_CONSTRAINT_SLIDER) {
    c->friction = 0.5f;
  }
  const kyVec3 zero(0.0f, 0.0f, 0.0f);
  if (kind == DECLAF_CONSTRAINT_BALLANDSOCKETJOINT || kind == DECLAF_CONSTRAINT_UNIVERSALJOINT ||
      kind == DECLAF_CONSTRAINT_HINGE) {
    c->anchor.SetCoordinates(zero);
  }
  if (kind == DECLAF_CONSTRAINT_BALLANDSOCKETJOINT || kind == DECLAF_CONSTRAINT_UNIVERSALJOINT) {
    // Overwrites the (0, 0, -1) from SetDefault, so a shaft the text leaves out reads as zero. The
    // hinge's axis is treated alike below, while a slider keeps the default axis (1, 0, 0).
    c->shaft[0].SetCoordinates(zero);
  }
  if (kind == DECLAF_CONSTRAINT_UNIVERSALJOINT) {
    c->shaft[1].SetCoordinates(zero);
  }
  if (kind == DECLAF_CONSTRAINT_HINGE) {
    c->axis.SetCoordinates(zero);
  }
  while (src.ReadToken(&token) && token != "}") {
    // Reset for each keyword, because ParseConstraintKeyword writes it only where a read can fail.
    bool ok = true;
    if (!ParseConstraintKeyword(src, token, *c, ok)) {
      src.Error(unknownToken[kind], token.c_str());
      return false;
    }
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool kyDeclAF::ParseSettings(kyLexer& src) {
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  struct number_t {
    const char* keyword;
    float kyDeclAF::*field;
  };
  static const number_t numbers[] = {
      {"totalMass", &kyDeclAF::totalMass},           {"noMoveTime", &kyDeclAF::noMoveTime},
      {"noMoveTranslation", &kyDeclAF::noMoveTranslation}, {"noMoveRotation", &kyDeclAF::noMoveRotation},
      {"minMoveTime", &kyDeclAF::minMoveTime},       {"maxMoveTime", &kyDeclAF::maxMoveTime},
  };
  kyToken token;
  while (src.ReadToken(&token)) {
    // A continue inside the table loop would only move on to the next row, so the match is carried
    // out in a flag.
    bool number = false;
    for (const number_t& n : numbers) {
      if (Is(token, n.keyword)) {
        this->*n.field = src.ParseFloat();
        number = true;
        break;
      }
    }
    if (number) {
      continue;
    }
    // Accepted and dropped: the quoted string is consumed but stored nowhere, so text with these
    // keywords still parses.
    if (Is(token, "mesh") || Is(token, "anim")) {
      if (!ExpectQuoted(src, token)) {
        return false;
      }
    } else if (Is(token, "model") || Is(token, "skin")) {
      // Picked before ExpectQuoted, which overwrites the keyword in token with the value.
      kyStr& field = Is(token, "model") ? model : skin;
      if (!ExpectQuoted(src, token)) {
        return false;
      }
      field = token;
    } else if (Is(token, "friction")) {
      defaultLinearFriction = src.ParseFloat();
      if (!src.ExpectTokenString(",")) {
        return false;
      }
      defaultAngularFriction = src.ParseFloat();
      if (!src.ExpectTokenString(",")) {
        return false;
      }
      defaultContactFriction = src.ParseFloat();
      // The fourth number is optional. "friction 0.01, 0.01, 0.8" leaves the constraint friction
      // as it was, whereas a body's friction line takes exactly three.
      if (src.CheckTokenString(",")) {
        defaultConstraintFriction = src.ParseFloat();
      }
    } else if (Is(token, "suspendSpeed")) {
      for (int i = 0; i < 4; i++) {
        if (i > 0 && !src.ExpectTokenString(",")) {
          return false;
        }
        suspendSpeed[i] = src.ParseFloat();
      }
    } else if (Is(token, "contents")) {
      ParseContents(src, contents);
    } else if (Is(token, "clipMask")) {
      ParseContents(src, clipMask);
    } else if (Is(token, "selfCollision")) {
      selfCollision = src.ParseBool();
    } else if (token == "}") {
      break;
    } else {
      src.Error("unknown token %s in settings", token.c_str());
      return false;
    }
  }
  return true;
}

bool kyDeclAF::Parse(const char* text, int textLength) {
  kyLexer src;
  // The declaration's file name and starting line go along so that errors can point into the
  // source file rather than into this piece of text.
  src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
  src.SetFlags(DECL_LEXER_FLAGS);
  // Passes over whatever stands before the opening brace, so the loop starts with the first
  // keyword inside the figure.
  src.SkipUntilString("{");

  kyToken token;
  while (src.ReadToken(&token)) {
    bool ok;
    if (Is(token, "settings")) {
      ok = ParseSettings(src);
    } else if (Is(token, "body")) {
      ok = ParseBody(src);
    } else if (int kind = ConstraintKind(token)) {
      ok = ParseConstraint(src, kind);
    } else if (token == "}") {
      break;
    } else {
      src.Error("unknown keyword %s", token.c_str());
      return false;
    }
    if (!ok) {
      return false;
    }
  }

  // Runs after the whole text is read, and compares each pair once. Constraints refer to bodies by
  // name, so two bodies sharing a name could not be told apart.
  for (int i = 0; i < bodies.Num(); i++) {
    for (int j = i + 1; j < bodies.Num(); j++) {
      if (bodies[i]->name == bodies[j]->name) {
        src.Error("two bodies with the same name \"%s\"", bodies[i]->name.c_str());
        return false;
      }
    }
  }
  for (int i = 0; i < constraints.Num(); i++) {
    for (int j = i + 1; j < constraints.Num(); j++) {
      if (constraints[i]->name == constraints[j]->name) {
        src.Error("two constraints with the same name \"%s\"", constraints[i]->name.c_str());
        return false;
      }
    }
    // SetDefault fills both ends, so an empty one comes from the text itself, as with body1 "".
    if (constraints[i]->body1.IsEmpty()) {
      src.Error("no valid body1 specified for constraint '%s'", constraints[i]->name.c_str());
      return false;
    }
    if (constraints[i]->body2.IsEmpty()) {
      src.Error("no valid body2 specified for constraint '%s'", constraints[i]->name.c_str());
      return false;
    }
  }
  // Puts the first body attached to the "origin" joint at index 0 by a swap, not a shift: hip,
  // chest, root with root on that joint becomes root, chest, hip. Code that relies on the written
  // order must allow for this.
  for (int i = 0; i < bodies.Num(); i++) {
    if (bodies[i]->jointName == "origin") {
      kyAFBodyDesc* first = bodies[0];
      bodies[0] = bodies[i];
      bodies[i] = first;
      break;
    }
  }
  return true;
}

void kyDeclAF::EvaluateVectors(getJointTransform_t getJointTransform, const kyJointMat* frame, void* model) {
  // The results hold for this one pose, so a new frame needs another call before ToVec3 is read.
  // Vectors the text never set are evaluated too and yield their default coordinates.
  for (kyAFBodyDesc* body : bodies) {
    body->v1.Evaluate(GetName(), getJointTransform, frame, model);
    body->v2.Evaluate(GetName(), getJointTransform, frame, model);
    body->origin.Evaluate(GetName(), getJointTransform, frame, model);
    body->frictionDirection.Evaluate(GetName(), getJointTransform, frame, model);
    body->contactMotorDirection.Evaluate(GetName(), getJointTransform, frame, model);
  }
  for (kyAFConstraintDesc* c : constraints) {
    c->anchor.Evaluate(GetName(), getJointTransform, frame, model);
    c->anchor2.Evaluate(GetName(), getJointTransform, frame, model);
    c->shaft[0].Evaluate(GetName(), getJointTransform, frame, model);
    c->shaft[1].Evaluate(GetName(), getJointTransform, frame, model);
    c->axis.Evaluate(GetName(), getJointTransform, frame, model);
    c->limitAxis.Evaluate(GetName(), getJointTransform, frame, model);
  }
}

void kyDeclAF::CacheFromDict(const kyDict& dict) {
  DeclType_CacheByPrefix(dict, "ragdoll", declManager->GetDeclTypeHandles().articulatedFigure, nullptr);
}

// Articulated figures: editing operations and the text writer, which writes exactly what the
// parser reads.
#include "framework/decls/types/DeclAF.h"

#include <cstdio>

#include "corelib/host/File.h"

namespace {

const char* const writer = "kyDeclAF::WriteText";

bool Writable(const char* what, const kyStr& text) { return DeclType_IsWritableText(writer, what, text.c_str()); }

bool WritableVector(const kyAFVectorDesc& v) {
  switch (v.type) {
    case VEC_JOINT:
      return Writable("joint name", v.joint1);
    case VEC_BONECENTER:
    case VEC_BONEDIR:
      return Writable("joint name", v.joint1) && Writable("joint name", v.joint2);
    default:
      return true;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// editing

void kyDeclAF::NewBody(const char* bodyName) {
  kyAFBodyDesc* body = new kyAFBodyDesc();
  body->SetDefault(this);
  body->name = bodyName;
  bodies.Append(body);
}

void kyDeclAF::NewConstraint(const char* constraintName) {
  kyAFConstraintDesc* constraint = new kyAFConstraintDesc();
  constraint->SetDefault(this);
  constraint->name = constraintName;
  constraints.Append(constraint);
}

void kyDeclAF::RenameBody(const char* oldName, const char* newName) {
  for (kyAFBodyDesc* body : bodies) {
    if (body->name.CompareNoCase(oldName) == 0) {
      body->name = newName;
      break;
    }
  }
  for (kyAFConstraintDesc* c : constraints) {
    if (c->body1.CompareNoCase(oldName) == 0) {
      c->body1 = newName;
    } else if (c->body2.CompareNoCase(oldName) == 0) {
      c->body2 = newName;
    }
  }
}

void kyDeclAF::RenameConstraint(const char* oldName, const char* newName) {
  for (kyAFConstraintDesc* c : constraints) {
    if (c->name.CompareNoCase(oldName) == 0) {
      c->name = newName;
      return;
    }
  }
}

void kyDeclAF::DeleteBody(const char* bodyName) {
  for (int i = 0; i < bodies.Num(); i++) {
    if (bodies[i]->name.CompareNoCase(bodyName) == 0) {
      delete bodies[i];
      bodies.RemoveIndex(i);
      break;
    }
  }
  for (int i = 0; i < constraints.Num(); i++) {
    if (constraints[i]->body1.CompareNoCase(bodyName) == 0 || constraints[i]->body2.CompareNoCase(bodyName) == 0) {
      delete constraints[i];
      constraints.RemoveIndex(i);
      i--;
    }
  }
}

void kyDeclAF::DeleteConstraint(const char* constraintName) {
  for (int i = 0; i < constraints.Num(); i++) {
    if (constraints[i]->name.CompareNoCase(constraintName) == 0) {
      delete constraints[i];
      constraints.RemoveIndex(i);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// text forms

const char* kyDeclAF::ContentsToString(int contents, kyStr& str) {
  static const struct {
    int bit;
    const char* name;
  } order[] = {
      {AF_CONTENTS_SOLID, "solid"},         {AF_CONTENTS_BODY, "body"},
      {AF_CONTENTS_CORPSE, "corpse"},       {AF_CONTENTS_PLAYERCLIP, "playerclip"},
      {AF_CONTENTS_FLYERHIVECLIP, "flyerhiveclip"}, {AF_CONTENTS_VEHICLECLIP, "vehicleclip"},
      // named too, so that a saved figure reads back with the contents it had
      {AF_CONTENTS_MOVABLECLIP, "movableclip"},
  };
  str.Clear();
  for (const auto& o : order) {
    if (contents & o.bit) {
      if (!str.IsEmpty()) {
        str.Append(", ");
      }
      str.Append(o.name);
    }
  }
  if (str.IsEmpty()) {
    str = "none";
  }
  return str.c_str();
}

const char* kyDeclAF::JointModToString(int jointMod) {
  switch (jointMod) {
    case DECLAF_JOINTMOD_ORIGIN:
      return "position";
    case DECLAF_JOINTMOD_BOTH:
      return "both";
    default:
      return "orientation";
  }
}

bool kyAFVectorDesc::Write(kyFile* f) const {
  if (!WritableVector(*this)) {
    return false;
  }
  if (negate) {
    f->WriteFloatString("-");
  }
  switch (type) {
    case VEC_COORDS:
      f->WriteFloatString("( %f, %f, %f )", vec.x, vec.y, vec.z);
      break;
    case VEC_JOINT:
      f->WriteFloatString("joint( \"%s\" )", joint1.c_str());
      break;
    case VEC_BONECENTER:
      f->WriteFloatString("bonecenter( \"%s\", \"%s\" )", joint1.c_str(), joint2.c_str());
      break;
    case VEC_BONEDIR:
      f->WriteFloatString("bonedir( \"%s\", \"%s\" )", joint1.c_str(), joint2.c_str());
      break;
    default:
      break;
  }
  return true;
}

const char* kyAFVectorDesc::ToString(kyStr& str, int precision) const {
  str.Clear();
  if (negate) {
    str = "-";
  }
  kyStr part;
  switch (type) {
    case VEC_COORDS: {
      char format[128];
      std::snprintf(format, sizeof(format), "( %%.%df, %%.%df, %%.%df )", precision, precision, precision);
      part.Format(format, vec.x, vec.y, vec.z);
      break;
    }
    case VEC_JOINT:
      part.Format("joint( \"%s\" )", joint1.c_str());
      break;
    case VEC_BONECENTER:
      part.Format("bonecenter( \"%s\", \"%s\" )", joint1.c_str(), joint2.c_str());
      break;
    case VEC_BONEDIR:
      part.Format("bonedir( \"%s\", \"%s\" )", joint1.c_str(), joint2.c_str());
      break;
    default:
      break;
  }
  str.Append(part);
  return str.c_str();
}

// ---------------------------------------------------------------------------------------------
// the writer

bool kyDeclAF::WriteSettings(kyFile* f) const {
  if (!Writable("model", model) || !Writable("skin", skin)) {
    return false;
  }
  kyStr str;
  f->WriteFloatString("\nsettings {\n");
  f->WriteFloatString("\tmodel \"%s\"\n", model.c_str());
  f->WriteFloatString("\tskin \"%s\"\n", skin.c_str());
  f->WriteFloatString("\tfriction %f, %f, %f, %f\n", defaultLinearFriction, defaultAngularFriction,
                      defaultContactFriction, defaultConstraintFriction);
  f->WriteFloatString("\tsuspendSpeed %f, %f, %f, %f\n", suspendSpeed[0], suspendSpeed[1], suspendSpeed[2],
                      suspendSpeed[3]);
  f->WriteFloatString("\tnoMoveTime %f\n", noMoveTime);
  f->WriteFloatString("\tnoMoveTranslation %f\n", noMoveTranslation);
  f->WriteFloatString("\tnoMoveRotation %f\n", noMoveRotation);
  f->WriteFloatString("\tminMoveTime %f\n", minMoveTime);
  f->WriteFloatString("\tmaxMoveTime %f\n", maxMoveTime);
  f->WriteFloatString("\ttotalMass %f\n", totalMass);
  f->WriteFloatString("\tcontents %s\n", ContentsToString(contents, str));
  f->WriteFloatString("\tclipMask %s\n", ContentsToString(clipMask, str));
  f->WriteFloatString("\tselfCollision %d\n", selfCollision);
  f->WriteFloatString("}\n");
  return true;
}

bool kyDeclAF::WriteBody(kyFile* f, const kyAFBodyDesc& body) const {
  if (!Writable("body name", body.name) || !Writable("joint name", body.jointName) ||
      !Writable("contained joints", body.containedJoints) || !WritableVector(body.v1) || !WritableVector(body.v2) ||
      !WritableVector(body.origin) || !WritableVector(body.frictionDirection) ||
      !WritableVector(body.contactMotorDirection)) {
    return false;
  }
  kyStr str;
  f->WriteFloatString("\nbody \"%s\" {\n", body.name.c_str());
  f->WriteFloatString("\tjoint \"%s\"\n", body.jointName.c_str());
  f->WriteFloatString("\tmod %s\n", JointModToString(body.jointMod));
  const char* shape = nullptr;
  switch (body.modelType) {
    case TRM_BOX:
      shape = "box";
      break;
    case TRM_OCTAHEDRON:
      shape = "octahedron";
      break;
    case TRM_DODECAHEDRON:
      shape = "dodecahedron";
      break;
    case TRM_CYLINDER:
      shape = "cylinder";
      break;
    case TRM_CONE:
      shape = "cone";
      break;
    case TRM_BONE:
      shape = "bone";
      break;
    default:
      break;
  }
  if (shape) {
    f->WriteFloatString("\tmodel %s( ", shape);
    body.v1.Write(f);
    f->WriteFloatString(", ");
    body.v2.Write(f);
    if (body.modelType == TRM_CYLINDER || body.modelType == TRM_CONE) {
      f->WriteFloatString(", %d )\n", body.numSides);
    } else if (body.modelType == TRM_BONE) {
      f->WriteFloatString(", %f )\n", body.width);
    } else {
      f->WriteFloatString(" )\n");
    }
  }
  f->WriteFloatString("\torigin ");
  body.origin.Write(f);
  f->WriteFloatString("\n");
  if (body.angles.pitch != 0.0f || body.angles.yaw != 0.0f || body.angles.roll != 0.0f) {
    f->WriteFloatString("\tangles ( %f, %f, %f )\n", body.angles.pitch, body.angles.yaw, body.angles.roll);
  }
  f->WriteFloatString("\tdensity %f\n", body.density);
  kyMat3 identity;
  identity.Identity();
  if (body.inertiaScale != identity) {
    const kyMat3& m = body.inertiaScale;
    f->WriteFloatString("\tinertiaScale (%f %f %f %f %f %f %f %f %f)\n", m[0][0], m[0][1], m[0][2], m[1][0], m[1][1],
                        m[1][2], m[2][0], m[2][1], m[2][2]);
  }
  if (body.linearFriction != -1.0f) {
    f->WriteFloatString("\tfriction %f, %f, %f\n", body.linearFriction, body.angularFriction, body.contactFriction);
  }
  f->WriteFloatString("\tcontents %s\n", ContentsToString(body.contents, str));
  f->WriteFloatString("\tclipMask %s\n", ContentsToString(body.clipMask, str));
  f->WriteFloatString("\tselfCollision %d\n", body.selfCollision);
  const kyVec3& fd = body.frictionDirection.vec;
  if (body.frictionDirection.type != VEC_COORDS || fd.x != 0.0f || fd.y != 0.0f || fd.z != 0.0f) {
    f->WriteFloatString("\tfrictionDirection ");
    body.frictionDirection.Write(f);
    f->WriteFloatString("\n");
  }
  const kyVec3& md = body.contactMotorDirection.vec;
  if (body.contactMotorDirection.type != VEC_COORDS || md.x != 0.0f || md.y != 0.0f || md.z != 0.0f) {
    f->WriteFloatString("\tcontactMotorDirection ");
    body.contactMotorDirection.Write(f);
    f->WriteFloatString("\n");
  }
  f->WriteFloatString("\tcontainedJoints \"%s\"\n", body.containedJoints.c_str());
  f->WriteFloatString("}\n");
  return true;
}

bool kyDeclAF::WriteConstraint(kyFile* f, const kyAFConstraintDesc& c) const {
  static const char* const opening[] = {nullptr,  "fixed",  "ballAndSocketJoint", "universalJoint",
                                        "hinge", "slider", "spring"};
  if (c.type < DECLAF_CONSTRAINT_FIXED || c.type > DECLAF_CONSTRAINT_SPRING) {
    return false;
  }
  if (!Writable("constraint name", c.name) || !Writable("body name", c.body1) || !Writable("body name", c.body2) ||
      !WritableVector(c.anchor) || !WritableVector(c.anchor2) || !WritableVector(c.shaft[0]) ||
      !WritableVector(c.shaft[1]) || !WritableVector(c.axis) || !WritableVector(c.limitAxis)) {
    return false;
  }
  f->WriteFloatString("\n%s \"%s\" {\n", opening[c.type], c.name.c_str());
  f->WriteFloatString("\tbody1 \"%s\"\n", c.body1.c_str());
  f->WriteFloatString("\tbody2 \"%s\"\n", c.body2.c_str());
  switch (c.type) {
    case DECLAF_CONSTRAINT_BALLANDSOCKETJOINT:
      f->WriteFloatString("\tanchor ");
      c.anchor.Write(f);
      f->WriteFloatString("\n\tfriction %f\n", c.friction);
      if (c.limit == LIMIT_CONE) {
        f->WriteFloatString("\tconeLimit ");
        c.limitAxis.Write(f);
        f->WriteFloatString(", %f, ", c.limitAngles[0]);
        c.shaft[0].Write(f);
        f->WriteFloatString("\n");
      } else if (c.limit == LIMIT_PYRAMID) {
        f->WriteFloatString("\tpyramidLimit ");
        c.limitAxis.Write(f);
        f->WriteFloatString(", %f, %f, %f, ", c.limitAngles[0], c.limitAngles[1], c.limitAngles[2]);
        c.shaft[0].Write(f);
        f->WriteFloatString("\n");
      }
      break;
    case DECLAF_CONSTRAINT_UNIVERSALJOINT:
      f->WriteFloatString("\tanchor ");
      c.anchor.Write(f);
      f->WriteFloatString("\n\tshafts ");
      c.shaft[0].Write(f);
      f->WriteFloatString(", ");
      c.shaft[1].Write(f);
      f->WriteFloatString("\n\tfriction %f\n", c.friction);
      if (c.limit == LIMIT_CONE) {
        f->WriteFloatString("\tconeLimit ");
        c.limitAxis.Write(f);
        f->WriteFloatString(", %f\n", c.limitAngles[0]);
      } else if (c.limit == LIMIT_PYRAMID) {
        f->WriteFloatString("\tpyramidLimit ");
        c.limitAxis.Write(f);
        f->WriteFloatString(", %f, %f, %f\n", c.limitAngles[0], c.limitAngles[1], c.limitAngles[2]);
      }
      break;
    case DECLAF_CONSTRAINT_HINGE:
      f->WriteFloatString("\tanchor ");
      c.anchor.Write(f);
      f->WriteFloatString("\n\taxis ");
      c.axis.Write(f);
      f->WriteFloatString("\n\tfriction %f\n", c.friction);
      if (c.limit == LIMIT_CONE) {
        f->WriteFloatString("\tlimit ");
        f->WriteFloatString("%f, %f, %f", c.limitAngles[0], c.limitAngles[1], c.limitAngles[2]);
        f->WriteFloatString("\n");
      }
      break;
    case DECLAF_CONSTRAINT_SLIDER:
      f->WriteFloatString("\taxis ");
      c.axis.Write(f);
      f->WriteFloatString("\n\tfriction %f\n", c.friction);
      break;
    case DECLAF_CONSTRAINT_SPRING:
      f->WriteFloatString("\tanchor1 ");
      c.anchor.Write(f);
      f->WriteFloatString("\n\tanchor2 ");
      c.anchor2.Write(f);
      f->WriteFloatString("\n\tfriction %f\n", c.friction);
      f->WriteFloatString("\tstretch %f\n", c.stretch);
      f->WriteFloatString("\tcompress %f\n", c.compress);
      f->WriteFloatString("\tdamping %f\n", c.damping);
      f->WriteFloatString("\trestLength %f\n", c.restLength);
      f->WriteFloatString("\tminLength %f\n", c.minLength);
      f->WriteFloatString("\tmaxLength %f\n", c.maxLength);
      break;
    default:
      break;
  }
  f->WriteFloatString("}\n");
  return true;
}

bool kyDeclAF::WriteText() {
  if (!DeclType_IsWritableText(writer, "figure name", GetName())) {
    return false;
  }
  kyFile_Memory f("kyDeclAF::WriteText");
  f.WriteFloatString("\n\n/*\n"
                     "\tGenerated by the Articulated Figure Editor.\n"
                     "\tDo not edit directly but launch the game and type 'editAFs' on the console.\n"
                     "*/\n");
  f.WriteFloatString("\narticulatedFigure %s {\n", GetName());
  if (!WriteSettings(&f)) {
    return false;
  }
  for (const kyAFBodyDesc* body : bodies) {
    if (!WriteBody(&f, *body)) {
      return false;
    }
  }
  for (const kyAFConstraintDesc* c : constraints) {
    if (!WriteConstraint(&f, *c)) {
      return false;
    }
  }
  f.WriteFloatString("\n}");
  kyStr text;
  DeclType_FileText(f, text);
  SetText(text.c_str());
  return true;
}

bool kyDeclAF::Save() {
  // A figure the writer refused keeps its file as it is.
  if (!WriteText() || !ReplaceSourceFileText()) {
    return false;
  }
  modified = false;
  return true;
}

// Articulated figures: the rigid bodies, constraints and physics settings of a ragdoll, parsed,
// checked, evaluated against a posed model, edited and written back.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "framework/decls/types/DeclTypeCommon.h"

class kyDict;
class kyFile;
class kyJointMat;
class kyLexer;

// The caller's joint lookup: true with the joint's origin and axis, false when the model has no
// joint of that name. model and frame are the caller's and passed through unread.
typedef bool (*getJointTransform_t)(void* model, const kyJointMat* frame, const char* jointName, kyVec3& origin,
                                    kyMat3& axis);

// Contents bits that contents lists name.
enum {
  AF_CONTENTS_SOLID = 0x1,
  AF_CONTENTS_PLAYERCLIP = 0x8,
  AF_CONTENTS_MOVABLECLIP = 0x20,
  AF_CONTENTS_BODY = 0x100,
  AF_CONTENTS_CORPSE = 0x400,
  AF_CONTENTS_VEHICLECLIP = 0x2000,
  AF_CONTENTS_FLYERHIVECLIP = 0x80000,
};

enum declAFVectorType_t { VEC_COORDS = 0, VEC_JOINT, VEC_BONECENTER, VEC_BONEDIR };
enum declAFJointMod_t { DECLAF_JOINTMOD_AXIS = 0, DECLAF_JOINTMOD_ORIGIN, DECLAF_JOINTMOD_BOTH };
enum declAFModelType_t {
  TRM_INVALID = 0,
  TRM_BOX,
  TRM_OCTAHEDRON,
  TRM_DODECAHEDRON,
  TRM_CYLINDER,
  TRM_CONE,
  TRM_BONE,
};
enum declAFConstraintType_t {
  DECLAF_CONSTRAINT_INVALID = 0,
  DECLAF_CONSTRAINT_FIXED,
  DECLAF_CONSTRAINT_BALLANDSOCKETJOINT,
  DECLAF_CONSTRAINT_UNIVERSALJOINT,
  DECLAF_CONSTRAINT_HINGE,
  DECLAF_CONSTRAINT_SLIDER,
  DECLAF_CONSTRAINT_SPRING,
};
enum { LIMIT_NONE = -1, LIMIT_CONE = 0, LIMIT_PYRAMID = 1 };

// One vector of a figure. vec keeps the coordinates as written (the writer saves them); the
// evaluated numbers, negation applied, are a separate result, so evaluating twice gives the same.
class kyAFVectorDesc {
public:
  int type = VEC_COORDS;
  kyStr joint1;
  kyStr joint2;
  kyVec3 vec{0.0f, 0.0f, 0.0f};
  bool negate = false;

  bool Parse(kyLexer& src);
  // The evaluated numbers from the caller's pose; figureName names the figure in warnings.
  bool Evaluate(const char* figureName, getJointTransform_t getJointTransform, const kyJointMat* frame, void* model);
  // Coordinates as written until the first evaluation, then the last evaluation's result.
  const kyVec3& ToVec3() const { return evaluated; }
  // Sets the written coordinates (and the result, until the next evaluation).
  void SetCoordinates(const kyVec3& v) {
    type = VEC_COORDS;
    vec = evaluated = v;
  }
  // False, writing nothing, when a joint name could inject text.
  bool Write(kyFile* f) const;
  const char* ToString(kyStr& str, int precision = 8) const;

private:
  kyVec3 evaluated{0.0f, 0.0f, 0.0f};
};

class kyDeclAF;

class kyAFBodyDesc {
public:
  kyStr name;
  kyStr jointName;
  int jointMod = DECLAF_JOINTMOD_AXIS;
  int modelType = TRM_BOX;
  kyAFVectorDesc v1, v2;
  int numSides = 3;
  float width = 0.0f;
  float density = 0.2f;
  kyAFVectorDesc origin;
  kyAngles angles{0.0f, 0.0f, 0.0f};
  int contents = AF_CONTENTS_CORPSE;
  int clipMask = AF_CONTENTS_SOLID | AF_CONTENTS_CORPSE;
  bool selfCollision = true;
  kyMat3 inertiaScale;
  float linearFriction = 0.01f;
  float angularFriction = 0.01f;
  float contactFriction = 0.8f;
  kyStr containedJoints;
  kyAFVectorDesc frictionDirection;
  kyAFVectorDesc contactMotorDirection;

  // The defaults a new body of figure takes.
  void SetDefault(const kyDeclAF* figure);
};

class kyAFConstraintDesc {
public:
  kyStr name;
  int type = DECLAF_CONSTRAINT_UNIVERSALJOINT;
  kyStr body1;
  kyStr body2;
  kyAFVectorDesc anchor;
  kyAFVectorDesc anchor2;
  kyAFVectorDesc shaft[2];
  kyAFVectorDesc axis;
  kyAFVectorDesc limitAxis;
  float friction = 0.5f;
  float stretch = 0.0f;
  float compress = 0.0f;
  float damping = 0.0f;
  float restLength = 0.0f;
  float minLength = 0.0f;
  float maxLength = 0.0f;
  int limit = LIMIT_NONE;
  float limitAngles[3] = {0.0f, 0.0f, 0.0f};

  // The defaults a new constraint of figure takes.
  void SetDefault(const kyDeclAF* figure);
};

class kyDeclAF : public kyDecl {
public:
  kyDeclAF();
  ~kyDeclAF() override;
  kyDeclAF(const kyDeclAF&) = delete;
  kyDeclAF& operator=(const kyDeclAF&) = delete;

  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;

  // Evaluates every vector of every body, then of every constraint, against the caller's pose.
  virtual void EvaluateVectors(getJointTransform_t getJointTransform, const kyJointMat* frame, void* model);

  // Editing.
  void NewBody(const char* bodyName);
  void NewConstraint(const char* constraintName);
  void RenameBody(const char* oldName, const char* newName);
  void RenameConstraint(const char* oldName, const char* newName);
  void DeleteBody(const char* bodyName);
  void DeleteConstraint(const char* constraintName);

  // Writes the figure as declaration text and makes it the declaration's text. False, leaving the
  // text as it was, for a constraint of an unknown kind or a name or value that holds a quote or a
  // line break.
  bool WriteText();
  // WriteText, then the text back into the source file; clears modified.
  bool Save();

  static int ContentsFromString(const char* str);
  static const char* ContentsToString(int contents, kyStr& str);
  static int JointModFromString(const char* str);
  static const char* JointModToString(int jointMod);

  // Precaches the figures an entity's "ragdoll..." keys name.
  static void CacheFromDict(const kyDict& dict);

  bool modified = false;
  kyStr model;
  kyStr skin;
  float defaultLinearFriction;
  float defaultAngularFriction;
  float defaultContactFriction;
  float defaultConstraintFriction;
  float totalMass;
  float suspendSpeed[4];
  float noMoveTime;
  float noMoveTranslation;
  float noMoveRotation;
  float minMoveTime;
  float maxMoveTime;
  int contents;
  int clipMask;
  bool selfCollision;
  kyList<kyAFBodyDesc*> bodies{16};
  kyList<kyAFConstraintDesc*> constraints{16};

private:
  void SetSettingDefaults();
  bool ParseContents(kyLexer& src, int& c) const;
  bool ParseBody(kyLexer& src);
  bool ParseSettings(kyLexer& src);
  bool ParseConstraint(kyLexer& src, int kind);
  bool WriteBody(kyFile* f, const kyAFBodyDesc& body) const;
  bool WriteConstraint(kyFile* f, const kyAFConstraintDesc& c) const;
  bool WriteSettings(kyFile* f) const;
};

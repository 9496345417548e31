// The settings of one navigation file: the mover it was built for and the rules it was built
// with, read from a navigation file's settings block, an entity definition or a settings file.
#pragma once

#include <cstdint>

#include "corelib/geometry/Bounds.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"

class kyDict;
class kyFile;
class kyLexer;

class kyAASSettings {
public:
  int32_t type = 0;  // 0 player, 1 vehicle
  kyStr fileExtension = "aas_player";
  kyBounds bounds = kyBounds(kyVec3(-16.0f, -16.0f, 0.0f), kyVec3(16.0f, 16.0f, 72.0f));
  // 0 default, 1 never, 2 always, 3 explicit; stored and passed on, never interpreted here
  int32_t primitiveModeBrush = 0;
  int32_t primitiveModePatch = 1;
  int32_t primitiveModeModel = 1;
  int32_t primitiveModeTerrain = 2;
  kyVec3 gravity = kyVec3(0.0f, 0.0f, -1066.0f);
  kyVec3 gravityDir = kyVec3(0.0f, 0.0f, -1.0f);
  kyVec3 invGravityDir = kyVec3(0.0f, 0.0f, 1.0f);
  float gravityValue = 1066.0f;
  float maxStepHeight = 14.0f;
  float maxBarrierHeight = 32.0f;
  float maxWaterJumpHeight = 20.0f;
  float maxFallHeight = 64.0f;
  float minFloorCos = 0.7f;
  float minHighCeiling = 80.0f;
  float groundSpeed = 250.0f;
  float waterSpeed = 150.0f;
  float ladderSpeed = 50.0f;
  float wallCornerEdgeRadius = 0.0f;
  float ledgeCornerEdgeRadius = 16.0f;
  float obstaclePVSRadius = 1024.0f;
  int32_t tt_barrierJump = 100;
  int32_t tt_waterJump = 100;
  int32_t tt_startWalkOffLedge = 100;
  int32_t tt_startLadderClimb = 100;

  // Reads the block after the name "settings" ("{" key = value ... "}"; the end of the text also
  // closes it). Problems are reported through the lexer, whose flags decide between warning and
  // error; false when the block cannot be read.
  bool FromParser(kyLexer& src);
  // Writes the text block "settings { ... }".
  bool WriteToFile(kyFile* file) const;
  // The binary form; false (nothing more read) when the file ends inside it.
  bool ReadBinary(kyFile* file);
  bool WriteBinary(kyFile* file) const;
  // Fills every field from an entity definition's dictionary; a missing or bad required key is an
  // error of the common object, a missing optional one warns and takes its default.
  bool FromDict(const char* name, const kyDict* dict);
  // A text file holding "settings" and one block; its problems are errors of the common object.
  bool FromFile(const char* fileName);
  // Writes a settings file under fs_savepath; false when it cannot be opened.
  bool WriteToSettingsFile(const char* fileName) const;
  // Whether the bounds lie inside the mover's bounds.
  bool ValidForBounds(const kyBounds& other) const;

private:
  // gravityValue, gravityDir and invGravityDir from gravity.
  void DeriveGravity();
};

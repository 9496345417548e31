// Navigation settings in their text, binary, dictionary and settings-file forms.
#include "collision/AASSettings.h"

#include <cstring>
#include <string>

#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"

namespace {

// The lexer word of settings files: strings kept apart, raw backslashes, path names; errors are
// errors of the common object.
constexpr int SETTINGS_LEXER_FLAGS = LEXER_SEPARATE_STRINGS | LEXER_RAW_BACKSLASHES | LEXER_PATH_NAMES;
// Stops the build if the value of a lexer flag changes the combined word.
static_assert(SETTINGS_LEXER_FLAGS == 0x130, "the settings lexer flags");

// The position of a word is the number stored in the primitiveMode fields, so the order must not
// change. Only FromDict reads these words; the text form holds the numbers.
const char* const PRIMITIVE_MODES[] = {"default", "never", "always", "explicit"};

// Pairs a key with the field it fills, so that one table serves the text, binary and dictionary
// forms and they cannot disagree about names.
struct intKey_t {
  const char* key;
  int32_t kyAASSettings::*field;
};
// dictDefault is used by FromDict alone; the text and binary readers ignore it.
struct floatKey_t {
  const char* key;
  float kyAASSettings::*field;
  const char* dictDefault;
};

// The order here is also the order in the binary form, which stores no key names: moving a row
// would make existing binary data load into the wrong fields.
const intKey_t PRIMITIVE_KEYS[] = {
    {"primitiveModeBrush", &kyAASSettings::primitiveModeBrush},
    {"primitiveModePatch", &kyAASSettings::primitiveModePatch},
    {"primitiveModeModel", &kyAASSettings::primitiveModeModel},
    {"primitiveModeTerrain", &kyAASSettings::primitiveModeTerrain},
};
// Kept apart from PRIMITIVE_KEYS because these are written last, after the floats, and because
// FromDict reads them as numbers rather than words.
const intKey_t TRAVEL_KEYS[] = {
    {"tt_barrierJump", &kyAASSettings::tt_barrierJump},
    {"tt_waterJump", &kyAASSettings::tt_waterJump},
    {"tt_startWalkOffLedge", &kyAASSettings::tt_startWalkOffLedge},
    {"tt_startLadderClimb", &kyAASSettings::tt_startLadderClimb},
};
// In the order of the text and binary forms.
const floatKey_t FLOAT_KEYS[] = {
    {"maxStepHeight", &kyAASSettings::maxStepHeight, "0"},
    {"maxBarrierHeight", &kyAASSettings::maxBarrierHeight, "0"},
    {"maxWaterJumpHeight", &kyAASSettings::maxWaterJumpHeight, "0"},
    {"maxFallHeight", &kyAASSettings::maxFallHeight, "0"},
    {"minFloorCos", &kyAASSettings::minFloorCos, "0"},
    {"minHighCeiling", &kyAASSettings::minHighCeiling, "0"},
    {"groundSpeed", &kyAASSettings::groundSpeed, "0"},
    {"waterSpeed", &kyAASSettings::waterSpeed, "0"},
    {"ladderSpeed", &kyAASSettings::ladderSpeed, "0"},
    {"wallCornerEdgeRadius", &kyAASSettings::wallCornerEdgeRadius, "0"},
    {"ledgeCornerEdgeRadius", &kyAASSettings::ledgeCornerEdgeRadius, "0"},
    {"obstaclePVSRadius", &kyAASSettings::obstaclePVSRadius, "1024"},
};

// Takes tables of exactly four rows; a fifth row in either integer table will not compile until
// this changes too. Null means the key is not in the table.
template <typename Key>
const Key* FindKey(const Key (&keys)[4], const kyStr& token) {
  for (const Key& k : keys) {
    if (token.Compare(k.key) == 0) return &k;
  }
  return nullptr;
}

// Bytes of the binary form after the extension's characters.
constexpr int BINARY_TAIL_BYTES = 6 * 4 + 4 * 4 + 9 * 4 + 12 * 4 + 4 * 4;

int BytesLeft(kyFile* file) { return file->Length() - file->Tell(); }

}  // namespace

// Must run whenever gravity is set from text or a dictionary. Normalize returns the former length,
// so (0, 0, -1066) gives direction (0, 0, -1), value 1066 and inverse (0, 0, 1). A length below
// FLT_EPS is stored as 0.
void kyAASSettings::DeriveGravity() {
  gravityDir = gravity;
  gravityValue = gravityDir.Normalize();
  if (gravityValue < kyMath::FLT_EPS) {
    gravityValue = 0.0f;
  }
  invGravityDir = -gravityDir;
}

// Keys may come in any order and a repeated one overwrites. Keys that are absent keep the value
// the object had, and when the result is false the fields read so far stay changed.
bool kyAASSettings::FromParser(kyLexer& src) {
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    if (token == "type") {
      src.ReadToken(&token);  // the "=" is taken unchecked
      if (!src.ReadToken(&token)) return false;
      if (token == "player") {
        type = 0;
      } else if (token == "vehicle") {
        type = 1;
      } else {
        return false;
      }
    } else if (token == "fileExtensionAAS") {
      src.ReadToken(&token);
      if (!src.ReadToken(&token)) return false;
      fileExtension = token;
    } else if (token == "bbox") {
      if (!src.ExpectTokenString("=")) return false;
      // Fills three floats starting at x, which relies on x, y and z lying next to each other in
      // the vector.
      src.Parse1DMatrix(3, &bounds[0].x);
      if (!src.ExpectTokenString("-")) return false;
      src.Parse1DMatrix(3, &bounds[1].x);
    } else if (token == "gravity") {
      if (src.ExpectTokenString("=")) {
        src.Parse1DMatrix(3, &gravity.x);
      }
      // The text form holds only the gravity vector, so the directions and the value have to be
      // worked out here.
      DeriveGravity();
    } else if (const intKey_t* k = FindKey(PRIMITIVE_KEYS, token); k || (k = FindKey(TRAVEL_KEYS, token))) {
      if (!src.ExpectTokenString("=")) return false;
      // k points into whichever of the two tables held the key. Primitive modes are numbers here,
      // so "always" is written as 2.
      this->*(k->field) = src.ParseInt();
    } else {
      const floatKey_t* f = nullptr;
      for (const floatKey_t& c : FLOAT_KEYS) {
        if (token.Compare(c.key) == 0) f = &c;
      }
      if (!f) {
        // When the lexer's flags let Error return, only this one token is skipped: for "foo = 3"
        // the "=" and the "3" are then taken as keys and reported as well.
        src.Error("invalid token '%s'", token.c_str());
        continue;
      }
      if (!src.ExpectTokenString("=")) return false;
      this->*(f->field) = src.ParseFloat();
    }
  }
  return true;
}

// Writes what FromParser reads back. %f keeps six decimals, so a float may come back slightly
// changed, which the binary form avoids. The gravity directions are left out because the parser
// derives them.
bool kyAASSettings::WriteToFile(kyFile* file) const {
  file->WriteFloatString("settings {\n");
  // Any type other than 0 becomes "vehicle" and so reads back as 1.
  file->WriteFloatString("\ttype = %s\n", type != 0 ? "vehicle" : "player");
  file->WriteFloatString("\tfileExtensionAAS = \"%s\"\n", fileExtension.c_str());
  file->WriteFloatString("\tbbox = (%f %f %f)-(%f %f %f)\n", bounds[0].x, bounds[0].y, bounds[0].z, bounds[1].x,
                         bounds[1].y, bounds[1].z);
  for (const intKey_t& k : PRIMITIVE_KEYS) {
    file->WriteFloatString("\t%s = %d\n", k.key, this->*(k.field));
  }
  file->WriteFloatString("\tgravity = (%f %f %f)\n", gravity.x, gravity.y, gravity.z);
  for (const floatKey_t& k : FLOAT_KEYS) {
    file->WriteFloatString("\t%s = %f\n", k.key, this->*(k.field));
  }
  for (const intKey_t& k : TRAVEL_KEYS) {
    file->WriteFloatString("\t%s = %d\n", k.key, this->*(k.field));
  }
  file->WriteFloatString("}\n");
  return true;
}

// Both size checks come before the first field is assigned, so a false result leaves the settings
// as they were, though the file position may have moved past the first two integers.
bool kyAASSettings::ReadBinary(kyFile* file) {
  int value = 0;
  // Eight bytes cover the type and the length of the extension.
  if (BytesLeft(file) < 8) return false;
  file->ReadInt(value);
  int length = 0;
  file->ReadInt(length);
  // A negative length would turn into a huge size_t in the string constructor below, so it is read
  // as an empty extension.
  if (length < 0) length = 0;
  // The tail is 140 bytes: an extension of 10 characters needs 150 bytes still in the file.
  if (BytesLeft(file) < length + BINARY_TAIL_BYTES) return false;
  type = value;
  std::string extension(static_cast<size_t>(length), '\0');
  file->Read(&extension[0], length);
  // Assigned as a C string, so the extension ends at the first zero byte even when the stored
  // length is greater.
  fileExtension = extension.c_str();
  file->ReadVec3(bounds[0]);
  file->ReadVec3(bounds[1]);
  for (const intKey_t& k : PRIMITIVE_KEYS) {
    file->ReadInt(value);
    this->*(k.field) = value;
  }
  file->ReadVec3(gravity);
  file->ReadVec3(gravityDir);
  file->ReadVec3(invGravityDir);
  // The directions are taken as stored, but the value has no place in the binary form and is
  // measured from the vector.
  gravityValue = gravity.Length();
  for (const floatKey_t& k : FLOAT_KEYS) {
    file->ReadFloat(this->*(k.field));
  }
  for (const intKey_t& k : TRAVEL_KEYS) {
    file->ReadInt(value);
    this->*(k.field) = value;
  }
  return true;
}

// Field order and sizes must match ReadBinary step by step, as nothing in the data marks where a
// field begins. A field added here also changes BINARY_TAIL_BYTES.
bool kyAASSettings::WriteBinary(kyFile* file) const {
  file->WriteInt(type);
  file->WriteString(fileExtension.c_str());
  file->WriteVec3(bounds[0]);
  file->WriteVec3(bounds[1]);
  for (const intKey_t& k : PRIMITIVE_KEYS) {
    file->WriteInt(this->*(k.field));
  }
  file->WriteVec3(gravity);
  file->WriteVec3(gravityDir);
  file->WriteVec3(invGravityDir);
  for (const floatKey_t& k : FLOAT_KEYS) {
    file->WriteFloat(this->*(k.field));
  }
  for (const intKey_t& k : TRAVEL_KEYS) {
    file->WriteInt(this->*(k.field));
  }
  return true;
}

// The code after each Error call counts on it not returning; only the float and travel time keys
// may be absent.
bool kyAASSettings::FromDict(const char* name, const kyDict* dict) {
  const char* value = dict->GetString("type");
  if (kyStr::CompareNoCase(value, "player") == 0) {
    type = 0;
  } else if (kyStr::CompareNoCase(value, "vehicle") == 0) {
    type = 1;
  } else {
    common->Error("Missing or invalid 'type' in entityDef '%s'.", name);
  }

  fileExtension.Clear();
  if (!dict->GetString("fileExtensionAAS", "", fileExtension)) {
    common->Error("Missing 'fileExtensionAAS' in entityDef '%s'", name);
  }

  {
    const char* text = dict->GetString("bbox");
    // The lexer stays quiet so that a bad box gives one message naming the entity. The value is
    // six bare numbers with "-" between the corners, as in "-16 -16 0 - 16 16 72", without the
    // parentheses of the text form.
    kyLexer src(text, static_cast<int>(std::strlen(text)), "bbox", LEXER_QUIET_ERRORS);
    kyBounds read;
    for (int i = 0; i < 3; i++) read[0][i] = src.ParseFloat();
    const bool separated = src.ExpectTokenString("-");
    for (int i = 0; i < 3; i++) read[1][i] = src.ParseFloat();
    if (!dict->FindKey("bbox") || !separated || src.HadError()) {
      common->Error("Missing or invalid 'bbox' in entityDef '%s'", name);
    }
    // Copied only after the checks, so a half-read box never reaches the field.
    bounds = read;
  }

  for (const intKey_t& k : PRIMITIVE_KEYS) {
    const char* word = dict->GetString(k.key);
    // -1 marks a word that matches none of the four modes; a match gives its index, so "explicit"
    // becomes 3.
    int mode = -1;
    for (int m = 0; m < 4; m++) {
      if (kyStr::CompareNoCase(word, PRIMITIVE_MODES[m]) == 0) mode = m;
    }
    if (mode < 0) {
      common->Error("Missing or invalid '%s' in entityDef '%s'", k.key, name);
    }
    this->*(k.field) = mode;
  }

  if (!dict->GetVector("gravity", "0 0 -1066", gravity)) {
    common->Error("Missing 'gravity' in entityDef '%s'", name);
  }
  DeriveGravity();

  for (const floatKey_t& k : FLOAT_KEYS) {
    // The default comes from the table, not from the class: a missing maxStepHeight becomes 0
    // rather than 14, while obstaclePVSRadius becomes 1024.
    if (!dict->GetFloat(k.key, k.dictDefault, this->*(k.field))) {
      common->Warning("Missing '%s' in entityDef '%s'", k.key, name);
    }
  }
  for (const intKey_t& k : TRAVEL_KEYS) {
    int value = 0;
    // A missing travel time becomes 0 here, not the 100 a fresh object starts with.
    if (!dict->GetInt(k.key, "0", value)) {
      common->Warning("Missing '%s' in entityDef '%s'", k.key, name);
    }
    this->*(k.field) = value;
  }
  return true;
}

bool kyAASSettings::FromFile(const char* fileName) {
  common->Printf("loading %s\n", fileName);
  kyLexer src(SETTINGS_LEXER_FLAGS);
  if (!src.LoadFile(fileName)) {
    common->Error("WARNING: couldn't load %s", fileName);
  }
  kyToken token;
  // The name is consumed here because FromParser starts at the "{". Anything after the closing "}"
  // is not read.
  if (!src.ReadToken(&token) || token != "settings") {
    common->Error("%s is not a settings file", fileName);
  }
  if (!FromParser(src)) {
    common->Error("failed to parse %s", fileName);
  }
  return true;
}

// Gives the same text FromFile accepts, since WriteToFile starts with the word "settings".
bool kyAASSettings::WriteToSettingsFile(const char* fileName) const {
  kyFile* file = fileSystem->OpenFileWrite(fileName, "fs_savepath");
  if (!file) {
    return false;
  }
  WriteToFile(file);
  fileSystem->CloseFile(file);
  return true;
}

bool kyAASSettings::ValidForBounds(const kyBounds& other) const {
  for (int i = 0; i < 3; i++) {
    // Touching faces are allowed: for a mover of (-16, -16, 0) to (16, 16, 72), a box with its top
    // at 72 passes and one at 73 fails.
    if (other[0][i] < bounds[0][i] || other[1][i] > bounds[1][i]) {
      return false;
    }
  }
  return true;
}

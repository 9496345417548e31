// Stamps, their geometry, and the ".vonostamp" reader and writer.
#include "tools/surfacetree/VonoStamp.h"

#include <cmath>

#include "corelib/Lib.h"
#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/math/Math.h"
#include "corelib/math/Matrix.h"
#include "corelib/parse/Lexer.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/SurfaceTreeManager.h"
#include "tools/surfacetree/TextFile.h"

namespace zuSurfaceTree {

// Reads and writes stamp lists as text and works out where each stamp lands in a square pixel
// target. Loading a list checks the header, then creates an object from each block's class name
// and lets it parse its own braces; saving builds the matching text in memory before anything
// reaches the disk. The geometry runs one way: the area and target size give a texture matrix, its
// inverse carries the picture's corners back to pixels, and those corners give the bounds. The
// global scale below is shared by every stamp, so changing it moves all bounds computed
// afterwards.
float stampGlobalScale = 1.0f;

namespace {

// Save writes this number and Load accepts only an exact match, so raising it makes files already
// on disk fail to load.
constexpr int STAMP_FILE_VERSION = 1;
// The stamp file lexer: the declaration flags with errors reported as warnings.
constexpr int STAMP_FILE_LEXER_FLAGS = DECL_LEXER_FLAGS | LEXER_SOFT_ERRORS;
constexpr float DEGREES_TO_RADIANS = 0.0174532924f;

// Null when the type is not registered, there is no declaration manager, or the lookup gives
// nothing of this type; the type is compared before the cast because the lookup returns a plain
// kyDecl.
const zuDeclStampMaterial* FindStampMaterial(const char* name) {
  const int type = zuSurfaceTreeManager::GetInstance().GetStampMaterialType();
  kyDeclManager* decls = zuToolLib::import.declManager;
  kyDecl* decl = type >= 0 && decls ? decls->FindType(type, name, true) : nullptr;
  return decl && decl->GetType() == type ? static_cast<const zuDeclStampMaterial*>(decl) : nullptr;
}

// Converts a finite value truncating toward zero; anything else is left as the fallback.
int TruncateFinite(float value, int fallback) {
  // Converting a float outside int's range is undefined, so large values are refused along with
  // NaN and infinity. 2147483520 is the largest float below 2^31. Within range, 3.7 gives 3 and
  // -3.7 gives -3.
  if (!std::isfinite(value) || value >= 2147483520.0f || value <= -2147483520.0f) {
    return fallback;
  }
  return static_cast<int>(value);
}

}  // namespace

// The caller owns the copy. The material pointer is shared with the original, as stamps refer to
// materials without owning them.
zuUtility::zuClass* zuVonoStamp::Clone() const {
  zuVonoStamp* copy = new zuVonoStamp;
  copy->origin = origin;
  copy->color = color;
  copy->angle = angle;
  copy->scale = scale;
  copy->material = material;
  copy->flags = flags;
  return copy;
}

// Keys may come in any order and any case; a repeated key overwrites the earlier value and an
// absent one leaves the field as it was. On failure the fields already read stay changed, so the
// caller should discard the stamp.
bool zuVonoStamp::Load(kyLexer& lexer) {
  if (!lexer.ExpectTokenString("{")) {
    return false;
  }
  bool hasMaterial = false;
  kyToken token;
  while (true) {
    if (!lexer.ReadToken(&token)) {
      lexer.Error("Unexpected end of file");
      return false;
    }
    if (token == "}") {
      break;
    }
    const char* key = token.c_str();
    if (kyStr::CompareNoCase(key, "origin") == 0) {
      float m[2];
      if (!lexer.Parse1DMatrix(2, m)) {
        lexer.Error("Error parsing origin");
        return false;
      }
      origin = kyVec2(m[0], m[1]);
    } else if (kyStr::CompareNoCase(key, "color") == 0) {
      float m[4];
      if (!lexer.Parse1DMatrix(4, m)) {
        lexer.Error("Error parsing color");
        return false;
      }
      color = kyVec4(m[0], m[1], m[2], m[3]);
    } else if (kyStr::CompareNoCase(key, "angle") == 0) {
      angle = lexer.ParseFloat();
    } else if (kyStr::CompareNoCase(key, "scale") == 0) {
      scale = lexer.ParseFloat();
    } else if (kyStr::CompareNoCase(key, "material") == 0) {
      kyToken name;
      if (!lexer.ReadToken(&name)) {
        lexer.Error("Error parsing material");
        return false;
      }
      material = FindStampMaterial(name.c_str());
      // Follows the last "material" line, so a name that cannot be found also ends in the default
      // material below.
      hasMaterial = material != nullptr;
    } else if (kyStr::CompareNoCase(key, "flags") == 0) {
      flags = lexer.ParseInt();
    }
  }
  if (!hasMaterial) {
    lexer.Warning("zuVonoStamp::Load : a stamp without a material gets the default stamp material");
    // This lookup can give null too; the stamp then sizes as 64 wide and Save refuses it.
    material = FindStampMaterial("_default");
  }
  return true;
}

// Refuses before writing anything when there is no material. The class name comes first because
// zuVonoStampFile::Load uses it to create the object, whose own Load then starts at the brace.
bool zuVonoStamp::Save(kyFile* file) {
  if (!material) {
    return false;
  }
  zuTextUtilities* writer = zuTextUtilities::GetInstance();
  writer->Write(file, GetClassname(), true);
  writer->Write(file, " {\n", false);
  writer->Indent(file);
  writer->Write(file, kyStr::FormatTemp("origin\t\t( %s )\n", origin.ToString(6)), true);
  writer->Write(file, kyStr::FormatTemp("color\t\t( %s )\n", color.ToString(6)), true);
  writer->Write(file, kyStr::FormatTemp("angle\t\t%f\n", angle), true);
  writer->Write(file, kyStr::FormatTemp("scale\t\t%f\n", scale), true);
  writer->Write(file, kyStr::FormatTemp("material\t\"%s\"\n", material->GetName()), true);
  writer->Write(file, kyStr::FormatTemp("flags\t\t%d\n", flags), true);
  writer->Unindent(file);
  writer->Write(file, "}\n", true);
  return true;
}

int zuVonoStamp::GetSizingWidth() const {
  const int width = material ? material->GetDiffuseImageWidth() : 64;
  // A diffuse image without a source (-1) or without a readable picture (0) sizes as none.
  return width > 0 ? width : 64;
}

void zuVonoStamp::GetTextureMatrix(const stampArea_t& area, int size, float out[2][4]) const {
  const float u = (origin.x - area.minX) / (area.maxX - area.minX);
  const float v = (origin.y - area.minY) / (area.maxY - area.minY);
  // r is how many stamp widths fit across the area. A 1024 target and a 256-wide picture give 4,
  // so the stamp covers 256 pixels, one per texel; a scale of 2 halves r to 2 and doubles that to
  // 512.
  float r = static_cast<float>(size) / static_cast<float>(GetSizingWidth());
  if (scale > 0.0f) {
    r /= scale;
  }
  if (stampGlobalScale > 0.0f) {
    r /= stampGlobalScale;
  }
  const float theta = angle * DEGREES_TO_RADIANS;
  const float c = std::cos(theta), s = std::sin(theta);
  out[0][0] = c * r;
  out[0][1] = s * r;
  out[0][2] = 0.0f;
  // The offset puts the origin at texture coordinate 0.5, the picture's centre. With angle 0, r =
  // 4 and u = 0.5 it is -1.5, so x from 0.375 to 0.625 maps to 0 to 1.
  out[0][3] = 0.5f - (c * r * u + s * r * v);
  out[1][0] = -s * r;
  out[1][1] = c * r;
  out[1][2] = 0.0f;
  out[1][3] = 0.5f - (-s * r * u + c * r * v);
}

void InvertTextureMatrix(const float in[2][4], float out[2][4]) {
  // Identity rows for z and w make the two rows a square matrix that can be inverted; the
  // inverse's top two rows are then the whole answer. A target size of 0 makes r 0, which leaves
  // nothing to invert.
  kyMat4 m(kyVec4(in[0][0], in[0][1], in[0][2], in[0][3]), kyVec4(in[1][0], in[1][1], in[1][2], in[1][3]),
           kyVec4(0.0f, 0.0f, 1.0f, 0.0f), kyVec4(0.0f, 0.0f, 0.0f, 1.0f));
  if (!m.InverseSelf()) {
    kyLib::Error("Invert failed");
  }
  for (int row = 0; row < 2; row++) {
    for (int col = 0; col < 4; col++) {
      out[row][col] = m[row][col];
    }
  }
}

void zuVonoStamp::GetBounds(const stampArea_t& area, int size, int out[4]) const {
  float bounds[4];
  GetPixelBounds(area, size, bounds);
  for (int i = 0; i < 4; i++) {
    // A bound that is not finite or does not fit an int becomes 0.
    out[i] = TruncateFinite(bounds[i], 0);
  }
}

void zuVonoStamp::GetPixelBounds(const stampArea_t& area, int size, float out[4]) const {
  float matrix[2][4], inverse[2][4];
  GetTextureMatrix(area, size, matrix);
  InvertTextureMatrix(matrix, inverse);
  // fmin and fmax ignore a NaN operand, so if every corner is NaN these starting values remain,
  // and GetBounds turns them into 0.
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (int i = 0; i <= 1; i++) {
    for (int j = 0; j <= 1; j++) {
      // i and j pick the picture's four corners. The third column is left out because z is 0. A
      // turned stamp gets the box around its corners: 256 pixels square at 45 degrees spans about
      // 362.
      const float x = static_cast<float>(size) * (inverse[0][0] * i + inverse[0][1] * j + inverse[0][3]);
      const float y = static_cast<float>(size) * (inverse[1][0] * i + inverse[1][1] * j + inverse[1][3]);
      minX = std::fmin(minX, x);
      minY = std::fmin(minY, y);
      maxX = std::fmax(maxX, x);
      maxY = std::fmax(maxY, y);
    }
  }
  out[0] = minX;
  out[1] = minY;
  out[2] = maxX;
  out[3] = maxY;
}

zuVonoStampFile::zuVonoStampFile(const char* fileName) : name(fileName), stamps(16) {
  loadResult = Load(fileName);
  // Past reading, the list grows in large steps.
  stamps.SetGranularity(512);
}

// The list owns its stamps, so code that removes one takes over deleting it.
zuVonoStampFile::~zuVonoStampFile() {
  for (int i = 0; i < stamps.Num(); i++) {
    delete stamps[i];
  }
}

bool zuVonoStampFile::Load(const char* fileName) {
  // This placeholder name fails quietly, with no read and no warning.
  if (kyStr::CompareNoCase(fileName, "unnamed.vonostamp") == 0) {
    return false;
  }
  kyList<char> text;
  int length = 0;
  if (!ReadTextFile(fileName, text, length)) {
    kyLib::Warning("zuVonoStampFile::Load: could not open '%s' for reading", fileName);
    return false;
  }
  kyLexer src(text.Ptr(), length, "zuVonoStampFile::Load", STAMP_FILE_LEXER_FLAGS);
  if (!src.ExpectTokenString("vonoStampFile") || !src.ExpectTokenString("version")) {
    return false;
  }
  const int version = src.ParseInt();
  if (version != STAMP_FILE_VERSION) {
    kyLib::Warning("zuVonoStampFile::Load: '%s' is the wrong version ( expected %d but found %d )", fileName,
                   STAMP_FILE_VERSION, version);
    return false;
  }
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  kyToken token;
  while (true) {
    // The end of the text closes the list just as "}" does. The name changes only here, on
    // success.
    if (!src.ReadToken(&token) || token == "}") {
      name = fileName;
      return true;
    }
    zuUtility::zuClass* object = zuUtility::CreateClassByName(token.c_str());
    // An unknown class name ends the load, while a known class that is no stamp is skipped. Stamps
    // appended before a failure stay in the list.
    if (!object) {
      return false;
    }
    if (!object->IsType(zuVonoStamp::Type)) {
      // The list holds stamps only: another class's block is passed over.
      kyLib::Warning("zuVonoStampFile::Load: '%s' holds a '%s' block, which is no stamp: skipped", fileName,
                     token.c_str());
      delete object;
      if (!src.SkipBracedSection(true)) {
        return false;
      }
      continue;
    }
    zuVonoStamp* stamp = static_cast<zuVonoStamp*>(object);
    if (!stamp->Load(src)) {
      // Not yet in the list, so the destructor would not free it.
      delete stamp;
      return false;
    }
    stamps.Append(stamp);
  }
}

bool zuVonoStampFile::Save() {
  kyFile_Memory text("zuVonoStampFile::Save");
  zuTextUtilities* writer = zuTextUtilities::GetInstance();
  writer->Write(&text, kyStr::FormatTemp("vonoStampFile version %d {\n", STAMP_FILE_VERSION), false);
  writer->Indent(&text);
  bool ok = true;
  // A failing stamp ends the loop rather than returning, so the unindent and ForgetFile below
  // still run before the local text goes away.
  for (int i = 0; i < stamps.Num() && ok; i++) {
    if (!stamps[i]->Save(&text)) {
      kyLib::Warning("zuVonoStampFile::Save: failed to save '%s'", name.c_str());
      ok = false;
    }
  }
  writer->Unindent(&text);
  writer->Write(&text, "}\n", false);
  writer->ForgetFile(&text);
  if (!ok) {
    return false;
  }
  // The whole text goes to a temporary file renamed over the old one: a failure keeps the old file.
  if (!kyLib::fileSystem ||
      kyLib::fileSystem->WriteFile(name.c_str(), text.GetDataPtr(), text.Length(), "fs_savepath") != text.Length()) {
    kyLib::Warning("zuVonoStampFile::Save: could not open '%s' for writing", name.c_str());
    return false;
  }
  modified = false;
  return true;
}

}  // namespace zuSurfaceTree

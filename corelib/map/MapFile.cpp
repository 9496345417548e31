// Map source files and their entities: reading, the world entity's instructions, checksums, the
// out-of-date test and writing.
#include "corelib/map/MapFile.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/map/MapTextOut.h"
#include "corelib/parse/Lexer.h"

namespace {

// No string joining, no escapes in strings, path characters in names.
const int MAP_LEXER_FLAGS = LEXER_SEPARATE_STRINGS | LEXER_RAW_BACKSLASHES | LEXER_PATH_NAMES;

// Doubles beyond the float range have no defined conversion; they become the largest float.
float ToFloat(double v) {
  // A NaN fails both comparisons and passes through the cast; an infinity becomes the largest
  // float of its sign.
  if (v > FLT_MAX) {
    return FLT_MAX;
  }
  if (v < -FLT_MAX) {
    return -FLT_MAX;
  }
  return static_cast<float>(v);
}

// sscanf stops at the first thing that is not a number and leaves the remaining slots at 0, so "10
// 20" gives (10, 20, 0) and an empty value gives the zero vector.
kyVec3 ParseOrigin(const char* text) {
  double v[3] = {0.0, 0.0, 0.0};
  std::sscanf(text, "%lf %lf %lf", &v[0], &v[1], &v[2]);
  return kyVec3(ToFloat(v[0]), ToFloat(v[1]), ToFloat(v[2]));
}

// Text that does not start with a number gives 0, so a switch set to "yes" counts as off.
int ParseIntValue(const char* text) { return std::atoi(text); }

// Key and value of a pair, with trailing control characters and blanks removed.
void SetPair(kyDict& dict, kyStr key, kyStr value) {
  key.StripTrailingWhitespace();
  value.StripTrailingWhitespace();
  dict.Set(key.c_str(), value.c_str());
}

// Chooses the reader from the word after a primitive's opening brace, which the caller has already
// consumed. On success the reader has also taken the primitive's closing brace, so the entity loop
// goes on with the next token.
kyMapPrimitive* ParsePrimitive(kyLexer& src, const kyToken& word, const kyVec3& origin) {
  // The exact names come before the prefix test: "brushDef3" also starts with "brush" and would
  // otherwise be read as three points a side instead of four plane numbers. The patch names below
  // follow the same order.
  if (word.CompareNoCase("brushDef2") == 0 || word.CompareNoCase("brushDef3") == 0) {
    return kyMapBrush::Parse(src, origin, true);
  }
  if (word.CompareNoCaseN("brush", 5) == 0) {
    return kyMapBrush::Parse(src, origin, false);
  }
  if (word.CompareNoCase("patchDef3") == 0) {
    return kyMapPatch::Parse(src, origin, true);
  }
  if (word.CompareNoCaseN("patch", 5) == 0) {
    return kyMapPatch::Parse(src, origin, false);
  }
  // No known word means the oldest form, where this token is already the "(" of the first side. It
  // goes back because ParseQ3 reads whole points with their parentheses.
  src.UnreadToken(&word);
  return kyMapBrush::ParseQ3(src, origin);
}

// The caller decides what a missing version line means: ReadEntities passes 1 and goes on,
// ParseBotEntities passes -1, which fails its test for version 2.
float ReadVersion(kyLexer& src, float absent) {
  kyToken token;
  if (!src.CheckTokenString("Version")) {
    return absent;
  }
  if (src.ReadTokenOnLine(&token) && token.type == TOKEN_NUMBER) {
    return token.GetFloatValue();
  }
  // A word on the line is not a version; anything on a later line is left for the entities.
  return 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entities

kyMapEntity::kyMapEntity(bool firstEntity) : primitives(firstEntity ? 256 : 16) {
  if (firstEntity) {
    primitives.Resize(1024);
  }
}

kyMapEntity::~kyMapEntity() { DiscardPrimitives(); }

// Deletes the brushes and patches themselves along with the list entries; the entity's pairs stay.
void kyMapEntity::DiscardPrimitives() { primitives.DeleteContents(true); }

kyVec3 kyMapEntity::Origin() const {
  const kyKeyValue* kv = keyValues.FindKey("origin");
  return kv ? ParseOrigin(kv->GetValue().c_str()) : kyVec3(0.0f);
}

// Reads one block in a single pass. Pairs and primitives may alternate, but an "origin" or
// "classname" pair affects just the primitives after it, since coordinates are made relative to
// the origin while they are read.
kyMapEntity* kyMapEntity::Parse(kyLexer& src, bool firstEntity) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    return nullptr;
  }
  if (token != "{") {
    src.Error("kyMapEntity::Parse: { not found, found %s", token.c_str());
    return nullptr;
  }
  // Held so that an error raised by the lexer does not leak it.
  std::unique_ptr<kyMapEntity> entity(new kyMapEntity(firstEntity));
  kyVec3 origin(0.0f);
  bool world = false;
  for (;;) {
    if (!src.ReadToken(&token)) {
      src.Error("kyMapEntity::Parse: EOF without closing brace");
      return nullptr;
    }
    if (token == "}") {
      return entity.release();
    }
    if (token == "{") {
      kyToken word;
      if (!src.ReadToken(&word)) {
        src.Error("kyMapEntity::Parse: unexpected EOF");
        return nullptr;
      }
      // Primitives of the world entity are kept in map coordinates, so an origin read earlier is
      // dropped.
      if (world) {
        origin = kyVec3(0.0f);
      }
      kyMapPrimitive* primitive = ParsePrimitive(src, word, origin);
      if (!primitive) {
        return nullptr;
      }
      entity->primitives.Append(primitive);
      continue;
    }
    kyStr key = token;
    kyToken value;
    // The value has to be on the key's line; otherwise a key without a value would swallow the
    // next key or the closing brace.
    src.ReadTokenOnLine(&value);
    SetPair(entity->keyValues, key, value);
    kyStr strippedKey = key;
    strippedKey.StripTrailingWhitespace();
    kyStr strippedValue = value;
    strippedValue.StripTrailingWhitespace();
    if (strippedKey.CompareNoCase("origin") == 0) {
      origin = ParseOrigin(strippedValue.c_str());
    } else if (strippedKey.CompareNoCase("classname") == 0 && strippedValue.CompareNoCase("worldspawn") == 0) {
      world = true;
    }
  }
}

kyMapEntity* kyMapEntity::ParseActions(kyLexer& src) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    return nullptr;
  }
  if (token != "{") {
    src.Error("kyMapEntity::ParseActions: { not found, found %s", token.c_str());
    return nullptr;
  }
  std::unique_ptr<kyMapEntity> entity(new kyMapEntity());
  for (;;) {
    if (!src.ReadToken(&token)) {
      src.Error("kyMapEntity::ParseActions: EOF without closing brace");
      return nullptr;
    }
    if (token == "}") {
      return entity.release();
    }
    kyStr key = token;
    kyToken value;
    src.ReadTokenOnLine(&value);
    SetPair(entity->keyValues, key, value);
  }
}

// Shared body of both writers. One of file and str is set and must be the target of out, since the
// primitives open their own output on it. An omitted pair or material clears the result but does
// not stop the writing.
static bool WriteEntity(const kyMapEntity& entity, kyMapTextOut& out, kyFile* file, kyStr* str, int entityIndex) {
  bool allWritten = true;
  out.Format("// entity %d\n{\n", entityIndex);
  for (int i = 0; i < entity.keyValues.GetNumKeyVals(); i++) {
    const kyKeyValue* kv = entity.keyValues.GetKeyVal(i);
    allWritten &= out.Pair("kyMapEntity::Write", "", kv->GetKey().c_str(), kv->GetValue().c_str());
  }
  // Patch points are stored relative to the origin and need it added back: with origin 10 0 0, a
  // point read at x 74 is stored as 64 and written as 74. Brushes need none, as they are written
  // as four-number planes, which the reader takes as already relative.
  kyVec3 origin = entity.Origin();
  for (int i = 0; i < entity.primitives.Num(); i++) {
    const kyMapPrimitive* p = entity.primitives[i];
    if (p->kind == kyMapPrimitive::KIND_BRUSH) {
      const kyMapBrush* b = static_cast<const kyMapBrush*>(p);
      allWritten &= file ? b->Write(file, i) : b->WriteToString(*str, i);
    } else if (p->kind == kyMapPrimitive::KIND_PATCH) {
      const kyMapPatch* m = static_cast<const kyMapPatch*>(p);
      allWritten &= file ? m->Write(file, i, origin) : m->WriteToString(*str, i, origin);
    }
  }
  out.Text("}\n");
  return allWritten;
}

bool kyMapEntity::Write(kyFile* file, int entityIndex) const {
  kyMapTextOut out(file);
  return WriteEntity(*this, out, file, nullptr, entityIndex);
}

bool kyMapEntity::WriteToString(kyStr& str, int entityIndex) const {
  kyMapTextOut out(str);
  return WriteEntity(*this, out, nullptr, &str, entityIndex);
}

// XOR makes the order of the primitives irrelevant; an entity without primitives gives 0. The
// entity's pairs do not enter it.
uint32_t kyMapEntity::GeometryChecksum() const {
  uint32_t crc = 0;
  for (int i = 0; i < primitives.Num(); i++) {
    const kyMapPrimitive* p = primitives[i];
    if (p->kind == kyMapPrimitive::KIND_BRUSH) {
      crc ^= static_cast<const kyMapBrush*>(p)->GeometryChecksum();
    } else if (p->kind == kyMapPrimitive::KIND_PATCH) {
      crc ^= static_cast<const kyMapPatch*>(p)->GeometryChecksum();
    }
  }
  return crc;
}

// ---------------------------------------------------------------------------------------------
// Map files

kyMapFile::kyMapFile() : entities(16) {}

kyMapFile::~kyMapFile() { entities.DeleteContents(true); }

// The extension of fileName does not choose the file: "maps/a.map" is read from maps/a.reg if that
// loads, then from .entities, then from .map. When none loads, entities of an earlier read stay,
// while primitivesLoaded is already false.
bool kyMapFile::Parse(const char* fileName, bool skipRegionFile, bool osPath, bool mergeFuncGroups,
                      bool skipEntitiesFile, const char* classFilter) {
  kyLexer src(MAP_LEXER_FLAGS);
  name = fileName;
  name.StripFileExtension();
  primitivesLoaded = false;
  kyStr fullName;
  bool loaded = false;
  const char* extensions[3] = {"reg", "entities", "map"};
  const bool skip[3] = {skipRegionFile, skipEntitiesFile, false};
  for (int i = 0; i < 3 && !loaded; i++) {
    if (skip[i]) {
      continue;
    }
    fullName = name;
    fullName.SetFileExtension(extensions[i]);
    loaded = src.LoadFile(fullName.c_str(), osPath);
  }
  if (!loaded) {
    return false;
  }
  loadedFile = fullName;
  version = 1.0f;
  timeStamp = static_cast<int32_t>(src.GetFileTime());
  ReadEntities(src, mergeFuncGroups, classFilter);
  return true;
}

bool kyMapFile::ParseBuffer(const kyStr& text, const kyStr& sourceName, bool mergeFuncGroups) {
  kyLexer src(MAP_LEXER_FLAGS);
  primitivesLoaded = false;
  src.LoadMemory(text.c_str(), text.Length(), sourceName.c_str(), 1);
  version = 1.0f;
  timeStamp = static_cast<int32_t>(src.GetFileTime());
  ReadEntities(src, mergeFuncGroups, nullptr);
  return true;
}

// Replaces the entities, then carries out the instructions in the first entity's pairs. Names are
// numbered before merged groups leave the list, so a number is the index before the merge.
void kyMapFile::ReadEntities(kyLexer& src, bool mergeFuncGroups, const char* classFilter) {
  entities.DeleteContents(true);
  version = ReadVersion(src, 1.0f);
  for (;;) {
    kyMapEntity* entity = kyMapEntity::Parse(src, entities.Num() == 0);
    // Null means the end of the text or a reported error; either way the entities read so far are
    // kept and processed below.
    if (!entity) {
      break;
    }
    // An entity without a classname compares as "". With a filter, the first entity kept is the
    // one whose pairs serve as instructions below, whatever its class.
    if (classFilter && kyStr::CompareNoCase(entity->keyValues.GetString("classname", ""), classFilter) != 0) {
      delete entity;
      continue;
    }
    entities.Append(entity);
  }
  // Taken before the instructions below, so the checksum describes the geometry as read: removed
  // entities count, and overridden materials or merged groups do not show in it.
  UpdateGeometryChecksum();

  if (entities.Num() > 0) {
    // Removal first: the instructions after it are read from whatever entity is first then.
    kyList<kyStr> removals;
    const kyDict& world = entities[0]->keyValues;
    for (int i = 0; i < world.GetNumKeyVals(); i++) {
      const kyKeyValue* kv = world.GetKeyVal(i);
      // A prefix match on 14 characters, so removeEntities1 and removeEntities2 can name two
      // classes. The values are copied first because a removal may delete the first entity and
      // with it the dictionary being walked.
      if (kv->GetKey().CompareNoCaseN("removeEntities", 14) == 0) {
        removals.Append(kv->GetValue());
      }
    }
    for (int i = 0; i < removals.Num(); i++) {
      RemoveEntitiesOfClass(removals[i].c_str());
    }
  }
  // Tested again, as the removals may have emptied the list.
  if (entities.Num() > 0) {
    kyMapEntity* first = entities[0];
    const kyKeyValue* material = first->keyValues.FindKey("overrideMaterial");
    if (material) {
      kyStr value = material->GetValue();
      for (int i = 0; i < entities.Num(); i++) {
        for (int j = 0; j < entities[i]->primitives.Num(); j++) {
          kyMapPrimitive* p = entities[i]->primitives[j];
          if (p->kind == kyMapPrimitive::KIND_BRUSH) {
            kyMapBrush* b = static_cast<kyMapBrush*>(p);
            for (int k = 0; k < b->sides.Num(); k++) {
              b->sides[k]->material = value;
            }
          } else if (p->kind == kyMapPrimitive::KIND_PATCH) {
            static_cast<kyMapPatch*>(p)->material = value;
          }
        }
      }
    }
    if (ParseIntValue(first->keyValues.GetString("forceEntityNames", "0")) != 0) {
      for (int i = 1; i < entities.Num(); i++) {
        kyDict& kv = entities[i]->keyValues;
        if (!kv.FindKey("name")) {
          // A nameless entity of class light at index 3 becomes "light3"; without a classname it
          // becomes "forcedName3".
          kv.Set("name", kyStr::FormatTemp("%s%d", kv.GetString("classname", "forcedName"), i));
        }
      }
    }
    if (mergeFuncGroups && ParseIntValue(first->keyValues.GetString("moveFuncGroups", "0")) != 0) {
      for (int i = 1; i < entities.Num(); i++) {
        kyMapEntity* group = entities[i];
        if (kyStr::CompareNoCase(group->keyValues.GetString("classname", ""), "func_group") != 0) {
          continue;
        }
        // The group's primitives are relative to its origin, so they are shifted by it before they
        // change owner.
        kyVec3 origin = group->Origin();
        for (int j = 0; j < group->primitives.Num(); j++) {
          kyMapPrimitive* p = group->primitives[j];
          if (p->kind == kyMapPrimitive::KIND_BRUSH) {
            kyMapBrush* b = static_cast<kyMapBrush*>(p);
            for (int k = 0; k < b->sides.Num(); k++) {
              kyMapBrushSide* s = b->sides[k];
              // Moving a plane by the origin lowers d by their dot product: x = 16 has a = 1 and d
              // = -16, and a group origin of 100 0 0 makes d = -116, which is x = 116.
              s->plane.d -= s->plane.a * origin.x + s->plane.b * origin.y + s->plane.c * origin.z;
              // TextureVectors adds the side's origin into the offset. The positions grew by the
              // group origin, so this one shrinks by it, here 100 - 100 = 0, and the texture stays
              // in place on the surface.
              s->origin = s->origin - origin;
            }
          } else if (p->kind == kyMapPrimitive::KIND_PATCH) {
            kyMapPatch* m = static_cast<kyMapPatch*>(p);
            for (int v = 0; v < m->GetWidth() * m->GetHeight(); v++) {
              (*m)[v].position = (*m)[v].position + origin;
            }
          }
          first->primitives.Append(p);
        }
        // The pointers now belong to the first entity; without this the group's destructor would
        // delete them too.
        group->primitives.Clear();
      }
      // Runs backward so that closing the gap after a removal shifts just the entities already
      // visited. Index 0 holds the merged primitives and is left out.
      for (int i = entities.Num() - 1; i > 0; i--) {
        if (kyStr::CompareNoCase(entities[i]->keyValues.GetString("classname", ""), "func_group") == 0) {
          kyMapEntity* group = entities[i];
          entities.RemoveIndex(i);
          delete group;
        }
      }
    }
  }
  primitivesLoaded = true;
}

// Adds to the entities already present without clearing them, and leaves version, geometryChecksum
// and primitivesLoaded alone. The name is replaced even when the file is missing.
bool kyMapFile::ParseBotEntities(const char* fileName) {
  name = fileName;
  name.StripFileExtension();
  kyStr fullName = name;
  fullName.SetFileExtension("bot_entities");
  kyLexer src(MAP_LEXER_FLAGS);
  if (!src.LoadFile(fullName.c_str(), false, 1)) {
    return false;
  }
  float botVersion = ReadVersion(src, -1.0f);
  // A missing version line (-1) and an unreadable one (0) are refused here as well.
  if (botVersion != 2.0f) {
    kyLib::common->Warning("%s is an old version, and can't be used. Recompile your map to generate a new one!",
                           fullName.c_str());
    return false;
  }
  for (;;) {
    kyMapEntity* entity = kyMapEntity::ParseActions(src);
    if (!entity) {
      break;
    }
    entities.Append(entity);
  }
  return true;
}

// Writes to file when it is given and otherwise to str, which then must not be null. The header
// says version 1 whatever the version member holds.
bool kyMapFile::WriteText(kyFile* file, kyStr* str) {
  bool allWritten = true;
  if (file) {
    kyMapTextOut out(file);
    out.Format("Version %f\n", static_cast<double>(1));
    for (int i = 0; i < entities.Num(); i++) {
      allWritten &= entities[i]->Write(file, i);
    }
  } else {
    kyMapTextOut out(*str);
    out.Format("Version %f\n", static_cast<double>(1));
    for (int i = 0; i < entities.Num(); i++) {
      allWritten &= entities[i]->WriteToString(*str, i);
    }
  }
  return allWritten;
}

bool kyMapFile::Write(const char* fileName, const char* extension, bool toBasePath) {
  kyStr qpath = fileName;
  qpath.SetFileExtension(extension);
  kyLib::common->Printf("writing %s...\n", qpath.c_str());
  kyFile* file = nullptr;
  if (kyLib::fileSystem) {
    file = toBasePath ? kyLib::fileSystem->OpenFileWrite(qpath.c_str(), "fs_devpath")
                      : kyLib::fileSystem->OpenExplicitFileWrite(qpath.c_str());
  }
  if (!file) {
    kyLib::common->Warning("Couldn't open %s", qpath.c_str());
    return false;
  }
  const bool allWritten = WriteText(file, nullptr);
  // A file in hand implies that the file system exists. The file is closed even when something was
  // left out of it.
  kyLib::fileSystem->CloseFile(file);
  return allWritten;
}

bool kyMapFile::WriteToString(kyStr& out) { return WriteText(nullptr, &out); }

// Returns the first match, ignoring case. An entity without a name compares as "", so an empty
// entityName finds the first unnamed one.
kyMapEntity* kyMapFile::FindEntityByName(const char* entityName) const {
  for (int i = 0; i < entities.Num(); i++) {
    if (kyStr::CompareNoCase(entities[i]->keyValues.GetString("name", ""), entityName) == 0) {
      return entities[i];
    }
  }
  return nullptr;
}

void kyMapFile::DeleteEntity(kyMapEntity* entity) {
  entities.Remove(entity);
  delete entity;
}

// The className text is still compared after earlier matches were deleted, so it must not point
// into the pairs of an entity in this list. Index 0 is not exempt.
void kyMapFile::RemoveEntitiesOfClass(const char* className) {
  for (int i = 0; i < entities.Num(); i++) {
    if (kyStr::CompareNoCase(entities[i]->keyValues.GetString("classname", ""), className) == 0) {
      delete entities[i];
      entities.RemoveIndex(i);
      // The next entity has moved into this slot and must be examined too.
      i--;
    }
  }
}

void kyMapFile::Clear() {
  entities.DeleteContents(true);
  primitivesLoaded = false;
}

// Keeps the entities with their pairs, and geometryChecksum as it was; calling
// UpdateGeometryChecksum afterwards would set it to 0.
void kyMapFile::DiscardPrimitives() {
  for (int i = 0; i < entities.Num(); i++) {
    entities[i]->DiscardPrimitives();
  }
  primitivesLoaded = false;
}

void kyMapFile::UpdateGeometryChecksum() {
  geometryChecksum = 0;
  for (int i = 0; i < entities.Num(); i++) {
    geometryChecksum ^= entities[i]->GeometryChecksum();
  }
}

bool kyMapFile::IsOutOfDate() {
  if (name.Length() == 0) {
    return true;
  }
  // The file that was loaded, with its extension; the stored name alone names no file.
  const char* file = loadedFile.Length() ? loadedFile.c_str() : name.c_str();
  unsigned int stamp = 0;
  // The null buffer asks for length and time without the contents. Having no file system counts as
  // a missing file.
  int length = kyLib::fileSystem ? kyLib::fileSystem->ReadFile(file, nullptr, &stamp) : -1;
  if (length <= 0) {
    return true;
  }
  // A source with an equal stamp counts as current. Both sides are narrowed to 32 bits in the same
  // way, so they stay comparable.
  return static_cast<int32_t>(stamp) > timeStamp;
}

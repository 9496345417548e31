// Map source files: entities of key/value pairs that own brushes and patches, read from and written
// to their text form.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/data/Dict.h"
#include "corelib/geometry/Surface_Patch.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"

class kyLexer;
class kyFile;

class kyMapPrimitive {
public:
  enum { KIND_BRUSH = 0, KIND_PATCH = 1 };

  explicit kyMapPrimitive(int primitiveKind) : kind(primitiveKind) {}
  virtual ~kyMapPrimitive() = default;

  kyDict keyValues;
  int kind;
};

// One bounding plane of a brush with its texture projection.
struct kyMapBrushSide {
  kyStr material;
  kyPlane plane{0.0f, 0.0f, 0.0f, 0.0f};
  float textureMatrix[2][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  // The entity origin in force when the side was read; the texture offsets are relative to it.
  kyVec3 origin{0.0f};

  // The s and t texture vectors: xyz the axis, w the offset.
  void TextureVectors(kyVec4 v[2]) const;
};

class kyMapBrush : public kyMapPrimitive {
public:
  kyMapBrush();
  ~kyMapBrush() override;
  kyMapBrush(const kyMapBrush&) = delete;
  kyMapBrush& operator=(const kyMapBrush&) = delete;

  // A new brush owned by the caller, or null after the lexer's error report.
  static kyMapBrush* Parse(kyLexer& src, const kyVec3& origin, bool fourNumberPlanes);
  // The old form of sides only; the first side's "(" is the next token.
  static kyMapBrush* ParseQ3(kyLexer& src, const kyVec3& origin);
  // The map writers leave out, with a warning, any pair whose key or value holds a quote or a line
  // break and write such a material as ""; they write the rest and return false then.
  bool Write(kyFile* file, int primitiveIndex) const;
  bool WriteToString(kyStr& out, int primitiveIndex) const;
  uint32_t GeometryChecksum() const;

  // Owned.
  kyList<kyMapBrushSide*> sides;
};

class kyMapPatch : public kyMapPrimitive, public kySurface_Patch {
public:
  kyMapPatch(int maxPatchWidth, int maxPatchHeight);
  ~kyMapPatch() override;

  // A new patch owned by the caller, or null after the lexer's error report.
  static kyMapPatch* Parse(kyLexer& src, const kyVec3& origin, bool sevenNumberHeader);
  bool Write(kyFile* file, int primitiveIndex, const kyVec3& origin) const;
  bool WriteToString(kyStr& out, int primitiveIndex, const kyVec3& origin) const;
  uint32_t GeometryChecksum() const;

  // Control point (column i, row j) is vertex i + j * width.
  kyDrawVert& Point(int i, int j) { return verts[i + j * width]; }
  const kyDrawVert& Point(int i, int j) const { return verts[i + j * width]; }

  kyStr material;
  int horizontalSubdivisions = 0;
  int verticalSubdivisions = 0;
  // Read from a seven-number header, and written back in that form.
  bool subdivisionsFixed = false;
};

class kyMapEntity {
public:
  explicit kyMapEntity(bool firstEntity = false);
  ~kyMapEntity();
  kyMapEntity(const kyMapEntity&) = delete;
  kyMapEntity& operator=(const kyMapEntity&) = delete;

  // A new entity, or null at the end of the text (no report) or after an error report.
  // firstEntity only gives the larger primitive list.
  static kyMapEntity* Parse(kyLexer& src, bool firstEntity);
  // The same for blocks of pairs only.
  static kyMapEntity* ParseActions(kyLexer& src);
  bool Write(kyFile* file, int entityIndex) const;
  bool WriteToString(kyStr& out, int entityIndex) const;
  uint32_t GeometryChecksum() const;
  void DiscardPrimitives();
  // The "origin" value as three numbers (missing ones are 0).
  kyVec3 Origin() const;

  kyDict keyValues;
  // Owned.
  kyList<kyMapPrimitive*> primitives;
};

class kyMapFile {
public:
  kyMapFile();
  ~kyMapFile();
  kyMapFile(const kyMapFile&) = delete;
  kyMapFile& operator=(const kyMapFile&) = delete;

  // True when a file was found and read; a syntax error is an engine error.
  bool Parse(const char* fileName, bool skipRegionFile = false, bool osPath = false, bool mergeFuncGroups = false,
             bool skipEntitiesFile = false, const char* classFilter = nullptr);
  bool ParseBuffer(const kyStr& text, const kyStr& sourceName, bool mergeFuncGroups = false);
  // Appends the entities of name.bot_entities; false when it is missing or not of version 2.
  bool ParseBotEntities(const char* fileName);
  // False with a warning when the file cannot be opened, or when a pair or material was left out.
  bool Write(const char* fileName, const char* extension, bool toBasePath = true);
  bool WriteToString(kyStr& out);

  int AddEntity(kyMapEntity* entity) { return entities.Append(entity); }
  kyMapEntity* FindEntityByName(const char* entityName) const;
  void DeleteEntity(kyMapEntity* entity);
  void RemoveEntitiesOfClass(const char* className);
  void Clear();
  void DiscardPrimitives();
  void UpdateGeometryChecksum();
  // True when the source is missing, empty or newer than the one read.
  bool IsOutOfDate();

  int GetNumEntities() const { return entities.Num(); }
  kyMapEntity* GetEntity(int i) const { return entities[i]; }

  float version = 1.0f;
  int32_t timeStamp = 0;
  uint32_t geometryChecksum = 0;
  kyList<kyMapEntity*> entities;
  kyStr name;
  bool primitivesLoaded = false;

private:
  void ReadEntities(kyLexer& src, bool mergeFuncGroups, const char* classFilter);
  bool WriteText(kyFile* file, kyStr* out);
  // The file the entities were read from, with its extension, for the out-of-date test.
  kyStr loadedFile;
};

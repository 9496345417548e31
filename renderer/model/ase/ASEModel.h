// ASE text files (ASCII scene exports) read into objects, meshes and materials; the static model
// converts them into its surfaces.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/math/Vector.h"

struct aseMaterialData_t {
  char materialName[128];
  float uvwUOffset, uvwVOffset;
  float uvwUTiling, uvwVTiling;  // 1.0 by default
  float uvwAngle;
};

struct aseFaceData_t {
  int vertexIndex[3];  // the file's first, third and second corner
  int tVertIndex[3];   // same order
  kyVec3 normal;
  kyVec3 vertexNormal[3];
  uint8_t vertexColor[3][4];
};

struct aseMeshData_t {
  int timeValue;
  int numVertexes;
  int numTVertexes;
  int numCVertexes;
  int numFaces;
  int numTVFaces;
  int numCVFaces;
  kyVec3 nodeTransform[4];  // rows 0-2 turn normals; row 3, the translation, is kept only
  // Set once their blocks gave every face its normals (colours); until then the face fields
  // they name hold zeros.
  bool hasColors;
  bool hasNormals;
  kyVec3* vertexList;
  kyVec2* tVertList;  // (u, 1 - v)
  kyVec3* cVertList;
  aseFaceData_t* faceList;  // cleared when allocated
};

struct aseGeomObject_t {
  char nodeName[128];
  int materialRef;
  aseMeshData_t mesh;
  kyList<aseMeshData_t*> animFrames;
};

struct aseFile_t {
  int timeStamp;
  kyList<aseMaterialData_t*> materialList;
  kyList<aseGeomObject_t*> objectList;
};

// Reads the file through the file system; null without a message when nothing could be read.
// A malformed file raises an engine error (the partial record is freed first). Free with
// ASE_FreeFile. The parser keeps one state for the whole program: one file is read at a time, on
// the thread that loads models.
aseFile_t* ASE_LoadFile(const char* fileName);
// Parses a zero-terminated text; never null, errors as ASE_LoadFile.
aseFile_t* ASE_ParseText(const char* text, bool verbose);
aseFile_t* ASE_ParseText(const char* text, int length, bool verbose);
// Null is allowed.
void ASE_FreeFile(aseFile_t* file);

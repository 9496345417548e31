// Wavefront OBJ text files read into positions, texture coordinates, normals and triangle meshes
// grouped by material; the static model converts them into its surfaces.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"

struct objFaceData_t {
  int vertexIndex[3];
  int texCoordIndex[3];
  int normalIndex[3];
};

struct objMeshData_t {
  int material;  // index into materialNames; -1 before any "usemtl"
  bool hasTexCoords;
  bool hasNormals;
  kyList<objFaceData_t> faces;
};

struct objFile_t {
  int timeStamp;
  kyList<kyStr> materialNames;  // "__" read as "/"
  kyList<kyVec3> positions;     // (x, -z, y) of the file's "v" lines
  kyList<kyVec2> texCoords;     // (s, 1 - t)
  kyList<kyVec3> normals;       // (x, -z, y), not normalised
  kyList<objMeshData_t> meshes; // at least one
};

// Reads the file through the file system; null without a message when it cannot be read, null
// after the warning "%s: Only triangles supported" when a face has more corners. Free with
// OBJ_FreeFile. Indexes are stored as resolved, unchecked: the conversion checks them.
objFile_t* OBJ_LoadFile(const char* fileName);
// The same over a text already in memory; fileName names it in messages.
objFile_t* OBJ_Parse(const char* text, int length, const char* fileName);
// Null is allowed.
void OBJ_FreeFile(objFile_t* file);

// The OBJ reader. It scans the text line by line, so corners written "v//vn" read as a position and
// a normal, and no count or index in the file is trusted beyond the line it stands on.
#include "renderer/model/ModelOBJ.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) p++;
  return p;
}

// The token at p, up to white space; p moves past it.
std::string NextToken(const char*& p) {
  p = SkipSpace(p);
  const char* start = p;
  while (*p && !IsSpace(*p)) p++;
  return std::string(start, static_cast<size_t>(p - start));
}

void NewMesh(objFile_t* file) {
  objMeshData_t& mesh = file->meshes.Alloc();
  mesh.material = -1;
  mesh.hasTexCoords = true;
  mesh.hasNormals = true;
  mesh.faces.Clear();
  mesh.faces.SetGranularity(16);
}

// A file-relative index: negative counts back from the entries read so far, positive from 1.
int Resolve(long value, int count) { return value < 0 ? static_cast<int>(value + count) : static_cast<int>(value - 1); }

class kyObjParser {
public:
  kyObjParser(const char* fileName, objFile_t* file) : fileName(fileName), file(file) {}

  // False when the file must be refused.
  bool Line(const char* text, int lineNumber) {
    line = lineNumber;
    const char* p = SkipSpace(text);
    if (!*p) return true;
    const std::string token = NextToken(p);
    if (token[0] == 'v') {
      float v[3] = {0, 0, 0};
      for (float& value : v) {
        char* end = nullptr;
        const float f = std::strtof(p, &end);
        if (end == p) break;
        value = f;
        p = end;
      }
      if (token == "v") {
        file->positions.AppendDoubling(kyVec3(v[0], -v[2], v[1]));
      } else if (token == "vt") {
        file->texCoords.AppendDoubling(kyVec2(v[0], 1.0f - v[1]));
      } else if (token == "vn") {
        file->normals.AppendDoubling(kyVec3(v[0], -v[2], v[1]));
      } else {
        common->Warning("%s: Unknown v token", fileName);
      }
    } else if (token == "f") {
      return Face(p);
    } else if (token == "usemtl") {
      UseMaterial(p);
    } else if (token[0] == '#' || token == "g" || token == "s" || token == "o" || token == "mtllib") {
      // read past
    } else {
      common->Warning("%s: Unknown token %s", fileName, token.c_str());
    }
    return true;
  }

  void End() {
    if (file->texCoords.Num() != 0) return;
    bool used = false;
    for (objMeshData_t& mesh : file->meshes) {
      used |= mesh.hasTexCoords;
      mesh.hasTexCoords = false;
    }
    if (used) common->Warning("%s: meshes use texture coords that do not exist", fileName);
  }

private:
  // An integer at p; a corner that is not one reads as 0 with the warning.
  long Integer(const char*& p) {
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (end == p || (*end && *end != '/' && !IsSpace(*end))) {
      const char* stop = p;
      while (*stop && !IsSpace(*stop) && *stop != '/') stop++;
      common->Warning("file %s, line %d: expected integer value, found '%s'", fileName, line,
                      std::string(p, static_cast<size_t>(stop - p)).c_str());
      p = stop;
      return 0;
    }
    p = end;
    return value;
  }

  bool Face(const char* p) {
    objMeshData_t& mesh = file->meshes[file->meshes.Num() - 1];
    // Lists of a large file double as they grow, so a long run of lines copies each entry a few times.
    objFaceData_t& face = mesh.faces[mesh.faces.AppendDoubling(objFaceData_t{})];
    std::memset(&face, 0, sizeof(face));
    for (int corner = 0;; corner++) {
      p = SkipSpace(p);
      if (!*p) break;
      if (corner == 3) {
        common->Warning("%s: Only triangles supported", fileName);
        return false;
      }
      face.vertexIndex[corner] = Resolve(Integer(p), file->positions.Num());
      if (*p != '/') {
        mesh.hasTexCoords = false;
        continue;
      }
      p++;
      if (*p == '/') {  // "v//n": a normal without texture coordinates
        p++;
        mesh.hasTexCoords = false;
        face.normalIndex[corner] = Resolve(Integer(p), file->normals.Num());
        continue;
      }
      face.texCoordIndex[corner] = Resolve(Integer(p), file->texCoords.Num());
      if (*p == '/') {
        p++;
        face.normalIndex[corner] = Resolve(Integer(p), file->normals.Num());
      } else {
        mesh.hasNormals = false;
      }
    }
    return true;
  }

  void UseMaterial(const char* p) {
    if (file->meshes[file->meshes.Num() - 1].faces.Num() > 0) NewMesh(file);
    std::string name = NextToken(p);
    if (name.empty()) {
      common->Warning("%s: usemtl without a material name", fileName);
      return;
    }
    for (size_t at = name.find("__"); at != std::string::npos; at = name.find("__", at + 1)) {
      name.replace(at, 2, "/");
    }
    auto found = materialIndexes.find(name);
    objMeshData_t& mesh = file->meshes[file->meshes.Num() - 1];
    if (found != materialIndexes.end()) {
      mesh.material = found->second;
      return;
    }
    mesh.material = file->materialNames.Num();
    file->materialNames.Append(kyStr(name.c_str()));
    materialIndexes.emplace(name, mesh.material);
  }

  const char* fileName;
  objFile_t* file;
  int line = 0;
  std::unordered_map<std::string, int> materialIndexes;
};

}  // namespace

objFile_t* OBJ_Parse(const char* text, int length, const char* fileName) {
  objFile_t* file = new objFile_t;
  file->timeStamp = -1;
  file->positions.SetGranularity(512);
  file->texCoords.SetGranularity(512);
  file->normals.SetGranularity(512);
  file->meshes.SetGranularity(16);
  NewMesh(file);
  kyObjParser parser(fileName, file);
  std::string lineText;
  int lineNumber = 1;
  for (int at = 0; at < length; lineNumber++) {
    const void* newline = std::memchr(text + at, '\n', static_cast<size_t>(length - at));
    const int end = newline ? static_cast<int>(static_cast<const char*>(newline) - text) : length;
    lineText.assign(text + at, static_cast<size_t>(end - at));
    // A stray 0 ends the line, as it would end the text.
    if (!parser.Line(lineText.c_str(), lineNumber)) {
      OBJ_FreeFile(file);
      return nullptr;
    }
    at = end + 1;
  }
  parser.End();
  return file;
}

objFile_t* OBJ_LoadFile(const char* fileName) {
  void* buffer = nullptr;
  unsigned int stamp = 0;
  const int length = fileSystem ? fileSystem->ReadFile(fileName, &buffer, &stamp) : -1;
  if (length < 0 || !buffer) return nullptr;
  objFile_t* file = OBJ_Parse(static_cast<const char*>(buffer), length, fileName);
  fileSystem->FreeFile(buffer);
  if (file) file->timeStamp = static_cast<int>(stamp);
  return file;
}

void OBJ_FreeFile(objFile_t* file) { delete file; }

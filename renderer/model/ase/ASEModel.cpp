// The ASE text reader: tokens, brace-counted blocks and the handlers of objects, meshes, their
// lists and materials. Every count and index is checked before it reaches an array.
#include "renderer/model/ase/ASEModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"

namespace {

// Reads ASE text in one pass with a handler for each kind of block. ASE_ParseText resets the
// shared state and dispatches the top-level words; ReadBlock counts braces and passes the words
// between them to a handler, which reads its values with ReadInt and ReadFloat and may open a
// nested block. The current object, mesh, material and the face and vertex counters in that state
// tell handlers where to write. Counts must come before their lists, and the face list before the
// texture, colour and normal lists that fill in its faces. The finished file belongs to the caller
// and is released with ASE_FreeFile.
constexpr int TOKEN_SIZE = 1024;

// The one parser state of the program: one parse at a time, on the thread that loads models.
struct aseParseState_t {
  // Borrowed from the caller and bounded by len, so it needs no terminating zero.
  const char* buffer;
  const char* curpos;
  int len;
  char token[TOKEN_SIZE];
  size_t tokenLength;  // so the number readers need no scan of the token
  bool verbose;
  // Owned by the state while the parse runs, then handed to the caller or freed by ParseError.
  aseFile_t* model;
  aseGeomObject_t* currentObject;
  // Points at the current object's own mesh or at one of its animation frames.
  aseMeshData_t* currentMesh;
  aseMaterialData_t* currentMaterial;
  // The next face to fill. It restarts at 0 for each list, and at a list's end it tells how many
  // faces were given.
  int currentFace;
  int currentVertex;
};
aseParseState_t ase;

// Frees the lists but not the mesh itself, which may be embedded in an object.
void FreeMesh(aseMeshData_t* mesh) {
  Mem_Free(mesh->vertexList);
  Mem_Free(mesh->tVertList);
  Mem_Free(mesh->cVertList);
  Mem_Free(mesh->faceList);
  mesh->vertexList = nullptr;
  mesh->tVertList = nullptr;
  mesh->cVertList = nullptr;
  mesh->faceList = nullptr;
}

// Frees what the parse built, then raises the error: nothing is left behind.
[[noreturn]] void ParseError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ParseError(const char* fmt, ...) {
  char text[2048];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  // The text buffer is not freed here: ASE_LoadFile does that when the exception reaches it.
  ASE_FreeFile(ase.model);
  ase.model = nullptr;
  ase.currentObject = nullptr;
  ase.currentMesh = nullptr;
  ase.currentMaterial = nullptr;
  common->Error("%s", text);
  throw kyException(text);  // an error path that returned still ends the parse
}

void Verbose(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Verbose(const char* fmt, ...) {
  if (!ase.verbose) return;
  char text[2048];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  common->Printf("%s", text);
}

// A null buffer counts as used up, so parsing null text gives an empty file.
bool AtEnd() { return !ase.buffer || ase.curpos >= ase.buffer + ase.len; }

// A word or the rest of the line; false when the text is used up. Tokens are cut at the buffer,
// the rest of an over-long word passed over.
bool NextToken(bool restOfLine) {
  // Cleared before the end test, so a reader that runs out of text sees an empty token and returns
  // 0, not the last value again.
  ase.token[0] = '\0';
  ase.tokenLength = 0;
  if (AtEnd()) return false;
  const char* end = ase.buffer + ase.len;
  const char* at = ase.curpos;
  while (at < end && static_cast<signed char>(*at) <= 32) at++;
  // Blanks are bytes up to 32 as signed char, so bytes from 128 up are negative and separate words
  // as well.
  const char* start = at;
  if (restOfLine) {
    while (at < end && *at != '\n' && *at != '\r') at++;
  } else {
    while (at < end && static_cast<signed char>(*at) > 32) at++;
  }
  // At most 1023 characters are kept, leaving room for the zero.
  const size_t length = std::min(static_cast<size_t>(at - start), static_cast<size_t>(TOKEN_SIZE - 1));
  std::memcpy(ase.token, start, length);
  ase.token[length] = '\0';
  ase.tokenLength = length;
  ase.curpos = at < end ? at + 1 : at;  // the delimiter is consumed
  // The token can be empty even now, when nothing but blanks was left, so callers test its first
  // character.
  return true;
}

// Compares the whole token, so a brace counts as one only when it stands as a word of its own.
bool Is(const char* keyword) { return std::strcmp(ase.token, keyword) == 0; }

// The number at the start of the token, 0 when it starts with none; integers past int saturate.
int TokenInt() {
  // std::from_chars does not accept a leading plus sign.
  const char* text = ase.token[0] == '+' ? ase.token + 1 : ase.token;
  int v = 0;
  // Stops at the first character that is not part of the number, so "12:" reads as 12.
  const std::from_chars_result r = std::from_chars(text, ase.token + ase.tokenLength, v);
  // The lowest int is written as a difference because 2147483648 itself does not fit an int.
  if (r.ec == std::errc::result_out_of_range) return text[0] == '-' ? -0x7FFFFFFF - 1 : 0x7FFFFFFF;
  return r.ec == std::errc() ? v : 0;
}

float TokenFloat() {
  const char* text = ase.token[0] == '+' ? ase.token + 1 : ase.token;
  float v = 0.0f;
  const std::from_chars_result r = std::from_chars(text, ase.token + ase.tokenLength, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Past float: infinite, or 0 for a value too small to hold.
    const double d = std::strtod(text, nullptr);
    // from_chars reports too large and too small alike, and the double tells them apart: 1e50
    // becomes infinite and 1e-60 becomes 0.
    return std::fabs(d) > 1.0 ? (d > 0 ? HUGE_VALF : -HUGE_VALF) : 0.0f;
  }
  return r.ec == std::errc() ? v : 0.0f;
}

int ReadInt() {
  NextToken(false);
  return TokenInt();
}

float ReadFloat() {
  NextToken(false);
  return TokenFloat();
}

// Passes on words at any depth, also those ahead of the opening brace, so "*MATERIAL 0 {" sends
// the 0 to the handler, which must ignore it. For "{ a { b } c }" the handler gets a, b and c. A
// handler that reads a nested block itself consumes that block's braces, which keeps the count
// here right. Text that ends early ends the block without an error.
void ReadBlock(void (*handler)(const char* token)) {
  int indent = 0;
  while (NextToken(false)) {
    if (Is("{")) {
      indent++;
    } else if (Is("}")) {
      if (--indent == 0) return;
      if (indent < 0) ParseError("Unexpected '}'");
    } else if (ase.token[0]) {
      handler(ase.token);
    }
  }
}

// Unlike ReadBlock, it takes a closing brace with none open as the end and raises no error.
void SkipBlock() {
  int indent = 0;
  while (NextToken(false)) {
    if (Is("{")) {
      indent++;
    } else if (Is("}")) {
      if (--indent <= 0) return;
    }
  }
}

// A count of list entries: never negative, never more than the text could hold.
int ReadCount(const char* keyword) {
  const int count = ReadInt();
  // Ties allocations to the size of the input: a text of 500 bytes cannot announce more than 500
  // entries.
  if (count < 0 || count > ase.len) ParseError("%s count out of range: %d", keyword, count);
  return count;
}

template <typename T>
T* AllocList(T* old, int count) {
  // The old list goes first, so a list given twice does not leak. New memory is cleared, so
  // entries the text leaves out read as zero.
  Mem_Free(old);
  return static_cast<T*>(Mem_ClearedAlloc(static_cast<int>(sizeof(T)) * count));
}

// Reads a normal and turns it by the first three rows of the node transform, leaving out the
// translation row. With rows (0,1,0), (-1,0,0), (0,0,1) the normal (1,0,0) becomes (0,1,0). The
// transform is used at once, so it has to be read before the normals.
kyVec3 TurnedNormal() {
  const float x = ReadFloat(), y = ReadFloat(), z = ReadFloat();
  const kyVec3* m = ase.currentMesh->nodeTransform;
  kyVec3 n(x * m[0].x + y * m[1].x + z * m[2].x, x * m[0].y + y * m[1].y + z * m[2].y, x * m[0].z + y * m[1].z + z * m[2].z);
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // A vector with next to no length is left as it is, which avoids a division by zero.
  if (length >= 1.1920929e-7f) {
    const float inverse = 1.0f / length;
    n.Set(n.x * inverse, n.y * inverse, n.z * inverse);
  }
  return n;
}

void KeyMapDiffuse(const char* token) {
  // The material being read is the last in the list, as KeyMaterialList appends it before reading
  // its block.
  aseMaterialData_t* m = ase.model->materialList[ase.model->materialList.Num() - 1];
  if (std::strcmp(token, "*UVW_U_OFFSET") == 0) {
    m->uvwUOffset = ReadFloat();
  } else if (std::strcmp(token, "*UVW_V_OFFSET") == 0) {
    m->uvwVOffset = ReadFloat();
  } else if (std::strcmp(token, "*UVW_U_TILING") == 0) {
    m->uvwUTiling = ReadFloat();
  } else if (std::strcmp(token, "*UVW_V_TILING") == 0) {
    m->uvwVTiling = ReadFloat();
  } else if (std::strcmp(token, "*UVW_ANGLE") == 0) {
    m->uvwAngle = ReadFloat();
  }
}

void KeyMaterial(const char* token) {
  if (std::strcmp(token, "*MATERIAL_NAME") == 0) {
    NextToken(false);
    char* out = ase.currentMaterial->materialName;
    int n = 0;
    // Skips the opening quote, stops at the closing one or after 127 characters, and turns
    // backslashes into slashes: "textures\wall" in quotes becomes textures/wall.
    for (const char* c = ase.token[0] ? ase.token + 1 : ase.token; *c && *c != '"' && n < 127; c++) {
      out[n++] = *c == '\\' ? '/' : *c;
    }
    out[n] = '\0';
  } else if (std::strcmp(token, "*MAP_DIFFUSE") == 0) {
    ReadBlock(KeyMapDiffuse);
  }
}

void KeyMaterialList(const char* token) {
  if (std::strcmp(token, "*MATERIAL_COUNT") == 0) {
    // The announced count is just logged; the list grows with the materials actually found.
    NextToken(false);
    Verbose("..num materials: %s\n", ase.token);
  } else if (std::strcmp(token, "*MATERIAL") == 0) {
    Verbose("..material %d\n", ase.model->materialList.Num());
    aseMaterialData_t* m = static_cast<aseMaterialData_t*>(Mem_ClearedAlloc(sizeof(aseMaterialData_t)));
    // Cleared memory would leave a tiling of 0 and squeeze all texture coordinates into one point.
    m->uvwUTiling = m->uvwVTiling = 1.0f;
    // Objects refer to materials by place in this list, so file order counts and the number
    // written after *MATERIAL is not read. Appending before the block is read lets ParseError free
    // the entry.
    ase.model->materialList.Append(m);
    ase.currentMaterial = m;
    ReadBlock(KeyMaterial);
  }
}

void KeyNodeTM(const char* token) {
  static const char* const rows[4] = {"*TM_ROW0", "*TM_ROW1", "*TM_ROW2", "*TM_ROW3"};
  for (int r = 0; r < 4; r++) {
    if (std::strcmp(token, rows[r]) == 0) {
      // Written to the object's own mesh and not to currentMesh, which may still point at the
      // previous object's.
      kyVec3& row = ase.currentObject->mesh.nodeTransform[r];
      row.x = ReadFloat();
      row.y = ReadFloat();
      row.z = ReadFloat();
    }
  }
}

// Entries are stored in order of appearance and the index in the text is dropped. A line beyond
// the announced count is an error, while missing lines leave zero positions.
void KeyMeshVertexList(const char* token) {
  aseMeshData_t* mesh = ase.currentMesh;
  if (std::strcmp(token, "*MESH_VERTEX") != 0) ParseError("Unknown token '%s' while parsing MESH_VERTEX_LIST", token);
  if (ase.currentVertex >= mesh->numVertexes) ParseError("ase.currentVertex >= pMesh->numVertexes");
  NextToken(false);  // the index
  kyVec3& v = mesh->vertexList[ase.currentVertex++];
  v.x = ReadFloat();
  v.y = ReadFloat();
  v.z = ReadFloat();
}

void KeyMeshTVertexList(const char* token) {
  aseMeshData_t* mesh = ase.currentMesh;
  if (std::strcmp(token, "*MESH_TVERT") != 0) ParseError("Unknown token '%s' while parsing MESH_TVERTLIST", token);
  if (ase.currentVertex >= mesh->numTVertexes) ParseError("ase.currentVertex > pMesh->numTVertexes");
  NextToken(false);
  kyVec2& t = mesh->tVertList[ase.currentVertex++];
  t.x = ReadFloat();
  // Flips v, so 0.25 in the text is stored as 0.75.
  t.y = 1.0f - ReadFloat();
  NextToken(false);  // w
}

// Colours are kept as floats here and turned into bytes when a colour face refers to them.
void KeyMeshCVertexList(const char* token) {
  aseMeshData_t* mesh = ase.currentMesh;
  if (std::strcmp(token, "*MESH_VERTCOL") != 0) ParseError("Unknown token '%s' while parsing MESH_CVERTLIST", token);
  if (ase.currentVertex >= mesh->numCVertexes) ParseError("ase.currentVertex > pMesh->numCVertexes");
  NextToken(false);
  kyVec3& c = mesh->cVertList[ase.currentVertex++];
  c.x = ReadFloat();
  c.y = ReadFloat();
  c.z = ReadFloat();
}

// The face a face-list line fills; more lines than faces are an error.
aseFaceData_t& NextFace() {
  if (ase.currentFace >= ase.currentMesh->numFaces) ParseError("ase.currentFace >= pMesh->numFaces");
  return ase.currentMesh->faceList[ase.currentFace++];
}

void KeyMeshFaceList(const char* token) {
  if (std::strcmp(token, "*MESH_FACE") != 0) ParseError("Unknown token '%s' while parsing MESH_FACE_LIST", token);
  aseFaceData_t& face = NextFace();
  NextToken(false);  // face number
  // Swaps the second and third corner, which reverses the winding: A 4, B 5, C 6 is stored as 4,
  // 6, 5. The texture and colour face lists make the same swap, or their values would sit on the
  // wrong corners.
  static const int slots[3] = {0, 2, 1};
  for (int k = 0; k < 3; k++) {
    NextToken(false);  // label
    // Not range-checked here; the conversion to surfaces checks it against the vertex list.
    face.vertexIndex[slots[k]] = ReadInt();
  }
  // The rest must be passed over, as any other word reaching this handler is an error.
  NextToken(true);  // edge flags, smoothing group, material number
}

void KeyTFaceList(const char* token) {
  if (std::strcmp(token, "*MESH_TFACE") != 0) ParseError("Unknown token '%s' in MESH_TFACE", token);
  aseFaceData_t& face = NextFace();
  NextToken(false);
  // Read in separate steps to keep the text's order, then stored with the same corner swap: 1, 2,
  // 3 becomes 1, 3, 2. The range is checked at conversion.
  const int a = ReadInt(), b = ReadInt(), c = ReadInt();
  face.tVertIndex[0] = a;
  face.tVertIndex[1] = c;
  face.tVertIndex[2] = b;
}

void KeyCFaceList(const char* token) {
  if (std::strcmp(token, "*MESH_CFACE") != 0) ParseError("Unknown token '%s' in MESH_CFACE", token);
  aseMeshData_t* mesh = ase.currentMesh;
  aseFaceData_t& face = NextFace();
  NextToken(false);
  static const int slots[3] = {0, 2, 1};
  for (int k = 0; k < 3; k++) {
    const int index = ReadInt();
    // Checked at once, unlike the other face indexes, because the colour is fetched right here.
    // The colour list therefore has to come before the colour faces.
    if (index < 0 || index >= mesh->numCVertexes || !mesh->cVertList) {
      ParseError("MESH_CFACE color vertex index out of range: %i", index);
    }
    const kyVec3& c = mesh->cVertList[index];
    uint8_t* out = face.vertexColor[slots[k]];
    const float rgb[3] = {c.x, c.y, c.z};
    for (int ch = 0; ch < 3; ch++) {
      const float v = rgb[ch] * 255.0f;
      // Clamps to 0 to 255 and cuts the fraction, so 0.5 gives 127. The negated test also sends a
      // value that is not a number to 0, where a plain comparison would let it reach the cast.
      out[ch] = static_cast<uint8_t>(!(v > 0.0f) ? 0.0f : (v > 255.0f ? 255.0f : v));
    }
  }
}

// Expects a face normal followed by the vertex normals of that face. Other words are ignored.
void KeyMeshNormals(const char* token) {
  aseMeshData_t* mesh = ase.currentMesh;
  if (std::strcmp(token, "*MESH_FACENORMAL") == 0) {
    const int f = ReadInt();
    if (f < 0 || f >= mesh->numFaces) ParseError("MESH_NORMALS face index out of range: %i", f);
    // Faces must come in order from 0 with no gaps, so the counter can tell at the end whether all
    // of them were given.
    if (f != ase.currentFace) ParseError("MESH_NORMALS face index != currentFace");
    mesh->faceList[ase.currentFace++].normal = TurnedNormal();
  } else if (std::strcmp(token, "*MESH_VERTEXNORMAL") == 0) {
    const int v = ReadInt();
    if (v < 0 || v >= mesh->numVertexes) ParseError("MESH_NORMALS vertex index out of range: %i", v);
    if (ase.currentFace == 0) ParseError("MESH_NORMALS vertex normal before face normal");
    // The counter has already moved past the face whose normal was just read, so that face is one
    // back.
    aseFaceData_t& face = mesh->faceList[ase.currentFace - 1];
    int slot = -1;
    for (int k = 0; k < 3 && slot < 0; k++) {
      // Finds the corner by its vertex number, which makes the swapped corner order harmless: in a
      // face stored as 4, 6, 5 the normal of vertex 5 goes to slot 2.
      if (face.vertexIndex[k] == v) slot = k;
    }
    if (slot < 0) ParseError("MESH_NORMALS vertex index doesn't match face");
    face.vertexNormal[slot] = TurnedNormal();
  }
}

// Other words are ignored, including the numbers left over from lines not read here.
void KeyMesh(const char* token) {
  aseMeshData_t* mesh = ase.currentMesh;
  if (std::strcmp(token, "*TIMEVALUE") == 0) {
    mesh->timeValue = ReadInt();
    Verbose(".....timevalue: %d\n", mesh->timeValue);
  } else if (std::strcmp(token, "*MESH_NUMVERTEX") == 0) {
    // A new count drops the list read for the old one, so no list is ever indexed past its size.
    mesh->numVertexes = ReadCount("*MESH_NUMVERTEX");
    mesh->vertexList = AllocList<kyVec3>(mesh->vertexList, 0);
    Verbose(".....num vertexes: %d\n", mesh->numVertexes);
  } else if (std::strcmp(token, "*MESH_NUMTVERTEX") == 0) {
    mesh->numTVertexes = ReadCount("*MESH_NUMTVERTEX");
    mesh->tVertList = AllocList<kyVec2>(mesh->tVertList, 0);
    Verbose(".....num tvertexes: %d\n", mesh->numTVertexes);
  } else if (std::strcmp(token, "*MESH_NUMCVERTEX") == 0) {
    mesh->numCVertexes = ReadCount("*MESH_NUMCVERTEX");
    mesh->cVertList = AllocList<kyVec3>(mesh->cVertList, 0);
    Verbose(".....num cvertexes: %d\n", mesh->numCVertexes);
  } else if (std::strcmp(token, "*MESH_NUMFACES") == 0) {
    mesh->numFaces = ReadCount("*MESH_NUMFACES");
    mesh->faceList = AllocList<aseFaceData_t>(mesh->faceList, 0);
    // The flags describe the dropped faces and would promise data the new ones lack.
    mesh->hasNormals = mesh->hasColors = false;
    Verbose(".....num faces: %d\n", mesh->numFaces);
  } else if (std::strcmp(token, "*MESH_NUMTVFACES") == 0) {
    mesh->numTVFaces = ReadInt();
    Verbose(".....num tvfaces: %d\n", mesh->numTVFaces);
    // Compared with the face count read before, so *MESH_NUMFACES has to come first. It also means
    // one faceList can serve both kinds of face.
    if (mesh->numTVFaces != mesh->numFaces) ParseError("MESH_NUMTVFACES != MESH_NUMFACES");
  } else if (std::strcmp(token, "*MESH_NUMCVFACES") == 0) {
    mesh->numCVFaces = ReadInt();
    Verbose(".....num cvfaces: %d\n", mesh->numCVFaces);
    if (mesh->numCVFaces != mesh->numFaces) ParseError("MESH_NUMCVFACES != MESH_NUMFACES");
  } else if (std::strcmp(token, "*MESH_VERTEX_LIST") == 0) {
    Verbose(".....parsing MESH_VERTEX_LIST\n");
    mesh->vertexList = AllocList<kyVec3>(mesh->vertexList, mesh->numVertexes);
    ase.currentVertex = 0;
    ReadBlock(KeyMeshVertexList);
  } else if (std::strcmp(token, "*MESH_TVERTLIST") == 0) {
    Verbose(".....parsing MESH_TVERTLIST\n");
    mesh->tVertList = AllocList<kyVec2>(mesh->tVertList, mesh->numTVertexes);
    ase.currentVertex = 0;
    ReadBlock(KeyMeshTVertexList);
  } else if (std::strcmp(token, "*MESH_CVERTLIST") == 0) {
    Verbose(".....parsing MESH_CVERTLIST\n");
    mesh->cVertList = AllocList<kyVec3>(mesh->cVertList, mesh->numCVertexes);
    ase.currentVertex = 0;
    ReadBlock(KeyMeshCVertexList);
  } else if (std::strcmp(token, "*MESH_FACE_LIST") == 0) {
    Verbose(".....parsing MESH_FACE_LIST\n");
    mesh->faceList = AllocList<aseFaceData_t>(mesh->faceList, mesh->numFaces);
    // Fresh faces hold neither colours nor normals until their lists are read again.
    mesh->hasNormals = mesh->hasColors = false;
    ase.currentFace = 0;
    ReadBlock(KeyMeshFaceList);
  } else if (std::strcmp(token, "*MESH_TFACELIST") == 0) {
    Verbose(".....parsing MESH_TFACE_LIST\n");
    // Texture indexes are written into existing faces, so there must be some.
    if (!mesh->faceList) ParseError("*MESH_TFACELIST before *MESH_FACE_LIST");
    ase.currentFace = 0;
    ReadBlock(KeyTFaceList);
  } else if (std::strcmp(token, "*MESH_CFACELIST") == 0) {
    Verbose(".....parsing MESH_CFACE_LIST\n");
    if (!mesh->faceList) ParseError("*MESH_CFACELIST before *MESH_FACE_LIST");
    ase.currentFace = 0;
    ReadBlock(KeyCFaceList);
    // Set when all faces got colours. After a shorter list the flag stays false and the conversion
    // uses white instead of a mix.
    mesh->hasColors = ase.currentFace == mesh->numFaces;
  } else if (std::strcmp(token, "*MESH_NORMALS") == 0) {
    Verbose(".....parsing MESH_NORMALS\n");
    if (!mesh->faceList) {
      common->Warning("*MESH_NORMALS before *MESH_FACE_LIST");
      // The block still has to be consumed, or its words would go to this handler. Missing faces
      // are not an error here because normals can be derived later.
      SkipBlock();  // no face holds what it gives
      return;
    }
    ase.currentFace = 0;
    ReadBlock(KeyMeshNormals);
    // As with colours, a partial list does not count, and the surface then derives its normals.
    mesh->hasNormals = ase.currentFace == mesh->numFaces;
  }
}

void KeyMeshAnimation(const char* token) {
  if (std::strcmp(token, "*MESH") != 0) ParseError("Unknown token '%s' while parsing MESH_ANIMATION", token);
  Verbose("...found MESH\n");
  aseMeshData_t* frame = static_cast<aseMeshData_t*>(Mem_ClearedAlloc(sizeof(aseMeshData_t)));
  // Appended before it is read, so an error inside the block frees the frame with its object.
  ase.currentObject->animFrames.Append(frame);
  // Stays on the last frame when the block ends; the next *MESH points it elsewhere.
  ase.currentMesh = frame;
  ReadBlock(KeyMesh);
}

void KeyGeomObject(const char* token) {
  aseGeomObject_t* object = ase.currentObject;
  if (std::strcmp(token, "*NODE_NAME") == 0) {
    NextToken(true);
    // Cut to the size of the field. Quotes in the text are kept as part of the name.
    const size_t length = std::min(std::strlen(ase.token), sizeof(object->nodeName) - 1);
    std::memcpy(object->nodeName, ase.token, length);
    object->nodeName[length] = '\0';
    Verbose(" %s\n", object->nodeName);
  } else if (std::strcmp(token, "*NODE_PARENT") == 0 || std::strcmp(token, "*PROP_MOTIONBLUR") == 0 ||
             std::strcmp(token, "*PROP_CASTSHADOW") == 0 || std::strcmp(token, "*PROP_RECVSHADOW") == 0) {
    // Takes the value off the line so that it cannot be mistaken for a keyword.
    NextToken(true);
  } else if (std::strcmp(token, "*NODE_TM") == 0 || std::strcmp(token, "*TM_ANIMATION") == 0) {
    ReadBlock(KeyNodeTM);
  } else if (std::strcmp(token, "*MESH") == 0) {
    ase.currentMesh = &object->mesh;
    ReadBlock(KeyMesh);
  } else if (std::strcmp(token, "*MATERIAL_REF") == 0) {
    // Stored unchecked; the conversion compares it with the material list.
    object->materialRef = ReadInt();
  } else if (std::strcmp(token, "*MESH_ANIMATION") == 0) {
    Verbose("..found MESH_ANIMATION\n");
    ReadBlock(KeyMeshAnimation);
  }
}

void ReadGeomObject() {
  Verbose("GEOMOBJECT");
  aseGeomObject_t* object = new aseGeomObject_t{};
  object->animFrames.Resize(32, 32);
  // Handed to the model before its block is read, so ParseError frees a half-read object too.
  ase.model->objectList.Append(object);
  ase.currentObject = object;
  ReadBlock(KeyGeomObject);
}

// ReadBlock passes on words at all depths, so objects in groups inside a group are found as well.
void KeyGroup(const char* token) {
  if (std::strcmp(token, "*GEOMOBJECT") == 0) ReadGeomObject();
}

}  // namespace

// Starts from a blank state, so nothing carries over from an earlier parse. The text must last
// until this returns; the result copies what it keeps. A negative length counts as empty.
aseFile_t* ASE_ParseText(const char* text, int length, bool verbose) {
  ase = aseParseState_t{};
  ase.buffer = text;
  ase.curpos = text;
  ase.len = length < 0 ? 0 : length;
  ase.verbose = verbose;
  ase.model = new aseFile_t{};
  ase.model->materialList.Resize(32, 32);
  ase.model->objectList.Resize(32, 32);
  while (NextToken(false)) {
    if (Is("*3DSMAX_ASCIIEXPORT") || Is("*COMMENT")) {
      NextToken(true);
    } else if (Is("*SCENE") || Is("*SHAPEOBJECT") || Is("*CAMERAOBJECT")) {
      SkipBlock();
    } else if (Is("*GROUP")) {
      // Takes the group's name, so the block starts at its brace.
      NextToken(false);
      ReadBlock(KeyGroup);
    } else if (Is("*MATERIAL_LIST")) {
      Verbose("MATERIAL_LIST\n");
      ReadBlock(KeyMaterialList);
    } else if (Is("*GEOMOBJECT")) {
      ReadGeomObject();
    } else if (ase.token[0]) {
      // An unknown word is reported and passed over on its own; its values and braces come back as
      // further unknown words.
      common->Printf("Unknown token '%s'\n", ase.token);
    }
  }
  aseFile_t* model = ase.model;
  // From here on the caller owns the file and the state no longer refers to it.
  ase.model = nullptr;
  return model;
}

aseFile_t* ASE_ParseText(const char* text, bool verbose) {
  return ASE_ParseText(text, text ? static_cast<int>(std::strlen(text)) : 0, verbose);
}

aseFile_t* ASE_LoadFile(const char* fileName) {
  void* buffer = nullptr;
  unsigned int stamp = 0;
  // A missing file system is treated like a file that cannot be read, and both give a null result.
  const int length = fileSystem ? fileSystem->ReadFile(fileName, &buffer, &stamp) : -1;
  if (length < 0 || !buffer) return nullptr;
  aseFile_t* file = nullptr;
  try {
    file = ASE_ParseText(static_cast<const char*>(buffer), length, false);
  } catch (...) {
    // ParseError has already freed the half-built model, which leaves the text buffer to release
    // before the error travels on.
    fileSystem->FreeFile(buffer);
    throw;
  }
  fileSystem->FreeFile(buffer);
  file->timeStamp = static_cast<int>(stamp);
  return file;
}

// Takes null. Frames and materials came from Mem_ClearedAlloc and go back through Mem_Free, while
// objects and the file were made with new and are deleted. The lists of a mesh have to go before
// the memory that holds their pointers.
void ASE_FreeFile(aseFile_t* file) {
  if (!file) return;
  for (int i = 0; i < file->objectList.Num(); i++) {
    aseGeomObject_t* object = file->objectList[i];
    for (int j = 0; j < object->animFrames.Num(); j++) {
      FreeMesh(object->animFrames[j]);
      Mem_Free(object->animFrames[j]);
    }
    FreeMesh(&object->mesh);
    delete object;
  }
  for (int i = 0; i < file->materialList.Num(); i++) Mem_Free(file->materialList[i]);
  delete file;
}

// The ".model" text format and height fields ("flt"). Both come from map and game data, so every
// count is checked against what the file still holds before anything is allocated.
#include <cmath>
#include <cstring>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/ModelTextFile.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// The fewest characters a ".model" vertex "(0 0 0 0 0 0 0 0)" and index "0 " take.
constexpr int MIN_VERTEX_TEXT = 17;
constexpr int MIN_INDEX_TEXT = 2;

// The model's bounds from its surfaces' own, so a model away from the origin is not culled there.
void BoundSurfaces(kyRenderModelStatic* model) {
  kyBounds bounds;
  bounds.Clear();
  for (int s = 0; s < model->NumSurfaces(); s++) {
    triSurface_t* tri = model->Surface(s)->geometry;
    // Must come before AddBounds, which takes the box this call computes from the vertexes.
    R_BoundTriSurf(tri);
    bounds.AddBounds(tri->bounds);
  }
  // With no surface added the cleared box encloses nothing, so an empty model gets a zero box
  // instead.
  if (model->NumSurfaces() == 0) bounds.Zero();
  model->SetBounds(bounds);
}

// Reads one "{ material numVerts numIndexes (vertexes) indexes }" block; false with a warning.
bool ReadTextSurface(kyRenderModelStatic* model, kyLexer& src, int index) {
  kyToken token;
  if (!src.ExpectTokenString("{") || !src.ExpectAnyToken(&token)) return false;
  const kyMaterial* material = R_FindMaterial(token.c_str(), true);
  const int numVerts = src.ParseInt();
  const int numIndexes = src.ParseInt();
  // Measured after both counts are read, so it covers just the text that can still hold the
  // vertexes and indexes.
  const int remaining = src.Length() - src.GetFileOffset();
  // The error flag is tested first because a count from a failed parse means nothing. With 1000
  // characters left, at most 58 vertexes (1000 / 17) and 500 indexes (1000 / 2) pass. Indexes must
  // also come in whole triangles.
  if (src.HadError() || numVerts < 0 || numVerts > MAX_SURFACE_VERTEXES || numIndexes < 0 || numIndexes % 3 != 0 ||
      numVerts > remaining / MIN_VERTEX_TEXT || numIndexes > remaining / MIN_INDEX_TEXT) {
    common->Warning("LoadTextModel: '%s' surface %d has bad counts (%d vertexes, %d indexes)", model->Name(), index,
                    numVerts, numIndexes);
    return false;
  }
  // From here the model holds the surface, so the failure returns below free nothing themselves:
  // LoadTextModel drops it with FreeSurfaces.
  triSurface_t* tri = R_AddModelSurface(model, 0, material, numVerts, numIndexes);
  const float stScale = R_TexCoordScale(material);
  for (int i = 0; i < numVerts; i++) {
    float v[8];
    if (!src.Parse1DMatrix(8, v)) return false;
    // The eight numbers are position (0 to 2), texture coordinates (3 and 4) and normal (5 to 7).
    // The texture coordinates are scaled by a factor taken from the material, not by a fixed one.
    if (!R_PackModelVertex(tri->verts[i], v, v + 3, stScale, v + 5)) {
      common->Warning("LoadTextModel: '%s' surface %d vertex %d is not finite", model->Name(), index, i);
      return false;
    }
  }
  tri->tangentsValid = true;
  for (int i = 0; i < numIndexes; i++) {
    const int value = src.ParseInt();
    if (src.HadError()) return false;
    // Keeps every stored index within this surface's own vertexes.
    if (value < 0 || value >= numVerts) {
      common->Warning("LoadTextModel: '%s' surface %d index %d is out of range", model->Name(), index, i);
      return false;
    }
    tri->indexes[i] = static_cast<uint16_t>(value);
  }
  return src.ExpectTokenString("}");
}

// Puts four bytes together with the highest first, whatever the host's byte order: 3F 80 00 00
// gives 1.0. The casts to unsigned keep the top byte's shift out of the sign bit, and memcpy
// reinterprets the bits without breaking aliasing rules.
float BigFloat(const unsigned char* b) {
  const uint32_t u = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                     (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace

// Reads a surface count, then that many brace blocks through ReadTextSurface. Success gives all
// announced surfaces, failure none.
bool kyRenderModelStatic::LoadTextModel(const char* fileName) {
  kyModelTextFile file;
  if (!file.Load(fileName, LEXER_NO_DOLLAR_DIRECTIVES | LEXER_SOFT_ERRORS)) {
    common->Warning("Couldn't parse %s", fileName);
    return false;
  }
  // The lexer works on text owned by file, so file has to live until the last token is read.
  kyLexer& src = file.src;
  timeStamp = fileSystem ? fileSystem->GetTimestamp(fileName) : 0;
  const int numSurfaces = src.ParseInt();
  // A surface takes more than one character, so a count above the text's length cannot be true.
  if (src.HadError() || numSurfaces < 0 || numSurfaces > src.Length()) {
    src.Warning("kyRenderWorldLocal::ParseModel: bad numSurfaces");
    return false;
  }
  for (int s = 0; s < numSurfaces; s++) {
    if (!ReadTextSurface(this, src, s) || src.HadError()) {
      common->Warning("LoadTextModel: '%s' is damaged at surface %d", fileName, s);
      // Drops the surfaces read before the damaged one as well, so a failed load leaves no partial
      // model.
      FreeSurfaces();
      return false;
    }
  }
  BoundSurfaces(this);
  return true;
}

// Turns a square of big-endian floats into a mesh: reads and checks the grid, writes a grey
// preview, trims the low border, then makes one vertex per sample and two triangles per cell. A
// file of 1 to 3 bytes gives side 0 and ends at the test for an empty rectangle.
bool kyRenderModelStatic::LoadHeightField(const char* fileName) {
  void* buffer = nullptr;
  const int length = fileSystem ? fileSystem->ReadFile(fileName, &buffer) : -1;
  if (length < 1 || !buffer) {
    if (buffer) fileSystem->FreeFile(buffer);
    return false;
  }
  const int count = length / 4;
  // The side is the root rounded down, and values past the square are ignored: 108 bytes hold 27
  // values, giving a 5 by 5 grid with 2 left over.
  const int side = static_cast<int>(std::sqrt(static_cast<double>(count)));
  std::vector<float> grid(static_cast<size_t>(side) * static_cast<size_t>(side));
  float lo = 9999999.0f, hi = -9999999.0f;
  bool finite = true;
  for (size_t i = 0; i < grid.size(); i++) {
    float v = BigFloat(static_cast<const unsigned char*>(buffer) + 4 * i);
    // Replaced before the range is taken, so this marker value neither stretches the preview's
    // grey scale nor digs a pit in the mesh.
    if (v == -9999.0f) v = 0.0f;
    // Gathered over the whole grid instead of returning at once, so that the buffer is freed in
    // one place before the result is tested.
    finite &= std::isfinite(v);
    grid[i] = v;
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  fileSystem->FreeFile(buffer);
  if (!finite) {
    common->Warning("LoadHeightField: '%s' holds a height that is not finite", fileName);
    return false;
  }

  // The preview is written only under "generated/": the name comes from map data.
  kyStr preview = "generated/";
  preview += fileName;
  preview.SetFileExtension(".tga");
  // A name that fails this test only loses the picture; the mesh is still built.
  if (imageManager && side > 0 && IsSafeRelativePath(fileName)) {
    std::vector<unsigned char> pixels(grid.size() * 4);
    for (size_t i = 0; i < grid.size(); i++) {
      // Maps the lowest height to 0 and the highest to 255: with a range of 0 to 50, a height of
      // 25 gives 127. A flat field turns black instead of dividing by zero.
      float g = hi > lo ? (grid[i] - lo) / (hi - lo) * 255.0f : 0.0f;
      g = g < 0.0f ? 0.0f : (g > 255.0f ? 255.0f : g);
      pixels[4 * i + 0] = pixels[4 * i + 1] = pixels[4 * i + 2] = static_cast<unsigned char>(g);
      pixels[4 * i + 3] = 255;
    }
    imageManager->WriteTGA(preview.c_str(), pixels.data(), side, side, 4, false, false);
  }

  // Trimmed to the rectangle of every value above 1.
  auto high = [&](int r, int c) { return grid[static_cast<size_t>(r) * static_cast<size_t>(side) + static_cast<size_t>(c)] > 1.0f; };
  auto columnHigh = [&](int c) {
    for (int r = 0; r < side; r++) {
      if (high(r, c)) return true;
    }
    return false;
  };
  auto rowHigh = [&](int r) {
    for (int c = 0; c < side; c++) {
      if (high(r, c)) return true;
    }
    return false;
  };
  // Each edge moves inward until it meets a row or column with a value above 1. Lower values
  // inside the rectangle stay. If nothing is high, the first edges run to side and the last ones
  // stop at 0, which makes the width negative.
  int firstColumn = 0, lastColumn = side - 1, firstRow = 0, lastRow = side - 1;
  while (firstColumn < side && !columnHigh(firstColumn)) firstColumn++;
  while (lastColumn > 0 && !columnHigh(lastColumn)) lastColumn--;
  while (firstRow < side && !rowHigh(firstRow)) firstRow++;
  while (lastRow > 0 && !rowHigh(lastRow)) lastRow--;
  // These count cells, not samples: high columns 2 to 4 give a width of 2 and three columns of
  // vertexes. A single row or column therefore has no area and is refused below.
  const int width = lastColumn - firstColumn, height = lastRow - firstRow;
  if (width <= 0 || height <= 0) {
    common->Warning("LoadHeightField: '%s' has no grid of heights above 1", fileName);
    return false;
  }
  // The product fits an int: a length held in an int gives a side of at most 23170, whose square
  // is about 537 million.
  if ((width + 1) * (height + 1) > MAX_SURFACE_VERTEXES) {
    common->Warning("LoadHeightField: '%s' needs %d vertexes, more than %d", fileName, (width + 1) * (height + 1),
                    MAX_SURFACE_VERTEXES);
    return false;
  }

  triSurface_t* tri = R_AllocStaticTriSurf();
  R_AllocStaticTriSurfVerts(tri, (width + 1) * (height + 1));
  // Two triangles per cell take six indexes.
  R_AllocStaticTriSurfIndexes(tri, 6 * width * height);
  for (int r = 0; r <= height; r++) {
    for (int c = 0; c <= width; c++) {
      // The counters double as write positions, so the loops rely on a new surface starting at
      // zero and end with the right totals.
      kyDrawVert& v = tri->verts[tri->numVerts++];
      v = kyDrawVert{};
      // Samples stand 10 units apart, with rows running towards negative y. The height is taken
      // unscaled, from the untrimmed grid, hence the offsets by the first row and column.
      v.position.Set(c * 10.0f, -r * 10.0f,
                     grid[static_cast<size_t>(firstRow + r) * static_cast<size_t>(side) + static_cast<size_t>(firstColumn + c)]);
      // A coordinate of 1.0 is stored as 4096: with a width of 4, column 1 gets 1024. The second
      // coordinate runs the other way, from 4096 at the first row to 0 at the last.
      v.texCoord[0] = static_cast<int16_t>(static_cast<float>(c) / width * 4096.0f);
      v.texCoord[1] = static_cast<int16_t>((1.0f - static_cast<float>(r) / height) * 4096.0f);
    }
  }
  for (int r = 0; r < height; r++) {
    for (int c = 0; c < width; c++) {
      // a is the cell's first corner and d the opposite one. With a width of 2, the first cell has
      // a = 0 and d = 4, giving triangles 0 1 4 and 0 4 3.
      const int a = r * (width + 1) + c, d = (r + 1) * (width + 1) + c + 1;
      const int corners[6] = {a, a + 1, d, a, d, d - 1};
      for (int k : corners) tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(k);
    }
  }
  fastLoad = true;
  AddSurface(modelSurface_t{0, R_FindMaterial("_default", true), tri});
  FinishSurfaces(true, true, true);
  return true;
}

namespace {

// One surface-file vertex: ( x y z ) ( nx ny nz ) ( tx ty tz w ) ( s t ) ( r g b a ).
bool ReadSurfaceVertex(kyLexer& src, kyDrawVert& out) {
  float p[3], n[3], t[4], st[2], c[4];
  if (!src.Parse1DMatrix(3, p) || !src.Parse1DMatrix(3, n) || !src.Parse1DMatrix(4, t) ||
      !src.Parse1DMatrix(2, st) || !src.Parse1DMatrix(4, c)) {
    return false;
  }
  // Texture coordinates use the fixed scale 4096 here, not the material's factor as in
  // ReadTextSurface. Only the tangent's x and y are packed as numbers.
  if (!R_PackModelVertex(out, p, st, 4096.0f, n) || !R_PackInt16(t[0] * 32767.0f, out.packedTangent[0]) ||
      !R_PackInt16(t[1] * 32767.0f, out.packedTangent[1])) {
    return false;
  }
  // The tangent's z survives only as a sign, and w becomes the bitangent's sign. A tangent of (0,
  // 0.6, -0.8) with w = 1 gives a tangentSign of 0 and a bitangentSign of 2.
  out.tangentSign = t[2] > 0.0f ? 2 : 0;
  out.bitangentSign = t[3] > 0.0f ? 2 : 0;
  for (int k = 0; k < 4; k++) {
    out.color[k] = R_PackColorByte(c[k] * 255.0f);
  }
  return true;
}

}  // namespace

// Differs from LoadTextModel in that surfaces have no braces, vertexes carry tangents and colours,
// and each surface gets its position as id. An unreadable file returns false without a warning.
bool kyRenderModelStatic::LoadSurfaceFile(const char* fileName) {
  kyModelTextFile file;
  if (!file.Load(fileName, LEXER_NO_DOLLAR_DIRECTIVES | LEXER_SOFT_ERRORS | LEXER_SEPARATE_STRINGS | LEXER_PATH_NAMES)) {
    return false;
  }
  kyLexer& src = file.src;
  const int numSurfaces = src.ParseInt();
  // The fewest characters a surface entry "m 0 0" takes.
  if (src.HadError() || numSurfaces > src.Length() / 5) {
    common->Warning("LoadSurfaceFile: '%s' has a bad surface count %d", fileName, numSurfaces);
    return false;
  }
  // The fewest characters of a vertex "(0 0 0)(0 0 0)(0 0 0 0)(0 0)(0 0 0 0)" and of an index "0 ".
  constexpr int minVertexText = 38, minIndexText = 2;
  for (int s = 0; s < numSurfaces; s++) {
    kyToken token;
    // A missing material name leaves the loop with the lexer's error set; the test after the loop
    // then frees what was read.
    if (!src.ExpectAnyToken(&token)) break;
    const kyMaterial* material = R_FindMaterial(token.c_str(), true);
    const int numVerts = src.ParseInt();
    const int numIndexes = src.ParseInt();
    const int remaining = src.Length() - src.GetFileOffset();
    if (src.HadError() || numVerts < 0 || numVerts > MAX_SURFACE_VERTEXES || numIndexes < 0 || numIndexes % 3 != 0 ||
        numVerts > remaining / minVertexText || numIndexes > remaining / minIndexText) {
      common->Warning("LoadSurfaceFile: '%s' surface %d has bad counts (%d vertexes, %d indexes)", fileName, s,
                      numVerts, numIndexes);
      FreeSurfaces();
      return false;
    }
    triSurface_t* tri = R_AddModelSurface(this, s, material, numVerts, numIndexes);
    bool ok = true;
    for (int i = 0; i < numVerts && ok; i++) ok = ReadSurfaceVertex(src, tri->verts[i]);
    for (int i = 0; i < numIndexes && ok; i++) {
      const int value = src.ParseInt();
      ok = !src.HadError() && value >= 0 && value < numVerts;
      // A bad value is stored as 0, so the array never holds an index out of range even before the
      // surface is dropped.
      tri->indexes[i] = static_cast<uint16_t>(ok ? value : 0);
    }
    if (!ok || src.HadError()) {
      common->Warning("LoadSurfaceFile: '%s' surface %d is damaged", fileName, s);
      FreeSurfaces();
      return false;
    }
  }
  if (src.HadError()) {
    common->Warning("LoadSurfaceFile: '%s' is cut short", fileName);
    FreeSurfaces();
    return false;
  }
  timeStamp = fileSystem ? fileSystem->GetTimestamp(fileName) : 0;
  fastLoad = true;
  BoundSurfaces(this);
  return true;
}

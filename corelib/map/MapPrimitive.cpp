// Brushes and patches of map source files: their readers, writers, checksums and texture vectors.
#include <cmath>
#include <cstring>
#include <memory>

#include "corelib/Lib.h"
#include "corelib/map/MapFile.h"
#include "corelib/map/MapTextOut.h"
#include "corelib/math/Math.h"
#include "corelib/parse/Lexer.h"

namespace {

// The largest control grid a patch header may ask for (32 bytes a point).
const int MAX_PATCH_POINTS = 1 << 22;

// Plane through three points, the normal snapped to an axis when it lies on one.
kyPlane PlaneFromPoints(const kyVec3& p1, const kyVec3& p2, const kyVec3& p3) {
  // The normal is (p1 - p2) x (p3 - p2), so the order of the points decides which way it faces.
  // Points (1,0,16), (0,0,16), (0,1,16) give the normal (0,0,1) and d = -16, the plane z = 16.
  kyVec3 a = p1 - p2;
  kyVec3 b = p3 - p2;
  kyVec3 n = a.Cross(b);
  float length = n.Length();
  // Coincident or collinear points give a cross product of about zero length, which must not be
  // divided by.
  bool degenerate = length < 1.1920929e-7f;
  if (!degenerate) {
    float inv = 1.0f / length;
    n.x *= inv;
    n.y *= inv;
    n.z *= inv;
  }
  // A zero normal is replaced by (0,0,-1), and d stays 0 for it, so the caller still gets a plane
  // with a direction.
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
    n.z = -1.0f;
  } else if (n.y == 0.0f && n.z == 0.0f) {
    // With two components at zero the third should be exactly 1 or -1, but the division may leave
    // it a rounding step off.
    n.x = n.x > 0.0f ? 1.0f : -1.0f;
  } else if (n.x == 0.0f && n.z == 0.0f) {
    n.y = n.y > 0.0f ? 1.0f : -1.0f;
  } else if (n.x == 0.0f && n.y == 0.0f) {
    // The opposite case from here on: one component has rounded to exactly 1 or -1 while tiny
    // remainders are left in the others, which are cleared.
    n.z = n.z > 0.0f ? 1.0f : -1.0f;
  } else if (std::fabs(n.x) == 1.0f) {
    n.y = 0.0f;
    n.z = 0.0f;
  } else if (std::fabs(n.y) == 1.0f) {
    n.x = 0.0f;
    n.z = 0.0f;
  } else if (std::fabs(n.z) == 1.0f) {
    n.x = 0.0f;
    n.y = 0.0f;
  }
  float d = 0.0f;
  if (!degenerate) {
    // Worked out after the snapping, so that p2 lies on the final plane and not on the unsnapped
    // one.
    d = -(n.x * p2.x + n.y * p2.y + n.z * p2.z);
  }
  return kyPlane(n.x, n.y, n.z, d);
}

// Copies the bits, since the checksums compare exact values: the smallest change in a float shows,
// and 0 and -0 differ.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

uint32_t MaterialChecksum(const char* text) {
  uint32_t crc = 0;
  for (int i = 0; text[i]; i++) {
    // Through signed char, so that characters above 127 give the same checksum on platforms where
    // plain char is unsigned.
    int32_t c = static_cast<signed char>(text[i]);
    // The shift cycles through 0 to 3 with the position, so swapped neighbours usually change the
    // result. "ab" gives 0x61 ^ (0x62 << 1) = 0x61 ^ 0xC4 = 0xA5. The cast to unsigned comes first
    // because a negative value should not be shifted.
    crc ^= static_cast<uint32_t>(c) << (i & 3);
  }
  return crc;
}

// Fixed-point 4.12 texture coordinate, truncated toward zero and kept to 16 bits.
int16_t ToFixed(float v) {
  float scaled = v * 4096.0f;
  // Values beyond 32 bits (and NaN) have no defined conversion; they become 0.
  if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) {
    return 0;
  }
  int32_t i = static_cast<int32_t>(scaled);
  // Just the low 16 bits are kept: 1.5 becomes 6144, while 9 becomes 36864 and is stored as
  // -28672, which reads back as -7. Coordinates from -8 to just under 8 keep their value.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(i) & 0xFFFF));
}

// A parenthesised row of numbers. A lexer whose errors are only warnings lets a bad number through
// as 0; the first such error fails the row here rather than being taken silently.
bool ReadNumbers(kyLexer& src, int count, float* out) {
  // Remembered first, so that an error reported before this row does not fail it.
  bool hadError = src.HadError();
  return src.Parse1DMatrix(count, out) && (hadError || !src.HadError());
}

bool ReadMatrix2x3(kyLexer& src, float* out) {
  bool hadError = src.HadError();
  return src.Parse2DMatrix(2, 3, out) && (hadError || !src.HadError());
}

// Points in the text are in map coordinates; the result is relative to the entity origin. On
// failure p is left untouched.
bool ReadPoint(kyLexer& src, const kyVec3& origin, kyVec3& p) {
  float v[3];
  if (!ReadNumbers(src, 3, v)) {
    return false;
  }
  p.x = v[0] - origin.x;
  p.y = v[1] - origin.y;
  p.z = v[2] - origin.z;
  return true;
}

// Up to three further tokens on the line, ignored.
void SkipLineTokens(kyLexer& src) {
  kyToken token;
  for (int i = 0; i < 3; i++) {
    if (!src.ReadTokenOnLine(&token)) {
      break;
    }
  }
}

// The sides read so far; deleted unless handed over, also when the lexer raises an error.
struct kySideWorkList {
  kyList<kyMapBrushSide*> sides{16};
  ~kySideWorkList() { sides.DeleteContents(true); }
  void HandOver(kyMapBrush& brush) {
    for (int i = 0; i < sides.Num(); i++) {
      brush.sides.Append(sides[i]);
    }
    // The brush owns the sides now; clearing the list keeps the destructor from deleting them.
    sides.Clear();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Brush sides

void kyMapBrushSide::TextureVectors(kyVec4 v[2]) const {
  float n[3] = {plane.a, plane.b, plane.c};
  for (float& c : n) {
    // Rounding noise in a nearly vertical normal would otherwise give an arbitrary yaw and turn
    // the texture. This also makes -0 into 0, which matters because atan2(0, -0) is pi and not 0.
    if (std::fabs(c) < 1e-6f) {
      c = 0.0f;
    }
  }
  float yaw = std::atan2(n[1], n[0]);
  float pitch = -std::atan2(n[2], std::sqrt(n[0] * n[0] + n[1] * n[1]));
  kyVec3 axisX(-std::sin(yaw), std::cos(yaw), 0.0f);
  kyVec3 axisY(-std::sin(pitch) * std::cos(yaw), -std::sin(pitch) * std::sin(yaw), -std::cos(pitch));
  for (int k = 0; k < 2; k++) {
    v[k].x = axisX.x * textureMatrix[k][0] + axisY.x * textureMatrix[k][1];
    v[k].y = axisX.y * textureMatrix[k][0] + axisY.y * textureMatrix[k][1];
    v[k].z = axisX.z * textureMatrix[k][0] + axisY.z * textureMatrix[k][1];
    // Positions are relative to the entity origin, so its share is added to the offset: a vector
    // of (0.03125, 0, 0) with origin 64 0 0 adds 2.
    v[k].w = textureMatrix[k][2] + (origin.x * v[k].x + origin.y * v[k].y + origin.z * v[k].z);
  }
}

// ---------------------------------------------------------------------------------------------
// Brushes

kyMapBrush::kyMapBrush() : kyMapPrimitive(KIND_BRUSH), sides(4) { sides.Resize(8); }

kyMapBrush::~kyMapBrush() { sides.DeleteContents(true); }

// Entered after the primitive's "{" and its type word, and reads both closing braces. Sides
// collect in a work list and pairs in a local dictionary; the brush itself is created once the
// whole text has been accepted, so a failure leaves nothing behind.
kyMapBrush* kyMapBrush::Parse(kyLexer& src, const kyVec3& origin, bool fourNumberPlanes) {
  if (!src.ExpectTokenString("{")) {
    return nullptr;
  }
  kySideWorkList work;
  kyDict pairs;
  kyToken token;
  auto fail = []() -> kyMapBrush* { return nullptr; };
  for (;;) {
    if (!src.ReadToken(&token)) {
      src.Error("kyMapBrush::Parse: unexpected EOF");
      return fail();
    }
    if (token == "}") {
      break;
    }
    bool atEnd = false;
    // Quoted pairs may stand before a side. Each needs its value on the same line, and the loop
    // ends at the "(" that opens a side.
    while (token != "(") {
      if (token.type != TOKEN_STRING) {
        src.Error("kyMapBrush::Parse: unexpected %s, expected ( or epair key string", token.c_str());
        return fail();
      }
      kyStr key = token;
      if (!src.ReadTokenOnLine(&token) || token.type != TOKEN_STRING) {
        src.Error("kyMapBrush::Parse: expected epair value string not found");
        return fail();
      }
      pairs.Set(key.c_str(), token.c_str());
      if (!src.ReadToken(&token)) {
        src.Error("kyMapBrush::Parse: unexpected EOF");
        return fail();
      }
      // Pairs may also come last, right before the closing brace.
      if (token == "}") {
        atEnd = true;
        break;
      }
    }
    if (atEnd) {
      break;
    }
    // The row and point readers take their own opening parenthesis, so it goes back.
    src.UnreadToken(&token);
    kyMapBrushSide* side = new kyMapBrushSide();
    // Put into the work list before anything else is read, so the side is freed on each of the
    // early returns below.
    work.sides.Append(side);
    if (fourNumberPlanes) {
      float p[4];
      if (!ReadNumbers(src, 4, p)) {
        src.Error("kyMapBrush::Parse: unable to read brush side plane definition");
        return fail();
      }
      // Taken as it stands: four-number planes are already relative to the entity origin, unlike
      // the map-coordinate points of the other form.
      side->plane = kyPlane(p[0], p[1], p[2], p[3]);
    } else {
      kyVec3 pts[3];
      if (!ReadPoint(src, origin, pts[0]) || !ReadPoint(src, origin, pts[1]) || !ReadPoint(src, origin, pts[2])) {
        src.Error("kyMapBrush::Parse: unable to read brush side plane definition");
        return fail();
      }
      side->plane = PlaneFromPoints(pts[0], pts[1], pts[2]);
    }
    if (!ReadMatrix2x3(src, &side->textureMatrix[0][0])) {
      src.Error("kyMapBrush::Parse: unable to read brush side texture matrix");
      return fail();
    }
    // Needed in both forms, because TextureVectors uses it to shift the texture offsets.
    side->origin = origin;
    if (!src.ReadTokenOnLine(&token)) {
      src.Error("kyMapBrush::Parse: unable to read brush side material");
      return fail();
    }
    side->material = token;
    SkipLineTokens(src);
  }
  // The loop ended at the brace of the inner block; this one closes the primitive.
  if (!src.ExpectTokenString("}")) {
    return fail();
  }
  kyMapBrush* brush = new kyMapBrush();
  work.HandOver(*brush);
  brush->keyValues = pairs;
  return brush;
}

// There is no inner block here, so a single "}" ends both the sides and the primitive. The caller
// has put back the first "(".
kyMapBrush* kyMapBrush::ParseQ3(kyLexer& src, const kyVec3& origin) {
  kySideWorkList work;
  kyToken token;
  auto fail = []() -> kyMapBrush* { return nullptr; };
  for (;;) {
    if (src.CheckTokenString("}")) {
      break;
    }
    kyMapBrushSide* side = new kyMapBrushSide();
    work.sides.Append(side);
    kyVec3 pts[3];
    if (!ReadPoint(src, origin, pts[0]) || !ReadPoint(src, origin, pts[1]) || !ReadPoint(src, origin, pts[2])) {
      src.Error("kyMapBrush::ParseQ3: unable to read brush side plane definition");
      return fail();
    }
    side->plane = PlaneFromPoints(pts[0], pts[1], pts[2]);
    if (!src.ReadTokenOnLine(&token)) {
      src.Error("kyMapBrush::ParseQ3: unable to read brush side material");
      return fail();
    }
    // This form names materials without the leading folder: base/wall becomes textures/base/wall.
    side->material = "textures/";
    side->material += token;
    // The five numbers after the material are read to get past them and then dropped. The side
    // gets a fixed matrix instead, whose 0.03125 is 1/32, one texture repeat in 32 units.
    src.ParseInt();
    src.ParseInt();
    src.ParseInt();
    src.ParseFloat();
    src.ParseFloat();
    side->textureMatrix[0][0] = 0.03125f;
    side->textureMatrix[0][1] = 0.0f;
    side->textureMatrix[0][2] = 0.0f;
    side->textureMatrix[1][0] = 0.0f;
    side->textureMatrix[1][1] = 0.03125f;
    side->textureMatrix[1][2] = 0.0f;
    side->origin = origin;
    SkipLineTokens(src);
  }
  kyMapBrush* brush = new kyMapBrush();
  work.HandOver(*brush);
  return brush;
}

// Writes brushDef3 whichever form was read, so a brush from three-point sides comes back as
// four-number planes. These stay relative to the entity origin, as Parse expects of them.
static bool WriteBrush(const kyMapBrush& brush, kyMapTextOut& out, int primitiveIndex) {
  bool allWritten = true;
  out.Format("// primitive %d\n{\n brushDef3\n {\n", primitiveIndex);
  for (int i = 0; i < brush.keyValues.GetNumKeyVals(); i++) {
    const kyKeyValue* kv = brush.keyValues.GetKeyVal(i);
    allWritten &= out.Pair("kyMapBrush::Write", "  ", kv->GetKey().c_str(), kv->GetValue().c_str());
  }
  for (int i = 0; i < brush.sides.Num(); i++) {
    const kyMapBrushSide* s = brush.sides[i];
    out.Format("  ( %f %f %f %f ) ", s->plane.a, s->plane.b, s->plane.c, s->plane.d);
    out.Format("( ( %f %f %f ) ( %f %f %f ) ) ", s->textureMatrix[0][0], s->textureMatrix[0][1],
               s->textureMatrix[0][2], s->textureMatrix[1][0], s->textureMatrix[1][1], s->textureMatrix[1][2]);
    allWritten &= out.Material("kyMapBrush::Write", s->material.c_str());
    // Parse passes over these three numbers with SkipLineTokens.
    out.Text(" 0 0 0\n");
  }
  out.Text(" }\n}\n");
  return allWritten;
}

bool kyMapBrush::Write(kyFile* file, int primitiveIndex) const {
  kyMapTextOut out(file);
  return WriteBrush(*this, out, primitiveIndex);
}

bool kyMapBrush::WriteToString(kyStr& str, int primitiveIndex) const {
  kyMapTextOut out(str);
  return WriteBrush(*this, out, primitiveIndex);
}

// Covers planes and materials but not the texture matrix, so shifting or scaling a texture leaves
// the checksum as it was. The order of the sides does not matter.
uint32_t kyMapBrush::GeometryChecksum() const {
  uint32_t crc = 0;
  for (int i = 0; i < sides.Num(); i++) {
    const kyMapBrushSide* s = sides[i];
    crc ^= FloatBits(s->plane.a) ^ FloatBits(s->plane.b) ^ FloatBits(s->plane.c) ^ FloatBits(s->plane.d);
    crc ^= MaterialChecksum(s->material.c_str());
  }
  return crc;
}

// ---------------------------------------------------------------------------------------------
// Patches

kyMapPatch::kyMapPatch(int maxPatchWidth, int maxPatchHeight)
    : kyMapPrimitive(KIND_PATCH), kySurface_Patch(maxPatchWidth, maxPatchHeight) {}

kyMapPatch::~kyMapPatch() {}

// Entered after the type word, like the brush reader, and reads both closing braces. Points are
// stored relative to the entity origin, which WritePatch adds back.
kyMapPatch* kyMapPatch::Parse(kyLexer& src, const kyVec3& origin, bool sevenNumberHeader) {
  if (!src.ExpectTokenString("{")) {
    return nullptr;
  }
  kyToken material;
  if (!src.ReadToken(&material)) {
    src.Error("kyMapPatch::Parse: unexpected EOF");
    return nullptr;
  }
  float info[7];
  int count = sevenNumberHeader ? 7 : 5;
  if (!ReadNumbers(src, count, info)) {
    src.Error(sevenNumberHeader ? "kyMapPatch::Parse: unable to Parse patchDef3 info"
                                : "kyMapPatch::Parse: unable to parse patchDef2 info");
    return nullptr;
  }
  // The header decides the allocation: sizes that cannot be held are refused before any is made.
  double w = std::trunc(static_cast<double>(info[0]));
  double h = std::trunc(static_cast<double>(info[1]));
  // Written as a negated condition so that a NaN is refused too. The product is taken in doubles,
  // where it cannot overflow: 2048 x 2048 = 4194304 just fits, 2049 x 2048 does not.
  if (!(w >= 1.0 && h >= 1.0 && w * h <= static_cast<double>(MAX_PATCH_POINTS))) {
    src.Error("kyMapPatch::Parse: bad patch size %g x %g", w, h);
    return nullptr;
  }
  int width = static_cast<int>(w);
  int height = static_cast<int>(h);
  // Held so that an error raised by the lexer does not leak it.
  std::unique_ptr<kyMapPatch> patch(new kyMapPatch(width, height));
  // The constructor was given the largest size; this sets the current one. It has to come before
  // Point is used, whose index depends on width.
  patch->SetSize(width, height);
  patch->material = material;
  if (sevenNumberHeader) {
    double hs = static_cast<double>(info[2]);
    double vs = static_cast<double>(info[3]);
    // Converting a double outside the int range is undefined, so such a count becomes 0.
    patch->horizontalSubdivisions = (hs > -2147483648.0 && hs < 2147483648.0) ? static_cast<int>(hs) : 0;
    patch->verticalSubdivisions = (vs > -2147483648.0 && vs < 2147483648.0) ? static_cast<int>(vs) : 0;
    patch->subdivisionsFixed = true;
  }
  auto fail = []() -> kyMapPatch* { return nullptr; };
  if (!src.ExpectTokenString("(")) {
    src.Error("kyMapPatch::Parse: bad patch vertex data");
    return fail();
  }
  // A parenthesised row in the text runs along the height: a patch 3 wide and 5 high has three
  // rows of five points. In memory the neighbours run along the width, so point (1, 2) is vertex 1
  // + 2 * 3 = 7.
  for (int i = 0; i < width; i++) {
    if (!src.ExpectTokenString("(")) {
      src.Error("kyMapPatch::Parse: bad vertex row data");
      return fail();
    }
    for (int j = 0; j < height; j++) {
      float v[5];
      if (!ReadNumbers(src, 5, v)) {
        src.Error("kyMapPatch::Parse: bad vertex column data");
        return fail();
      }
      kyDrawVert& vert = patch->Point(i, j);
      vert.position.x = v[0] - origin.x;
      vert.position.y = v[1] - origin.y;
      vert.position.z = v[2] - origin.z;
      vert.texCoord[0] = ToFixed(v[3]);
      vert.texCoord[1] = ToFixed(v[4]);
    }
    if (!src.ExpectTokenString(")")) {
      src.Error("kyMapPatch::Parse: unable to parse patch control points");
      return fail();
    }
  }
  if (!src.ExpectTokenString(")")) {
    src.Error("kyMapPatch::Parse: unable to parse patch control points, no closure");
    return fail();
  }
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Error("kyMapPatch::Parse: unexpected EOF");
    return fail();
  }
  // Reads one token ahead to see whether another pair follows; the token that ends the loop is put
  // back for the brace checks.
  while (token.type == TOKEN_STRING) {
    kyStr key = token;
    if (!src.ReadTokenOnLine(&token) || token.type != TOKEN_STRING) {
      src.Error("kyMapPatch::Parse: expected epair value string not found");
      return fail();
    }
    patch->keyValues.Set(key.c_str(), token.c_str());
    if (!src.ReadToken(&token)) {
      src.Error("kyMapPatch::Parse: unexpected EOF");
      return fail();
    }
  }
  src.UnreadToken(&token);
  if (!src.ExpectTokenString("}") || !src.ExpectTokenString("}")) {
    src.Error("kyMapPatch::Parse: unable to parse patch control points, no closure");
    return fail();
  }
  return patch.release();
}

static bool WritePatch(const kyMapPatch& patch, kyMapTextOut& out, int primitiveIndex, const kyVec3& origin) {
  // The type word and the header length must agree, since ParsePrimitive chooses seven or five
  // numbers from the word alone.
  if (patch.subdivisionsFixed) {
    out.Format("// primitive %d\n{\n patchDef3\n {\n", primitiveIndex);
  } else {
    out.Format("// primitive %d\n{\n patchDef2\n {\n", primitiveIndex);
  }
  bool allWritten = true;
  out.Text("  ");
  allWritten &= out.Material("kyMapPatch::Write", patch.material.c_str());
  out.Text("\n");
  if (patch.subdivisionsFixed) {
    out.Format("  ( %d %d %d %d 0 0 0 )\n", patch.GetWidth(), patch.GetHeight(), patch.horizontalSubdivisions,
               patch.verticalSubdivisions);
  } else {
    out.Format("  ( %d %d 0 0 0 )\n", patch.GetWidth(), patch.GetHeight());
  }
  out.Text("  (\n");
  // Same nesting as in Parse, width outside and height inside; swapping them would transpose the
  // patch when it is read again.
  for (int i = 0; i < patch.GetWidth(); i++) {
    out.Text("   ( ");
    for (int j = 0; j < patch.GetHeight(); j++) {
      const kyDrawVert& v = patch.Point(i, j);
      // Undoes what Parse did: the origin is added back and the fixed-point coordinates are
      // divided by 4096, so 6144 is written as 1.5.
      out.Format(" ( %f %f %f %f %f )", v.position.x + origin.x, v.position.y + origin.y, v.position.z + origin.z,
                 v.texCoord[0] * (1.0f / 4096.0f), v.texCoord[1] * (1.0f / 4096.0f));
    }
    out.Text(" )\n");
  }
  out.Text("  )\n");
  for (int i = 0; i < patch.keyValues.GetNumKeyVals(); i++) {
    const kyKeyValue* kv = patch.keyValues.GetKeyVal(i);
    allWritten &= out.Pair("kyMapPatch::Write", "  ", kv->GetKey().c_str(), kv->GetValue().c_str());
  }
  out.Text(" }\n}\n");
  return allWritten;
}

bool kyMapPatch::Write(kyFile* file, int primitiveIndex, const kyVec3& origin) const {
  kyMapTextOut out(file);
  return WritePatch(*this, out, primitiveIndex, origin);
}

bool kyMapPatch::WriteToString(kyStr& str, int primitiveIndex, const kyVec3& origin) const {
  kyMapTextOut out(str);
  return WritePatch(*this, out, primitiveIndex, origin);
}

// Covers subdivision counts, control point positions and the material; texture coordinates and
// pairs are left out. The counts stay 0 for a patch read with a five-number header.
uint32_t kyMapPatch::GeometryChecksum() const {
  uint32_t crc = static_cast<uint32_t>(horizontalSubdivisions ^ verticalSubdivisions);
  for (int i = 0; i < width; i++) {
    for (int j = 0; j < height; j++) {
      const kyDrawVert& v = Point(i, j);
      crc ^= FloatBits(v.position.x) ^ FloatBits(v.position.y) ^ FloatBits(v.position.z);
    }
  }
  crc ^= MaterialChecksum(material.c_str());
  return crc;
}

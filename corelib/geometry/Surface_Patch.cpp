// Sizing of a patch surface's control grid.
#include "corelib/geometry/Surface_Patch.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/geometry/PackedUnit.h"
#include "corelib/host/Common.h"

// Turns a grid of quadratic patch control points into an indexed triangle surface. Subdivision
// either splits the grid where it is too curved or too long, or samples it at fixed counts, then
// drops nearly straight columns and rows and builds triangles. The vertices have two layouts:
// packed, with rows width apart, and expanded, with rows maxWidth apart so that the grid can
// change size in place. Expand and Collapse switch between them and must alternate, and
// BuildTriangles expects the packed layout.
kySurface_Patch::kySurface_Patch() = default;

kySurface_Patch::kySurface_Patch(int maxPatchWidth, int maxPatchHeight) : maxWidth(maxPatchWidth), maxHeight(maxPatchHeight) {
  // The product is formed in 64 bits so that large limits cannot overflow; sizes that are not
  // positive or exceed the int range allocate nothing.
  int64_t count = static_cast<int64_t>(maxPatchWidth) * maxPatchHeight;
  if (maxPatchWidth > 0 && maxPatchHeight > 0 && count <= 0x7FFFFFFF) {
    verts.SetNum(static_cast<int>(count));
  }
}

kySurface_Patch::~kySurface_Patch() {}

void kySurface_Patch::SetSize(int patchWidth, int patchHeight) {
  if (patchWidth < 1 || patchWidth > maxWidth) {
    kyLib::common->FatalError("kySurface_Patch::SetSize: invalid patchWidth");
  }
  if (patchHeight < 1 || patchHeight > maxHeight) {
    kyLib::common->FatalError("kySurface_Patch::SetSize: invalid patchHeight");
  }
  width = patchWidth;
  height = patchHeight;
  verts.SetNum(width * height);
}

kyVec3 kySurface_Patch::UnpackNormal(const kyDrawVert& v) { return kyPackedUnit::Unpack(v.packedNormal, v.normalSign); }

void kySurface_Patch::PackNormal(kyDrawVert& v, const kyVec3& n) { kyPackedUnit::Pack(n, v.packedNormal, v.normalSign); }

void kySurface_Patch::Expand() {
  if (expanded) {
    kyLib::common->FatalError("kySurface_Patch::Expand: patch alread expanded");
  }
  expanded = true;
  verts.SetNum(maxWidth * maxHeight);
  if (width != maxWidth) {
    // Rows move outwards within one array, so the copy runs from the last vertex back. With width
    // 3 and maxWidth 5, vertex (0,1) goes from slot 3 to 5, which (2,1) has already left for slot
    // 7; a forward copy would overwrite it first.
    for (int y = height - 1; y >= 0; y--) {
      for (int x = width - 1; x >= 0; x--) {
        verts[x + y * maxWidth] = verts[x + y * width];
      }
    }
  }
}

void kySurface_Patch::Collapse() {
  if (!expanded) {
    kyLib::common->FatalError("kySurface_Patch::Collapse: patch not expanded");
  }
  expanded = false;
  if (width != maxWidth) {
    // Rows move inwards here, so the copy runs forward, and the list is cut only afterwards
    // because the later rows still lie beyond width * height.
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        verts[x + y * width] = verts[x + y * maxWidth];
      }
    }
  }
  verts.SetNum(width * height);
}

// Widens the spacing of an already expanded grid, copying backwards for the same reason as Expand.
// The old maxima give the source positions, so they are replaced only after the copy.
void kySurface_Patch::GrowExpanded(int newHeight, int newWidth) {
  if (maxHeight >= newHeight && maxWidth >= newWidth) return;
  if (newHeight * newWidth > maxHeight * maxWidth) {
    verts.SetNum(newHeight * newWidth);
  }
  for (int y = maxHeight - 1; y >= 0; y--) {
    for (int x = maxWidth - 1; x >= 0; x--) {
      verts[x + y * newWidth] = verts[x + y * maxWidth];
    }
  }
  maxHeight = newHeight;
  maxWidth = newWidth;
}

kyDrawVert kySurface_Patch::MidVertex(const kyDrawVert& a, const kyDrawVert& b) {
  // Starting from a copy of a means that fields not averaged below keep a's values.
  kyDrawVert m = a;
  m.position = (a.position + b.position) * 0.5f;
  kyVec3 n = (UnpackNormal(a) + UnpackNormal(b)) * 0.5f;
  // The average of two differing unit normals is shorter than 1, and PackNormal stores its input
  // unscaled.
  n.Normalize();
  PackNormal(m, n);
  // The cast drops the fraction: coordinates 3 and 4 average to 3.
  m.texCoord[0] = static_cast<int16_t>((static_cast<float>(a.texCoord[0]) + b.texCoord[0]) * 0.5f);
  m.texCoord[1] = static_cast<int16_t>((static_cast<float>(a.texCoord[1]) + b.texCoord[1]) * 0.5f);
  return m;
}

// Evaluates a biquadratic patch at (u, v). ctrl is ordered by column, three rows in each, so u
// runs along the width and v along the height. Position, normal and texture coordinates are
// blended alike as eight floats.
kyDrawVert kySurface_Patch::SamplePoint(const kyDrawVert ctrl[9], float u, float v) {
  float ch[9][8];
  for (int i = 0; i < 9; i++) {
    const kyVec3 n = UnpackNormal(ctrl[i]);
    const float c[8] = {ctrl[i].position.x, ctrl[i].position.y, ctrl[i].position.z, n.x, n.y, n.z,
                        static_cast<float>(ctrl[i].texCoord[0]), static_cast<float>(ctrl[i].texCoord[1])};
    std::memcpy(ch[i], c, sizeof(c));
  }
  // Quadratic Bezier through a and c, pulled towards b: values 0, 4, 0 at t = 0.5 give 0 + 4 - 2 =
  // 2.
  auto Q = [](float a, float b, float c, float t) { return a + t * (2.0f * b - 2.0f * a) + t * t * (a - 2.0f * b + c); };
  float out[8];
  for (int j = 0; j < 8; j++) {
    float r[3];
    for (int k = 0; k < 3; k++) r[k] = Q(ch[k][j], ch[3 + k][j], ch[6 + k][j], u);
    out[j] = Q(r[0], r[1], r[2], v);
  }
  kyDrawVert res;
  // Fields that are not sampled end up zero, unlike in MidVertex, which carries them over.
  std::memset(&res, 0, sizeof(res));
  res.position = kyVec3(out[0], out[1], out[2]);
  kyVec3 n(out[3], out[4], out[5]);
  n.Normalize();
  PackNormal(res, n);
  res.texCoord[0] = static_cast<int16_t>(out[6]);
  res.texCoord[1] = static_cast<int16_t>(out[7]);
  return res;
}

void kySurface_Patch::SampleSubPatch(const kyDrawVert ctrl[9], int baseColumn, int baseRow, int outWidth, int horzSub,
                                     int vertSub, kyDrawVert* outVerts) {
  // Both ends are included, so neighbouring sub-patches write their common border twice, the later
  // one staying. The counts must be at least 1, as they divide below.
  for (int i = 0; i <= horzSub; i++) {
    for (int j = 0; j <= vertSub; j++) {
      outVerts[(baseColumn + i) + (baseRow + j) * outWidth] =
          SamplePoint(ctrl, static_cast<float>(i) / static_cast<float>(horzSub),
                      static_cast<float>(j) / static_cast<float>(vertSub));
    }
  }
}

// Gives a flat grid one common normal; otherwise averages the normals of the wedges around a
// vertex. Only positions are read, and the result is written into the packed normals.
void kySurface_Patch::ComputeNormals() {
  const int w = width, h = height;
  if (w < 1 || h < 1) return;
  auto P = [&](int x, int y) -> const kyVec3& { return At(x, y).position; };
  const kyVec3 e0 = P(w - 1, 0) - P(0, 0);
  const kyVec3 e1 = P(w - 1, h - 1) - P(0, 0);
  const kyVec3 e2 = P(0, h - 1) - P(0, 0);
  kyVec3 n = e0.Cross(e1);
  // Coinciding or collinear corners make a cross product vanish, so other corner pairs are tried.
  // If none gives a normal, the general path below handles the grid.
  if (n.LengthSqr() == 0.0f) n = e0.Cross(e2);
  if (n.LengthSqr() == 0.0f) n = e1.Cross(e2);
  if (n.Length() >= kyMath::FLT_EPS) {
    n.Normalize();
    const float d = n * P(0, 0);
    bool planar = true;
    for (int i = 1; i < w * h && planar; i++) {
      // n has unit length here, so this is the distance from the plane, with 0.1 units allowed.
      if (kyMath::Fabs(n * At(i % w, i / w).position - d) > 0.1f) planar = false;
    }
    if (planar) {
      for (int i = 0; i < w * h; i++) PackNormal(At(i % w, i / w), n);
      return;
    }
  }
  // A grid counts as closed in a direction when its opposite borders lie within 1 unit of each
  // other along their whole length.
  bool wrapWidth = true, wrapHeight = true;
  for (int y = 0; y < h; y++) {
    if ((P(0, y) - P(w - 1, y)).LengthSqr() > 1.0f) wrapWidth = false;
  }
  for (int x = 0; x < w; x++) {
    if ((P(x, 0) - P(x, h - 1)).LengthSqr() > 1.0f) wrapHeight = false;
  }
  // Listed in rotational order, so entries k and k + 1, wrapping from 7 to 0, bound one wedge
  // around the vertex.
  static const int dirs[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
  std::vector<kyVec3> normals(static_cast<size_t>(w * h));
  for (int x = 0; x < w; x++) {
    for (int y = 0; y < h; y++) {
      const kyVec3 base = P(x, y);
      kyVec3 around[8];
      bool good[8];
      for (int k = 0; k < 8; k++) {
        good[k] = false;
        // Looks up to three steps out, because nearer grid points may coincide with this one and
        // give no direction.
        for (int s = 1; s <= 3; s++) {
          int nx = x + s * dirs[k][0], ny = y + s * dirs[k][1];
          if (wrapWidth && w > 1) {
            if (nx < 0) {
              // The first and last columns are the same place on a closed grid, so the wrap is w -
              // 1: with w = 5, column -1 becomes 3 and column 5 becomes 1.
              nx += w - 1;
            } else if (nx >= w) {
              nx -= w - 1;
            }
          }
          if (wrapHeight && h > 1) {
            if (ny < 0) {
              ny += h - 1;
            } else if (ny >= h) {
              ny -= h - 1;
            }
          }
          if (nx < 0 || nx >= w || ny < 0 || ny >= h) break;
          kyVec3 t = P(nx, ny) - base;
          const float len = t.Length();
          if (len >= kyMath::FLT_EPS) {
            around[k] = t * (1.0f / len);
            good[k] = true;
            break;
          }
        }
      }
      kyVec3 sum(0, 0, 0);
      for (int k = 0; k < 8; k++) {
        // A wedge needs both of its sides; a corner of an open grid has at most two. Scaling the
        // cross product to unit length gives narrow and wide wedges equal weight.
        if (!good[k] || !good[(k + 1) % 8]) continue;
        kyVec3 c = around[(k + 1) % 8].Cross(around[k]);
        const float len = c.Length();
        if (len >= kyMath::FLT_EPS) sum += c * (1.0f / len);
      }
      sum.Normalize();
      normals[static_cast<size_t>(x + y * w)] = sum;
    }
  }
  for (int x = 0; x < w; x++) {
    for (int y = 0; y < h; y++) PackNormal(At(x, y), normals[static_cast<size_t>(x + y * w)]);
  }
}

void kySurface_Patch::BuildTriangles() {
  indexes.SetNum(0);
  if (width < 2 || height < 2) {
    GenerateEdgeIndexes();
    return;
  }
  indexes.SetNum((width - 1) * (height - 1) * 6);
  int n = 0;
  for (int x = 0; x < width - 1; x++) {
    for (int y = 0; y < height - 1; y++) {
      const int c = x + y * width;
      // Splits a cell along the diagonal from c; with width 3, cell 0 gives 0, 4, 1 and 0, 3, 4.
      // This winding makes the triangle planes face the same way as ComputeNormals.
      const int tri[6] = {c, c + width + 1, c + 1, c, c + width, c + width + 1};
      for (int k = 0; k < 6; k++) indexes[n++] = static_cast<uint16_t>(tri[k]);
    }
  }
  GenerateEdgeIndexes();
}

// Moves the odd control points onto the curve, while even ones already lie on it. Nested midpoints
// weigh the neighbours 1/4 each and the point 1/2, so 0, 4, 0 puts the middle at 2. It depends on
// odd and even positions, so it must run before columns or rows are removed.
void kySurface_Patch::ProjectOntoCurve() {
  for (int x = 0; x < width; x++) {
    for (int y = 1; y < height - 1; y += 2) {
      kyDrawVert& v = At(x, y);
      v = MidVertex(MidVertex(v, At(x, y + 1)), MidVertex(v, At(x, y - 1)));
    }
  }
  for (int y = 0; y < height; y++) {
    for (int x = 1; x < width - 1; x += 2) {
      kyDrawVert& v = At(x, y);
      v = MidVertex(MidVertex(v, At(x + 1, y)), MidVertex(v, At(x - 1, y)));
    }
  }
}

namespace {

float LineDistSqr(const kyVec3& a, const kyVec3& b, const kyVec3& p) {
  kyVec3 dir = b - a;
  dir.Normalize();
  // Projects onto the endless line through a and b, not just the stretch between them.
  const kyVec3 proj = a + dir * ((p - a) * dir);
  return (p - proj).LengthSqr();
}

}  // namespace

// Drops inner columns, then rows, whose points all lie within 0.2 units of the line between their
// neighbours. Both callers run it between Expand and Collapse, so the row spacing stays maxWidth
// while width shrinks.
void kySurface_Patch::RemoveStraightColumnsAndRows() {
  const float limit = 0.2f * 0.2f;
  for (int x = 1; x < width - 1;) {
    float maxDist = 0.0f;
    for (int y = 0; y < height; y++) {
      const float d = LineDistSqr(At(x - 1, y).position, At(x + 1, y).position, At(x, y).position);
      if (d > maxDist) maxDist = d;
    }
    if (maxDist < limit) {
      // x stays put after a removal, since the next column slides into this place and must be
      // tested in turn.
      width--;
      for (int y = 0; y < height; y++) {
        for (int i = x; i < width; i++) At(i, y) = At(i + 1, y);
      }
    } else {
      x++;
    }
  }
  for (int y = 1; y < height - 1;) {
    float maxDist = 0.0f;
    for (int x = 0; x < width; x++) {
      const float d = LineDistSqr(At(x, y - 1).position, At(x, y + 1).position, At(x, y).position);
      if (d > maxDist) maxDist = d;
    }
    if (maxDist < limit) {
      height--;
      for (int j = y; j < height; j++) {
        for (int x = 0; x < width; x++) At(x, j) = At(x, j + 1);
      }
    } else {
      y++;
    }
  }
}

// Grids past this many vertices cannot be indexed by the 16-bit index list; subdivision stops there.
static const int MAX_PATCH_VERTS = 65536;

void kySurface_Patch::SubdivideByTolerance(float maxHorizontalError, float maxVerticalError, float maxLength,
                                           bool genNormals) {
  // Normals come from the control grid first, because the splits below interpolate them.
  if (genNormals) ComputeNormals();
  const float hErr = maxHorizontalError * maxHorizontalError;
  const float vErr = maxVerticalError * maxVerticalError;
  const float lenSqr = maxLength * maxLength;
  Expand();
  auto needsSplit = [&](const kyVec3& v0, const kyVec3& v1, const kyVec3& v2, float err) {
    // A maxLength of 0 or less switches the length limit off.
    if (maxLength > 0.0f && ((v1 - v0).LengthSqr() > lenSqr || (v2 - v1).LengthSqr() > lenSqr)) return true;
    // This is the curve's midpoint, and its distance from the control point is the error: 0, 4, 0
    // gives 2, so a tolerance below 2 splits. Both sides of the comparison are squared.
    const kyVec3 mid = (v0 + v1 * 2.0f + v2) * 0.25f;
    return (v1 - mid).LengthSqr() > err;
  };
  for (int x = 0; x + 2 < width;) {
    bool split = false;
    for (int y = 0; y < height && !split; y++) {
      split = needsSplit(At(x, y).position, At(x + 1, y).position, At(x + 2, y).position, hErr);
    }
    // x does not advance after a split, so the left half is tested again until it passes or the
    // vertex limit stops it.
    if (split && (width + 2) * height <= MAX_PATCH_VERTS) {
      if (width + 2 >= maxWidth) GrowExpanded(maxHeight, maxWidth + 4);
      const int oldWidth = width;
      width += 2;
      for (int y = 0; y < height; y++) {
        // Copies, not references, as the shift and the writes below overwrite these slots.
        const kyDrawVert v0 = At(x, y), v1 = At(x + 1, y), v2 = At(x + 2, y);
        const kyDrawVert l = MidVertex(v0, v1), r = MidVertex(v1, v2), m = MidVertex(l, r);
        // Opens a gap of two from the far end back, then 0, 4, 0 becomes 0, 2, 2, 2, 0: two
        // control triples sharing the middle point and describing the same curve.
        for (int i = oldWidth - 1; i >= x + 2; i--) At(i + 2, y) = At(i, y);
        At(x + 1, y) = l;
        At(x + 2, y) = m;
        At(x + 3, y) = r;
      }
    } else {
      x += 2;
    }
  }
  for (int y = 0; y + 2 < height;) {
    bool split = false;
    for (int x = 0; x < width && !split; x++) {
      split = needsSplit(At(x, y).position, At(x, y + 1).position, At(x, y + 2).position, vErr);
    }
    if (split && width * (height + 2) <= MAX_PATCH_VERTS) {
      if (height + 2 >= maxHeight) GrowExpanded(maxHeight + 4, maxWidth);
      const int oldHeight = height;
      height += 2;
      for (int x = 0; x < width; x++) {
        const kyDrawVert v0 = At(x, y), v1 = At(x, y + 1), v2 = At(x, y + 2);
        const kyDrawVert l = MidVertex(v0, v1), r = MidVertex(v1, v2), m = MidVertex(l, r);
        for (int j = oldHeight - 1; j >= y + 2; j--) At(x, j + 2) = At(x, j);
        At(x, y + 1) = l;
        At(x, y + 2) = m;
        At(x, y + 3) = r;
      }
    } else {
      y += 2;
    }
  }
  // The order matters: projection needs the untouched grid, removal needs the points on the curve,
  // and the triangles need packed rows.
  ProjectOntoCurve();
  RemoveStraightColumnsAndRows();
  Collapse();
  BuildTriangles();
}

void kySurface_Patch::SubdivideByCount(int horizontalSubdivisions, int verticalSubdivisions, bool genNormals,
                                       bool removeLinear) {
  // Counts below 1 or grids without a sub-patch have nothing to sample.
  if (horizontalSubdivisions < 1 || verticalSubdivisions < 1 || width < 3 || height < 3) return;
  // Sub-patches share borders, hence the single + 1: width 5 holds two, and 4 subdivisions give 9
  // columns. Too large a result returns before anything is changed.
  const int64_t outWidth = int64_t(horizontalSubdivisions) * ((width - 1) / 2) + 1;
  const int64_t outHeight = int64_t(verticalSubdivisions) * ((height - 1) / 2) + 1;
  if (outWidth * outHeight > MAX_PATCH_VERTS) return;
  const int ow = static_cast<int>(outWidth), oh = static_cast<int>(outHeight);
  // Samples go to a separate grid because verts still holds the control points being read.
  std::vector<kyDrawVert> grid(static_cast<size_t>(ow * oh));
  if (genNormals) ComputeNormals();
  for (int x = 0; x + 2 < width; x += 2) {
    for (int y = 0; y + 2 < height; y += 2) {
      kyDrawVert ctrl[9];
      for (int i = 0; i < 3; i++) {
        for (int k = 0; k < 3; k++) ctrl[3 * i + k] = At(x + i, y + k);
      }
      SampleSubPatch(ctrl, (x / 2) * horizontalSubdivisions, (y / 2) * verticalSubdivisions, ow,
                     horizontalSubdivisions, verticalSubdivisions, grid.data());
    }
  }
  verts.SetNum(ow * oh);
  for (int i = 0; i < ow * oh; i++) verts[i] = grid[static_cast<size_t>(i)];
  // The limits shrink to the sampled size, so the Expand below moves nothing and only marks the
  // layout for the removal step.
  width = maxWidth = ow;
  height = maxHeight = oh;
  expanded = false;
  if (removeLinear) {
    Expand();
    RemoveStraightColumnsAndRows();
    Collapse();
  }
  BuildTriangles();
}

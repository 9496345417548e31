// Ray queries through a triangle grid with Plücker-coordinate edge sides computed once per edge.
#include "corelib/geometry/Surface_Traceable.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/geometry/PackedUnit.h"
#include "corelib/math/Math.h"
#include "corelib/simd/SIMD.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Finds where a ray meets a triangle surface and interpolates a vertex there. BuildTraceData
// prepares edges, bounds, triangle planes and a grid of triangle lists, and must run again after
// the triangles change. RayIntersection then marches through the grid in small steps and tests the
// triangles of each cell it enters, working out the ray's side of an edge once for all triangles
// that share it. Cells and triangles are stamped with a query number kept in the surface, so one
// surface serves one query at a time.
constexpr int MARCH_STEPS = 1000;
// Each step is this part of the march length times dir, so 1000 steps reach just under twice that
// length.
constexpr float MARCH_STEP_FRACTION = 0.002f;
// Edge-side bit arrays up to this many words live on the stack (8 KB each); larger surfaces use the heap.
constexpr int STACK_EDGE_WORDS = 2048;
using kyPackedUnit::TruncClamp;

void PackUnit(kyVec3 v, int16_t xy[2], uint8_t& sign) {
  v.Normalize();
  kyPackedUnit::Pack(v, xy, sign);
}

#if !defined(__SSE2__)
float TwiceArea(const kyVec3& a, const kyVec3& b, const kyVec3& c) { return (b - a).Cross(c - a).Length(); }
#endif

kySIMDProcessor* Processor() {
  // The processor is set up on first use, so callers need no start-up order.
  if (!kySIMD::activeProcessor) kySIMD::Init();
  return kySIMD::activeProcessor;
}

}  // namespace

// Each weight is the area of the triangle that p forms with the other two corners, divided by the
// whole area. For (0,0,0), (4,0,0), (0,4,0) and p = (1,1,0) the doubled areas are 16, 8, 4 and 4,
// giving 0.5, 0.25 and 0.25. Areas carry no sign, so the weights sum to 1 only for a point inside,
// and the triangle must have an area.
void TriangleAreaWeights(const kyVec3& p0, const kyVec3& p1, const kyVec3& p2, const kyVec3& p, float weights[3]) {
#if defined(__SSE2__)
  // The four doubled areas side by side, each lane with TwiceArea's operations: (b - a) x (c - a)
  // and its length, for (p0, p1, p2), (p, p1, p2), (p0, p, p2) and (p0, p1, p).
  const __m128 ax = _mm_set_ps(p0.x, p0.x, p.x, p0.x), ay = _mm_set_ps(p0.y, p0.y, p.y, p0.y),
               az = _mm_set_ps(p0.z, p0.z, p.z, p0.z);
  // _mm_set_ps takes the highest lane first, so the last argument of each call belongs to the
  // whole triangle in lane 0.
  const __m128 bx = _mm_set_ps(p1.x, p.x, p1.x, p1.x), by = _mm_set_ps(p1.y, p.y, p1.y, p1.y),
               bz = _mm_set_ps(p1.z, p.z, p1.z, p1.z);
  const __m128 cx = _mm_set_ps(p.x, p2.x, p2.x, p2.x), cy = _mm_set_ps(p.y, p2.y, p2.y, p2.y),
               cz = _mm_set_ps(p.z, p2.z, p2.z, p2.z);
  const __m128 ux = _mm_sub_ps(bx, ax), uy = _mm_sub_ps(by, ay), uz = _mm_sub_ps(bz, az);
  const __m128 vx = _mm_sub_ps(cx, ax), vy = _mm_sub_ps(cy, ay), vz = _mm_sub_ps(cz, az);
  const __m128 nx = _mm_sub_ps(_mm_mul_ps(uy, vz), _mm_mul_ps(uz, vy));
  const __m128 ny = _mm_sub_ps(_mm_mul_ps(uz, vx), _mm_mul_ps(ux, vz));
  const __m128 nz = _mm_sub_ps(_mm_mul_ps(ux, vy), _mm_mul_ps(uy, vx));
  const __m128 len =
      _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
  alignas(16) float area[4];
  _mm_store_ps(area, len);
  const float inv = 1.0f / area[0];
  weights[0] = area[1] * inv;
  weights[1] = area[2] * inv;
  weights[2] = area[3] * inv;
#else
  const float inv = 1.0f / TwiceArea(p0, p1, p2);
  weights[0] = TwiceArea(p, p1, p2) * inv;
  weights[1] = TwiceArea(p0, p, p2) * inv;
  weights[2] = TwiceArea(p0, p1, p) * inv;
#endif
}

// Blends the three vertices by weight, but takes the position from p as given. The result is built
// in a local and stored last, so out may be one of the three inputs.
void InterpolateDrawVert(const kyDrawVert& v0, const kyDrawVert& v1, const kyDrawVert& v2, const kyVec3& p,
                         const float w[3], kyDrawVert& out) {
  const kyDrawVert* v[3] = {&v0, &v1, &v2};
  kyDrawVert r;
  std::memset(&r, 0, sizeof(r));
  r.position = p;
  for (int k = 0; k < 2; k++) {
    const float st = w[0] * v0.texCoord[k] + w[1] * v1.texCoord[k] + w[2] * v2.texCoord[k];
    r.texCoord[k] = TruncClamp<int16_t>(st, -32768.0f, 32767.0f);
  }
  kyVec3 normal(0.0f, 0.0f, 0.0f), tangent(0.0f, 0.0f, 0.0f);
  float third = 0.0f;
#if defined(__SSE2__)
  // The six unpacks side by side, each lane with the scalar unpack's operations: per vertex the
  // lanes are the normal's x, y and the tangent's x, y (adjacent in the vertex).
  __m128 accN = _mm_setzero_ps(), accT = _mm_setzero_ps();
  // The second constant is 32767 squared as a float, since the squares are summed before they are
  // scaled.
  const __m128 scale = _mm_set1_ps(32767.0f), squared = _mm_set1_ps(1073676288.0f), one = _mm_set1_ps(1.0f);
  for (int i = 0; i < 3; i++) {
    // One 8-byte load takes packedNormal and the packedTangent behind it, so these two must stay
    // adjacent and in this order.
    const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v[i]->packedNormal));
    // Doubling each 16-bit value and shifting right by 16 extends its sign to 32 bits.
    const __m128 q = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16));
    const __m128 unit = _mm_div_ps(q, scale);
    const __m128 sq = _mm_mul_ps(q, q);
    // x * x + y * y in lanes 0 and 2.
    const __m128 sum = _mm_add_ps(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128 rad = _mm_sub_ps(one, _mm_div_ps(sum, squared));
    // Rounded x and y can be slightly longer than 1; the mask then gives z = 0 instead of the NaN
    // of a negative root.
    const __m128 root = _mm_and_ps(_mm_cmpgt_ps(rad, _mm_setzero_ps()), _mm_sqrt_ps(rad));
    // A sign byte of 2 becomes 1 and one of 0 becomes -1, which restores the sign that the root
    // loses.
    const __m128 sign = _mm_set_ps(0.0f, static_cast<float>(v[i]->tangentSign) - 1.0f, 0.0f,
                                   static_cast<float>(v[i]->normalSign) - 1.0f);
    const __m128 z = _mm_mul_ps(sign, root);  // lanes 0 and 2
    // (x, y, z, 0) of the normal and of the tangent.
    const __m128 n = _mm_shuffle_ps(unit, _mm_unpacklo_ps(z, _mm_setzero_ps()), _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 t = _mm_shuffle_ps(unit, _mm_unpackhi_ps(z, _mm_setzero_ps()), _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 wi = _mm_set1_ps(w[i]);
    accN = _mm_add_ps(accN, _mm_mul_ps(n, wi));
    accT = _mm_add_ps(accT, _mm_mul_ps(t, wi));
    third += w[i] * (static_cast<float>(v[i]->bitangentSign) - 1.0f);
  }
  alignas(16) float nf[4], tf[4];
  _mm_store_ps(nf, accN);
  _mm_store_ps(tf, accT);
  normal.Set(nf[0], nf[1], nf[2]);
  tangent.Set(tf[0], tf[1], tf[2]);
#else
  for (int i = 0; i < 3; i++) {
    normal += kyPackedUnit::Unpack(v[i]->packedNormal, v[i]->normalSign) * w[i];
    tangent += kyPackedUnit::Unpack(v[i]->packedTangent, v[i]->tangentSign) * w[i];
    third += w[i] * (static_cast<float>(v[i]->bitangentSign) - 1.0f);
  }
#endif
  // The blended sum is shorter than 1 when the inputs differ, so it is normalised before packing.
  PackUnit(normal, r.packedNormal, r.normalSign);
  PackUnit(tangent, r.packedTangent, r.tangentSign);
  // The weighted vote goes back to the stored form. Weights 0.5, 0.25, 0.25 with signs 2, 0, 0 sum
  // to 0, and a tie gives 0.
  r.bitangentSign = third > 0.0f ? 2 : 0;
  for (int k = 0; k < 4; k++) {
    const float c = w[0] * v0.color[k] + w[1] * v1.color[k] + w[2] * v2.color[k];
    r.color[k] = TruncClamp<uint8_t>(c, 0.0f, 255.0f);
  }
  out = r;
}

// ---------------------------------------------------------------------------------------------
// Grid

kyTriangleGrid::kyTriangleGrid(const kySurface_Traceable& surface, int gridSize_, int resolution_)
    : gridSize(gridSize_ < 1 ? 1 : gridSize_), resolution(resolution_ < 1 ? 1 : resolution_) {
  bounds = surface.bounds;
  // Grows the box by at least one unit per side and out to whole numbers: 0.3 to 4.2 becomes -1 to
  // 6. A flat surface thus still gets cells of some thickness.
  for (int i = 0; i < 3; i++) {
    bounds[0][i] = kyMath::Floor(bounds[0][i] - 1.0f);
    bounds[1][i] = kyMath::Ceil(bounds[1][i] + 1.0f);
  }
  cellSize = (bounds[1] - bounds[0]) * (1.0f / static_cast<float>(gridSize));
  for (int i = 0; i < 3; i++) {
    // Cells are found in integers of 1/resolution. With resolution 10, grid size 4 and the range
    // -1 to 6, the minimum is -10 and the cell size 1.75 becomes 17.
    intMin[i] = static_cast<int>(static_cast<float>(resolution) * bounds[0][i]);
    intCellSize[i] = static_cast<int>(static_cast<float>(resolution) * cellSize[i]);
    // Very small cells would truncate to 0, which the lookups divide by.
    if (intCellSize[i] < 1) intCellSize[i] = 1;
  }
  const int numCells = gridSize * gridSize * gridSize;
  cells = new triGridCell_t[numCells];
  // Zeroed cells have an empty list and stamp 0, which no query uses, as the first one counts from
  // 1.
  Processor()->Memset(cells, 0, numCells * static_cast<int>(sizeof(triGridCell_t)));

  const kyList<uint16_t>& indexes = surface.indexes;
  const kyList<kyDrawVert>& verts = surface.verts;
  for (int t = 0; t + 2 < indexes.Num(); t += 3) {
    kyBounds tb;
    tb.Clear();
    for (int k = 0; k < 3; k++) tb.AddPoint(verts[indexes[t + k]].position);
    int lo[3], hi[3];
    for (int a = 0; a < 3; a++) {
      lo[a] = LowerCell(tb[0][a], a);
      hi[a] = UpperCell(tb[1][a], a);
    }
    // The triangle is linked into every cell its bounding box touches, so a ray can meet it
    // several times; the stamps in RayIntersection filter out the repeats.
    for (int z = lo[2]; z <= hi[2]; z++) {
      for (int y = lo[1]; y <= hi[1]; y++) {
        for (int x = lo[0]; x <= hi[0]; x++) {
          triGridCell_t& cell = Cell(x, y, z);
          triGridLink_t* link = linkAllocator.Alloc();
          link->firstIndex = t;
          link->next = cell.first;
          cell.first = link;
        }
      }
    }
  }
}

kyTriangleGrid::~kyTriangleGrid() { delete[] cells; }

// Rounds down where UpperCell rounds up, so a triangle's range errs towards more cells. With the
// minimum -10 and cell size 17, x = 0.62 snaps to 6 and 7, giving cell 0 here and cell 1 there.
// The ray march looks up its cells with this method.
int kyTriangleGrid::LowerCell(float x, int axis) const {
  const float snapped = kyMath::Floor((x + 0.5f / static_cast<float>(resolution)) * static_cast<float>(resolution));
  // Bounds the value before the conversion to int, which is undefined for floats out of range.
  const float cell = (kyMath::Fabs(snapped) < 1e9f ? snapped : (snapped < 0 ? -1e9f : 1e9f)) - static_cast<float>(intMin[axis]);
  int c = static_cast<int>(cell) / intCellSize[axis];
  // Points outside the box fall into the border cells, so the result is a valid index.
  return c < 0 ? 0 : (c >= gridSize ? gridSize - 1 : c);
}

int kyTriangleGrid::UpperCell(float x, int axis) const {
  const float snapped = kyMath::Ceil((x + 0.5f / static_cast<float>(resolution)) * static_cast<float>(resolution));
  const float cell = (kyMath::Fabs(snapped) < 1e9f ? snapped : (snapped < 0 ? -1e9f : 1e9f)) - static_cast<float>(intMin[axis]);
  int c = static_cast<int>(cell) / intCellSize[axis];
  return c < 0 ? 0 : (c >= gridSize ? gridSize - 1 : c);
}

// ---------------------------------------------------------------------------------------------
// Surface

kySurface_Traceable::~kySurface_Traceable() { delete grid; }

void kySurface_Traceable::BuildTraceData(int gridSize, int resolution, float march) {
  // The edges and bounds come before the grid, whose constructor reads the bounds.
  GenerateEdgeIndexes();
  bounds.Clear();
  for (int i = 0; i < verts.Num(); i++) bounds.AddPoint(verts[i].position);
  const int numTris = indexes.Num() / 3;
  triPlanes.SetNum(numTris);
  triCheckCounts.SetNum(numTris);
  if (numTris > 0) {
    Processor()->DeriveTriPlanes(triPlanes.Ptr(), verts.Ptr(), verts.Num(), indexes.Ptr(), numTris * 3);
    std::memset(triCheckCounts.Ptr(), 0, sizeof(int) * static_cast<size_t>(numTris));
  }
  // Starting again from 0 fits the cleared triangle stamps and the new grid's cells.
  checkCount = 0;
  marchLength = march;
  delete grid;
  // Without triangles the pointer stays null, which RayIntersection answers with no hit.
  grid = nullptr;
  if (numTris > 0) grid = new kyTriangleGrid(*this, gridSize, resolution);
}

void kySurface_Traceable::InterpolateVertex(const kyVec3& point, int firstIndex, kyDrawVert& out) const {
  const kyDrawVert& v0 = verts[indexes[firstIndex]];
  const kyDrawVert& v1 = verts[indexes[firstIndex + 1]];
  const kyDrawVert& v2 = verts[indexes[firstIndex + 2]];
  float w[3];
  TriangleAreaWeights(v0.position, v1.position, v2.position, point, w);
  InterpolateDrawVert(v0, v1, v2, point, w, out);
}

// Gives scale in multiples of dir, which need not have unit length. Both scale and hit are written
// only when true is returned.
bool kySurface_Traceable::RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale, kyDrawVert& hit,
                                          bool cullBackFaces) {
  float entry;
  if (!grid || !grid->bounds.RayIntersection(start, dir, entry)) return false;
  // A new number makes the stamps of earlier queries stale at once, with nothing to clear.
  checkCount++;
  kyVec3 p = start + dir * entry;
  const kyVec3 step = dir * (MARCH_STEP_FRACTION * marchLength);

  // Which edges have their side known, and the sides; one bit per edge.
  const int words = edges.Num() / 32 + 1;
  uint32_t stackBits[2 * STACK_EDGE_WORDS];
  std::vector<uint32_t> heapBits;
  uint32_t* known = stackBits;
  if (words > STACK_EDGE_WORDS) {
    heapBits.assign(2 * static_cast<size_t>(words), 0u);
    known = heapBits.data();
  } else {
    // Clears only the words in use, which keeps queries on small surfaces cheap.
    std::memset(stackBits, 0, sizeof(uint32_t) * 2 * static_cast<size_t>(words));
  }
  uint32_t* sides = known + words;

  // Plücker coordinates of the ray's line; combined with those of an edge they give a number whose
  // sign tells on which side the ray passes.
  const float r[6] = {start.x * dir.y - dir.x * start.y, start.x * dir.z - dir.x * start.z, -dir.x,
                      start.y * dir.z - dir.y * start.z, -dir.z, dir.y};

  for (int s = 0; s < MARCH_STEPS; s++, p += step) {
    triGridCell_t& cell = grid->Cell(grid->LowerCell(p.x, 0), grid->LowerCell(p.y, 1), grid->LowerCell(p.z, 2));
    // Steps are short, so consecutive points often share a cell, and a cell seen before has
    // nothing new to offer.
    if (cell.checkCount == checkCount) continue;
    cell.checkCount = checkCount;
    for (const triGridLink_t* link = cell.first; link; link = link->next) {
      const int first = link->firstIndex;
      const int tri = first / 3;
      if (triCheckCounts[tri] == checkCount) continue;
      triCheckCounts[tri] = checkCount;

      int bits = 0;
      for (int k = 0; k < 3; k++) {
        const int signedEdge = edgeIndexes[first + k];
        const int e = signedEdge < 0 ? -signedEdge : signedEdge;
        // Edge 37 is bit 5 of word 1.
        const uint32_t mask = 1u << (e & 31);
        if (!(known[e >> 5] & mask)) {
          const kyVec3& a = verts[edges[e].verts[1]].position;
          const kyVec3& b = verts[edges[e].verts[0]].position;
          const float l[6] = {a.x * b.y - b.x * a.y, a.x * b.z - b.x * a.z, a.x - b.x,
                              a.y * b.z - b.y * a.z, a.z - b.z,             b.y - a.y};
          // The pairing follows the order in which r and l list their terms, so changing either
          // list means changing this sum. Only the sign is used.
          const float side = r[0] * l[4] + r[1] * l[5] + r[2] * l[3] + r[4] * l[0] + r[5] * l[1] + r[3] * l[2];
          known[e >> 5] |= mask;
          if (kyMath::FloatSignBit(side)) sides[e >> 5] |= mask;
        }
        // The side is stored for the edge's own direction, so a triangle that walks it backwards
        // flips the bit. Neighbours thus decide from the same number, and rounding cannot open a
        // gap along their edge.
        const int bit = ((sides[e >> 5] & mask) ? 1 : 0) ^ (signedEdge < 0 ? 1 : 0);
        bits |= bit << k;
      }
      // All sides clear: the ray meets the triangle's front (it arrives against the triangle plane's
      // normal, the side a clockwise triangle faces); all set: its back, which culling passes by.
      if (bits != 0 && (bits != 7 || cullBackFaces)) continue;

      const kyPlane& plane = triPlanes[tri];
      const float dn = plane.Normal() * dir;
      // A ray parallel to the plane has no single crossing point, and the division below would
      // fail.
      if (dn == 0.0f) continue;
      // For the plane z = 0 facing up, a start at z = 10 and dir (0,0,-4), dn is -4 and t is 2.5.
      const float t = -(plane.Normal() * start + plane.d) / dn;
      // Behind the start (negative or -0) and degenerate triangles (NaN) are passed by.
      if (kyMath::FloatSignBit(t) || t != t) continue;
      scale = t;
      InterpolateVertex(start + dir * t, first, hit);
      return true;
    }
  }
  return false;
}

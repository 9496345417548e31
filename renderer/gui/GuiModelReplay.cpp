// Replay of the 2D command stream: batching into surfaces, clipping, and the full-screen and
// world emits.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "corelib/geometry/Winding2D.h"
#include "renderer/DeviceContext.h"
#include "renderer/Material.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/MainView.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/gui/DeviceContextLocal.h"
#include "renderer/gui/FontManager.h"
#include "renderer/gui/GuiCommandReader.h"
#include "renderer/gui/GuiModel.h"

namespace {

const kyMaterial* DefaultMaterial() {
  // The lookup runs on the first call and the pointer is kept in a function-local static, so later
  // resets cost no material search.
  static const kyMaterial* material = R_FindMaterial("_default", true);
  return material;
}

// Fixed point with 12 fraction bits: 0.5 becomes 2048 and 1.0 becomes 4096. The range is -8 to
// just under 8, and the cast drops any remaining fraction towards zero.
int16_t ToFixedST(float v) {
  // Saturating; a value that is not a number gives the low bound.
  const float scaled = std::min(32767.0f, std::max(-32768.0f, v * 4096.0f));
  return static_cast<int16_t>(scaled);
}

// Fixed point with 10 fraction bits, so 1.0 becomes 1024 and the range is -32 to just under 32.
// The first test is written as a negated greater-than so that a value that is not a number takes
// the low bound and never reaches the cast, where its result would be undefined.
int16_t ToFixedCorner(float v) {
  const float scaled = v * 1024.0f;
  if (!(scaled > -32768.0f)) return -32768;
  if (scaled > 32767.0f) return 32767;
  return static_cast<int16_t>(scaled);
}

void Identity(float m[16]) {
  for (int i = 0; i < 16; i++) m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
}

// The 32 bytes of a 2D vertex as two 16-byte halves: position and colour, then the constant
// normal, tangent and sign fields (no normal, the tangent along x) with the texture coordinates.
static_assert(sizeof(kyDrawVert) == 32 && offsetof(kyDrawVert, color) == 12 &&
                  offsetof(kyDrawVert, packedNormal) == 16 && offsetof(kyDrawVert, packedTangent) == 20 &&
                  offsetof(kyDrawVert, normalSign) == 24 && offsetof(kyDrawVert, texCoord) == 28,
              "2D vertex layout");

// Writes the four vertexes of an axis-aligned quad: corners holds (x0, y0, x1, y1), zc is
// (0, colour, 0, colour) and st holds s1, t1, s2, t2 as 16-bit lanes.
inline void WriteQuad(kyDrawVert* verts, __m128 corners, __m128 zc, __m128i st) {
  // The four 32-bit lanes fall on offsets 16, 20, 24 and 28 of the vertex, which the static_assert
  // above pins down. The last lane stays zero here because the texture coordinates are or-ed into
  // it, and stLane masks away the other three.
  const __m128i fixedHalf = _mm_setr_epi32(0, 32767, 0x00020002, 0);
  const __m128i stLane = _mm_setr_epi32(0, 0, 0, -1);
  // Per vertex (s1, t1), (s2, t1), (s2, t2), (s1, t2).
  const __m128i st01 = _mm_shufflelo_epi16(st, _MM_SHUFFLE(1, 2, 1, 0));
  const __m128i st23 = _mm_shufflelo_epi16(st, _MM_SHUFFLE(3, 0, 3, 2));
  // Each 32-bit lane now holds the (s, t) pair of one vertex, so the shuffles 0x00, 0x55, 0xaa and
  // 0xff below spread the pair of vertex 0, 1, 2 and 3 in turn.
  const __m128i perVertex = _mm_unpacklo_epi64(st01, st23);
  __m128i* v = reinterpret_cast<__m128i*>(verts);
  // The stores give (x0, y0), (x1, y0), (x1, y1) and (x0, y1), each followed by z = 0 and the
  // colour. This order must match that of the texture pairs above and of AddQuad, since the quads
  // share QuadIndexes.
  _mm_storeu_ps(reinterpret_cast<float*>(v + 0), _mm_movelh_ps(corners, zc));
  _mm_storeu_ps(reinterpret_cast<float*>(v + 2), _mm_shuffle_ps(corners, zc, _MM_SHUFFLE(1, 0, 1, 2)));
  _mm_storeu_ps(reinterpret_cast<float*>(v + 4), _mm_movehl_ps(zc, corners));
  _mm_storeu_ps(reinterpret_cast<float*>(v + 6), _mm_shuffle_ps(corners, zc, _MM_SHUFFLE(1, 0, 3, 0)));
  _mm_storeu_si128(v + 1, _mm_or_si128(fixedHalf, _mm_and_si128(_mm_shuffle_epi32(perVertex, 0x00), stLane)));
  _mm_storeu_si128(v + 3, _mm_or_si128(fixedHalf, _mm_and_si128(_mm_shuffle_epi32(perVertex, 0x55), stLane)));
  _mm_storeu_si128(v + 5, _mm_or_si128(fixedHalf, _mm_and_si128(_mm_shuffle_epi32(perVertex, 0xaa), stLane)));
  _mm_storeu_si128(v + 7, _mm_or_si128(fixedHalf, _mm_and_si128(_mm_shuffle_epi32(perVertex, 0xff), stLane)));
}

// The colour's bits are carried through a float register by a cast, never converted to a number.
// The (0, colour) pair is repeated because WriteQuad takes it from the low half for some vertexes
// and from the high half for another.
inline __m128 ZeroAndColour(uint32_t colour) {
  return _mm_castsi128_ps(_mm_setr_epi32(0, static_cast<int>(colour), 0, static_cast<int>(colour)));
}

// Texture coordinates to 4.12 fixed point four at once, saturating as ToFixedST does (a value
// that is not a number gives the low bound).
inline __m128i FixedST4(__m128 st) {
  const __m128 scaled = _mm_mul_ps(st, _mm_set1_ps(4096.0f));
  // The SSE min and max return their second operand when either is not a number, so the bound has
  // to stand second for such a value to become -32768. Swapping the operands would change that
  // result.
  const __m128 clamped = _mm_min_ps(_mm_max_ps(scaled, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  const __m128i wide = _mm_cvttps_epi32(clamped);
  // The same four values are packed into both halves; WriteQuad reads the low half.
  return _mm_packs_epi32(wide, wide);
}

}  // namespace

// Starts each replay from the same drawing state, so nothing set by one sequence leaks into the
// next. The exception is clipStack, which is left alone here: rectangles pushed in one sequence
// still hold in the next, and EmitToCurrentView relies on that.
void zuGuiModel::ResetReplayState() {
  // Pixels per unit of the 640-wide virtual screen: a 1920-pixel screen gives 3. GlyphQuad uses it
  // to snap glyph edges to whole pixels.
  glyphPixelScale = static_cast<float>(GetScreenWidth()) / 640.0f;
  surfaces.clear();
  // The vertex and index arrays are refilled from the start and keep their size, so anything still
  // pointing at an earlier replay's data would see it overwritten. BatchRoom must follow these
  // resets, as it derives the batch pointers from them.
  batchFirstVertex = 0;
  batchFirstIndex = 0;
  numIndexes = 0;
  numVertexes = 0;
  BatchRoom();
  colour = 0x01010101;
  viewNumber = 0;
  for (int i = 0; i < 12; i++) registers[i] = i < 4 ? 1.0f : 0.0f;
  clipping = true;
  worldFlag = false;
  batchMaterial = DefaultMaterial();
  batchFlags = 0;
}

// Guarantees space for a full batch after the current start, so writers need no bounds check of
// the arrays themselves. Growth at least doubles the size, which keeps the number of copies low. A
// resize can move the storage, so both batch pointers are fetched again and older copies of them
// must not be used.
void zuGuiModel::BatchRoom() {
  const size_t verts = static_cast<size_t>(batchFirstVertex) + MAX_VERTEXES;
  const size_t idx = static_cast<size_t>(batchFirstIndex) + MAX_INDEXES;
  if (finishedVertexes.size() < verts) finishedVertexes.resize(std::max(verts, 2 * finishedVertexes.size()));
  if (finishedIndexes.size() < idx) finishedIndexes.resize(std::max(idx, 2 * finishedIndexes.size()));
  batchVertexes = finishedVertexes.data() + batchFirstVertex;
  batchIndexes = finishedIndexes.data() + batchFirstIndex;
}

// Closes the current batch as one surface and starts the next right behind it: a first batch of 8
// vertexes and 12 indexes puts the next at 8 and 12. Surfaces store offsets because the arrays may
// still move while the replay runs. Indexes count from the surface's own first vertex, as
// numVertexes returns to 0. Callers check for vertexes first, since an empty batch would be
// recorded too.
void zuGuiModel::FinishSurface() {
  guiModelSurface_t& s = surfaces.emplace_back();
  s.firstVertex = batchFirstVertex;
  s.numVertexes = numVertexes;
  s.firstIndex = batchFirstIndex;
  s.numIndexes = numIndexes;
  s.material = batchMaterial;
  s.surfaceFlags = batchFlags;
  // The surface takes a snapshot of the registers, so they may change for the next batch without
  // touching this one.
  memcpy(s.registers, registers, sizeof(registers));
  batchFirstVertex += numVertexes;
  batchFirstIndex += numIndexes;
  numVertexes = 0;
  numIndexes = 0;
  BatchRoom();
}

// The pending vertexes have to be closed off before the material and flags change, because
// FinishSurface records whatever those fields hold at that moment.
void zuGuiModel::NewBatch(const kyMaterial* material, int surfaceFlags) {
  if (numVertexes) {
    FinishSurface();
  }
  batchMaterial = material;
  batchFlags = surfaceFlags;
}

// Adds one quad with its corners in the order top left, top right, bottom right, bottom left. An
// angle, in degrees, turns the texture coordinates about (0.5, 0.5) while the quad itself stays
// upright: at 90 degrees the coordinate (0, 0) becomes (0, 1).
void zuGuiModel::AddQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                         const kyMaterial* material, int surfaceFlags, float angle, const float* corners) {
  PrepareBatch(4, 6, material, surfaceFlags);
  float s[4] = {s1, s2, s2, s1};
  float t[4] = {t1, t1, t2, t2};
  // The smallest angle step in the stream is 360 / 65536, about 0.0055 degrees, so for stream
  // quads this skips just the zero angle and leaves their coordinates exact.
  if (std::fabs(angle) >= 0.001f) {
    const float rad = angle * 0.017453292f;
    const float ca = std::cos(rad), sa = std::sin(rad);
    for (int i = 0; i < 4; i++) {
      const float ds = s[i] - 0.5f, dt = t[i] - 0.5f;
      s[i] = ca * ds + sa * dt + 0.5f;
      t[i] = -sa * ds + ca * dt + 0.5f;
    }
  }
  const float px[4] = {x, x + w, x + w, x};
  const float py[4] = {y, y, y + h, y + h};
  // The vertex pointer is taken after PrepareBatch, because finishing a surface changes both
  // batchVertexes and numVertexes.
  kyDrawVert* v = batchVertexes + numVertexes;
  for (int i = 0; i < 4; i++) {
    SetVertex(v[i], px[i] * horizontalScale, py[i], colour, ToFixedST(s[i]), ToFixedST(t[i]));
  }
  // corners holds (left, top, right, bottom); the two index tables pick the pair that belongs to
  // each vertex, in the same order as px and py. The values travel in the normal field and are
  // written after SetVertex so that they are the ones that remain.
  if (corners) {
    const int cs[4] = {0, 2, 2, 0}, ct[4] = {1, 1, 3, 3};
    for (int i = 0; i < 4; i++) {
      v[i].packedNormal[0] = ToFixedCorner(corners[cs[i]]);
      v[i].packedNormal[1] = ToFixedCorner(corners[ct[i]]);
    }
  }
  QuadIndexes(batchIndexes + numIndexes, static_cast<uint16_t>(numVertexes));
  numVertexes += 4;
  numIndexes += 6;
}

// Draws the outline as a fan around its first point, which needs a convex shape. Five points give
// the triangles (0, 1, 2), (0, 2, 3) and (0, 3, 4), the (5 - 2) * 3 = 9 indexes asked of
// PrepareBatch. Fewer than three points add nothing.
void zuGuiModel::AddPolygon(const kyWinding2D& winding, const kyMaterial* material, int surfaceFlags) {
  const int n = winding.GetNumPoints();
  if (n < 3) {
    return;
  }
  PrepareBatch(n, (n - 2) * 3, material, surfaceFlags);
  const uint16_t base = static_cast<uint16_t>(numVertexes);
  for (int i = 0; i < n; i++) {
    SetVertex(batchVertexes[numVertexes + i], winding.p[i].x * horizontalScale, winding.p[i].y, colour,
              ToFixedST(winding.st[i].x), ToFixedST(winding.st[i].y));
  }
  for (int i = 1; i < n - 1; i++) {
    batchIndexes[numIndexes++] = base;
    batchIndexes[numIndexes++] = static_cast<uint16_t>(base + i);
    batchIndexes[numIndexes++] = static_cast<uint16_t>(base + i + 1);
  }
  numVertexes += n;
}

// Cuts a rectangle to the top of the clip stack and moves its texture coordinates, and the corners
// if given, in proportion. With x = 0, w = 100 and a clip edge at 25, x becomes 25, w 75, and an s
// range of 0 to 1 becomes 0.25 to 1. False means there is nothing to draw. With clipping off or no
// rectangle pushed, the input passes untouched, whatever its size.
bool zuGuiModel::ClipRect(float& x, float& y, float& w, float& h, float& s1, float& t1, float& s2, float& t2,
                          float* corners) {
  if (!clipping || clipStack.empty()) {
    return true;
  }
  // Testing the top entry is enough: each push is already intersected with the entry below it.
  const clipRect_t& r = clipStack.back();
  const float x0 = x, y0 = y, w0 = w, h0 = h;
  if (x < r.left) {
    w -= r.left - x;
    x = r.left;
  } else if (x > r.right) {
    x = y = w = h = s1 = t1 = s2 = t2 = 0.0f;
    return false;
  }
  if (y < r.top) {
    h -= r.top - y;
    y = r.top;
  } else if (y > r.bottom) {
    x = y = w = h = s1 = t1 = s2 = t2 = 0.0f;
    return false;
  }
  if (x + w > r.right) w = r.right - x;
  if (y + h > r.bottom) h = r.bottom - y;
  // The size test keeps the divisions below away from zero, and a rectangle that was not cut keeps
  // its exact texture coordinates.
  if (w0 > 0.0f && h0 > 0.0f && (x != x0 || y != y0 || w != w0 || h != h0)) {
    const float f1 = (x - x0) / w0, f2 = (x + w - x0) / w0;
    const float g1 = (y - y0) / h0, g2 = (y + h - y0) / h0;
    const float ns1 = (1 - f1) * s1 + f1 * s2, ns2 = (1 - f2) * s1 + f2 * s2;
    const float nt1 = (1 - g1) * t1 + g1 * t2, nt2 = (1 - g2) * t1 + g2 * t2;
    s1 = ns1, s2 = ns2, t1 = nt1, t2 = nt2;
    if (corners) {
      const float c1 = (1 - f1) * corners[0] + f1 * corners[2], c3 = (1 - f2) * corners[0] + f2 * corners[2];
      const float c2 = (1 - g1) * corners[1] + g1 * corners[3], c4 = (1 - g2) * corners[1] + g2 * corners[3];
      corners[0] = c1, corners[1] = c2, corners[2] = c3, corners[3] = c4;
    }
  }
  // A rectangle wholly left of or above the clip area gets here with a negative size: x = 0, w =
  // 10 against a left edge of 50 gives w = -40. Its coordinates then mean nothing, so callers must
  // go by the result.
  return w > 0.0f && h > 0.0f;
}

// Places one glyph, working in pixels horizontally so that snapped glyphs start and end on whole
// pixels; y and h are left as they come. DrawGlyphs repeats this arithmetic four at a time, so a
// change to a formula or its order here must be made there too.
inline void zuGuiModel::GlyphQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                                  const kyMaterial* material, uint32_t glyphColour, int surfaceFlags) {
  const float p = glyphPixelScale;
  const float k = horizontalScale;
  float left = x * k * p;
  float right = (x + w) * k * p;
  if (snap) {
    const float wide = w * k * p;
    left = std::floor(left + 0.5f);
    right = std::ceil(right);
    if (wide > 0.0f) {
      // Widens the texture range as much as the quad, so the glyph is not stretched. At one pixel
      // per unit, x = 10.3 and w = 5 snap to 10 and 16; the quad covers 6 pixels for a width of 5,
      // and the s range grows by 6 / 5.
      s2 = s1 + (s2 - s1) * (right - left) / wide;
    }
  }
  // The quad is placed in pixels already (no further horizontal scale) and carries the text's own
  // colour, which colour codes change glyph by glyph.
  PrepareBatch(4, 6, material, surfaceFlags);
  const float x0 = left / p;
  const float x1 = x0 + (right - left) / p;
  WriteQuad(batchVertexes + numVertexes, _mm_setr_ps(x0, y, x1, y + h), ZeroAndColour(glyphColour),
            FixedST4(_mm_setr_ps(s1, t1, s2, t2)));
  QuadIndexes(batchIndexes + numIndexes, static_cast<uint16_t>(numVertexes));
  numVertexes += 4;
  numIndexes += 6;
}

void zuGuiModel::AddGlyphQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                              const kyMaterial* material, uint32_t glyphColour, int surfaceFlags) {
  GlyphQuad(x, y, w, h, s1, t1, s2, t2, snap, material, glyphColour, surfaceFlags);
}

// Clipping works on the unscaled rectangle and comes before the snapping, so the pixel rounding
// acts on the edges that remain after the cut.
void zuGuiModel::AddClippedGlyphQuad(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                     bool snap, const kyMaterial* material, uint32_t glyphColour, int surfaceFlags) {
  if (!ClipRect(x, y, w, h, s1, t1, s2, t2, nullptr)) {
    return;
  }
  AddGlyphQuad(x, y, w, h, s1, t1, s2, t2, snap, material, glyphColour, surfaceFlags);
}

// Copies consecutive plain quads straight into the batch and returns the first byte it did not
// take. Getting back the pointer passed in tells Replay that the command there needs the general
// path. A command cut short by the end is never read, as the loop asks for a full one each time.
const uint8_t* zuGuiModel::ReplayQuadRun(const uint8_t* q, const uint8_t* end) {
  if (end - q < QUAD_COMMAND_SIZE) {
    return q;
  }
  // The batch state lives in locals for the run: the vertex writes could otherwise alias it.
  kyDrawVert* verts = batchVertexes;
  uint16_t* idx = batchIndexes;
  int nv = numVertexes, ni = numIndexes;
  const kyMaterial* material = batchMaterial;
  // Quads the batch still takes before it passes 1023 vertexes or 1535 indexes.
  auto room = [](int v, int i) { return std::min((MAX_VERTEXES - 1 - v) / 4, (MAX_INDEXES - 1 - i) / 6); };
  // Quads of this command carry no surface flags, so a batch with flags set counts as full and the
  // first quad opens a new one.
  int left = batchFlags == 0 ? room(nv, ni) : 0;
  // Lanes (x, y, x + w, y + h) times (k, 1, k, 1) are the corners; (0, colour) fills the rest of
  // each vertex's first half.
  const __m128 scale = _mm_setr_ps(horizontalScale, 1.0f, horizontalScale, 1.0f);
  // One colour serves the whole run, since a colour command has a different code and ends it.
  const __m128 zc = ZeroAndColour(colour);
  do {
    int32_t code;
    uint16_t angle;
    // Commands are packed without padding, so fields may lie at unaligned addresses and are copied
    // out rather than read through typed pointers.
    memcpy(&code, q, sizeof(code));
    memcpy(&angle, q + QUAD_COMMAND_SIZE - 2, sizeof(angle));
    if (code != GUI_CMD_MATERIAL || angle != 0) break;
    const kyMaterial* m;
    memcpy(&m, q + 28, sizeof(m));
    if (m != material || left <= 0) {
      // NewBatch closes the surface from the member counters, so the locals go back first.
      // Afterwards the pointers and counters are read again, because the arrays may have moved and
      // the counts restarted.
      numVertexes = nv;
      numIndexes = ni;
      NewBatch(m, 0);
      verts = batchVertexes;
      idx = batchIndexes;
      nv = numVertexes;
      ni = numIndexes;
      material = m;
      left = room(nv, ni);
    }
    const __m128 xywh = _mm_loadu_ps(reinterpret_cast<const float*>(q + 4));
    // Adding (0, 0, x, y) to (x, y, w, h) gives both corners at once: (10, 20, 30, 40) becomes
    // (10, 20, 40, 60) before the horizontal scale.
    const __m128 corners = _mm_mul_ps(_mm_add_ps(xywh, _mm_movelh_ps(_mm_setzero_ps(), xywh)), scale);
    // The stream already holds texture coordinates in the vertex's 4.12 format, so the eight bytes
    // are used as they are.
    WriteQuad(verts + nv, corners, zc, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 20)));
    QuadIndexes(idx + ni, static_cast<uint16_t>(nv));
    nv += 4;
    ni += 6;
    left--;
    q += QUAD_COMMAND_SIZE;
  } while (end - q >= QUAD_COMMAND_SIZE);
  // Both ways out of the loop pass here; without this the quads written since the last new batch
  // would be lost to the members.
  numVertexes = nv;
  numIndexes = ni;
  return q;
}

namespace {

// floor and ceil of four values as std::floor and std::ceil give them (the sign of a zero result
// included); only for magnitudes below 2^23, which the caller checks.
inline __m128 Floor4(__m128 v) {
  const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
  // Truncation goes towards zero, so it lands above a negative fraction and one is taken off: -1.5
  // truncates to -1 and becomes -2.
  const __m128 f = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), _mm_set1_ps(1.0f)));
  return _mm_or_ps(f, _mm_and_ps(v, _mm_set1_ps(-0.0f)));
}
inline __m128 Ceil4(__m128 v) {
  const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
  const __m128 c = _mm_add_ps(t, _mm_and_ps(_mm_cmplt_ps(t, v), _mm_set1_ps(1.0f)));
  // Restores the sign of a zero: -0.5 truncates to 0, and the sign bit of the input makes it -0,
  // as std::ceil returns.
  return _mm_or_ps(c, _mm_and_ps(v, _mm_set1_ps(-0.0f)));
}

}  // namespace

// Kept layouts arrive whole: four unclipped glyphs at a time are placed and snapped side by side,
// with the arithmetic of GlyphQuad in the same order, so the vertexes are the same bits.
void zuGuiModel::DrawGlyphs(const fontGlyphQuad_t* quads, int count, const kyMaterial* material, int surfaceFlags) {
  const float p = glyphPixelScale;
  const float k = horizontalScale;
  const __m128 kv = _mm_set1_ps(k), pv = _mm_set1_ps(p);
  int i = 0;
  while (i < count) {
    const fontGlyphQuad_t* g = quads + i;
    // If one of the next four glyphs is clipped or fewer than four remain, a single glyph is drawn
    // and the window moves on by one, so glyph order is kept.
    const bool four = i + 4 <= count && !g[0].clipped && !g[1].clipped && !g[2].clipped && !g[3].clipped;
    if (!four) {
      if (g->clipped) {
        AddClippedGlyphQuad(g->x, g->y, g->w, g->h, g->s1, g->t1, g->s2, g->t2, g->snap, material, g->colour,
                            surfaceFlags);
      } else {
        GlyphQuad(g->x, g->y, g->w, g->h, g->s1, g->t1, g->s2, g->t2, g->snap, material, g->colour, surfaceFlags);
      }
      i++;
      continue;
    }
    // Rows of the four glyphs: x, y, w, h and s1, t1, s2, t2.
    __m128 x = _mm_loadu_ps(&g[0].x), y = _mm_loadu_ps(&g[1].x), w = _mm_loadu_ps(&g[2].x), h = _mm_loadu_ps(&g[3].x);
    _MM_TRANSPOSE4_PS(x, y, w, h);
    __m128 s1 = _mm_loadu_ps(&g[0].s1), t1 = _mm_loadu_ps(&g[1].s1), s2 = _mm_loadu_ps(&g[2].s1),
           t2 = _mm_loadu_ps(&g[3].s1);
    _MM_TRANSPOSE4_PS(s1, t1, s2, t2);
    // Multiplying by k and then by p, as GlyphQuad does, matters: a precomputed k * p could round
    // differently and break the match between the two paths.
    __m128 left = _mm_mul_ps(_mm_mul_ps(x, kv), pv);
    __m128 right = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(x, w), kv), pv);
    const __m128 snap = _mm_castsi128_ps(
        _mm_setr_epi32(g[0].snap ? -1 : 0, g[1].snap ? -1 : 0, g[2].snap ? -1 : 0, g[3].snap ? -1 : 0));
    const __m128 half = _mm_add_ps(left, _mm_set1_ps(0.5f));
    const __m128 limit = _mm_set1_ps(8388608.0f);
    const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    // Past 2^23 (or not a number) the glyphs go one by one.
    const __m128 inRange = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(half, abs), limit),
                                      _mm_cmplt_ps(_mm_and_ps(right, abs), limit));
    // The range test applies to snapped glyphs, as the others do not use Floor4 and Ceil4. The
    // remaining tests make sure that sixteen vertexes fit and that material and flags already
    // match, because the fast path writes without PrepareBatch. Otherwise GlyphQuad takes these
    // four, and later groups can be fast again.
    if (_mm_movemask_ps(_mm_andnot_ps(inRange, snap)) != 0 ||
        numVertexes + 16 > MAX_VERTEXES - 1 || numIndexes + 24 > MAX_INDEXES - 1 || material != batchMaterial ||
        surfaceFlags != batchFlags) {
      for (int j = 0; j < 4; j++, i++) {
        const fontGlyphQuad_t& q = quads[i];
        GlyphQuad(q.x, q.y, q.w, q.h, q.s1, q.t1, q.s2, q.t2, q.snap, material, q.colour, surfaceFlags);
      }
      continue;
    }
    const __m128 wide = _mm_mul_ps(_mm_mul_ps(w, kv), pv);
    const __m128 snappedLeft = Floor4(half);
    const __m128 snappedRight = Ceil4(right);
    // s2 = s1 + (s2 - s1) * (right - left) / wide, where snapped and wide > 0.
    const __m128 grown = _mm_add_ps(
        s1, _mm_div_ps(_mm_mul_ps(_mm_sub_ps(s2, s1), _mm_sub_ps(snappedRight, snappedLeft)), wide));
    // The division above runs for each lane, including those with a width of zero. This mask drops
    // such results and keeps the original s2 there.
    const __m128 grow = _mm_and_ps(snap, _mm_cmpgt_ps(wide, _mm_setzero_ps()));
    s2 = _mm_or_ps(_mm_and_ps(grow, grown), _mm_andnot_ps(grow, s2));
    left = _mm_or_ps(_mm_and_ps(snap, snappedLeft), _mm_andnot_ps(snap, left));
    right = _mm_or_ps(_mm_and_ps(snap, snappedRight), _mm_andnot_ps(snap, right));
    __m128 x0 = _mm_div_ps(left, pv);
    __m128 x1 = _mm_add_ps(x0, _mm_div_ps(_mm_sub_ps(right, left), pv));
    __m128 y0 = y;
    __m128 y1 = _mm_add_ps(y, h);
    _MM_TRANSPOSE4_PS(x0, y0, x1, y1);  // now per glyph: (x0, y0, x1, y1)
    _MM_TRANSPOSE4_PS(s1, t1, s2, t2);  // now per glyph: (s1, t1, s2, t2)
    const __m128 corners[4] = {x0, y0, x1, y1};
    const __m128 st[4] = {s1, t1, s2, t2};
    for (int j = 0; j < 4; j++) {
      WriteQuad(batchVertexes + numVertexes, corners[j], ZeroAndColour(g[j].colour), FixedST4(st[j]));
      QuadIndexes(batchIndexes + numIndexes, static_cast<uint16_t>(numVertexes));
      numVertexes += 4;
      numIndexes += 6;
    }
    i += 4;
  }
}

// Replays from pos into surfaces and moves pos past what was read. It stops after one sequence:
// true means a break was met and consumed, false means an end command, the end of the data or
// something unreadable. In the last case pos jumps to the end, so callers looping on it finish.
bool zuGuiModel::Replay(int& pos) {
  ResetReplayState();
  commandBuffer_t& b = *readBuffer;
  const uint8_t* const end = b.data + b.used;
  while (pos < b.used) {
    const uint8_t* start = b.data + pos;
    // Runs of the common quad (no clipping, no rotation), the bulk of every menu and HUD, go
    // straight from the stream into the batch.
    const uint8_t* q = ReplayQuadRun(start, end);
    if (q != start) {
      pos = static_cast<int>(q - b.data);
      continue;
    }
    kyGuiCommandReader c(start, end);
    const int32_t code = c.Get<int32_t>();
    switch (code) {
      case GUI_CMD_END:
        if (numVertexes) FinishSurface();
        pos = static_cast<int>(c.Position() - b.data);
        return false;
      case GUI_CMD_BREAK:
        pos = static_cast<int>(c.Position() - b.data);
        return true;
      case GUI_CMD_BEGIN_WORLD:
        for (int i = 0; i < 16; i++) worldMatrix[i] = c.Get<float>();
        viewNumber = c.Get<int32_t>();
        worldFlag = c.Get<int32_t>() != 0;
        break;
      case GUI_CMD_BEGIN_FULLSCREEN:
        break;
      case GUI_CMD_COLOR:
        // The colour is written into the vertexes, so unlike a register change this does not need
        // a new surface.
        colour = c.Get<uint32_t>();
        break;
      case GUI_CMD_REGISTER: {
        const int index = c.Get<int32_t>();
        const float value = c.Get<float>();
        // Registers belong to a whole surface, so the vertexes batched so far are closed with the
        // old values first. An index outside 0 to 11 is ignored, though its two fields have been
        // read.
        if (numVertexes) FinishSurface();
        if (index >= 0 && index < 12) registers[index] = value;
        break;
      }
      case GUI_CMD_REGISTERS:
        if (numVertexes) FinishSurface();
        for (int i = 4; i < 12; i++) registers[i] = c.Get<float>();
        break;
      case GUI_CMD_CLIP_ON:
        // The switch leaves the stack alone, so turning clipping on again brings back the same
        // rectangles.
        clipping = true;
        break;
      case GUI_CMD_CLIP_OFF:
        clipping = false;
        break;
      case GUI_CMD_PUSH_CLIP: {
        clipRect_t r;
        r.left = c.Get<float>();
        r.top = c.Get<float>();
        r.right = c.Get<float>();
        r.bottom = c.Get<float>();
        // Intersecting with the current top keeps nested areas inside their parents. Areas that do
        // not overlap leave right below left or bottom below top, and ClipRect then finds no size
        // left.
        if (!clipStack.empty()) {
          const clipRect_t& top = clipStack.back();
          r.left = std::max(r.left, top.left);
          r.top = std::max(r.top, top.top);
          r.right = std::min(r.right, top.right);
          r.bottom = std::min(r.bottom, top.bottom);
        }
        clipStack.push_back(r);
        break;
      }
      case GUI_CMD_POP_CLIP:
        if (!clipStack.empty()) clipStack.pop_back();
        break;
      case GUI_CMD_MATERIAL:
      case GUI_CMD_CLIPPED_MATERIAL:
      case GUI_CMD_MATERIAL_FLAGS:
      case GUI_CMD_CLIPPED_CORNERS: {
        float x = c.Get<float>(), y = c.Get<float>(), w = c.Get<float>(), h = c.Get<float>();
        float s1 = c.Get<int16_t>() / 4096.0f, t1 = c.Get<int16_t>() / 4096.0f;
        float s2 = c.Get<int16_t>() / 4096.0f, t2 = c.Get<int16_t>() / 4096.0f;
        float corners[4] = {};
        if (code == GUI_CMD_CLIPPED_CORNERS) {
          // Stored corners have 11 fraction bits: 2048 reads as 1.0, which ToFixedCorner later
          // writes to the vertex as 1024.
          for (float& v : corners) v = c.Get<int16_t>() / 2048.0f;
        }
        const kyMaterial* material = c.Get<const kyMaterial*>();
        const int flags = code == GUI_CMD_MATERIAL_FLAGS ? c.Get<int32_t>() : 0;
        // A full turn is 65536 steps, so 16384 reads as 90 degrees.
        const float angle = c.Get<uint16_t>() * 360.0f / 65536.0f;
        // Leaves the switch before a half-read quad is drawn; the check after the switch then ends
        // the replay.
        if (c.Bad()) break;
        if (code == GUI_CMD_CLIPPED_MATERIAL || code == GUI_CMD_CLIPPED_CORNERS) {
          const bool corner = code == GUI_CMD_CLIPPED_CORNERS;
          if (!ClipRect(x, y, w, h, s1, t1, s2, t2, corner ? corners : nullptr)) break;
          AddQuad(x, y, w, h, s1, t1, s2, t2, material, 0, angle, corner ? corners : nullptr);
        } else {
          AddQuad(x, y, w, h, s1, t1, s2, t2, material, flags, angle, nullptr);
        }
        break;
      }
      case GUI_CMD_POLYGON:
      case GUI_CMD_POLYGON_EX: {
        const kyMaterial* material = c.Get<const kyMaterial*>();
        float rx = 0, ry = 0, rw = 0, rh = 0;
        if (code == GUI_CMD_POLYGON_EX) {
          rx = c.Get<float>(), ry = c.Get<float>(), rw = c.Get<float>(), rh = c.Get<float>();
        }
        const int n = c.Get<int32_t>();
        // The count is checked before it sizes anything: it must fit the winding's limit, and its
        // 16 bytes per point, two floats of position and two of texture, must be present in the
        // stream.
        if (n < 0 || n > MAX_POINTS_ON_WINDING_2D || !c.Has(static_cast<size_t>(n) * 16)) {
          pos = b.used;
          return false;
        }
        kyWinding2D winding;
        winding.SetNumPoints(n);
        for (int i = 0; i < n; i++) {
          winding.p[i].x = c.Get<float>();
          winding.p[i].y = c.Get<float>();
        }
        // The stream holds the positions of the whole outline first and its texture coordinates
        // after them, hence the second loop.
        for (int i = 0; i < n; i++) {
          winding.st[i].x = c.Get<float>();
          winding.st[i].y = c.Get<float>();
        }
        if (clipping && !clipStack.empty()) {
          const clipRect_t& r = clipStack.back();
          const float rect[4] = {r.left, r.top, r.right, r.bottom};
          if (winding.ClipToBounds(rect, 0.1f) || winding.GetNumPoints() == 0) break;
        }
        if (code == GUI_CMD_POLYGON_EX) {
          // The registers below belong to this polygon, so earlier vertexes are closed with their
          // own values. The batch is then empty, and the material and flags can be set directly.
          if (numVertexes) FinishSurface();
          // Registers 4 to 7 map a position to a 0 to 1 range across the rectangle, as x * r4 + r6
          // and y * r5 + r7. With rx = 100 and rw = 200, r4 is 0.005 and r6 is -0.5, so x = 200
          // gives 0.5.
          registers[4] = 1.0f / rw;
          registers[5] = 1.0f / rh;
          registers[6] = -rx / rw;
          registers[7] = -ry / rh;
          batchMaterial = material;
          batchFlags = 0;
        }
        AddPolygon(winding, material, 0);
        break;
      }
      case GUI_CMD_FONT: {
        const int handle = c.Get<int32_t>();
        if (fontManager) fontManager->SetFont(handle);
        break;
      }
      case GUI_CMD_FONT_SIZE: {
        const int size = c.Get<int32_t>();
        if (fontManager) fontManager->SetFontSize(size, 72);
        break;
      }
      case GUI_CMD_TEXT: {
        float rect[4];
        for (float& v : rect) v = c.Get<float>();
        const int flags = c.Get<int32_t>();
        const int n = c.Get<int32_t>();
        // The text is followed by one more 4-byte value, which the size includes and the skip
        // below steps over.
        if (n < 0 || !c.Has(static_cast<size_t>(n) * 4 + 4)) {
          pos = b.used;
          return false;
        }
        // Characters are stored as 32-bit values, which is what wchar_t is here.
        static_assert(sizeof(wchar_t) == sizeof(uint32_t), "stream characters are wide characters");
        // The characters are copied because the stream gives no alignment for wchar_t. The copy
        // gets its own terminator, so the text ends at n whatever the stream holds there.
        replayText.resize(static_cast<size_t>(n) + 1);
        memcpy(replayText.data(), c.Position(), static_cast<size_t>(n) * 4);
        c.Skip(static_cast<size_t>(n) * 4 + 4);
        replayText[n] = 0;
        if (fontManager) fontManager->DrawText(replayText.data(), rect, flags, colour);
        break;
      }
      default:
        // The length of an unknown command cannot be told, so there is no next command to continue
        // from.
        pos = b.used;
        return false;
    }
    if (c.Bad()) {
      // A command cut short by the end of the stream ends the replay.
      pos = b.used;
      return false;
    }
    pos = static_cast<int>(c.Position() - b.data);
  }
  // Data that runs out between two commands without an end command still shows what was batched.
  if (numVertexes) FinishSurface();
  return false;
}

// Turns the finished surfaces into draw surfaces of the current view, so the caller must have set
// that view. With drawnNow the surfaces point into the model's own arrays, which holds just until
// the next replay.
void zuGuiModel::AddSurfacesToView(const float* modelMatrix, const float* modelView, bool world, bool drawnNow) {
  viewDef_t* view = R_GetCurrentView();
  for (const guiModelSurface_t& s : surfaces) {
    if (!s.material) continue;
    triSurface_t* tri = static_cast<triSurface_t*>(R_ClearedFrameAlloc(static_cast<int>(sizeof(triSurface_t))));
    tri->numVerts = s.numVertexes;
    tri->numIndexes = s.numIndexes;
    tri->auxScale = 1.0f;
    const int vertexBytes = s.numVertexes * static_cast<int>(sizeof(kyDrawVert));
    tri->verts = finishedVertexes.data() + s.firstVertex;
    tri->indexes = finishedIndexes.data() + s.firstIndex;
    if (!drawnNow) {
      // Drawn after the next replay has rewritten the model's arrays: the surface keeps copies.
      const int indexBytes = s.numIndexes * static_cast<int>(sizeof(uint16_t));
      tri->verts = static_cast<kyDrawVert*>(memcpy(R_FrameAlloc(vertexBytes, __FILE__, __LINE__), tri->verts,
                                                   static_cast<size_t>(vertexBytes)));
      tri->indexes = static_cast<uint16_t*>(memcpy(R_FrameAlloc(indexBytes, __FILE__, __LINE__), tri->indexes,
                                                   static_cast<size_t>(indexBytes)));
    }
    if (vertexCache->IsInitialized()) {
      tri->ambientCache = vertexCache->AllocFrameTemp(tri->verts, vertexBytes, false);
      // Without room in the vertex cache this surface is dropped and the rest go on.
      if (!tri->ambientCache) continue;
    }
    // Each surface gets a space of its own, since the surface flags are stored there and can
    // differ between surfaces sharing a matrix.
    viewEntity_t* space = static_cast<viewEntity_t*>(R_ClearedFrameAlloc(static_cast<int>(sizeof(viewEntity_t))));
    memcpy(space->modelMatrix, modelMatrix, sizeof(space->modelMatrix));
    memcpy(space->modelViewMatrix, modelView, sizeof(space->modelViewMatrix));
    space->fade = 1.0f;
    space->scissorRect = view->scissor;
    space->guiWorldFlag = world;
    space->guiSurfaceFlags = s.surfaceFlags;
    renderEntity_t entity = {};
    // The registers reach the material as entity parameters. The entity is a local that ends with
    // this loop pass, so it serves the call below and nothing later.
    memcpy(entity.shaderParms, s.registers, sizeof(entity.shaderParms));
    R_AddDrawSurf(tri, space, &entity, s.material, &view->scissor, -1);
  }
}

// Gives the length of one command in bytes, its code included, or 0 if it is unknown, cut short or
// has a bad count. The sizes must agree with what Replay reads for each code, otherwise skipping
// would land inside a command.
int zuGuiModel::CommandSize(const uint8_t* data, const uint8_t* end) {
  kyGuiCommandReader c(data, end);
  const int32_t code = c.Get<int32_t>();
  constexpr size_t material = sizeof(const kyMaterial*);
  switch (code) {
    case GUI_CMD_END:
    case GUI_CMD_BREAK:
    case GUI_CMD_BEGIN_FULLSCREEN:
    case GUI_CMD_CLIP_ON:
    case GUI_CMD_CLIP_OFF:
    case GUI_CMD_POP_CLIP:
      break;
    // Sixteen matrix floats, the view number and the world flag.
    case GUI_CMD_BEGIN_WORLD: c.Skip(64 + 4 + 4); break;
    case GUI_CMD_COLOR:
    case GUI_CMD_FONT:
    case GUI_CMD_FONT_SIZE: c.Skip(4); break;
    case GUI_CMD_REGISTER: c.Skip(8); break;
    case GUI_CMD_REGISTERS: c.Skip(32); break;
    case GUI_CMD_PUSH_CLIP: c.Skip(16); break;
    case GUI_CMD_MATERIAL:
    // The four bytes taken off are the code, already read. The flags variant below adds 4 bytes to
    // this, and the corners variant adds 8 for its four 16-bit values.
    case GUI_CMD_CLIPPED_MATERIAL: c.Skip(QUAD_COMMAND_SIZE - 4); break;
    case GUI_CMD_MATERIAL_FLAGS: c.Skip(QUAD_COMMAND_SIZE); break;
    case GUI_CMD_CLIPPED_CORNERS: c.Skip(QUAD_COMMAND_SIZE + 4); break;
    case GUI_CMD_POLYGON:
    case GUI_CMD_POLYGON_EX: {
      c.Skip(material + (code == GUI_CMD_POLYGON_EX ? 16 : 0));
      const int n = c.Get<int32_t>();
      if (n < 0 || n > MAX_POINTS_ON_WINDING_2D) return 0;
      c.Skip(static_cast<size_t>(n) * 16);
      break;
    }
    case GUI_CMD_TEXT: {
      c.Skip(16 + 4);
      const int n = c.Get<int32_t>();
      // No buffer can hold more characters than this, so larger counts are refused before they are
      // multiplied.
      if (n < 0 || n > COMMAND_BUFFER_SIZE / 4) return 0;
      c.Skip(static_cast<size_t>(n) * 4 + 4);
      break;
    }
    default: return 0;
  }
  return c.Bad() ? 0 : static_cast<int>(c.Position() - data);
}

namespace {

// The code of the command at pos in a stream of used bytes; an end where fewer than four bytes are
// left, which the replays then find unreadable.
int32_t CodeAt(const uint8_t* data, int used, int pos) {
  int32_t code = GUI_CMD_END;
  if (used - pos >= 4) memcpy(&code, data + pos, sizeof(code));
  return code;
}

}  // namespace

// Moves pos past one sequence without drawing it. An end command is consumed, but a break is left
// in place for the caller, which has its own handling for it.
void zuGuiModel::SkipSequence(int& pos) {
  const commandBuffer_t& b = *readBuffer;
  while (pos < b.used) {
    const int32_t code = CodeAt(b.data, b.used, pos);
    if (code == GUI_CMD_BREAK) return;
    const int size = CommandSize(b.data + pos, b.data + b.used);
    if (size == 0) {
      // What the replay cannot read it would end at too.
      pos = b.used;
      return;
    }
    pos += size;
    if (code == GUI_CMD_END) return;
  }
}

void zuGuiModel::EmitFullScreenToBreak() {
  commandBuffer_t& b = *readBuffer;
  // The scene's 3D view takes the world sequences from here to the same break.
  b.worldPos = b.readPos;
  while (b.readPos < b.used) {
    const int32_t code = CodeAt(b.data, b.used, b.readPos);
    if (code == GUI_CMD_BREAK) {
      // Steps over the break's code, which is the whole command.
      b.readPos += 4;
      return;
    }
    if (code == GUI_CMD_BEGIN_FULLSCREEN) {
      const int before = b.readPos;
      // True means the replay has consumed the break. An unchanged position means nothing could be
      // read, and trying again would loop for ever.
      if (EmitFullScreen(-1) || b.readPos == before) return;
    } else {
      // A world sequence (or commands outside any sequence) is left to the 3D view: the 2D after
      // it still comes before the scene.
      SkipSequence(b.readPos);
    }
  }
}

// Draws one full-screen sequence as a 2D view of its own and tells whether it ended at a break. A
// negative limit means none; otherwise a sequence starting at or past the limit is left alone.
bool zuGuiModel::EmitFullScreen(int limit) {
  commandBuffer_t& b = *readBuffer;
  if (b.readPos >= b.used || (limit >= 0 && b.readPos >= limit)) {
    return false;
  }
  int32_t code;
  memcpy(&code, b.data + b.readPos, sizeof(code));
  if (code != GUI_CMD_BEGIN_FULLSCREEN || b.readPos + 4 > b.used) {
    return false;
  }
  const int w = GetScreenWidth(), h = GetScreenHeight();
  const float aspect = readDisplayAspect;
  if (fontManager) {
    // On a 1920 by 1080 screen with an aspect of 16 / 9 the two scales are 2.25 and 1.
    fontManager->SetScale(h / 480.0f, aspect * h / static_cast<float>(w));
    fontManager->SetFontRenderer(this);
    fontManager->SetKerning(1, 1);
  }
  // Must be set before Replay, which multiplies it into the vertex positions as they are written.
  horizontalScale = readAspectScale;
  const bool atBreak = Replay(b.readPos);
  // With nothing to draw the view is skipped, but the break still has to be reported because the
  // replay has consumed it.
  if (surfaces.empty()) {
    return atBreak;
  }

  // The view is static and keeps its contents between calls, so fields that must not carry over
  // are set again below.
  static viewDef_t view;
  // The surface list of the last emit went with its frame's memory.
  view.surfList = nullptr;
  view.surfCount = 0;
  view.surfCapacity = 0;
  viewDef_t* current = R_GetCurrentView();
  if (current) {
    view.renderView = current->renderView;
    const renderView_t& r = current->renderView;
    view.viewport.x1 = static_cast<int16_t>(r.x);
    view.viewport.y1 = static_cast<int16_t>(r.y);
    view.viewport.x2 = static_cast<int16_t>(r.x + r.width);
    view.viewport.y2 = static_cast<int16_t>(r.y + r.height);
    view.scissor = current->scissor;
  } else {
    view.renderView = renderView_t();
    view.renderView.width = 640;
    view.renderView.height = 480;
    renderSystemBackend.ViewportForRenderView(view.renderView, view.viewport);
    view.scissor.x1 = 0;
    view.scissor.y1 = 0;
    // The scissor is relative to the viewport, so it starts at 0 and ends at the viewport's
    // extent.
    view.scissor.x2 = static_cast<int16_t>(view.viewport.x2 - view.viewport.x1);
    view.scissor.y2 = static_cast<int16_t>(view.viewport.y2 - view.viewport.y1);
  }
  float* p = view.projectionMatrix;
  memset(p, 0, sizeof(view.projectionMatrix));
  // Maps 640 by 480 units with y running down to clip space: (0, 0) goes to (-1, 1), (320, 240) to
  // (0, 0) and (640, 480) to (1, -1).
  p[0] = 2.0f / 640.0f;
  p[5] = -2.0f / 480.0f;
  p[10] = -2.0f;
  p[12] = -1.0f;
  p[13] = 1.0f;
  p[14] = -1.0f;
  p[15] = 1.0f;
  Identity(view.worldEntity.modelViewMatrix);
  view.worldEntity.fade = 1.0f;
  view.is2DGui = true;
  // The 2D animates with the 3D view rendered before it.
  view.renderView.time = RB_Last3DViewTime();
  view.timeSeconds = static_cast<float>(view.renderView.time) * 0.001f;

  // The 2D view's translucent surfaces keep their order from 0, whatever view is being built.
  const float sortCounter = translucentSortCounter;
  translucentSortCounter = 0.0f;
  // AddSurfacesToView adds to the current view, so this one takes that place while its surfaces
  // are built. The time is set beforehand, ahead of the expression registers. The previous view
  // and sort counter are put back before drawing.
  R_SetCurrentView(&view);
  R_SetupGlobalExpressionRegisters(&view);
  AddSurfacesToView(view.worldEntity.modelMatrix, view.worldEntity.modelViewMatrix, false, true);
  R_SetCurrentView(current);
  translucentSortCounter = sortCounter;
  RB_DrawView(&view);
  return atBreak;
}

// Adds the world sequences up to the next break to the current 3D view. It follows worldPos, which
// EmitFullScreenToBreak set to the start of the same stretch, so that call has to come first.
void zuGuiModel::EmitToCurrentView() {
  if (fontManager) {
    fontManager->SetScale(1.0f, 1.0f);
    fontManager->SetFontRenderer(this);
    fontManager->SetKerning(1, 1);
  }
  horizontalScale = 1.0f;
  viewDef_t* current = R_GetCurrentView();
  commandBuffer_t& b = *readBuffer;
  // The world sequences replay after the 2D that surrounds them in the stream: the clip
  // rectangles the 2D has pushed stay as it left them.
  worldClipSave.assign(clipStack.begin(), clipStack.end());
  while (b.worldPos < b.used) {
    const int32_t code = CodeAt(b.data, b.used, b.worldPos);
    if (code == GUI_CMD_BREAK) {
      b.worldPos += 4;
      break;
    }
    if (code != GUI_CMD_BEGIN_WORLD) {
      // Full-screen sequences are the 2D views' own.
      SkipSequence(b.worldPos);
      continue;
    }
    // The sequence is replayed even if it is not for this view: its view number is learnt from the
    // replay, and worldPos moves on with it.
    const bool stop = Replay(b.worldPos);
    if (!surfaces.empty() && current &&
        (viewNumber == 0 || static_cast<int16_t>(viewNumber) == static_cast<int16_t>(current->renderView.viewId))) {
      float modelView[16];
      R_MatrixMultiply(worldMatrix, current->worldEntity.modelViewMatrix, modelView);
      // These surfaces are drawn later, while the next turn of this loop refills the arrays, so
      // drawnNow is false and copies are made.
      AddSurfacesToView(worldMatrix, modelView, worldFlag, false);
    }
    if (stop) {
      break;
    }
  }
  // Puts back the clip stack as it was before the loop, whatever the world sequences pushed or
  // popped.
  clipStack.swap(worldClipSave);
}

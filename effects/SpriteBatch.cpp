// Drawing a run of sprites in one loop: what every sprite of a draw shares (the view's vectors,
// the effect's frame and colour) is loaded once. Where the processor has AVX2, eight sprites are
// drawn at once, each in one lane of every register; otherwise, and for the sprites a group of
// eight cannot take, each sprite's position, corners and vertex words are formed in the lanes of
// its own vectors. Every value is the same operation on the same operands, in the same order, as
// the sprite's own Render, so all of them write identical bytes. The run bounds what it writes as
// it goes, as bounding the surface's vertexes in order afterwards would.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "corelib/math/Math.h"
#include "corelib/simd/ProcessorFeatures.h"
#include "effects/BSE.h"
#include "effects/EnvParms.h"
#include "effects/Particle.h"
#include "effects/ParticleEvaluate.h"
#include "effects/ParticleTemplate.h"
#include "renderer/trisurf/TriSurface.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// x, y, z of a vector in lanes 0..2, lane 3 zero.
inline __m128 Load3(const kyVec3& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }
// A vector that the record follows with at least four more bytes: one load, lane 3 not used.
inline __m128 Load3Within(const kyVec3& v) { return _mm_loadu_ps(&v.x); }
inline void Store3(kyVec3& v, __m128 a) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, a);
  std::memcpy(&v.x, lanes, 3 * sizeof(float));
}
template <int lane>
inline __m128 Splat(__m128 a) {
  return _mm_shuffle_ps(a, a, _MM_SHUFFLE(lane, lane, lane, lane));
}
// Lane i: row i of m dotted with v, summed x, y, z in turn; cols are m's columns.
inline __m128 MatTimes(const __m128 cols[3], __m128 v) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(cols[0], Splat<0>(v)), _mm_mul_ps(cols[1], Splat<1>(v))),
                    _mm_mul_ps(cols[2], Splat<2>(v)));
}
// Lanes 0..3 as 32-bit integers keep their low 16 bits, sign-extended, packed into 4 words.
inline __m128i LowWords(__m128i a) {
  const __m128i low = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
  return _mm_packs_epi32(low, low);
}

// An envelope as a draw's loop reads it: its fields copied once, and the table's two cases that
// need no entries (a fraction of 1; a linear table, the index clamped to 0..1) told apart up
// front. Each fraction is the one the envelope's own evaluations give.
struct spriteEnvelope_t {
  enum mode_t { NONE, ONE, LINEAR, TABLE };
  explicit spriteEnvelope_t(const woEnvParms* env) {
    table = env->table;
    mode = !table ? NONE : (table->GetNumValues() <= 1 ? ONE : (table->IsLinear() ? LINEAR : TABLE));
    isCount = env->isCount != 0;
    fast = env->fast != 0;
    for (int c = 0; c < 3; ++c) {
      rate[c] = env->rate[c];
      offset[c] = env->offset[c];
    }
  }
  float Fraction(int c, float age, float scale) const {
    const float advance = isCount ? rate[c] * scale : rate[c];
    const float index = offset[c] + age * advance;
    switch (mode) {
      case ONE:
        return 1.0f;
      case LINEAR:
        return index < 0.0f ? 0.0f : (index > 1.0f ? 1.0f : index);
      default:
        return table->TableLookup(index);
    }
  }
  // Evaluate1 and Evaluate2 of a start/end pair.
  float Evaluate1(const float pair[2], float age, float scale) const {
    return mode == NONE ? pair[0] : pair[0] + Fraction(0, age, scale) * (pair[1] - pair[0]);
  }
  void Evaluate2(const float pair[4], float age, float scale, float& out0, float& out1) const {
    if (mode == NONE) {
      out0 = pair[0];
      out1 = pair[1];
      return;
    }
    const float f0 = Fraction(0, age, scale);
    const float f1 = fast ? f0 : Fraction(1, age, scale);
    out0 = pair[0] + f0 * (pair[2] - pair[0]);
    out1 = pair[1] + f1 * (pair[3] - pair[1]);
  }
  // Evaluate3 of a start/end triple into lanes 0..2, without passing through memory.
  __m128 Evaluate3(const float pair[6], float age, float scale) const {
    const __m128 start = _mm_loadu_ps(pair);
    if (mode == NONE) return start;
    __m128 f;
    if (fast) {
      f = _mm_set1_ps(Fraction(0, age, scale));
    } else {
      f = _mm_setr_ps(Fraction(0, age, scale), Fraction(1, age, scale), Fraction(2, age, scale), 0.0f);
    }
    return _mm_add_ps(start, _mm_mul_ps(f, _mm_sub_ps(_mm_loadu_ps(pair + 3), start)));
  }

  const kyDeclTable* table;
  mode_t mode;
  bool isCount;
  bool fast;
  float rate[3];
  float offset[3];
};

// What every sprite of one draw shares, and where the run has got to.
struct spriteRun_t {
  const woBSE* effect;
  const woParticleTemplate* pt;
  const woParticleView* view;
  triSurface_t* tri;
  float time;
  spriteEnvelope_t tintEnv, fadeEnv, sizeEnv, rotateEnv;
  kyDrawVert* verts;
  uint16_t* indexes;
  int numVerts, numIndexes;
  int vertexRoom, indexRoom;  // the counts a sprite may start from
  float* deaths;
  woSortPosition* positions;
  __m128 left, up;
  __m128 axisColumns[3];
  __m128 currentOrigin;
  // rgb scales in lanes 0..2 and 1 in lane 3: the effect's colour, the material colour and the
  // brightness, each applied as its own product.
  __m128 effectRgb, materialRgb, brightnessRgb;
  __m128 effectColour;  // all four channels
  bool additive;
  int16_t tOne, tZero;
  // The bounds of every vertex written so far, x, y, z in lanes 0..2: each new position is
  // taken only when below (above) the bound, as bounding the vertexes in order does.
  __m128 low, high;
};

// The bounds taking v (lanes 0..2) after all that came before.
inline void Bound(spriteRun_t& run, __m128 v) {
  run.low = _mm_min_ps(v, run.low);
  run.high = _mm_max_ps(v, run.high);
}

// One sprite, as its own Render draws it; false when there is no room for it (the run stops there).
inline bool DrawOne(spriteRun_t& run, woParticle* p, int slot) {
  if (run.deaths) p->deathTime = run.deaths[slot] = run.time + 1.0f;
  if (run.numVerts > run.vertexRoom || run.numIndexes > run.indexRoom) return false;
  const float time = run.time;
  if (p->flags & PFLAG_HAS_OFFSET) {
    // The offset's angle rows: the sprite's own Render, which evaluates them.
    run.tri->numVerts = run.numVerts;
    run.tri->numIndexes = run.numIndexes;
    p->Render(run.effect, run.pt, *run.view, run.tri, time, 1.0f);
    if (run.positions) run.positions[slot].position = p->lastPosition;
    for (int v = run.numVerts; v < run.tri->numVerts; ++v) Bound(run, _mm_loadu_ps(&run.verts[v].position.x));
    run.numVerts = run.tri->numVerts;
    run.numIndexes = run.tri->numIndexes;
    return true;
  }
  float age;
  if (!p->ComputeAge(time, age, false)) return true;
  const float k = 1.0f / (p->deathTime - p->birthTime);
  // The tint pair is followed by the fade pair, so its loads stay within the record.
  const __m128 tint = run.tintEnv.Evaluate3(p->tint, age, k);
  const float fade = run.fadeEnv.Evaluate1(p->fade, age, k);
  const woSpriteParticle* sprite = static_cast<const woSpriteParticle*>(p);
  float width, height;
  run.sizeEnv.Evaluate2(sprite->size, age, k, width, height);
  const float theta = run.rotateEnv.Evaluate1(sprite->rotation, age, k);

  // Position, as EvaluatePosition has it without an offset.
  __m128 position;
  if (p->IsStopped()) {
    position = Load3Within(p->initialPosition);
  } else {
    const float motionAge = time - p->motionStartTime;
    const float t = motionAge - 0.5f * p->friction * motionAge * motionAge;
    position = _mm_add_ps(Load3Within(p->initialPosition), _mm_mul_ps(Load3Within(p->velocity), _mm_set1_ps(t)));
    position = _mm_add_ps(position, _mm_mul_ps(Load3Within(p->acceleration), _mm_set1_ps(0.5f * t * t)));
  }
  if (!p->IsLocked()) {
    const __m128 world = _mm_add_ps(_mm_add_ps(_mm_mul_ps(Load3Within(p->spawnAxis[0]), Splat<0>(position)),
                                               _mm_mul_ps(Load3Within(p->spawnAxis[1]), Splat<1>(position))),
                                    _mm_mul_ps(Load3Within(p->spawnAxis[2]), Splat<2>(position)));
    const __m128 delta = _mm_sub_ps(Load3Within(p->spawnOrigin), run.currentOrigin);
    position = _mm_add_ps(MatTimes(run.axisColumns, world), MatTimes(run.axisColumns, delta));
  }
  Store3(p->lastPosition, position);
  if (run.positions) Store3(run.positions[slot].position, position);

  // Colour, as GetColour has it.
  const __m128 fadeLanes = _mm_set1_ps(fade);
  const __m128 tintFade = _mm_shuffle_ps(tint, _mm_unpackhi_ps(tint, fadeLanes), _MM_SHUFFLE(1, 0, 1, 0));
  __m128 colour;
  if (run.additive) {
    // rgb: tint x fade x fraction x effect colour; alpha: fade x effect alpha x fraction.
    // The fraction is 1, whose product changes nothing.
    const __m128 first = _mm_mul_ps(
        tintFade, _mm_shuffle_ps(fadeLanes, _mm_unpackhi_ps(fadeLanes, run.effectColour), _MM_SHUFFLE(3, 0, 1, 0)));
    colour = _mm_mul_ps(first, run.effectRgb);
  } else {
    colour = _mm_mul_ps(tintFade, run.effectColour);
  }
  if (p->flags & PFLAG_USE_MATERIAL_COLOR) colour = _mm_mul_ps(colour, run.materialRgb);
  colour = _mm_mul_ps(colour, run.brightnessRgb);
  // PackColor: x 255, truncated, 0 unless above 0 (NaN too), 255 from 255 up.
  const __m128 scaled = _mm_mul_ps(colour, _mm_set1_ps(255.0f));
  const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(scaled, _mm_setzero_ps()));
  const __m128i full = _mm_castps_si128(_mm_cmpge_ps(scaled, _mm_set1_ps(255.0f)));
  __m128i channels = _mm_and_si128(_mm_cvttps_epi32(scaled), above);
  channels = _mm_or_si128(_mm_andnot_si128(full, channels), _mm_and_si128(full, _mm_set1_epi32(255)));
  channels = _mm_packs_epi32(channels, channels);
  const __m128 packedColour =
      _mm_castsi128_ps(_mm_slli_si128(_mm_packus_epi16(channels, channels), 12));  // lane 3 only

  // Corners, as the sprite's Render forms them.
  const float c = theta == 0.0f ? 1.0f : std::cos(theta), s = theta == 0.0f ? theta : std::sin(theta);
  const __m128 cv = _mm_set1_ps(c), sv = _mm_set1_ps(s);
  const __m128 r = _mm_sub_ps(_mm_mul_ps(run.left, cv), _mm_mul_ps(run.up, sv));
  const __m128 w = _mm_mul_ps(r, _mm_set1_ps(width));
  const __m128 h = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(run.up, cv), _mm_mul_ps(run.left, sv)), _mm_set1_ps(height));
  const __m128 below = _mm_sub_ps(position, h), over = _mm_add_ps(position, h);
  const __m128 corners[4] = {_mm_sub_ps(below, w), _mm_add_ps(below, w), _mm_add_ps(over, w), _mm_sub_ps(over, w)};

  // Bytes 16..31: the position words (the fourth word 0), the sign bytes of R (the pad byte 0),
  // then s and t.
  const __m128 xyzMask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128i wordMask = _mm_setr_epi32(-1, 0xffff, 0, 0);  // the three position words, a fourth of 0
  const __m128i signMask = _mm_setr_epi32(0x00ffffff, 0, 0, 0);
  const __m128i words = _mm_and_si128(LowWords(_mm_cvttps_epi32(position)), wordMask);
  __m128i signs = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(r, _mm_set1_ps(127.0f)), _mm_set1_ps(128.0f)));
  signs = _mm_packs_epi32(signs, signs);
  signs = _mm_and_si128(_mm_packus_epi16(signs, signs), signMask);
  const __m128i tail = _mm_unpacklo_epi64(words, signs);
  const uint16_t sFar = static_cast<uint16_t>(BSE_TexCoord(p->textureOffset + p->textureScale));
  const uint16_t sNear = static_cast<uint16_t>(BSE_TexCoord(p->textureOffset));
  const uint32_t tOne = static_cast<uint32_t>(static_cast<uint16_t>(run.tOne)) << 16;
  const uint32_t tZero = static_cast<uint32_t>(static_cast<uint16_t>(run.tZero)) << 16;
  const uint32_t st[4] = {sFar | tOne, sNear | tOne, sNear | tZero, sFar | tZero};
  kyDrawVert* v = run.verts + run.numVerts;
  for (int i = 0; i < 4; ++i) {
    float* out = &v[i].position.x;
    _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(corners[i], xyzMask), packedColour));
    Bound(run, corners[i]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4),
                     _mm_or_si128(tail, _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(st[i])), 12)));
  }
  const __m128i quad =
      _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(run.numVerts)), _mm_setr_epi16(0, 1, 2, 0, 2, 3, 0, 0));
  uint16_t* idx = run.indexes + run.numIndexes;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(idx), quad);
  const uint32_t lastTwo = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(quad, 8)));
  std::memcpy(idx + 4, &lastTwo, sizeof(lastTwo));
  run.numVerts += 4;
  run.numIndexes += 6;
  return true;
}

void PrefetchRecord(const woParticle* p) {
  const char* record = reinterpret_cast<const char*>(p);
  for (int line = 0; line < static_cast<int>(sizeof(woSpriteParticle)); line += 64) {
    _mm_prefetch(record + line, _MM_HINT_T0);
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SPRITE_EIGHT_LANES 1
#define SPRITE_AVX2 __attribute__((target("avx2")))

constexpr int LANES = 8;

// The record's fields the eight-lane form reads, as float offsets from the first of each load:
// every load of eight floats stays within the record.
bool EightLaneLayout(const woSpriteParticle* p) {
  const float* base = &p->motionStartTime;
  const auto at = [base](const void* field) { return static_cast<const float*>(field) - base; };
  return at(&p->flags) == 2 && at(&p->birthTime) == 3 && at(&p->deathTime) == 4 && at(&p->textureScale) == 8 &&
         at(&p->textureOffset) == 9 && at(&p->spawnOrigin.x) == 10 && at(&p->spawnAxis[0].x) == 13 &&
         at(&p->spawnAxis[1].x) == 16 && at(&p->spawnAxis[2].x) == 19 && at(&p->initialPosition.x) == 22 &&
         at(&p->velocity.x) == 25 && at(&p->acceleration.x) == 28 && at(&p->friction) == 31 && at(p->tint) == 32 &&
         at(p->fade) == 38 && at(p->size) == 56 && at(p->rotation) == 60 &&
         at(p->rotation + 2) == static_cast<ptrdiff_t>((sizeof(woSpriteParticle) - static_cast<size_t>(
                                                             reinterpret_cast<const char*>(base) -
                                                             reinterpret_cast<const char*>(p))) / sizeof(float));
}

// Eight floats from each of eight records, from the same offset: out[f] holds field f of record i
// in lane i.
SPRITE_AVX2 inline void LoadFields(const float* const rows[LANES], int at, __m256 out[8]) {
  for (int half = 0; half < 2; ++half) {
    __m256 r[4];
    for (int i = 0; i < 4; ++i) {
      r[i] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(rows[i] + at + 4 * half)),
                                  _mm_loadu_ps(rows[i + 4] + at + 4 * half), 1);
    }
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    out[4 * half + 0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    out[4 * half + 1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    out[4 * half + 2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    out[4 * half + 3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
  }
}

// The reverse within each half: out[i] holds a, b, c, d of lane i in its low half and of lane
// i + 4 in its high half.
SPRITE_AVX2 inline void Interleave4(__m256 a, __m256 b, __m256 c, __m256 d, __m256 out[4]) {
  const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpackhi_ps(a, b);
  const __m256 t2 = _mm256_unpacklo_ps(c, d), t3 = _mm256_unpackhi_ps(c, d);
  out[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
  out[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  out[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
  out[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

SPRITE_AVX2 inline __m256 Broadcast(float f) { return _mm256_set1_ps(f); }

// An envelope's fraction for component c in eight lanes, as spriteEnvelope_t::Fraction (ONE and
// LINEAR; the table case never reaches here).
SPRITE_AVX2 inline __m256 Fraction8(const spriteEnvelope_t& env, int c, __m256 age, __m256 scale) {
  if (env.mode == spriteEnvelope_t::ONE) return Broadcast(1.0f);
  const __m256 advance = env.isCount ? _mm256_mul_ps(Broadcast(env.rate[c]), scale) : Broadcast(env.rate[c]);
  const __m256 index = _mm256_add_ps(Broadcast(env.offset[c]), _mm256_mul_ps(age, advance));
  // index < 0 ? 0 : (index > 1 ? 1 : index), a NaN kept: max and min return their second operand
  // when either is a NaN.
  return _mm256_min_ps(Broadcast(1.0f), _mm256_max_ps(_mm256_setzero_ps(), index));
}

// All ones in the lanes whose flags have bit set.
SPRITE_AVX2 inline __m256 FlagSet(__m256i flags, uint32_t bit) {
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(bit));
  return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(flags, mask), mask));
}

SPRITE_AVX2 inline __m256 Lerp8(__m256 start, __m256 end, __m256 f) {
  return _mm256_add_ps(start, _mm256_mul_ps(f, _mm256_sub_ps(end, start)));
}

// PackColor of one channel in eight lanes: x 255, truncated, 0 unless above 0 (NaN too), 255 from
// 255 up.
SPRITE_AVX2 inline __m256i Channel8(__m256 v) {
  const __m256 scaled = _mm256_mul_ps(v, Broadcast(255.0f));
  const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(scaled, _mm256_setzero_ps(), _CMP_GT_OQ));
  const __m256 full = _mm256_cmp_ps(scaled, Broadcast(255.0f), _CMP_GE_OQ);
  const __m256i truncated = _mm256_and_si256(_mm256_cvttps_epi32(scaled), above);
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(truncated), _mm256_castsi256_ps(_mm256_set1_epi32(255)), full));
}

// Lane 0: the eight lanes' minimum (maximum) as bounding them in order takes it, lane 1 after
// lane 0 and so on; none is a NaN.
template <bool lowest>
SPRITE_AVX2 inline __m128 JoinLanes(__m256 v) {
  __m256 pairs = lowest ? _mm256_min_ps(_mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1)), v)
                        : _mm256_max_ps(_mm256_permute_ps(v, _MM_SHUFFLE(2, 3, 0, 1)), v);
  __m256 fours = lowest ? _mm256_min_ps(_mm256_permute_ps(pairs, _MM_SHUFFLE(1, 0, 3, 2)), pairs)
                        : _mm256_max_ps(_mm256_permute_ps(pairs, _MM_SHUFFLE(1, 0, 3, 2)), pairs);
  const __m128 first = _mm256_castps256_ps128(fours), second = _mm256_extractf128_ps(fours, 1);
  return lowest ? _mm_min_ps(second, first) : _mm_max_ps(second, first);
}

SPRITE_AVX2 inline void Bound(spriteRun_t& run, __m128 low, __m128 high) {
  run.low = _mm_min_ps(low, run.low);
  run.high = _mm_max_ps(high, run.high);
}

// Eight sprites at once, the slots slot, slot + step, ...: every value is DrawOne's operation on
// the same operands in the same order, lane by lane. False, with nothing drawn, when the eight do
// not all fit, one has an offset or one is not alive (DrawOne then takes them one by one); the
// "constant" death times may be written by then, to the values DrawOne writes again.
SPRITE_AVX2 bool DrawEight(spriteRun_t& run, woParticle* const* particles, int slot, int step) {
  // Locals: every store below may alias the run's fields.
  const int numVerts = run.numVerts, numIndexes = run.numIndexes;
  if (numVerts + 4 * (LANES - 1) > run.vertexRoom || numIndexes + 6 * (LANES - 1) > run.indexRoom) return false;
  const float time = run.time;
  float* const deaths = run.deaths;
  const woBSE* const effect = run.effect;
  const woParticleView* const view = run.view;
  const bool additive = run.additive;
  const uint32_t tOneBits = static_cast<uint32_t>(static_cast<uint16_t>(run.tOne)) << 16;
  const uint32_t tZeroBits = static_cast<uint32_t>(static_cast<uint16_t>(run.tZero)) << 16;
  kyDrawVert* const verts = run.verts;
  uint16_t* const indexes = run.indexes;
  woSpriteParticle* records[LANES];
  const float* rows[LANES];
  for (int i = 0; i < LANES; ++i) {
    records[i] = static_cast<woSpriteParticle*>(particles[slot + i * step]);
    rows[i] = &records[i]->motionStartTime;
  }
  if (deaths) {
    for (int i = 0; i < LANES; ++i) records[i]->deathTime = deaths[slot + i * step] = time + 1.0f;
  }
  // Each group of fields is loaded where it is first used, so that few are held at once.
  __m256 fields[8];
  LoadFields(rows, 0, fields);  // motionStartTime, -, flags, birthTime, deathTime, -, -, -
  const __m256 motionStart = fields[0];
  const __m256i flags = _mm256_castps_si256(fields[2]);
  const __m256 birth = fields[3], death = fields[4];
  const __m256i zero = _mm256_setzero_si256();
  const __m256 timeLanes = Broadcast(time), epsilon = Broadcast(BSE_PARTICLE_TIME_EPSILON);
  // ComputeAge.
  const __m256 alive = _mm256_and_ps(_mm256_cmp_ps(_mm256_sub_ps(birth, epsilon), timeLanes, _CMP_LT_OQ),
                                     _mm256_cmp_ps(timeLanes, death, _CMP_LT_OQ));
  if (_mm256_movemask_ps(alive) != 0xff ||
      !_mm256_testz_si256(flags, _mm256_set1_epi32(static_cast<int>(PFLAG_HAS_OFFSET)))) {
    return false;
  }
  const __m256 age = _mm256_blendv_ps(_mm256_sub_ps(timeLanes, birth),
                                      _mm256_sub_ps(_mm256_sub_ps(death, birth), epsilon),
                                      _mm256_cmp_ps(timeLanes, _mm256_sub_ps(death, epsilon), _CMP_GE_OQ));
  const __m256 k = _mm256_div_ps(Broadcast(1.0f), _mm256_sub_ps(death, birth));

  // Tint and fade, then the colour they give.
  __m256i packed;
  {
    LoadFields(rows, 32, fields);  // tint, fade
    const spriteEnvelope_t& tintEnv = run.tintEnv;
    __m256 tint[3];
    if (tintEnv.mode == spriteEnvelope_t::NONE) {
      for (int i = 0; i < 3; ++i) tint[i] = fields[i];
    } else {
      const __m256 f0 = Fraction8(tintEnv, 0, age, k);
      const __m256 f1 = tintEnv.fast ? f0 : Fraction8(tintEnv, 1, age, k);
      const __m256 f2 = tintEnv.fast ? f0 : Fraction8(tintEnv, 2, age, k);
      tint[0] = Lerp8(fields[0], fields[3], f0);
      tint[1] = Lerp8(fields[1], fields[4], f1);
      tint[2] = Lerp8(fields[2], fields[5], f2);
    }
    const __m256 fade = run.fadeEnv.mode == spriteEnvelope_t::NONE
                            ? fields[6]
                            : Lerp8(fields[6], fields[7], Fraction8(run.fadeEnv, 0, age, k));
    // Alpha's products by 1 (the fraction; the rgb-only scales) change nothing, and a NaN packs as
    // 0 whatever its bits.
    const __m256 material = FlagSet(flags, PFLAG_USE_MATERIAL_COLOR);
    __m256i channels = Channel8(_mm256_mul_ps(fade, Broadcast(effect->colour[3])));
    for (int i = 2; i >= 0; --i) {
      const __m256 effectColour = Broadcast(effect->colour[i]);
      __m256 rgb = additive ? _mm256_mul_ps(_mm256_mul_ps(tint[i], fade), effectColour)
                            : _mm256_mul_ps(tint[i], effectColour);
      rgb = _mm256_blendv_ps(rgb, _mm256_mul_ps(rgb, Broadcast(effect->materialColor[i])), material);
      rgb = _mm256_mul_ps(rgb, Broadcast(effect->brightness));
      channels = _mm256_or_si256(_mm256_slli_epi32(channels, 8), Channel8(rgb));
    }
    packed = channels;
  }

  // Position.
  __m256 position[3];
  __m256i sFar, sNear;
  {
    LoadFields(rows, 24, fields);  // initialPosition z, velocity, acceleration, friction
    const __m256 motionAge = _mm256_sub_ps(timeLanes, motionStart);
    const __m256 t = _mm256_sub_ps(
        motionAge, _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(Broadcast(0.5f), fields[7]), motionAge), motionAge));
    const __m256 tt = _mm256_mul_ps(_mm256_mul_ps(Broadcast(0.5f), t), t);
    const __m256 stopped = FlagSet(flags, PFLAG_STOPPED);
    __m256 rest[8];
    LoadFields(rows, 16, rest);  // spawnAxis[1], spawnAxis[2], initialPosition x y
    const __m256 initial[3] = {rest[6], rest[7], fields[0]};
    for (int i = 0; i < 3; ++i) {
      const __m256 moved = _mm256_add_ps(_mm256_add_ps(initial[i], _mm256_mul_ps(fields[1 + i], t)),
                                         _mm256_mul_ps(fields[4 + i], tt));
      position[i] = _mm256_blendv_ps(moved, initial[i], stopped);
    }
    LoadFields(rows, 8, fields);  // textureScale, textureOffset, spawnOrigin, spawnAxis[0]
    const __m256 spawnAxis[3][3] = {
        {fields[5], fields[6], fields[7]}, {rest[0], rest[1], rest[2]}, {rest[3], rest[4], rest[5]}};
    const kyMat3& axis = effect->currentAxis;
    const kyVec3& origin = effect->currentOrigin;
    __m256 world[3], delta[3];
    for (int i = 0; i < 3; ++i) {
      world[i] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(spawnAxis[0][i], position[0]),
                                             _mm256_mul_ps(spawnAxis[1][i], position[1])),
                               _mm256_mul_ps(spawnAxis[2][i], position[2]));
      delta[i] = _mm256_sub_ps(fields[2 + i], Broadcast(origin[i]));
    }
    const __m256 locked = FlagSet(flags, PFLAG_LOCKED);
    __m256 framed[3];
    for (int i = 0; i < 3; ++i) {
      const __m256 a0 = Broadcast(axis[i][0]), a1 = Broadcast(axis[i][1]), a2 = Broadcast(axis[i][2]);
      const __m256 ofWorld = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a0, world[0]), _mm256_mul_ps(a1, world[1])),
                                           _mm256_mul_ps(a2, world[2]));
      const __m256 ofDelta = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a0, delta[0]), _mm256_mul_ps(a1, delta[1])),
                                           _mm256_mul_ps(a2, delta[2]));
      framed[i] = _mm256_add_ps(ofWorld, ofDelta);
    }
    for (int i = 0; i < 3; ++i) position[i] = _mm256_blendv_ps(framed[i], position[i], locked);
    // The texture's s at both ends.
    const __m256 texScaleFactor = Broadcast(0.01f), texUnit = Broadcast(4096.0f);
    sFar = _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(fields[1], fields[0]), texScaleFactor), texUnit));
    sNear = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_mul_ps(fields[1], texScaleFactor), texUnit));
  }
  {
    // lastPosition of each lane.
    __m256 xyz[4];
    Interleave4(position[0], position[1], position[2], position[2], xyz);
    for (int i = 0; i < 4; ++i) {
      const __m128 low = _mm256_castps256_ps128(xyz[i]), high = _mm256_extractf128_ps(xyz[i], 1);
      float* lowOut = &records[i]->lastPosition.x;
      float* highOut = &records[i + 4]->lastPosition.x;
      _mm_storel_pi(reinterpret_cast<__m64*>(lowOut), low);
      _mm_store_ss(lowOut + 2, _mm_movehl_ps(low, low));
      _mm_storel_pi(reinterpret_cast<__m64*>(highOut), high);
      _mm_store_ss(highOut + 2, _mm_movehl_ps(high, high));
      if (run.positions) {
        // The depth sort's copies, at the lanes' slots (their fourth floats stay 0).
        float* lowCopy = &run.positions[slot + i * step].position.x;
        float* highCopy = &run.positions[slot + (i + 4) * step].position.x;
        _mm_storel_pi(reinterpret_cast<__m64*>(lowCopy), low);
        _mm_store_ss(lowCopy + 2, _mm_movehl_ps(low, low));
        _mm_storel_pi(reinterpret_cast<__m64*>(highCopy), high);
        _mm_store_ss(highCopy + 2, _mm_movehl_ps(high, high));
      }
    }
  }

  // Size and turn.
  LoadFields(rows, 54, fields);  // -, -, size, rotation
  __m256 width = fields[2], height = fields[3];
  if (run.sizeEnv.mode != spriteEnvelope_t::NONE) {
    const __m256 f0 = Fraction8(run.sizeEnv, 0, age, k);
    const __m256 f1 = run.sizeEnv.fast ? f0 : Fraction8(run.sizeEnv, 1, age, k);
    width = Lerp8(fields[2], fields[4], f0);
    height = Lerp8(fields[3], fields[5], f1);
  }
  const __m256 theta = run.rotateEnv.mode == spriteEnvelope_t::NONE
                           ? fields[6]
                           : Lerp8(fields[6], fields[7], Fraction8(run.rotateEnv, 0, age, k));
  __m256 cosine = Broadcast(1.0f), sine = theta;
  if (_mm256_movemask_ps(_mm256_cmp_ps(theta, _mm256_setzero_ps(), _CMP_NEQ_UQ)) != 0) {
    float angles[LANES], cosines[LANES], sines[LANES];
    _mm256_storeu_ps(angles, theta);
    for (int i = 0; i < LANES; ++i) {
      const float angle = angles[i];
      cosines[i] = angle == 0.0f ? 1.0f : std::cos(angle);
      sines[i] = angle == 0.0f ? angle : std::sin(angle);
    }
    cosine = _mm256_loadu_ps(cosines);
    sine = _mm256_loadu_ps(sines);
  }

  // Corners, and the bytes 16..31 of each vertex: the position words (a fourth of 0), the sign
  // bytes of R (the pad byte 0), then s and t.
  const __m256i lowWord = _mm256_set1_epi32(0xffff);
  const __m256i wordsXY = _mm256_or_si256(_mm256_and_si256(_mm256_cvttps_epi32(position[0]), lowWord),
                                          _mm256_slli_epi32(_mm256_cvttps_epi32(position[1]), 16));
  const __m256i wordZ = _mm256_and_si256(_mm256_cvttps_epi32(position[2]), lowWord);
  __m256 w[3], h[3];
  __m256i signs = zero;
  for (int i = 0; i < 3; ++i) {
    const __m256 left = Broadcast(view->left[i]), up = Broadcast(view->up[i]);
    const __m256 r = _mm256_sub_ps(_mm256_mul_ps(left, cosine), _mm256_mul_ps(up, sine));
    w[i] = _mm256_mul_ps(r, width);
    h[i] = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(up, cosine), _mm256_mul_ps(left, sine)), height);
    // Saturated to 0..255, as packing through 16 bits does.
    __m256i sign = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(r, Broadcast(127.0f)), Broadcast(128.0f)));
    sign = _mm256_min_epi32(_mm256_max_epi32(sign, zero), _mm256_set1_epi32(255));
    signs = _mm256_or_si256(signs, _mm256_slli_epi32(sign, 8 * i));
  }
  sFar = _mm256_and_si256(sFar, lowWord);
  sNear = _mm256_and_si256(sNear, lowWord);
  const __m256i tOne = _mm256_set1_epi32(static_cast<int>(tOneBits)), tZero = _mm256_set1_epi32(static_cast<int>(tZeroBits));
  const __m256 colourLanes = _mm256_castsi256_ps(packed);

  // Each vertex one 32-byte store. Each lane's corners are bounded in their order from an empty
  // bound, so a NaN never enters it.
  float* const out = &verts[numVerts].position.x;
  __m256 low[3], high[3];
  for (int i = 0; i < 3; ++i) {
    low[i] = Broadcast(kyMath::INFINITY_F);
    high[i] = Broadcast(-kyMath::INFINITY_F);
  }
  for (int corner = 0; corner < 4; ++corner) {
    // below - w, below + w, over + w, over - w
    const bool over = corner >= 2, plusW = corner == 1 || corner == 2;
    __m256 xyz[3];
    for (int i = 0; i < 3; ++i) {
      const __m256 side = over ? _mm256_add_ps(position[i], h[i]) : _mm256_sub_ps(position[i], h[i]);
      xyz[i] = plusW ? _mm256_add_ps(side, w[i]) : _mm256_sub_ps(side, w[i]);
    }
    for (int i = 0; i < 3; ++i) {
      low[i] = _mm256_min_ps(xyz[i], low[i]);
      high[i] = _mm256_max_ps(xyz[i], high[i]);
    }
    const __m256i st = _mm256_or_si256(plusW ? sNear : sFar, over ? tZero : tOne);
    __m256 front[4], back[4];
    Interleave4(xyz[0], xyz[1], xyz[2], colourLanes, front);
    Interleave4(_mm256_castsi256_ps(wordsXY), _mm256_castsi256_ps(wordZ), _mm256_castsi256_ps(signs),
                _mm256_castsi256_ps(st), back);
    for (int i = 0; i < 4; ++i) {
      _mm256_storeu_ps(out + 8 * (4 * i + corner), _mm256_permute2f128_ps(front[i], back[i], 0x20));
      _mm256_storeu_ps(out + 8 * (4 * (i + 4) + corner), _mm256_permute2f128_ps(front[i], back[i], 0x31));
    }
  }
  {
    // The lanes' bounds joined in their order (the later one taken only when below, or above, the
    // earlier), then taken after the run's.
    __m128 lowest[3], highest[3];
    for (int i = 0; i < 3; ++i) {
      lowest[i] = JoinLanes<true>(low[i]);
      highest[i] = JoinLanes<false>(high[i]);
    }
    Bound(run, _mm_movelh_ps(_mm_unpacklo_ps(lowest[0], lowest[1]), lowest[2]),
          _mm_movelh_ps(_mm_unpacklo_ps(highest[0], highest[1]), highest[2]));
  }
  // Indexes: 0 1 2 0 2 3 from each sprite's first vertex, in 16-bit arithmetic.
  alignas(32) static const uint16_t pattern[6 * LANES] = {
      0,  1,  2,  0,  2,  3,  4,  5,  6,  4,  6,  7,  8,  9,  10, 8,  10, 11, 12, 13, 14, 12, 14, 15,
      16, 17, 18, 16, 18, 19, 20, 21, 22, 20, 22, 23, 24, 25, 26, 24, 26, 27, 28, 29, 30, 28, 30, 31};
  const __m256i base = _mm256_set1_epi16(static_cast<int16_t>(numVerts));
  uint16_t* idx = indexes + numIndexes;
  for (int i = 0; i < 3; ++i) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(idx + 16 * i),
                        _mm256_add_epi16(base, _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern + 16 * i))));
  }
  run.numVerts = numVerts + 4 * LANES;
  run.numIndexes = numIndexes + 6 * LANES;
  return true;
}

const bool eightLanes = CPU_HasAVX2();
#endif

// The run's counts into the surface, and its bounds where asked for; returns drawn.
int Finish(const spriteRun_t& run, const woParticleDraw& draw, int drawn) {
  draw.tri->numVerts = run.numVerts;
  draw.tri->numIndexes = run.numIndexes;
  if (draw.bounds) {
    float low[4], high[4];
    _mm_storeu_ps(low, run.low);
    _mm_storeu_ps(high, run.high);
    draw.bounds->min = kyVec3(low[0], low[1], low[2]);
    draw.bounds->max = kyVec3(high[0], high[1], high[2]);
    draw.bounds->set = true;
  }
  return drawn;
}

}  // namespace

int BSE_RenderSpriteRun(woParticle* const* particles, int first, int step, int count, const woParticleDraw& draw) {
  const woBSE* effect = draw.effect;
  const woParticleTemplate* pt = draw.pt;
  const woParticleView& view = *draw.view;
  triSurface_t* tri = draw.tri;
  // Locals throughout: the loop's vertex stores may alias any float, so fields read through
  // pointers would be read again for every sprite.
  spriteRun_t run = {effect,
                     pt,
                     &view,
                     tri,
                     draw.time,
                     spriteEnvelope_t(pt->envelopes[MV_TINT]),
                     spriteEnvelope_t(pt->envelopes[MV_FADE]),
                     spriteEnvelope_t(pt->envelopes[MV_SIZE]),
                     spriteEnvelope_t(pt->envelopes[MV_ROTATE]),
                     tri->verts,
                     tri->indexes,
                     tri->numVerts,
                     tri->numIndexes,
                     draw.vertexLimit - draw.perVerts,
                     draw.indexLimit - draw.perIndexes,
                     draw.deaths,
                     draw.positions,
                     {},
                     {},
                     {},
                     {},
                     {},
                     {},
                     {},
                     {},
                     false,
                     BSE_TexCoord(1.0f),
                     BSE_TexCoord(0.0f),
                     {},
                     {}};
  run.left = _mm_setr_ps(view.left.x, view.left.y, view.left.z, 0.0f);
  run.up = _mm_setr_ps(view.up.x, view.up.y, view.up.z, 0.0f);
  const kyMat3& axis = effect->currentAxis;
  for (int c = 0; c < 3; ++c) run.axisColumns[c] = _mm_setr_ps(axis[0][c], axis[1][c], axis[2][c], 0.0f);
  run.currentOrigin = Load3(effect->currentOrigin);
  run.effectRgb = _mm_setr_ps(effect->colour[0], effect->colour[1], effect->colour[2], 1.0f);
  run.materialRgb = _mm_setr_ps(effect->materialColor.x, effect->materialColor.y, effect->materialColor.z, 1.0f);
  run.brightnessRgb = _mm_setr_ps(effect->brightness, effect->brightness, effect->brightness, 1.0f);
  run.effectColour = _mm_loadu_ps(effect->colour);
  run.additive = (pt->flags & PTFLAG_ADDITIVE) != 0;
  run.low = _mm_set1_ps(kyMath::INFINITY_F);
  run.high = _mm_set1_ps(-kyMath::INFINITY_F);

  int drawn = 0;
  int slot = first;
#if SPRITE_EIGHT_LANES
  const auto looksUp = [](const spriteEnvelope_t& env) { return env.mode == spriteEnvelope_t::TABLE; };
  if (eightLanes && count >= LANES && EightLaneLayout(static_cast<const woSpriteParticle*>(particles[first])) &&
      !looksUp(run.tintEnv) && !looksUp(run.fadeEnv) && !looksUp(run.sizeEnv) && !looksUp(run.rotateEnv)) {
    for (; drawn + LANES <= count; slot += LANES * step) {
      // The records lie apart in the array: the next eight are fetched while these are worked on.
      if (drawn + 2 * LANES <= count) {
        for (int i = LANES; i < 2 * LANES; ++i) PrefetchRecord(particles[slot + i * step]);
      }
      if (DrawEight(run, particles, slot, step)) {
        drawn += LANES;
        continue;
      }
      for (int i = 0; i < LANES; ++i, ++drawn) {
        if (!DrawOne(run, particles[slot + i * step], slot + i * step)) return Finish(run, draw, drawn);
      }
    }
  }
#endif
  constexpr int PREFETCH_AHEAD = 4;
  for (; drawn < count; slot += step) {
    if (drawn + PREFETCH_AHEAD < count) {
      // The one drawn a few sprites from now is fetched while this one is worked on.
      PrefetchRecord(particles[slot + PREFETCH_AHEAD * step]);
    }
    if (!DrawOne(run, particles[slot], slot)) break;
    ++drawn;
  }
  return Finish(run, draw, drawn);
}

#endif

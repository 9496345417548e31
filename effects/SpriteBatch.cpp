// Drawing a run of sprites in one loop: what every sprite of a draw shares (the view's vectors,
// the effect's frame and colour) is loaded once, and each sprite's position, corners and vertex
// words are formed four lanes at a time. Every value is the same operation on the same operands,
// in the same order, as the sprite's own Render, so the two write identical bytes.
#include <cmath>
#include <cstring>

#include "effects/BSE.h"
#include "effects/EnvParms.h"
#include "effects/Particle.h"
#include "effects/ParticleEvaluate.h"
#include "effects/ParticleTemplate.h"
#include "renderer/trisurf/TriSurface.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

constexpr int PREFETCH_AHEAD = 4;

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

// What every sprite of one draw shares.
struct spriteShared_t {
  __m128 left, up;
  __m128 axisColumns[3];
  __m128 currentOrigin;
  // rgb scales in lanes 0..2 and 1 in lane 3: the effect's colour, the material colour and the
  // brightness, each applied as its own product.
  __m128 effectRgb, materialRgb, brightnessRgb;
  __m128 effectColour;  // all four channels
  bool additive;
};

}  // namespace

int BSE_RenderSpriteRun(woParticle* const* particles, int first, int step, int count, const woParticleDraw& draw) {
  const woBSE* effect = draw.effect;
  const woParticleTemplate* pt = draw.pt;
  const woParticleView& view = *draw.view;
  triSurface_t* tri = draw.tri;
  const float time = draw.time;
  // Locals throughout: the loop's vertex stores may alias any float, so fields read through
  // pointers would be read again for every sprite.
  const spriteEnvelope_t tintEnv(pt->envelopes[MV_TINT]), fadeEnv(pt->envelopes[MV_FADE]),
      sizeEnv(pt->envelopes[MV_SIZE]), rotateEnv(pt->envelopes[MV_ROTATE]);
  kyDrawVert* const verts = tri->verts;
  uint16_t* const indexes = tri->indexes;
  int numVerts = tri->numVerts, numIndexes = tri->numIndexes;
  const int vertexRoom = draw.vertexLimit - draw.perVerts, indexRoom = draw.indexLimit - draw.perIndexes;
  float* const deaths = draw.deaths;

  spriteShared_t shared;
  shared.left = _mm_setr_ps(view.left.x, view.left.y, view.left.z, 0.0f);
  shared.up = _mm_setr_ps(view.up.x, view.up.y, view.up.z, 0.0f);
  const kyMat3& axis = effect->currentAxis;
  for (int c = 0; c < 3; ++c) shared.axisColumns[c] = _mm_setr_ps(axis[0][c], axis[1][c], axis[2][c], 0.0f);
  shared.currentOrigin = Load3(effect->currentOrigin);
  shared.effectRgb = _mm_setr_ps(effect->colour[0], effect->colour[1], effect->colour[2], 1.0f);
  shared.materialRgb = _mm_setr_ps(effect->materialColor.x, effect->materialColor.y, effect->materialColor.z, 1.0f);
  shared.brightnessRgb = _mm_setr_ps(effect->brightness, effect->brightness, effect->brightness, 1.0f);
  shared.effectColour = _mm_loadu_ps(effect->colour);
  shared.additive = (pt->flags & PTFLAG_ADDITIVE) != 0;

  const __m128 xyzMask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128i wordMask = _mm_setr_epi32(-1, 0xffff, 0, 0);  // the three position words, a fourth of 0
  const __m128i signMask = _mm_setr_epi32(0x00ffffff, 0, 0, 0);
  const __m128i quadPattern = _mm_setr_epi16(0, 1, 2, 0, 2, 3, 0, 0);
  const int16_t tOne = BSE_TexCoord(1.0f), tZero = BSE_TexCoord(0.0f);

  int drawn = 0;
  for (int slot = first; drawn < count; slot += step) {
    woParticle* p = particles[slot];
    if (drawn + PREFETCH_AHEAD < count) {
      // The records lie apart in the array: the one drawn a few sprites from now is fetched while
      // this one is worked on.
      const char* ahead = reinterpret_cast<const char*>(particles[slot + PREFETCH_AHEAD * step]);
      for (int line = 0; line < static_cast<int>(sizeof(woSpriteParticle)); line += 64) {
        _mm_prefetch(ahead + line, _MM_HINT_T0);
      }
    }
    if (deaths) p->deathTime = deaths[slot] = time + 1.0f;
    if (numVerts > vertexRoom || numIndexes > indexRoom) break;
    ++drawn;
    if (p->flags & PFLAG_HAS_OFFSET) {
      // The offset's angle rows: the sprite's own Render, which evaluates them.
      tri->numVerts = numVerts;
      tri->numIndexes = numIndexes;
      p->Render(effect, pt, view, tri, time, 1.0f);
      numVerts = tri->numVerts;
      numIndexes = tri->numIndexes;
      continue;
    }
    float age;
    if (!p->ComputeAge(time, age, false)) continue;
    const float k = 1.0f / (p->deathTime - p->birthTime);
    // The tint pair is followed by the fade pair, so its loads stay within the record.
    const __m128 tint = tintEnv.Evaluate3(p->tint, age, k);
    const float fade = fadeEnv.Evaluate1(p->fade, age, k);
    const woSpriteParticle* sprite = static_cast<const woSpriteParticle*>(p);
    float width, height;
    sizeEnv.Evaluate2(sprite->size, age, k, width, height);
    const float theta = rotateEnv.Evaluate1(sprite->rotation, age, k);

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
      const __m128 delta = _mm_sub_ps(Load3Within(p->spawnOrigin), shared.currentOrigin);
      position = _mm_add_ps(MatTimes(shared.axisColumns, world), MatTimes(shared.axisColumns, delta));
    }
    Store3(p->lastPosition, position);

    // Colour, as GetColour has it.
    const __m128 fadeLanes = _mm_set1_ps(fade);
    const __m128 tintFade = _mm_shuffle_ps(tint, _mm_unpackhi_ps(tint, fadeLanes), _MM_SHUFFLE(1, 0, 1, 0));
    __m128 colour;
    if (shared.additive) {
      // rgb: tint x fade x fraction x effect colour; alpha: fade x effect alpha x fraction.
      // The fraction is 1, whose product changes nothing.
      const __m128 first = _mm_mul_ps(tintFade, _mm_shuffle_ps(fadeLanes, _mm_unpackhi_ps(fadeLanes, shared.effectColour), _MM_SHUFFLE(3, 0, 1, 0)));
      colour = _mm_mul_ps(first, shared.effectRgb);
    } else {
      colour = _mm_mul_ps(tintFade, shared.effectColour);
    }
    if (p->flags & PFLAG_USE_MATERIAL_COLOR) colour = _mm_mul_ps(colour, shared.materialRgb);
    colour = _mm_mul_ps(colour, shared.brightnessRgb);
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
    const __m128 r = _mm_sub_ps(_mm_mul_ps(shared.left, cv), _mm_mul_ps(shared.up, sv));
    const __m128 w = _mm_mul_ps(r, _mm_set1_ps(width));
    const __m128 h =
        _mm_mul_ps(_mm_add_ps(_mm_mul_ps(shared.up, cv), _mm_mul_ps(shared.left, sv)), _mm_set1_ps(height));
    const __m128 below = _mm_sub_ps(position, h), over = _mm_add_ps(position, h);
    const __m128 corners[4] = {_mm_sub_ps(below, w), _mm_add_ps(below, w), _mm_add_ps(over, w), _mm_sub_ps(over, w)};

    // Bytes 16..31: the position words (the fourth word 0), the sign bytes of R (the pad byte 0),
    // then s and t.
    const __m128i words = _mm_and_si128(LowWords(_mm_cvttps_epi32(position)), wordMask);
    __m128i signs = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(r, _mm_set1_ps(127.0f)), _mm_set1_ps(128.0f)));
    signs = _mm_packs_epi32(signs, signs);
    signs = _mm_and_si128(_mm_packus_epi16(signs, signs), signMask);
    const __m128i tail = _mm_unpacklo_epi64(words, signs);
    const uint16_t sFar = static_cast<uint16_t>(BSE_TexCoord(p->textureOffset + p->textureScale));
    const uint16_t sNear = static_cast<uint16_t>(BSE_TexCoord(p->textureOffset));
    const uint32_t st[4] = {sFar | static_cast<uint32_t>(static_cast<uint16_t>(tOne)) << 16,
                            sNear | static_cast<uint32_t>(static_cast<uint16_t>(tOne)) << 16,
                            sNear | static_cast<uint32_t>(static_cast<uint16_t>(tZero)) << 16,
                            sFar | static_cast<uint32_t>(static_cast<uint16_t>(tZero)) << 16};
    kyDrawVert* v = verts + numVerts;
    for (int i = 0; i < 4; ++i) {
      float* out = &v[i].position.x;
      _mm_storeu_ps(out, _mm_or_ps(_mm_and_ps(corners[i], xyzMask), packedColour));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4),
                       _mm_or_si128(tail, _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(st[i])), 12)));
    }
    const __m128i quad = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(numVerts)), quadPattern);
    uint16_t* idx = indexes + numIndexes;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(idx), quad);
    const uint32_t lastTwo = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(quad, 8)));
    std::memcpy(idx + 4, &lastTwo, sizeof(lastTwo));
    numVerts += 4;
    numIndexes += 6;
  }
  tri->numVerts = numVerts;
  tri->numIndexes = numIndexes;
  return drawn;
}

#endif

// The particle kinds that write quads, strips and model copies, the decal and debris kinds, and
// the arrays segments hold them in.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "corelib/math/Math.h"
#include "effects/BSE.h"
#include "effects/BSEManagerLocal.h"
#include "effects/EnvParms.h"
#include "effects/GameServices.h"
#include "effects/Particle.h"
#include "effects/ParticleEvaluate.h"
#include "effects/ParticleParms.h"
#include "effects/ParticleTemplate.h"
#include "effects/SegmentTemplate.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Maps a component in [-1, 1] to a byte: -1 gives 1, 0 gives 128 and 1 gives 255. Values outside
// the range are clamped, since the cast alone would wrap them.
uint8_t SignByte(float c) {
  const int v = static_cast<int>(c * 127.0f + 128.0f);
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The first three 16-bit words of a quad's vertexes carry the particle's position.
void WritePositionWords(kyDrawVert& v, const kyVec3& p) {
  // The fraction is dropped and the low 16 bits are kept, so a coordinate wraps instead of
  // saturating: 70000.5 is stored as 4464.
  v.packedNormal[0] = static_cast<int16_t>(static_cast<int32_t>(p.x) & 0xffff);
  v.packedNormal[1] = static_cast<int16_t>(static_cast<int32_t>(p.y) & 0xffff);
  v.packedTangent[0] = static_cast<int16_t>(static_cast<int32_t>(p.z) & 0xffff);
}

// Keeps x and y as 16-bit fractions and of z just the side it lies on: (0.6, 0, 0.8) becomes
// 19660, 0 and sign 2. Each component must lie in [-1, 1], or the cast to 16 bits no longer holds
// the value.
void PackUnit(const kyVec3& v, int16_t words[2], uint8_t& sign) {
  words[0] = static_cast<int16_t>(v.x * 32767.0f);
  words[1] = static_cast<int16_t>(v.y * 32767.0f);
  sign = v.z > 0.0f ? 2 : 0;
}

kyVec3 UnpackUnit(const int16_t words[2], uint8_t sign) {
  const float x = words[0] / 32767.0f;
  const float y = words[1] / 32767.0f;
  // z follows from the vector having unit length. The max guards the root: rounding can bring x *
  // x + y * y slightly above 1, and a negative argument would give NaN.
  const float z = std::sqrt(std::max(0.0f, 1.0f - (x * x + y * y)));
  return kyVec3(x, y, sign == 2 ? z : -z);
}

// Joins the four vertexes already written at numVerts into two triangles: with 8 vertexes in the
// surface the indexes are 8, 9, 10 and 8, 10, 11. Call it after the vertexes are filled, because
// it moves numVerts past them. It does not test the capacity; BSE_RenderParticles does that before
// each Render.
void QuadIndexes(triSurface_t* tri) {
  const int n = tri->numVerts;
  uint16_t* idx = tri->indexes + tri->numIndexes;
  idx[0] = static_cast<uint16_t>(n);
  idx[1] = static_cast<uint16_t>(n + 1);
  idx[2] = static_cast<uint16_t>(n + 2);
  idx[3] = static_cast<uint16_t>(n);
  idx[4] = static_cast<uint16_t>(n + 2);
  idx[5] = static_cast<uint16_t>(n + 3);
  tri->numIndexes += 6;
  tri->numVerts += 4;
}

// Fills position, colour and texture coordinates only. The packed normal, tangent and sign fields
// keep their old contents until the caller writes them.
void SetVert(kyDrawVert& v, const kyVec3& position, uint32_t colour, float s, float t) {
  v.position = position;
  std::memcpy(v.color, &colour, 4);
  v.texCoord[0] = BSE_TexCoord(s);
  v.texCoord[1] = BSE_TexCoord(t);
}

// A zero-length strip vector stays zero rather than growing without bound.
kyVec3 FastNormal(const kyVec3& v) {
  const float sq = v.LengthSqr();
  return sq > 0.0f ? v * BSE_FastInverseSqrt(sq) : v;
}

// pair holds count start values followed by count end values, and the envelope blends between them
// at this age. A count outside 1 to 3 leaves out untouched.
void Evaluate(const woEnvParms* env, const float* pair, int count, float age, float k, float* out) {
  switch (count) {
    case 1:
      env->Evaluate1(pair, age, k, out[0]);
      break;
    case 2:
      env->Evaluate2(pair, age, k, out);
      break;
    case 3:
      env->Evaluate3(pair, age, k, out);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- sprite

void woSpriteParticleBase::EvaluateSize(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, size, 2, age, k, out);
}
void woSpriteParticleBase::EvaluateRotation(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, rotation, 1, age, k, out);
}
void woSpriteParticleBase::ScaleRotation(float f) {
  rotation[0] *= f;
  rotation[1] *= f;
}
// The four values are two start sizes and two end sizes, so both ends of the envelope are
// attenuated together.
void woSpriteParticleBase::AttenuateSize(float a, const woParticleParms* domain) { AttenuateValues(a, domain, size, 4); }
// Hands over the start values, not the values at some age. Parts this kind has no value for are
// set to zero, so the caller can read all three of each.
void woSpriteParticleBase::GetDecalParms(float* colour, float* sizeOut, float* angles) const {
  for (int i = 0; i < 3; ++i) colour[i] = tint[i];
  sizeOut[0] = size[0];
  sizeOut[1] = size[1];
  sizeOut[2] = 0.0f;
  angles[0] = rotation[0];
  angles[1] = angles[2] = 0.0f;
}

bool woSpriteParticleBase::Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view,
                                  triSurface_t* tri, float time, float fraction) {
  float age, k;
  kyVec3 p;
  uint32_t colour;
  // On false nothing has been added to the surface, so a dead particle costs no vertexes.
  if (!BeginRender(effect, pt, time, fraction, age, k, p, colour)) return false;
  float sizeNow[2];
  float theta;
  // Only sprites draw through this Render (the oriented kind has its own), so the sprite's own
  // evaluations are called directly.
  woSpriteParticleBase::EvaluateSize(pt->envelopes[MV_SIZE], age, k, sizeNow);
  woSpriteParticleBase::EvaluateRotation(pt->envelopes[MV_ROTATE], age, k, &theta);
  // Most sprites do not turn: cos 0 and sin 0 need no call.
  const float c = theta == 0.0f ? 1.0f : std::cos(theta), s = theta == 0.0f ? theta : std::sin(theta);
  // r and the direction used for h are the view's left and up axes turned by theta. They stay at
  // right angles, so the quad turns in the view plane without shearing. At a quarter turn r is -up
  // and h runs along left.
  const kyVec3 r = c * view.left - s * view.up;
  // Sizes are measured from the centre to an edge: a size of 3 draws a quad 6 units across.
  const kyVec3 w = sizeNow[0] * r;
  const kyVec3 h = sizeNow[1] * (c * view.up + s * view.left);
  const float o = textureOffset, ws = textureScale;
  kyDrawVert* v = tri->verts + tri->numVerts;
  SetVert(v[0], p - h - w, colour, o + ws, 1.0f);
  SetVert(v[1], p - h + w, colour, o, 1.0f);
  SetVert(v[2], p + h + w, colour, o, 0.0f);
  SetVert(v[3], p + h - w, colour, o + ws, 0.0f);
  for (int i = 0; i < 4; ++i) {
    WritePositionWords(v[i], p);
    // The three sign bytes carry the turned left axis before scaling, one component each, so the
    // size does not affect them.
    v[i].normalSign = SignByte(r.x);
    v[i].tangentSign = SignByte(r.y);
    v[i].bitangentSign = SignByte(r.z);
    // Not part of a sprite's vertex, but written, so that no byte of the surface is left over from
    // an earlier frame.
    v[i].packedTangent[1] = 0;
    v[i].pad = 0;
  }
  QuadIndexes(tri);
  return true;
}

// ---- oriented

void woOrientedParticleBase::EvaluateSize(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, orientedSize, 2, age, k, out);
}
void woOrientedParticleBase::EvaluateRotation(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, orientedRotation, 3, age, k, out);
}
void woOrientedParticleBase::ScaleRotation(float f) {
  for (float& r : orientedRotation) r *= f;
}
void woOrientedParticleBase::AttenuateSize(float a, const woParticleParms* domain) {
  AttenuateValues(a, domain, orientedSize, 4);
}
void woOrientedParticleBase::GetDecalParms(float* colour, float* sizeOut, float* angles) const {
  for (int i = 0; i < 3; ++i) colour[i] = tint[i];
  sizeOut[0] = orientedSize[0];
  sizeOut[1] = orientedSize[1];
  sizeOut[2] = 0.0f;
  for (int i = 0; i < 3; ++i) angles[i] = orientedRotation[i];
}
// Adds the angles to the start and the end rotation alike, which keeps the amount turned over the
// life: 0 to 1 plus 0.5 becomes 0.5 to 1.5.
void woOrientedParticleBase::ApplySpawnAngles(const kyVec3& angles) {
  for (int i = 0; i < 3; ++i) {
    orientedRotation[i] += angles[i];
    orientedRotation[i + 3] += angles[i];
  }
}

bool woOrientedParticleBase::Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView&,
                                    triSurface_t* tri, float time, float fraction) {
  float age, k;
  kyVec3 p;
  uint32_t colour;
  if (!BeginRender(effect, pt, time, fraction, age, k, p, colour)) return false;
  float sizeNow[2];
  float angles[3];
  EvaluateSize(pt->envelopes[MV_SIZE], age, k, sizeNow);
  EvaluateRotation(pt->envelopes[MV_ROTATE], age, k, angles);
  kyVec3 forward, left, up;
  // The quad lies in the plane of left and up. forward is its facing direction and takes no part
  // in the corners, so unlike a sprite it does not follow the view.
  BSE_AngleRows(angles, forward, left, up);
  kyDrawVert* v = tri->verts + tri->numVerts;
  // The corners lie on the axes themselves, so each size is the distance from the centre to a
  // corner: sizes of 2 and 2 give diagonals of 4 and sides of about 2.83.
  SetVert(v[0], p + sizeNow[0] * left, colour, 0.0f, 0.0f);
  SetVert(v[1], p - sizeNow[1] * up, colour, 1.0f, 0.0f);
  SetVert(v[2], p - sizeNow[0] * left, colour, 1.0f, 1.0f);
  SetVert(v[3], p + sizeNow[1] * up, colour, 0.0f, 1.0f);
  for (int i = 0; i < 4; ++i) WritePositionWords(v[i], p);
  QuadIndexes(tri);
  return true;
}

// ---- line

void woLineParticleBase::EvaluateSize(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, size, 1, age, k, out);
}
void woLineParticleBase::EvaluateLength(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, length, 3, age, k, out);
}
void woLineParticleBase::AttenuateSize(float a, const woParticleParms* domain) { AttenuateValues(a, domain, size, 2); }
void woLineParticleBase::AttenuateLength(float a, const woParticleParms* domain) {
  AttenuateValues(a, domain, length, 6);
}
// Turns the start and the end length by the same frame, so the line keeps its shape over its life
// while pointing along the new direction.
void woLineParticleBase::TransformLength(const kyVec3& direction) {
  const kyMat3 frame = BSE_DirectionFrame(direction);
  for (int e = 0; e < 2; ++e) {
    const kyVec3 l(length[e * 3], length[e * 3 + 1], length[e * 3 + 2]);
    const kyVec3 turned = l * frame;
    length[e * 3] = turned.x, length[e * 3 + 1] = turned.y, length[e * 3 + 2] = turned.z;
  }
}
void woLineParticleBase::ScaleLength(float f) {
  for (float& l : length) l *= f;
}
void woLineParticleBase::GetDecalParms(float* colour, float* sizeOut, float* angles) const {
  for (int i = 0; i < 3; ++i) colour[i] = tint[i];
  sizeOut[0] = size[0];
  sizeOut[1] = sizeOut[2] = 0.0f;
  angles[0] = angles[1] = angles[2] = 0.0f;
}
// Sets how often the texture repeats along the line from its start length: (30, 40, 0) is 50 long,
// and a tiling of 25 gives a scale of 2. The scale is fixed here and does not follow the length as
// it changes with age. A tiling of zero is skipped because it is the divisor.
void woLineParticleBase::ApplyTiling(const woParticleTemplate* pt) {
  if ((pt->flags & PTFLAG_TILING) && pt->tiling != 0.0f) {
    textureOffset = 0.0f;
    textureScale = kyVec3(length[0], length[1], length[2]).Length() / pt->tiling;
  }
}

// Fills length[0..2] with the start and length[3..5] with the end. When the effect has an end
// origin and the start domain asks for it, both are worked out from that point; otherwise both are
// drawn from their domains.
void woLineParticleBase::DrawLengths(const woBSE* effect, const woParticleTemplate* pt) {
  const woParticleParms* startDomain = pt->start[SD_LENGTH];
  if (effect->HasEndOrigin() && startDomain && (startDomain->flags & PPFLAG_USE_END_ORIGIN)) {
    EvaluateLengthToEndOrigin(effect, startDomain, length);
    EvaluateLengthToEndOrigin(effect, pt->end[MV_LENGTH], length + 3);
    return;
  }
  // Spawn reads the first value as the fraction for a linearly spaced domain, so the zeros matter:
  // such a line domain gives its mins. Components the domain does not have also stay zero.
  float values[3] = {};
  startDomain->Spawn(values, nullptr, nullptr);
  length[0] = values[0], length[1] = values[1], length[2] = values[2];
  float endValues[3] = {};
  pt->end[MV_LENGTH]->Spawn(endValues, nullptr, nullptr);
  length[3] = endValues[0], length[4] = endValues[1], length[5] = endValues[2];
}

// The lengths are drawn before the base spawn, so their random numbers are taken first and the
// array is filled while the base runs. Without a segment template it returns before anything is
// set.
void woLineParticleBase::SpawnFromTemplate(woBSE* effect, const woSegment* segment, float birth, float spawnParm,
                                           const kyVec3& initialOffset, const kyMat3& initialAxis) {
  const woSegmentTemplate* st = segment->GetTemplate();
  if (!st) return;
  const woParticleTemplate* pt = &st->particle;
  DrawLengths(effect, pt);
  woParticle::SpawnFromTemplate(effect, segment, birth, spawnParm, initialOffset, initialAxis);
  // A relative end is stored as an offset until this adds the start: start 10 and end 5 become 10
  // to 15. It has to come after both draws.
  pt->end[MV_LENGTH]->ApplyRelative(length + 3, length, 3);
  ApplyTiling(pt);
  // Attenuation comes last and scales the finished start and end values. The texture scale set
  // just before therefore still reflects the unattenuated length.
  AttenuateLength(effect->GetAttenuation(st), pt->start[SD_LENGTH]);
}

// DrawLengths overwrites both lengths, which undoes the relative and tiling steps, so both are
// repeated here. The other spawned values of the particle stay as they are.
void woLineParticleBase::RefreshEndOrigin(const woBSE* effect, const woSegmentTemplate*, const woParticleTemplate* pt) {
  DrawLengths(effect, pt);
  pt->end[MV_LENGTH]->ApplyRelative(length + 3, length, 3);
  ApplyTiling(pt);
}

kyVec3 woLineParticleBase::CurrentLength(const woBSE* effect, const woParticleTemplate* pt, float age, float k) {
  float values[3];
  EvaluateLength(pt->envelopes[MV_LENGTH], age, k, values);
  kyVec3 l(values[0], values[1], values[2]);
  // The length was given in the axes of the effect at spawn, so it is turned out of those and into
  // the current ones, as EvaluatePosition does for the position.
  if (!IsLocked()) l = effect->currentAxis * (l * spawnAxis);
  // A generated line keeps only the magnitude of its length and takes its direction from the
  // motion: a length of 5 with velocity (0, 0, 2) gives (0, 0, 5).
  if (pt->flags & PTFLAG_GENERATED_LINE) {
    kyVec3 v;
    EvaluateVelocity(effect, v, age);
    v.Normalize();
    l = l.Length() * v;
  }
  return l;
}

bool woLineParticleBase::Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view,
                                triSurface_t* tri, float time, float fraction) {
  float age, k;
  kyVec3 p;
  uint32_t colour;
  if (!BeginRender(effect, pt, time, fraction, age, k, p, colour)) return false;
  float half;
  EvaluateSize(pt->envelopes[MV_SIZE], age, k, &half);
  kyVec3 l = CurrentLength(effect, pt, age, k);
  if (effect->HasEndOrigin()) {
    // p is relative to the effect's current origin, so its length can be compared with the
    // distance to the end origin. A particle already past that distance is not drawn, and a line
    // that would reach beyond it is cut: with d 100, p at 80 and a length of 50, the line becomes
    // 20 long.
    const float d = (effect->endOrigin - effect->currentOrigin).Length();
    const float distance = p.Length();
    if (d < distance) return false;
    if (d < l.Length() + distance) {
      l.Normalize();
      l *= d - distance;
    }
  }
  // The cross product of the line with the direction from its middle to the eye is at right angles
  // to both, so the strip turns about its own length to face the viewer.
  const kyVec3 q = view.origin - (p + 0.5f * l);
  kyVec3 s = l.Cross(q);
  s.Normalize();
  // The evaluated size is half the width, because the strip extends by s on both sides of the
  // line.
  s *= half;
  const float o = textureOffset, w = textureScale;
  kyDrawVert* v = tri->verts + tri->numVerts;
  SetVert(v[0], p + s, colour, o, 0.0f);
  SetVert(v[1], p - s, colour, o, 1.0f);
  SetVert(v[2], p + l - s, colour, o + w, 1.0f);
  SetVert(v[3], p + l + s, colour, o + w, 0.0f);
  for (int i = 0; i < 4; ++i) WritePositionWords(v[i], p);
  QuadIndexes(tri);
  return true;
}

// ---- decal

void woDecalParticle::EvaluateRotation(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, rotation, 1, age, k, out);
}
void woDecalParticle::ScaleRotation(float f) {
  rotation[0] *= f;
  rotation[1] *= f;
}
void woDecalParticle::GetDecalParms(float* colour, float* sizeOut, float* angles) const {
  for (int i = 0; i < 3; ++i) colour[i] = tint[i];
  for (int i = 0; i < 3; ++i) sizeOut[i] = size[i];
  angles[0] = rotation[0];
  angles[1] = angles[2] = 0.0f;
}

// ---- model

void woModelParticle::EvaluateSize(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, size, 3, age, k, out);
}
void woModelParticle::EvaluateRotation(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, rotation, 3, age, k, out);
}
void woModelParticle::AttenuateSize(float a, const woParticleParms* domain) { AttenuateValues(a, domain, size, 6); }
void woModelParticle::GetDecalParms(float* colour, float* sizeOut, float* angles) const {
  for (int i = 0; i < 3; ++i) {
    colour[i] = tint[i];
    sizeOut[i] = size[i];
    angles[i] = rotation[i];
  }
}

bool woModelParticle::Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView&,
                             triSurface_t* tri, float time, float fraction) {
  // Returns before BeginRender, so without a model lastPosition keeps its earlier value.
  if (!model) return false;
  float age, k;
  kyVec3 p;
  uint32_t colour;
  if (!BeginRender(effect, pt, time, fraction, age, k, p, colour)) return false;
  float scale[3];
  float angles[3];
  EvaluateSize(pt->envelopes[MV_SIZE], age, k, scale);
  EvaluateRotation(pt->envelopes[MV_ROTATE], age, k, angles);
  kyMat3 m;
  BSE_AngleRows(angles, m[0], m[1], m[2]);
  if (!IsLocked()) {
    // Each row is one of the model's axes, taken from the spawn frame to the effect's current
    // axes. A locked particle keeps its rows as the angles gave them.
    for (int i = 0; i < 3; ++i) m[i] = effect->currentAxis * (m[i] * spawnAxis);
  }
  const modelSurface_t* surface = model->NumSurfaces() > 0 ? model->Surface(0) : nullptr;
  const triSurface_t* source = surface ? surface->geometry : nullptr;
  // The particle is alive even though there is no geometry to copy, so it reports true and the
  // caller can still draw its burn trail.
  if (!source) return true;
  // A model reloaded larger than the reservation the segment made draws nothing.
  if (source->numVerts > pt->GetVertexCount() || source->numIndexes > pt->GetIndexCount() ||
      tri->numVerts + source->numVerts > tri->vertsCapacity ||
      tri->numIndexes + source->numIndexes > tri->indexesCapacity) {
    return true;
  }
  tri->stuffParameter = 1.0f;
  const int first = tri->numVerts;
  for (int i = 0; i < source->numVerts; ++i) {
    kyDrawVert& v = tri->verts[first + i];
    // The whole vertex is copied first, which brings over the model's texture coordinates and
    // packed vectors. Colour and position are then replaced, so this order must be kept.
    v = source->verts[i];
    std::memcpy(v.color, &colour, 4);
    const kyVec3& s = source->verts[i].position;
    const kyVec3 turned = s.x * m[0] + s.y * m[1] + s.z * m[2];
    // Scaling follows the turn, so it acts along the axes of the result and not along the model's
    // own: a scale of (2, 1, 1) stretches along x whichever way the model is turned.
    v.position = kyVec3(turned.x * scale[0], turned.y * scale[1], turned.z * scale[2]) + p;
  }
  for (int i = 0; i < source->numIndexes; ++i) {
    // Source indexes count from the model's own first vertex. Adding first moves them to the copy:
    // index 3 becomes 103 when the surface already held 100 vertexes.
    tri->indexes[tri->numIndexes + i] = static_cast<uint16_t>(source->indexes[i] + first);
  }
  tri->numVerts += source->numVerts;
  tri->numIndexes += source->numIndexes;
  return true;
}

// ---- linked strips

void woLinkedParticleBase::EvaluateSize(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, size, 1, age, k, out);
}
void woLinkedParticleBase::AttenuateSize(float a, const woParticleParms* domain) { AttenuateValues(a, domain, size, 2); }
// Here tiling is the scale itself, where a line divides its length by it. Render multiplies it
// with spawnParameter to get the coordinate along the strip.
void woLinkedParticleBase::ApplyTiling(const woParticleTemplate* pt) {
  if (pt->flags & PTFLAG_TILING) {
    textureOffset = 0.0f;
    textureScale = pt->tiling;
  }
}
void woLinkedParticleBase::SpawnFromTemplate(woBSE* effect, const woSegment* segment, float birth, float spawnParm,
                                             const kyVec3& initialOffset, const kyMat3& initialAxis) {
  // The base spawn runs first, so the tiling step replaces whatever texture offset and scale it
  // left.
  woParticle::SpawnFromTemplate(effect, segment, birth, spawnParm, initialOffset, initialAxis);
  if (const woSegmentTemplate* st = segment->GetTemplate()) ApplyTiling(&st->particle);
}

// Builds a frame that faces the viewer around the first spawn axis. bitangentSign is left alone,
// so it keeps the zero Render gave it. When the eye lies exactly along the axis the cross product
// is zero, FastNormal keeps it so, and the strip has no width at that point.
void woLinkedParticleBase::StripFrame(const woBSE* effect, const kyVec3& position, const woParticleView& view,
                                      kyVec3& side, kyVec3& normal, kyVec3& tangent, uint8_t&) const {
  const kyVec3 f = FastNormal(effect->currentAxis * spawnAxis[0]);
  side = FastNormal(f.Cross(view.origin - position));
  normal = FastNormal(side.Cross(f));
  tangent = side;
}

// Builds the frame from the axes alone, so the strip does not turn with the view. side is the
// first spawn axis turned a quarter in the x-y plane: (1, 0, 0) gives (0, -1, 0). It is not
// normalised, so its length is the horizontal part of the axis, and a vertical axis gives zero.
void zuOrientedLinkedParticleBase::StripFrame(const woBSE* effect, const kyVec3&, const woParticleView&, kyVec3& side,
                                              kyVec3& normal, kyVec3& tangent, uint8_t& bitangentSign) const {
  const kyVec3 f = spawnAxis[0];
  side = effect->currentAxis * kyVec3(f.y, -f.x, 0.0f);
  const kyMat3& a = effect->currentAxis;
  normal = kyVec3(a[0].z, a[1].z, a[2].z);
  tangent = side.Cross(normal);
  int16_t nw[2], tw[2];
  uint8_t ns, ts;
  PackUnit(normal, nw, ns);
  PackUnit(tangent, tw, ts);
  // The handedness is tested on the vectors after a round trip through the packing, so it matches
  // what a reader rebuilds from the vertex and not the exact values before rounding.
  const kyVec3 n = UnpackUnit(nw, ns);
  const kyVec3 t = UnpackUnit(tw, ts);
  bitangentSign = n.Cross(t) * side > 0.0f ? 2 : 0;
}

bool woLinkedParticleBase::Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view,
                                  triSurface_t* tri, float time, float fraction) {
  float age, k;
  kyVec3 p;
  uint32_t colour;
  // fadeIn: the particle with no successor in the list is drawn transparent.
  const float drawnFraction = (pt->flags & PTFLAG_FADE_IN) && !next ? 0.0f : fraction;
  if (!BeginRender(effect, pt, time, drawnFraction, age, k, p, colour)) return false;
  float half;
  EvaluateSize(pt->envelopes[MV_SIZE], age, k, &half);
  // Turned after BeginRender, so only the drawn vertexes are affected; lastPosition keeps the
  // position before this turn.
  if (pt->flags & PTFLAG_USE_LIGHTNING_AXIS) p = p * effect->lightningAxis;
  kyVec3 side, normal, tangent;
  uint8_t bitangentSign = 0;
  StripFrame(effect, p, view, side, normal, tangent, bitangentSign);
  const int n = tri->numVerts;
  kyDrawVert* v = tri->verts + n;
  // The coordinate along the strip comes from the place the particle was spawned at: parameter 0.5
  // with a scale of 4 gives 2.
  const float s = spawnParameter * textureScale;
  for (int i = 0; i < 2; ++i) {
    SetVert(v[i], i == 0 ? p - half * side : p + half * side, colour, s, static_cast<float>(i));
    PackUnit(normal, v[i].packedNormal, v[i].normalSign);
    PackUnit(tangent, v[i].packedTangent, v[i].tangentSign);
    if (bitangentSign) v[i].bitangentSign = bitangentSign;
  }
  // Each particle adds one pair of vertexes, and from the second on two triangles tie it to the
  // pair before: at n = 2 they are 0, 1, 2 and 1, 3, 2. The surface must hold nothing but this
  // strip, since any earlier vertexes would be joined to it. A particle that is not drawn adds no
  // pair, so the strip runs straight on to the next one.
  if (n > 0) {
    uint16_t* idx = tri->indexes + tri->numIndexes;
    idx[0] = static_cast<uint16_t>(n - 2);
    idx[1] = static_cast<uint16_t>(n - 1);
    idx[2] = static_cast<uint16_t>(n);
    idx[3] = static_cast<uint16_t>(n - 1);
    idx[4] = static_cast<uint16_t>(n + 1);
    idx[5] = static_cast<uint16_t>(n);
    tri->numIndexes += 6;
  }
  tri->numVerts += 2;
  return true;
}

// ---- debris

void woDebrisParticle::EvaluateRotation(const woEnvParms* env, float age, float k, float* out) const {
  Evaluate(env, rotation, 3, age, k, out);
}
void woDebrisParticle::ScaleRotation(float f) {
  for (float& r : rotation) r *= f;
}

// Debris draws its values itself instead of calling the base spawn, then passes the motion to
// BSE_SpawnDebris. The life fields are set before the early return, so the record can be updated
// and freed even when debris is switched off or there is no template.
void woDebrisParticle::SpawnFromTemplate(woBSE* effect, const woSegment* segment, float birth, float spawnParm,
                                         const kyVec3&, const kyMat3&) {
  // A life that ends at once: the segment frees the particle at its next update, debris or not.
  birthTime = motionStartTime = nextChildTime = deathTime = birth;
  trailTime = 0.0f;
  trailCount = 0;
  const woSegmentTemplate* st = segment->GetTemplate();
  if (!bse_debris.GetBool() || !st) return;
  const woParticleTemplate* pt = &st->particle;
  flags = pt->flags & ~(PFLAG_STOPPED | PFLAG_LOCKED | PFLAG_HAS_OFFSET | PFLAG_USE_MATERIAL_COLOR);
  float v[3] = {};
  pt->start[SD_VELOCITY]->Spawn(v, nullptr, nullptr);
  velocity = kyVec3(v[0], v[1], v[2]);
  spawnParameter = spawnParm;
  textureScale = 1.0f;
  textureOffset = 0.0f;
  kyVec3 n(1.0f, 0.0f, 0.0f);
  // The spawn parameter goes in as the first component, because a linearly spaced domain reads its
  // fraction from there.
  float position[3] = {spawnParm, 0.0f, 0.0f};
  if (pt->flags & PTFLAG_GENERATED_ORIGIN_NORMAL) {
    // No centre is passed, so the normal points from the origin to the spawned position. The next
    // branch passes one, which also lets shapes with faces give their own normal.
    pt->start[SD_POSITION]->Spawn(position, &n, nullptr);
  } else if (pt->flags & PTFLAG_GENERATED_NORMAL) {
    pt->start[SD_POSITION]->Spawn(position, &n, &pt->centre);
  } else {
    pt->start[SD_POSITION]->Spawn(position, nullptr, nullptr);
  }
  initialPosition = kyVec3(position[0], position[1], position[2]);
  if (pt->flags & (PTFLAG_GENERATED_ORIGIN_NORMAL | PTFLAG_GENERATED_NORMAL)) {
    n.Normalize();
    // Turns the velocity into the frame of the normal, so its x component runs along the normal.
    // The flip below comes afterwards and reverses the whole vector.
    velocity = velocity * n.ToMat3();
  }
  if (pt->flags & PTFLAG_FLIP_NORMAL) velocity = -velocity;
  spawnAxis = effect->currentAxis;
  spawnOrigin = effect->currentOrigin;
  initialPosition -= spawnAxis * effect->GetInterpolationOffset(birth);
  float r[3] = {};
  pt->start[SD_ROTATE]->Spawn(r, nullptr, nullptr);
  rotation[0] = r[0], rotation[1] = r[1], rotation[2] = r[2];
  float a[3] = {};
  pt->start[SD_ANGLE]->Spawn(a, nullptr, nullptr);
  angle[0] = a[0], angle[1] = a[1], angle[2] = a[2];
  float e[3] = {};
  pt->end[MV_ROTATE]->Spawn(e, nullptr, nullptr);
  rotation[3] = e[0], rotation[4] = e[1], rotation[5] = e[2];
  // Converts turns to radians: 0.25 becomes about 1.5708. It covers the start and the end
  // rotation, so it has to wait until both are stored.
  ScaleRotation(6.2831855f);
  for (float& value : angle) value *= 6.2831855f;
  const float g = kyMath::RandomFloat(pt->gravity[0], pt->gravity[1]);
  acceleration += g * (effect->currentAxis * effect->gravity);
  BSE_SpawnDebris(pt->entityDef.c_str(), (deathTime - birthTime) * 1000.0f,
                  initialPosition * effect->initialAxis + effect->initialOrigin, effect->currentAxis,
                  velocity * effect->currentAxis, kyVec3(rotation[3], rotation[4], rotation[5]));
}

// ---- arrays

namespace {

// An empty tag that carries a class as a type. A generic lambda gets the class back through
// decltype, and no particle has to be constructed to name it.
template <class Kind>
struct kindTag {
  using type = Kind;
};

// Calls visit with the tag of the kind's record class (sprites for an unknown kind).
template <class Visit>
auto VisitKind(int kind, Visit visit) {
  // visit is instantiated once for each class, and since the return type is deduced all of the
  // calls must return the same type.
  switch (kind) {
    case PTYPE_LINE:
      return visit(kindTag<woLineParticle>());
    case PTYPE_ORIENTED:
      return visit(kindTag<woOrientedParticle>());
    case PTYPE_DECAL:
      return visit(kindTag<woDecalParticle>());
    case PTYPE_MODEL:
      return visit(kindTag<woModelParticle>());
    case PTYPE_LIGHT:
      return visit(kindTag<woLightParticle>());
    case PTYPE_ELECTRICITY:
      return visit(kindTag<woElectricityParticle>());
    case PTYPE_LINKED:
      return visit(kindTag<woLinkedParticle>());
    case PTYPE_ORIENTEDLINKED:
      return visit(kindTag<zuOrientedLinkedParticle>());
    case PTYPE_DEBRIS:
      return visit(kindTag<woDebrisParticle>());
    default:
      return visit(kindTag<woSpriteParticle>());
  }
}

}  // namespace

// Creates the records in one block of the kind's real class and chains them through next: with a
// count of 3, 0 leads to 1 and 1 to 2. The result points to the base class, so indexing it
// directly would step by the wrong size. Free it with BSE_FreeParticleArray and the same kind and
// count.
woParticle* BSE_AllocParticleArray(int kind, int count) {
  return VisitKind(kind, [count](auto tag) -> woParticle* {
    using Kind = typename decltype(tag)::type;
    Kind* array = new Kind[count];
    for (int i = 0; i + 1 < count; ++i) array[i].next = &array[i + 1];
    return array;
  });
}

void BSE_FreeParticleArray(int kind, woParticle* array, int count) {
  VisitKind(kind, [array, count](auto tag) {
    using Kind = typename decltype(tag)::type;
    // The cast restores the real class, which both the step between records and delete[] depend
    // on. A kind other than the one used for allocation would break both.
    Kind* kinds = static_cast<Kind*>(array);
    // Reverse order, as the segment releases them; a light gives back its render-world light.
    for (int i = count - 1; i >= 0; --i) kinds[i].Destroy();
    delete[] kinds;
  });
}

bool BSE_UpdateCountsEachOnce(int kind) { return kind != PTYPE_ELECTRICITY; }

int BSE_RenderParticles(int kind, woParticle* const* particles, int first, int step, int count,
                        const woParticleDraw& draw) {
  // One loop a kind: the final record class lets every Render call go straight to its kind.
  return VisitKind(kind, [&](auto tag) {
    using Kind = typename decltype(tag)::type;
#if defined(__SSE2__)
    // Sprites without a burn trail are handed over as a whole run; with burn set they use the loop
    // below, which calls RenderBurnTrail after each particle.
    if (std::is_same<Kind, woSpriteParticle>::value && !draw.burn) {
      return BSE_RenderSpriteRun(particles, first, step, count, draw);
    }
#endif
    triSurface_t* tri = draw.tri;
    int drawn = 0;
    // Visits every step-th slot from first: 2, 5, 8, 11 for first 2, step 3 and count 4. The
    // caller must make sure that all of these slots hold particles of this kind.
    for (int slot = first; drawn < count; slot += step) {
      Kind* p = static_cast<Kind*>(particles[slot]);
      // Moves the death to one second after the draw time, so the particle passes the age test
      // inside Render. It must precede Render, and the array entry is set with it so that the two
      // agree.
      if (draw.deaths) p->deathTime = draw.deaths[slot] = draw.time + 1.0f;
      // The quad and strip kinds write without testing for room, so the space for one particle is
      // checked beforehand. Stopping here returns fewer than count, which tells the caller how far
      // it got.
      if (tri->numVerts + draw.perVerts > draw.vertexLimit || tri->numIndexes + draw.perIndexes > draw.indexLimit) {
        break;
      }
      // Counts particles handled, not particles visible: one whose Render returns false is
      // included.
      ++drawn;
      if (p->Render(draw.effect, draw.pt, *draw.view, tri, draw.time, 1.0f) && draw.burn) {
        p->RenderBurnTrail(draw.effect, draw.pt, *draw.view, tri, draw.time);
      }
      // Read after Render, since that is where EvaluatePosition refreshes lastPosition.
      if (draw.positions) draw.positions[slot].position = p->lastPosition;
    }
    return drawn;
  });
}

int BSE_ParticleRecordSize(int kind) {
  return VisitKind(kind, [](auto tag) { return static_cast<int>(sizeof(typename decltype(tag)::type)); });
}

// Lightning bolts with forks, drawn from a generator of their own so the shape repeats until its
// jitter timer renews the seed, and light particles that each own one render-world light.
#include <cmath>
#include <cstring>

#include "corelib/host/Sys.h"
#include "corelib/Lib.h"
#include "corelib/math/Math.h"
#include "effects/BSE.h"
#include "effects/EnvParms.h"
#include "effects/Particle.h"
#include "effects/ParticleEvaluate.h"
#include "effects/ParticleParms.h"
#include "effects/ParticleTemplate.h"
#include "effects/SegmentTemplate.h"
#include "framework/decls/types/DeclTable.h"
#include "framework/session/Session.h"
#include "renderer/RenderWorld.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Builds lightning ribbons in a triSurface_t and keeps render-world lights in step with their
// particles. For a bolt, Update sets the step count that Render divides by, Render copies the
// particle's seed into a stack bolt_t, and RenderBolt walks the steps while SubdivideBolt bends
// each one and EmitBoltVertexPair appends the vertices. Drawing from a copied seed repeats the
// same random sequence until Render renews it. Forks reuse the record after their starts are
// picked from the main bolt. For a light, CreateLight registers the record, SubmitLight refreshes
// it and Destroy gives the handle back.
constexpr int MAX_FORKS = woElectricityParms::MAX_FORKS;

int StepsFor(float length) {
  // One step per 16 units, rounded up, then held between 3 and BSE_MAX_BOLT_STEPS: a length of 20
  // gives 1.25, rounds to 2 and is raised to 3.
  const int n = static_cast<int>(std::ceil(length * 0.0625f));
  return n < 3 ? 3 : (n > BSE_MAX_BOLT_STEPS ? BSE_MAX_BOLT_STEPS : n);
}

// The global generator's renewal rule on a bolt's own seed: the clock mixed in, nothing drawn from
// the shared generator. The factor is kept odd so a clock standing at 0 still moves the seed.
int32_t RenewSeed(int32_t seed) {
  const uint32_t ms = kyLib::sys ? static_cast<uint32_t>(kyLib::sys->Milliseconds()) : 0u;
  // The arithmetic is unsigned so that overflow wraps instead of being undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(seed) * (ms | 1u) + ms + 2531011u);
}

// The two directions across a bolt step: the direction frame's second row and that row x dir.
void SideFrame(const kyVec3& dir, kyVec3& a, kyVec3& b) {
  a = BSE_DirectionFrame(dir)[1];
  b = a.Cross(dir);
}

kyRenderWorld* GameWorld() { return gameSession ? gameSession->GameRenderWorld() : nullptr; }

}  // namespace

void woElectricityParticleBase::PrepareBolt(const woParticleTemplate* pt) {
  const woElectricityParms* e = pt->electricity;
  forkCount = e->forkCount < MAX_FORKS ? e->forkCount : MAX_FORKS;
  forkMins = e->forkMins;
  forkMaxs = e->forkMaxs;
  jitterSize = e->jitterSize;
  jitterRate = e->jitterRate;
  jitterTable = e->jitterTable;
  seed = kyMath::ReseedRandom();
  // Starting from 0, the first Render at a time of at least jitterRate renews the seed.
  lastJitterTime = 0.0f;
}

int woElectricityParticleBase::Update(const woParticleTemplate* pt, float time) {
  float values[3];
  const float life = deathTime - birthTime;
  // A life of zero or less passes scale 0, which avoids the division and holds a count-mode
  // envelope at its offset.
  EvaluateLength(pt->envelopes[MV_LENGTH], time - birthTime, life > 0.0f ? 1.0f / life : 0.0f, values);
  segmentCount = StepsFor(kyVec3(values[0], values[1], values[2]).Length());
  return segmentCount;
}

void woElectricityParticleBase::EmitBoltVertexPair(bolt_t& bolt, const kyVec3& point, float t) const {
  triSurface_t* tri = bolt.tri;
  // The side is taken from the whole bolt's length, not the local step, so every pair of a bolt
  // and its forks is widened along the same direction.
  kyVec3 side = bolt.length.Cross(bolt.viewOrigin);
  side.Normalize();
  const int16_t s = BSE_BoltTexCoord(t * bolt.textureStep + bolt.texturePosition);
  for (int i = 0; i < 2; ++i) {
    kyDrawVert& v = tri->verts[tri->numVerts + i];
    v.position = i == 0 ? point + bolt.halfWidth * side : point - bolt.halfWidth * side;
    std::memcpy(v.color, &bolt.packedColour, 4);
    v.texCoord[0] = s;
    v.texCoord[1] = BSE_BoltTexCoord(static_cast<float>(i));
  }
  // Nothing here tests capacity; RenderBolt limits its steps beforehand so that the pairs fit.
  tri->numVerts += 2;
}

void woElectricityParticleBase::SubdivideBolt(bolt_t& bolt, const kyVec3& a, const kyVec3& b, int depth, float t0,
                                              float t1) const {
  if (depth < 1) {
    // A leaf emits its start only. Its end is the next leaf's start, and RenderBolt adds the very
    // last point, so no point is doubled.
    EmitBoltVertexPair(bolt, a, t0);
    return;
  }
  const float r1 = bolt.random.Float(0.05f, 0.09f);
  const float r2 = bolt.random.Float(0.05f, 0.09f);
  const float u = bolt.random.Float(0.56f, 0.76f);
  // q1 lies within 0.02 of -r1, so the second bend swings to the opposite side of the first: r1 =
  // 0.07 puts q1 between -0.09 and -0.05. The draws must keep their order, since the shape for a
  // given seed depends on it.
  const float q1 = bolt.random.Float(-r1 - 0.02f, 0.02f - r1);
  const float q2 = bolt.random.Float(-r2 - 0.02f, 0.02f - r2);
  const float v = bolt.random.Float(0.23f, 0.43f);
  const kyVec3 d = b - a;
  const float k = 0.7f * d.Length();
  kyVec3 dir = d;
  dir.Normalize();
  kyVec3 side, up;
  SideFrame(dir, side, up);
  // The weight u is on a, so c1 lies 24 to 44 percent of the way to b, and c2, weighted by v, 57
  // to 77 percent. The two therefore stay in order along the step.
  const kyVec3 c1 = u * a + (1.0f - u) * b + k * r1 * up + k * r2 * side;
  const kyVec3 c2 = v * a + (1.0f - v) * b + k * q1 * up + k * q2 * side;
  const float m1 = (2.0f * t0 + t1) / 3.0f;
  const float m2 = (t0 + 2.0f * t1) / 3.0f;
  SubdivideBolt(bolt, a, c1, depth - 1, t0, m1);
  SubdivideBolt(bolt, c1, c2, depth - 1, m1, m2);
  SubdivideBolt(bolt, c2, b, depth - 1, m2, t1);
}

void woElectricityParticleBase::RenderBolt(bolt_t& bolt, const kyVec3& start, const kyVec3& end) const {
  triSurface_t* tri = bolt.tri;
  // Cleared before the early return below, so that Render sees no points and draws no forks when
  // the surface is nearly full.
  bolt.numPoints = 0;
  kyVec3 dir = bolt.stepDirection;
  dir.Normalize();
  kyVec3 a, b;
  SideFrame(dir, a, b);
  const int first = tri->numVerts;
  const int room = tri->vertsCapacity - first;
  if (room <= 40) return;
  // Each step emits 9 pairs, 18 vertices, and the bolt ends with 2 more. A step of at least 40 /
  // room keeps that within the surface: room for 400 vertices allows 10 steps, which use 182.
  float step = bolt.textureStep > 40.0f / room ? bolt.textureStep : 40.0f / room;
  // The record keeps the start of at most BSE_MAX_BOLT_STEPS steps and the end.
  const float minStep = 1.0f / BSE_MAX_BOLT_STEPS;
  if (step < minStep) step = minStep;
  kyVec3 offset(0.0f, 0.0f, 0.0f);
  float frac = step;
  int i = 0;
  kyVec3 current = start;
  kyVec3 next = start;
  for (;;) {
    bolt.points[i] = current;
    // A remainder under half a step is merged into the last one. With step 0.3 the ends run 0.3,
    // 0.6, then 0.9, which passes 0.85 and becomes 1.
    const bool last = frac >= 1.0f - step / 2.0f || i + 1 >= BSE_MAX_BOLT_STEPS;
    if (last) frac = 1.0f;
    // The offsets add up from step to step, so the bolt wanders instead of shaking about the
    // straight line. The table scales the sum, and a value of 0 at frac 1 brings the bolt back
    // exactly to end.
    offset += bolt.random.Float(-jitterSize.x, jitterSize.x) * dir + bolt.random.Float(-jitterSize.y, jitterSize.y) * a +
              bolt.random.Float(-jitterSize.z, jitterSize.z) * b;
    const float shape = jitterTable ? jitterTable->TableLookup(frac) : 1.0f;
    next = start + frac * (end - start) + offset * shape;
    bolt.texturePosition = frac - step;
    SubdivideBolt(bolt, current, next, 2, 0.0f, 1.0f);
    if (last) break;
    frac += step;
    current = next;
    ++i;
  }
  if (tri->numVerts > first) {
    bolt.points[i + 1] = next;
    // Three steps leave i at 2: starts in points 0 to 2, the end in point 3, and a count of 4.
    bolt.numPoints = i + 2;
    EmitBoltVertexPair(bolt, next, 1.0f);
  }
  // Each pair is joined to the next by two triangles. Starting at first keeps a fork from being
  // joined to the ribbon before it, and the last pair has no successor. When index room runs out,
  // the remaining vertices stay without triangles.
  for (int v = first; v < tri->numVerts - 2 && tri->numIndexes + 6 < tri->indexesCapacity; v += 2) {
    uint16_t* idx = tri->indexes + tri->numIndexes;
    idx[0] = static_cast<uint16_t>(v);
    idx[1] = static_cast<uint16_t>(v + 1);
    idx[2] = static_cast<uint16_t>(v + 3);
    idx[3] = static_cast<uint16_t>(v);
    idx[4] = static_cast<uint16_t>(v + 3);
    idx[5] = static_cast<uint16_t>(v + 2);
    tri->numIndexes += 6;
  }
}

bool woElectricityParticleBase::Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view,
                                       triSurface_t* tri, float time, float fraction) {
  float age, k;
  kyVec3 p;
  uint32_t colour;
  if (!BeginRender(effect, pt, time, fraction, age, k, p, colour)) return false;
  float half;
  EvaluateSize(pt->envelopes[MV_SIZE], age, k, &half);
  const kyVec3 l = CurrentLength(effect, pt, age, k);
  const float length = l.Length();
  if (length < 0.1f) return false;
  // With a non-negative rate, a time earlier than lastJitterTime, as DrawBurnCopies may pass,
  // leaves the seed alone.
  if (time >= lastJitterTime + jitterRate) {
    lastJitterTime = time;
    seed = RenewSeed(seed);
  }
  // Bounded on the stack; one record a particle drawn, never shared between threads.
  bolt_t bolt;
  // Draws advance only the record's copy. The member seed stays put, so the next frame starts the
  // same sequence again.
  bolt.random.seed = seed;
  bolt.viewOrigin = view.origin;
  bolt.tri = tri;
  bolt.fraction = fraction;
  bolt.packedColour = colour;
  bolt.halfWidth = half;
  bolt.length = l;
  bolt.stepDirection = l;
  bolt.textureStep = textureScale / static_cast<float>(segmentCount);
  bolt.texturePosition = 0.0f;
  bolt.numPoints = 0;
  RenderBolt(bolt, p, p + l);
  // Saved because each fork's RenderBolt overwrites the points and their count. Fewer than 3
  // points means no interior point to fork from; with 3, the index range is 1 to 1.
  const int drawnPoints = bolt.numPoints;
  if (drawnPoints < 3) return true;
  // Fork starts come from the points this bolt drew, all chosen before any fork is drawn.
  kyVec3 starts[MAX_FORKS];
  const int forks = forkCount < MAX_FORKS ? forkCount : MAX_FORKS;
  for (int f = 0; f < forks; ++f) {
    starts[f] = bolt.points[bolt.random.Int(1, drawnPoints - 2)];
  }
  const kyVec3 end = p + l;
  for (int f = 0; f < forks; ++f) {
    // A fork aims at the midpoint between its start and the bolt's end, moved by a random offset
    // from the template's fork box.
    const kyVec3 forkEnd = (starts[f] + end) * 0.5f + kyVec3(bolt.random.Float(forkMins.x, forkMaxs.x),
                                                             bolt.random.Float(forkMins.y, forkMaxs.y),
                                                             bolt.random.Float(forkMins.z, forkMaxs.z));
    const kyVec3 d = forkEnd - starts[f];
    const float forkLength = d.Length();
    // Forks of one unit or less, or as long as the bolt itself, are not drawn.
    if (forkLength > 1.0f && forkLength < length) {
      bolt.textureStep = 1.0f / static_cast<float>(StepsFor(forkLength));
      bolt.stepDirection = d;
      RenderBolt(bolt, starts[f], forkEnd);
    }
  }
  return true;
}

// ---- light

void woLightParticle::EvaluateSize(const woEnvParms* env, float age, float k, float* out) const {
  env->Evaluate3(size, age, k, out);
}
// The six values are the start and end radii, so both ends of the envelope are scaled alike.
void woLightParticle::AttenuateSize(float a, const woParticleParms* domain) { AttenuateValues(a, domain, size, 6); }
void woLightParticle::GetDecalParms(float* colour, float* sizeOut, float* angles) const {
  for (int i = 0; i < 3; ++i) {
    colour[i] = tint[i];
    sizeOut[i] = size[i];
    angles[i] = 0.0f;
  }
}

// Fills what creation and update share: radii, colour and axis. The position is returned in effect
// space, and the caller must turn it into light.origin. A failed age test leaves the record as it
// was.
bool woLightParticle::FillLight(const woBSE* effect, const woParticleTemplate* pt, float time, bool infinite,
                                kyVec3& position) {
  float age;
  if (!ComputeAge(time, age, infinite)) return false;
  const float k = 1.0f / (deathTime - birthTime);
  float colour[3];
  float radius[3];
  pt->envelopes[MV_TINT]->Evaluate3(tint, age, k, colour);
  EvaluateSize(pt->envelopes[MV_SIZE], age, k, radius);
  EvaluatePosition(effect, pt, position, time - motionStartTime);
  for (int i = 0; i < 3; ++i) {
    // Radii are kept at 1 or more, so an envelope shrinking to 0.25 still submits 1.
    light.radius[i] = radius[i] < 1.0f ? 1.0f : radius[i];
    light.shaderParms[i] = colour[i];
    for (int j = 0; j < 3; ++j) light.axis[i][j] = effect->currentAxis[i][j];
  }
  return true;
}

bool woLightParticle::CreateLight(const woBSE* effect, const woSegmentTemplate* st, float time) {
  const woParticleTemplate* pt = &st->particle;
  float age;
  if (!ComputeAge(time, age, false)) return false;
  // Must come before FillLight, whose radii, colour and axis it would otherwise erase.
  std::memset(&light, 0, sizeof(light));
  kyVec3 position;
  FillLight(effect, pt, time, false, position);
  // The first origin is placed by the effect's initial frame; SubmitLight places later ones by the
  // current frame.
  const kyVec3 world = position * effect->initialAxis + effect->initialOrigin;
  for (int i = 0; i < 3; ++i) light.origin[i] = world[i];
  light.flags = LIGHTFLAG_POINT;
  if (!(pt->flags & PTFLAG_SHADOWS)) light.flags |= LIGHTFLAG_NO_SHADOWS;
  // 2: no specular highlights.
  if (!(pt->flags & PTFLAG_SPECULAR)) light.flags |= 0x02;
  light.material = pt->material;
  // The record keeps no field for a pointer to the effect's axis: the two words the render world
  // reads beside it are set, the pointer is left out.
  light.reserved4 = 4096;
  light.reserved5 = 1;
  kyRenderWorld* world2 = GameWorld();
  // Without a game world the handle keeps its value and the call still succeeds.
  if (world2) lightHandle = world2->AddLightDef(&light);
  return true;
}

bool woLightParticle::SubmitLight(const woBSE* effect, const woParticleTemplate* pt, float time, bool infinite) {
  kyVec3 position;
  if (!FillLight(effect, pt, time, infinite, position)) return false;
  const kyVec3 world = position * effect->currentAxis + effect->currentOrigin;
  for (int i = 0; i < 3; ++i) light.origin[i] = world[i];
  light.hideInViewId = static_cast<uint16_t>(effect->renderId);
  // A handle of -1 means no light is registered: the record is still filled and true returned, but
  // nothing is sent.
  if (lightHandle != -1) {
    if (kyRenderWorld* world2 = GameWorld()) world2->UpdateLightDef(lightHandle, &light);
  }
  return true;
}

int woLightParticle::Destroy() {
  if (lightHandle != -1) {
    if (kyRenderWorld* world = GameWorld()) world->FreeLightDef(lightHandle);
    // Reset even when the world is gone, so a second call frees nothing.
    lightHandle = -1;
  }
  return 1;
}

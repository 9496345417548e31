// Where an emitter is heard from: its straight distance to the listener, and the shortest way
// through the render world's portals, with a penalty for each closed one, that gives the
// spatialised distance and the doorway the sound seems to come from.
#include "corelib/Lib.h"
#include "corelib/geometry/Winding.h"
#include "network/voice/VoIPManager.h"
#include "renderer/RenderWorld.h"
#include "sound/SoundCVars.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"

kyCVar s_debugSoundEmitter("s_debugSoundEmitter", "-1", CVF_INTEGER | CVF_STATIC, "");

namespace {

constexpr float METRES_PER_UNIT = 0.0254f;
constexpr float UNITS_PER_METRE = 39.37f;
constexpr int MAX_PORTAL_DEPTH = 10;
// A branch is cut when even the straight line from its point to the listener cannot beat the
// best path: the line's approximate length, scaled down to cover the approximation's error.
constexpr float REACH_MARGIN = 0.996f;
// What the portal edges kept between searches come to at most.
constexpr int MAX_KEPT_EDGES = 1 << 16;
constexpr int MAX_KEPT_PORTALS = 1 << 14;

bool OnPath(const soundPortalTrace_t* path, int area) {
  for (; path; path = path->previous) {
    if (path->area == area) return true;
  }
  return false;
}

bool IsClosed(const portalInfo_t& portal) { return (portal.blockingBits & (PS_BLOCK_VIEW | PS_BLOCK_AIR)) != 0; }

int OtherArea(const portalInfo_t& portal, int area) { return portal.areas[0] == area ? portal.areas[1] : portal.areas[0]; }

// An area's portal by index, the area it leads into and what passing it costs. The portal is
// made in place, so its fields are read where the render world wrote them rather than through a
// copy that waits on those writes.
struct way_t {
  way_t(kyRenderWorld* world, int area, int index)
      : portal(world->GetPortal(area, index)),
        next(OtherArea(portal, area)),
        door(IsClosed(portal) ? s_doorDistanceAdd.GetFloat() : 0.0f) {}
  const portalInfo_t portal;
  const int next;
  const float door;
};

// Where the line from p toward the listener meets the portal, pulled back inside its edges.
kyVec3 CrossingInPortal(kySoundPortalEdges& kept, const portalInfo_t& portal, const kyVec3& p, const kyVec3& listener) {
  const kyVec3 normal(portal.plane[0], portal.plane[1], portal.plane[2]);
  const kyVec3 d = listener - p;
  const float along = normal * d;
  if (along == 0.0f || !portal.w) {
    return kyVec3(portal.center[0], portal.center[1], portal.center[2]);
  }
  const float t = (normal * p + portal.plane[3]) / along;
  kyVec3 hit = p - t * d;
  int n = 0;
  const kySoundPortalEdges::edge_t* edges = kept.Edges(portal, n);
  for (int j = 0; j < n; j++) {
    const kySoundPortalEdges::edge_t& e = edges[j];
    const float s = e.normal * (hit - e.end);
    if (s > 0.0f) hit = hit - (s / e.length) * e.unit;
  }
  return hit;
}

}  // namespace

const kySoundPortalEdges::edge_t* kySoundPortalEdges::Edges(const portalInfo_t& portal, int& numEdges) {
  const kyWinding& w = *portal.w;
  numEdges = w.GetNumPoints();
  const int number = portal.portalNumber;
  if (number >= 0 && number < shapes.Num()) {
    const shape_t& shape = shapes[number];
    if (shape.w == &w && shape.numPoints == numEdges && shape.plane[0] == portal.plane[0] &&
        shape.plane[1] == portal.plane[1] && shape.plane[2] == portal.plane[2] && shape.plane[3] == portal.plane[3]) {
      return &edges[shape.first];
    }
  }
  // A changed winding gets new edges; the old ones go with the next reset, or now when too many
  // have piled up. A portal numbered beyond what is kept has its edges made every time.
  if (edges.Num() + numEdges > MAX_KEPT_EDGES) Clear();
  const int first = edges.Num();
  const kyVec3 normal(portal.plane[0], portal.plane[1], portal.plane[2]);
  for (int j = 0; j < numEdges; j++) {
    const kyVec5& a = w[j];
    const kyVec5& b = w[j + 1 < numEdges ? j + 1 : 0];
    edge_t e;
    e.end = kyVec3(b.x, b.y, b.z);
    e.normal = normal.Cross(e.end - kyVec3(a.x, a.y, a.z));
    e.length = e.normal.LengthFast();
    e.unit = e.normal * (1.0f / e.length);
    edges.Append(e);
  }
  if (number >= 0 && number < MAX_KEPT_PORTALS) {
    while (shapes.Num() <= number) shapes.Append(shape_t{nullptr, 0, {0, 0, 0, 0}, 0});
    shapes[number] = shape_t{&w, numEdges, {portal.plane[0], portal.plane[1], portal.plane[2], portal.plane[3]}, first};
  }
  return numEdges > 0 ? &edges[first] : nullptr;
}

void kySoundPortalEdges::Clear() {
  shapes.Clear();
  edges.Clear();
}

bool kySoundEmitterLocal::AnyChannelAudibleAt(float distance) const {
  const bool sameListener = soundWorld && listenerId == soundWorld->listenerPrivateId;
  for (const kySoundChannel* channel : activeChannels) {
    const kySoundParms& p = channel->parms;
    const float leadin = channel->soundShader ? channel->soundShader->GetLeadinVolume() : 0.0f;
    const float fade = channel->channelFade.fadeStartVolume > channel->channelFade.fadeEndVolume
                           ? channel->channelFade.fadeStartVolume
                           : channel->channelFade.fadeEndVolume;
    // Voice chat ducks the game's sound while someone talks.
    float volume = soundSystemLocal.DBToScale(p.volume > leadin ? p.volume : leadin) *
                   kySoundSystemLocal::masterVolumeScale * voipManager->GetGameVolumeScale() *
                   soundSystemLocal.DBToScale(fade);
    if ((p.soundShaderFlags & SSF_PRIVATE_SOUND) && !sameListener) volume = 0.0f;
    if ((p.soundShaderFlags & SSF_ANTI_PRIVATE_SOUND) && sameListener) volume = 0.0f;
    if (!(p.soundShaderFlags & SSF_GLOBAL) && !sameListener) volume *= Sound_DistanceFalloff(p, distance);
    if (volume >= 1.0f / 32768.0f) return true;
  }
  return false;
}

void kySoundEmitterLocal::Spatialize(const kyVec3& listenerPos, int listenerArea, kyRenderWorld* renderWorld) {
  maxDistance = 0.0f;
  for (const kySoundChannel* channel : activeChannels) {
    if (channel->parms.maxDistance > maxDistance) maxDistance = channel->parms.maxDistance;
  }
  directDistance = (listenerPos - origin * METRES_PER_UNIT).LengthFast();
  if (parms.knownArea == 0 && directDistance >= maxDistance) {
    realDistance = directDistance;
    return;
  }
  // The search limit: a path no shorter leaves the sound beyond its reach.
  realDistance = (maxDistance + 0.5f) * UNITS_PER_METRE;
  if (listenerArea == -1) {
    return;
  }
  const kySoundChannel* occluded = nullptr;
  for (const kySoundChannel* channel : activeChannels) {
    if (!(channel->parms.soundShaderFlags & SSF_NO_OCCLUSION)) {
      occluded = channel;
      break;
    }
  }
  if (!renderWorld || !occluded) {
    realDistance = directDistance;
    spatializedOrigin = origin;
    return;
  }
  const kyVec3 listenerUnits = listenerPos * UNITS_PER_METRE;
  if (parms.knownArea != 0) {
    const int area = parms.knownArea - 1;
    if (area == listenerArea) {
      realDistance = 0.0f;
      spatializedOrigin = origin;
      return;
    }
    spatializedOrigin = listenerUnits;
    soundWorld->FloodPortalsToArea(0, nullptr, area, 0.0f, listenerArea, spatializedOrigin, this);
    realDistance *= METRES_PER_UNIT;
    return;
  }
  if ((occluded->parms.soundShaderFlags & SSF_OCCLUDE_ONCE) && listenerArea == lastListenerArea) {
    realDistance = (portalPathLength + (spatializedOrigin - listenerUnits).LengthFast()) * METRES_PER_UNIT;
    return;
  }
  if (!AnyChannelAudibleAt(directDistance)) {
    realDistance = directDistance;
    spatializedOrigin = origin;
    return;
  }
  lastListenerArea = listenerArea;
  int area = renderWorld->PointInArea(origin);
  if (area == -1) {
    area = lastValidPortalArea;
  }
  if (area != -1) {
    lastValidPortalArea = area;
  }
  if (area == -1 || area == listenerArea) {
    realDistance = directDistance;
    portalPathLength = 0.0f;
    spatializedOrigin = origin;
    return;
  }
  soundWorld->FloodPortalsToListener(0, nullptr, area, 0.0f, origin, this);
  realDistance *= METRES_PER_UNIT;
}

void kySoundWorldLocal::FloodPortalsToListener(int depth, const soundPortalTrace_t* previous, int area,
                                               float pathLength, const kyVec3& point, kySoundEmitterLocal* emitter) {
  // No way on from here is shorter than the straight line to the listener: a branch that cannot
  // beat the best even so is dropped. The margin covers the error of the approximate lengths, so
  // the search still finds what a search without the bound finds.
  if (pathLength + REACH_MARGIN * (point - listenerQU).LengthFast() >= emitter->realDistance) return;
  if (area == listenerArea) {
    const float total = pathLength + (point - listenerQU).LengthFast();
    if (total < emitter->realDistance) {
      emitter->realDistance = total;
      emitter->portalPathLength = pathLength;
      emitter->spatializedOrigin = point;
    }
    return;
  }
  if (depth == MAX_PORTAL_DEPTH) return;
  const soundPortalTrace_t node = {area, previous};
  // The ways on, most promising first: a short best found early lets the bound above cut the
  // rest. Beyond the first MAX_ORDERED portals of an area the order is the area's own.
  struct step_t {
    int next;
    float length;
    float toListener;  // the straight line from the crossing
    float promise;
    kyVec3 hit;
  };
  constexpr int MAX_ORDERED = 16;
  step_t steps[MAX_ORDERED];
  int numSteps = 0;
  const int portals = renderWorld->NumPortalsInArea(area);
  for (int i = 0; i < portals; i++) {
    const way_t way(renderWorld, area, i);
    if (OnPath(previous, way.next)) continue;
    const kyVec3 hit = CrossingInPortal(portalEdges, way.portal, point, listenerQU);
    const float length = pathLength + (hit - point).LengthFast() + way.door;
    if (numSteps == MAX_ORDERED) {
      FloodPortalsToListener(depth + 1, &node, way.next, length, hit, emitter);
      continue;
    }
    const float toListener = (hit - listenerQU).LengthFast();
    step_t step = {way.next, length, toListener, length + toListener, hit};
    int at = numSteps++;
    for (; at > 0 && steps[at - 1].promise > step.promise; at--) steps[at] = steps[at - 1];
    steps[at] = step;
  }
  for (int i = 0; i < numSteps; i++) {
    // The bound the call would test first, tested here against the best found so far.
    const step_t& step = steps[i];
    if (step.length + REACH_MARGIN * step.toListener >= emitter->realDistance) continue;
    FloodPortalsToListener(depth + 1, &node, step.next, step.length, step.hit, emitter);
  }
}

void kySoundWorldLocal::FloodPortalsToArea(int depth, const soundPortalTrace_t* previous, int targetArea,
                                           float pathLength, int area, const kyVec3& point,
                                           kySoundEmitterLocal* emitter) {
  if (pathLength >= emitter->realDistance) return;
  if (area == targetArea) {
    emitter->realDistance = pathLength;
    emitter->spatializedOrigin = point;
    return;
  }
  if (depth == MAX_PORTAL_DEPTH) return;
  const soundPortalTrace_t node = {area, previous};
  const int portals = renderWorld->NumPortalsInArea(area);
  for (int i = 0; i < portals; i++) {
    const way_t way(renderWorld, area, i);
    if (OnPath(previous, way.next)) continue;
    const kyVec3 centre(way.portal.center[0], way.portal.center[1], way.portal.center[2]);
    if (s_debugSoundEmitter.GetInteger() == emitter->Index()) {
      renderWorld->DebugArrow(kyVec4(colorBlue[0], colorBlue[1], colorBlue[2], colorBlue[3]), point, centre, 8, 0);
    }
    FloodPortalsToArea(depth + 1, &node, targetArea, pathLength + (centre - point).LengthFast() + way.door, way.next,
                       centre, emitter);
  }
}

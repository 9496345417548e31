// Imposter geometry: instances queued per view, built into one surface of camera-facing quads.
#include "renderer/model/ImposterGeometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/math/Math.h"
#include "renderer/Material.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/trisurf/TriSurfTangents.h"

// Collects instances per geometry during a view and turns them into one surface of quads that face
// the viewer. AddInstance links each instance into its geometry's list and puts the geometry in
// this queue once. SurfaceForView then builds the surface the first time it is asked in a view,
// calling AddQuad for each instance, and empties the list. Instances and vertex arrays are frame
// memory, so R_ClearImposterQueue has to drop the lists before that memory is used again.
zuImposterGeometry* imposterQueue = nullptr;

namespace {

// v scaled to unit length with the fast inverse square root and one Newton step.
kyVec3 FastNormalize(const kyVec3& v) {
  const float lengthSqr = v.LengthSqr();
  // A zero vector comes back unchanged, since it has no direction and the inverse root of zero is
  // not finite.
  if (lengthSqr <= 0.0f) return v;
  return v * kyMath::RSqrt(lengthSqr);
}

}  // namespace

void R_ClearImposterQueue() {
  for (zuImposterGeometry* g = imposterQueue; g;) {
    // Read before ClearInstances, which sets nextQueued to null and would end the walk at the
    // first geometry.
    zuImposterGeometry* next = g->nextQueued;
    g->ClearInstances();
    g = next;
  }
  imposterQueue = nullptr;
}

zuImposterGeometry::zuImposterGeometry(const zuDeclImposter* decl)
    : subImages(decl->subImages),
      material(static_cast<const kyMaterial*>(decl->material)),
      origin(decl->origin),
      scaleX(decl->scaleX),
      scaleY(decl->scaleY),
      screenScale(decl->screenScale),
      tileSize(decl->tileSize),
      numAngles(decl->numAngles),
      name(decl->GetName()) {
  surface.surfaceId = 0;
  surface.material = material;
  surface.geometry = nullptr;
}

zuImposterGeometry::~zuImposterGeometry() {
  // A world freed in the middle of a frame takes its geometries with it: none may stay queued.
  if (queued) {
    // Walking the links instead of the nodes lets the head and a later entry be taken out by the
    // same assignment.
    for (zuImposterGeometry** link = &imposterQueue; *link; link = &(*link)->nextQueued) {
      if (*link == this) {
        *link = nextQueued;
        break;
      }
    }
  }
  R_FreeStaticTriSurf(surface.geometry);
}

void zuImposterGeometry::ClearInstances() {
  instances = nullptr;
  numInstances = 0;
  queued = false;
  nextQueued = nullptr;
}

const kyMaterial* zuImposterGeometry::FindMaterial() const {
  return R_FindMaterial(material ? material->GetName() : "_default", true);
}

void zuImposterGeometry::AddInstance(const kyVec3& instanceOrigin, const kyMat3& axis, float opacity) {
  if (r_skipImposters.GetBool()) return;
  instance_t* inst = static_cast<instance_t*>(R_FrameAlloc(sizeof(instance_t), __FILE__, __LINE__));
  inst->origin = instanceOrigin;
  inst->axis = axis;
  inst->opacity = opacity;
  inst->next = instances;
  instances = inst;
  numInstances++;
  // A geometry already in the queue (also one a stopped walk left there) is never pushed again:
  // the queue is singly linked and a second push would close it into a ring.
  if (!queued) {
    queuedStamp = renderSystemLocal.viewCount;
    queued = true;
    nextQueued = imposterQueue;
    imposterQueue = this;
  }
}

void zuImposterGeometry::AddQuad(kyDrawVert* verts, uint16_t* indexes, int base, const instance_t& inst,
                                 const kyVec3& toViewer, const kyVec3& local) const {
  const kyVec3 up = inst.axis[2];
  // Perpendicular to both the instance's up axis and the view direction, so the quad turns about
  // up only and never tilts toward a viewer above it.
  const kyVec3 right = FastNormalize(up.Cross(-toViewer));
  // The corner lies at plus scaleX and plus scaleY and both edges run back by twice that. With
  // scaleX 10, a fraction of 0 lands at +10, 0.5 at the centre and 1 at -10.
  const kyVec3 corner = inst.origin + origin * inst.axis + up * scaleY + right * scaleX;
  const kyVec3 edgeUp = up * (-2.0f * scaleY), edgeRight = right * (-2.0f * scaleX);
  int image = 0;
  if (numAngles >= 2) {
    // The angle becomes a position among the sub-images. With 8 angles and local pointing along
    // +y, atan2 gives a quarter turn, so a is -2, then 6, and image 6 is used. The remainder is
    // needed because a tiny negative value plus 8 can round to 8, which must wrap to 0.
    float a = (-std::atan2(local.y, local.x) / 6.2831855f) * static_cast<float>(numAngles);
    if (a < 0.0f) a += static_cast<float>(numAngles);
    image = static_cast<int>(a) % numAngles;
  }
  const zuImposterSubImage& sub = subImages[image];
  float alpha = inst.opacity * 255.0f;
  // Clamped before the cast, as converting a float outside 0 to 255 to a byte is undefined.
  alpha = alpha < 0.0f ? 0.0f : (alpha > 255.0f ? 255.0f : alpha);
  const uint8_t alphaByte = static_cast<uint8_t>(alpha);
  const kyVec3 normal = up.Cross(right);
  const float corners[4][2] = {{sub.min.x, sub.min.y}, {sub.max.x, sub.min.y}, {sub.max.x, sub.max.y}, {sub.min.x, sub.max.y}};
  for (int i = 0; i < 4; i++) {
    kyDrawVert& v = verts[base + i];
    memset(&v, 0, sizeof(v));
    v.position = corner + edgeRight * corners[i][0] + edgeUp * corners[i][1];
    R_PackNormal(v, normal);
    R_PackTangent(v, right);
    v.bitangentSign = normal.Cross(right) * up > 0.0f ? 2 : 0;
    // Texture coordinates are fixed point with 4096 steps to the unit: 0.5 is stored as 2048.
    v.texCoord[0] = static_cast<int16_t>(sub.texCoords[i].x * 4096.0f);
    v.texCoord[1] = static_cast<int16_t>(sub.texCoords[i].y * 4096.0f);
    v.color[3] = alphaByte;
  }
  const uint16_t b = static_cast<uint16_t>(base);
  const uint16_t quad[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                            b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
  memcpy(indexes, quad, sizeof(quad));
}

const modelSurface_t* zuImposterGeometry::SurfaceForView(const kyVec3& viewOrigin) {
  const int viewCount = renderSystemLocal.viewCount;
  // A second call in the same view returns the surface already built; instances added in between
  // are emptied below without being drawn.
  if (builtStamp != viewCount) {
    builtStamp = viewCount;
    R_FreeStaticTriSurf(surface.geometry);
    surface.geometry = nullptr;
    if (r_debugImposters.GetBool()) {
      common->Printf("%i: %s: numImposters %i\n", renderSystemLocal.GetFrameCount(), material ? material->GetName() : "",
                     numInstances);
    }
    if (subImages.Num() == 0) {
      // Nothing can be drawn; the instances go now rather than pile up in rewound memory.
      instances = nullptr;
      numInstances = 0;
      return nullptr;
    }
    int count = numInstances;
    if (count > MAX_IMPOSTER_INSTANCES) {
      if (warnedStamp != viewCount) {
        warnedStamp = viewCount;
        common->Warning("imposter '%s': %i instances in one view, %i are drawn",
                        name.c_str(), count, MAX_IMPOSTER_INSTANCES);
      }
      // The list is newest first, so the oldest instances are the ones left out. At the limit
      // there are 65536 vertexes, and the last index, 65535, still fits 16 bits.
      count = MAX_IMPOSTER_INSTANCES;
    }
    triSurface_t* tri = R_AllocStaticTriSurf();
    tri->foreignArrays = true;
    tri->verts = static_cast<kyDrawVert*>(R_FrameAlloc(count * 4 * static_cast<int>(sizeof(kyDrawVert)), __FILE__, __LINE__));
    tri->indexes = static_cast<uint16_t*>(R_FrameAlloc(count * 6 * static_cast<int>(sizeof(uint16_t)), __FILE__, __LINE__));
    const instance_t* inst = instances;
    for (int i = 0; i < count; i++, inst = inst->next) {
      const kyVec3 toViewer = FastNormalize(viewOrigin - inst->origin);
      const kyVec3 local = numAngles >= 2 ? inst->axis * toViewer : toViewer;
      AddQuad(tri->verts, tri->indexes + tri->numIndexes, tri->numVerts, *inst, toViewer, local);
      tri->numVerts += 4;
      tri->numIndexes += 6;
    }
    surface.geometry = tri;
  }
  // The geometry itself stays queued until R_ClearImposterQueue or its destructor takes it out.
  instances = nullptr;
  numInstances = 0;
  return &surface;
}

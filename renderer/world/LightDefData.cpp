// A light def's derived data. The projection is built in the light's own space and carried to the
// world by the light's placement; the frustum planes face outward, the light frusta inward.
#include "renderer/world/LightDefData.h"

#include <cstdlib>

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/parse/CmdArgs.h"
#include "renderer/Material.h"
#include "renderer/frontend/PolytopeSurface.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

const char* const DEFAULT_POINT_LIGHT = "lights/defaultPointLight";
const char* const DEFAULT_PROJECTED_LIGHT = "lights/defaultProjectedLight";

kyVec3 Vec(const float v[3]) { return kyVec3(v[0], v[1], v[2]); }

// Normalises in place when the length is at least FLT_EPS; a shorter vector stays as it is and
// reports length 0.
float NormalizeReported(kyVec3& v) {
  const float length = v.Normalize();
  return length < kyMath::FLT_EPS ? 0.0f : length;
}

// The plane through the three points with the normal (b - a) x (c - a), snapped; a degenerate
// normal keeps a zero distance.
kyPlane PlaneThrough(const kyVec3& a, const kyVec3& b, const kyVec3& c) {
  kyVec3 normal = (b - a).Cross(c - a);
  const float length = NormalizeReported(normal);
  normal.SnapAxialNormal();
  kyPlane plane(normal.x, normal.y, normal.z, 0.0f);
  if (length != 0.0f) {
    plane.d = -(normal * a);
  }
  return plane;
}

kyVec3 LightPointToWorld(const renderLight_t& parms, const kyVec3& p) {
  kyVec3 world;
  R_AxisPointToGlobal(kyMat3(parms.axis), Vec(parms.origin), p, world);
  return world;
}

bool IsPointLight(const renderLight_t& parms) { return (parms.flags & LIGHTFLAG_POINT) != 0; }

const kyMaterial* DefaultLightMaterial(const renderLight_t& parms) {
  return R_FindMaterial(IsPointLight(parms) ? DEFAULT_POINT_LIGHT : DEFAULT_PROJECTED_LIGHT, true);
}

void FreeFrustumGeometry(kyRenderLightLocal* light) {
  R_FreeStaticTriSurf(light->frustumTris);
  light->frustumTris = nullptr;
  for (kyWinding*& face : light->frustumFaces) {
    delete face;
    face = nullptr;
  }
}

}  // namespace

void R_BuildProjectedLightPlanes(kyPlane planes[4], const kyVec3& origin, const kyVec3& target, const kyVec3& rightIn,
                                 const kyVec3& upIn, const kyVec3& start, const kyVec3& end) {
  kyVec3 right = rightIn;
  kyVec3 up = upIn;
  const float rLen = NormalizeReported(right);
  const float uLen = NormalizeReported(up);
  kyVec3 normal = up.Cross(right);
  NormalizeReported(normal);
  float dist = target * normal;
  if (dist < 0.0f) {
    dist = -dist;
    normal = -normal;
  }
  kyPlane& S = planes[0];
  kyPlane& T = planes[1];
  kyPlane& Q = planes[2];
  kyPlane& falloffPlane = planes[3];
  Q.SetNormal(normal);
  Q.d = -(origin * normal);

  S.SetNormal(right * (dist * 0.5f / rLen));
  S.d = -(origin * S.Normal());
  T.SetNormal(up * (dist * -0.5f / uLen));
  T.d = -(origin * T.Normal());

  // Shift S and T so the target lands at texture coordinate 0.5.
  const kyVec3 targetGlobal = target + origin;
  for (kyPlane* p : {&S, &T}) {
    const float ofs = 0.5f - p->Distance(targetGlobal) / Q.Distance(targetGlobal);
    p->a += ofs * Q.a;
    p->b += ofs * Q.b;
    p->c += ofs * Q.c;
    p->d += ofs * Q.d;
  }

  kyVec3 falloff = end - start;
  const float len = NormalizeReported(falloff);
  const float factor = len == 0.0f ? 1.0f : 1.0f / len;
  falloffPlane.SetNormal(falloff * factor);
  falloffPlane.d = -((start + origin) * falloffPlane.Normal());
}

void R_LightProjectionToFrustum(const kyPlane p[4], kyPlane f[6]) {
  f[0] = p[0];
  f[1] = p[1];
  f[2] = kyPlane(p[2].a - p[0].a, p[2].b - p[0].b, p[2].c - p[0].c, p[2].d - p[0].d);
  f[3] = kyPlane(p[2].a - p[1].a, p[2].b - p[1].b, p[2].c - p[1].c, p[2].d - p[1].d);
  f[4] = p[3];
  f[5] = -kyPlane(p[3].a, p[3].b, p[3].c, p[3].d - 1.0f);
  for (int i = 0; i < 6; i++) {
    f[i] = -f[i];
    kyVec3 normal = f[i].Normal();
    const float length = NormalizeReported(normal);
    normal.SnapAxialNormal();
    f[i].SetNormal(normal);
    f[i].d /= length;  // a degenerate plane keeps an infinite or undefined distance
  }
}

void R_BuildLightFrusta(kyRenderLightLocal* light) {
  const renderLight_t& parms = light->record;
  if (!IsPointLight(parms)) {
    light->numLightFrusta = 1;
    lightFrustum_t& frustum = light->lightFrusta[0];
    frustum.numPlanes = 6;
    for (int i = 0; i < 6; i++) {
      frustum.planes[i] = -light->frustumPlanes[i];
    }
    frustum.centerOutside = 1;
    return;
  }

  const bool centerOutside = kyMath::Fabs(parms.center[0]) > parms.radius[0] ||
                             kyMath::Fabs(parms.center[1]) > parms.radius[1] ||
                             kyMath::Fabs(parms.center[2]) > parms.radius[2];
  const bool vertical = (parms.flags & LIGHTFLAG_OUTSIDE_AREAS_ONLY) && parms.verticalSwitch > 0.0f;
  kyVec3 corners[8];
  for (int i = 0; i < 8; i++) {
    kyVec3 p((i & 1) ? parms.radius[0] : -parms.radius[0], (i & 2) ? parms.radius[1] : -parms.radius[1],
             (i & 4) ? parms.radius[2] : -parms.radius[2]);
    if (vertical) {
      p.z = (i & 4) ? parms.verticalMaxZ : parms.verticalMinZ;
    }
    corners[i] = LightPointToWorld(parms, p);
  }

  // Each face's corners, and for each of its edges the third corner that, with the edge, spans the
  // neighbouring face across it.
  static const int faceCorners[6][4] = {{7, 5, 1, 3}, {4, 6, 2, 0}, {6, 7, 3, 2},
                                        {5, 4, 0, 1}, {6, 4, 5, 7}, {3, 1, 0, 2}};
  static const int neighbourCorners[6][4] = {{4, 4, 2, 2}, {7, 7, 1, 1}, {5, 5, 0, 0},
                                             {6, 6, 3, 3}, {0, 0, 3, 3}, {5, 5, 6, 6}};
  const kyVec3& lightOrigin = light->worldLightOrigin;
  light->numLightFrusta = 0;
  for (int face = 0; face < 6; face++) {
    const kyVec3* c[4];
    for (int k = 0; k < 4; k++) {
      c[k] = &corners[faceCorners[face][k]];
    }
    // (c0 - c1) x (c2 - c1): the normal points into the box.
    const kyPlane facePlane = PlaneThrough(*c[1], *c[0], *c[2]);
    if (facePlane.Distance(lightOrigin) < 0.0f) {
      continue;
    }
    lightFrustum_t& frustum = light->lightFrusta[light->numLightFrusta];
    frustum.numPlanes = 6;
    frustum.planes[4] = facePlane;
    frustum.planes[5] = facePlane;
    frustum.centerOutside = 0;
    for (int k = 0; k < 4; k++) {
      const kyVec3& from = *c[k];
      const kyVec3& to = *c[(k + 1) & 3];
      frustum.planes[k] = PlaneThrough(from, to, lightOrigin);
      if (centerOutside) {
        const kyPlane candidate = PlaneThrough(from, to, corners[neighbourCorners[face][k]]);
        if (candidate.Distance(lightOrigin) < 0.0f) {
          frustum.planes[k] = candidate;
        }
        frustum.centerOutside = 1;
      }
    }
    light->numLightFrusta++;
  }
}

void R_DeriveLightData(kyRenderLightLocal* light) {
  const renderLight_t& parms = light->record;
  const bool point = IsPointLight(parms);

  // A material the game named stays until it names another; a default follows the light's kind,
  // so a point light made projected does not keep the point light's falloff.
  const kyMaterial* otherDefault = R_FindMaterial(point ? DEFAULT_PROJECTED_LIGHT : DEFAULT_POINT_LIGHT, true);
  if (parms.material) {
    light->lightMaterial = parms.material;
  } else if (!light->lightMaterial || (otherDefault && light->lightMaterial == otherDefault)) {
    light->lightMaterial = DefaultLightMaterial(parms);
  }
  light->falloffMap = light->lightMaterial ? light->lightMaterial->LightFalloffImage() : nullptr;
  if (!light->falloffMap) {
    const kyMaterial* fallback = DefaultLightMaterial(parms);
    light->falloffMap = fallback ? fallback->LightFalloffImage() : nullptr;
  }

  kyPlane* projection = light->projectionPlanes;
  if (point) {
    projection[0] = kyPlane(0.5f / parms.radius[0], 0.0f, 0.0f, 0.5f);
    projection[1] = kyPlane(0.0f, 0.5f / parms.radius[1], 0.0f, 0.5f);
    projection[2] = kyPlane(0.0f, 0.0f, 0.0f, 1.0f);
    projection[3] = kyPlane(0.0f, 0.0f, 0.5f / parms.radius[2], 0.5f);
  } else {
    R_BuildProjectedLightPlanes(projection, kyVec3(0.0f, 0.0f, 0.0f), Vec(parms.projection[LIGHTPROJ_TARGET]),
                                Vec(parms.projection[LIGHTPROJ_RIGHT]), Vec(parms.projection[LIGHTPROJ_UP]),
                                Vec(parms.projection[LIGHTPROJ_START]), Vec(parms.projection[LIGHTPROJ_END]));
  }
  R_LightProjectionToFrustum(projection, light->frustumPlanes);

  R_AxisToModelMatrix(kyMat3(parms.axis), Vec(parms.origin), light->localToWorld);
  for (kyPlane& plane : light->frustumPlanes) {
    R_TransformPlane(light->localToWorld, plane, plane);
  }
  for (int i = 0; i < 4; i++) {
    R_TransformPlane(light->localToWorld, projection[i], projection[i]);
  }

  if (parms.flags & LIGHTFLAG_PARALLEL) {
    kyVec3 direction = Vec(parms.center);
    if (NormalizeReported(direction) == 0.0f) {
      direction.z = 1.0f;
    }
    light->worldLightOrigin = Vec(parms.origin) + 100000.0f * direction;
  } else {
    light->worldLightOrigin = LightPointToWorld(parms, Vec(parms.center));
  }

  FreeFrustumGeometry(light);
  light->frustumTris = R_PolytopeSurface(6, light->frustumPlanes, light->frustumFaces);

  R_BuildLightFrusta(light);
}

void R_DeriveTemporaryLightData(const renderLight_t& parms, kyPlane frustumPlanes[6]) {
  kyRenderLightLocal light;
  light.areaNum = 0;
  light.record = parms;
  R_DeriveLightData(&light);
  for (int i = 0; i < 6; i++) {
    frustumPlanes[i] = light.frustumPlanes[i];
  }
  // The def's destructor releases the surface and the faces.
}

void R_FreeLightDefDerivedData(kyRenderLightLocal* light) {
  // Only the pairs this light still holds are let go: a release that runs twice (the pending pass,
  // then the def's destructor) never takes a pair another fog light has claimed since.
  for (interAreaPortal_t* pair = light->fogPortals; pair;) {
    interAreaPortal_t* next = pair->fogNext;
    if (pair->fogLight == light) {
      pair->fogLight = nullptr;
      pair->fogNext = nullptr;
    }
    pair = next;
  }
  light->fogPortals = nullptr;
  while (light->interactions) light->interactions->UnlinkAndFree();
  light->interactionsLinkedFrame = -1;
  light->viewIndex = -1;
  if (light->world) light->world->FreeAreaRefs(light->areaRefs);
  FreeFrustumGeometry(light);
}

void R_FreeLightFrustumGeometry(kyRenderLightLocal* light) { FreeFrustumGeometry(light); }

kyRenderLightLocal::~kyRenderLightLocal() { R_FreeLightDefDerivedData(this); }

void R_ModulateLights_f(const kyCmdArgs& args) {
  kyRenderWorldLocal* world = renderSystemLocal.GetLastSceneWorld();
  if (!world) {
    return;
  }
  if (args.Argc() != 4) {
    common->Printf("usage: modulateLights <redFloat> <greenFloat> <blueFloat>\n");
    return;
  }
  float modulate[3];
  for (int i = 0; i < 3; i++) {
    modulate[i] = static_cast<float>(atof(args.Argv(i + 1)));
  }
  int count = 0;
  for (kyRenderLightLocal* light : world->LightDefs()) {
    if (light) {
      count++;
      for (int i = 0; i < 3; i++) {
        light->record.shaderParms[i] *= modulate[i];
      }
    }
  }
  common->Printf("modulated %i lights\n", count);
}

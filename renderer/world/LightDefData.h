// A light def's derived data: its material and falloff image, projection planes, the planes, faces
// and closed surface of its volume, the point shadows are cast from and the convex light frusta
// the view-light setup tests against.
#pragma once

#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"

class kyCmdArgs;
class kyRenderLightLocal;
struct renderLight_t;

// Computes every derived field from the def's current parameters; may run again on the same def,
// releasing and rebuilding the frustum surface and faces.
void R_DeriveLightData(kyRenderLightLocal* light);
// The six world-space frustum planes R_DeriveLightData would give a def with these parameters.
void R_DeriveTemporaryLightData(const renderLight_t& parms, kyPlane frustumPlanes[6]);
// Releases what was derived from the def's parameters: the portal pairs it encloses as a fog
// light, interactions, area references, the frustum surface and faces.
void R_FreeLightDefDerivedData(kyRenderLightLocal* light);
// Releases the frustum surface and the six faces alone.
void R_FreeLightFrustumGeometry(kyRenderLightLocal* light);

// A projected light's S, T, Q and falloff planes built around origin.
void R_BuildProjectedLightPlanes(kyPlane planes[4], const kyVec3& origin, const kyVec3& target, const kyVec3& right,
                                 const kyVec3& up, const kyVec3& start, const kyVec3& end);
// The six outward, normalised planes bounding the volume of four projection planes.
void R_LightProjectionToFrustum(const kyPlane projection[4], kyPlane frustum[6]);
// Fills numLightFrusta and lightFrusta from the def's derived fields.
void R_BuildLightFrusta(kyRenderLightLocal* light);

// "modulateLights <red> <green> <blue>": scales the colour parameters of every light of the world
// last rendered.
void R_ModulateLights_f(const kyCmdArgs& args);

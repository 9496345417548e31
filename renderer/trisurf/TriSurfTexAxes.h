// How a surface's texture lies in its own space.
#pragma once

#include "corelib/math/Vector.h"
#include "renderer/trisurf/TriSurface.h"

// From the first triangle and the span of all texture coordinates: axes[0] raises s by one and
// axes[1] raises t by one within the triangle's plane, axes[2] is the triangle's unit normal, and
// origin is the point of that plane whose texture coordinates are the span's centre rounded down to
// whole units. Texture coordinates that do not span the triangle give zero axes and origin. The
// surface must have at least one triangle.
void R_DeriveTexCoordAxes(const triSurface_t* tri, kyVec3& origin, kyVec3 axes[3]);

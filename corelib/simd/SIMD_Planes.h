// Float views of plane arrays for the bulk operations: a plane is the four floats a, b, c, d.
#pragma once

#include "corelib/math/Plane.h"

static_assert(sizeof(kyPlane) == 16, "a plane is four packed floats");

inline const float* PlaneFloats(const kyPlane* p) { return reinterpret_cast<const float*>(p); }
inline float* PlaneFloats(kyPlane* p) { return reinterpret_cast<float*>(p); }

// Cube faces of environment and ambient shots, and the look-up of a direction in six faces.
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"

class kyCmdArgs;

struct cubeFace_t {
  const char* suffix;
  kyVec3 forward, second, third;
};
// +X, -X, +Y, -Y, +Z, -Z with their file suffixes and the axes their columns and rows follow.
extern const cubeFace_t cubeFaces[6];

// The face a direction falls on (ties go to the earlier face: x = y, z = 0 is +X).
int R_CubeMapFace(const kyVec3& direction);
// The RGBA texel of six size x size faces that the direction hits.
const uint8_t* R_CubeMapTexel(const kyVec3& direction, int size, uint8_t* const faces[6]);

void R_EnvShot_f(const kyCmdArgs& args);
void R_MakeAmbientMap_f(const kyCmdArgs& args);
void R_MapShot_f(const kyCmdArgs& args);
// The map shot's view axis: straight down, turned by the angles of r_mapShotAngles.
void R_MapShotAxis(float axis[3][3]);

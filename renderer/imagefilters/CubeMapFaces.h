// The six cube-map faces (+X, -X, +Y, -Y, +Z, -Z): each face's direction and the directions toward
// its first column and first row, and the texel a direction points at.
#pragma once

#include <cstdint>

// Nine floats: direction, axis 1 (columns), axis 2 (rows). Faces outside 0..5 give face 0.
// Read-only and filled before any caller runs.
const float* R_GetCubeFaceAxis(int face);
// The RGBA8 texel of n x n faces (pixels of each face given) that the direction points at: the
// face of the largest component (ties to the earlier face), column and row clamped to the face.
uint8_t* R_CubeMapTexelForDirection(const float direction[3], int n, uint8_t* const faces[6]);

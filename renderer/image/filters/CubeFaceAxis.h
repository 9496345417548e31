// The axes of the six cube-map faces, in the order the faces upload (+X, -X, +Y, -Y, +Z, -Z).
#pragma once

class kyVec3;

// Face 0..5: the centre axis P and the two axes Q and R along which a face's columns and rows run;
// texel (x, y) of an N x N face looks along P + (1 - 2x/(N-1)) Q + (1 - 2y/(N-1)) R.
void R_GetCubeFaceAxis(int face, kyVec3& p, kyVec3& q, kyVec3& r);

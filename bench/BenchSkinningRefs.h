// Reference loops the skinning benchmarks measure against: per-weight transforms, a plain data stream and an exact slerp.
#pragma once

#include <cstdint>

class kyDrawVert;
class kyJointMat;
class kyJointQuat;
class kyVec4;
struct skinWeight;

// Transforms position, normal and tangent by every joint of a vertex separately, sums them by weight,
// renormalises the directions and packs them: the output of the blended skinning, the plain way.
void RefSkinPerWeight(kyDrawVert* verts, int numVerts, const kyJointMat* joints, const kyVec4* bases, const skinWeight* weights);
// Reads every weight record and its vector and writes every vertex position once: the memory traffic
// position skinning needs, with no arithmetic to speak of.
void RefSkinStream(kyDrawVert* verts, int numVerts, const kyVec4* weightVecs, const skinWeight* weights, int numWeights);
// Blends joint rotations by the exact acos/sin slerp and translations linearly.
void RefBlendJointsExact(kyJointQuat* joints, const kyJointQuat* blend, float lerp, const int* index, int numJoints);

// The scalar implementation of every bulk operation, and the processor classes named after instruction sets.
#pragma once

#include "corelib/simd/SIMD.h"

// Plain single-precision code; every processor class of this build runs it.
class kySIMD_Generic : public kySIMDProcessor {
public:
  // The classes further down that derive from this one declare only destructors, so an object of
  // one of them answers with this same function and runs these same loops.
  const char* GetName() const override;
  void Add(float* dst, const float constant, const float* src, const int count) override;
  void Add(float* dst, const float* src0, const float* src1, const int count) override;
  void Sub(float* dst, const float constant, const float* src, const int count) override;
  void Sub(float* dst, const float* src0, const float* src1, const int count) override;
  void Mul(float* dst, const float constant, const float* src, const int count) override;
  void Mul(float* dst, const float* src0, const float* src1, const int count) override;
  void Div(float* dst, const float constant, const float* src, const int count) override;
  void Div(float* dst, const float* src0, const float* src1, const int count) override;
  void MulAdd(float* dst, const float constant, const float* src, const int count) override;
  void MulAdd(float* dst, const float* src0, const float* src1, const int count) override;
  void MulSub(float* dst, const float constant, const float* src, const int count) override;
  void MulSub(float* dst, const float* src0, const float* src1, const int count) override;
  void Dot(float* dst, const kyVec3& constant, const kyVec3* src, const int count) override;
  void Dot(float* dst, const kyVec3& constant, const kyPlane* src, const int count) override;
  void Dot(float* dst, const kyVec3& constant, const kyDrawVert* src, const int count) override;
  void Dot(float* dst, const kyPlane& constant, const kyVec3* src, const int count) override;
  void Dot(float* dst, const kyPlane& constant, const kyPlane* src, const int count) override;
  void Dot(float* dst, const kyPlane& constant, const kyDrawVert* src, const int count) override;
  void Dot(float* dst, const kyVec3* src0, const kyVec3* src1, const int count) override;
  void Dot(float& dot, const float* src1, const float* src2, const int count) override;
  void CmpGT(uint8_t* dst, const float* src0, const float constant, const int count) override;
  void CmpGT(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) override;
  void CmpGE(uint8_t* dst, const float* src0, const float constant, const int count) override;
  void CmpGE(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) override;
  void CmpLT(uint8_t* dst, const float* src0, const float constant, const int count) override;
  void SetCmpLT(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) override;
  void CmpLT(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) override;
  void CmpLE(uint8_t* dst, const float* src0, const float constant, const int count) override;
  void CmpLE(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) override;
  void MinMax(float& min, float& max, const float* src, const int count) override;
  void MinMax(kyVec2& min, kyVec2& max, const kyVec2* src, const int count) override;
  void MinMax(kyVec3& min, kyVec3& max, const kyVec3* src, const int count) override;
  void MinMax(kyVec3& min, kyVec3& max, const kyDrawVert* src, const int count) override;
  void MinMax(kyVec3& min, kyVec3& max, const kyDrawVert* src, const index16* indexes, const int count) override;
  void MinMax(kyVec3& min, kyVec3& max, const shadowCache_t* src, const int count) override;
  void Clamp(float* dst, const float* src, const float min, const float max, const int count) override;
  void ClampMin(float* dst, const float* src, const float min, const int count) override;
  void ClampMax(float* dst, const float* src, const float max, const int count) override;
  void Memcpy(void* dst, const void* src, const int count) override;
  void Memset(void* dst, const int val, const int count) override;
  void Zero16(float* dst, const int count) override;
  void Negate16(float* dst, const int count) override;
  void Copy16(float* dst, const float* src, const int count) override;
  void Add16(float* dst, const float* src1, const float* src2, const int count) override;
  void Sub16(float* dst, const float* src1, const float* src2, const int count) override;
  void Mul16(float* dst, const float* src1, const float constant, const int count) override;
  void AddAssign16(float* dst, const float* src, const int count) override;
  void SubAssign16(float* dst, const float* src, const int count) override;
  void MulAssign16(float* dst, const float constant, const int count) override;
  void MatX_MultiplyVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) override;
  void MatX_MultiplyAddVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) override;
  void MatX_MultiplySubVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) override;
  void MatX_TransposeMulVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) override;
  void MatX_TransposeMulAddVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) override;
  void MatX_TransposeMulSubVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) override;
  void MatX_MultiplyMatX(kyMatX& dst, const kyMatX& m1, const kyMatX& m2) override;
  void MatX_TransMultiplyMatX(kyMatX& dst, const kyMatX& m1, const kyMatX& m2) override;
  void MatX_LowerTriangularSolve(const kyMatX& L, float* x, const float* b, const int n, int solvedRows) override;
  void MatX_LowerTriangularSolveT(const kyMatX& L, float* x, const float* b, const int n) override;
  void MatX_UpperTriangularSolve(const kyMatX& U, float* x, const float* b, const int n) override;
  void MatX_UpperTriangularSolveT(const kyMatX& U, float* x, const float* b, const int n) override;
  bool MatX_LU_Factor(kyMatX& mat, kyVecX& reciprocalPivots, const int n) override;
  bool MatX_LDLT_Factor(kyMatX& mat, kyVecX& reciprocalPivots, const int n) override;
  // Entry j of compressed expands into entry j of joints for each j listed in index; a joint that
  // index leaves out keeps its old value.
  void DecompressJoints(kyJointQuat* joints, const compressedJoint* compressed, const int* index, const int numJoints) override;
  // The joints array is both the starting pose and the result. At a lerp of 0 or below the
  // rotations stay as they are, and at 1 or above they become those of blendJoints. A joint listed
  // twice in index is blended twice, the second time from the first result.
  void BlendJoints(kyJointQuat* joints, const kyJointQuat* blendJoints, const float lerp, const int* index, const int numJoints) override;
  // Takes the arguments of BlendJoints and also works in place, but sends the rotation through
  // kyQuat::Lerp, so poses between the two ends need not match those of BlendJoints.
  void BlendJointsFast(kyJointQuat* joints, const kyJointQuat* blendJoints, const float lerp, const int* index, const int numJoints) override;
  // The quaternions must have unit length, because the matrix formula does not divide by the
  // length.
  void ConvertJointQuatsToJointMats(kyJointMat* jointMats, const kyJointQuat* jointQuats, const int numJoints) override;
  // Expects a pure rotation in the 3x3 part of each matrix. A quaternion taken to a matrix and
  // back may return negated, which stands for the same rotation.
  void ConvertJointMatsToJointQuats(kyJointQuat* jointQuats, const kyJointMat* jointMats, const int numJoints) override;
  // Multiplies each joint by its parent in place. Both firstJoint and lastJoint are included, and
  // a range whose last number is below its first does nothing. A parent inside the range must have
  // a lower number than its child.
  void TransformJoints(kyJointMat* jointMats, const int* parents, const int firstJoint, const int lastJoint) override;
  // Undoes TransformJoints over the same range, up to rounding, as long as the parent matrices
  // hold only rotation and translation.
  void UntransformJoints(kyJointMat* jointMats, const int* parents, const int firstJoint, const int lastJoint) override;
  // Entry i of the result depends only on entry i of the two inputs, with joints1 as the left
  // factor.
  void MultiplyJoints(kyJointMat* result, const kyJointMat* joints1, const kyJointMat* joints2, const int numJoints) override;
  // The weights array has one vector per weight record, not per vertex, and each vector must
  // already be scaled by its weight, because the weight field of index is not read here.
  void TransformVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyVec4* weights, const skinWeight* index, const int numWeights) override;
  // Moves each vertex by one joint only, the one named in the first of its weight records; just
  // the position is written.
  void TransformShadowVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyDrawVert* base, const skinWeight* index, const int numWeights) override;
  // Here jointOffsets holds one entry per vertex, a byte offset into joints and not a joint
  // number.
  void TransformShadowVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyDrawVert* base, const short* jointOffsets, const int numOffsets) override;
  // The base vertices are still full kyDrawVert records; only the destination type differs from
  // the overload above.
  void TransformShadowVerts(shadowCache_t* verts, const int numVerts, const kyJointMat* joints, const kyDrawVert* base, const short* jointOffsets, const int numOffsets) override;
  // Each vertex takes three vectors from bases: position, normal and tangent, in that order. The
  // weights come from index, so these vectors must not be scaled beforehand, unlike those given to
  // TransformVerts.
  void TransformPackedVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyVec4* bases, const skinWeight* index, const int numWeights) override;
  // Uses the same three-vector layout as TransformPackedVerts but only the first weight record of
  // each vertex, at full strength.
  void TransformPackedVertsRigid(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyVec4* bases, const skinWeight* index, const int numWeights) override;
  // Needs one dominantTris entry per vertex. Positions and texture coordinates in verts are read,
  // and the packed normal, tangent and bitangent sign of the same vertices are written.
  void DeriveUnsmoothedTangents(kyDrawVert* verts, const dominantTri_t* dominantTris, const int numVerts) override;
  // Reads four planes. The value in combinedBits is replaced, not added to, so a caller that works
  // in batches must merge the results itself.
  void TracePointCull(uint8_t* cullBits, uint8_t& combinedBits, const float radius, const kyPlane* planes, const kyDrawVert* verts, const int numVerts) override;
  void TracePointCull(uint8_t* cullBits, uint8_t& combinedBits, const float radius, const kyPlane* planes, const shadowCache_t* verts, const int numVerts) override;
  // Reads six planes and writes one byte per vertex, with a set bit meaning that the vertex is not
  // behind that plane.
  void DecalPointCull(uint8_t* cullBits, const kyPlane* planes, const kyDrawVert* verts, const int numVerts) override;
  // The bytes in cullBits are placed by vertex number, not by position in indexes, and vertices
  // that are not listed keep their old byte.
  void DecalPointCull(uint8_t* cullBits, const kyPlane* planes, const kyDrawVert* verts, const int numVerts, const int* indexes, const int numIndexes) override;
  void DecalPointCull(uint8_t* cullBits, const kyPlane* planes, const kyDrawVert* verts, const int numVerts, const index16* indexes, const int numIndexes) override;
  // Reads two planes, whose distances become the texture coordinates, and writes one coordinate
  // pair and one byte per vertex.
  void OverlayPointCull(uint8_t* cullBits, kyVec2* texCoords, const kyPlane* planes, const kyDrawVert* verts, const int numVerts) override;
  void OverlayPointCull(uint8_t* cullBits, kyVec2* texCoords, const kyPlane* planes, const shadowCache_t* verts, const int numVerts) override;
  // The planes array needs room for numIndexes / 3 entries, in triangle order.
  void DeriveTriPlanes(kyPlane* planes, const kyDrawVert* verts, const int numVerts, const index16* indexes, const int numIndexes) override;
  void DeriveTriPlanes(kyPlane* planes, const shadowCache_t* verts, const int numVerts, const index16* indexes, const int numIndexes) override;
  // The facing array needs numTriangles + 1 bytes, since one extra entry is written after the last
  // triangle.
  void CalculateFacing(uint8_t* facing, const kyPlane* planes, const int numTriangles, const kyVec4& light) override;
  // A set bit in frontBits states that the whole mesh is in front of that plane, which is then not
  // tested. Here a set result bit means behind the plane, the reverse of DecalPointCull.
  void CalculateCullBits(uint8_t* cullBits, const kyDrawVert* verts, const int numVerts, const int frontBits, const kyPlane* lightPlanes) override;
  // The vertexCache array needs room for 2 * numVerts vectors, and the number written is returned.
  int CreateShadowCache(kyVec4* vertexCache, const kyDrawVert* verts, const int numVerts) override;
  int CreateShadowCache(kyVec4* vertexCache, const shadowCache_t* verts, const int numVerts) override;
  // Gives the number of facing triangles only if each entry is 0 or 1, as CalculateFacing writes
  // them.
  int ShadowVolume_CountFacing(const uint8_t* facing, const int numFaces) override;
  // Changes facing as well as counting it, so it belongs after CalculateFacing and before the
  // index builders below, which read the changed array.
  int ShadowVolume_CountFacingCull(uint8_t* facing, const int numFaces, const index16* indexes, const uint8_t* cull) override;
  // Writes up to 6 indexes per edge, so shadowIndexes must have room for 6 * numSilEdges.
  int ShadowVolume_CreateSilTriangles(index16* shadowIndexes, const uint8_t* facing, const silEdge_t* silEdges, const int numSilEdges) override;
  // Writes up to 3 indexes per edge, half of what the quad form needs.
  int ShadowVolume_CreateSilTrianglesP(index16* shadowIndexes, const uint8_t* facing, const silEdge_t* silEdges, const int numSilEdges) override;
  // Writes 6 indexes per triangle whose facing entry is 0. With 10 triangles of which 4 are
  // counted as facing, that is (10 - 4) * 6 = 36.
  int ShadowVolume_CreateCapTriangles(index16* shadowIndexes, const uint8_t* facing, const index16* indexes, const int numIndexes) override;
  // Writes 3 indexes per triangle whose facing entry is 0, so 18 in the same case of 10 triangles
  // with 4 facing.
  int ShadowVolume_CreateCapTrianglesP(index16* shadowIndexes, const uint8_t* facing, const index16* indexes, const int numIndexes) override;
  void UpSamplePCMTo44kHz(float* dest, const short* pcm, const int sampleCount, const int sourceRate, const int numChannels) override;
  void UpSampleOGGTo44kHz(float* dest, const float* const* ogg, const int sampleCount, const int sourceRate, const int numChannels) override;
  void MixSoundTwoSpeakerMono(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes, const float* endVolumes) override;
  void MixSoundTwoSpeakerStereo(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes, const float* endVolumes) override;
  void MixSoundFourSpeakerMono(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes, const float* endVolumes) override;
  void MixSoundFourSpeakerStereo(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes, const float* endVolumes) override;
  void MixSoundSixSpeakerMono(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes, const float* endVolumes) override;
  void MixSoundSixSpeakerStereo(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes, const float* endVolumes) override;
  void MixSoundEightSpeakerMono(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes, const float* endVolumes) override;
  void MixSoundEightSpeakerStereo(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes, const float* endVolumes) override;
  void MixedSoundToSamples(short* samples, const float* mixBuffer, const int sampleCount) override;
  // Turns the 256-bit eight-speaker mixers on or off (on needs a processor with AVX); returns the old
  // setting. Both give the same bits; the switch lets tests run each, and is not for use while mixing.
  static bool UseWideMixers(bool enable);
};

// The classes named after instruction sets add nothing but their destructor.
class kySIMD_MMX : public kySIMD_Generic {
public:
  // Marking a destructor override compiles only when the base destructor is virtual, so deleting
  // the object through a base pointer runs the whole chain.
  ~kySIMD_MMX() override;
};
class kySIMD_3DNow : public kySIMD_MMX {
public:
  ~kySIMD_3DNow() override;
};
// Derives from kySIMD_MMX and not from kySIMD_3DNow, so these two are siblings and neither
// converts to the other.
class kySIMD_SSE : public kySIMD_MMX {
public:
  ~kySIMD_SSE() override;
};
class kySIMD_SSE2 : public kySIMD_SSE {
public:
  ~kySIMD_SSE2() override;
};
// Sits at the end of the chain MMX, SSE, SSE2, SSE3, so its objects also pass as any of those
// types.
class kySIMD_SSE3 : public kySIMD_SSE2 {
public:
  ~kySIMD_SSE3() override;
};
// Hangs directly off kySIMD_Generic, as kySIMD_Xenon does, so a dynamic_cast to kySIMD_MMX fails
// for both.
class kySIMD_AltiVec : public kySIMD_Generic {
public:
  ~kySIMD_AltiVec() override;
};
class kySIMD_Xenon : public kySIMD_Generic {
public:
  ~kySIMD_Xenon() override;
};

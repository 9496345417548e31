// The bulk-operation interface every renderer, sound and matrix loop calls through, and the choice of processor.
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"

// Sets out an abstract table of array, matrix, skeleton, shadow and sound operations, and a static
// holder for the objects that implement it. Callers fetch a processor pointer from the holder and
// make virtual calls with plain pointers and counts, so the code behind a call can change without
// the caller knowing. Init has to run before the first call; InitProcessor may then switch the
// active pointer, and Shutdown ends the use of it. The arrays belong to the caller throughout, and
// the operations only read and fill them.
class kyPlane;
class kyDrawVert;
struct shadowCache_t;
struct dominantTri_t;
struct silEdge_t;
class kyVecX;
class kyMatX;
class kyJointQuat;
class kyJointMat;
class kyCmdArgs;

// An unsigned 16-bit vertex number of an index list.
typedef uint16_t index16;

// A stored joint: quaternion x, y, z and translation x, y, z as signed 16-bit numbers.
struct compressedJoint {
  // No w is stored. For a unit quaternion its size follows from the other three, as the root of 1
  // - x*x - y*y - z*z, so a reader of this record has to rebuild it; the sign is not recorded
  // here.
  int16_t q[3];
  int16_t t[3];
};
// 6 * 2 bytes = 12 with no padding. Arrays of this record are stepped through by its size, so a
// wider or added member would shift each joint after the first.
static_assert(sizeof(compressedJoint) == 12, "compressed joint is six 16-bit numbers");

// One joint influence of a vertex; a vertex owns consecutive records, the last of which has nextVertexStep 12.
struct skinWeight {
  float weight;
  // As this counts bytes, it has to be added to a byte pointer, not to a kyJointMat pointer, and
  // it has to be a multiple of sizeof(kyJointMat) to land on the start of a matrix.
  int32_t jointOffset;     // bytes from the start of the joint-matrix array
  // In the first record of a vertex with three influences this is 3 * 12 = 36. A vertex with a
  // single influence has 12 there, which is also the value that marks a last record.
  int32_t nextVertexStep;  // bytes from the vertex's first record to the next vertex's first record
};
// The end mark 12 in nextVertexStep is this very size. Growing the record would change both the
// stride and the mark, so stored weight data would have to be rebuilt with it.
static_assert(sizeof(skinWeight) == 12, "skin weight record is three 32-bit words");

// CPU flag word bits.
enum {
  // Each value is a single bit, so one word can hold several at once: SSE with SSE2 is 0x40 | 0x80
  // = 0xC0. Test with &, not with ==.
  CPUFLAG_GENERIC = 0x2,
  CPUFLAG_MMX = 0x10,
  CPUFLAG_3DNOW = 0x20,
  CPUFLAG_SSE = 0x40,
  CPUFLAG_SSE2 = 0x80,
  CPUFLAG_SSE3 = 0x100,
  CPUFLAG_ALTIVEC = 0x200,
  CPUFLAG_VMX128 = 0x400,
  // This bit and the next stand for floating-point modes, not instruction sets: flush-to-zero
  // turns denormal results into zero, and denormals-are-zero treats denormal inputs as zero.
  CPUFLAG_FTZ = 0x4000,
  CPUFLAG_DAZ = 0x8000,
};

// Sample frames of one mixing block.
constexpr int MIXER_BLOCK_FRAMES = 4096;

// Bulk operations: destination first, then sources, then the count; a count of zero or less does nothing.
// No operation allocates, locks or keeps state, so any thread may call them.
class kySIMDProcessor {
public:
  // The constructor takes no flag word, so whoever picks the processor has to store the word in
  // cpuFlags afterwards; until then it reads 0.
  kySIMDProcessor() : cpuFlags(0) {}
  // Virtual because processors are held and deleted through base pointers; without it, deleting a
  // derived processor that way would be undefined.
  virtual ~kySIMDProcessor();

  // The CPU flag word this processor was chosen for; no operation reads it.
  int32_t cpuFlags;

  // The generic processor returns a string literal, so the caller must not free or change the
  // result.
  virtual const char* GetName() const = 0;

  // The operations come in pairs: one source with a constant, or two sources. A literal 0 in the
  // constant's place could also be read as a null pointer, so pass 0.0f to pick the constant form.
  virtual void Add(float* dst, const float constant, const float* src, const int count) = 0;
  virtual void Add(float* dst, const float* src0, const float* src1, const int count) = 0;
  // The constant is the left operand: dst = constant - src, not src - constant. To subtract a
  // constant from an array, call Add with the negated constant.
  virtual void Sub(float* dst, const float constant, const float* src, const int count) = 0;
  virtual void Sub(float* dst, const float* src0, const float* src1, const int count) = 0;
  virtual void Mul(float* dst, const float constant, const float* src, const int count) = 0;
  virtual void Mul(float* dst, const float* src0, const float* src1, const int count) = 0;
  // The constant is the dividend: dst = constant / src. No operand is tested for zero. To divide
  // an array by a constant, call Mul with its reciprocal.
  virtual void Div(float* dst, const float constant, const float* src, const int count) = 0;
  virtual void Div(float* dst, const float* src0, const float* src1, const int count) = 0;
  // Accumulates into dst, so dst is an input too and has to hold valid numbers before the call.
  virtual void MulAdd(float* dst, const float constant, const float* src, const int count) = 0;
  virtual void MulAdd(float* dst, const float* src0, const float* src1, const int count) = 0;
  // Takes the product away from what dst already holds: dst = dst - constant * src.
  virtual void MulSub(float* dst, const float constant, const float* src, const int count) = 0;
  virtual void MulSub(float* dst, const float* src0, const float* src1, const int count) = 0;

  // One float is written per source element. A plane paired with a point counts the point's fourth
  // coordinate as 1, so the plane's fourth number is added whole; a plane paired with a plane
  // multiplies all four numbers.
  virtual void Dot(float* dst, const kyVec3& constant, const kyVec3* src, const int count) = 0;
  virtual void Dot(float* dst, const kyVec3& constant, const kyPlane* src, const int count) = 0;
  virtual void Dot(float* dst, const kyVec3& constant, const kyDrawVert* src, const int count) = 0;
  virtual void Dot(float* dst, const kyPlane& constant, const kyVec3* src, const int count) = 0;
  virtual void Dot(float* dst, const kyPlane& constant, const kyPlane* src, const int count) = 0;
  virtual void Dot(float* dst, const kyPlane& constant, const kyDrawVert* src, const int count) = 0;
  virtual void Dot(float* dst, const kyVec3* src0, const kyVec3* src1, const int count) = 0;
  // The one Dot that gives a single sum for the whole array. It writes its result even for an
  // empty array, as 0, so dot never keeps an old value.
  virtual void Dot(float& dot, const float* src1, const float* src2, const int count) = 0;

  // The forms without bitIndex overwrite each byte with 0 or 1. The forms with bitIndex, apart
  // from SetCmpLT, OR one bit into the byte, so up to eight tests can share one array that the
  // caller has cleared first.
  virtual void CmpGT(uint8_t* dst, const float* src0, const float constant, const int count) = 0;
  virtual void CmpGT(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) = 0;
  virtual void CmpGE(uint8_t* dst, const float* src0, const float constant, const int count) = 0;
  virtual void CmpGE(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) = 0;
  virtual void CmpLT(uint8_t* dst, const float* src0, const float constant, const int count) = 0;
  // Overwrites the whole byte with the bit or 0. Use it for the first of a series of tests: it
  // saves clearing dst, but run later it would wipe the bits gathered before it.
  virtual void SetCmpLT(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) = 0;
  virtual void CmpLT(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) = 0;
  virtual void CmpLE(uint8_t* dst, const float* src0, const float constant, const int count) = 0;
  virtual void CmpLE(uint8_t* dst, const uint8_t bitIndex, const float* src0, const float constant, const int count) = 0;

  // The MinMax forms write their results even for an empty array: min becomes plus infinity and
  // max minus infinity. A caller can spot this by min > max, and should do so before computing a
  // centre or a size.
  virtual void MinMax(float& min, float& max, const float* src, const int count) = 0;
  virtual void MinMax(kyVec2& min, kyVec2& max, const kyVec2* src, const int count) = 0;
  virtual void MinMax(kyVec3& min, kyVec3& max, const kyVec3* src, const int count) = 0;
  virtual void MinMax(kyVec3& min, kyVec3& max, const kyDrawVert* src, const int count) = 0;
  // The count is that of the indexes, not of the vertexes. Vertexes that no index names do not
  // affect the bounds.
  virtual void MinMax(kyVec3& min, kyVec3& max, const kyDrawVert* src, const index16* indexes, const int count) = 0;
  virtual void MinMax(kyVec3& min, kyVec3& max, const shadowCache_t* src, const int count) = 0;

  // The limits come after the source, lower before upper. Both are plain floats, so swapping them
  // by mistake still compiles.
  virtual void Clamp(float* dst, const float* src, const float min, const float max, const int count) = 0;
  virtual void ClampMin(float* dst, const float* src, const float min, const int count) = 0;
  virtual void ClampMax(float* dst, const float* src, const float max, const int count) = 0;

  // Here, and in Memset, the count is in bytes, not elements: 10 floats need a count of 40.
  virtual void Memcpy(void* dst, const void* src, const int count) = 0;
  virtual void Memset(void* dst, const int val, const int count) = 0;

  // Callers pass 16-byte aligned storage; exactly count floats are touched.
  virtual void Zero16(float* dst, const int count) = 0;
  // Works in place; a second call with the same count restores the array bit for bit.
  virtual void Negate16(float* dst, const int count) = 0;
  virtual void Copy16(float* dst, const float* src, const int count) = 0;
  virtual void Add16(float* dst, const float* src1, const float* src2, const int count) = 0;
  virtual void Sub16(float* dst, const float* src1, const float* src2, const int count) = 0;
  // The constant follows the source here, while in Mul it precedes it.
  virtual void Mul16(float* dst, const float* src1, const float constant, const int count) = 0;
  virtual void AddAssign16(float* dst, const float* src, const int count) = 0;
  virtual void SubAssign16(float* dst, const float* src, const int count) = 0;
  virtual void MulAssign16(float* dst, const float constant, const int count) = 0;

  virtual void MatX_MultiplyVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) = 0;
  virtual void MatX_MultiplyAddVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) = 0;
  virtual void MatX_MultiplySubVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) = 0;
  virtual void MatX_TransposeMulVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) = 0;
  virtual void MatX_TransposeMulAddVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) = 0;
  virtual void MatX_TransposeMulSubVecX(kyVecX& dst, const kyMatX& mat, const kyVecX& vec) = 0;
  virtual void MatX_MultiplyMatX(kyMatX& dst, const kyMatX& m1, const kyMatX& m2) = 0;
  virtual void MatX_TransMultiplyMatX(kyMatX& dst, const kyMatX& m1, const kyMatX& m2) = 0;
  // A default argument is taken from the static type of the call, so calls through this interface
  // use the 0 written here, whatever default an override declares.
  virtual void MatX_LowerTriangularSolve(const kyMatX& L, float* x, const float* b, const int n, int solvedRows = 0) = 0;
  virtual void MatX_LowerTriangularSolveT(const kyMatX& L, float* x, const float* b, const int n) = 0;
  virtual void MatX_UpperTriangularSolve(const kyMatX& U, float* x, const float* b, const int n) = 0;
  virtual void MatX_UpperTriangularSolveT(const kyMatX& U, float* x, const float* b, const int n) = 0;
  // The matrix is passed as non-const, so a caller that still needs the original values has to
  // keep a copy. The bool is the only report of the outcome and should be tested before the
  // factors are used.
  virtual bool MatX_LU_Factor(kyMatX& mat, kyVecX& reciprocalPivots, const int n) = 0;
  virtual bool MatX_LDLT_Factor(kyMatX& mat, kyVecX& reciprocalPivots, const int n) = 0;

  virtual void DecompressJoints(kyJointQuat* joints, const compressedJoint* compressed, const int* index, const int numJoints) = 0;
  virtual void BlendJoints(kyJointQuat* joints, const kyJointQuat* blendJoints, const float lerp, const int* index, const int numJoints) = 0;
  virtual void BlendJointsFast(kyJointQuat* joints, const kyJointQuat* blendJoints, const float lerp, const int* index,
                               const int numJoints) = 0;
  virtual void ConvertJointQuatsToJointMats(kyJointMat* jointMats, const kyJointQuat* jointQuats, const int numJoints) = 0;
  virtual void ConvertJointMatsToJointQuats(kyJointQuat* jointQuats, const kyJointMat* jointMats, const int numJoints) = 0;
  virtual void TransformJoints(kyJointMat* jointMats, const int* parents, const int firstJoint, const int lastJoint) = 0;
  virtual void UntransformJoints(kyJointMat* jointMats, const int* parents, const int firstJoint, const int lastJoint) = 0;
  virtual void MultiplyJoints(kyJointMat* result, const kyJointMat* joints1, const kyJointMat* joints2, const int numJoints) = 0;
  virtual void TransformVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyVec4* weights,
                              const skinWeight* index, const int numWeights) = 0;
  virtual void TransformShadowVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyDrawVert* base,
                                    const skinWeight* index, const int numWeights) = 0;
  // The type of the fifth argument, skinWeight records or short offsets, selects between this form
  // and the one above.
  virtual void TransformShadowVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyDrawVert* base,
                                    const short* jointOffsets, const int numOffsets) = 0;
  virtual void TransformShadowVerts(shadowCache_t* verts, const int numVerts, const kyJointMat* joints, const kyDrawVert* base,
                                    const short* jointOffsets, const int numOffsets) = 0;
  virtual void TransformPackedVerts(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyVec4* bases,
                                    const skinWeight* index, const int numWeights) = 0;
  virtual void TransformPackedVertsRigid(kyDrawVert* verts, const int numVerts, const kyJointMat* joints, const kyVec4* bases,
                                         const skinWeight* index, const int numWeights) = 0;
  virtual void DeriveUnsmoothedTangents(kyDrawVert* verts, const dominantTri_t* dominantTris, const int numVerts) = 0;

  virtual void TracePointCull(uint8_t* cullBits, uint8_t& combinedBits, const float radius, const kyPlane* planes,
                              const kyDrawVert* verts, const int numVerts) = 0;
  virtual void TracePointCull(uint8_t* cullBits, uint8_t& combinedBits, const float radius, const kyPlane* planes,
                              const shadowCache_t* verts, const int numVerts) = 0;
  virtual void DecalPointCull(uint8_t* cullBits, const kyPlane* planes, const kyDrawVert* verts, const int numVerts) = 0;
  // Adds an index list to the form above, with numIndexes counting its entries. The overload that
  // follows differs only in the width of the indexes, int here and 16 bits there.
  virtual void DecalPointCull(uint8_t* cullBits, const kyPlane* planes, const kyDrawVert* verts, const int numVerts, const int* indexes,
                              const int numIndexes) = 0;
  virtual void DecalPointCull(uint8_t* cullBits, const kyPlane* planes, const kyDrawVert* verts, const int numVerts,
                              const index16* indexes, const int numIndexes) = 0;
  virtual void OverlayPointCull(uint8_t* cullBits, kyVec2* texCoords, const kyPlane* planes, const kyDrawVert* verts,
                                const int numVerts) = 0;
  virtual void OverlayPointCull(uint8_t* cullBits, kyVec2* texCoords, const kyPlane* planes, const shadowCache_t* verts,
                                const int numVerts) = 0;
  virtual void DeriveTriPlanes(kyPlane* planes, const kyDrawVert* verts, const int numVerts, const index16* indexes,
                               const int numIndexes) = 0;
  virtual void DeriveTriPlanes(kyPlane* planes, const shadowCache_t* verts, const int numVerts, const index16* indexes,
                               const int numIndexes) = 0;
  // Writes numTriangles + 1 bytes: the last is a sentinel 1.
  virtual void CalculateFacing(uint8_t* facing, const kyPlane* planes, const int numTriangles, const kyVec4& light) = 0;
  virtual void CalculateCullBits(uint8_t* cullBits, const kyDrawVert* verts, const int numVerts, const int frontBits,
                                 const kyPlane* lightPlanes) = 0;
  // Returns an int and fills a kyVec4 array that the caller has to size beforehand, as no capacity
  // is passed in.
  virtual int CreateShadowCache(kyVec4* vertexCache, const kyDrawVert* verts, const int numVerts) = 0;
  virtual int CreateShadowCache(kyVec4* vertexCache, const shadowCache_t* verts, const int numVerts) = 0;
  virtual int ShadowVolume_CountFacing(const uint8_t* facing, const int numFaces) = 0;
  // Unlike ShadowVolume_CountFacing, this takes facing as non-const, so the caller must not count
  // on the array being unchanged after the call.
  virtual int ShadowVolume_CountFacingCull(uint8_t* facing, const int numFaces, const index16* indexes, const uint8_t* cull) = 0;
  // The indexes written are 16-bit, so a shadow volume can address vertexes 0 to 65535 at most. No
  // capacity for shadowIndexes is passed, so the caller has to provide enough room.
  virtual int ShadowVolume_CreateSilTriangles(index16* shadowIndexes, const uint8_t* facing, const silEdge_t* silEdges,
                                              const int numSilEdges) = 0;
  virtual int ShadowVolume_CreateSilTrianglesP(index16* shadowIndexes, const uint8_t* facing, const silEdge_t* silEdges,
                                               const int numSilEdges) = 0;
  virtual int ShadowVolume_CreateCapTriangles(index16* shadowIndexes, const uint8_t* facing, const index16* indexes,
                                              const int numIndexes) = 0;
  virtual int ShadowVolume_CreateCapTrianglesP(index16* shadowIndexes, const uint8_t* facing, const index16* indexes,
                                               const int numIndexes) = 0;

  // The source is one array of 16-bit samples, while the OGG form below takes a table of pointers
  // to float arrays.
  virtual void UpSamplePCMTo44kHz(float* dest, const short* pcm, const int sampleCount, const int sourceRate, const int numChannels) = 0;
  virtual void UpSampleOGGTo44kHz(float* dest, const float* const* ogg, const int sampleCount, const int sourceRate,
                                  const int numChannels) = 0;
  // The mixers always process MIXER_BLOCK_FRAMES frames; sampleCount is not read.
  virtual void MixSoundTwoSpeakerMono(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes,
                                      const float* endVolumes) = 0;
  // A two-speaker block is 4096 * 2 = 8192 floats of mixBuffer, and a stereo source supplies as
  // many samples. Shorter arrays would be overrun, because a smaller sampleCount does not shorten
  // the work.
  virtual void MixSoundTwoSpeakerStereo(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes,
                                        const float* endVolumes) = 0;
  virtual void MixSoundFourSpeakerMono(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes,
                                       const float* endVolumes) = 0;
  virtual void MixSoundFourSpeakerStereo(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes,
                                         const float* endVolumes) = 0;
  // With six speakers mixBuffer needs 4096 * 6 = 24576 floats, while a mono source still supplies
  // 4096.
  virtual void MixSoundSixSpeakerMono(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes,
                                      const float* endVolumes) = 0;
  virtual void MixSoundSixSpeakerStereo(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes,
                                        const float* endVolumes) = 0;
  virtual void MixSoundEightSpeakerMono(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes,
                                        const float* endVolumes) = 0;
  // The largest block: 4096 * 8 = 32768 floats of mixBuffer.
  virtual void MixSoundEightSpeakerStereo(float* mixBuffer, const float* samples, const int sampleCount, const float* startVolumes,
                                          const float* endVolumes) = 0;
  // The output holds -32768 to 32767, while the float sums in mixBuffer can go beyond that once
  // several sounds are added.
  virtual void MixedSoundToSamples(short* samples, const float* mixBuffer, const int sampleCount) = 0;
};

// Creates the processors, chooses one for the CPU and keeps the pointers every caller reads.
class kySIMD {
public:
  // Makes the generic processor active; prints nothing.
  static void Init();
  // Chooses the processor for the CPU flag word (or the generic one when forced), prints the choice when the
  // active processor changes, and switches the floating-point modes the CPU offers.
  static void InitProcessor(const char* module, bool forceGeneric);
  // Deletes every processor once; nothing may call through the interface afterwards.
  static void Shutdown();

  // Handler of the "testSIMD" console command: tests the chosen processor, or the one the arguments name,
  // against the generic processor and prints a timing line per operation. argv[0] is the command's name.
  static void Test_f(const kyCmdArgs& args);
  // argc counts the command's name too, so a processor named by the user stands at argv[1] and
  // needs argc of at least 2.
  static void Test_f(int argc, const char* const* argv);

  // The reference that Test_f measures against and the processor in use after Init.
  static kySIMDProcessor* genericProcessor;
  // May be the same object as genericProcessor when that one is chosen, so the pointers must not
  // be deleted one by one without comparing them.
  static kySIMDProcessor* chosenProcessor;
  // Points to a processor that another pointer also holds, and owns nothing itself. Read it afresh
  // rather than keeping a copy: InitProcessor can change it, and after Shutdown an old copy points
  // to a deleted object.
  static kySIMDProcessor* activeProcessor;
};

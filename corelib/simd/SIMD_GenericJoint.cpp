// Joint, skinning and tangent operations of the generic processor.
#include "corelib/simd/SIMD_Generic.h"

void kySIMD_Generic::DecompressJoints(kyJointQuat*, const compressedJoint*, const int*, const int) {}
void kySIMD_Generic::BlendJoints(kyJointQuat*, const kyJointQuat*, const float, const int*, const int) {}
void kySIMD_Generic::BlendJointsFast(kyJointQuat*, const kyJointQuat*, const float, const int*, const int) {}
void kySIMD_Generic::ConvertJointQuatsToJointMats(kyJointMat*, const kyJointQuat*, const int) {}
void kySIMD_Generic::ConvertJointMatsToJointQuats(kyJointQuat*, const kyJointMat*, const int) {}
void kySIMD_Generic::TransformJoints(kyJointMat*, const int*, const int, const int) {}
void kySIMD_Generic::UntransformJoints(kyJointMat*, const int*, const int, const int) {}
void kySIMD_Generic::MultiplyJoints(kyJointMat*, const kyJointMat*, const kyJointMat*, const int) {}
void kySIMD_Generic::TransformVerts(kyDrawVert*, const int, const kyJointMat*, const kyVec4*, const skinWeight*, const int) {}
void kySIMD_Generic::TransformShadowVerts(kyDrawVert*, const int, const kyJointMat*, const kyDrawVert*, const skinWeight*, const int) {}
void kySIMD_Generic::TransformShadowVerts(kyDrawVert*, const int, const kyJointMat*, const kyDrawVert*, const short*, const int) {}
void kySIMD_Generic::TransformShadowVerts(shadowCache_t*, const int, const kyJointMat*, const kyDrawVert*, const short*, const int) {}
void kySIMD_Generic::TransformPackedVerts(kyDrawVert*, const int, const kyJointMat*, const kyVec4*, const skinWeight*, const int) {}
void kySIMD_Generic::TransformPackedVertsRigid(kyDrawVert*, const int, const kyJointMat*, const kyVec4*, const skinWeight*, const int) {}
void kySIMD_Generic::DeriveUnsmoothedTangents(kyDrawVert*, const dominantTri_t*, const int) {}

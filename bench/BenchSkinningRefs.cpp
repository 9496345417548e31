// Reference loops for the skinning benchmarks, kept in their own unit so they are compiled as written.
#include "bench/BenchSkinningRefs.h"

#include <cmath>

#include "corelib/geometry/DrawVert.h"
#include "corelib/math/JointTransform.h"
#include "corelib/simd/SIMD.h"
#include "corelib/simd/SIMD_GenericJoint.h"

namespace {

// The matrix is three rows of four, with the translation in the fourth column. It is scaled by
// v.w, so w = 1 moves a point and w = 0 leaves a direction only rotated.
inline kyVec3 Apply(const kyJointMat& j, const kyVec4& v) {
  const float* m = j.mat;
  return kyVec3(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w, m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
                m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w);
}

}  // namespace

// Each vertex needs at least one weight, and its last must have nextVertexStep 12; otherwise the
// inner loop runs on into the next vertex's weights.
void RefSkinPerWeight(kyDrawVert* verts, int numVerts, const kyJointMat* joints, const kyVec4* bases, const skinWeight* weights) {
  int r = 0;
  for (int i = 0; i < numVerts; i++) {
    kyVec3 p = vec3_zero, n = vec3_zero, t = vec3_zero;
    for (;;) {
      const skinWeight& w = weights[r++];
      const kyJointMat& j = joints[w.jointOffset / static_cast<int>(sizeof(kyJointMat))];
      p += Apply(j, bases[3 * i]) * w.weight;
      n += Apply(j, bases[3 * i + 1]) * w.weight;
      t += Apply(j, bases[3 * i + 2]) * w.weight;
      // Tested after the sums, so the last weight is counted too.
      if (w.nextVertexStep == 12) break;
    }
    // Blending directions turned by different joints shortens them: two perpendicular unit vectors
    // at weight 0.5 sum to length 0.707.
    n.Normalize();
    t.Normalize();
    verts[i].position = p;
    verts[i].packedNormal[0] = PackDirectionComponent(n.x);
    verts[i].packedNormal[1] = PackDirectionComponent(n.y);
    verts[i].normalSign = PackDirectionSign(n.z);
    verts[i].packedTangent[0] = PackDirectionComponent(t.x);
    verts[i].packedTangent[1] = PackDirectionComponent(t.y);
    verts[i].tangentSign = PackDirectionSign(t.z);
  }
}

void RefSkinStream(kyDrawVert* verts, int numVerts, const kyVec4* weightVecs, const skinWeight* weights, int numWeights) {
  // The sums run on over all vertices and feed each stored position, so no read can be left out.
  // The positions mean nothing as geometry.
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  // Assumes equally many weights per vertex and a nonzero numVerts: 400000 / 100000 = 4.
  const int perVertex = numWeights / numVerts;
  for (int i = 0, r = 0; i < numVerts; i++) {
    for (int k = 0; k < perVertex; k++, r++) {
      sx += weightVecs[r].x + weights[r].weight;
      sy += weightVecs[r].y;
      sz += weightVecs[r].z + weightVecs[r].w;
    }
    verts[i].position.Set(sx, sy, sz);
  }
}

// Works in place, so an index listed twice would be blended twice. A translation z of 1 towards 2
// at lerp 0.3 becomes 1.3.
void RefBlendJointsExact(kyJointQuat* joints, const kyJointQuat* blend, float lerp, const int* index, int numJoints) {
  for (int k = 0; k < numJoints; k++) {
    const int j = index[k];
    kyQuat r;
    QuatSlerpExact(joints[j].q, blend[j].q, lerp, r);
    joints[j].q = r;
    joints[j].t.Lerp(joints[j].t, blend[j].t, lerp);
  }
}

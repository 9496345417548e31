// One mesh of a skinned model: its text block, the finishing of its merge group for drawing (bind
// pose, deform info, tangents, GUI surface, GPU or CPU skinning data) and the skinning into a surface.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Lexer.h"
#include "corelib/simd/SIMD.h"
#include "network/NetworkSystem.h"
#include "renderer/Material.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/model/RenderModelMD5.h"
#include "renderer/trisurf/TriSurfCleanup.h"
#include "renderer/trisurf/TriSurfSilhouette.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/trisurf/TriSurfTexAxes.h"

namespace {

constexpr float MAX_UV_EXTENT = 15.999756f;  // 65535 / 4096
// Texture coordinates end up as signed 16-bit numbers in steps of 1/4096, so a mesh may span just
// under 16 units but no single coordinate may pass just under 8.
constexpr float MAX_UV_VALUE = 7.999756f;    // 32767 / 4096
// BuildGuiSurface compares both GUI limits with >=, so the largest mesh it takes has 15 vertices
// and 39 indexes, which is 13 triangles.
constexpr int MAX_GUI_POINTS = 16;
constexpr int MAX_GUI_INDEXES = 42;
constexpr int MAX_VERTEX_WEIGHTS = 4;
constexpr int PALETTE_WARNING = 70;

template <typename T>
T* AllocAligned(int count) {
  // A count of zero still asks for one record, so an empty mesh follows the same path as a full
  // one. These arrays are handed to the SIMD routines, hence the 16-byte alignment.
  return static_cast<T*>(Mem_AllocAligned((count > 0 ? count : 1) * static_cast<int>(sizeof(T)), 16));
}

// Grows an aligned array to newCount records keeping the first oldCount.
template <typename T>
T* GrowAligned(T* old, int oldCount, int newCount) {
  T* grown = AllocAligned<T>(newCount);
  if (old && oldCount > 0) std::memcpy(grown, old, static_cast<size_t>(oldCount) * sizeof(T));
  // The old block is gone after this, so the caller must overwrite its pointer with the result.
  // Records from oldCount on are not filled here, and the byte copy suits plain data types only.
  Mem_FreeAligned(old);
  return grown;
}

// Without a network system the process counts as not dedicated.
bool DedicatedServer() { return networkSystem && networkSystem->IsDedicated(); }

// The third component of a packed unit vector, signed by its sign byte.
float UnpackZ(int16_t x, int16_t y, uint8_t sign) {
  // Both components are scaled by 32767, so the divisor is 32767 squared as a float can hold it. A
  // sign byte of 2 gives +1 and 0 gives -1: x = 0, y = 0, sign = 0 unpacks to -1. Rounding can
  // push r slightly below zero, which the next line turns into 0 before the root.
  const float r = 1.0f - (static_cast<float>(x) * x + static_cast<float>(y) * y) / 1073676288.0f;
  return (r > 0.0f ? std::sqrt(r) : 0.0f) * (static_cast<float>(sign) - 1.0f);
}

int16_t ToST(float v) {
  // 1.5 becomes 6144. Values outside the 16-bit range are clamped instead of wrapping, and the
  // negated comparison also catches a NaN, which turns into -32768.
  const float f = v * 4096.0f;
  if (!(f > -32768.0f)) return -32768;
  if (f > 32767.0f) return 32767;
  return static_cast<int16_t>(f);
}

// Makes a plane normal exact when it lies on or next to an axis.
void SnapNormal(kyVec3& n) {
  int nonZero = 0, which = 0;
  for (int k = 0; k < 3; k++) {
    if (n[k] != 0.0f) {
      nonZero++;
      which = k;
    }
  }
  // A single non-zero component means the vector lies on an axis, whatever its length. A zero
  // vector passes through both steps unchanged.
  if (nonZero == 1) {
    n[which] = n[which] > 0.0f ? 1.0f : -1.0f;
    return;
  }
  // After normalising, a component can round to exactly 1 while the others keep tiny remains: (1,
  // 0.000001, 0) becomes (1, 0, 0).
  for (int k = 0; k < 3; k++) {
    if (std::fabs(n[k]) == 1.0f) {
      n[(k + 1) % 3] = 0.0f;
      n[(k + 2) % 3] = 0.0f;
      return;
    }
  }
}

// Returns the length from before the scaling. A vector shorter than the float epsilon is left as
// it is and reported as 0, which callers can read as "no direction".
float NormalizeLength(kyVec3& v) {
  const float length = v.Length();
  if (length >= 1.1920929e-7f) {
    v *= 1.0f / length;
    return length;
  }
  return 0.0f;
}

}  // namespace

kyMD5Mesh::kyMD5Mesh() : texCoords(1024), jointPalette(64) {}

kyMD5Mesh::~kyMD5Mesh() {
  R_FreeDeformInfo(&deformInfo);
  Mem_FreeAligned(indexes);
  Mem_FreeAligned(firstJointOffsets);
  // The free function takes a surface, so an empty one is made to carry the edge list. These edges
  // belong to this mesh alone; the group's own list goes with deformInfo.
  if (silEdges) {
    triSurface_t tri{};
    tri.silEdges = silEdges;
    R_FreeStaticTriSurfSilEdges(&tri);
  }
  Mem_FreeAligned(weightIndex);
  Mem_FreeAligned(scaledWeights);
  Mem_FreeAligned(baseVerts);
  Mem_FreeAligned(bitangentSigns);
  Mem_FreeAligned(gpuSkinData);
  Mem_FreeAligned(bindVerts);
  FreeVertexCaches();
  // Leaves the group so that its member list keeps no pointer to a dead mesh. A group that is
  // still set here must therefore still be alive.
  if (mergeGroup) mergeGroup->members.Remove(this);
}

// The force flag wins over the no-shadows flag, and a mesh without a material casts none.
bool kyMD5Mesh::CastsShadows() const {
  return material && (material->TestMaterialFlag(MF_FORCESHADOWS) || !material->TestMaterialFlag(MF_NOSHADOWS));
}

void kyMD5Mesh::MarkVertexCaches() {
  if (bindVertsCache) bindVertsCache->needsRewrite = true;
}

// Has to run after FinishMesh, which builds bindVerts and extends gpuSkinData to the output vertex
// count used here. A mesh with single weights has no gpuSkinData left and uploads bindVerts alone.
// The sizes 32 and 8 are bytes per record and must change together with the record layouts.
void kyMD5Mesh::UploadVertexCaches() {
  if (DedicatedServer() || !vertexCache) return;
  const int n = deformInfo.numOutputVerts;
  if (bindVerts) vertexCache->Alloc(bindVerts, n * 32, &bindVertsCache, false, 0);
  if (gpuSkinData) vertexCache->Alloc(gpuSkinData, n * 8, &gpuSkinDataCache, false, 0);
}

void kyMD5Mesh::FreeVertexCaches() {
  // Through the triangle surfaces' hook: after the vertex cache shut down it only clears.
  if (bindVertsCache && R_TriSurfVertexCacheFree) R_TriSurfVertexCacheFree(bindVertsCache);
  // Cleared even when the hook is not set, so a second call finds nothing to free.
  bindVertsCache = nullptr;
  if (gpuSkinDataCache && R_TriSurfVertexCacheFree) R_TriSurfVertexCacheFree(gpuSkinDataCache);
  gpuSkinDataCache = nullptr;
}

// Reads the block strictly in file order: header, vertices, triangles, weights. Texture
// coordinates, weights, skinning records and the joint palette are appended to H, the mesh that
// holds the data of the merge group. Name, material and triangles stay with this mesh. H may be
// this mesh itself.
void kyMD5Mesh::ParseMesh(kyLexer& src, int numJoints, kyRenderModelMD5* model, int row) {
  kyToken token;
  src.ExpectTokenString("{");
  if (src.CheckTokenString("name")) {
    src.ReadToken(&token);
    name = token.c_str();
  }
  src.ExpectTokenString("shader");
  src.ReadToken(&token);
  material = R_FindMaterial(token.c_str(), true);
  bool vertexColor = false;
  if (src.CheckTokenString("flags")) {
    src.ExpectTokenString("{");
    // Unknown flag words are skipped without a message.
    while (src.ReadToken(&token) && token != "}") {
      if (token.CompareNoCase("noAnimate") == 0) noAnimate = true;
      if (token.CompareNoCase("vertexColor") == 0) vertexColor = true;
    }
  }

  src.ExpectTokenString("numverts");
  const int n = src.ParseInt();
  // Triangle vertex numbers are 16 bits: a mesh past that cannot be named by its triangles.
  if (n < 0 || n > MAX_TRISURF_VERTEXES) src.Error("Invalid size: %d", n);
  numVerts = n;
  kyMD5Mesh* H = model->AddToMergeGroup(row, this);
  // The first vertex number of this mesh within the group. If the holder already has 100 vertices,
  // vertex 3 of this mesh is vertex 103, and its triangles below are written with that number.
  const int vertexBase = H->texCoords.Num();
  if (vertexBase + n > MAX_TRISURF_VERTEXES) src.Error("Invalid size: %d", vertexBase + n);
  H->texCoords.SetNum(vertexBase + n);

  std::vector<int> firstWeight(static_cast<size_t>(n)), weightCount(static_cast<size_t>(n));
  int largestEnd = 0;
  bool warnedCount = false;
  for (int v = 0; v < n; v++) {
    src.ExpectTokenString("vert");
    src.ParseInt();
    float st[2];
    src.Parse1DMatrix(2, st);
    md5TexCoord_t& tc = H->texCoords[vertexBase + v];
    tc.s = st[0];
    tc.t = st[1];
    firstWeight[v] = src.ParseInt();
    int count = src.ParseInt();
    if (vertexColor) {
      float c[4];
      src.Parse1DMatrix(4, c);
      for (int k = 0; k < 4; k++) {
        // A negative colour component stands for full intensity, so -1 gives 255. Others are
        // truncated after scaling: 0.5 gives 127.
        const float f = (c[k] < 0.0f ? 1.0f : c[k]) * 255.0f;
        tc.color[k] = static_cast<uint8_t>(f >= 255.0f ? 255 : (f > 0.0f ? static_cast<int>(f) : 0));
      }
    } else {
      tc.color[0] = tc.color[1] = tc.color[2] = tc.color[3] = 255;
    }
    if (count <= 0) src.Error("Vertex without any joint weights.");
    // The cut comes before the weights are sorted, so the first four in file order are kept. The
    // warning is given once per mesh.
    if (count > MAX_VERTEX_WEIGHTS) {
      count = MAX_VERTEX_WEIGHTS;
      if (!warnedCount) src.Warning("Vertex has more than %d weights.", MAX_VERTEX_WEIGHTS);
      warnedCount = true;
    }
    weightCount[v] = count;
    largestEnd = std::max(largestEnd, firstWeight[v] + count);
  }

  src.ExpectTokenString("numtris");
  const int t = src.ParseInt();
  // Keeps 3 * t within an int.
  if (t < 0 || t > 0x7fffffff / 3) src.Error("Invalid size: %d", t);
  numTris = t;
  numIndexes = 3 * t;
  indexes = AllocAligned<uint16_t>(numIndexes);
  for (int i = 0; i < t; i++) {
    src.ExpectTokenString("tri");
    src.ParseInt();
    for (int k = 0; k < 3; k++) {
      const int value = src.ParseInt();
      // A number past the 16 bits would wrap into another vertex of the group.
      if (value < 0 || vertexBase + value >= MAX_TRISURF_VERTEXES) src.Error("Invalid size: %d", value);
      indexes[3 * i + k] = static_cast<uint16_t>(vertexBase + value);
    }
  }
  // The triangle order is settled here, before FinishMesh joins the group's lists and cuts them
  // into slices by position.
  R_OptimizeIndexOrder(numIndexes, indexes);

  src.ExpectTokenString("numweights");
  const int w = src.ParseInt();
  if (w < 0) src.Error("Invalid size: %d", w);
  // Only a warning, because the loop after the weights trims each vertex's range to what the file
  // has.
  if (w < largestEnd) {
    src.Warning("Vertices reference out of range weights in model (%d of %d weights).", largestEnd, w);
  }
  struct parsedWeight_t {
    int joint;
    float bias;
    kyVec3 offset;
  };
  // Weights are collected here first, since they still have to be trimmed and sorted per vertex
  // before they go to the holder.
  std::vector<parsedWeight_t> weights(static_cast<size_t>(w));
  for (int i = 0; i < w; i++) {
    src.ExpectTokenString("weight");
    src.ParseInt();
    parsedWeight_t& pw = weights[i];
    pw.joint = src.ParseInt();
    pw.bias = src.ParseFloat();
    src.Parse1DMatrix(3, &pw.offset.x);
    if (pw.joint < 0 || pw.joint >= numJoints) src.Error("Joint Index out of range(%d): %d", numJoints, pw.joint);
    // A palette byte holds joints below 256 only; such a group cannot be skinned on the GPU.
    if (pw.joint > 255) {
      H->paletteOverflow = true;
    } else if (H->jointPalette.FindIndex(static_cast<uint8_t>(pw.joint)) < 0) {
      // The palette lists each joint once, in order of first use, for the whole group. Weights on
      // joints 5, 9, 5 give the palette {5, 9}.
      H->jointPalette.Append(static_cast<uint8_t>(pw.joint));
    }
    if (pw.bias < 0.0f || pw.bias > 1.0f) src.Error("Joint Weight not normalized: %f ", pw.bias);
  }
  if (jointPalette.Num() > PALETTE_WARNING) src.Warning("Mesh references more than %d weights.", PALETTE_WARNING);
  // The palette is shared, so one mesh that pushes it over the limit rules out GPU skinning for
  // the whole group.
  if (H->jointPalette.Num() > MD5_MAX_GPU_PALETTE) H->paletteOverflow = true;

  // A vertex keeps only the weights the file has; one left with none cannot be placed.
  int references = 0;
  for (int v = 0; v < n; v++) {
    // With first weight 8, count 4 and 10 weights in the file, the range becomes 8 to 10 and the
    // vertex keeps two weights. A negative first weight is cut to start at 0 in the same way.
    const int begin = std::max(firstWeight[v], 0);
    const int end = std::min(firstWeight[v] + weightCount[v], w);
    if (end <= begin) src.Error("Vertex without any joint weights.");
    firstWeight[v] = begin;
    weightCount[v] = end - begin;
    references += end - begin;
    // Sorts the vertex's weights by falling bias. The first record is later taken as the vertex's
    // joint by firstJointOffsets, NearestJoint and the GUI surface, so it must be the heaviest.
    for (int l = begin; l < end; l++) {
      for (int k = l + 1; k < end; k++) {
        if (weights[l].bias < weights[k].bias) std::swap(weights[l], weights[k]);
      }
    }
  }

  // The holder's numWeights is not set until the end of its own parse, so its base is 0 by
  // definition. Later meshes append behind the weights already there.
  const int base = (H == this) ? 0 : H->numWeights;
  H->scaledWeights = GrowAligned(H->scaledWeights, base, base + references);
  H->weightIndex = GrowAligned(H->weightIndex, base, base + references);
  // Skinning records go by vertex, unlike the two arrays above, which go by weight, so this one
  // grows from vertexBase.
  H->gpuSkinData = GrowAligned(H->gpuSkinData, vertexBase, vertexBase + n);
  int next = base;
  bool single = true;
  for (int v = 0; v < n; v++) {
    const int count = weightCount[v];
    if (count != 1) single = false;
    md5SkinVert_t& skin = H->gpuSkinData[vertexBase + v];
    float biasSum = 0.0f;
    for (int k = 0; k < count; k++) {
      const parsedWeight_t& pw = weights[firstWeight[v] + k];
      // The offset is multiplied by the bias in advance and the bias sits in w, so skinning is a
      // plain sum of matrix times vector. Offset (4, 0, 0) with bias 0.25 is stored as (1, 0, 0,
      // 0.25).
      H->scaledWeights[next] = kyVec4(pw.offset.x * pw.bias, pw.offset.y * pw.bias, pw.offset.z * pw.bias, pw.bias);
      // Joint and step are byte distances: 48 per joint matrix, and 12 per record up to the next
      // vertex's first record. A vertex with three weights gets steps 36, 24, 12. A step of 12
      // thus marks a vertex's last record, and the first record's step divided by 12 is its weight
      // count; other code relies on both.
      H->weightIndex[next] = md5WeightIndex_t{pw.bias, pw.joint * 48, (count - k) * 12};
      next++;
      // A joint matrix takes three rows, so palette position 4 gives row 12. Joints that have no
      // usable position get the marker row.
      const int position = pw.joint > 255 ? -1 : H->jointPalette.FindIndex(static_cast<uint8_t>(pw.joint));
      skin.jointRows[k] = (position < 0 || position > MD5_MAX_GPU_PALETTE - 1)
                              ? MD5_MISSING_JOINT_ROW
                              : static_cast<uint8_t>(3 * position);
      const float f = pw.bias * 255.0f + 0.5f;
      skin.weights[k] = static_cast<uint8_t>(f >= 255.0f ? 255 : (f > 0.0f ? static_cast<int>(f) : 0));
      biasSum += pw.bias;
    }
    // Unused slots repeat the first joint with weight 0, so they name a valid row and add nothing.
    for (int k = count; k < 4; k++) {
      skin.jointRows[k] = skin.jointRows[0];
      skin.weights[k] = 0;
    }
    // Weight 0 is not rounded itself but takes what the others leave, so the four bytes add up to
    // exactly 255. Biases 0.5, 0.3, 0.2 give 77 and 51 for the last two and 127 for the first;
    // rounding all three would give 256.
    int rest = skin.weights[1] + skin.weights[2] + skin.weights[3];
    if (rest > 255 && biasSum > 0.0f) {
      // Biases summing past 1: weight 0 would wrap. Renormalised, the four still add up to 255.
      rest = 0;
      // Biases 1, 1, 0.5 first give 255 and 128 for the lower slots, 383 together. Divided by the
      // sum 2.5 they become 102 and 51, which leaves 102 for weight 0.
      for (int k = 1; k < count; k++) {
        const parsedWeight_t& pw = weights[firstWeight[v] + k];
        const float f = pw.bias / biasSum * 255.0f + 0.5f;
        int b = f >= 255.0f ? 255 : static_cast<int>(f);
        if (rest + b > 255) b = 255 - rest;
        skin.weights[k] = static_cast<uint8_t>(b);
        rest += b;
      }
    }
    skin.weights[0] = static_cast<uint8_t>((255 - rest) & 0xff);
  }
  // True when each vertex has exactly one weight. The next line folds it into the holder, whose
  // flag has to cover the group, because FinishMesh then drops the separate skinning records.
  singleWeight = single;
  H->singleWeight = H->singleWeight && single;
  src.ExpectTokenString("}");
  if (H != this) {
    // From here on the holder's counts cover the group, while a merged mesh keeps its own vertex
    // and weight counts.
    H->numVerts += n;
    H->numWeights += references;
    merged = true;
  }
  numWeights = references;
}

// Fills texture coordinates and colours and leaves the rest of each vertex at zero; positions come
// from a following UpdateTriangles and tangents from a later step. It reads texCoords, so it
// cannot be used once FinishMesh has cleared them.
void kyMD5Mesh::CopyBindPoseToSurface(triSurface_t* tri) const {
  const int numOutput = deformInfo.numOutputVerts;
  R_AllocStaticTriSurfVerts(tri, numOutput);
  tri->numVerts = numOutput;
  const int numSource = deformInfo.numSourceVerts;
  for (int v = 0; v < numSource; v++) {
    kyDrawVert& d = tri->verts[v];
    std::memset(static_cast<void*>(&d), 0, sizeof(d));
    d.texCoord[0] = ToST(texCoords[v].s);
    d.texCoord[1] = ToST(texCoords[v].t);
    std::memcpy(d.color, texCoords[v].color, 4);
  }
  for (int i = 0; i < deformInfo.numMirroredVerts; i++) {
    // Mirrored copies sit at the end of the output range: with 110 output vertices and 10
    // mirrored, they are 100 to 109.
    tri->verts[numOutput - deformInfo.numMirroredVerts + i] = tri->verts[deformInfo.mirroredVerts[i]];
  }
  // The index, silhouette and mirror arrays below are borrowed from deformInfo, not copied.
  // Whoever frees the surface must leave them alone.
  tri->sharesDeformInfo = true;
  tri->numIndexes = deformInfo.numIndexes;
  tri->indexes = deformInfo.indexes;
  tri->silIndexes = deformInfo.silIndexes;
  tri->numMirroredVerts = deformInfo.numMirroredVerts;
  tri->mirroredVerts = deformInfo.mirroredVerts;
  tri->numSilEdges = deformInfo.numSilEdges;
  tri->silEdges = deformInfo.silEdges;
  tri->dominantTris = deformInfo.dominantTris;
}

// The two inputs are not interchangeable. Weight offsets are relative to their joints and need
// joint matrices, while bindVerts are already posed in the bind pose and need skinning matrices.
// The weights are preferred when present. Returns false, with out untouched, when neither pair is
// complete; otherwise out must hold numOutputVerts vertices.
bool kyMD5Mesh::TransformPositions(kyDrawVert* out, const kyJointMat* skinning, const kyJointMat* jointMats) const {
  if (scaledWeights && weightIndex && jointMats) {
    kySIMD::activeProcessor->TransformVerts(out, numVerts, jointMats, scaledWeights,
                                            reinterpret_cast<const skinWeight*>(weightIndex), numWeights);
  } else if (bindVerts && firstJointOffsets && skinning) {
    kySIMD::activeProcessor->TransformShadowVerts(out, numVerts, skinning, bindVerts, firstJointOffsets, numVerts);
  } else {
    return false;
  }
  const int numOutput = deformInfo.numOutputVerts;
  // The transforms above cover the source vertices, so the mirrored copies take their positions
  // afterwards.
  for (int i = 0; i < deformInfo.numMirroredVerts; i++) {
    out[numOutput - deformInfo.numMirroredVerts + i].position = out[deformInfo.mirroredVerts[i]].position;
  }
  return true;
}

// tri must hold numOutputVerts vertexes. Packed: positions, normals and tangents from baseVerts
// under skinning matrices. Otherwise positions only: with shadowOnly into shadowVerts from
// bindVerts by first joints, else from bindVerts (skinning matrices) or the weights (joint matrices).
void kyMD5Mesh::UpdateTriangles(triSurface_t* tri, const kyJointMat* J, bool packed, bool rigid,
                                bool shadowOnly) const {
  if (!tri || tri->numVerts != deformInfo.numOutputVerts) {
    common->Error("kyMD5Mesh::UpdateTriangles: bad cached triangle data");
  }
  const int numOutput = deformInfo.numOutputVerts;
  const skinWeight* index = reinterpret_cast<const skinWeight*>(weightIndex);
  // This path runs over all output vertices with no copying afterwards, because FinishMesh gave
  // the mirrored copies weight records and base vertices of their own.
  if (packed && baseVerts && weightIndex) {
    const kyVec4* bases = reinterpret_cast<const kyVec4*>(baseVerts);
    if (rigid) {
      kySIMD::activeProcessor->TransformPackedVertsRigid(tri->verts, numOutput, J, bases, index, numWeights);
    } else {
      kySIMD::activeProcessor->TransformPackedVerts(tri->verts, numOutput, J, bases, index, numWeights);
    }
    tri->tangentsValid = true;
  } else if (shadowOnly && bindVerts && firstJointOffsets) {
    kySIMD::activeProcessor->TransformShadowVerts(tri->shadowVerts, numVerts, J, bindVerts, firstJointOffsets, numVerts);
    for (int i = 0; i < deformInfo.numMirroredVerts; i++) {
      tri->shadowVerts[numOutput - deformInfo.numMirroredVerts + i] = tri->shadowVerts[deformInfo.mirroredVerts[i]];
    }
    tri->tangentsValid = false;
  } else {
    // Without the software arrays (hardware finishing that freed them, a cached model) the first
    // joints of bindVerts place the vertexes; J is then the skinning matrices.
    const bool fast = (r_MD5UseDrawVertFast.GetBool() || !scaledWeights) && bindVerts && firstJointOffsets;
    if (fast) {
      kySIMD::activeProcessor->TransformShadowVerts(tri->verts, numVerts, J, bindVerts, firstJointOffsets, numVerts);
    } else if (scaledWeights && weightIndex) {
      kySIMD::activeProcessor->TransformVerts(tri->verts, numVerts, J, scaledWeights, index, numWeights);
    }
    for (int i = 0; i < deformInfo.numMirroredVerts; i++) {
      tri->verts[numOutput - deformInfo.numMirroredVerts + i].position = tri->verts[deformInfo.mirroredVerts[i]].position;
    }
    // The transform wrote into verts, so the positions are carried over with w set to 1. The
    // surface needs both arrays in this case.
    if (shadowOnly && tri->shadowVerts) {
      for (int v = 0; v < numOutput; v++) {
        tri->shadowVerts[v].position = tri->verts[v].position;
        tri->shadowVerts[v].w = 1.0f;
      }
    }
    tri->tangentsValid = false;
  }
  // The vertices have moved, so face planes from an earlier pose no longer fit.
  tri->facePlanesValid = false;
  if (shadowOnly && tri->shadowVerts) {
    R_BoundTriSurfShadowVerts(tri);
  } else {
    R_BoundTriSurf(tri);
  }
}

// Everything stored is expressed in the space of one joint, so the GUI can follow that joint when
// the model animates. Meshes over the limits get a warning and no GUI.
void kyMD5Mesh::BuildGuiSurface(const triSurface_t* tri, const kyJointMat* B, kyRenderModelMD5* model) const {
  if (numVerts >= MAX_GUI_POINTS) {
    common->Warning("Model %s, surface %i : MAX_GUISURFACE_POINTS exceeded", model->Name(), meshIndex);
    return;
  }
  if (numIndexes >= MAX_GUI_INDEXES) {
    common->Warning("Model %s, surface %i : MAX_GUISURFACE_INDICES exceeded", model->Name(), meshIndex);
    return;
  }
  // The first record is the heaviest weight of vertex 0; its byte offset divided by 48 is the
  // joint number.
  const int joint = weightIndex ? weightIndex[0].jointOffset / 48 : 0;
  const kyVec3 T = B[joint].ToVec3();
  auto toJointPoint = [&](const kyVec3& p) { return B[joint].InverseRigid().TransformPoint(p); };
  auto toJointDir = [&](const kyVec3& d) { return B[joint].InverseRigid().TransformVector(d); };

  guiSurface_t gui{};
  // The material counts its GUIs from 1 to 3, the surface from 0 to 2.
  gui.guiNumber = material->entityGui - 1;
  kyVec3 origin, axes[3];
  R_DeriveTexCoordAxes(tri, origin, axes);
  gui.texCenter = toJointPoint(origin);
  for (int k = 0; k < 3; k++) gui.texAxes[k] = toJointDir(axes[k]);
  // The joint's translation is taken off here, so the transform below needs the inverse rotation
  // alone.
  kyBounds moved(tri->bounds[0] - T, tri->bounds[1] - T);
  kyMat3 jointSpace;
  {
    const kyJointMat inv = B[joint].InverseRigid();
    jointSpace = inv.ToMat3();
  }
  gui.bounds.FromTransformedBounds(moved, kyVec3(0.0f, 0.0f, 0.0f), jointSpace);
  gui.link = joint;

  // The fixed size holds because larger meshes were turned away above.
  kyVec3 p[MAX_GUI_POINTS];
  for (int v = 0; v < numVerts; v++) p[v] = toJointPoint(tri->verts[v].position);
  const int i0 = indexes[0], i1 = indexes[1], i2 = indexes[2];
  auto in = [&](int i) { return i < numVerts ? p[i] : kyVec3(0.0f, 0.0f, 0.0f); };
  kyVec3 n = (in(i0) - in(i1)).Cross(in(i2) - in(i1));
  const float length = NormalizeLength(n);
  SnapNormal(n);
  // A degenerate first triangle gives no facing: the plane stays zero.
  gui.plane = kyPlane(0.0f, 0.0f, 0.0f, 0.0f);
  if (length != 0.0f) gui.plane = kyPlane(n.x, n.y, n.z, -(n * in(i1)));
  gui.numTris = numIndexes / 3;
  for (int k = 0; k < gui.numTris; k++) {
    const kyVec3 a = in(indexes[3 * k]), b = in(indexes[3 * k + 1]), c = in(indexes[3 * k + 2]);
    // Two planes per triangle: the first measures the share of corner a, the second that of corner
    // b. The share of c is what remains to 1.
    const kyVec3 corners[2][3] = {{a, b, c}, {b, c, a}};
    for (int e = 0; e < 2; e++) {
      const kyVec3& apex = corners[e][0];
      const kyVec3& from = corners[e][1];
      const kyVec3& to = corners[e][2];
      // Perpendicular to both the surface normal and the edge, so the plane stands upright on the
      // edge and is zero along it.
      kyVec3 N = n.Cross(to - from);
      NormalizeLength(N);
      SnapNormal(N);
      float d = -(N * from);
      const float atApex = N * apex + d;
      // Scales the plane to read 1 at the opposite corner. If that corner is 4 units from the
      // edge, a point 2 units away reads 0.5. A flat triangle gets a zero plane instead of a
      // division by zero.
      const float scale = atApex != 0.0f ? 1.0f / atApex : 0.0f;
      gui.triPlanes[k][e] = kyPlane(N.x * scale, N.y * scale, N.z * scale, d * scale);
    }
  }
  model->guiSurfaces.Append(gui);
}

// Runs on the mesh that holds the group's data, after all members are parsed; B holds the
// bind-pose joint matrices. The order of the steps matters: later ones use the mirrored vertices,
// tangents and weight records made by earlier ones, and the last ones free arrays that the others
// read.
void kyMD5Mesh::FinishMesh(const kyJointMat* B, kyRenderModelMD5* model, bool collisionInLod) {
  const md5MergeGroup_t* group = mergeGroup;
  // 1. Texture-coordinate range: whole-unit shifts into what 4.12 fixed point holds.
  if (texCoords.Num() > 0) {
    float minS = texCoords[0].s, maxS = minS, minT = texCoords[0].t, maxT = minT;
    for (const md5TexCoord_t& tc : texCoords) {
      minS = std::min(minS, tc.s);
      maxS = std::max(maxS, tc.s);
      minT = std::min(minT, tc.t);
      maxT = std::max(maxT, tc.t);
    }
    const float fs = std::floor(minS), ft = std::floor(minT);
    if (maxS - fs > MAX_UV_EXTENT || maxT - ft > MAX_UV_EXTENT) {
      common->Warning("MD5 Model '%s' Mesh '%s' has uvs extents beyond supported (16)", model->Name(), name.c_str());
    }
    // Each axis is shifted on its own, by the same whole number for all vertices, so a repeating
    // texture looks unchanged. Coordinates from 9.5 to 12.25 have floor 9 and become -7.5 to
    // -4.75.
    const bool shiftS = fs < -8.0f || maxS > MAX_UV_VALUE;
    const bool shiftT = ft < -8.0f || maxT > MAX_UV_VALUE;
    for (md5TexCoord_t& tc : texCoords) {
      if (shiftS) tc.s = tc.s - fs - 8.0f;
      if (shiftT) tc.t = tc.t - ft - 8.0f;
    }
  }

  // 2. Temporary bind-pose vertexes.
  std::vector<kyDrawVert> temp(static_cast<size_t>(numVerts) + 1);
  for (int v = 0; v < numVerts; v++) {
    kyDrawVert& d = temp[v];
    std::memset(static_cast<void*>(&d), 0, sizeof(d));
    d.texCoord[0] = ToST(texCoords[v].s);
    d.texCoord[1] = ToST(texCoords[v].t);
    std::memcpy(d.color, texCoords[v].color, 4);
  }
  if (numVerts > 0) {
    kySIMD::activeProcessor->TransformVerts(temp.data(), numVerts, B, scaledWeights,
                                            reinterpret_cast<const skinWeight*>(weightIndex), numWeights);
  }

  // 3, 4. The group's combined triangles and their deform info.
  std::vector<uint16_t> combined;
  // Indexes already count across the group, so the lists can simply be joined. The member order
  // fixes where each slice starts, and the loop below must follow the same order.
  for (kyMD5Mesh* D : group->members) combined.insert(combined.end(), D->indexes, D->indexes + D->numIndexes);
  R_BuildDeformInfoMirrored(&deformInfo, numVerts, temp.data(), static_cast<int>(combined.size()), combined.data(),
                            material && material->unsmoothedTangents);

  // 5, 6. Silhouette edges of every mesh; then each mesh takes its slice of the final list.
  const bool shadows = CastsShadows();
  int o = 0;
  for (kyMD5Mesh* D : group->members) {
    if (shadows && deformInfo.silIndexes) {
      triSurface_t s{};
      s.auxScale = 1.0f;
      s.numVerts = numVerts;
      s.verts = temp.data();
      s.numIndexes = D->numIndexes;
      s.indexes = D->indexes;
      // The silhouette indexes run parallel to the combined list, so the offset o picks this
      // member's part.
      s.silIndexes = deformInfo.silIndexes + o;
      R_IdentifySilEdges(&s, true);
      D->numSilEdges = s.numSilEdges;
      // The member takes over the edge list and frees it in its destructor.
      D->silEdges = s.silEdges;
      D->closedHull = s.closedHull;
    }
    if (deformInfo.indexes && o + D->numIndexes <= deformInfo.numIndexes) {
      // Has to wait until the silhouette edges are found: the rebuilt indexes can name mirrored
      // copies, which lie past the numVerts vertices in temp.
      std::memcpy(D->indexes, deformInfo.indexes + o, static_cast<size_t>(D->numIndexes) * 2);
    }
    // Advances for meshes without shadows too, or the following slices would be misplaced.
    o += D->numIndexes;
  }

  // 7. The mirrored copies get their sources' weights after the existing records.
  const int numMirrored = deformInfo.numMirroredVerts;
  if (numMirrored > 0 && weightIndex) {
    std::vector<int> firstRecord(static_cast<size_t>(numVerts) + 1);
    int r = 0;
    // Finds where each vertex's records begin by looking for the closing step of 12. Weight counts
    // 2, 1, 3 give starts 0, 2, 3.
    for (int v = 0; v < numVerts; v++) {
      firstRecord[v] = r;
      while (r < numWeights && weightIndex[r].step != 12) r++;
      r++;
    }
    int added = 0;
    for (int i = 0; i < numMirrored; i++) {
      const int src = deformInfo.mirroredVerts[i];
      added += weightIndex[firstRecord[src]].step / 12;
    }
    md5WeightIndex_t* grown = GrowAligned(weightIndex, numWeights, numWeights + added);
    int next = numWeights;
    for (int i = 0; i < numMirrored; i++) {
      const int first = firstRecord[deformInfo.mirroredVerts[i]];
      // Read from the grown array, since GrowAligned has freed the old one.
      const int count = grown[first].step / 12;
      for (int k = 0; k < count; k++) grown[next++] = grown[first + k];
    }
    weightIndex = grown;
    // Only weightIndex grew. scaledWeights still ends with the source vertices, so position
    // transforms stop at numVerts and copy the mirrored vertices.
    numWeights += added;
  }

  // 8. The bind pose of every output vertex.
  triSurface_t* tri = R_AllocStaticTriSurf();
  CopyBindPoseToSurface(tri);
  // The tangents below need real positions first. On a first finish bindVerts and baseVerts do not
  // exist yet, so this uses the weights, which take joint matrices such as B.
  UpdateTriangles(tri, B, false, false, false);

  // 9. Area in bind pose.
  surfaceArea = 0.0f;
  // The surface has the combined indexes, so the area covers the whole group.
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    const kyVec3& a = tri->verts[tri->indexes[i]].position;
    const kyVec3& b = tri->verts[tri->indexes[i + 1]].position;
    const kyVec3& c = tri->verts[tri->indexes[i + 2]].position;
    surfaceArea += 0.5f * (b - a).Cross(c - a).Length();
  }

  // 10, 11. Tangent space and the software skinning's base vertexes.
  R_DeriveTangents(tri);
  const int numOutput = deformInfo.numOutputVerts;
  Mem_FreeAligned(baseVerts);
  baseVerts = AllocAligned<md5BaseVert_t>(numOutput);
  Mem_FreeAligned(bitangentSigns);
  // One bit per vertex, rounded up to whole bytes: 10 vertices need 2 bytes, and vertex 9 is bit 1
  // of byte 1. A set bit means the vertex's sign field is 0.
  bitangentSigns = AllocAligned<uint8_t>((numOutput + 7) / 8);
  std::memset(bitangentSigns, 0, static_cast<size_t>((numOutput + 7) / 8));
  for (int v = 0; v < numOutput; v++) {
    const kyDrawVert& d = tri->verts[v];
    md5BaseVert_t& b = baseVerts[v];
    b.position[0] = d.position.x;
    b.position[1] = d.position.y;
    b.position[2] = d.position.z;
    // Positions have w = 1 so that a joint's translation applies; normals and tangents have 0 so
    // that it does not.
    b.position[3] = 1.0f;
    b.normal[0] = d.packedNormal[0] / 32767.0f;
    b.normal[1] = d.packedNormal[1] / 32767.0f;
    b.normal[2] = UnpackZ(d.packedNormal[0], d.packedNormal[1], d.normalSign);
    b.normal[3] = 0.0f;
    b.tangent[0] = d.packedTangent[0] / 32767.0f;
    b.tangent[1] = d.packedTangent[1] / 32767.0f;
    b.tangent[2] = UnpackZ(d.packedTangent[0], d.packedTangent[1], d.tangentSign);
    b.tangent[3] = 0.0f;
    if (d.bitangentSign == 0) bitangentSigns[v / 8] |= static_cast<uint8_t>(1u << (v % 8));
  }

  // 12. In-world GUI surface.
  if (material && material->entityGui >= 1 && material->entityGui <= 3) BuildGuiSurface(tri, B, model);

  // 13. Skinning path.
  const bool hardware = material && !material->TestMaterialFlag(MF_NOHARDWARESKINNING) &&
                        r_MD5UseHardwareSkinning.GetBool() && !paletteOverflow;
  // The bind pose is kept for GPU skinning, and also for meshes marked noAnimate when skinning is
  // done in software.
  if (hardware || noAnimate) {
    Mem_FreeAligned(bindVerts);
    bindVerts = AllocAligned<kyDrawVert>(numOutput);
    std::memcpy(static_cast<void*>(bindVerts), tri->verts, static_cast<size_t>(numOutput) * sizeof(kyDrawVert));
  }
  // Taken now because texCoords may be cleared further down, while reports and NearestJoint still
  // need the count.
  numSurfaceVerts = texCoords.Num();
  if (!hardware) {
    common->Printf("MD5 Software skinning on '%s' material '%s'\n", model->Name(),
                   material ? material->GetName() : "");
    Mem_FreeAligned(gpuSkinData);
    gpuSkinData = nullptr;
  } else {
    md5SkinVert_t* skin = GrowAligned(gpuSkinData, numVerts, numOutput);
    for (int i = 0; i < numMirrored; i++) skin[numOutput - numMirrored + i] = skin[deformInfo.mirroredVerts[i]];
    gpuSkinData = skin;
    Mem_FreeAligned(firstJointOffsets);
    // Covers source vertices only. The offsets fit 16 bits because a group with a joint above 255
    // never gets here: 255 * 48 is 12240.
    firstJointOffsets = AllocAligned<int16_t>(numVerts);
    {
      int r = 0;
      for (int v = 0; v < numVerts; v++) {
        firstJointOffsets[v] = static_cast<int16_t>(weightIndex[r].jointOffset);
        while (weightIndex[r].step != 12) r++;
        r++;
      }
    }
    // Stays false for shadow casters.
    cpuVertsUnused = false;
    if (!shadows) {
      if (collisionInLod) {
        cpuVertsUnused = (material->surfaceFlags & 0x4) == 0;
      } else {
        cpuVertsUnused = material->GetNumStages() == 0 && !material->HasGui();
      }
    }
    if (singleWeight) {
      // With one weight per vertex the joint row fits into the vertex itself, so the separate
      // skinning buffer is not needed.
      for (int v = 0; v < numOutput; v++) bindVerts[v].pad = gpuSkinData[v].jointRows[0];
      Mem_FreeAligned(gpuSkinData);
      gpuSkinData = nullptr;
    }
    // Must stay behind the steps that read these arrays. Afterwards UpdateTriangles,
    // TransformPositions and NearestJoint fall back to bindVerts and firstJointOffsets.
    if (r_MD5FreeScaledAndBase.GetBool()) {
      Mem_FreeAligned(baseVerts);
      Mem_FreeAligned(scaledWeights);
      Mem_FreeAligned(bitangentSigns);
      Mem_FreeAligned(weightIndex);
      baseVerts = nullptr;
      scaledWeights = nullptr;
      bitangentSigns = nullptr;
      weightIndex = nullptr;
      texCoords.Clear();
    }
  }

  // 14. Clean-up: each mesh keeps its own slice.
  tri->indexes = nullptr;
  tri->silIndexes = nullptr;
  tri->silEdges = nullptr;
  tri->mirroredVerts = nullptr;
  tri->dominantTris = nullptr;
  R_FreeStaticTriSurfFacePlanes(tri);
  R_FreeStaticTriSurfVerts(tri);
  R_FreeStaticTriSurfImmediate(tri);
  // Each member copied its slice above, so the combined list can go. The counts, mirrored vertices
  // and silhouette edges in deformInfo stay.
  R_FreeTriSurfIndexArray(deformInfo.indexes);
  deformInfo.indexes = nullptr;
  if (deformInfo.silIndexes) {
    triSurface_t s{};
    s.silIndexes = deformInfo.silIndexes;
    R_FreeStaticTriSurfSilIndexes(&s);
    deformInfo.silIndexes = nullptr;
  }
}

int32_t kyMD5Mesh::Memory() const {
  // Per record: 12 bytes for a texture coordinate with its colour, 28 for a weight (16 for the
  // scaled offset, 12 for its index record) and 48 for a base vertex.
  return 12 * texCoords.Num() + (scaledWeights ? 28 * numWeights : 0) + (baseVerts ? 48 * numSurfaceVerts : 0) +
         16 * numTris + 4 * deformInfo.numMirroredVerts + 2 * deformInfo.numIndexes + 8 * deformInfo.numSilEdges + 40;
}

int32_t kyMD5Mesh::NearestJoint(int a, int b, int c) const {
  int v = -1;
  // The first of the three vertices that is in range decides; the others are not compared. With
  // none in range the answer is joint 0.
  for (int candidate : {a, b, c}) {
    if (candidate >= 0 && candidate < numSurfaceVerts) {
      v = candidate;
      break;
    }
  }
  if (v < 0) return 0;
  if (weightIndex) {
    // Skips v vertices by counting closing records. With steps 24, 12, 12 and v = 1, r stops at 2,
    // the first record of vertex 1.
    int r = 0, passed = 0;
    while (passed < v && r < numWeights) {
      if (weightIndex[r].step == 12) passed++;
      r++;
    }
    return r < numWeights ? weightIndex[r].jointOffset / 48 : 0;
  }
  // Used once the weight records have been freed; it holds the same first joints, for source
  // vertices only.
  if (firstJointOffsets && v < numVerts) return firstJointOffsets[v] / 48;
  return 0;
}

// The skinned model: which files a load reads, the text format's skeleton and mesh list, the
// merge groups, purging, and the console variables of the skinned-model unit.
#include "renderer/model/RenderModelMD5.h"

#include <cmath>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Lexer.h"
#include "corelib/simd/SIMD.h"
#include "renderer/Material.h"

// Loads a skinned model: either its binary cache, or a text mesh file plus the detail files named
// after it. Each file fills one row of lods and mergeGroups; row 0 also makes the skeleton, whose
// model-space bind matrices the later rows borrow until the load ends. Within a row, the meshes
// are parsed first, then each group's holder is finished and uploaded, and for row 0 the bounds
// and the inverse bind pose follow from the finished data. Purging empties the model but leaves
// its name, from which LoadModel can fill it again.
kyCVar r_MD5UseHardwareSkinning("r_MD5UseHardwareSkinning", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC | CVF_READONLY,
                                "Do MD5 skinning partially on the GPU");
kyCVar r_MD5UseDrawVertFast("r_MD5UseDrawVertFast", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "");
kyCVar r_MD5FreeScaledAndBase("r_MD5FreeScaledAndBase", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "");
kyCVar r_MD5LoadBinary("r_MD5LoadBinary", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "");
kyCVar r_MD5WriteBinary("r_MD5WriteBinary", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "");
// Counts stages beyond the base file: 1 allows two rows, the model's own file and one _lod file.
kyCVar r_MD5MaxLodStages("r_MD5MaxLodStages", "1", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                         "maximum number of LOD stages loaded for a MD5 mesh");
kyCVar r_MD5LodScale("r_MD5LodScale", "3.4", CVF_FLOAT | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE,
                     "LOD scaling for a MD5 mesh");
kyCVar r_MD5LodBias("r_MD5LodBias", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC, "LOD bias for a MD5 mesh");
kyCVar r_MD5LodPrint("r_MD5LodPrint", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                     "Print a message when an LOD state changes");
// When on, the stages are taken from the highest numbered _lod files; when off, they count up from
// _lod1.
kyCVar r_MD5LodAltLodNaming("r_MD5LodAltLodNaming", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "");

extern kyCVar com_makingBuild;

namespace {

// Names may hold '.', '/', ':' and '\'; a backslash in a quoted string is plain text.
constexpr int MD5_LEXER_FLAGS = LEXER_PATH_NAMES | LEXER_RAW_BACKSLASHES;
constexpr int MD5_VERSION = 11;

bool FileExists(const kyStr& name) { return fileSystem && fileSystem->ReadFile(name.c_str(), nullptr) != -1; }

// Components this small are noise of the exporter and would make w drift from 1.
float Clean(float v) { return std::fabs(v) < 1.1920929e-7f ? 0.0f : v; }

kyJointMat JointMatrix(const kyJointQuat& pose) {
  kyJointMat m;
  m.SetRotation(pose.q.ToMat3());
  m.SetTranslation(pose.t);
  return m;
}

}  // namespace

bool R_IsMD5MeshName(const char* name) { return name && kyStr::CheckExtension(name, "md5mesh"); }

// ClearMergeGroups writes through the member pointers, so the groups go while their meshes still
// exist.
kyRenderModelMD5::~kyRenderModelMD5() {
  FreeMergeGroups();
  PurgeModel();
}

// The name must be set before the load, because the cache lookup and every LOD file name are built
// from it.
void kyRenderModelMD5::InitFromFile(const char* fileName) {
  name = fileName;
  LoadModel();
}

void kyRenderModelMD5::FreeMergeGroups() {
  for (int row = 0; row < mergeGroups.Num(); row++) ClearMergeGroups(row);
  mergeGroups.Clear();
}

void kyRenderModelMD5::PurgeModel() {
  purged = true;
  joints.Clear();
  Mem_FreeAligned(defaultPose);
  defaultPose = nullptr;
  for (int row = 0; row < lods.Num(); row++) {
    for (kyMD5Mesh* mesh : lods[row]) delete mesh;
    lods[row].Clear();
  }
  lods.Clear();
  Mem_FreeAligned(inverseBindPose);
  inverseBindPose = nullptr;
  guiSurfaces.Clear();
  lod = 0;
  // The default box lives in the base's surface list.
  FreeSurfaces();
}

// For "imp.md5mesh", index 2 gives "imp_lod2.md5mesh". The extension is taken before it is
// stripped, since it is appended again at the end.
void kyRenderModelMD5::LodFileName(int lodIndex, kyStr& out) const {
  out = name;
  if (lodIndex < 1) return;
  kyStr extension;
  out.ExtractFileExtension(extension);
  out.StripFileExtension();
  out += "_lod";
  out += kyStr(lodIndex);
  out += ".";
  out += extension;
}

void kyRenderModelMD5::LoadModel() {
  if (!purged) PurgeModel();
  // The purge emptied every group; rows this load may not read again go with them.
  FreeMergeGroups();
  purged = false;
  defaulted = false;
  // A cache that loads ends the work here; a failed one leaves the model empty, so the text path
  // below starts clean. While com_makingBuild is set the cache is ignored and the text files are
  // read.
  if (com_makingBuild.GetInteger() == 0 && r_MD5LoadBinary.GetBool() && LoadBinary(name.c_str())) return;

  const int maxStages = r_MD5MaxLodStages.GetInteger();
  int offset = 0;
  if (r_MD5LodAltLodNaming.GetBool()) {
    // Searches downward, so the first hit is the highest number from 1 to 6. With _lod1 to _lod3
    // present and one stage allowed, offset becomes 3 - 1 = 2, and the rows read the base file and
    // _lod3.
    for (int k = 6; k >= 1; k--) {
      kyStr probe;
      LodFileName(k, probe);
      if (FileExists(probe)) {
        offset = k - maxStages;
        break;
      }
    }
  }
  numLods = 0;
  // Counting stops at the first absent file, so rows stay contiguous; a missing base file gives 0
  // rows and the default model.
  for (int i = 0; i < maxStages + 1; i++) {
    kyStr probe;
    LodFileName(i == 0 ? 0 : i + offset, probe);
    if (!FileExists(probe)) break;
    numLods++;
  }
  if (numLods == 0) {
    MakeDefaultModel();
    return;
  }
  lods.SetNum(numLods);
  mergeGroups.SetNum(numLods);
  // Allocated by row 0, read by every row and owned here, so it is freed both after the last row
  // and when a parse throws.
  kyJointMat* bindJoints = nullptr;
  try {
    for (int j = 0; j < numLods; j++) ParseModel(j, j == 0 ? 0 : offset + j, &bindJoints);
  } catch (...) {
    Mem_FreeAligned(bindJoints);
    throw;
  }
  Mem_FreeAligned(bindJoints);
  if (r_MD5WriteBinary.GetBool()) WriteBinary();
}

// Unlinks the members before deleting each group, so no mesh keeps a pointer to freed memory. A
// mesh that already points to another group keeps that link.
void kyRenderModelMD5::ClearMergeGroups(int row) {
  if (row < 0 || row >= mergeGroups.Num()) return;
  for (md5MergeGroup_t* group : mergeGroups[row]) {
    for (kyMD5Mesh* mesh : group->members) {
      if (mesh->mergeGroup == group) mesh->mergeGroup = nullptr;
    }
    delete group;
  }
  mergeGroups[row].Clear();
}

kyMD5Mesh* kyRenderModelMD5::AddToMergeGroup(int row, kyMD5Mesh* mesh) {
  const kyMaterial* m = mesh->material;
  // These tests concern the material alone, and joining needs an equal material, so the group of a
  // mesh that fails them never gains a second member.
  const bool mayJoin = m && !m->TestMaterialFlag(MF_NOSURFACEMERGE) && !m->HasGui() && m->deform == DFRM_NONE &&
                       m->GetSort() != SS_SUBVIEW && (m->surfaceFlags & SURF_DISCRETE) == 0;
  if (mayJoin) {
    for (md5MergeGroup_t* group : mergeGroups[row]) {
      if (group->members.Num() == 0) continue;
      // Comparing with the first member is enough: the later ones joined by matching its material
      // and noAnimate.
      kyMD5Mesh* first = group->members[0];
      if (first->material != m || first->noAnimate != mesh->noAnimate) continue;
      // 16-bit indexes: the group's vertexes, mirrored copies included, stay nameable.
      if (first->numVerts + mesh->numVerts > MAX_TRISURF_VERTEXES) continue;
      group->members.Append(mesh);
      mesh->mergeGroup = group;
      return first;
    }
  }
  md5MergeGroup_t* group = new md5MergeGroup_t;
  group->members.Append(mesh);
  mesh->mergeGroup = group;
  mergeGroups[row].Append(group);
  return mesh;
}

// The joint must be an element of joints, because its index is worked out from its address. A
// negative parent number marks a root.
void kyRenderModelMD5::ParseJoint(kyLexer& src, kyMD5Joint& joint, kyJointQuat& pose, int numJoints) {
  kyToken token;
  src.ExpectAnyToken(&token);
  joint.name = token.c_str();
  const int p = src.ParseInt();
  // The parent-relative pose needs the parent's bind matrix: only an earlier joint can be one.
  const int self = static_cast<int>(&joint - &joints[0]);
  if (p < 0) {
    joint.parent = nullptr;
  } else if (p >= numJoints - 1 || p >= self) {
    src.Error("Invalid parent for joint '%s'", joint.name.c_str());
    return;
  } else {
    joint.parent = &joints[p];
  }
  float t[3], q[3];
  src.Parse1DMatrix(3, t);
  src.Parse1DMatrix(3, q);
  pose.t.Set(Clean(t[0]), Clean(t[1]), Clean(t[2]));
  pose.q.x = Clean(q[0]);
  pose.q.y = Clean(q[1]);
  pose.q.z = Clean(q[2]);
  // The file stores only x, y and z; w follows from unit length, so (0, 0, 0.6) gives 0.8. The
  // absolute value keeps the root real when rounding lifts the sum of squares above 1.
  pose.q.w = std::sqrt(std::fabs(1.0f - (pose.q.x * pose.q.x + pose.q.y * pose.q.y + pose.q.z * pose.q.z)));
  pose.w = 0.0f;
}

// Only row 0's file carries numJoints and a joints block; the files of later rows go straight from
// the command line to numMeshes and bind to row 0's skeleton.
void kyRenderModelMD5::ParseModel(int row, int fileLod, kyJointMat** bindJoints) {
  kyStr fileName;
  LodFileName(fileLod, fileName);
  kyLexer src(MD5_LEXER_FLAGS);
  if (!src.LoadFile(fileName.c_str())) {
    if (row == 0) MakeDefaultModel();
    return;
  }
  src.ExpectTokenString("MD5Version");
  const int version = src.ParseInt();
  // Version 10 is accepted as well, although the message names only 11.
  if (version != 10 && version != 11) src.Error("Invalid version %d. Should be version %d", version, MD5_VERSION);
  kyToken token;
  src.ExpectTokenString("commandline");
  src.ReadToken(&token);

  if (row == 0) {
    src.ExpectTokenString("numJoints");
    const int n = src.ParseInt();
    if (n < 0 || n > 0xffff) src.Error("Invalid size: %d", n);
    joints.SetNum(n);
    defaultPose = static_cast<kyJointQuat*>(Mem_AllocAligned(n * static_cast<int>(sizeof(kyJointQuat)), 16));
    *bindJoints = static_cast<kyJointMat*>(Mem_AllocAligned(n * static_cast<int>(sizeof(kyJointMat)), 16));
  }
  src.ExpectTokenString("numMeshes");
  const int m = src.ParseInt();
  if (m < 0) src.Error("Invalid size: %d", m);
  for (kyMD5Mesh* mesh : lods[row]) delete mesh;
  lods[row].SetNum(m);
  // PurgeModel deletes every entry, so the slots must hold null in case an allocation below throws
  // partway.
  for (int i = 0; i < m; i++) lods[row][i] = nullptr;
  ClearMergeGroups(row);
  for (int i = 0; i < m; i++) lods[row][i] = new kyMD5Mesh;

  kyJointMat* B = *bindJoints;
  if (row == 0) {
    src.ExpectTokenString("joints");
    src.ExpectTokenString("{");
    for (int i = 0; i < joints.Num(); i++) {
      kyJointQuat& pose = defaultPose[i];
      ParseJoint(src, joints[i], pose, joints.Num());
      // The file gives model-space poses. The matrix has to be taken now, since the code below
      // overwrites the pose with its parent-relative form.
      B[i] = JointMatrix(pose);
      if (joints[i].parent) {
        const int p = static_cast<int>(joints[i].parent - &joints[0]);
        // The parent's pose is already relative: its model-space rotation is its bind matrix's.
        const kyMat3 Mi = pose.q.ToMat3();
        const kyMat3 MpModel = B[p].ToMat3();
        const kyMat3 R = Mi * MpModel.Transpose();
        const kyVec3 d = B[i].ToVec3() - B[p].ToVec3();
        pose.q = R.ToQuat();
        // Each dot product measures the offset along one parent axis. With a parent at (10, 0, 0)
        // whose first axis is (0, 1, 0), a joint at (10, 5, 0) gets the local translation (5, 0,
        // 0).
        pose.t.Set(d * MpModel[0], d * MpModel[1], d * MpModel[2]);
      }
    }
    src.ExpectTokenString("}");
  }

  const int numJoints = joints.Num();
  for (int i = 0; i < m; i++) {
    kyMD5Mesh* mesh = lods[row][i];
    src.ExpectTokenString("mesh");
    mesh->ParseMesh(src, numJoints, this, row);
    mesh->meshIndex = i;
    // A duplicate name only warns, but the name lookup for later rows then finds just the first
    // mesh that bears it.
    for (int j = 0; j < i; j++) {
      if (lods[row][j]->name == mesh->name) {
        common->Warning("kyRenderModelMD5::ParseModel: Mesh with name '%s' already exists in model '%s'",
                        mesh->name.c_str(), fileName.c_str());
      }
    }
    if (row == 0) {
      mesh->surfaceId = i;
    } else {
      // Ties a detail mesh to the row 0 surface of the same name, whatever its position in its own
      // file. Without a match surfaceId keeps its initial -1.
      for (int j = 0; j < lods[0].Num(); j++) {
        if (lods[0][j]->name == mesh->name) {
          mesh->surfaceId = j;
          break;
        }
      }
    }
  }

  bool collisionInLod = false;
  // The flag covers the whole row, so all groups are examined before any is finished. The first
  // member can speak for its group because members share a material.
  for (md5MergeGroup_t* group : mergeGroups[row]) {
    const kyMaterial* mat = group->members[0]->material;
    if (mat && (mat->surfaceFlags & 0x4)) collisionInLod = true;
  }
  for (md5MergeGroup_t* group : mergeGroups[row]) {
    kyMD5Mesh* holder = group->members[0];
    holder->FinishMesh(B, this, collisionInLod);
    holder->UploadVertexCaches();
  }

  if (row == 0) {
    // Must follow the finishing loop, since it reads the merged flags, bind vertexes and weights
    // of the meshes.
    ComputeBindBounds(B);
    inverseBindPose = static_cast<kyJointMat*>(Mem_AllocAligned(numJoints * static_cast<int>(sizeof(kyJointMat)), 16));
    // The matrices hold only rotation and translation, which is what the cheaper rigid inverse
    // requires.
    for (int i = 0; i < numJoints; i++) inverseBindPose[i] = B[i].InverseRigid();
  }
  unsigned int stamp = 0;
  // The stamp comes from the base file even when a detail row was parsed; if it cannot be read,
  // the previous stamp stays.
  if (fileSystem && fileSystem->ReadFile(name.c_str(), nullptr, &stamp) != -1) timeStamp = static_cast<int32_t>(stamp);
}

// Gathers the box from row 0 in the bind pose. Merged meshes are skipped because the group's
// holder carries their vertexes.
void kyRenderModelMD5::ComputeBindBounds(const kyJointMat* bindJoints) {
  bounds.Clear();
  for (kyMD5Mesh* mesh : lods[0]) {
    if (mesh->merged) continue;
    const int numOutput = mesh->deformInfo.numOutputVerts;
    // Meshes that do not animate, or have no software weights, already have model-space bind
    // positions; without bindVerts they add nothing.
    if (mesh->noAnimate || !mesh->scaledWeights) {
      for (int v = 0; v < numOutput && mesh->bindVerts; v++) bounds.AddPoint(mesh->bindVerts[v].position);
      continue;
    }
    kyDrawVert* verts = static_cast<kyDrawVert*>(Mem_AllocAligned((mesh->numVerts + 1) * 32, 16));
    // Skinning with the bind matrices themselves reproduces the bind pose, so no separate position
    // array is needed.
    kySIMD::activeProcessor->TransformVerts(verts, mesh->numVerts, bindJoints, mesh->scaledWeights,
                                            reinterpret_cast<const skinWeight*>(mesh->weightIndex), mesh->numWeights);
    const int count = mesh->numSurfaceVerts < mesh->numVerts ? mesh->numSurfaceVerts : mesh->numVerts;
    for (int v = 0; v < count; v++) bounds.AddPoint(verts[v].position);
    Mem_FreeAligned(verts);
  }
}

// Skinned models: meshes bound by weights to the joints of a skeleton that the game poses every
// frame, with levels of detail read from files of their own and a binary cache of the finished form.
#pragma once

#include <cstdint>

#include "corelib/math/JointTransform.h"
#include "corelib/text/Str.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

class kyCVar;
class kyLexer;
class kyRenderModelMD5;
struct skinWeight;
struct vertCache_t;

extern kyCVar r_MD5UseHardwareSkinning;
extern kyCVar r_MD5UseDrawVertFast;
extern kyCVar r_MD5FreeScaledAndBase;
extern kyCVar r_MD5LoadBinary;
extern kyCVar r_MD5WriteBinary;
extern kyCVar r_MD5MaxLodStages;
extern kyCVar r_MD5LodScale;
extern kyCVar r_MD5LodBias;
extern kyCVar r_MD5LodPrint;
extern kyCVar r_MD5LodAltLodNaming;

// Per parsed vertex: texture coordinates and colour.
struct md5TexCoord_t {
  float s;
  float t;
  uint8_t color[4];
};
static_assert(sizeof(md5TexCoord_t) == 12, "md5TexCoord_t is 12 bytes");

// One weight: its bias, the byte offset of its joint's matrix (joint × 48) and the byte step from
// this record to the next vertex's first (12 on a vertex's last weight). The SIMD skinning reads it.
struct md5WeightIndex_t {
  float bias;
  int32_t jointOffset;
  int32_t step;
};
static_assert(sizeof(md5WeightIndex_t) == 12, "md5WeightIndex_t is 12 bytes");

// The bind pose of an output vertex: position (w 1), normal and tangent (w 0).
struct md5BaseVert_t {
  float position[4];
  float normal[4];
  float tangent[4];
};
static_assert(sizeof(md5BaseVert_t) == 48, "md5BaseVert_t is 48 bytes");

// What the GPU skins a vertex from: four joint-row bytes (3 × palette position, 253 for a joint
// missing from the palette) and four weights in 1/255 that add up to 255.
struct md5SkinVert_t {
  uint8_t jointRows[4];
  uint8_t weights[4];
};
static_assert(sizeof(md5SkinVert_t) == 8, "md5SkinVert_t is 8 bytes");

// Joint-row byte of a joint that is not in the palette.
constexpr uint8_t MD5_MISSING_JOINT_ROW = 253;
// Palette positions whose joint-row byte (3 × position) stays below the missing-joint marker.
constexpr int MD5_MAX_GPU_PALETTE = 84;

class kyMD5Mesh;

// The meshes of one LOD drawn as one surface; the first is the holder of the group's vertexes.
struct md5MergeGroup_t {
  kyList<kyMD5Mesh*> members;
};

class kyMD5Mesh {
public:
  kyMD5Mesh();
  virtual ~kyMD5Mesh();
  kyMD5Mesh(const kyMD5Mesh&) = delete;
  kyMD5Mesh& operator=(const kyMD5Mesh&) = delete;

  // Sets the bind-pose buffer's rewrite mark.
  virtual void MarkVertexCaches();

  // One mesh block from "{" to "}"; errors go through the lexer.
  void ParseMesh(kyLexer& src, int numJoints, kyRenderModelMD5* model, int row);
  // Prepares a group for drawing; called on its holder. B: the model-space bind matrices.
  void FinishMesh(const kyJointMat* B, kyRenderModelMD5* model, bool collisionInLod);
  // Skins the group into tri (see the operation's notes in the source).
  void UpdateTriangles(triSurface_t* tri, const kyJointMat* joints, bool packed, bool rigid, bool shadowOnly) const;
  // Bind vertexes into bindVertsCache and the skinning bytes into gpuSkinDataCache (not on a
  // dedicated server).
  void UploadVertexCaches();
  void FreeVertexCaches();
  int32_t Memory() const;
  // The joint of the first of a, b, c that is a vertex of the mesh; 0 when none is.
  int32_t NearestJoint(int a, int b, int c) const;
  // The group this mesh belongs to, holder first; null before it joined one.
  const md5MergeGroup_t* Group() const { return mergeGroup; }
  kyMD5Mesh* Holder() const { return mergeGroup ? mergeGroup->members[0] : const_cast<kyMD5Mesh*>(this); }
  // True when the material casts shadows.
  bool CastsShadows() const;
  // Positions of the source vertexes by the first joint of each from bindVerts, for the paths that
  // lack the software arrays; the mirrored copies follow their sources. False when neither the
  // software arrays nor bindVerts with firstJointOffsets exist.
  bool TransformPositions(kyDrawVert* out, const kyJointMat* skinning, const kyJointMat* joints) const;

  kyStr name;
  int32_t meshIndex = 0;
  int32_t surfaceId = -1;
  int32_t instanceSurface = -1;
  const kyMaterial* material = nullptr;
  int32_t numSurfaceVerts = 0;
  kyList<md5TexCoord_t> texCoords;
  int32_t numVerts = 0;
  int32_t numTris = 0;
  int32_t numIndexes = 0;
  uint16_t* indexes = nullptr;
  int32_t numSilEdges = 0;
  silEdge_t* silEdges = nullptr;
  int32_t numWeights = 0;
  md5WeightIndex_t* weightIndex = nullptr;
  int16_t* firstJointOffsets = nullptr;
  kyVec4* scaledWeights = nullptr;
  md5BaseVert_t* baseVerts = nullptr;
  deformInfo_t deformInfo{};
  uint8_t* bitangentSigns = nullptr;
  kyList<uint8_t> jointPalette;
  md5SkinVert_t* gpuSkinData = nullptr;
  kyDrawVert* bindVerts = nullptr;
  vertCache_t* bindVertsCache = nullptr;
  vertCache_t* gpuSkinDataCache = nullptr;
  bool noAnimate = false;
  bool cpuVertsUnused = false;
  bool merged = false;
  md5MergeGroup_t* mergeGroup = nullptr;
  bool closedHull = false;
  bool singleWeight = true;
  // The group's palette cannot be addressed by the GPU joint-row bytes: it is skinned on the CPU.
  bool paletteOverflow = false;
  float surfaceArea = 0.0f;

private:
  void CopyBindPoseToSurface(triSurface_t* tri) const;
  void BuildGuiSurface(const triSurface_t* tri, const kyJointMat* B, kyRenderModelMD5* model) const;
};

class kyRenderModelMD5 : public kyRenderModelStatic {
public:
  kyRenderModelMD5() = default;
  ~kyRenderModelMD5() override;

  void InitFromFile(const char* fileName) override;
  bool Validate() override;
  void PurgeModel() override;
  void LoadModel() override;
  void TouchData() override;
  void FreeVertexCache() override;
  void MarkVertexCaches() override;
  void Print() const override;
  void List(bool csv) const override;
  void ListTextureUsage(int ignored, modelTextureUsage_t* usage) const override;
  int32_t Memory() const override;
  int32_t IsDynamicModel() const override { return DM_CACHED; }
  kyBounds Bounds(const renderEntity_t* entity = nullptr) const override;
  void InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) override;
  void PrepareSurfaceSkinning(kyRenderEntityLocal* entityDef, const modelSurface_t* surface) override;
  int32_t NumJoints() const override { return joints.Num(); }
  const kyMD5Joint* GetJoints() const override { return joints.Num() ? &joints[0] : nullptr; }
  int32_t GetJointHandle(const char* jointName) const override;
  const char* GetJointName(int handle) const override;
  const kyJointQuat* GetDefaultPose() const override { return defaultPose; }
  int32_t NearestJoint(int surface, int a, int b, int c) const override;
  bool SelectLod(const renderEntity_t* entity, const viewDef_t* view, kyRenderModel* cached, int& lod) const override;
  bool DynamicModelNeedsUpdate(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) const override;
  int32_t FindSurfaceId(const char* surfaceName) const override;
  void PurgeImages() override;
  void LoadImages(bool load) override;
  bool ImagesLoaded() const override;
  int32_t NumLodMeshes(int lodIndex) const override { return lods[lodIndex].Num(); }
  kyBounds MeshBounds(int mesh, const kyJointMat* jointMats, const kyVec3& origin, const kyMat3& axis,
                      bool bindPoseOnly) const override;
  // No range checks: the caller stays below NumLods and NumLodMeshes.
  virtual const kyMD5Mesh* LodMesh(int mesh, int lodIndex) const { return lods[lodIndex][mesh]; }
  virtual kyMD5Mesh* LodMesh(int mesh, int lodIndex) { return lods[lodIndex][mesh]; }
  virtual int32_t NumLods() const { return numLods; }

  // The name of LOD file lod: the model's name with "_lod<n>" before its extension; lod 0 or less
  // gives the name itself.
  void LodFileName(int lodIndex, kyStr& out) const;
  // Reads file fileLod into row; row 0 also makes the skeleton and allocates *bindJoints.
  void ParseModel(int row, int fileLod, kyJointMat** bindJoints);
  void ParseJoint(kyLexer& src, kyMD5Joint& joint, kyJointQuat& pose, int numJoints);
  // The holder of the group the mesh joins (itself for a new group).
  kyMD5Mesh* AddToMergeGroup(int row, kyMD5Mesh* mesh);
  void ClearMergeGroups(int row);
  // The cache below the save path; false when it cannot be written, or for a model the format
  // cannot hold (a group on the software path), with a warning.
  bool WriteBinary();
  // True when a version-1 cache was read; any fault in it leaves the model empty, with a warning.
  bool LoadBinary(const char* modelName);
  // The same from the cache's bytes (path names them in warnings); the model must be purged.
  bool ReadBinary(const uint8_t* data, size_t size, const char* path);
  // "generated/md5binary/" + the name with the extension "md5b".
  static kyStr BinaryName(const char* modelName);
  // Debug skeleton through the game's render world.
  void DrawJoints(const renderEntity_t* entity, const viewDef_t* view) const;
  const kyJointMat* InverseBindPose() const { return inverseBindPose; }
  const kyList<md5MergeGroup_t*>& MergeGroups(int row) const { return mergeGroups[row]; }

private:
  friend class kyMD5Mesh;
  void ComputeBindBounds(const kyJointMat* bindJoints);
  void FreeMergeGroups();
  // CPU-skins or prepares for the GPU one group's instance surface; true when positions were
  // computed on the CPU.
  bool InstantiateSurface(kyMD5Mesh* holder, kyRenderEntityLocal* def, const kyJointMat* skinning,
                          modelSurface_t* surface, bool keepForShadows) const;
  bool GroupDrawn(const kyMD5Mesh* holder, const renderEntity_t& entity, const kyMaterial** material) const;
  bool ReadBinaryBytes(const uint8_t* data, size_t size, const char* path);

  kyList<kyMD5Joint> joints;
  kyJointQuat* defaultPose = nullptr;
  kyList<kyList<kyMD5Mesh*>> lods;
  kyList<kyList<md5MergeGroup_t*>> mergeGroups;
  int32_t numLods = 0;
  kyJointMat* inverseBindPose = nullptr;
};

// True for the extension "md5mesh" in any letter case.
bool R_IsMD5MeshName(const char* name);

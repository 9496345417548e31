// The render model interface every model kind implements, the model surface and the in-world GUI
// surface. The operations stand in the order of the interface's table of virtual operations.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"

class kyDemoFile;
class kyJointMat;
class kyJointQuat;
class kyMat3;
class kyMaterial;
class kyRenderEntityLocal;
struct renderEntity_t;
struct triSurface_t;
struct viewDef_t;

// A joint of a skinned model's skeleton.
struct kyMD5Joint {
  kyStr name;
  kyMD5Joint* parent = nullptr;  // an earlier joint of the same model, or null for a root
};

// One surface of a model: a material (never owned) and the triangles (owned by the model).
// What IsDynamicModel answers: drawn as it is, instantiated per entity when it changes, or
// instantiated again every frame.
enum dynamicModel_t : int32_t { DM_STATIC = 0, DM_CACHED = 1, DM_CONTINUOUS = 2 };

struct modelSurface_t {
  int32_t surfaceId;  // 0 or the position; negative ids are overlay surfaces
  const kyMaterial* material;
  triSurface_t* geometry;
};

// A flat surface carrying one of an entity's GUIs, for finding where a line of sight hits it.
struct guiSurface_t {
  int32_t guiNumber;  // 0, 1 or 2
  kyBounds bounds;
  kyVec3 texCenter;
  kyVec3 texAxes[3];  // s axis, t axis, normal
  int32_t link;       // -1 on a static model; the joint a skinned surface follows
  kyPlane plane;      // of the first triangle
  kyPlane triPlanes[14][2];
  int32_t numTris;  // at most 13
};

class kyImage;

// What the texture-usage listing sums per image over the models it walks; the caller owns the table.
struct modelTextureUsage_t {
  struct record_t {
    const kyImage* image;
    int32_t triangles;
    int32_t uses;
    float area;
    bool translucent;
  };
  kyList<record_t> records;
  // The image's record, or null.
  record_t* Find(const kyImage* image) {
    for (record_t& r : records) {
      if (r.image == image) return &r;
    }
    return nullptr;
  }
};

class kyRenderModel {
public:
  virtual ~kyRenderModel() = default;
  virtual void InitFromFile(const char* fileName) = 0;
  virtual void InitFromFileFast(const char* fileName) = 0;
  virtual void InitEmpty(const char* name) = 0;
  virtual void AddSurface(modelSurface_t surface) = 0;
  virtual void FinishSurfaces(bool createBackSides, bool fullCleanup, bool mergeBackSides) = 0;
  virtual bool Validate() = 0;
  virtual void PurgeModel() = 0;
  virtual void Reset() = 0;
  virtual void LoadModel() = 0;
  virtual bool IsLoaded() const = 0;
  virtual void SetLevelLoadReferenced(bool referenced) = 0;
  virtual bool IsLevelLoadReferenced() const = 0;
  virtual void SetDataTouched(bool touched) = 0;
  virtual bool IsDataTouched() const = 0;
  virtual void TouchData() = 0;
  virtual void FreeVertexCache() = 0;
  virtual void MarkVertexCaches() = 0;
  virtual const char* Name() const = 0;
  virtual void Print() const = 0;
  virtual void List(bool csv) const = 0;
  virtual void PrintTexelDensity() const = 0;
  virtual void ListTextureUsage(int ignored, modelTextureUsage_t* usage) const = 0;
  virtual int32_t Memory() const = 0;
  virtual int32_t Timestamp() const = 0;
  virtual int32_t NumSurfaces() const = 0;
  virtual int32_t NumBaseSurfaces() const = 0;
  // No range check: callers stay below NumSurfaces.
  virtual const modelSurface_t* Surface(int index) const = 0;
  virtual triSurface_t* AllocSurfaceTriangles(int numVerts, int numIndexes) const = 0;
  virtual void FreeSurfaceTriangles(triSurface_t* tri) const = 0;
  virtual bool IsAreaModel() const = 0;
  virtual bool IsReloadable() const = 0;
  // dynamicModel_t.
  virtual int32_t IsDynamicModel() const = 0;
  virtual bool IsDefaultModel() const = 0;
  virtual kyBounds Bounds(const renderEntity_t* entity = nullptr) const = 0;
  virtual float DepthHack() const = 0;
  virtual void InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) = 0;
  virtual void PrepareSurfaceSkinning(kyRenderEntityLocal* entityDef, const modelSurface_t* surface) = 0;
  virtual int32_t NumJoints() const = 0;
  virtual const kyMD5Joint* GetJoints() const = 0;
  virtual int32_t GetJointHandle(const char* name) const = 0;
  virtual const char* GetJointName(int handle) const = 0;
  virtual const kyJointQuat* GetDefaultPose() const = 0;
  virtual int32_t NearestJoint(int surface, int a, int b, int c) const = 0;
  virtual int32_t NumGuiSurfs() const = 0;
  // No range check: callers stay below NumGuiSurfs.
  virtual const guiSurface_t* GetGuiSurf(int index) const = 0;
  virtual void ReadFromDemoFile(kyDemoFile* demo) = 0;
  virtual void WriteToDemoFile(kyDemoFile* demo) = 0;
  virtual int32_t GetLod() const = 0;
  virtual void SetLod(int lod) = 0;
  // True when the level of detail chosen differs from the cached instance's.
  virtual bool SelectLod(const renderEntity_t* entity, const viewDef_t* view, kyRenderModel* cached,
                         int& lod) const = 0;
  virtual bool DynamicModelNeedsUpdate(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) const = 0;
  virtual int32_t FindSurfaceId(const char* name) const = 0;
  virtual void SetBounds(const kyBounds& bounds) = 0;
  virtual void PurgeImages() = 0;
  virtual void LoadImages(bool load) = 0;
  virtual bool ImagesLoaded() const = 0;
  virtual const kyList<int32_t>& GetAreaList() const = 0;
  virtual void SetAreaList(const kyList<int32_t>& areas) = 0;
  virtual int32_t NumLodMeshes(int lod) const = 0;
  virtual kyBounds MeshBounds(int mesh, const kyJointMat* joints, const kyVec3& origin, const kyMat3& axis,
                              bool bindPoseOnly) const = 0;
};

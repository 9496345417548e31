// A render model of its own kind, not derived from the static model: every operation does nothing
// and answers empty, for the callers that must tell such a model apart.
#pragma once

#include "renderer/model/RenderModel.h"

// Derives straight from the render model interface and keeps no state but an empty area list, so
// nothing a caller sets or loads can be read back. Counts are 0, pointers to surfaces, joints and
// poses are null, and questions answer false. A caller that treats it as a static model would find
// none of that class's data behind the pointer.
class kyForeignRenderModel : public kyRenderModel {
public:
  void InitFromFile(const char*) override {}
  void InitFromFileFast(const char*) override {}
  void InitEmpty(const char*) override {}
  void AddSurface(modelSurface_t) override {}
  void FinishSurfaces(bool, bool, bool) override {}
  bool Validate() override { return false; }
  void PurgeModel() override {}
  void Reset() override {}
  void LoadModel() override {}
  // Stays false even after LoadModel or InitFromFile, so a caller must not loop until the model
  // reports itself loaded.
  bool IsLoaded() const override { return false; }
  void SetLevelLoadReferenced(bool) override {}
  // The setter above drops its value: setting true still reads back false here, and the
  // data-touched pair below behaves the same way.
  bool IsLevelLoadReferenced() const override { return false; }
  void SetDataTouched(bool) override {}
  bool IsDataTouched() const override { return false; }
  void TouchData() override {}
  void FreeVertexCache() override {}
  void MarkVertexCaches() override {}
  // The one answer that is not empty; it is the same whatever name the Init methods were given.
  const char* Name() const override { return "foreign"; }
  void Print() const override {}
  void List(bool) const override {}
  void PrintTexelDensity() const override {}
  void ListTextureUsage(int, modelTextureUsage_t*) const override {}
  int32_t Memory() const override { return 0; }
  int32_t Timestamp() const override { return 0; }
  int32_t NumSurfaces() const override { return 0; }
  int32_t NumBaseSurfaces() const override { return 0; }
  // Null for every index, in step with a surface count of 0.
  const modelSurface_t* Surface(int) const override { return nullptr; }
  // Hands out no triangles, which is why FreeSurfaceTriangles has nothing to release.
  triSurface_t* AllocSurfaceTriangles(int, int) const override { return nullptr; }
  void FreeSurfaceTriangles(triSurface_t*) const override {}
  bool IsAreaModel() const override { return false; }
  bool IsReloadable() const override { return false; }
  int32_t IsDynamicModel() const override { return 0; }
  bool IsDefaultModel() const override { return false; }
  kyBounds Bounds(const renderEntity_t*) const override { return kyBounds(); }
  float DepthHack() const override { return 0; }
  void InstantiateDynamicModel(kyRenderEntityLocal*, const viewDef_t*, int) override {}
  void PrepareSurfaceSkinning(kyRenderEntityLocal*, const modelSurface_t*) override {}
  int32_t NumJoints() const override { return 0; }
  const kyMD5Joint* GetJoints() const override { return nullptr; }
  // Answers 0 for any name although NumJoints is 0, so the handle must not be used as an index;
  // GetJointName answers null for it.
  int32_t GetJointHandle(const char*) const override { return 0; }
  const char* GetJointName(int) const override { return nullptr; }
  const kyJointQuat* GetDefaultPose() const override { return nullptr; }
  int32_t NearestJoint(int, int, int, int) const override { return 0; }
  int32_t NumGuiSurfs() const override { return 0; }
  const guiSurface_t* GetGuiSurf(int) const override { return nullptr; }
  void ReadFromDemoFile(kyDemoFile*) override {}
  void WriteToDemoFile(kyDemoFile*) override {}
  int32_t GetLod() const override { return 0; }
  void SetLod(int) override {}
  // The int reference is left unwritten, so the caller keeps whatever value it held before the
  // call.
  bool SelectLod(const renderEntity_t*, const viewDef_t*, kyRenderModel*, int&) const override { return false; }
  bool DynamicModelNeedsUpdate(kyRenderEntityLocal*, const viewDef_t*, int) const override { return false; }
  int32_t FindSurfaceId(const char*) const override { return 0; }
  void SetBounds(const kyBounds&) override {}
  void PurgeImages() override {}
  void LoadImages(bool) override {}
  bool ImagesLoaded() const override { return false; }
  const kyList<int32_t>& GetAreaList() const override { return areas; }
  void SetAreaList(const kyList<int32_t>&) override {}
  int32_t NumLodMeshes(int) const override { return 0; }
  kyBounds MeshBounds(int, const kyJointMat*, const kyVec3&, const kyMat3&, bool) const override { return kyBounds(); }
private:
  // GetAreaList returns a reference and so needs an object that outlives the call. SetAreaList
  // ignores its argument, which keeps this list empty.
  kyList<int32_t> areas;
};

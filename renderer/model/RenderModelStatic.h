// The static model, the base of every model kind: named surfaces, their bounds, the load state
// and the GUI surfaces; and the particle effects' model built on it.
#pragma once

#include "corelib/text/Str.h"
#include "renderer/model/RenderModel.h"

struct aseFile_t;
struct lwoModel_t;
struct objFile_t;

class kyRenderModelStatic : public kyRenderModel {
public:
  // Empty, named "<undefined>", bounds cleared, reloadable.
  kyRenderModelStatic();
  // Frees every surface's geometry and the lists.
  ~kyRenderModelStatic() override;
  kyRenderModelStatic(const kyRenderModelStatic&) = delete;
  kyRenderModelStatic& operator=(const kyRenderModelStatic&) = delete;

  // Loads the model by its extension, from its binary cache when that is as new as the source;
  // a model that cannot be loaded becomes the default box, with a warning.
  void InitFromFile(const char* fileName) override;
  void InitFromFileFast(const char* fileName) override;
  void InitEmpty(const char* name) override;
  void AddSurface(modelSurface_t surface) override;
  // Once after a loader added the surfaces: checks them (a surface without geometry, or without a
  // material while materials exist, turns the model into the default box and errors), adds reversed back-side copies, derives the
  // silhouette and shadow data (everything with fullCleanup), optionally merges the copies back,
  // and sets the bounds and the GUI surfaces. A fast-loaded model gets only its bounds.
  void FinishSurfaces(bool createBackSides, bool fullCleanup, bool mergeBackSides) override;
  // Edges, shadow-casting surfaces that are not closed and texture-coordinate extents; false, with
  // warnings and a two-line report, when one fails. Changes nothing.
  bool Validate() override;
  void PurgeModel() override;
  void Reset() override {}
  void LoadModel() override;
  bool IsLoaded() const override { return !purged; }
  void SetLevelLoadReferenced(bool referenced) override { levelLoadReferenced = referenced; }
  bool IsLevelLoadReferenced() const override { return levelLoadReferenced; }
  void SetDataTouched(bool touched) override { dataTouched = touched; }
  bool IsDataTouched() const override { return dataTouched; }
  void TouchData() override;
  void FreeVertexCache() override;
  void MarkVertexCaches() override {}
  const char* Name() const override { return name.c_str(); }
  void Print() const override;
  void List(bool csv) const override;
  void PrintTexelDensity() const override;
  // Prints the model's materials and images and sums each image's use into the caller's table.
  void ListTextureUsage(int ignored, modelTextureUsage_t* usage) const override;
  int32_t Memory() const override;
  int32_t Timestamp() const override { return timeStamp; }
  int32_t NumSurfaces() const override { return surfaces.Num(); }
  int32_t NumBaseSurfaces() const override { return surfaces.Num() - overlaysAdded; }
  const modelSurface_t* Surface(int index) const override { return &surfaces[index]; }
  triSurface_t* AllocSurfaceTriangles(int numVerts, int numIndexes) const override;
  void FreeSurfaceTriangles(triSurface_t* tri) const override;
  bool IsAreaModel() const override { return isAreaModel; }
  bool IsReloadable() const override { return reloadable; }
  int32_t IsDynamicModel() const override { return 0; }
  bool IsDefaultModel() const override { return defaulted; }
  kyBounds Bounds(const renderEntity_t* = nullptr) const override { return bounds; }
  float DepthHack() const override { return 0.0f; }
  // A programming error on a static model: drops the calling thread's stale instance, then errors.
  void InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) override;
  void PrepareSurfaceSkinning(kyRenderEntityLocal*, const modelSurface_t*) override {}
  int32_t NumJoints() const override { return 0; }
  const kyMD5Joint* GetJoints() const override { return nullptr; }
  int32_t GetJointHandle(const char*) const override { return -1; }
  const char* GetJointName(int) const override { return ""; }
  const kyJointQuat* GetDefaultPose() const override { return nullptr; }
  int32_t NearestJoint(int, int, int, int) const override { return -1; }
  int32_t NumGuiSurfs() const override { return guiSurfaces.Num(); }
  const guiSurface_t* GetGuiSurf(int index) const override { return &guiSurfaces[index]; }
  // A demo can come from anyone: a count or index the stream cannot hold, or a value that is not
  // finite, leaves the default box with a warning. The demo's own read errors still end playback.
  void ReadFromDemoFile(kyDemoFile* demo) override;
  // Every surface must have geometry and a material.
  void WriteToDemoFile(kyDemoFile* demo) override;
  int32_t GetLod() const override { return lod; }
  void SetLod(int newLod) override { lod = newLod; }
  bool SelectLod(const renderEntity_t*, const viewDef_t*, kyRenderModel*, int&) const override { return false; }
  bool DynamicModelNeedsUpdate(kyRenderEntityLocal*, const viewDef_t*, int) const override { return false; }
  int32_t FindSurfaceId(const char*) const override { return -1; }
  void SetBounds(const kyBounds& newBounds) override { bounds = newBounds; }
  void PurgeImages() override {}
  void LoadImages(bool) override {}
  bool ImagesLoaded() const override { return IsLoaded(); }
  const kyList<int32_t>& GetAreaList() const override { return areaList; }
  void SetAreaList(const kyList<int32_t>& areas) override;
  int32_t NumLodMeshes(int) const override { return 0; }
  kyBounds MeshBounds(int, const kyJointMat*, const kyVec3&, const kyMat3&, bool) const override;

  // Turns the model into the built-in 16-unit default box.
  void MakeDefaultModel();
  // The first surface with the identifier; its index goes to index.
  bool FindSurfaceWithId(int id, int& index) const;
  // Frees and removes the first surface with the identifier, keeping the others' order.
  bool DeleteSurfaceWithId(int id);
  // Frees and removes every surface with a negative identifier; overlaysAdded stays.
  void DeleteSurfacesWithNegativeId();
  // Frees every overlay surface (negative identifier) and counts none.
  void RemoveOverlaySurfaces();
  // Frees every geometry and empties the surface lists without marking the model purged.
  void FreeSurfaces();

  // Adds one surface without geometry per material (or one "_default" surface without materials)
  // and says in mergeTo which surface each group of triangles goes to; with r_mergeModelSurfaces
  // groups of one material share a surface unless it is a GUI, deformed, subview or discrete one.
  void AddSurfacesForMaterials(kyList<int>& mergeTo, const kyMaterial* const* materials, int count);
  // remap[i] = the first earlier point kept as its own that lies within the tolerance on every axis,
  // or i. False, with a warning, when a point is not finite.
  bool WeldVertexes(int* remap, const kyVec3* points, int count, float tolerance) const;
  bool WeldTexCoords(int* remap, const kyVec2* points, int count, float tolerance) const;
  // Builds the surfaces of an OBJ file; false when there is nothing to convert or the file was
  // refused (see conversionRefused). Bad indexes make the default box and raise an error.
  bool ConvertOBJToModelSurfaces(const objFile_t* obj);
  // LightWave objects: the first layer's polygons by surface; with fastLoad the reduced
  // conversion (one "_default" surface, no welding, no texture coordinates). Each map's offset is
  // set to its first entry in the combined texture-coordinate list.
  bool ConvertLWOToModelSurfaces(lwoModel_t* lwo);
  bool ConvertLWOToModelSurfacesFast(lwoModel_t* lwo);
  // ASE files: one group per geometry object. Bad indexes make the default box and raise an error.
  bool ConvertASEToModelSurfaces(const aseFile_t* ase);

protected:
  // Overlays rebuild their surfaces on instances and keep overlaysAdded.
  friend class kyRenderModelOverlay;

  // The readers InitFromFile dispatches to: true when the model was filled and finished.
  bool LoadOBJFile(const char* fileName);
  bool LoadLWOFile(const char* fileName);
  bool LoadASEFile(const char* fileName);
  bool LoadBinaryFile(const char* fileName);
  // ".model" text; its surfaces keep their vertexes as read and get their bounds.
  bool LoadTextModel(const char* fileName);
  // Surface files: vertexes packed as written, surfaces numbered in file order, bounds only.
  bool LoadSurfaceFile(const char* fileName);
  // Big-endian float grids: one mesh of the rectangle above height 1, a grey preview written
  // under "generated/".
  bool LoadHeightField(const char* fileName);
  // Every "model" section of a text map geometry file; false on any lexer error.
  bool LoadProcFile(const char* fileName);
  // Picks the reader by the extension, in any letter case.
  bool LoadFromSource(const char* fileName);

  kyList<modelSurface_t> surfaces;
  kyBounds bounds;
  int32_t overlaysAdded = 0;
  int32_t lastModifiedFrame = 0;
  int32_t lastArchivedFrame = 0;
  kyStr name;
  bool isAreaModel = false;
  bool defaulted = false;
  bool purged = false;
  bool fastLoad = false;
  bool reloadable = true;
  bool levelLoadReferenced = false;
  bool dataTouched = false;
  int32_t timeStamp = 0;
  int32_t lod = 0;
  // Set by a conversion that refused its file (a surface past 16-bit indexes, a value that is not
  // finite): the load fails rather than finishing an empty model.
  bool conversionRefused = false;
  kyList<guiSurface_t> guiSurfaces;
  kyList<int32_t> areaList;
};

// A particle effect's model: drawn by the effects, instantiated per entity, named but never read
// from a file.
class woRenderModelBSE final : public kyRenderModelStatic {
public:
  // Only names the model.
  void InitFromFile(const char* fileName) override;
  // The bounds from the origin out over every surface's geometry, so the origin is always inside.
  void FinishSurfaces(bool createBackSides, bool fullCleanup, bool mergeBackSides) override;
  int32_t IsDynamicModel() const override { return 1; }
};

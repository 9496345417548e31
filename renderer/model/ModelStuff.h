// Instanced clutter models: many placed copies of a few small static models (stones, plants),
// read from ".clustb" or ".clust" files, sorted into a quad tree whose leaves are built into
// cached triangle surfaces and drawn far to near within fade distances.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/host/CVar.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"
#include "renderer/model/RenderModelStatic.h"

class kyFile;
class kyParser;
class kyRenderWorldLocal;
class zuDeclStuffType;
class zuStuffSurface;
struct stuffCacheEntry_t;

extern kyCVar r_useQuadTree;
extern kyCVar r_stuffFadeStart;
extern kyCVar r_stuffFadeEnd;
extern kyCVar r_stuffLod;
extern kyCVar r_skipStuff;
extern kyCVar r_sortStuff;
extern kyCVar r_showStuffCache;
extern kyCVar r_stuffCacheMegs;
extern kyCVar r_stuffUpdateDistance;
extern kyCVar r_stuffUpdateAngle;

// One placed instance. Angles are bytes of 360/255 degrees.
struct stuffInstance_t {
  float origin[3];
  uint8_t pitch, yaw, roll;
  uint8_t red, green, blue;
  uint8_t modelIndex;  // into the surface's models
};

// The byte an angle in degrees is stored as: brought into [0, 360] (a positive multiple of 360
// stays 360), then scaled to 0..255; a value that is not finite warns and gives 0.
uint8_t R_StuffAngleByte(float degrees);
// A colour channel of nominally 0..1 as a byte, clamped.
uint8_t R_StuffColorByte(float channel);

// The state of one walk of a clutter surface's tree.
struct stuffDrawContext_t {
  float modelMatrix[16];
  zuStuffSurface* surface;
  kyPlane planes[6];
  kyVec3 localViewOrigin;
  kyVec3 localViewForward;
  kyList<modelSurface_t>* surfaceList;
  kyRenderWorldLocal* world;  // where debug boxes go; may be null
};

// A node of a clutter surface's quad tree over the horizontal plane. A leaf holds at most 127
// instances and 133119 bytes of geometry (a single instance excepted), so its 16-bit indexes and
// first-vertex numbers address all of it.
class zuStuffQuadTreeNode {
public:
  // Builds the node and its subtree; takes ownership of the list.
  zuStuffQuadTreeNode(kyList<int32_t>* instanceList, const kyBounds& region, zuStuffSurface* surface);
  // Deletes the subtree and releases the leaf's cache entry.
  ~zuStuffQuadTreeNode();
  zuStuffQuadTreeNode(const zuStuffQuadTreeNode&) = delete;
  zuStuffQuadTreeNode& operator=(const zuStuffQuadTreeNode&) = delete;

  // The leaf's cached surface, built when it was not cached; never null (empty when the cache had
  // no memory for it).
  triSurface_t* GetCachedSurface(stuffDrawContext_t& context);
  // Appends the vertexes of the instance at that position of the instance list.
  void WriteInstanceVertexes(triSurface_t* tri, const stuffDrawContext_t& context, int position,
                             bool fullNormals) const;
  // Appends the indexes of the instance at that position, moved to its first vertex.
  void AddInstanceIndexes(const stuffDrawContext_t& context, triSurface_t* tri, int position) const;

  kyBounds bounds;
  kyVec3 center;
  zuStuffQuadTreeNode* children[4] = {};
  kyList<int32_t>* instances = nullptr;  // a leaf's: by origin x, largest first
  kyList<int32_t>* yOrder = nullptr;     // a leaf's: positions of instances by origin y, largest first
  stuffCacheEntry_t* cacheEntry = nullptr;
  int32_t numVerts = 0;
  int32_t numIndexes = 0;
  bool isLeaf = false;
};

// The per-frame walk of a subtree.
void R_AddStuffNodeSurfaces(zuStuffQuadTreeNode* node, stuffDrawContext_t& context);
// Fills a newly cached leaf surface with the vertexes of the leaf's instances.
void FillStuffLeafSurface(zuStuffQuadTreeNode* node, stuffDrawContext_t& context, triSurface_t* tri);

// One group of instances drawing one surface of the same models.
class zuStuffSurface {
public:
  zuStuffSurface();
  // Read from a text file, the parser positioned after the block's "{"; errors abandon the load
  // (nothing is kept of the surface). maxInstances bounds the announced count.
  static zuStuffSurface* ReadText(kyParser& src, int maxInstances);
  // Read from a binary file positioned at a surface record; a count the file cannot hold is an
  // error.
  static zuStuffSurface* ReadBinary(kyFile* file);
  ~zuStuffSurface();
  zuStuffSurface(const zuStuffSurface&) = delete;
  zuStuffSurface& operator=(const zuStuffSurface&) = delete;

  // A copy sharing source's instances that draws surface n of the same models.
  static zuStuffSurface* CopyForSurfaceIndex(const zuStuffSurface& source, int n);
  // A copy sharing source's instances that draws them with the models of lodType.
  static zuStuffSurface* CopyForLodType(const zuStuffSurface& source, const zuDeclStuffType* lodType);
  // What both copies take of source: its instances (not owned), bounds, distance scale and type.
  static zuStuffSurface* CopySharingInstances(const zuStuffSurface& source);
  // Replaces the models with those the type names, found through the model manager.
  void SetupStuffType(const zuDeclStuffType* type);
  void TouchData();
  // Adds a draw surface per visible leaf to an instance model's surface list.
  void AddToModel(kyList<modelSurface_t>& surfaceList, const float modelMatrix[16], const viewDef_t* view);

  // The instance's drawn surface, or null when it is not usable.
  const triSurface_t* DrawnSurface(int instance) const;
  // The drawn surface without the checks (the tree build counts every instance).
  const triSurface_t* DrawnSurfaceUnchecked(int instance) const;
  // The bounds of the instance's model moved to its origin.
  kyBounds InstanceBounds(int instance) const;

  stuffInstance_t* instances = nullptr;
  int16_t* firstVertex = nullptr;
  int32_t numInstances = -1;
  const kyMaterial* material = nullptr;
  kyList<kyRenderModel*> models;
  kyBounds bounds;
  int32_t surfaceIndex = 0;
  bool ownsInstances = true;
  zuStuffQuadTreeNode* quadTree = nullptr;
  float distanceScale = 1.0f;
  const zuDeclStuffType* stuffType = nullptr;
  bool isLodSurface = false;

private:
  void AllocInstances(int count);
  // Encodes a read instance and grows the bounds by its model's.
  void StoreInstance(int index, const float origin[3], const float angles[3], const float color[3], uint32_t& seed);
  // The checks and the tree every surface ends with.
  void Finish();
  void BuildTree();
  void FindType(const char* name);
  void ReadTextBody(kyParser& src, int maxInstances);
  void ReadBinaryBody(kyFile* file);
};

// The clutter model: a dynamic model whose instance holds one draw surface per visible leaf.
class zuRenderModelStuff : public kyRenderModelStatic {
public:
  ~zuRenderModelStuff() override;
  // Reads "<name>.clustb", else "<name>.clust"; neither gives the default model.
  void InitFromFile(const char* fileName) override;
  void PurgeModel() override;
  void TouchData() override;
  int32_t IsDynamicModel() const override { return DM_CACHED; }
  kyBounds Bounds(const renderEntity_t* = nullptr) const override { return bounds; }
  void InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) override;
  bool DynamicModelNeedsUpdate(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) const override;

  int NumStuffSurfaces() const { return surfaces.Num(); }
  zuStuffSurface* StuffSurface(int index) const { return surfaces[index]; }
  const kyVec3& LastUpdateOrigin() const { return lastUpdateOrigin; }
  const kyVec3& LastUpdateForward() const { return lastUpdateForward; }

private:
  void DeleteSurfaces();

  kyList<zuStuffSurface*> surfaces{16};
  mutable kyVec3 lastUpdateOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  mutable kyVec3 lastUpdateForward = kyVec3(0.0f, 0.0f, 0.0f);
};

// The per-entity instance of a clutter model; its surfaces belong to the stuff cache.
class zuRenderModelStuffInstance : public kyRenderModelStatic {
public:
  ~zuRenderModelStuffInstance() override;
  void PurgeModel() override;
  int32_t Memory() const override { return 10; }
  kyList<modelSurface_t>& SurfaceList() { return surfaces; }
};

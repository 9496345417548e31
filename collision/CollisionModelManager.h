// The collision model manager's interface, reached through one global pointer and handed to the
// game module, with the records every collision query fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "collision/CollisionModel.h"
#include "corelib/math/Matrix.h"

class kyMaterial;
class kyRotation;
class kyStr;
class kyTraceModel;
class zuDeclSurfaceType;
struct collisionCompileRequest_t;

enum contactType_t {
  CONTACT_NONE = 0,
  CONTACT_EDGE = 1,      // a trace-model edge against a model edge
  CONTACT_MODELVERTEX = 2,  // a model vertex against a trace-model polygon
  CONTACT_TRMVERTEX = 3  // a trace-model vertex (or the swept point) against a model polygon or brush plane
};

// One contact between a trace model and a collision model. The game module reads the record, so
// the field order is part of the interface.
struct contactInfo_t {
  int32_t type;  // contactType_t
  kyVec3 point;
  kyVec3 normal;     // faces the trace model, against the movement
  float dist;        // the contact plane is normal . x = dist
  float separation;  // distance of the trace-model feature from the plane before the movement
  int32_t contents;
  const kyMaterial* material;
  const zuDeclSurfaceType* surfaceType;
  kyVec3 surfaceColor;
  int32_t modelFeature;  // vertex (type 2), signed edge (type 1) or polygon (type 3) of the model
  int32_t trmFeature;    // polygon (type 2), edge (type 1) or vertex (type 3) of the trace model
  int32_t callerWords[3];  // never written by the collision code
};

// The game module reads the record by these offsets: 4-byte fields, then pointer-sized slots.
static_assert(offsetof(contactInfo_t, contents) == 36 && offsetof(contactInfo_t, material) == 40,
              "contact fields before the material are 4 bytes each");
static_assert(sizeof(contactInfo_t) == (sizeof(void*) == 8 ? 88 : 80), "a contact is 80 bytes, 88 with 8-byte pointers");

// The result of a sweep or a position test.
struct trace_t {
  float fraction;  // free part of the movement: 1 when nothing was hit
  kyVec3 endpos;
  kyMat3 endAxis;
  contactInfo_t c;  // the first contact when fraction < 1
};

static_assert(offsetof(trace_t, endAxis) == 16, "the end axis follows fraction and end position");
static_assert(sizeof(trace_t) == (sizeof(void*) == 8 ? 144 : 132), "a trace is 132 bytes, 144 with 8-byte pointers");

class kyCollisionModelManager {
public:
  virtual ~kyCollisionModelManager() = default;

  virtual void Init() = 0;
  virtual void Shutdown() = 0;

  // Query threads: each thread that queries registers first, on itself, and gets the lowest free
  // index; threads may register and unregister in any order and at the same time.
  virtual void RegisterThread() = 0;
  virtual void UnregisterThread() = 0;
  // The calling thread's index (1 for the first registered), 0 when it is not registered.
  virtual int GetThreadIndex() const = 0;
  virtual int GetNumThreads() const = 0;

  virtual void LoadMap(const char* mapName, bool forceReload) = 0;
  // A shared model, counted; null when none can be had. Release with FreeModel.
  virtual kyCollisionModel* LoadModel(const char* mapName, const char* modelName) = 0;
  // Trace models are freed at once; shared models are released and kept until PurgeModels.
  virtual void FreeModel(kyCollisionModel* model) = 0;
  // Frees every shared model no longer loaded.
  virtual void PurgeModels() = 0;
  // A new model of the trace model's polygons (and, for a convex one with convexBrush, its brush);
  // never fails.
  virtual kyCollisionModel* ModelFromTrm(const char* mapName, const char* modelName, const kyTraceModel& trm,
                                         bool convexBrush) = 0;
  virtual bool TrmFromModel(const char* mapName, const char* modelName, kyTraceModel& trm) = 0;
  virtual int CompoundTrmFromModel(const char* mapName, const char* modelName, kyTraceModel* trms, int maxTrms) = 0;
  virtual void CompileMapCollision(const collisionCompileRequest_t& request) = 0;

  // Sweeps the trace model (a point when null) from start to end against the placed model.
  virtual void Translation(trace_t* results, const kyVec3& start, const kyVec3& end, const kyTraceModel* trm,
                           const kyMat3& trmAxis, int contentMask, kyCollisionModel* model, const kyVec3& modelOrigin,
                           const kyMat3& modelAxis) = 0;
  virtual void Rotation(trace_t* results, const kyVec3& start, const kyRotation& rotation, const kyTraceModel* trm,
                        const kyMat3& trmAxis, int contentMask, kyCollisionModel* model, const kyVec3& modelOrigin,
                        const kyMat3& modelAxis) = 0;
  virtual int Contents(const kyVec3& start, const kyTraceModel* trm, const kyMat3& trmAxis, int contentMask,
                       kyCollisionModel* model, const kyVec3& modelOrigin, const kyMat3& modelAxis) = 0;
  virtual int Contacts(contactInfo_t* contacts, int maxContacts, const kyVec3& start, const kyVec3* dir, float depth,
                       const kyTraceModel* trm, const kyMat3& trmAxis, int contentMask, kyCollisionModel* model,
                       const kyVec3& modelOrigin, const kyMat3& modelAxis) = 0;

  virtual void DebugOutput(const kyVec3& viewOrigin, const kyMat3& viewAxis) = 0;
  virtual void DrawModel(kyCollisionModel* model, const kyVec3& modelOrigin, const kyMat3& modelAxis,
                         const kyVec3& viewOrigin, const kyMat3& viewAxis, float radius, int lifetime) = 0;
  virtual void ListModels() = 0;
  // A negative index prints the totals of every model.
  virtual void PrintModelInfo(int index) = 0;
  // "models/..." names stay as they are; any other name goes under the map's name without its
  // extension, unless it starts with it already.
  virtual void BuildModelName(kyStr& out, const char* mapName, const char* modelName) = 0;
  virtual void WriteCollisionStats() = 0;
};

extern kyCollisionModelManager* collisionModelManager;

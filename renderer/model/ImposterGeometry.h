// The geometry an imposter declaration is drawn with: one camera-facing quad per instance handed
// to it during a view, textured with the sub-image of the angle it is seen from. A world keeps one
// per declaration name, shared by every entity drawn as that imposter.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "framework/decls/types/DeclImposter.h"
#include "renderer/model/RenderModel.h"

class kyDrawVert;
class kyMaterial;

// Most instances one geometry draws in a view: four vertexes each must stay within 16-bit indexes.
constexpr int MAX_IMPOSTER_INSTANCES = 16384;

class zuImposterGeometry {
public:
  explicit zuImposterGeometry(const zuDeclImposter* decl);
  // Frees the surface built last and leaves the queue.
  virtual ~zuImposterGeometry();
  zuImposterGeometry(const zuImposterGeometry&) = delete;
  zuImposterGeometry& operator=(const zuImposterGeometry&) = delete;

  // One surface holding a quad for each instance of this view (at most MAX_IMPOSTER_INSTANCES,
  // the rest dropped with a warning), built once a view; null without sub-images. Empties the
  // instance list either way.
  virtual const modelSurface_t* SurfaceForView(const kyVec3& viewOrigin);
  // Queues one instance (frame memory) for the current view, and the geometry in the imposter
  // queue unless it is queued already; nothing with r_skipImposters.
  virtual void AddInstance(const kyVec3& origin, const kyMat3& axis, float opacity);
  // The declaration's material looked up again by name (made default when missing).
  virtual const kyMaterial* FindMaterial() const;

  const char* Name() const { return name.c_str(); }
  float ScreenScale() const { return screenScale; }
  int NumInstances() const { return numInstances; }
  // Drops the instances and the queue mark; the frame reset calls it through the queue.
  void ClearInstances();

  zuImposterGeometry* nextQueued = nullptr;
  bool queued = false;  // in imposterQueue now

private:
  struct instance_t {
    kyVec3 origin;
    kyMat3 axis;
    float opacity;
    instance_t* next;
  };
  void AddQuad(kyDrawVert* verts, uint16_t* indexes, int base, const instance_t& inst, const kyVec3& toViewer,
               const kyVec3& local) const;

  instance_t* instances = nullptr;  // newest first
  int numInstances = 0;
  modelSurface_t surface{};
  int queuedStamp = 0;
  int builtStamp = 0;
  int warnedStamp = -1;  // the view that last warned about dropped instances
  kyList<zuImposterSubImage> subImages;
  const kyMaterial* material = nullptr;
  kyVec3 origin;
  float scaleX, scaleY, screenScale;
  int tileSize, numAngles;
  kyStr name;
};

// The geometries that received instances in the current view, newest first.
extern zuImposterGeometry* imposterQueue;
// Empties the queue and every queued geometry's instances; the frame reset calls it, since the
// instances are frame memory.
void R_ClearImposterQueue();

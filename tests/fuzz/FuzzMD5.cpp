// Fuzz entry for skinned models: byte 0 picks the ".md5mesh" text or the ".md5b" cache, the rest
// is the file. A text may fail only through its lexer error, a cache only with a warning; whatever
// loads is posed and skinned, and must read nothing outside its arrays.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"
#include "renderer/model/RenderModelMD5.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/ModelReaderFuzzHost.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

namespace {

kyModelReaderFuzzHost host;

// Poses every joint a little off its bind pose and builds an instance at every LOD.
void Exercise(kyRenderModelMD5& model) {
  const int numJoints = model.NumJoints();
  if (numJoints > 4096) return;
  std::vector<kyJointMat> pose(static_cast<size_t>(numJoints) + 1);
  for (kyJointMat& j : pose) {
    j.Identity();
    j.SetTranslation(kyVec3(1.0f, 2.0f, 3.0f));
  }
  kyRenderEntityLocal def;
  def.record.model = &model;
  def.record.numJoints = numJoints;
  def.record.joints = pose.data();
  for (int lod = 0; lod < model.NumLods(); lod++) {
    for (uint8_t flags : {uint8_t(0), uint8_t(RENDERENTITY_FLAG_NO_GPU_SKINNING)}) {
      def.record.flags = flags;
      def.dynamicModelCache[0].poseChanged = true;
      model.InstantiateDynamicModel(&def, nullptr, lod);
      kyRenderModel* instance = def.dynamicModelCache[0].model;
      for (int s = 0; instance && s < instance->NumSurfaces(); s++) {
        const triSurface_t* tri = instance->Surface(s)->geometry;
        for (int i = 0; tri && tri->verts && i < tri->numIndexes; i++) {
          if (tri->indexes[i] >= tri->numVerts) __builtin_trap();
        }
        model.PrepareSurfaceSkinning(&def, instance->Surface(s));
      }
    }
  }
  delete def.dynamicModelCache[0].model;
  for (int m = 0; model.NumLods() > 0 && m < model.NumLodMeshes(0); m++) {
    model.MeshBounds(m, pose.data(), kyVec3(0, 0, 0), kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), false);
    model.NearestJoint(0, 0, 1, 2);
  }
  model.Memory();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !host.Begin(size)) return 0;
  static bool started = false;
  if (!started) {
    R_InitTriSurfData();
    started = true;
  }
  host.files.Clear();
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  kyRenderModelMD5 model;
  if (data[0] % 2 == 0) {
    host.files.AddFile("models/fuzz.md5mesh", body);
    r_MD5LoadBinary.SetBool(false);
    try {
      model.InitFromFile("models/fuzz.md5mesh");
    } catch (const kyException&) {
      // A syntax or range error of the text: the load stops there.
      model.PurgeModel();
      return 0;
    }
  } else {
    model.PurgeModel();
    if (!model.ReadBinary(data + 1, size - 1, "generated/md5binary/fuzz.md5b")) return 0;
  }
  Exercise(model);
  model.PurgeModel();
  return 0;
}

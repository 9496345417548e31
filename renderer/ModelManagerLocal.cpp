// The render model manager until every model kind loads: a static model file (or its binary cache)
// is read when it is found, another model is known when its file exists, otherwise the default
// model stands in; nothing is precached. Level loads mark the models they look up and purge the
// rest at their end.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"
#include "renderer/ModelManager.h"
#include "renderer/RenderSystem.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/model/ModelBinary.h"
#include "renderer/model/RenderModelBeam.h"
#include "renderer/model/RenderModelLiquid.h"
#include "renderer/model/RenderModelMD3.h"
#include "renderer/model/RenderModelMD5.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// A model found by name whose geometry waits for the model readers.
class kyRenderModelStandIn final : public kyRenderModelStatic {
public:
  // The default model is the default box.
  kyRenderModelStandIn(const char* modelName, bool isDefault) {
    name = modelName;
    defaulted = isDefault;
    if (isDefault) MakeDefaultModel();
  }
  // Without the readers there is nothing to read again: a purged stand-in is only marked loaded,
  // the default box is made again.
  void LoadModel() override {
    if (defaulted) {
      MakeDefaultModel();
    }
    purged = false;
  }
};

// Models of a manager destroyed at exit that still hold geometry (see below), in a list that is
// never destroyed itself, so that they stay reachable to the end.
std::vector<kyRenderModel*>* abandonedModels = nullptr;

void Abandon(kyRenderModel* model) {
  if (!abandonedModels) abandonedModels = new std::vector<kyRenderModel*>;
  abandonedModels->push_back(model);
}

// The file types the static model reads, in any letter case.
bool IsStaticModelName(const char* name) {
  for (const char* extension : {"ase", "lwo", "obj", "flt", "model", "modelb", "surface", "proc"}) {
    if (kyStr::CheckExtension(name, extension)) return true;
  }
  return false;
}

class kyRenderModelManagerLocal final : public kyRenderModelManager {
public:
  // At exit the triangle pools may be gone before the manager: a model the render system's
  // shutdown did not free is left to the process rather than freed into a pool that no longer
  // exists.
  ~kyRenderModelManagerLocal() override {
    if (defaultModel && defaultModel->NumSurfaces() > 0) Abandon(defaultModel.release());
    for (auto& entry : models) {
      if (entry.second->NumSurfaces() > 0) Abandon(entry.second.release());
    }
  }
  void WritePrecacheCommands(kyFile*) override {}
  kyRenderModel* FindModel(const char* name) override {
    const std::string key = name ? name : "";
    if (kyRenderModel* builtIn = BuiltIn(key)) return builtIn;
    auto added = addedModels.find(key);
    if (added != addedModels.end()) {
      Touch(added->second);
      return added->second;
    }
    auto it = models.find(key);
    if (it != models.end()) {
      Touch(it->second.get());
      return it->second.get();
    }
    // A cache made for a build may ship without its source.
    const bool isStatic = IsStaticModelName(key.c_str());
    const bool exists = !key.empty() && fileSystem &&
                        (fileSystem->ReadFile(key.c_str(), nullptr) > 0 ||
                         (isStatic && fileSystem->ReadFile(R_BinaryModelName(key.c_str()).c_str(), nullptr) > 0) ||
                         (R_IsMD5MeshName(key.c_str()) &&
                          fileSystem->ReadFile(kyRenderModelMD5::BinaryName(key.c_str()).c_str(), nullptr) > 0));
    if (!exists) {
      if (!defaultModel) defaultModel = std::make_unique<kyRenderModelStandIn>("_DEFAULT", true);
      return defaultModel.get();
    }
    std::unique_ptr<kyRenderModel>& model = models[key];
    if (isStatic) {
      // Read now; a file that fails stays registered as its default box.
      model = std::make_unique<kyRenderModelStatic>();
      model->InitFromFile(key.c_str());
    } else if (kyStr::CheckExtension(key.c_str(), "liquid")) {
      model = std::make_unique<kyRenderModelLiquid>();
      model->InitFromFile(key.c_str());
    } else if (kyStr::CheckExtension(key.c_str(), "md3")) {
      model = std::make_unique<kyRenderModelMD3>();
      model->InitFromFile(key.c_str());
    } else if (R_IsMD5MeshName(key.c_str())) {
      model = std::make_unique<kyRenderModelMD5>();
      model->InitFromFile(key.c_str());
    } else {
      model = std::make_unique<kyRenderModelStandIn>(key.c_str(), false);
    }
    Touch(model.get());
    return model.get();
  }

  kyRenderModel* AllocModel() override { return new kyRenderModelStatic; }
  void AddModel(kyRenderModel* model) override { addedModels[model->Name()] = model; }
  void RemoveModel(kyRenderModel* model) override {
    auto it = addedModels.find(model->Name());
    if (it != addedModels.end() && it->second == model) addedModels.erase(it);
  }
  bool WriteBinaryModel(const char* fileName, const kyRenderModel* model) override {
    return R_WriteBinaryModel(fileName, model);
  }
  kyRenderModel* CheckModel(const char* name) override {
    const std::string key = name ? name : "";
    if (kyRenderModel* builtIn = BuiltIn(key)) return builtIn;
    auto added = addedModels.find(key);
    if (added != addedModels.end()) return added->second;
    auto it = models.find(key);
    return it != models.end() ? it->second.get() : nullptr;
  }

  void BeginLevelLoad() override {
    PurgeTriangles();
    insideLevelLoad = true;
    for (auto& entry : models) {
      entry.second->SetLevelLoadReferenced(false);
    }
  }

  void EndLevelLoad() override {
    insideLevelLoad = false;
    int purged = 0;
    for (auto& entry : models) {
      kyRenderModel* model = entry.second.get();
      if (!model->IsLevelLoadReferenced() && model->IsLoaded() && model->IsReloadable()) {
        model->PurgeModel();
        purged++;
      }
    }
    common->DPrintf("%5i models purged from previous level\n", purged);
    PurgeTriangles();
  }

  // Before the triangle pools shut down: the models found by name are freed with their geometry
  // (one looked up again is read again) and the default box gives its geometry back.
  void FreeAll() {
    if (defaultModel) defaultModel->PurgeModel();
    models.clear();
  }

private:
  // The beam and sprite serve every entity that names them; they read no file and hold no
  // geometry of their own, so they are made once, at the first look-up of any model.
  kyRenderModel* BuiltIn(const std::string& key) {
    if (!beamModel) {
      beamModel = std::make_unique<kyRenderModelBeam>();
      beamModel->InitEmpty("_beam");
      spriteModel = std::make_unique<kyRenderModelSprite>();
      spriteModel->InitEmpty("_sprite");
    }
    if (key == "_beam") return beamModel.get();
    if (key == "_sprite") return spriteModel.get();
    return nullptr;
  }

  // The surfaces waiting for the frame's end are freed now and the pools give their empty blocks
  // back; the render thread, which may still draw those surfaces, is stopped first.
  static void PurgeTriangles() {
    if (renderSystem) {
      renderSystem->StopRenderThread();
    }
    R_PurgeTriSurfData(frameData ? &frameData->deferredFrees : nullptr);
  }

  // A look-up during a level load keeps the model; a purged one loads again when it is used.
  void Touch(kyRenderModel* model) {
    if (insideLevelLoad) {
      model->SetLevelLoadReferenced(true);
    }
    if (!model->IsLoaded()) {
      model->LoadModel();
    }
  }

  std::map<std::string, std::unique_ptr<kyRenderModel>> models;
  std::unique_ptr<kyRenderModel> defaultModel;
  std::unique_ptr<kyRenderModel> beamModel;
  std::unique_ptr<kyRenderModel> spriteModel;
  // Models owned elsewhere (a map's models belong to its world).
  std::map<std::string, kyRenderModel*> addedModels;
  bool insideLevelLoad = false;
};

kyRenderModelManagerLocal renderModelManagerLocal;

}  // namespace

kyRenderModelManager* renderModelManager = &renderModelManagerLocal;

void R_PurgeAllModels() { renderModelManagerLocal.FreeAll(); }

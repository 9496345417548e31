// The render model manager's registry: lookups by name, the classes made by extension, the
// built-in models, level loads, reloads and frees.
#include "renderer/ModelManagerLocal.h"

#include <vector>

#include "corelib/host/Common.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CmdSystem.h"
#include "renderer/RenderSystem.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/model/ModelBinary.h"
#include "renderer/model/RenderModelBeam.h"
#include "renderer/model/RenderModelLiquid.h"
#include "renderer/model/RenderModelMD3.h"
#include "renderer/model/RenderModelMD5.h"
#include "renderer/model/ModelStuff.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Models of a manager destroyed at exit without a shutdown, in a list that is never destroyed
// itself, so that they stay reachable to the end.
std::vector<kyRenderModel*>* abandonedModels = nullptr;

// The surfaces waiting for the frame's end are freed now and the pools give their empty blocks
// back; the render thread, which may still draw those surfaces, is stopped first.
void PurgeTriangles() {
  if (renderSystem) renderSystem->StopRenderThread();
  R_PurgeTriSurfData(frameData ? &frameData->deferredFrees : nullptr);
}

void ModelFileCompletion(const kyCmdArgs& args, argCompletionCallback_t callback) {
  cmdSystem->ArgCompletion_FolderExtension(args, callback, "models/", false, ".lwo", ".ase", ".md5mesh", ".obj",
                                           nullptr);
}

// The class a new model of that extension is made of; null for an unknown one.
kyRenderModel* NewModelForExtension(const kyStr& extension) {
  for (const char* e : {"ase", "lwo", "obj", "flt", "model", "modelb", "surface", "proc"}) {
    if (extension.CompareNoCase(e) == 0) return new kyRenderModelStatic;
  }
  if (extension.CompareNoCase("effect") == 0) return new woRenderModelBSE;
  if (extension.CompareNoCase("md5mesh") == 0) return new kyRenderModelMD5;
  if (extension.CompareNoCase("md3") == 0) return new kyRenderModelMD3;
  if (extension.CompareNoCase("clust") == 0) return new zuRenderModelStuff;
  if (extension.CompareNoCase("liquid") == 0) return new kyRenderModelLiquid;
  return nullptr;
}

}  // namespace

kyRenderModelManagerLocal renderModelManagerLocal;
kyRenderModelManager* renderModelManager = &renderModelManagerLocal;

kyRenderModelManagerLocal::kyRenderModelManagerLocal() : hash(256, 256) {
  models.SetGranularity(16);
  keys.SetGranularity(16);
  hash.SetGranularity(256);
}

kyRenderModelManagerLocal::~kyRenderModelManagerLocal() {
  for (kyRenderModel* model : models) {
    if (!abandonedModels) abandonedModels = new std::vector<kyRenderModel*>;
    abandonedModels->push_back(model);
  }
}

int kyRenderModelManagerLocal::NameKey(const char* name) {
  int key = 0;
  for (int i = 0; name[i]; i++) {
    key += kyStr::ToLower(name[i]) * (i + 119);
  }
  return key;
}

void kyRenderModelManagerLocal::CountLoaded() {
  loadedCount++;
  if (insideLevelLoad && loadedCount % 16 == 0) common->SessionLoadingUpdate();
}

void kyRenderModelManagerLocal::Init() {
  if (cmdSystem) {
    const int R = CMDF_RENDERER;
    cmdSystem->AddCommand("listModels", ListModels_f, R, "lists all models");
    cmdSystem->AddCommand("listMedia", ListMedia_f, R, "lists all models");
    cmdSystem->AddCommand("listTexUsage", ListTexUsage_f, R, "lists model texture usage");
    cmdSystem->AddCommand("printModel", PrintModel_f, R, "prints model info", ModelFileCompletion);
    cmdSystem->AddCommand("reloadModels", ReloadModels_f, R | CMDF_CHEAT, "reloads models");
    cmdSystem->AddCommand("touchModel", TouchModel_f, R, "touches a model", ModelFileCompletion);
    cmdSystem->AddCommand("validateModel", ValidateModel_f, R, "validates a model", ModelFileCompletion);
  }
  insideLevelLoad = false;

  auto* box = new kyRenderModelStatic;
  box->InitEmpty("_default");
  box->MakeDefaultModel();
  box->SetLevelLoadReferenced(true);
  defaultModel = box;
  AddModel(box);

  beamModel = new kyRenderModelBeam;
  beamModel->InitEmpty("_beam");
  beamModel->SetLevelLoadReferenced(true);
  AddModel(beamModel);

  spriteModel = new kyRenderModelSprite;
  spriteModel->InitEmpty("_sprite");
  spriteModel->SetLevelLoadReferenced(true);
  AddModel(spriteModel);
}

void kyRenderModelManagerLocal::Shutdown() {
  for (kyRenderModel* model : models) model->PurgeModel();
  for (kyRenderModel* model : models) delete model;
  models.Clear();
  keys.Clear();
  hash.Free();
  defaultModel = beamModel = spriteModel = nullptr;
}

int kyRenderModelManagerLocal::FindIndex(const char* name) const {
  // A bucket holds about one name in 256; the whole sum tells most of them apart before the text.
  const int key = NameKey(name);
  for (int i = hash.First(key & 255); i != -1; i = hash.Next(i)) {
    if (i < models.Num() && keys[i] == key && kyStr::CompareNoCase(models[i]->Name(), name) == 0) return i;
  }
  return -1;
}

kyRenderModel* kyRenderModelManagerLocal::FindOrCreateModel(const char* name, bool createIfNotFound) {
  if (!name || !name[0]) return nullptr;
  kyStr key = name;
  key.ToLower();
  const int index = FindIndex(key.c_str());
  if (index >= 0) {
    kyRenderModel* model = models[index];
    if (model->IsLoaded()) {
      if (insideLevelLoad && !model->IsDataTouched()) model->TouchData();
    } else {
      model->LoadModel();
      CountLoaded();
    }
    if (!insideLevelLoad) model->SetLevelLoadReferenced(true);
    model->SetDataTouched(true);
    return model;
  }

  kyStr extension;
  key.ExtractFileExtension(extension);
  kyRenderModel* model = NewModelForExtension(extension);
  if (model) {
    // A file the reader refuses with an error abandons the load; the half-made model goes with it.
    try {
      model->InitFromFile(name);
    } catch (...) {
      delete model;
      throw;
    }
  } else {
    if (extension.Length() > 0) common->Warning("unknown model type '%s'", key.c_str());
    if (!createIfNotFound) return nullptr;
    auto* box = new kyRenderModelStatic;
    box->InitEmpty(name);
    box->MakeDefaultModel();
    model = box;
  }
  if (!insideLevelLoad) model->SetLevelLoadReferenced(true);
  model->SetDataTouched(true);
  if (!createIfNotFound && model->IsDefaultModel()) {
    delete model;
    return nullptr;
  }
  AddModel(model);
  CountLoaded();
  return model;
}

kyRenderModel* kyRenderModelManagerLocal::FindModel(const char* name) { return FindOrCreateModel(name, true); }

kyRenderModel* kyRenderModelManagerLocal::CheckModel(const char* name) { return FindOrCreateModel(name, false); }

kyRenderModel* kyRenderModelManagerLocal::FindLoadedModel(const char* name) {
  if (!name || !name[0]) return nullptr;
  kyStr key = name;
  key.ToLower();
  const int index = FindIndex(key.c_str());
  return index >= 0 && models[index]->IsLoaded() ? models[index] : nullptr;
}

kyRenderModel* kyRenderModelManagerLocal::AllocModel() { return new kyRenderModelStatic; }

void kyRenderModelManagerLocal::AddModel(kyRenderModel* model) {
  if (!model) return;
  const int key = NameKey(model->Name());
  keys.Append(key);
  hash.Add(key & 255, models.Append(model));
}

void kyRenderModelManagerLocal::RemoveModel(kyRenderModel* model) {
  const int index = models.FindIndex(model);
  if (index < 0) return;
  hash.RemoveIndex(keys[index] & 255, index);
  models.RemoveIndex(index);
  keys.RemoveIndex(index);
  if (model == defaultModel) defaultModel = nullptr;
  if (model == beamModel) beamModel = nullptr;
  if (model == spriteModel) spriteModel = nullptr;
}

void kyRenderModelManagerLocal::FreeModel(kyRenderModel* model) {
  if (renderSystemLocal.MustDefer() && renderSystemLocal.CommandStream().RecordFreeModel(this, model)) return;
  if (!model) return;
  if (!dynamic_cast<kyRenderModelStatic*>(model)) {
    common->Error("kyRenderModelManager::FreeModel: model '%s' is not a static model", model->Name());
  }
  if (model == defaultModel) common->Error("kyRenderModelManager::FreeModel: can't free the default model");
  if (model == beamModel) common->Error("kyRenderModelManager::FreeModel: can't free the beam model");
  if (model == spriteModel) common->Error("kyRenderModelManager::FreeModel: can't free the sprite model");
  R_FreeEntityDefsUsingModel(model);
  delete model;
}

void kyRenderModelManagerLocal::BeginLevelLoad() {
  insideLevelLoad = true;
  loadedCount = 0;
  const bool purgeAll = cvarSystem && cvarSystem->GetCVarBool("com_purgeAll");
  for (kyRenderModel* model : models) {
    if (purgeAll && model->IsReloadable()) {
      R_FreeEntityDefsUsingModel(model);
      model->PurgeModel();
    }
    model->SetDataTouched(false);
  }
  PurgeTriangles();
}

void kyRenderModelManagerLocal::EndLevelLoad() {
  common->Printf("----- kyRenderModelManagerLocal::EndLevelLoad -----\n");
  const int start = Sys_Milliseconds();
  insideLevelLoad = false;
  int purged = 0;
  int kept = 0;
  for (kyRenderModel* model : models) {
    if (!model->IsDataTouched() && !model->IsLevelLoadReferenced() && model->IsLoaded() && model->IsReloadable()) {
      R_FreeEntityDefsUsingModel(model);
      model->PurgeModel();
      purged++;
    } else {
      kept++;
    }
  }
  PurgeTriangles();
  for (kyRenderModel* model : models) {
    if (model->IsDataTouched() && !model->IsLoaded() && model->IsReloadable()) {
      loadedCount++;
      model->LoadModel();
      if (loadedCount % 16 == 0) common->SessionLoadingUpdate();
    }
  }
  const int elapsed = Sys_Milliseconds() - start;
  common->Printf("%5i purged from previous\n", purged);
  common->Printf("%5i kept from previous\n", kept);
  common->Printf("%5i new loaded\n", loadedCount);
  common->Printf("all models loaded in %5.1f seconds\n", elapsed * 0.001);
  common->Printf("---------------------------------------------------\n");
}

void kyRenderModelManagerLocal::ReloadModels(bool forceAll) {
  common->Printf(forceAll ? "Reloading all model files...\n" : "Checking for changed model files...\n");
  R_FreeDerivedData();
  for (int i = 1; i < models.Num(); i++) {
    kyRenderModel* model = models[i];
    if (!model->IsReloadable()) continue;
    if (!forceAll) {
      // A file that no longer exists has no newer version to read: the model stays as it is.
      unsigned int stamp = 0;
      if (!fileSystem || fileSystem->ReadFile(model->Name(), nullptr, &stamp) < 0) continue;
      if (static_cast<unsigned int>(model->Timestamp()) >= stamp) continue;
    }
    common->DPrintf("reloading %s.\n", model->Name());
    model->LoadModel();
  }
  R_ReCreateWorldReferences();
}

void kyRenderModelManagerLocal::FreeModelVertexCaches() {
  for (kyRenderModel* model : models) model->FreeVertexCache();
}

bool kyRenderModelManagerLocal::WriteBinaryModelFile(const char* fileName, const kyRenderModel* model) {
  return R_WriteBinaryModel(fileName, model);
}

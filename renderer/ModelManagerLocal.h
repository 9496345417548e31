// The render model manager: the one registry of every render model, found by name, made by the
// extension of its name, purged and loaded around level loads.
#pragma once

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "renderer/ModelManager.h"

class kyCmdArgs;

class kyRenderModelManagerLocal final : public kyRenderModelManager {
public:
  kyRenderModelManagerLocal();
  // Models still registered at exit (no Shutdown ran) are left to the process: the triangle
  // pools they draw from may be gone already.
  ~kyRenderModelManagerLocal() override;

  void Init() override;
  void Shutdown() override;
  void BeginLevelLoad() override;
  void EndLevelLoad() override;
  kyRenderModel* AllocModel() override;
  void FreeModel(kyRenderModel* model) override;
  kyRenderModel* FindModel(const char* name) override;
  kyRenderModel* CheckModel(const char* name) override;
  kyRenderModel* FindLoadedModel(const char* name) override;
  kyRenderModel* DefaultModel() override { return defaultModel; }
  void AddModel(kyRenderModel* model) override;
  void RemoveModel(kyRenderModel* model) override;
  void ReloadModels(bool forceAll) override;
  void WriteTouchCommands(kyFile* file) override;
  void FreeModelVertexCaches() override;
  bool DumpModelSurfaces(const char* fileName, const kyList<kySurface*>& surfaces,
                         const kyList<kyStr>& materialNames) override;
  bool WriteBinaryModelFile(const char* fileName, const kyRenderModel* model) override;
  bool WriteModelFile(const char* name, const kyRenderModel* model) override;

  // The lookup behind FindModel and CheckModel; without createIfNotFound a new model that would be
  // a default one is not made.
  kyRenderModel* FindOrCreateModel(const char* name, bool createIfNotFound);
  // Position of the model of that name (any case) in the registry, or -1.
  int FindIndex(const char* name) const;
  int NumModels() const { return models.Num(); }
  kyRenderModel* Model(int index) const { return models[index]; }
  bool InsideLevelLoad() const { return insideLevelLoad; }

  // The console commands.
  static void ListModels_f(const kyCmdArgs& args);
  static void ListMedia_f(const kyCmdArgs& args);
  static void ListTexUsage_f(const kyCmdArgs& args);
  static void PrintModel_f(const kyCmdArgs& args);
  static void ReloadModels_f(const kyCmdArgs& args);
  static void TouchModel_f(const kyCmdArgs& args);
  static void ValidateModel_f(const kyCmdArgs& args);

private:
  // The case-insensitive name hash: lower-cased characters times (index + 119); its low 8 bits pick
  // one of the 256 buckets.
  static int NameKey(const char* name);
  // Counts one more model loaded and keeps the loading screen alive every 16th during a load.
  void CountLoaded();

  kyList<kyRenderModel*> models;
  kyList<int32_t> keys;  // the whole name hash of each model, by position
  kyHashIndex hash;
  kyRenderModel* defaultModel = nullptr;
  kyRenderModel* beamModel = nullptr;
  kyRenderModel* spriteModel = nullptr;
  bool insideLevelLoad = false;
  int32_t loadedCount = 0;
};

extern kyRenderModelManagerLocal renderModelManagerLocal;

// True when a file name from outside (a console argument) may be written under the save path;
// warns "<what>: unsafe file name '<name>'" otherwise.
bool R_SafeModelOutputName(const char* what, const char* fileName);

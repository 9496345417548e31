// The render model manager's interface, reached through one global pointer and handed to the game
// module.
#pragma once

#include "renderer/model/RenderModel.h"

class kyFile;

class kyRenderModelManager {
public:
  virtual ~kyRenderModelManager() = default;
  // One "touchModel %s\n" line per model the level uses.
  virtual void WritePrecacheCommands(kyFile* file) = 0;
  // Finds or loads a model by name; one that cannot be loaded comes back as the default model.
  virtual kyRenderModel* FindModel(const char* name) = 0;
  // Bracket a level load: models the level does not look up are purged at its end, the others
  // loaded again when they were purged.
  virtual void BeginLevelLoad() {}
  virtual void EndLevelLoad() {}
  // A new empty static model the caller owns; null from a manager that makes none.
  virtual kyRenderModel* AllocModel() { return nullptr; }
  // Registers a model the caller keeps owning, found by its name until it is removed.
  virtual void AddModel(kyRenderModel* model) { (void)model; }
  virtual void RemoveModel(kyRenderModel* model) { (void)model; }
  // Writes the model's binary cache under that name below the save path; false, with a warning,
  // when it cannot be written.
  virtual bool WriteBinaryModel(const char* fileName, const kyRenderModel* model) {
    (void)fileName, (void)model;
    return false;
  }
  // The model of that name, or null; never loads or makes a default.
  virtual kyRenderModel* CheckModel(const char* name) {
    (void)name;
    return nullptr;
  }
};

extern kyRenderModelManager* renderModelManager;

// The manager frees the models it found by name and the default box gives its geometry back; the
// render system's shutdown calls it before the triangle pools go. A model used again is read again.
void R_PurgeAllModels();

// The render model manager's interface, reached through one global pointer and handed to the game
// module. The operations stand in the order of the interface's table of virtual operations.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/geometry/Surface.h"
#include "corelib/text/Str.h"
#include "renderer/model/RenderModel.h"

class kyFile;

class kyRenderModelManager {
public:
  virtual ~kyRenderModelManager() = default;
  // Registers the model commands and the three built-in models ("_default", "_beam", "_sprite").
  virtual void Init() {}
  // Purges and deletes every registered model, built-ins included.
  virtual void Shutdown() {}
  // Bracket a level load: models the level does not ask for are purged at its end, purged ones
  // it asked for are loaded again.
  virtual void BeginLevelLoad() {}
  virtual void EndLevelLoad() {}
  // A new empty static model, not registered; null from a manager that makes none.
  virtual kyRenderModel* AllocModel() { return nullptr; }
  // Deletes a model (any thread: while the render thread runs the free is replayed there). The
  // caller removes a registered model first. Errors for the built-ins and non-static models.
  virtual void FreeModel(kyRenderModel* model) { (void)model; }
  // Finds, or creates and loads, a model by name; never null for a non-empty name (a file that
  // cannot be read gives a default model registered under that name).
  virtual kyRenderModel* FindModel(const char* name) = 0;
  // As FindModel, but gives null instead of making a new default model.
  virtual kyRenderModel* CheckModel(const char* name) {
    (void)name;
    return nullptr;
  }
  // The registered model of that name when it is loaded; never loads.
  virtual kyRenderModel* FindLoadedModel(const char* name) {
    (void)name;
    return nullptr;
  }
  virtual kyRenderModel* DefaultModel() { return nullptr; }
  // Registers a model under its name; the registry owns it until RemoveModel.
  virtual void AddModel(kyRenderModel* model) { (void)model; }
  // Unregisters the model without deleting it; an unregistered model changes nothing.
  virtual void RemoveModel(kyRenderModel* model) { (void)model; }
  // Loads again every reloadable model (forceAll) or those whose file changed.
  virtual void ReloadModels(bool forceAll) { (void)forceAll; }
  // One "touchModel %s\n" line per reloadable model, to the console and into the file.
  virtual void WriteTouchCommands(kyFile* file) = 0;
  virtual void FreeModelVertexCaches() {}
  // A text dump of the surfaces under the save path; false when it cannot be written.
  virtual bool DumpModelSurfaces(const char* fileName, const kyList<kySurface*>& surfaces,
                                 const kyList<kyStr>& materialNames) {
    (void)fileName, (void)surfaces, (void)materialNames;
    return false;
  }
  // Writes the model's binary cache under that name below the save path; false, with a warning,
  // when it cannot be written.
  virtual bool WriteBinaryModelFile(const char* fileName, const kyRenderModel* model) {
    (void)fileName, (void)model;
    return false;
  }
  // Writes the model as a ".model" text file under the save path; false when it cannot.
  virtual bool WriteModelFile(const char* name, const kyRenderModel* model) {
    (void)name, (void)model;
    return false;
  }
};

extern kyRenderModelManager* renderModelManager;

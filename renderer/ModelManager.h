// The render model manager's interface, reached through one global pointer and handed to the game
// module.
#pragma once

class kyFile;

class kyRenderModelManager {
public:
  virtual ~kyRenderModelManager() = default;
  // One "touchModel %s\n" line per model the level uses.
  virtual void WritePrecacheCommands(kyFile* file) = 0;
};

extern kyRenderModelManager* renderModelManager;

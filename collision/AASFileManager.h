// The navigation file manager handed to the game module: loads and frees navigation files.
#pragma once

#include <cstdint>

class kyAASFile;

class kyAASFileManager {
public:
  virtual ~kyAASFileManager() = default;
  // A loaded file owned by the caller, or null (with the loader's messages) when it does not load.
  virtual kyAASFile* LoadAAS(const char* fileName, uint32_t mapFileCRC) = 0;
  // Frees a file of LoadAAS; null is ignored.
  virtual void FreeAAS(kyAASFile* file) = 0;
};

extern kyAASFileManager* aasFileManager;

// The navigation file manager: makes, loads and frees file objects and keeps nothing itself.
#pragma once

#include "collision/AASFileManager.h"

class kyAASFileManagerLocal : public kyAASFileManager {
public:
  kyAASFile* LoadAAS(const char* fileName, uint32_t mapFileCRC) override;
  void FreeAAS(kyAASFile* file) override;
};

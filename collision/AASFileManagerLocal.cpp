// The one navigation file manager of the program.
#include "collision/AASFileManagerLocal.h"

#include <memory>

#include "collision/AASFileLocal.h"

kyAASFileManagerLocal aasFileManagerLocal;
kyAASFileManager* aasFileManager = &aasFileManagerLocal;

kyAASFile* kyAASFileManagerLocal::LoadAAS(const char* fileName, uint32_t mapFileCRC) {
  // An error raised while loading leaves no object behind either.
  std::unique_ptr<kyAASFileLocal> file(new kyAASFileLocal);
  if (!file->Load(fileName, mapFileCRC)) {
    return nullptr;
  }
  return file.release();
}

void kyAASFileManagerLocal::FreeAAS(kyAASFile* file) { delete file; }

// Fuzz entry for the ".atlas" sheet document reader: the input is the document's file, read into a
// sheet window (document and winding blocks with their property tables), written back and read
// again. No input may read outside its buffer, throw or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"
#include "tools/common/Class.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Module.h"
#include "tools/sheets/SheetWnd.h"

namespace {

// Written files become readable ones, so the written document is read again.
class kyWritableMemoryFileSystem : public kyMemoryFileSystem {
public:
  int WriteFile(const char* relativePath, const void* buffer, int size, const char*) override {
    AddFile(relativePath, std::string(static_cast<const char*>(buffer), static_cast<size_t>(size)));
    return size;
  }
};

kyWritableMemoryFileSystem files;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  static const bool ended = (zuUtility::zuTypeRegistry::Global().EndStaticRegistration(),
                             zuUtility::zuClass::InitTypeTree(), true);
  (void)ended;
  static zuEdKitModule module("fuzz_atlas");
  zuEdKitModuleGuard guard(&module);
  zuToolLib::import.fileSystem = &files;
  files.AddFile("atlas/fuzz.atlas", std::string(reinterpret_cast<const char*>(data), size));
  auto sheet = std::make_unique<CSheetWnd>(nullptr);
  sheet->SetFileName("atlas/fuzz.atlas");
  sheet->Load();
  sheet->SetFileName("atlas/again.atlas");
  if (sheet->Save()) sheet->Load();
  sheet.reset();
  zuToolLib::import.fileSystem = nullptr;
  return 0;
}

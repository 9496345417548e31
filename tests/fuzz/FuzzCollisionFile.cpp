// Fuzz entry for collision files: byte 0 picks the form (even text, odd binary), the rest is the
// file. A file may be refused, with a warning or (text syntax, a polygon without a material) the
// recoverable error; every model of a file that loads is then swept by a few box translations.
#include <cstddef>
#include <cstdint>
#include <string>

#include "collision/CollisionModelManagerLocal.h"
#include "corelib/Lib.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "framework/decls/DeclManager.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

namespace {

kyMemoryFileSystem files;

// Every material name the file asks for is known and solid.
class kyFuzzMaterials : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  kyDecl* FindType(int, const char*, bool) override { return &material; }
  kyTestMaterial material{"textures/fuzz"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  if (size < 1 || size > (1 << 20)) {
    return 0;
  }
  static kyFuzzMaterials materials;
  static kyCollisionModelManagerLocal manager;
  common = &kyTestEnv::common;
  fileSystem = &files;
  declManager = &materials;
  files.Clear();
  const bool binary = data[0] & 1;
  files.AddFile(binary ? "models/fuzz.cmb" : "models/fuzz.cm",
                std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  manager.Init();
  try {
    if (binary) {
      manager.LoadCollisionModelFile_Binary("models/fuzz");
    } else {
      manager.LoadCollisionModelFile("models/fuzz");
    }
  } catch (const kyException&) {
  }
  manager.RegisterThread();
  const kyTraceModel box(kyBounds(kyVec3(-16.0f, -16.0f, 0.0f), kyVec3(16.0f, 16.0f, 72.0f)));
  for (kyCollisionModelLocal* model : manager.GetModels()) {
    const kyVec3 centre = model->bounds.GetCenter();
    const kyVec3 moves[3] = {kyVec3(300.0f, 0.0f, 0.0f), kyVec3(0.0f, -300.0f, 40.0f), kyVec3(0.0f, 0.0f, -400.0f)};
    for (const kyVec3& move : moves) {
      trace_t trace;
      manager.Translation(&trace, centre - move, centre + move, &box, mat3_identity, -1, model, vec3_zero,
                          mat3_identity);
      manager.Translation(&trace, centre - move, centre + move, nullptr, mat3_identity, -1, model, vec3_zero,
                          mat3_identity);
    }
  }
  manager.UnregisterThread();
  manager.Shutdown();
  return 0;
}

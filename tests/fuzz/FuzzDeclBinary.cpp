// Fuzz entry for binary declaration files: the input is the binary form of one source file,
// indexed and parsed against a global token cache of known tokens; the same bytes are also read
// as a token cache file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "framework/decls/manager/DeclBinaryFormat.h"
#include "tests/support/DeclMemoryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyDeclMemoryFiles& files = kyDeclMemoryFiles::Start();
  const std::string input(reinterpret_cast<const char*>(data), size);
  files.AddFile("generated/declb/values/fuzz.valb", input);
  files.FillTokenCache("value a { 1 2.5 \"text\" { nested } } value b { x y z }");
  kyDeclSourceFile* file = declManagerLocal.AddSourceFile("values/fuzz.val");
  kyFile_Memory binary("generated/declb/values/fuzz.valb", input.data(), static_cast<int>(input.size()));
  files.Guard([&] { file->LoadBinary(&binary); });
  files.ParseAll();

  kyFile_Memory cacheFile("globaltokens.cacheb", input.data(), static_cast<int>(input.size()));
  files.Guard([&] {
    kyStr problem;
    int32_t unpacked = 0;
    if (Decl_ReadTokenCacheHeader(&cacheFile, *declManagerLocal.tokenCacheFile, unpacked, problem)) {
      declManagerLocal.tokenCachePendingSize = unpacked;
      declManagerLocal.globalTokenCache.Clear();
      declManagerLocal.GetGlobalTokenCache();
    }
  });
  files.Stop();
  return 0;
}

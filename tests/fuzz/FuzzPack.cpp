// Fuzz entry for packs: no zip directory, entry record or compressed stream may make loading or
// reading a pack read outside its buffers, leak, or end the program. The bytes are written to a
// scratch file, loaded as a pack, and every readable entry is read whole and sought in.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "corelib/Lib.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/Pack.h"
#include "tests/support/TestDoubles.h"

namespace {

std::string ScratchPath() {
  kyTestEnv::BindLibrary();
  return "/tmp/zekt_fuzz_pack_" + std::to_string(getpid()) + ".pk4";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = ScratchPath();
  kyTestEnv::Reset();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    return 0;
  }
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  pakFile_t* pack = LoadPackFile(path.c_str());
  std::remove(path.c_str());
  if (!pack) {
    return 0;
  }
  char buf[4096];
  for (const pakFileEntry_t& entry : pack->entries) {
    if (!entry.readable || pack->Find(entry.name.c_str()) == nullptr) {
      continue;
    }
    kyFile_InZip* file = kyFile_InZip::Open(pack, &entry, entry.name.c_str());
    if (!file) {
      continue;
    }
    while (file->Read(buf, sizeof(buf)) > 0) {
    }
    file->Seek(3, FS_SEEK_END);
    file->Seek(-2, FS_SEEK_CUR);
    file->Read(buf, 7);
    delete file;
  }
  FreePackFile(pack);
  return 0;
}

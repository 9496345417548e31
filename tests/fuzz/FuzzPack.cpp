// Fuzz entry for packs: no zip directory, entry record or compressed stream may make loading or
// reading a pack read outside its buffers, leak, or end the program. Inputs starting with "PK" are
// taken as the pack itself; any other input is a recipe: entries (name, data, stored or
// deflated) that minizip's zip writer turns into a well-formed pack, then a few bytes of it
// overwritten, so the mutations reach the records and streams behind a valid directory. The pack
// is loaded, every readable entry read whole and sought in.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/Pack.h"
#include "tests/support/PackWriter.h"
#include "tests/support/TestDoubles.h"

namespace {

std::string ScratchPath() {
  kyTestEnv::BindLibrary();
  return "/tmp/zekt_fuzz_pack_" + std::to_string(getpid()) + ".pk4";
}

// Recipe: a count of entries, then for each a flag byte (bit 0 deflate), a name length, the name
// and a data length byte with the data; then pairs of (offset, byte) written over the pack.
bool WriteRecipePack(const std::string& path, const uint8_t* data, size_t size) {
  size_t at = 0;
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  std::vector<kyTestPackEntry> entries;
  int count = next() % 8;
  for (int i = 0; i < count; i++) {
    int flags = next();
    int nameLength = next() % 40;
    std::string name;
    for (int c = 0; c < nameLength && at < size; c++) {
      char ch = static_cast<char>(data[at++]);
      name += ch ? ch : 'x';
    }
    if (name.empty()) {
      name = "n" + std::to_string(i);
    }
    int dataLength = next() * ((flags & 2) ? 64 : 1);
    std::string bytes;
    for (int c = 0; c < dataLength; c++) {
      bytes += static_cast<char>(at < size ? data[at++] : c);
    }
    entries.push_back({name, bytes, (flags & 1) != 0});
  }
  if (!WriteTestPack(path, entries)) {
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) {
    return false;
  }
  std::fseek(f, 0, SEEK_END);
  long length = std::ftell(f);
  while (at + 2 < size && length > 0) {
    long offset = (static_cast<long>(data[at]) << 8 | data[at + 1]) % length;
    std::fseek(f, offset, SEEK_SET);
    std::fputc(data[at + 2], f);
    at += 3;
  }
  std::fclose(f);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = ScratchPath();
  kyTestEnv::Reset();
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else if (!WriteRecipePack(path, data, size)) {
    std::remove(path.c_str());
    return 0;
  }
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

// Fuzz entry for the description files of packs ("addon.conf", "pakmeta.conf"): no input may make
// the parser read outside its text, leak, or raise an error. Byte 0 bit 0 set parses "pakmeta.conf".
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/data/Dict.h"
#include "framework/filesystem/PackDescription.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  if (size < 1) {
    return 0;
  }
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  // errors are warnings here: an exception escaping would end the fuzz run as a crash
  pakDescription_t* description = ParsePackDescription(input.c_str(), static_cast<int>(input.size()), data[0] & 1);
  if (description) {
    for (const char* type : {"map", "mapMetaData", ""}) {
      if (const std::vector<kyDict*>* blocks = description->MetaData(type)) {
        for (const kyDict* dict : *blocks) {
          dict->Checksum();
        }
      }
    }
    delete description;
  }
  return 0;
}

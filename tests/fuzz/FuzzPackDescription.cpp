// Fuzz entry for the description files of packs ("addon.conf", "pakmeta.conf", "binary.conf"): no
// input may make the parsers read outside their text, leak, or raise an error. Byte 0: bit 1 set
// parses "binary.conf"; otherwise bit 0 set parses "pakmeta.conf", clear "addon.conf".
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/data/Dict.h"
#include "framework/filesystem/PackDescription.h"
#include "tests/support/TestDoubles.h"

// The parsers read only the text: the library runs on the test doubles' file system.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  kyTestEnv::Reset();
  if (size < 1) {
    return 0;
  }
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  // errors are warnings here: an exception escaping would end the fuzz run as a crash
  if (data[0] & 2) {
    int mask = ParseBinaryConf(input.c_str(), static_cast<int>(input.size()), "binary.conf");
    if (mask < 0 || mask > 63) {
      __builtin_trap();
    }
    return 0;
  }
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

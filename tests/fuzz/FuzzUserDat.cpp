// Fuzz entry for a user's user.dat: any text reads as a name and properties or is refused as
// damaged, without reading past the text or raising an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "tests/support/TestDoubles.h"
#include "zunet/NetUserLocal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  common = &kyTestEnv::common;
  kyTestEnv::Reset();
  // The lexer reads up to a terminating 0; the block ends right behind it.
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, data, size);
  text[size] = '\0';
  kyStr name;
  kyDict properties;
  try {
    if (!zuNetUser_Local::ParseUserDat(text, static_cast<int>(size), "user.dat", name, properties) &&
        properties.GetNumKeyVals() != 0) {
      std::abort();  // a damaged file keeps no properties
    }
  } catch (...) {
    std::abort();
  }
  free(text);
  return 0;
}

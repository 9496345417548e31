// Fuzz entry for Base64 text: decoding any text stays inside the buffer the decoder promises to
// fill, and what is encoded decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/data/Base64.h"
#include "tests/support/TestDoubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  kyTestEnv::Reset();
  if (size > 65536) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  kyBase64 coded;
  coded.SetEncoded(text.c_str());
  // The decoder needs at most 3/4 of the text's characters (rounded up); guard bytes follow.
  const size_t need = (std::strlen(text.c_str()) + 3) / 4 * 3;
  std::vector<unsigned char> out(need + 16, 0xA5);
  const int n = coded.Decode(out.data());
  if (n < 0 || static_cast<size_t>(n) > need) {
    abort();
  }
  for (size_t i = need; i < out.size(); i++) {
    if (out[i] != 0xA5) {
      abort();
    }
  }
  kyStr asText;
  coded.Decode(asText);

  kyBase64 again;
  again.Encode(data, static_cast<int>(size));
  std::vector<unsigned char> back(size + 16);
  if (again.Decode(back.data()) != static_cast<int>(size) || (size && std::memcmp(back.data(), data, size) != 0)) {
    abort();
  }
  return 0;
}

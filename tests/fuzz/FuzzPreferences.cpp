// Fuzz entry for a tool's preferences file reader: no input may make it read outside its buffer,
// and whatever it accepts must write back to a text it reads again to the same dictionaries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/TestDoubles.h"
#include "tools/edkit/PreferenceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  // An exact copy: the reader must stop at the length, not at a terminator.
  const std::string input(reinterpret_cast<const char*>(data), size);
  zuPreferences::dictionaries_t read;
  std::string error;
  if (!zuPreferences::ParsePreferenceText(input.data(), static_cast<int>(input.size()), read, error)) {
    if (!read.empty() || error.empty()) std::abort();
    return 0;
  }
  std::vector<std::string> dropped;
  const std::string written = zuPreferences::WritePreferenceText(read, &dropped);
  zuPreferences::dictionaries_t again;
  if (!zuPreferences::ParsePreferenceText(written.data(), static_cast<int>(written.size()), again, error)) std::abort();
  // Every dictionary with a name a declaration carries comes back pair for pair, less the pairs
  // the writer named as not carried.
  size_t next = 0;
  for (const auto& d : read) {
    if (!zuPreferences::IsPreferenceName(d.first.c_str())) continue;
    if (next >= again.size() || again[next].first != d.first) std::abort();
    const kyDict& back = again[next++].second;
    int carried = 0;
    for (int i = 0; i < d.second.GetNumKeyVals(); i++) {
      const kyKeyValue* kv = d.second.GetKeyVal(i);
      const std::string named = d.first + "/" + kv->GetKey().c_str();
      if (std::find(dropped.begin(), dropped.end(), named) != dropped.end()) continue;
      carried++;
      if (std::strcmp(back.GetString(kv->GetKey().c_str()), kv->GetValue().c_str()) != 0) std::abort();
    }
    if (back.GetNumKeyVals() != carried) std::abort();
  }
  if (next != again.size()) std::abort();
  return 0;
}

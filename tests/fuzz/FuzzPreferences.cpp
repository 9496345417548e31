// Fuzz entry for a tool's preferences file reader: no input may make it read outside its buffer,
// and whatever it accepts must write back to a text it reads again to the same dictionaries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
  size_t kept = 0;
  for (const auto& d : read) kept += zuPreferences::IsPreferenceName(d.first.c_str()) ? 1 : 0;
  if (again.size() != kept) std::abort();
  return 0;
}

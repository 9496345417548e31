// Fuzz entry for kyStr's text transforms and tests, which read text from data files and the console:
// none may read or write past its text or buffer, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/memory/Heap.h"
#include "corelib/text/Str.h"
#include "tests/support/TestDoubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  kyTestEnv::Reset();
  // The first zero byte splits the input into a filter and a name.
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\0');
  std::string text = input.substr(0, split);
  std::string second = split == std::string::npos ? std::string() : input.substr(split + 1);
  second = second.substr(0, second.find('\0'));

  kyStr::MatchesFilter(text.c_str(), second.c_str(), false);
  kyStr::MatchesFilter(text.c_str(), second.c_str(), true);
  kyStr::IsValidEmailAddress(text.c_str());
  kyStr::IsNumeric(text.c_str());
  kyStr::UnquoteAndUnescape(kyStr::QuoteAndEscape(text.c_str()));
  kyStr::UnquoteAndUnescape(text.c_str());
  kyStr::LengthWithoutColors(text.c_str());
  kyStr::CompareNoCaseNoColor(text.c_str(), second.c_str());
  kyStr::ComparePath(text.c_str(), second.c_str());
  kyStr::FileNameHash(text.c_str(), 1024);
  char out[64];
  kyStr::NewlinesToCRLF(text.c_str(), out, sizeof(out));
  unsigned char bytes[32];
  kyStr::HexToBytes(text.c_str(), bytes, static_cast<int>(text.size() / 2 < sizeof(bytes) ? text.size() / 2 : sizeof(bytes)));

  kyStr s(text.c_str());
  StripCommentsFromString(s);
  kyStr t(text.c_str());
  t.ReindentBraces();
  t.StripLineTabs();
  kyStr u(text.c_str());
  u.ResolveParentFolders();
  u.StripRedundantColors();
  u.RemoveColors();
  u.Replace(second.empty() ? "a" : second.c_str(), "xy");
  kyStr v(text.c_str());
  v.StripFileExtension();
  v.AppendPath(second.c_str());
  kyStr ext, name, base;
  v.ExtractFileExtension(ext);
  v.ExtractFileName(name);
  v.ExtractFileBase(base);
  char clean[256];
  kyStr::Copynz(clean, text.c_str(), sizeof(clean));
  kyStr::CleanFilename(clean);
  return 0;
}

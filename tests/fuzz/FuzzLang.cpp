// Fuzz entry for language files: UTF-8 decoding, the wide lexer and the table. No input may make
// them read outside their buffers. The whole input is one ".lang" file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/text/LangDict.h"
#include "corelib/text/UTF8.h"
#include "corelib/text/WLexer.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  files.Clear();
  files.AddFile("fuzz.lang", std::string(reinterpret_cast<const char*>(data), size));
  try {
    kyLangDict dict;
    dict.Load("fuzz.lang");
    for (int i = 0; i < dict.GetNumKeyVals(); i++) {
      dict.GetString(dict.GetKeyVal(i)->key.c_str());
    }
    dict.AddString(L"new text");
    dict.GetNextId();

    // The stopping decoder and the raw-brace skipper over the same bytes.
    kyUTF8Buffer utf8(data, static_cast<int>(size));
    std::wstring wide(static_cast<size_t>(utf8.DecodedLength()) + 1, L'\0');
    int n = utf8.DecodeToWide(&wide[0]);
    kyWLexer lexer(wide.c_str(), n, "fuzz.lang");
    lexer.SkipBracedSectionExact(false);
  } catch (const kyException&) {
    // a reported error ends the reading
  }
  return 0;
}

// Fuzz entry for localized-string declarations: the identifier (up to the first NUL) is looked up
// in a language table loaded from the rest; the declaration parses and formats whatever it finds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/text/LangDict.h"
#include "framework/decls/manager/DeclLocal.h"
#include "framework/decls/types/DeclLocStr.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  files.Clear();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string identifier = input.substr(0, cut);
  files.AddFile("strings/fuzz.lang", cut == std::string::npos ? std::string() : input.substr(cut + 1));
  kyLangDict dict;
  dict.Load("strings/fuzz.lang", false);
  zuDeclLocStr::SetLanguageDict(&dict);
  kyDeclLocal record;
  record.name = "fuzz";
  zuDeclLocStr* decl = new zuDeclLocStr(identifier.c_str());
  decl->base = &record;
  record.self = decl;
  record.SetText("locString fuzz { }");
  record.ParseLocal();
  kyWStr text;
  decl->Format(text, 0);
  decl->Format(text, -1);
  zuDeclLocStr::SetLanguageDict(nullptr);
  return 0;
}

// Fuzz entry for localized-string declarations: the declaration's text (up to the first NUL) is
// parsed over a language table loaded from the rest, then formatted with none to eleven arguments.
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

// The recording common with the input's language table.
struct LanguageCommon : kyRecordingCommon {
  kyLangDict* GetLanguageDict() override { return &dict; }
  kyLangDict dict;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  files.Clear();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  files.AddFile("strings/fuzz.lang", cut == std::string::npos ? std::string() : input.substr(cut + 1));
  LanguageCommon language;
  language.dict.Load("strings/fuzz.lang", false);
  kyCommon* saved = common;
  common = &language;
  kyLib::common = &language;
  {
    kyDeclLocal record;
    record.name = "fuzz";
    zuDeclLocStr* decl = new zuDeclLocStr();
    decl->base = &record;
    record.self = decl;
    record.SetText(("locString fuzz " + input.substr(0, cut)).c_str());
    try {
      record.ParseLocal();
    } catch (const kyException&) {
    }
    kyList<kyWStr> args;
    kyWStr text;
    for (int n = 0; n <= 11; n++) {
      decl->Format(text, args);
      args.Append(kyWStr(n % 2 ? L"%1" : L"x"));
    }
  }
  common = saved;
  kyLib::common = saved;
  return 0;
}

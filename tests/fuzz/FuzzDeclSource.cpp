// Fuzz entry for declaration source files: the input is one declaration file of the "values"
// folder; it is cut into declarations, every declaration is parsed (templates of a fixed file
// expand), the file is read again and a declaration saved back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "tests/support/DeclMemoryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyDeclMemoryFiles& files = kyDeclMemoryFiles::Start();
  files.AddFile("templates/fuzz.template",
                "template pair { parameters < a, b = 2 > text { a b } commands { if ( a == \"x\" ) { append { c } } } }\n");
  files.AddFile("values/fuzz.val", std::string(reinterpret_cast<const char*>(data), size));
  files.LoadAndParse("templates/fuzz.template");
  kyDeclSourceFile* file = files.LoadAndParse("values/fuzz.val");
  if (file) {
    files.Guard([&] { file->Load(); });
    if (file->firstDecl) {
      files.Guard([&] {
        file->firstDecl->SetText("value saved { 1 }");
        file->firstDecl->ReplaceSourceFileText();
      });
    }
  }
  files.Stop();
  return 0;
}

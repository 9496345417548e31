// The dictionary's file forms: the binary pair list and the indented braced text. Kept apart from
// the rest of the dictionary so that programs without a file system link without it.
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"

namespace {
constexpr int MAX_FILE_STRING = 1024;

// A text that reads back unchanged between double quotes: no quote or line break of its own, and no
// backslash at its end, which a reader that resolves escapes would take to escape the closing quote.
bool SafeInQuotes(const kyPoolStr* s) {
  const char* text = s->c_str();
  if (std::strpbrk(text, "\"\r\n")) {
    return false;
  }
  return s->Length() == 0 || text[s->Length() - 1] != '\\';
}
}  // namespace

bool kyDict::WriteToTextFile(kyFile* file, bool indentFirstLine) const {
  zuTextUtilities* writer = zuTextUtilities::GetInstance();
  // A file that nobody had indented before is finished with at the end of the block: its entry is
  // dropped then, so a file object made later at the same address starts afresh.
  bool wasRegistered = writer->IsRegistered(file);
  writer->Write(file, "{\n", indentFirstLine);
  writer->Indent(file);
  bool allWritten = true;
  kyStr line;
  for (int i = 0; i < pairs.Num(); i++) {
    const char* key = pairs[i].key->c_str();
    const char* value = pairs[i].value->c_str();
    if (!SafeInQuotes(pairs[i].key) || !SafeInQuotes(pairs[i].value)) {
      kyLib::Warning("kyDict::WriteToTextFile: '%s' holds a quote, a line break or a closing backslash and is not written",
                     key);
      allWritten = false;
      continue;
    }
    line = "\"";
    line += key;
    line += "\"\t\"";
    line += value;
    line += "\"\n";
    writer->Write(file, line.c_str(), true);
  }
  writer->Unindent(file);
  writer->Write(file, "}\n", true);
  if (!wasRegistered && writer->GetIndentLevel(file) == 0) {
    writer->ForgetFile(file);
  }
  return allWritten;
}

void kyDict::WriteToFileHandle(kyFile* file) const {
  file->WriteInt(pairs.Num());
  for (int i = 0; i < pairs.Num(); i++) {
    const kyPoolStr* texts[2] = {pairs[i].key, pairs[i].value};
    for (const kyPoolStr* s : texts) {
      if (s->Length() >= MAX_FILE_STRING - 1) {
        kyLib::Error("kyDict::WriteToFileHandle: bad string");
      }
      file->Write(s->c_str(), s->Length() + 1);
    }
  }
}

namespace {

// One zero-terminated string of at most 1023 characters; the end of the file inside it is an error.
void ReadFileString(kyFile* file, char (&buffer)[MAX_FILE_STRING]) {
  for (int i = 0; i < MAX_FILE_STRING; i++) {
    if (file->Read(&buffer[i], 1) != 1) {
      kyLib::Error("kyDict::ReadFromFileHandle: unexpected end of file in '%s'", file->GetName());
    }
    if (buffer[i] == 0) {
      return;
    }
  }
  kyLib::Error("kyDict::ReadFromFileHandle: bad string");
}

}  // namespace

void kyDict::ReadFromFileHandle(kyFile* file) {
  Clear();
  int count = 0;
  file->ReadInt(count);
  char key[MAX_FILE_STRING];
  char value[MAX_FILE_STRING];
  for (int i = 0; i < count; i++) {
    ReadFileString(file, key);
    ReadFileString(file, value);
    Set(key, value);
  }
}


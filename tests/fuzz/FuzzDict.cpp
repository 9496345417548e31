// Fuzz entry for the dictionary's text syntax and binary file form: no input may make them read
// outside their buffers. The first byte chooses the form and the lexer flags; the rest is the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Parser.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  if (size < 1) {
    return 0;
  }
  const uint8_t mode = data[0];
  // Scripts are read up to their terminator, so the input is copied into a terminated buffer.
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* text = input.c_str();
  const int length = static_cast<int>(input.size());
  kyDict dict;
  try {
    if (mode & 1) {
      kyFile_Memory file("fuzz.bin", text, length);
      dict.ReadFromFileHandle(&file);
    } else {
      int flags = LEXER_SOFT_ERRORS | ((mode & 2) ? LEXER_SEPARATE_STRINGS : 0) | ((mode & 4) ? LEXER_RAW_BACKSLASHES : 0);
      if (mode & 8) {
        kyParser parser(text, length, "fuzz.txt", flags);
        dict.Parse(parser);
      } else {
        kyLexer lexer(text, length, "fuzz.txt", flags);
        dict.Parse(lexer);
      }
    }
  } catch (const kyException&) {
    // a reported error ends the reading; the dictionary must still be whole
  }
  // Whatever was read must write and read back without trouble.
  dict.Checksum();
  kyFile_Memory out("out.txt");
  dict.WriteToTextFile(&out, true);
  kyDict copy(dict);
  copy.Delete("a");
  return 0;
}

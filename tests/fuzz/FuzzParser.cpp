// Fuzz entry for the precompiler: includes, directives, defines, conditions and expressions over
// arbitrary text. The first two bytes choose the lexer flags; the script can include itself and a
// second file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/parse/Parser.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

// Shared by all inputs: other.txt is added once, while self.txt is added again with each input's
// text.
kyMemoryFileSystem files;

bool Bind() {
  kyTestEnv::BindLibrary(&files);
  files.AddFile("other.txt", "#define OTHER(a, b) a ## b\n#if defined(OTHER)\nother\n#endif\n$evalint(3 * 4)");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initializer runs Bind on the first input only; later inputs reuse the binding.
  static bool bound = Bind();
  (void)bound;
  kyTestEnv::Reset();
  if (size < 2) {
    return 0;
  }
  // Low byte first: bytes 0x34 0x12 give 0x1234. The same bytes also steer the calls below, so
  // flags and call pattern vary together.
  int flags = (data[0] | (data[1] << 8)) & 0xFFFF;
  flags |= LEXER_SOFT_ERRORS;
  std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  files.AddFile("self.txt", text);

  try {
    kyParser parser(flags);
    parser.LoadMemory(text.c_str(), static_cast<int>(text.size()), "self.txt");
    if (data[0] & 1) {
      parser.RegisterBuiltins();
    }
    parser.PushDependencies();
    kyToken token;
    kyStr s;
    float m[4];
    // a bounded number of reads: defines may legitimately expand to very long outputs
    for (int i = 0; i < 20000; i++) {
      bool ok;
      // A second byte below 0x10 makes every pass a plain token read; from 0x10 up, passes cycle
      // through the seven cases, with i = 0, 7, 14 reading a token.
      switch ((data[1] >> 4) ? (i % 7) : 0) {
        case 1: ok = parser.ParseBracedSection(s, 1)[0] != '\0'; break;
        case 2: ok = parser.Parse2DMatrix(2, 2, m); break;
        case 3: parser.ParseInt(); ok = parser.IsLoaded(); break;
        case 4: ok = parser.SkipBracedSection(); break;
        case 5: ok = parser.ParseRestOfLine(s)[0] != '\0'; break;
        case 6: ok = parser.CheckTokenString("{"); break;
        default: ok = parser.ReadToken(&token); break;
      }
      // A failed case alone does not end the loop, as a missing brace says nothing about the end
      // of the text. The fallback token read moves past it, and only its failure stops the
      // reading.
      if (!ok && !parser.ReadToken(&token)) {
        break;
      }
    }
    int index = parser.PeekDependencies();
    while (parser.GetNextDependency(index)) {
    }
    parser.PopDependencies();

    // The first parser has already consumed text, so a fresh one writes the binary form, without
    // the builtins.
    kyParser binary(flags);
    binary.LoadMemory(text.c_str(), static_cast<int>(text.size()), "self.txt");
    kyFile_Memory out("bin");
    if (binary.WriteBinary(&out)) {
      kyParser back(flags);
      back.LoadMemoryBinary(reinterpret_cast<const uint8_t*>(out.GetDataPtr()), out.Length(), "bin");
      for (int i = 0; i < 20000 && back.ReadToken(&token); i++) {
      }
    }
  } catch (kyException&) {
  } catch (kyTestFatalError&) {
  }
  return 0;
}

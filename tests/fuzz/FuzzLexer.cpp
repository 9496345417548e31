// Fuzz entry for the lexer, its reading helpers, command arguments and binary token streams: no
// input may make them read or write outside their buffers. The first three bytes choose the
// lexer flags; the rest is the script, and is also read as a "LEXB01" stream.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/parse/Lexer.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

bool Bind() {
  kyTestEnv::BindLibrary(&files);
  kyTestEnv::cvars.Set("name", "value");
  return true;
}

void ReadAll(kyLexer& lex, kyLexerBinary* binary) {
  kyToken token;
  for (int i = 0; i < 200000 && lex.ReadToken(&token); i++) {
    token.GetDoubleValue();
    token.GetUnsignedIntValue();
    if (binary) {
      binary->AddToken(token);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool bound = Bind();
  (void)bound;
  kyTestEnv::Reset();
  if (size < 3) {
    return 0;
  }
  // errors come back as warnings so that every path returns to the caller
  int flags = (data[0] | (data[1] << 8) | (data[2] << 16)) & 0x1FFFF;
  flags |= LEXER_SOFT_ERRORS;
  std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

  try {
    kyLexerBinary binary;
    {
      kyLexer lex(text.c_str(), static_cast<int>(text.size()), "fuzz", flags);
      ReadAll(lex, &binary);
    }
    kyFile_Memory out("stream");
    binary.Write(&out);
    kyLexer back;
    back.LoadMemoryBinary(reinterpret_cast<const uint8_t*>(out.GetDataPtr()), out.Length(), "stream");
    ReadAll(back, nullptr);

    // the raw input as a binary stream
    kyLexer raw;
    raw.LoadMemoryBinary(data + 3, static_cast<int>(size - 3), "raw");
    ReadAll(raw, nullptr);

    kyLexer helpers(text.c_str(), static_cast<int>(text.size()), "fuzz", flags);
    kyStr s;
    float m[9];
    bool error;
    helpers.ParseBracedSection(s, data[0] & 3 ? 1 : -1, (data[0] & 4) != 0);
    helpers.Parse2DMatrix(3, 3, m);
    helpers.ParseFloat(&error);
    helpers.ParseInt();
    helpers.ReadRestOfLine(s);
    helpers.ParseBracedSectionExact(s, data[1] & 1 ? 0 : -1, (data[1] & 2) != 0);
    helpers.SkipBracedSectionExact(-1, false);
    helpers.ReadLine(s);
    kyStr ws;
    helpers.GetNextWhiteSpace(ws, (data[1] & 4) != 0);
    helpers.SkipUntilString("}");

    kyCmdArgs args;
    args.TokenizeString(text.c_str(), (data[0] & 8) != 0, (data[0] & 16) != 0);
    args.JoinArgs(0, -1, true);
    kyCmdArgs copy(args);
    copy.AppendArg(text.c_str());
  } catch (kyException&) {
  } catch (kyTestFatalError&) {
  }
  return 0;
}

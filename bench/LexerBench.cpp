// Lexer throughput on generated multi-megabyte declaration-style texts, read as text and from
// their binary token form: one where every declaration has names of its own, and one where names
// and values repeat as they do across real material and entity files. The reference of the text read is the standard library's whitespace
// split of the same text; the reference of the binary read is the text read, so its ratio is
// the speed-up of the binary form.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

constexpr int DECL_FLAGS = LEXER_SEPARATE_STRINGS | LEXER_RAW_BACKSLASHES | LEXER_PATH_NAMES | LEXER_ANY_LENGTH_LITERALS |
                           LEXER_BACKSLASH_JOIN | LEXER_BLOCK_STRINGS;

kyMemoryFileSystem files;

struct Corpus {
  std::string text;
  std::string binaryForm;
  int tokenCount = 0;
};
Corpus unique, repeated;

// About 4 MB of material and entity declarations with names, paths, numbers, strings and braces;
// with names > 0 the declaration numbers cycle through that many values.
std::string MakeDeclarations(int names) {
  std::string out;
  char buf[1024];
  for (int n = 0; out.size() < 4 * 1024 * 1024; n++) {
    int i = names > 0 ? n % names : n;
    std::snprintf(buf, sizeof(buf),
                  "// material %d\n"
                  "material textures/base/wall_%d\n"
                  "{\n"
                  "\tqer_editorimage textures/base/wall_%d_ed.tga\n"
                  "\tdiffusemap \"textures/base/wall_%d_d.tga\"\n"
                  "\t{ blend add map _white rgb %d.5 alphaTest 0.25 }\n"
                  "\tparm3 1.5, -2, 0x1F /* tint */\n"
                  "\tsort %d translucent\n"
                  "}\n\n"
                  "entityDef monster_%d {\n"
                  "\t\"inherit\" \"monster_base\"\n"
                  "\t\"health\" \"%d\"\n"
                  "\t\"origin\" \"%d %d %d\"\n"
                  "}\n\n",
                  i, i, i, i, i % 10, i % 7, i, 100 + i % 50, i % 1024, i % 512, i % 256);
    out += buf;
  }
  return out;
}

void MakeCorpus(Corpus& c, int names) {
  c.text = MakeDeclarations(names);
  kyLexer lex(c.text.c_str(), static_cast<int>(c.text.size()), "decls", DECL_FLAGS);
  kyLexerBinary binary;
  kyToken token;
  while (lex.ReadToken(&token)) {
    binary.AddToken(token);
    c.tokenCount++;
  }
  kyFile_Memory out("decls.bin");
  binary.Write(&out);
  c.binaryForm.assign(out.GetDataPtr(), out.Length());
}

void Setup() {
  kyLib::sys = &kyTestEnv::sys;
  kyLib::common = &kyTestEnv::common;
  kyLib::cvarSystem = &kyTestEnv::cvars;
  kyLib::fileSystem = &files;
  kyLib::Init();
  MakeCorpus(unique, 0);
  MakeCorpus(repeated, 200);
}

void BM_LexerText_ky(benchmark::State& state, const Corpus* c) {
  const std::string& declText = c->text;
  const int tokenCount = c->tokenCount;
  for (auto _ : state) {
    kyLexer lex(declText.c_str(), static_cast<int>(declText.size()), "decls", DECL_FLAGS);
    kyToken token;
    int n = 0;
    while (lex.ReadToken(&token)) {
      n++;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * tokenCount);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(declText.size()));
}

void BM_LexerText_ref(benchmark::State& state, const Corpus* c) {
  const std::string& declText = c->text;
  const int tokenCount = c->tokenCount;
  for (auto _ : state) {
    std::istringstream in(declText);
    std::string word;
    int n = 0;
    while (in >> word) {
      n++;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * tokenCount);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(declText.size()));
}

void BM_LexerBinary_ky(benchmark::State& state, const Corpus* c) {
  const std::string& binaryForm = c->binaryForm;
  const int tokenCount = c->tokenCount;
  for (auto _ : state) {
    kyLexer lex;
    lex.LoadMemoryBinary(reinterpret_cast<const uint8_t*>(binaryForm.data()), static_cast<int>(binaryForm.size()), "decls.bin");
    kyToken token;
    int n = 0;
    while (lex.ReadToken(&token)) {
      n++;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * tokenCount);
}

}  // namespace

int main(int argc, char** argv) {
  Setup();
  for (const Corpus* c : {&unique, &repeated}) {
    std::fprintf(stderr, "declarations (%s names): %zu bytes, %d tokens, binary form %zu bytes\n", c == &unique ? "unique" : "repeated",
                 c->text.size(), c->tokenCount, c->binaryForm.size());
  }
  benchmark::RegisterBenchmark("LexerText/ky", BM_LexerText_ky, &unique)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LexerText/ref", BM_LexerText_ref, &unique)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LexerBinary/ky", BM_LexerBinary_ky, &unique)->Unit(benchmark::kMillisecond);
  // the text read again under the binary pair's name: ratio = text time / binary time
  benchmark::RegisterBenchmark("LexerBinary/ref", BM_LexerText_ky, &unique)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LexerBinaryRepeatedNames/ky", BM_LexerBinary_ky, &repeated)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LexerBinaryRepeatedNames/ref", BM_LexerText_ky, &repeated)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Declarations parsed on first use from their text and from their binary form (Huffman-packed
// token streams over the global token cache): 10 000 declarations in 10 files, per declaration.
// The text path is the reference: ratio = text time / binary time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "framework/decls/manager/DeclBinaryFormat.h"
#include "tests/support/DeclMemoryFiles.h"

namespace {

// Times loading and parsing of generated declarations through the global declManagerLocal, with
// the source text held in an in-memory file table. Files() builds the ten-file set once; a run
// then restarts the manager on it, chooses text or binary through a cvar, loads the source files
// and parses the records. ParseAll times repeated parsing alone, while LoadAndParseAll also times
// the restart and the load. The benchmarks that vary in size add one file of their own to the same
// table and have a plain lexer or strtof loop beside them. Manager, cvars and file table are
// shared, so each run ends with Stop() before another restarts them.
constexpr int FILES = 10;
constexpr int PER_FILE = 1000;

std::string FileName(int f) { return "values/set" + std::to_string(f) + ".val"; }

// A declaration of the size and shape of a small material: keywords, numbers, strings, blocks.
std::string DeclText(int n) {
  std::string i = std::to_string(n);
  return "// surface " + i + "\nvalue textures/set/surface_" + i +
         " {\n  qer_editorimage \"textures/set/surface_" + i + "_d.tga\"\n  surfaceType \"metal\"\n"
         "  sort 2.5 translucent\n  {\n    blend diffusemap\n    map \"textures/set/surface_" + i +
         "_d.tga\"\n    rgb 0.75 scale 1 1\n  }\n  {\n    blend bumpmap\n    map \"textures/set/surface_" + i +
         "_local.tga\"\n  }\n}\n";
}

// Builds the shared set on the first call and returns the same object afterwards. It is handed
// over stopped, so a caller restarts it before loading anything.
kyDeclMemoryFiles& Files() {
  static kyDeclMemoryFiles& files = [] () -> kyDeclMemoryFiles& {
    kyDeclMemoryFiles& f = kyDeclMemoryFiles::Start();
    for (int file = 0; file < FILES; file++) {
      std::string text;
      for (int d = 0; d < PER_FILE; d++) {
        // Numbers run on across the files, which keeps every declaration name distinct: file 3, d
        // 7 gives surface_3007.
        text += DeclText(file * PER_FILE + d);
      }
      f.AddFile(FileName(file), text);
    }
    // One writing run leaves the binary files and the token cache in the file table.
    kyTestEnv::cvars.Set("com_writeBinaryDecls", "1");
    for (int file = 0; file < FILES; file++) {
      f.LoadAndParse(FileName(file).c_str());
    }
    // Comes after all ten files are parsed and while com_writeBinaryDecls is still 1; the cvar
    // then goes back to 0 so that the timed runs do not write.
    declManagerLocal.WriteBinaryDecls();
    kyTestEnv::cvars.Set("com_writeBinaryDecls", "0");
    f.Stop();
    return f;
  }();
  return files;
}

// Loads the ten files, from text or (with the token cache read first) from their binary form.
void LoadAll(bool binary) {
  // Files() is evaluated before Restart, so the very first call completes the writing run before
  // the manager starts again.
  kyDeclMemoryFiles& files = kyDeclMemoryFiles::Restart(Files());
  // Set before any source file is added, so that one choice holds for all ten.
  kyTestEnv::cvars.Set("com_useBinaryDecls", binary ? "1" : "0");
  if (binary) {
    kyFile* cache = files.OpenFileReadDefault(DECL_TOKEN_CACHE_FILE, true, nullptr, true);
    kyStr problem;
    int32_t unpacked = 0;
    // A cache that cannot be opened or whose header is refused is passed over without an error
    // here; ParseAll checks afterwards which source the declarations got.
    if (cache && Decl_ReadTokenCacheHeader(cache, *declManagerLocal.tokenCacheFile, unpacked, problem)) {
      declManagerLocal.tokenCachePendingSize = unpacked;
      declManagerLocal.GetGlobalTokenCache();
    }
    // Deleting a null pointer does nothing, so a failed open needs no branch of its own.
    delete cache;
  }
  for (int file = 0; file < FILES; file++) {
    declManagerLocal.AddSourceFile(FileName(file).c_str())->Load();
  }
}

// Loads once off the clock, then parses the same records again in every iteration, so file reading
// and record creation stay out of the figure.
void ParseAll(benchmark::State& state, bool binary) {
  LoadAll(binary);
  const int type = declManagerLocal.GetNumDeclTypes() - 1;
  kyDeclTypeEntry& entry = *declManagerLocal.types[type];
  // The count is tested first, so decls[0] is read only when all 10 000 records exist. The first
  // record's source stands for the rest.
  if (entry.decls.Num() != FILES * PER_FILE || entry.decls[0]->HasBinarySource() != binary) {
    state.SkipWithError("the declarations did not load as asked");
  }
  for (auto _ : state) {
    for (kyDeclLocal* decl : entry.decls) {
      // Drops the previous result so that each pass repeats the work of a first parse.
      decl->Invalidate();
      decl->ParseLocal();
    }
  }
  // Samples only the last record, index 9999.
  if (entry.decls[FILES * PER_FILE - 1]->GetState() != DS_PARSED) {
    state.SkipWithError("a declaration did not parse");
  }
  // Counts declarations, not passes: 3 iterations report 30 000 items.
  state.SetItemsProcessed(state.iterations() * FILES * PER_FILE);
  Files().Stop();
}

// Repeats the whole cycle in each iteration: the restart, the token cache for the binary form, the
// load and one parse of each record.
void LoadAndParseAll(benchmark::State& state, bool binary) {
  for (auto _ : state) {
    LoadAll(binary);
    const int type = declManagerLocal.GetNumDeclTypes() - 1;
    for (kyDeclLocal* decl : declManagerLocal.types[type]->decls) {
      decl->ParseLocal();
    }
    // The shutdown has to happen before the next restart but is no part of loading, so the clock
    // is halted around it.
    state.PauseTiming();
    Files().Stop();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * FILES * PER_FILE);
}

// One file of n declarations loaded and parsed from text, per declaration; the reference lexes the
// same text once with the plain lexer. A ratio that stays level from 1 000 to 50 000 declarations
// shows loading linear in their count.
std::string SizedFileName(int n) { return "values/sized" + std::to_string(n) + ".val"; }

// Keeps one text per size, shared by the loading benchmark and its lexer reference. Map entries do
// not move when others are inserted, so a returned reference stays valid.
const std::string& SizedText(int n) {
  static std::map<int, std::string> texts;
  std::string& text = texts[n];
  if (text.empty()) {
    for (int d = 0; d < n; d++) {
      text += DeclText(d);
    }
  }
  return text;
}

void LoadSized_Text(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  kyDeclMemoryFiles& files = Files();
  files.AddFile(SizedFileName(n), SizedText(n));
  for (auto _ : state) {
    kyDeclMemoryFiles::Restart(files);
    kyTestEnv::cvars.Set("com_useBinaryDecls", "0");
    declManagerLocal.AddSourceFile(SizedFileName(n).c_str())->Load();
    const int type = declManagerLocal.GetNumDeclTypes() - 1;
    for (kyDeclLocal* decl : declManagerLocal.types[type]->decls) {
      decl->ParseLocal();
    }
    state.PauseTiming();
    // Checked with the clock paused. Only the sized file was added since the restart, so the count
    // must be exactly n.
    if (declManagerLocal.types[type]->decls.Num() != n) {
      state.SkipWithError("the declarations did not load");
    }
    files.Stop();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void LexSized(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& text = SizedText(n);
  for (auto _ : state) {
    kyLexer lexer(DECL_LEXER_FLAGS);
    lexer.LoadMemory(text.c_str(), static_cast<int>(text.size()), "sized");
    kyToken token;
    int tokens = 0;
    while (lexer.ReadToken(&token)) {
      tokens++;
    }
    // Keeps the token count observable, so the compiler cannot drop it as unused.
    benchmark::DoNotOptimize(tokens);
  }
  // Divides by declarations, not tokens, to match the unit of LoadSized_Text.
  state.SetItemsProcessed(state.iterations() * n);
}

// A table of n values parsed, per value; the reference reads the same numbers with strtof. A level
// ratio from 10 000 to 1 000 000 values shows the parse linear in the table's length.
const std::string& TableText(int n) {
  static std::map<int, std::string> texts;
  std::string& text = texts[n];
  if (text.empty()) {
    text = "table big { { ";
    for (int i = 0; i < n; i++) {
      // Values wrap at 1000, so no number exceeds three digits and the text grows evenly with n.
      // For n = 3 the result is "table big { { 0, 1, 2 } }".
      text += std::to_string(i % 1000) + (i + 1 < n ? ", " : " } }\n");
    }
  }
  return text;
}

void ParseTable(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  kyDeclMemoryFiles& files = Files();
  const std::string name = "values/table" + std::to_string(n) + ".val";
  files.AddFile(name, TableText(n));
  // Restart and load happen once, ahead of the loop; only the parse of the table is timed.
  kyDeclMemoryFiles::Restart(files);
  kyTestEnv::cvars.Set("com_useBinaryDecls", "0");
  declManagerLocal.AddSourceFile(name.c_str())->Load();
  kyDeclLocal* table = declManagerLocal.FindDeclRecord(declManagerLocal.GetDeclTypeHandle("table"), "big", false);
  for (auto _ : state) {
    table->Invalidate();
    table->ParseLocal();
  }
  if (!table || table->GetState() != DS_PARSED) {
    state.SkipWithError("the table did not parse");
  }
  state.SetItemsProcessed(state.iterations() * n);
  files.Stop();
}

void ReadTableNumbers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& text = TableText(n);
  for (auto _ : state) {
    // Created anew in each iteration, so the growth of the array is part of the reference's cost.
    std::vector<float> values;
    // Points just past the second brace; strtof skips the space before the first number itself.
    const char* p = text.c_str() + text.find("{ {") + 3;
    char* end = nullptr;
    // strtof leaves end equal to p when it finds no number, which happens at the closing brace and
    // ends the loop.
    for (float v = std::strtof(p, &end); end != p; v = std::strtof(p, &end)) {
      values.push_back(v);
      p = end;
      // The comma has to be stepped over by hand, since strtof would stop at it and end the loop
      // after one value.
      while (*p == ',' || *p == ' ') {
        p++;
      }
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void Parse_Text(benchmark::State& state) { ParseAll(state, false); }
void Parse_Binary(benchmark::State& state) { ParseAll(state, true); }
void Load_Text(benchmark::State& state) { LoadAndParseAll(state, false); }
void Load_Binary(benchmark::State& state) { LoadAndParseAll(state, true); }

}  // namespace

BENCHMARK(Parse_Text)->Name("DeclParse/ref_text/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(Parse_Binary)->Name("DeclParse/ky/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(Load_Text)->Name("DeclLoadAndParse/ref_text/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(Load_Binary)->Name("DeclLoadAndParse/ky/10000")->Unit(benchmark::kMillisecond);

// Each Arg reaches the function as state.range(0); loader and lexer take the same sizes so that
// their figures pair up.
BENCHMARK(LoadSized_Text)->Name("DeclTextLoadAndParse/ky")->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(LexSized)->Name("DeclTextLoadAndParse/ref_lexer")->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

BENCHMARK(ParseTable)->Name("DeclTableParse/ky")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTableNumbers)->Name("DeclTableParse/ref_strtof")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

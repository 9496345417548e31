// Parsing 5000 generated materials (global keywords, stages with maps, blends, colours, texture
// matrices and expressions) beside the lexer alone reading the same text: the share of the parse
// that goes to the tokens. Ratio = lexer time / parse time, both timed in the same iterations.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/PairedTiming.h"
#include "corelib/parse/Lexer.h"
#include "renderer/Material.h"
#include "tests/support/DeclMemoryFiles.h"
#include "tests/support/TestMaterial.h"

namespace {

constexpr int MATERIALS = 5000;
// The flags the material parser gives its lexer: declaration flags with soft errors.
constexpr int MATERIAL_LEXER_FLAGS = 0x13134;

std::string MaterialText(int n) {
  const std::string i = std::to_string(n), d = "textures/set" + std::to_string(n % 50) + "/surface_" + i;
  return "{\n  qer_editorimage " + d + "_d.tga\n  sort " + std::to_string(n % 7) +
         "\n  translucent\n  {\n    blend blend\n    map " + d + "_d.tga\n    rgb 0.5 + parm" +
         std::to_string(n % 4) + " * 0.25\n    scroll time * 0.1, 0\n    scale 2, 2\n  }\n  {\n    blend add\n    map " +
         d + "_glow.tga\n    alpha parm3\n    translate 0.5, 0.25\n  }\n}\n";
}

struct Texts {
  std::vector<std::string> bodies;
  std::string all;
  int bytes = 0;
};

const Texts& TheTexts() {
  static const Texts texts = [] {
    Texts t;
    kyDeclMemoryFiles::Start();
    for (int i = 0; i < MATERIALS; i++) {
      t.bodies.push_back(MaterialText(i));
      t.all += t.bodies.back();
      t.bytes += static_cast<int>(t.bodies.back().size());
    }
    return t;
  }();
  return texts;
}

// Parses every text once; false when one fails.
bool ParseAll(const Texts& t, kyTestMaterial& material) {
  for (const std::string& body : t.bodies) {
    material.FreeData();
    if (!material.Parse(body.c_str(), static_cast<int>(body.size()))) {
      return false;
    }
  }
  return true;
}

void LexAll(const Texts& t) {
  for (const std::string& body : t.bodies) {
    kyLexer lexer(MATERIAL_LEXER_FLAGS);
    lexer.LoadMemory(body.c_str(), static_cast<int>(body.size()), "bench/material");
    kyToken token;
    int tokens = 0;
    while (lexer.ReadToken(&token)) tokens++;
    benchmark::DoNotOptimize(tokens);
  }
}

// The parse and the lexer in turn within each iteration, so that both meet the same load.
void Parse_Paired(benchmark::State& state) {
  const Texts& t = TheTexts();
  kyTestMaterial material("bench/material");
  bool parsed = true;
  RunPairedMedians(
      state, 5, [&] { parsed = ParseAll(t, material) && parsed; }, [&] { LexAll(t); });
  material.FreeData();
  if (!parsed) {
    state.SkipWithError("a material failed to parse");
    return;
  }
  state.SetBytesProcessed(state.iterations() * t.bytes);
  state.SetItemsProcessed(state.iterations() * MATERIALS);
}

}  // namespace

BENCHMARK(Parse_Paired)->Name("MaterialParse5000/ky")->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Executing a long configuration file through the command buffer, against splitting the same
// text into lines and storing name/value pairs in a std::unordered_map.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>

#include "bench/BenchEngine.h"

namespace {

// The comment header makes the file one line longer than the count; for 300 lines the last
// variable is bench_var299 with the value "2093".
std::string ConfigText(int lines) {
  std::string text = "// a saved configuration\n";
  for (int i = 0; i < lines; i++) {
    text += "seta bench_var" + std::to_string(i) + " \"" + std::to_string(i * 7) + "\"\n";
  }
  return text;
}

// "exec" reads through the file system.
struct Engine : kyBenchEngine {
  Engine() { StartFileSystem(); }
  void WriteConfig(int lines) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(Base() + "/bench" + std::to_string(lines) + ".cfg") << ConfigText(lines);
  }
};

Engine& TheEngine() {
  // Built on first use and shared by both benchmarks, so variables set by one run are still there
  // in the next.
  static Engine engine;
  return engine;
}

void ConfigExecKy(benchmark::State& state) {
  int lines = static_cast<int>(state.range(0));
  Engine& engine = TheEngine();
  engine.WriteConfig(lines);
  std::string command = "exec bench" + std::to_string(lines) + "\n";
  for (auto _ : state) {
    cmdSystemLocal.BufferCommandText(CMD_EXEC_APPEND, command.c_str());
    cmdSystemLocal.ExecuteCommandBuffer(true);
  }
  // The last line's value stands for the whole file: at 300 lines bench_var299 must read 2093, or
  // the run is reported as an error instead of a time.
  if (std::string(cvarSystemLocal.GetCVarString(("bench_var" + std::to_string(lines - 1)).c_str())) !=
      std::to_string((lines - 1) * 7)) {
    state.SkipWithError("config did not run to its end");
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetComplexityN(lines);
}

void ConfigExecRef(benchmark::State& state) {
  int lines = static_cast<int>(state.range(0));
  Engine& engine = TheEngine();
  engine.WriteConfig(lines);
  std::string path = engine.Base() + "/bench" + std::to_string(lines) + ".cfg";
  // Kept across iterations, so after the first pass the keys exist and are only overwritten.
  std::unordered_map<std::string, std::string> values;
  for (auto _ : state) {
    // Opened inside the loop so that reading the file is part of the time.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string command, name, value;
      words >> command >> name >> value;
      // Passes over the header line, whose first word is "//".
      if (command == "seta") {
        // Strips the quotes: "2093" with them is six characters, and substr(1, 4) leaves 2093.
        values[name] = value.size() >= 2 ? value.substr(1, value.size() - 2) : value;
      }
    }
    benchmark::DoNotOptimize(values.size());
  }
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetComplexityN(lines);
}

}  // namespace

int main(int argc, char** argv) {
  // The two sizes, with SetComplexityN, give Complexity its points to fit.
  benchmark::RegisterBenchmark("ConfigExec/ky", ConfigExecKy)->Arg(300)->Arg(3000)->Complexity();
  benchmark::RegisterBenchmark("ConfigExec/ref", ConfigExecRef)->Arg(300)->Arg(3000)->Complexity();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

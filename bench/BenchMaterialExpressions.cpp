// A material's expression program evaluated per surface, against a plain switch over the same ops
// with its tables found once beforehand (the cost the evaluator adds to the arithmetic itself) and
// against muParser's bytecode over the same expressions, alone and timed in turn with it.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/PairedTiming.h"
#include "framework/decls/types/DeclTable.h"
#include "renderer/Material.h"
#include "tests/support/DeclMemoryFiles.h"

namespace {

// Stage conditions and alpha tests of the kind a flickering, pulsing surface uses: time and entity
// parameters through tables, comparisons and arithmetic.
const char* const MATERIAL_TEXT =
    "table pulse { { 0, 0.7, 1, 0.7, 0, -0.7, -1, -0.7 } }\n"
    "table flicker { snap { 1, 0.8, 0.9, 0.6, 1, 0.95, 0.7, 1 } }\n"
    "table fade { clamp { 0, 1 } }\n"
    "material bench/surface {\n"
    "  {\n"
    "    if ( parm7 > 0.5 && pulse[ time * 0.3 ] > 0 )\n"
    "    alphaTest 0.5 * pulse[ time * 0.5 + parm0 ] + flicker[ time * 2 ] * parm3\n"
    "  }\n"
    "  {\n"
    "    if ( parm4 < 1 || global2 == 3 )\n"
    "    alphaTest flicker[ time * 0.1 + parm1 ] * 0.25 + ( parm5 * 2 - 1 ) / 4\n"
    "  }\n"
    "  {\n"
    "    alphaTest fade[ ( time - parm2 ) / 3 ] * pulse[ parm6 + time ] % 2\n"
    "  }\n"
    "}\n"
    // The same shape without tables: the evaluator's own cost per op.
    "material bench/arithmetic {\n"
    "  {\n"
    "    if ( parm7 > 0.5 && time * 0.3 - parm1 > 0 )\n"
    "    alphaTest 0.5 * ( time * 0.5 + parm0 ) + ( time * 2 - parm2 ) * parm3\n"
    "  }\n"
    "  {\n"
    "    if ( parm4 < 1 || global2 == 3 )\n"
    "    alphaTest ( time * 0.1 + parm1 ) * 0.25 + ( parm5 * 2 - 1 ) / 4\n"
    "  }\n"
    "  {\n"
    "    alphaTest ( ( time - parm2 ) / 3 ) * ( parm6 + time ) % 2\n"
    "  }\n"
    "}\n";

struct Fixture {
  kyMaterial* material = nullptr;
  std::vector<const kyDeclTable*> tables;  // the table of each op, found once
  std::vector<float> registers;
};

Fixture& TheFixture() {
  static Fixture fixture = [] {
    Fixture f;
    kyDeclMemoryFiles& files = kyDeclMemoryFiles::Start();
    files.AddFile("materials/bench.mtr", MATERIAL_TEXT);
    files.LoadAndParse("materials/bench.mtr");
    f.material = R_FindMaterial("bench/surface", false);
    if (f.material) {
      const int tableType = declManager->GetDeclTypeHandles().table;
      for (int i = 0; i < f.material->numOps; i++) {
        const expressionOp& op = f.material->ops[i];
        f.tables.push_back(op.opType == OP_TYPE_TABLE
                               ? dynamic_cast<const kyDeclTable*>(declManager->DeclByIndex(tableType, op.a, true))
                               : nullptr);
      }
      f.registers.resize(static_cast<size_t>(f.material->GetNumRegisters()));
    }
    return f;
  }();
  return fixture;
}

const float PARMS[12] = {0.25f, 0.5f, 1.0f, 0.75f, 0.5f, 0.3f, 0.8f, 1.0f, 0, 0, 0, 0};
const float GLOBALS[8] = {0, 0, 3, 0, 0, 0, 0, 0};

void Evaluate_Ours(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.material || f.material->numOps < 20) {
    state.SkipWithError("the material did not parse");
    return;
  }
  float time = 0.0f;
  for (auto _ : state) {
    R_EvaluateExpression(f.material, f.registers.data(), PARMS, time, GLOBALS, nullptr, 0);
    benchmark::DoNotOptimize(f.registers.data());
    time += 0.001f;
  }
  state.SetItemsProcessed(state.iterations());
}

// The same register set-up and ops in a plain switch, each table op calling its table directly.
void Evaluate_Switch(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.material) {
    state.SkipWithError("the material did not parse");
    return;
  }
  const kyMaterial& m = *f.material;
  float* r = f.registers.data();
  float time = 0.0f;
  for (auto _ : state) {
    for (int i = kyMaterial::FIXED_REGISTERS; i < m.numRegisters; i++) r[i] = m.expressionRegisters[i];
    r[0] = time;
    for (int i = 0; i < 12; i++) r[1 + i] = PARMS[i];
    for (int i = 0; i < 8; i++) r[13 + i] = GLOBALS[i];
    r[21] = 0.0f;
    for (int i = 0; i < m.numOps; i++) {
      const expressionOp& op = m.ops[i];
      switch (op.opType) {
        case OP_TYPE_ADD: r[op.c] = r[op.a] + r[op.b]; break;
        case OP_TYPE_SUBTRACT: r[op.c] = r[op.a] - r[op.b]; break;
        case OP_TYPE_MULTIPLY: r[op.c] = r[op.a] * r[op.b]; break;
        case OP_TYPE_DIVIDE: r[op.c] = r[op.a] / r[op.b]; break;
        case OP_TYPE_MOD: {
          const int b = static_cast<int>(r[op.b]);
          r[op.c] = static_cast<float>(static_cast<int>(r[op.a]) % (b != 0 ? b : 1));
          break;
        }
        case OP_TYPE_TABLE: r[op.c] = f.tables[static_cast<size_t>(i)]->TableLookup(r[op.b]); break;
        case OP_TYPE_GT: r[op.c] = r[op.a] > r[op.b] ? 1.0f : 0.0f; break;
        case OP_TYPE_GE: r[op.c] = r[op.a] >= r[op.b] ? 1.0f : 0.0f; break;
        case OP_TYPE_LT: r[op.c] = r[op.a] < r[op.b] ? 1.0f : 0.0f; break;
        case OP_TYPE_LE: r[op.c] = r[op.a] <= r[op.b] ? 1.0f : 0.0f; break;
        case OP_TYPE_EQ: r[op.c] = r[op.a] == r[op.b] ? 1.0f : 0.0f; break;
        case OP_TYPE_NE: r[op.c] = r[op.a] == r[op.b] ? 0.0f : 1.0f; break;
        case OP_TYPE_AND: r[op.c] = r[op.a] != 0.0f && r[op.b] != 0.0f ? 1.0f : 0.0f; break;
        case OP_TYPE_OR: r[op.c] = r[op.a] != 0.0f || r[op.b] != 0.0f ? 1.0f : 0.0f; break;
        default: r[op.c] = 0.0f; break;
      }
    }
    benchmark::DoNotOptimize(r);
    time += 0.001f;
  }
  state.SetItemsProcessed(state.iterations());
}


// The material's five expressions (two conditions, three alpha tests) in one muParser bytecode,
// the tables reached through the same declarations.
const kyDeclTable* muTables[3];
double MuPulse(double x) { return muTables[0]->TableLookup(static_cast<float>(x)); }
double MuFlicker(double x) { return muTables[1]->TableLookup(static_cast<float>(x)); }
double MuFade(double x) { return muTables[2]->TableLookup(static_cast<float>(x)); }
double MuMod(double a, double b) {
  const int d = static_cast<int>(b);
  return static_cast<double>(static_cast<int>(a) % (d != 0 ? d : 1));
}

// The variables both muParser runs read, bound to a parser with the material's modulo.
struct MuInputs {
  double time = 0.0;
  double parm[8];
  double global2 = GLOBALS[2];

  explicit MuInputs(mu::Parser& parser) {
    for (int i = 0; i < 8; i++) parm[i] = PARMS[i];
    parser.DefineVar("time", &time);
    parser.DefineVar("global2", &global2);
    for (int i = 0; i < 8; i++) parser.DefineVar("parm" + std::to_string(i), &parm[i]);
    parser.DefineOprt("%", MuMod, mu::prMUL_DIV);
  }
};

void Arithmetic_Ours(benchmark::State& state) {
  TheFixture();
  const kyMaterial* m = R_FindMaterial("bench/arithmetic", false);
  if (!m || m->numOps < 20) {
    state.SkipWithError("the material did not parse");
    return;
  }
  std::vector<float> registers(static_cast<size_t>(m->GetNumRegisters()));
  float time = 0.0f;
  for (auto _ : state) {
    R_EvaluateExpression(m, registers.data(), PARMS, time, GLOBALS, nullptr, 0);
    benchmark::DoNotOptimize(registers.data());
    time += 0.001f;
  }
  state.SetItemsProcessed(state.iterations() * m->numOps);
}

const char* const MU_ARITHMETIC =
    "parm7 > 0.5 && time * 0.3 - parm1 > 0, 0.5 * (time * 0.5 + parm0) + (time * 2 - parm2) * parm3,"
    "parm4 < 1 || global2 == 3, (time * 0.1 + parm1) * 0.25 + (parm5 * 2 - 1) / 4,"
    "((time - parm2) / 3) * ((parm6 + time) % 2)";
const char* const MU_TABLES =
    "parm7 > 0.5 && pulse(time * 0.3) > 0, 0.5 * pulse(time * 0.5 + parm0) + flicker(time * 2) * parm3,"
    "parm4 < 1 || global2 == 3, flicker(time * 0.1 + parm1) * 0.25 + (parm5 * 2 - 1) / 4,"
    "fade((time - parm2) / 3) * (pulse(parm6 + time) % 2)";

// Binds the tables to the parser's functions; false when they did not parse.
bool DefineMuTables(mu::Parser& parser) {
  const int tableType = declManager->GetDeclTypeHandles().table;
  const char* names[3] = {"pulse", "flicker", "fade"};
  for (int i = 0; i < 3; i++) {
    muTables[i] = dynamic_cast<const kyDeclTable*>(declManager->FindType(tableType, names[i], false));
    if (!muTables[i]) {
      return false;
    }
  }
  parser.DefineFun("pulse", MuPulse, false);
  parser.DefineFun("flicker", MuFlicker, false);
  parser.DefineFun("fade", MuFade, false);
  return true;
}

// The material groups "a * b % c" as a * (b % c); muParser's texts are bracketed to match, so that
// both compute the same values.
// Sets the five expressions and compiles their bytecode; false unless all five were read.
bool CompileMu(mu::Parser& parser, const char* expressions) {
  parser.SetExpr(expressions);
  int results = 0;
  parser.Eval(results);  // compiles the bytecode
  return results == 5;
}

void Arithmetic_MuParser(benchmark::State& state) {
  TheFixture();
  const kyMaterial* m = R_FindMaterial("bench/arithmetic", false);
  mu::Parser parser;
  MuInputs in(parser);
  if (!CompileMu(parser, MU_ARITHMETIC)) {
    state.SkipWithError("muParser did not read five expressions");
    return;
  }
  int results = 0;
  for (auto _ : state) {
    const double* values = parser.Eval(results);
    benchmark::DoNotOptimize(values);
    in.time += 0.001;
  }
  // Counted in our ops, so that the rates compare the same work.
  state.SetItemsProcessed(state.iterations() * (m ? m->numOps : 0));
}

void Evaluate_MuParser(benchmark::State& state) {
  TheFixture();
  mu::Parser parser;
  MuInputs in(parser);
  if (!DefineMuTables(parser)) {
    state.SkipWithError("the tables did not parse");
    return;
  }
  if (!CompileMu(parser, MU_TABLES)) {
    state.SkipWithError("muParser did not read five expressions");
    return;
  }
  int results = 0;
  for (auto _ : state) {
    const double* values = parser.Eval(results);
    benchmark::DoNotOptimize(values);
    in.time += 0.001;
  }
  state.SetItemsProcessed(state.iterations());
}

// Ours and muParser's bytecode in turn, each over a run of evaluations long enough to time alone
// (a single one takes less than a few clock reads); the time is per evaluation.
constexpr int EVALUATIONS_PER_RUN = 256;

void Paired(benchmark::State& state, const char* materialName, bool tables) {
  TheFixture();
  const kyMaterial* m = R_FindMaterial(materialName, false);
  if (!m || m->numOps < 20 || m->numStages < 3) {
    state.SkipWithError("the material did not parse");
    return;
  }
  mu::Parser parser;
  MuInputs in(parser);
  if (tables && !DefineMuTables(parser)) {
    state.SkipWithError("the tables did not parse");
    return;
  }
  if (!CompileMu(parser, tables ? MU_TABLES : MU_ARITHMETIC)) {
    state.SkipWithError("muParser did not read five expressions");
    return;
  }
  std::vector<float> registers(static_cast<size_t>(m->GetNumRegisters()));
  float time = 0.0f;
  // Both give the stages' two conditions and three alpha tests alike.
  const int32_t ours[5] = {m->stages[0].conditionRegister, m->stages[0].alphaTestRegister,
                           m->stages[1].conditionRegister, m->stages[1].alphaTestRegister,
                           m->stages[2].alphaTestRegister};
  for (const float when : {0.0f, 0.5f, 1.7f, 5.3f}) {
    R_EvaluateExpression(m, registers.data(), PARMS, when, GLOBALS, nullptr, 0);
    in.time = when;
    int results = 0;
    const double* values = parser.Eval(results);
    for (int i = 0; i < 5; i++) {
      if (std::fabs(registers[static_cast<size_t>(ours[i])] - values[i]) > 1e-4 * (1.0 + std::fabs(values[i]))) {
        state.SkipWithError("muParser and the material give different values");
        return;
      }
    }
  }
  in.time = 0.0;
  RunPairedMedians(
      state, 9,
      [&] {
        for (int i = 0; i < EVALUATIONS_PER_RUN; i++) {
          R_EvaluateExpression(m, registers.data(), PARMS, time, GLOBALS, nullptr, 0);
          benchmark::DoNotOptimize(registers.data());
          time += 0.001f;
        }
      },
      [&] {
        int results = 0;
        for (int i = 0; i < EVALUATIONS_PER_RUN; i++) {
          const double* values = parser.Eval(results);
          benchmark::DoNotOptimize(values);
          in.time += 0.001;
        }
      });
  state.SetItemsProcessed(state.iterations() * EVALUATIONS_PER_RUN * m->numOps);
}

void Evaluate_Paired(benchmark::State& state) { Paired(state, "bench/surface", true); }
void Arithmetic_Paired(benchmark::State& state) { Paired(state, "bench/arithmetic", false); }

}  // namespace

BENCHMARK(Evaluate_Ours)->Name("MaterialEvaluate/ky");
BENCHMARK(Evaluate_Switch)->Name("MaterialEvaluate/ref_switch");
BENCHMARK(Evaluate_MuParser)->Name("MaterialEvaluate/ref_muparser");
BENCHMARK(Arithmetic_Ours)->Name("MaterialArithmetic/ky");
BENCHMARK(Arithmetic_MuParser)->Name("MaterialArithmetic/ref_muparser");
// The figures: muParser's time is the counter beside ours, per run of evaluations.
BENCHMARK(Evaluate_Paired)->Name("MaterialEvaluatePaired/ky")->UseManualTime();
BENCHMARK(Arithmetic_Paired)->Name("MaterialArithmeticPaired/ky")->UseManualTime();

BENCHMARK_MAIN();

// Material expressions: every number of a material that may change at run time compiles into one
// register file and one straight-line program of ops, with constant sub-expressions folded while
// parsing; the program is evaluated per surface, or once into a shared block for materials whose
// registers do not depend on the entity.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "framework/decls/types/DeclTable.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/material/MaterialScratch.h"
#include "renderer/material/MaterialWords.h"
#include "renderer/system/RenderCVars.h"
#include "sound/SoundEmitter.h"

float globalExpressionValues[GLOBAL_EXPRESSION_VALUES];

namespace {

const char* const opNames[] = {"OP_TYPE_ADD", "OP_TYPE_SUBTRACT", "OP_TYPE_MULTIPLY", "OP_TYPE_DIVIDE",
                               "OP_TYPE_MOD", "OP_TYPE_TABLE",    "OP_TYPE_GT",       "OP_TYPE_GE",
                               "OP_TYPE_LT",  "OP_TYPE_LE",       "OP_TYPE_EQ",       "OP_TYPE_NE",
                               "OP_TYPE_AND", "OP_TYPE_OR",       "OP_TYPE_SOUND",    "OP_TYPE_LOAD"};
static_assert(sizeof(opNames) / sizeof(opNames[0]) == OP_TYPE_LOAD + 1, "a name for every op type");

// Terms read from the global expression values; the flag marks those that change per view in
// ways the time does not capture.
struct loadTerm_t {
  const char* name;
  int32_t entry;
  bool varies;
};

const loadTerm_t loadTerms[] = {
    {"halobias", 0, false},      {"haloscale", 1, false},     {"sun_x", 2, false},
    {"sun_y", 3, false},         {"sun_z", 4, false},         {"sun_r", 5, false},
    {"sun_g", 6, false},         {"sun_b", 7, false},         {"desat_sun_r", 8, false},
    {"desat_sun_g", 9, false},   {"desat_sun_b", 10, false},  {"sun_azimuth", 11, false},
    {"wind_x", 12, true},        {"wind_y", 13, true},        {"lightscale", 14, false},
    {"shaderQuality", 15, false}, {"nighttime", 16, false},   {"randf", 17, true},
};

struct binaryOperator_t {
  const char* text;
  int32_t opType;
};

// The operators of priorities 1 to 4; compared case-sensitively.
const binaryOperator_t priority1[] = {{"*", OP_TYPE_MULTIPLY}, {"/", OP_TYPE_DIVIDE}, {"%", OP_TYPE_MOD}};
const binaryOperator_t priority2[] = {{"+", OP_TYPE_ADD}, {"-", OP_TYPE_SUBTRACT}};
const binaryOperator_t priority3[] = {{">", OP_TYPE_GT}, {">=", OP_TYPE_GE}, {"<", OP_TYPE_LT},
                                      {"<=", OP_TYPE_LE}, {"==", OP_TYPE_EQ}, {"!=", OP_TYPE_NE}};
const binaryOperator_t priority4[] = {{"&&", OP_TYPE_AND}, {"||", OP_TYPE_OR}};

struct operatorLevel_t {
  const binaryOperator_t* operators;
  int count;
};
const operatorLevel_t levels[] = {
    {nullptr, 0}, {priority1, 3}, {priority2, 2}, {priority3, 6}, {priority4, 2},
};

// The priority and op type of the lookahead's token among the operators.
void FindOperator(expressionLookahead_t& next) {
  next.priority = 0;
  const char first = next.token.c_str()[0];
  // Most tokens after an operand end the expression: only these characters begin an operator.
  switch (first) {
    case '*': case '/': case '%': case '+': case '-': case '>': case '<': case '=': case '!': case '&': case '|':
      break;
    default:
      return;
  }
  for (int priority = 1; priority < static_cast<int>(sizeof(levels) / sizeof(levels[0])); priority++) {
    const operatorLevel_t& level = levels[priority];
    for (int i = 0; i < level.count; i++) {
      if (first == level.operators[i].text[0] && TokenEquals(next.token, level.operators[i].text)) {
        next.priority = priority;
        next.opType = level.operators[i].opType;
        return;
      }
    }
  }
}

// Registers 1-12 and 13-20 by name: parm0 ... parm11, global0 ... global7.
int NumberedTerm(const kyToken& token, const char* prefix, int count) {
  const int n = static_cast<int>(std::strlen(prefix));
  if (token.CompareNoCaseN(prefix, n) != 0 || token.Length() <= n || token.Length() > n + 2) {
    return -1;
  }
  int value = 0;
  for (int i = n; i < token.Length(); i++) {
    const char c = token.c_str()[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return token.Length() == n + 2 && token.c_str()[n] == '0' ? -1 : (value < count ? value : -1);
}

// Deeper nesting than any material needs (a program holds at most 512 ops) is refused, so that a
// hostile text cannot exhaust the stack through parentheses or long operator chains.
constexpr int MAX_EXPRESSION_DEPTH = 1024;

struct depthScope_t {
  int32_t& depth;
  explicit depthScope_t(int32_t& d) : depth(d) { depth++; }
  ~depthScope_t() { depth--; }
};

// Past the depth limit the material fails.
bool TooDeep(kyMaterial* material, kyParser& src) {
  if (material->parseScratch->expressionDepth <= MAX_EXPRESSION_DEPTH) {
    return false;
  }
  src.Warning("expression nested too deeply in material '%s'", material->GetName());
  material->materialFlags |= MF_PARSEFAILED;
  return true;
}

// The evaluator's codes: three for each op type (operands from registers; the first operand the
// result of the op before; the second), then the end of the program, a code for an op that cannot
// run and one that writes 0 (a load past the global values, a table that was not found).
constexpr int EXPRESSION_CODE_VARIANTS = 3;
constexpr uint16_t EXPRESSION_CODE_END = (OP_TYPE_LOAD + 1) * EXPRESSION_CODE_VARIANTS;
constexpr uint16_t EXPRESSION_CODE_BAD = EXPRESSION_CODE_END + 1;
constexpr uint16_t EXPRESSION_CODE_ZERO = EXPRESSION_CODE_END + 2;
// Pairs of ops run by one handler, the second reading the first one's result: an add, subtract,
// multiply or divide (any of its three versions) or a table lookup, then an add, subtract, multiply
// or divide (the result first or second) or a table lookup; and a compare, then an and or an or.
// A pair's code is its family's first code + the first op's place * the seconds + the second's.
constexpr int ARITHMETIC_CODES = (OP_TYPE_DIVIDE + 1) * EXPRESSION_CODE_VARIANTS;
constexpr int TABLE_CODE_R = OP_TYPE_TABLE * EXPRESSION_CODE_VARIANTS;
constexpr int TABLE_CODE_A = TABLE_CODE_R + 2;
constexpr int COMPARE_CODES_FIRST = OP_TYPE_GT * EXPRESSION_CODE_VARIANTS;
constexpr int COMPARE_CODES_END = (OP_TYPE_NE + 1) * EXPRESSION_CODE_VARIANTS;
constexpr int LOGIC_CODES_FIRST = OP_TYPE_AND * EXPRESSION_CODE_VARIANTS;
constexpr int LOGIC_CODES_END = (OP_TYPE_OR + 1) * EXPRESSION_CODE_VARIANTS;
constexpr int CALCULATION_FIRSTS = ARITHMETIC_CODES + 2;
constexpr int CALCULATION_SECONDS = (OP_TYPE_DIVIDE + 1) * 2 + 1;
constexpr int CONDITION_FIRSTS = COMPARE_CODES_END - COMPARE_CODES_FIRST;
constexpr int CONDITION_SECONDS = 4;
constexpr int EXPRESSION_CODE_CALCULATION_PAIRS = EXPRESSION_CODE_END + 3;
constexpr int EXPRESSION_CODE_CONDITION_PAIRS =
    EXPRESSION_CODE_CALCULATION_PAIRS + CALCULATION_FIRSTS * CALCULATION_SECONDS;
constexpr int EXPRESSION_CODES = EXPRESSION_CODE_CONDITION_PAIRS + CONDITION_FIRSTS * CONDITION_SECONDS;
static_assert(OP_TYPE_ADD == 0 && OP_TYPE_SUBTRACT == 1 && OP_TYPE_MULTIPLY == 2 && OP_TYPE_DIVIDE == 3 &&
                  OP_TYPE_TABLE == 5 && OP_TYPE_GT == 6 && OP_TYPE_NE == 11 && OP_TYPE_AND == 12 &&
                  OP_TYPE_OR == 13,
              "the op types in the order the codes are made from");

// The code running ops of codes first and second as one, or -1 when no handler runs the two.
int PairCode(int first, int second) {
  const bool readsFirst = second % EXPRESSION_CODE_VARIANTS != 0;  // the result of the op before
  const int calculationFirst = first < ARITHMETIC_CODES ? first
                               : first == TABLE_CODE_R  ? ARITHMETIC_CODES
                               : first == TABLE_CODE_A  ? ARITHMETIC_CODES + 1
                                                        : -1;
  const int calculationSecond = second < ARITHMETIC_CODES && readsFirst
                                    ? second / EXPRESSION_CODE_VARIANTS * 2 + second % EXPRESSION_CODE_VARIANTS - 1
                                : second == TABLE_CODE_A ? CALCULATION_SECONDS - 1
                                                         : -1;
  if (calculationFirst >= 0 && calculationSecond >= 0) {
    return EXPRESSION_CODE_CALCULATION_PAIRS + calculationFirst * CALCULATION_SECONDS + calculationSecond;
  }
  const bool compareFirst = first >= COMPARE_CODES_FIRST && first < COMPARE_CODES_END;
  const bool logicSecond = second >= LOGIC_CODES_FIRST && second < LOGIC_CODES_END && readsFirst;
  if (compareFirst && logicSecond) {
    const int place = (second - LOGIC_CODES_FIRST) / EXPRESSION_CODE_VARIANTS * 2 +
                      second % EXPRESSION_CODE_VARIANTS - 1;
    return EXPRESSION_CODE_CONDITION_PAIRS + (first - COMPARE_CODES_FIRST) * CONDITION_SECONDS + place;
  }
  return -1;
}

// 1 where the compare's mask is set, else 0, without a branch.
inline float MaskedOne(__m128 mask) { return _mm_cvtss_f32(_mm_and_ps(mask, _mm_set_ss(1.0f))); }
inline __m128 NotZero(float x) { return _mm_cmpneq_ss(_mm_set_ss(x), _mm_setzero_ps()); }

// Integer remainder; a divisor of 0 counts as 1. Values outside the int range clamp first. The
// 32-bit division is several times quicker than the 64-bit one; its one overflowing case, the
// least int by -1, has the remainder 0 like every division by -1.
inline float ExpressionRemainder(float x, float y) {
  const auto toInt = [](float f) -> int32_t {
    if (!(f == f)) return 0;
    if (f >= 2147483647.0f) return 2147483647;
    if (f <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(f);
  };
  const int32_t b = toInt(y);
  return b == -1 ? 0.0f : static_cast<float>(toInt(x) % (b != 0 ? b : 1));
}

// Fills a material's registers and runs its codes (see R_EvaluateExpression). Threaded dispatch:
// every op jumps to the next one's handler from its own branch, which the processor predicts far
// better than one shared switch, and the handler's address is in the op itself. Each handler keeps
// its result in acc as well, for the next op that reads it; the op after the last one is the end
// code.
//
// The handlers are labels of this one function, so it is neither inlined nor cloned: called with
// neither material nor registers, it answers their addresses by code, which the material writes
// into its ops. Otherwise it answers null.
__attribute__((noinline, noclone)) const void* const* EvaluateMaterial(const kyMaterial* material, float* registers,
                                                                       const float* shaderParms, float viewTimeSeconds,
                                                                       const float* viewGlobals,
                                                                       kySoundEmitter* soundEmitter, int value) {
#define HANDLERS(name) &&name##_rr, &&name##_ar, &&name##_ra
#define CALCULATION_LABELS(first)                                                                         \
  &&first##_add_ar, &&first##_add_ra, &&first##_subtract_ar, &&first##_subtract_ra, &&first##_multiply_ar, \
      &&first##_multiply_ra, &&first##_divide_ar, &&first##_divide_ra, &&first##_table_a
#define CALCULATION_LABELS_OF(n) CALCULATION_LABELS(n##_rr), CALCULATION_LABELS(n##_ar), CALCULATION_LABELS(n##_ra)
#define CONDITION_LABELS(first) &&first##_land_ar, &&first##_land_ra, &&first##_lor_ar, &&first##_lor_ra
#define CONDITION_LABELS_OF(n) CONDITION_LABELS(n##_rr), CONDITION_LABELS(n##_ar), CONDITION_LABELS(n##_ra)
  static const void* const handlers[] = {
      HANDLERS(add), HANDLERS(subtract), HANDLERS(multiply), HANDLERS(divide), HANDLERS(mod),
      &&table_r,     &&bad,              &&table_a,          HANDLERS(gt),     HANDLERS(ge),
      HANDLERS(lt),  HANDLERS(le),       HANDLERS(eq),       HANDLERS(ne),     HANDLERS(land),
      HANDLERS(lor), &&sound,            &&bad,              &&bad,            &&load,
      &&bad,         &&bad,              &&ended,            &&bad,            &&zero,
      CALCULATION_LABELS_OF(add), CALCULATION_LABELS_OF(subtract), CALCULATION_LABELS_OF(multiply),
      CALCULATION_LABELS_OF(divide), CALCULATION_LABELS(table_r), CALCULATION_LABELS(table_a),
      CONDITION_LABELS_OF(gt), CONDITION_LABELS_OF(ge), CONDITION_LABELS_OF(lt),
      CONDITION_LABELS_OF(le), CONDITION_LABELS_OF(eq), CONDITION_LABELS_OF(ne)};
#undef CONDITION_LABELS_OF
#undef CONDITION_LABELS
#undef CALCULATION_LABELS_OF
#undef CALCULATION_LABELS
#undef HANDLERS
  static_assert(sizeof(handlers) / sizeof(handlers[0]) == EXPRESSION_CODES, "a handler for every code");
  if (!material && !registers) {
    return handlers;
  }
  // The fixed registers first, so that nothing but the material and the registers is kept across
  // the copy of the constants.
  registers[0] = viewTimeSeconds;
  if (shaderParms) {
    std::memcpy(registers + 1, shaderParms, MAX_ENTITY_SHADER_PARMS * sizeof(float));
  } else {
    std::memset(registers + 1, 0, MAX_ENTITY_SHADER_PARMS * sizeof(float));
  }
  if (viewGlobals) {
    std::memcpy(registers + 13, viewGlobals, 8 * sizeof(float));
  } else {
    std::memset(registers + 13, 0, 8 * sizeof(float));
  }
  registers[21] = static_cast<float>(value);
  if (!material) {
    return nullptr;
  }
  const int n = material->GetNumRegisters();
  const float* parsed = material->expressionRegisters;
  // The constants in one copy: this runs for every drawn surface.
  const int copied =
      parsed ? std::max(kyMaterial::FIXED_REGISTERS, std::min(n, material->numRegisters)) : kyMaterial::FIXED_REGISTERS;
  if (copied > kyMaterial::FIXED_REGISTERS) {
    std::memcpy(registers + kyMaterial::FIXED_REGISTERS, parsed + kyMaterial::FIXED_REGISTERS,
                static_cast<size_t>(copied - kyMaterial::FIXED_REGISTERS) * sizeof(float));
  }
  for (int i = copied; i < n; i++) {
    registers[i] = 0.0f;
  }
  if (material->opTables && material->opTablesChecked != declRecordsUnparsed) {
    material->ReparseTables();
  }
  if (material->numOps <= 0 || !material->opCodes) {
    return nullptr;
  }
  const expressionCode_t* op = material->opCodes;
  const kyDeclTable* const* const tables = material->opTables;
  float* const r = registers;
  float acc = 0.0f;
#define NEXT_OP() \
  ++op;           \
  goto* op->handler
#define EXPRESSION_add(x, y) ((x) + (y))
#define EXPRESSION_subtract(x, y) ((x) - (y))
#define EXPRESSION_multiply(x, y) ((x) * (y))
#define EXPRESSION_divide(x, y) ((x) / (y))
#define EXPRESSION_mod(x, y) ExpressionRemainder(x, y)
#define EXPRESSION_gt(x, y) MaskedOne(_mm_cmpgt_ss(_mm_set_ss(x), _mm_set_ss(y)))
#define EXPRESSION_ge(x, y) MaskedOne(_mm_cmpge_ss(_mm_set_ss(x), _mm_set_ss(y)))
#define EXPRESSION_lt(x, y) MaskedOne(_mm_cmplt_ss(_mm_set_ss(x), _mm_set_ss(y)))
#define EXPRESSION_le(x, y) MaskedOne(_mm_cmple_ss(_mm_set_ss(x), _mm_set_ss(y)))
#define EXPRESSION_eq(x, y) MaskedOne(_mm_cmpeq_ss(_mm_set_ss(x), _mm_set_ss(y)))
#define EXPRESSION_ne(x, y) MaskedOne(_mm_cmpneq_ss(_mm_set_ss(x), _mm_set_ss(y)))
#define EXPRESSION_land(x, y) MaskedOne(_mm_and_ps(NotZero(x), NotZero(y)))
#define EXPRESSION_lor(x, y) MaskedOne(_mm_or_ps(NotZero(x), NotZero(y)))
// One op's work, its operands from registers (rr), the first the result of the op before (ar) or
// the second (ra); a table lookup (r, a). FIRST_ reads op, SECOND_ the op after it. A first is
// passed whole through the pair macros, so it holds no comma outside brackets.
#define FIRST_rr(e)                         \
  {                                         \
    const float x = r[op->a];               \
    const float y = r[op->b];               \
    acc = e(x, y);                          \
    r[op->c] = acc;                         \
  }
#define FIRST_ar(e)                    \
  {                                    \
    const float x = acc;               \
    const float y = r[op->b];          \
    acc = e(x, y);                     \
    r[op->c] = acc;                    \
  }
#define FIRST_ra(e)                    \
  {                                    \
    const float x = r[op->a];          \
    const float y = acc;               \
    acc = e(x, y);                     \
    r[op->c] = acc;                    \
  }
#define FIRST_TABLE_r                                  \
  {                                                    \
    acc = tables[op->a]->TableLookup(r[op->b]);        \
    r[op->c] = acc;                                    \
  }
#define FIRST_TABLE_a                           \
  {                                             \
    acc = tables[op->a]->TableLookup(acc);      \
    r[op->c] = acc;                             \
  }
#define SECOND_ar(e)                      \
  {                                       \
    const float x = acc, y = r[op[1].b];  \
    acc = e(x, y);                        \
    r[op[1].c] = acc;                     \
  }
#define SECOND_ra(e)                      \
  {                                       \
    const float x = r[op[1].a], y = acc;  \
    acc = e(x, y);                        \
    r[op[1].c] = acc;                     \
  }
#define SECOND_TABLE_a                         \
  {                                            \
    acc = tables[op[1].a]->TableLookup(acc);   \
    r[op[1].c] = acc;                          \
  }
#define BINARY_OP(n)  \
  n##_rr:             \
  FIRST_rr(EXPRESSION_##n) NEXT_OP(); \
  n##_ar:             \
  FIRST_ar(EXPRESSION_##n) NEXT_OP(); \
  n##_ra:             \
  FIRST_ra(EXPRESSION_##n) NEXT_OP();
#define PAIR(label, first, second) \
  label:                           \
  first second op += 2;            \
  goto* op->handler;
#define CALCULATION_PAIRS(n, first)                                   \
  PAIR(n##_add_ar, first, SECOND_ar(EXPRESSION_add))                  \
  PAIR(n##_add_ra, first, SECOND_ra(EXPRESSION_add))                  \
  PAIR(n##_subtract_ar, first, SECOND_ar(EXPRESSION_subtract))        \
  PAIR(n##_subtract_ra, first, SECOND_ra(EXPRESSION_subtract))        \
  PAIR(n##_multiply_ar, first, SECOND_ar(EXPRESSION_multiply))        \
  PAIR(n##_multiply_ra, first, SECOND_ra(EXPRESSION_multiply))        \
  PAIR(n##_divide_ar, first, SECOND_ar(EXPRESSION_divide))            \
  PAIR(n##_divide_ra, first, SECOND_ra(EXPRESSION_divide))            \
  PAIR(n##_table_a, first, SECOND_TABLE_a)
#define CALCULATION_PAIRS_OF(n)                           \
  CALCULATION_PAIRS(n##_rr, FIRST_rr(EXPRESSION_##n))     \
  CALCULATION_PAIRS(n##_ar, FIRST_ar(EXPRESSION_##n))     \
  CALCULATION_PAIRS(n##_ra, FIRST_ra(EXPRESSION_##n))
#define CONDITION_PAIRS(n, first)                      \
  PAIR(n##_land_ar, first, SECOND_ar(EXPRESSION_land)) \
  PAIR(n##_land_ra, first, SECOND_ra(EXPRESSION_land)) \
  PAIR(n##_lor_ar, first, SECOND_ar(EXPRESSION_lor))   \
  PAIR(n##_lor_ra, first, SECOND_ra(EXPRESSION_lor))
#define CONDITION_PAIRS_OF(n)                       \
  CONDITION_PAIRS(n##_rr, FIRST_rr(EXPRESSION_##n)) \
  CONDITION_PAIRS(n##_ar, FIRST_ar(EXPRESSION_##n)) \
  CONDITION_PAIRS(n##_ra, FIRST_ra(EXPRESSION_##n))
  goto* op->handler;
  BINARY_OP(add)
  BINARY_OP(subtract)
  BINARY_OP(multiply)
  BINARY_OP(divide)
  BINARY_OP(mod)
  BINARY_OP(gt)
  BINARY_OP(ge)
  BINARY_OP(lt)
  BINARY_OP(le)
  BINARY_OP(eq)
  BINARY_OP(ne)
  BINARY_OP(land)
  BINARY_OP(lor)
table_r:
  FIRST_TABLE_r NEXT_OP();
table_a:
  FIRST_TABLE_a NEXT_OP();
sound:
  acc = soundEmitter ? soundEmitter->CurrentAmplitude() : 0.0f;
  r[op->c] = acc;
  NEXT_OP();
load:
  acc = globalExpressionValues[op->a];
  r[op->c] = acc;
  NEXT_OP();
zero:
  acc = 0.0f;
  r[op->c] = acc;
  NEXT_OP();
  CALCULATION_PAIRS_OF(add)
  CALCULATION_PAIRS_OF(subtract)
  CALCULATION_PAIRS_OF(multiply)
  CALCULATION_PAIRS_OF(divide)
  CALCULATION_PAIRS(table_r, FIRST_TABLE_r)
  CALCULATION_PAIRS(table_a, FIRST_TABLE_a)
  CONDITION_PAIRS_OF(gt)
  CONDITION_PAIRS_OF(ge)
  CONDITION_PAIRS_OF(lt)
  CONDITION_PAIRS_OF(le)
  CONDITION_PAIRS_OF(eq)
  CONDITION_PAIRS_OF(ne)
#undef CONDITION_PAIRS_OF
#undef CONDITION_PAIRS
#undef CALCULATION_PAIRS_OF
#undef CALCULATION_PAIRS
#undef PAIR
#undef BINARY_OP
#undef SECOND_TABLE_a
#undef SECOND_ra
#undef SECOND_ar
#undef FIRST_TABLE_a
#undef FIRST_TABLE_r
#undef FIRST_ra
#undef FIRST_ar
#undef FIRST_rr
#undef EXPRESSION_lor
#undef EXPRESSION_land
#undef EXPRESSION_ne
#undef EXPRESSION_eq
#undef EXPRESSION_le
#undef EXPRESSION_lt
#undef EXPRESSION_ge
#undef EXPRESSION_gt
#undef EXPRESSION_mod
#undef EXPRESSION_divide
#undef EXPRESSION_multiply
#undef EXPRESSION_subtract
#undef EXPRESSION_add
#undef NEXT_OP
ended:
  return nullptr;
bad:
  common->FatalError("R_EvaluateExpression: bad opcode");
  return nullptr;
}

}  // namespace

int kyMaterial::GetExpressionConstant(float value) {
  materialParseScratch& s = *parseScratch;
  // The first constant equal to the value as == decides: 0 and -0 are one constant, and a NaN
  // equals none, so each NaN takes a register of its own.
  for (int i = 0; i < s.numConstants; i++) {
    if (s.constantValues[i] == value) {
      return s.constantRegisters[i];
    }
  }
  if (numRegisters == MAX_EXPRESSION_REGISTERS) {
    common->Warning("GetExpressionConstant: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
    Fail();
    return 0;
  }
  static_assert(MAX_EXPRESSION_REGISTERS <= 0x10000, "a register number in 16 bits");
  s.constantValues[s.numConstants] = value;
  s.constantRegisters[s.numConstants] = static_cast<uint16_t>(numRegisters);
  s.numConstants++;
  s.registerIsTemporary[numRegisters] = false;
  s.shaderRegisters[numRegisters] = value;
  return numRegisters++;
}

int kyMaterial::GetExpressionTemporary() {
  materialParseScratch& s = *parseScratch;
  if (numRegisters == MAX_EXPRESSION_REGISTERS) {
    common->Warning("GetExpressionTemporary: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
    Fail();
    return 0;
  }
  s.registerIsTemporary[numRegisters] = true;
  s.shaderRegisters[numRegisters] = 0.0f;
  return numRegisters++;
}

expressionOp* kyMaterial::GetExpressionOp() {
  if (numOps == MAX_EXPRESSION_OPS) {
    common->Warning("GetExpressionOp: material '%s' hit MAX_EXPRESSION_OPS", GetName());
    Fail();
    return nullptr;
  }
  return &parseScratch->shaderOps[numOps++];
}

int kyMaterial::EmitExpressionOp(int a, int b, int opType) {
  materialParseScratch& s = *parseScratch;
  // Registers 0-21 are temporary, so a fixed register is never folded.
  auto isConstant = [&](int r, float value) {
    return r >= 0 && r < numRegisters && !s.registerIsTemporary[r] && s.shaderRegisters[r] == value;
  };
  auto bothConstant = [&]() {
    return a >= 0 && a < numRegisters && b >= 0 && b < numRegisters && !s.registerIsTemporary[a] &&
           !s.registerIsTemporary[b];
  };
  if (opType == OP_TYPE_ADD) {
    if (isConstant(a, 0.0f)) return b;
    if (isConstant(b, 0.0f)) return a;
    if (bothConstant()) return GetExpressionConstant(s.shaderRegisters[a] + s.shaderRegisters[b]);
  }
  if (opType == OP_TYPE_MULTIPLY) {
    if (isConstant(a, 1.0f)) return b;
    if (isConstant(a, 0.0f)) return a;
    if (isConstant(b, 1.0f)) return a;
    if (isConstant(b, 0.0f)) return b;
    if (bothConstant()) return GetExpressionConstant(s.shaderRegisters[a] * s.shaderRegisters[b]);
  }
  expressionOp* op = GetExpressionOp();
  if (!op) {
    return 0;
  }
  op->opType = opType;
  op->a = a;
  op->b = b;
  op->c = GetExpressionTemporary();
  return op->c;
}

int kyMaterial::ReadExpressionAndEmit(kyParser& src, int a, int opType, int priority, expressionLookahead_t& next) {
  depthScope_t scope(parseScratch->expressionDepth);
  if (TooDeep(this, src)) {
    return 0;
  }
  const int b = ReadExpressionLevel(src, priority, next);
  return EmitExpressionOp(a, b, opType);
}

int kyMaterial::ReadExpression(kyParser& src) {
  depthScope_t scope(parseScratch->expressionDepth);
  if (TooDeep(this, src)) {
    return 0;
  }
  materialParseScratch& s = *parseScratch;
  // Only the first expression after the stage word armed it may keep the word after it.
  const bool keepWord = s.keepWordAfterExpression;
  s.keepWordAfterExpression = false;
  expressionLookahead_t next;
  const int r = ReadExpressionLevel(src, 4, next);
  if (next.held) {
    if (keepWord && src.RereadsAsItself(next.token)) {
      s.stageToken = std::move(next.token);
      s.wordKept = true;
    } else {
      src.UnreadToken(&next.token);
    }
  }
  return r;
}

int kyMaterial::ReadExpressionExpecting(kyParser& src, const char* text) {
  int r = 0;
  expressionLookahead_t next;
  {
    depthScope_t scope(parseScratch->expressionDepth);
    if (!TooDeep(this, src)) {
      r = ReadExpressionLevel(src, 4, next);
    }
  }
  // The token after the expression is most often the one expected: it is taken as it is rather
  // than put back and read again.
  if (next.held && TokenEquals(next.token, text) && src.RereadsAsItself(next.token)) {
    return r;
  }
  if (next.held) {
    src.UnreadToken(&next.token);
  }
  ExpectTokenOrFail(src, text);
  return r;
}

namespace {

// One priority level of the expression syntax, the levels below it written into it: each operand
// passes through every level, and the levels as calls of their own would cost more than the tests.
template <int PRIORITY>
int ReadLevel(kyMaterial& material, kyParser& src, expressionLookahead_t& next) {
  if constexpr (PRIORITY == 0) {
    return material.ReadExpressionOperand(src);
  } else {
    const int a = ReadLevel<PRIORITY - 1>(material, src, next);
    if (material.materialFlags & MF_PARSEFAILED) {
      return 0;
    }
    if (!next.held) {
      if (!src.ReadToken(&next.token)) {
        return a;
      }
      next.held = true;
      FindOperator(next);
    }
    if (next.priority == PRIORITY) {
      next.held = false;
      return material.ReadExpressionAndEmit(src, a, next.opType, PRIORITY, next);
    }
    // Not an operator of this level: the levels above look at it in turn.
    return a;
  }
}

}  // namespace

int kyMaterial::ReadExpressionLevel(kyParser& src, int priority, expressionLookahead_t& next) {
  switch (priority) {
    case 0: return ReadLevel<0>(*this, src, next);
    case 1: return ReadLevel<1>(*this, src, next);
    case 2: return ReadLevel<2>(*this, src, next);
    case 3: return ReadLevel<3>(*this, src, next);
    default: return ReadLevel<4>(*this, src, next);
  }
}

int kyMaterial::ReadExpressionOperand(kyParser& src) {
  materialParseScratch& s = *parseScratch;
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Warning("unexpected end of expression in material '%s'", GetName());
    Fail();
    return 0;
  }
  if (token.type == TOKEN_NUMBER) {
    return GetExpressionConstant(token.GetFloatValue());
  }
  if (token == "(") {
    return ReadExpressionExpecting(src, ")");
  }
  if (token == ".") {
    return GetExpressionConstant(0.0f);
  }
  if (token == "-") {
    kyToken next;
    if (src.ReadToken(&next)) {
      if (next.type == TOKEN_NUMBER) {
        return GetExpressionConstant(-next.GetFloatValue());
      }
      if (next == ".") {
        return GetExpressionConstant(-0.0f);
      }
    }
    src.Warning("Bad negative number '%s'", next.c_str());
    Fail();
    return 0;
  }
  if (TokenIs(token, "time")) {
    s.usesTime = true;
    return 0;
  }
  const int parm = NumberedTerm(token, "parm", MAX_ENTITY_SHADER_PARMS);
  if (parm >= 0) {
    s.allRegistersConstant = false;
    return 1 + parm;
  }
  const int global = NumberedTerm(token, "global", 8);
  if (global >= 0) {
    s.allRegistersConstant = false;
    return 13 + global;
  }
  if (TokenIs(token, "fragmentPrograms")) {
    return GetExpressionConstant(glConfig.hasFragmentPrograms ? 1.0f : 0.0f);
  }
  if (TokenIs(token, "sound")) {
    s.allRegistersConstant = false;
    return EmitExpressionOp(0, 0, OP_TYPE_SOUND);
  }
  for (const loadTerm_t& term : loadTerms) {
    if (TextIsWord(token.c_str(), term.name)) {
      if (term.varies) {
        s.allRegistersConstant = false;
      }
      return EmitExpressionOp(term.entry, 0, OP_TYPE_LOAD);
    }
  }
  const kyDecl* table = declManager->FindType(declManager->GetDeclTypeHandles().table, token.c_str(), false);
  if (!table) {
    src.Warning("Bad term '%s'", token.c_str());
    Fail();
    return 0;
  }
  ExpectTokenOrFail(src, "[");
  const int index = ReadExpressionExpecting(src, "]");
  return EmitExpressionOp(table->GetIndex(), index, OP_TYPE_TABLE);
}

void kyMaterial::ResolveTables() {
  const int tableType = declManager->GetDeclTypeHandles().table;
  for (int i = 0; i < numOps; i++) {
    if (ops[i].opType != OP_TYPE_TABLE) {
      continue;
    }
    if (!opTables) {
      opTables = static_cast<const kyDeclTable**>(Mem_ClearedAlloc(numOps * static_cast<int>(sizeof(kyDeclTable*))));
    }
    opTables[i] = dynamic_cast<const kyDeclTable*>(declManager->DeclByIndex(tableType, ops[i].a, true));
  }
  opTablesChecked = declRecordsUnparsed;
}

void kyMaterial::CompileOps() {
  const void* const* handlers = EvaluateMaterial(nullptr, nullptr, nullptr, 0.0f, nullptr, nullptr, 0);
  opCodes = static_cast<expressionCode_t*>(Mem_Alloc((numOps + 1) * static_cast<int>(sizeof(expressionCode_t))));
  std::vector<uint16_t> codes(static_cast<size_t>(numOps), EXPRESSION_CODE_BAD);
  const auto fits = [](int32_t reg) { return reg >= 0 && reg <= 0xffff; };
  int32_t previous = -1;  // the register the op before wrote
  for (int i = 0; i < numOps; i++) {
    const expressionOp& op = ops[i];
    expressionCode_t& out = opCodes[i];
    uint16_t& code = codes[static_cast<size_t>(i)];
    out = {nullptr, 0, 0, 0, 0};
    const bool known = op.opType >= 0 && op.opType <= OP_TYPE_LOAD && fits(op.c);
    const int32_t after = previous;
    previous = known ? op.c : -1;
    if (!known) {
      continue;
    }
    const int base = op.opType * EXPRESSION_CODE_VARIANTS;
    const uint16_t c = static_cast<uint16_t>(op.c);
    if (op.opType == OP_TYPE_SOUND) {
      code = static_cast<uint16_t>(base);
      out = {nullptr, 0, 0, c, 0};
    } else if (op.opType == OP_TYPE_LOAD) {
      const bool inside = op.a >= 0 && op.a < GLOBAL_EXPRESSION_VALUES;
      code = inside ? static_cast<uint16_t>(base) : EXPRESSION_CODE_ZERO;
      out = {nullptr, static_cast<uint16_t>(inside ? op.a : 0), 0, c, 0};
    } else if (op.opType == OP_TYPE_TABLE) {
      static_assert(MAX_EXPRESSION_OPS <= 0x10000, "an op number in 16 bits");
      if (!opTables || !opTables[i]) {
        code = EXPRESSION_CODE_ZERO;
        out = {nullptr, 0, 0, c, 0};
      } else if (fits(op.b)) {
        code = static_cast<uint16_t>(base + (op.b == after ? 2 : 0));
        out = {nullptr, static_cast<uint16_t>(i), static_cast<uint16_t>(op.b), c, 0};
      }
    } else if (fits(op.a) && fits(op.b)) {
      code = static_cast<uint16_t>(base + (op.a == after ? 1 : op.b == after ? 2 : 0));
      out = {nullptr, static_cast<uint16_t>(op.a), static_cast<uint16_t>(op.b), c, 0};
    }
  }
  // Pairs, taken from the start: the first op's handler runs both, the second's stays as it was.
  std::vector<uint16_t> run(codes);
  for (size_t i = 0; i + 1 < codes.size(); i++) {
    const int pair = PairCode(codes[i], codes[i + 1]);
    if (pair >= 0) {
      run[i] = static_cast<uint16_t>(pair);
      i++;
    }
  }
  for (int i = 0; i < numOps; i++) {
    opCodes[i].handler = handlers[run[static_cast<size_t>(i)]];
  }
  opCodes[numOps] = {handlers[EXPRESSION_CODE_END], 0, 0, 0, 0};
}

void kyMaterial::ReparseTables() const {
  const int tableType = declManager->GetDeclTypeHandles().table;
  for (int i = 0; i < numOps; i++) {
    // The object stays the same; a table left unparsed is parsed again in place.
    if (opTables[i] && opTables[i]->GetState() == DS_UNPARSED) {
      declManager->DeclByIndex(tableType, ops[i].a, true);
    }
  }
  opTablesChecked = declRecordsUnparsed;
}

void kyMaterial::BuildConstantRegisters() {
  if (!parseScratch->allRegistersConstant || numRegisters == 0) {
    return;
  }
  constantRegisters =
      static_cast<float*>(Mem_ClearedAllocAligned(numRegisters * static_cast<int>(sizeof(float)), 16));
  constantRegistersUseTime = parseScratch->usesTime;
  const float zeroParms[MAX_ENTITY_SHADER_PARMS] = {};
  R_EvaluateExpression(this, constantRegisters, zeroParms, 0.0f, nullptr, nullptr, 0);
}

// Rendered frames so far: a shared register block evaluated in an earlier frame is evaluated again,
// since the global values it may read change from frame to frame.
static std::atomic<int32_t> materialFrameCount{0};

void R_AdvanceMaterialFrame() { materialFrameCount.fetch_add(1, std::memory_order_relaxed); }

const float* kyMaterial::EvaluateRegistersCached(const float* shaderParms, int viewTimeMsec) {
  if (!r_useConstantMaterials.GetBool() || !constantRegisters) {
    return nullptr;
  }
  const float viewTime = static_cast<float>(viewTimeMsec) * 0.001f;
  const int32_t frame = materialFrameCount.load(std::memory_order_relaxed);
  if (constantRegistersFrame == frame &&
      (!constantRegistersUseTime || std::fabs(constantRegistersTime - viewTime) <= 1.0f / 60.0f)) {
    return constantRegisters;
  }
  R_EvaluateExpression(this, constantRegisters, shaderParms, viewTime, nullptr, nullptr, 0);
  constantRegistersTime = viewTime;
  constantRegistersFrame = frame;
  return constantRegisters;
}

void kyMaterial::Print() const {
  for (int i = FIXED_REGISTERS; i < numRegisters; i++) {
    common->Printf("register %i: %f\n", i, expressionRegisters ? expressionRegisters[i] : 0.0f);
  }
  common->Printf("\n");
  for (int i = 0; i < numOps; i++) {
    const expressionOp& op = ops[i];
    if (op.opType == OP_TYPE_TABLE) {
      const kyDecl* table = declManager->DeclByIndex(declManager->GetDeclTypeHandles().table, op.a, false);
      common->Printf("%i = %s[ %i ]\n", op.c, table ? table->GetName() : "?", op.b);
    } else if (op.opType >= 0 && op.opType <= OP_TYPE_LOAD) {
      common->Printf("%i = %i %s %i\n", op.c, op.a, opNames[op.opType], op.b);
    }
  }
}

void R_EvaluateExpression(const kyMaterial* material, float* registers, const float* shaderParms,
                          float viewTimeSeconds, const float* viewGlobals, kySoundEmitter* soundEmitter, int value) {
  if (registers) {
    EvaluateMaterial(material, registers, shaderParms, viewTimeSeconds, viewGlobals, soundEmitter, value);
  }
}

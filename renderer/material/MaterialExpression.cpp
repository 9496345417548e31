// Material expressions: every number of a material that may change at run time compiles into one
// register file and one straight-line program of ops, with constant sub-expressions folded while
// parsing; the program is evaluated per surface, or once into a shared block for materials whose
// registers do not depend on the entity.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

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

}  // namespace

int kyMaterial::GetExpressionConstant(float value) {
  materialParseScratch& s = *parseScratch;
  for (int i = FIXED_REGISTERS; i < numRegisters; i++) {
    if (!s.registerIsTemporary[i] && s.shaderRegisters[i] == value) {
      return i;
    }
  }
  if (numRegisters == MAX_EXPRESSION_REGISTERS) {
    common->Warning("GetExpressionConstant: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
    Fail();
    return 0;
  }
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
  expressionLookahead_t next;
  const int r = ReadExpressionLevel(src, 4, next);
  if (next.held) {
    src.UnreadToken(&next.token);
  }
  return r;
}

int kyMaterial::ReadExpressionLevel(kyParser& src, int priority, expressionLookahead_t& next) {
  if (priority == 0) {
    return ReadExpressionOperand(src);
  }
  const int a = ReadExpressionLevel(src, priority - 1, next);
  if (materialFlags & MF_PARSEFAILED) {
    return 0;
  }
  if (!next.held) {
    if (!src.ReadToken(&next.token)) {
      return a;
    }
    next.held = true;
  }
  const operatorLevel_t& level = levels[priority];
  const char first = next.token.c_str()[0];
  for (int i = 0; i < level.count; i++) {
    if (first == level.operators[i].text[0] && next.token == level.operators[i].text) {
      next.held = false;
      return ReadExpressionAndEmit(src, a, level.operators[i].opType, priority, next);
    }
  }
  // Not an operator of this level: the levels above look at it in turn.
  return a;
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
    const int r = ReadExpression(src);
    ExpectTokenOrFail(src, ")");
    return r;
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
  const int index = ReadExpression(src);
  ExpectTokenOrFail(src, "]");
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
  const int n = material ? material->GetNumRegisters() : kyMaterial::FIXED_REGISTERS;
  const float* parsed = material ? material->expressionRegisters : nullptr;
  const int numParsed = material ? material->numRegisters : 0;
  // The constants in one copy: this runs for every drawn surface.
  const int copied = parsed ? std::max(kyMaterial::FIXED_REGISTERS, std::min(n, numParsed)) : kyMaterial::FIXED_REGISTERS;
  if (copied > kyMaterial::FIXED_REGISTERS) {
    std::memcpy(registers + kyMaterial::FIXED_REGISTERS, parsed + kyMaterial::FIXED_REGISTERS,
                static_cast<size_t>(copied - kyMaterial::FIXED_REGISTERS) * sizeof(float));
  }
  for (int i = copied; i < n; i++) {
    registers[i] = 0.0f;
  }
  registers[0] = viewTimeSeconds;
  for (int i = 0; i < MAX_ENTITY_SHADER_PARMS; i++) registers[1 + i] = shaderParms ? shaderParms[i] : 0.0f;
  for (int i = 0; i < 8; i++) registers[13 + i] = viewGlobals ? viewGlobals[i] : 0.0f;
  registers[21] = static_cast<float>(value);
  if (!material) {
    return;
  }
  if (material->opTables && material->opTablesChecked != declRecordsUnparsed) {
    material->ReparseTables();
  }
  // Threaded dispatch: every op jumps to the next one's handler from its own branch, which the
  // processor predicts far better than one shared switch.
  static const void* const handlers[] = {&&add, &&subtract, &&multiply, &&divide, &&mod,  &&table, &&gt,    &&ge,
                                         &&lt,  &&le,       &&eq,       &&ne,     &&land, &&lor,   &&sound, &&load};
  static_assert(sizeof(handlers) / sizeof(handlers[0]) == OP_TYPE_LOAD + 1, "a handler for every op type");
  if (material->numOps <= 0) {
    return;
  }
  // The op after the last one is OP_END_OF_PROGRAM: the walk needs no count of its own, only the
  // type check every op passes anyway.
  const expressionOp* op = material->ops;
  const expressionOp* const end = op + material->numOps;
  float* const r = registers;
#define NEXT_OP()                                                                           \
  ++op;                                                                                     \
  if (static_cast<uint32_t>(op->opType) > static_cast<uint32_t>(OP_TYPE_LOAD)) goto ended; \
  goto* handlers[op->opType]
  if (static_cast<uint32_t>(op->opType) > static_cast<uint32_t>(OP_TYPE_LOAD)) goto bad;
  goto* handlers[op->opType];
add:
  r[op->c] = r[op->a] + r[op->b];
  NEXT_OP();
subtract:
  r[op->c] = r[op->a] - r[op->b];
  NEXT_OP();
multiply:
  r[op->c] = r[op->a] * r[op->b];
  NEXT_OP();
divide:
  r[op->c] = r[op->a] / r[op->b];
  NEXT_OP();
mod : {
  // Integer remainder; a divisor of 0 counts as 1. Values outside the int range clamp first.
  auto toInt = [](float f) -> int64_t {
    if (!(f == f)) return 0;
    if (f >= 2147483647.0f) return 2147483647;
    if (f <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int64_t>(f);
  };
  const int64_t b = toInt(r[op->b]);
  r[op->c] = static_cast<float>(toInt(r[op->a]) % (b != 0 ? b : 1));
  NEXT_OP();
}
table : {
  const kyDeclTable* table = material->opTables ? material->opTables[op - material->ops] : nullptr;
  r[op->c] = table ? table->TableLookup(r[op->b]) : 0.0f;
  NEXT_OP();
}
gt:
  r[op->c] = r[op->a] > r[op->b] ? 1.0f : 0.0f;
  NEXT_OP();
ge:
  r[op->c] = r[op->a] >= r[op->b] ? 1.0f : 0.0f;
  NEXT_OP();
lt:
  r[op->c] = r[op->a] < r[op->b] ? 1.0f : 0.0f;
  NEXT_OP();
le:
  r[op->c] = r[op->a] <= r[op->b] ? 1.0f : 0.0f;
  NEXT_OP();
eq:
  r[op->c] = r[op->a] == r[op->b] ? 1.0f : 0.0f;
  NEXT_OP();
ne:
  r[op->c] = r[op->a] == r[op->b] ? 0.0f : 1.0f;
  NEXT_OP();
land:
  r[op->c] = r[op->a] != 0.0f && r[op->b] != 0.0f ? 1.0f : 0.0f;
  NEXT_OP();
lor:
  r[op->c] = r[op->a] != 0.0f || r[op->b] != 0.0f ? 1.0f : 0.0f;
  NEXT_OP();
sound:
  r[op->c] = soundEmitter ? soundEmitter->CurrentAmplitude() : 0.0f;
  NEXT_OP();
load:
  r[op->c] = op->a >= 0 && op->a < GLOBAL_EXPRESSION_VALUES ? globalExpressionValues[op->a] : 0.0f;
  NEXT_OP();
#undef NEXT_OP
ended:
  if (op == end) {
    return;
  }
bad:
  common->FatalError("R_EvaluateExpression: bad opcode");
}

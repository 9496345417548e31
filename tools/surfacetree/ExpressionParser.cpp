// The blend expressions' compiler and evaluator.
#include "tools/surfacetree/ExpressionParser.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclTable.h"
#include "tools/common/Class.h"
#include "tools/common/ToolLib.h"

namespace zuSurfaceTree {

namespace {

// Compiles blend expressions by recursive descent into a flat list of ops over numbered float
// registers, and later runs such a list. Registers are either constants, shared by value, or
// temporaries that receive the result of an op. The shared parser has to be Reset before a
// compilation, then ParseExpressionPriority returns the register holding each result, and
// CopyProgram takes the finished arrays out. Running out of registers or ops sets a flag instead
// of stopping, so callers must test Overflowed before using the result. EvaluateRegisters works on
// the copied program and keeps no state between runs.
struct levelOp_t {
  const char* text;
  int opType;
};
// Operators by priority level 1 to 4; each level's list ends with a null text.
const levelOp_t levelOps[4][7] = {
    {{"*", OP_TYPE_MULTIPLY}, {"/", OP_TYPE_DIVIDE}, {"%", OP_TYPE_MOD}, {nullptr, 0}},
    {{"+", OP_TYPE_ADD}, {"-", OP_TYPE_SUBTRACT}, {nullptr, 0}},
    {{">", OP_TYPE_GT},
     {">=", OP_TYPE_GE},
     {"<", OP_TYPE_LT},
     {"<=", OP_TYPE_LE},
     {"==", OP_TYPE_EQ},
     {"!=", OP_TYPE_NE},
     {nullptr, 0}},
    {{"&&", OP_TYPE_AND}, {"||", OP_TYPE_OR}, {nullptr, 0}},
};

// The value truncated toward zero, held inside the int range (NaN gives 0).
int TruncateToInt(float f) {
  // NaN is the one value unequal to itself; converting it to int would be undefined.
  if (!(f == f)) {
    return 0;
  }
  // 2147483520 is the largest float below 2^31, so anything beyond this test fits an int.
  if (f >= 2147483520.0f) {
    return 2147483520;
  }
  // The lower bound stops short of the smallest int on purpose of the remainder op: the smallest
  // int % -1 would overflow, while -2147483520 % -1 is simply 0.
  if (f <= -2147483520.0f) {
    return -2147483520;
  }
  return static_cast<int>(f);
}

int TableType() {
  kyDeclManager* decls = zuToolLib::import.declManager;
  return decls ? decls->GetDeclTypeHandles().table : -1;
}

}  // namespace

// Can be called repeatedly, since the pointers are cleared. The globals pointer is left as it is,
// so CopyProgram can refill a program without losing it.
void expProgram_t::Free() {
  delete[] registers;
  delete[] ops;
  registers = nullptr;
  ops = nullptr;
  numRegisters = numOps = 0;
}

zuExpressionParser& zuExpressionParser::GetInstance() {
  static zuExpressionParser* parser = zuUtility::OwnedByLibrary(new zuExpressionParser);
  return *parser;
}

// The name array is kept by pointer and must outlive the compilation. Old register and op contents
// need no clearing because the counts bound every search.
void zuExpressionParser::Reset(const char* const* names, int count) {
  numRegisters = 0;
  numOps = 0;
  globalNames = names;
  numGlobals = count;
  depth = 0;
  overflowed = false;
}

// Returns an existing constant register of equal value where there is one, so a repeated 1.0 costs
// a single register.
int zuExpressionParser::GetExpressionConstant(float f) {
  for (int i = 0; i < numRegisters; i++) {
    // Temporaries are skipped even when their stored 0 matches, because an op overwrites them
    // during evaluation.
    if (!temporary[i] && registers[i] == f) {
      return i;
    }
  }
  if (numRegisters == MAX_EXPRESSION_REGISTERS) {
    kyLib::Warning("zuExpressionParser::GetExpressionConstant : hit MAX_EXPRESSION_REGISTERS");
    overflowed = true;
    // Register 0 is a valid index, so the caller can carry on to the end of its expression; the
    // overflow flag marks the result as unusable.
    return 0;
  }
  temporary[numRegisters] = false;
  registers[numRegisters] = f;
  return numRegisters++;
}

int zuExpressionParser::GetExpressionTemporary() {
  if (numRegisters == MAX_EXPRESSION_REGISTERS) {
    kyLib::Warning("zuExpressionParser::GetExpressionTemporary : it MAX_EXPRESSION_REGISTERS");
    overflowed = true;
    return 0;
  }
  // The mark keeps this register out of constant sharing and constant folding: its value is known
  // only when the program runs.
  temporary[numRegisters] = true;
  registers[numRegisters] = 0.0f;
  return numRegisters++;
}

expOp_t* zuExpressionParser::GetExpressionOp() {
  if (numOps == MAX_EXPRESSION_OPS) {
    kyLib::Warning("zuExpressionParser::GetExpressionOp : hit MAX_EXPRESSION_OPS");
    overflowed = true;
    // Callers fill in the op without a null test, so on overflow they get a slot to write to. That
    // spoils the first op, which is another reason to discard an overflowed program.
    return &ops[0];
  }
  return &ops[numOps++];
}

// Adds an op for two operands and returns the result register, or avoids the op where a constant
// settles it. "parm0 * 1" returns the register of parm0, and "2 + 3" becomes the constant 5. Only
// addition and multiplication are folded; "6 / 2" is computed at each evaluation.
int zuExpressionParser::EmitOp(int a, int b, int opType) {
  const bool constA = !temporary[a];
  const bool constB = !temporary[b];
  if (opType == OP_TYPE_ADD) {
    if (constA && registers[a] == 0.0f) {
      return b;
    }
    if (constB && registers[b] == 0.0f) {
      return a;
    }
    if (constA && constB) {
      return GetExpressionConstant(registers[a] + registers[b]);
    }
  }
  if (opType == OP_TYPE_MULTIPLY) {
    if (constA && registers[a] == 1.0f) {
      return b;
    }
    if (constA && registers[a] == 0.0f) {
      return a;
    }
    if (constB && registers[b] == 1.0f) {
      return a;
    }
    if (constB && registers[b] == 0.0f) {
      return b;
    }
    if (constA && constB) {
      return GetExpressionConstant(registers[a] * registers[b]);
    }
  }
  // The operands were compiled before this call, so their ops stand earlier in the list and a
  // single forward pass evaluates everything in order.
  expOp_t* op = GetExpressionOp();
  op->opType = opType;
  op->a = a;
  op->b = b;
  op->c = GetExpressionTemporary();
  return op->c;
}

// Counts the recursion that the text controls, through parentheses, table indices and chains of
// operators, so that a long or deeply nested expression ends in an error instead of exhausting the
// stack.
int zuExpressionParser::ParseNested(kyLexer& src, int priority) {
  if (depth >= MAX_EXPRESSION_DEPTH) {
    src.Error("expression nested deeper than %d levels", MAX_EXPRESSION_DEPTH);
    return GetExpressionConstant(0.0f);
  }
  depth++;
  const int result = ParseExpressionPriority(src, priority);
  depth--;
  return result;
}

// Parses an operand one level tighter, then looks for an operator of its own level; level 0 is a
// single term. In "2 * 3 + parm0" level 1 folds 2 * 3 to 6 before level 2 meets the "+". Because
// the right operand is parsed at the same level, "8 - 4 - 2" is 8 - (4 - 2) = 6.
int zuExpressionParser::ParseExpressionPriority(kyLexer& src, int priority) {
  if (priority <= 0) {
    return ParseTerm(src);
  }
  const int a = ParseExpressionPriority(src, priority - 1);
  kyToken token;
  if (!src.ReadToken(&token)) {
    return a;
  }
  if (token.type == TOKEN_PUNCTUATION && priority <= 4) {
    for (const levelOp_t* op = levelOps[priority - 1]; op->text; op++) {
      if (token == op->text) {
        // The right operand at the same level: operators of one level group to the right.
        const int b = ParseNested(src, priority);
        return EmitOp(a, b, op->opType);
      }
    }
  }
  // A token that is no operator of this level goes back, so that the looser levels, or the caller
  // of the whole expression, can read it.
  src.UnreadToken(&token);
  return a;
}

int zuExpressionParser::ParseTerm(kyLexer& src) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Warning("Bad term '%s'", "");
    return GetExpressionConstant(0.0f);
  }
  if (token.type == TOKEN_PUNCTUATION && token == "(") {
    const int a = ParseNested(src, 4);
    src.ExpectTokenString(")");
    return a;
  }
  // Global names are tried before tables, in any letter case, so a table called "parm0" could not
  // be reached. The op stores the index, and the value is fetched at evaluation.
  for (int i = 0; i < numGlobals; i++) {
    if (kyStr::CompareNoCase(token.c_str(), globalNames[i]) == 0) {
      expOp_t* op = GetExpressionOp();
      op->opType = OP_TYPE_GLOBAL;
      op->a = i;
      op->b = 0;
      op->c = GetExpressionTemporary();
      return op->c;
    }
  }
  // A minus in front of a term is accepted only before a literal number; "-parm0" warns and counts
  // as 0, whereas "0 - parm0" works.
  if (token.type == TOKEN_PUNCTUATION && token == "-") {
    if (!src.ReadToken(&token) || token.type != TOKEN_NUMBER) {
      src.Warning("Bad negative number '%s'", token.c_str());
      return GetExpressionConstant(0.0f);
    }
    return GetExpressionConstant(-token.GetFloatValue());
  }
  if (token.type == TOKEN_NUMBER) {
    return GetExpressionConstant(token.GetFloatValue());
  }
  const int tableType = TableType();
  kyDecl* table = tableType >= 0 && token.type == TOKEN_NAME
                      ? zuToolLib::import.declManager->FindType(tableType, token.c_str(), false)
                      : nullptr;
  if (!table) {
    src.Warning("Bad term '%s'", token.c_str());
    return GetExpressionConstant(0.0f);
  }
  src.ExpectTokenString("[");
  const int index = ParseNested(src, 4);
  src.ExpectTokenString("]");
  return EmitOp(table->GetIndex(), index, OP_TYPE_TABLE);
}

void zuExpressionParser::CopyProgram(expProgram_t& program) const {
  program.Free();
  program.numRegisters = numRegisters;
  // At least one element is allocated, so the pointers are non-null even for an empty program.
  program.registers = new float[numRegisters > 0 ? numRegisters : 1];
  std::memcpy(program.registers, registers, sizeof(float) * static_cast<size_t>(numRegisters));
  program.numOps = numOps;
  program.ops = new expOp_t[numOps > 0 ? numOps : 1];
  std::memcpy(program.ops, ops, sizeof(expOp_t) * static_cast<size_t>(numOps));
}

// The values array must have room for numRegisters floats. It starts as a copy of the program's
// registers, so the constants are in place and the program itself stays unchanged for the next
// run.
int zuExpressionParser::EvaluateRegisters(float* values, const expProgram_t& program) {
  std::memcpy(values, program.registers, sizeof(float) * static_cast<size_t>(program.numRegisters));
  for (int i = 0; i < program.numOps; i++) {
    const expOp_t& op = program.ops[i];
    const float a = values[op.a];
    const float b = values[op.b];
    float result = 0.0f;
    switch (op.opType) {
      case OP_TYPE_ADD: result = a + b; break;
      case OP_TYPE_SUBTRACT: result = a - b; break;
      case OP_TYPE_MULTIPLY: result = a * b; break;
      case OP_TYPE_DIVIDE: result = a / b; break;
      case OP_TYPE_MOD: {
        // Both sides are cut to integers first: 7.9 % 3.2 is 7 % 3 = 1. A divisor such as 0.5
        // becomes 0 and is replaced by 1, which gives 0 instead of an integer division by zero.
        const int divisor = TruncateToInt(b);
        result = static_cast<float>(TruncateToInt(a) % (divisor == 0 ? 1 : divisor));
        break;
      }
      case OP_TYPE_TABLE: {
        const int tableType = TableType();
        // The index was a table's when the op was compiled; the type is checked all the same.
        const kyDecl* decl =
            tableType >= 0 && op.a >= 0 && op.a < zuToolLib::import.declManager->GetNumDecls(tableType)
                ? zuToolLib::import.declManager->DeclByIndex(tableType, op.a, true)
                : nullptr;
        const kyDeclTable* table = decl && decl->GetType() == tableType ? static_cast<const kyDeclTable*>(decl) : nullptr;
        result = table ? table->TableLookup(b) : 0.0f;
        break;
      }
      case OP_TYPE_GT: result = a > b ? 1.0f : 0.0f; break;
      case OP_TYPE_GE: result = a >= b ? 1.0f : 0.0f; break;
      case OP_TYPE_LT: result = a < b ? 1.0f : 0.0f; break;
      case OP_TYPE_LE: result = a <= b ? 1.0f : 0.0f; break;
      case OP_TYPE_EQ: result = a == b ? 1.0f : 0.0f; break;
      case OP_TYPE_NE: result = a != b ? 1.0f : 0.0f; break;
      case OP_TYPE_AND: result = (a != 0.0f && b != 0.0f) ? 1.0f : 0.0f; break;
      case OP_TYPE_OR: result = (a != 0.0f || b != 0.0f) ? 1.0f : 0.0f; break;
      // Read at run time through the pointer, so one compiled program follows changing parameters;
      // without globals the value is 0.
      case OP_TYPE_GLOBAL: result = program.globals ? program.globals[op.a] : 0.0f; break;
      default: kyLib::common->FatalError("zuExpressionParser::EvaluateRegisters : bad opcode");
    }
    values[op.c] = result;
  }
  return program.numRegisters;
}

}  // namespace zuSurfaceTree

// zuExpressionParser: compiles the small arithmetic expressions of fragment-program blends into a
// flat register program (constants, temporaries and three-address ops) evaluated in one pass.
#pragma once

#include <cstdint>

class kyLexer;

namespace zuSurfaceTree {

constexpr int MAX_EXPRESSION_REGISTERS = 4096;
constexpr int MAX_EXPRESSION_OPS = 4096;
// Parentheses and operator chains nest at most this deep: each level is one recursion.
constexpr int MAX_EXPRESSION_DEPTH = 256;

enum expOpType_t : int32_t {
  OP_TYPE_ADD,
  OP_TYPE_SUBTRACT,
  OP_TYPE_MULTIPLY,
  OP_TYPE_DIVIDE,
  OP_TYPE_MOD,
  OP_TYPE_TABLE,
  OP_TYPE_GT,
  OP_TYPE_GE,
  OP_TYPE_LT,
  OP_TYPE_LE,
  OP_TYPE_EQ,
  OP_TYPE_NE,
  OP_TYPE_AND,
  OP_TYPE_OR,
  OP_TYPE_GLOBAL,
};

struct expOp_t {
  int32_t opType;
  int32_t a, b, c;
};
static_assert(sizeof(expOp_t) == 16, "four ints an op");

// A compiled program, owned by the declaration that copied it out of the parser.
struct expProgram_t {
  int numRegisters = 0;
  float* registers = nullptr;
  int numOps = 0;
  expOp_t* ops = nullptr;
  const float* globals = nullptr;  // one value a global name
  void Free();
};

class zuExpressionParser {
public:
  virtual ~zuExpressionParser() = default;

  // The library's one parser, made on first use under a lock.
  static zuExpressionParser& GetInstance();

  // No registers, no ops; the global names (an array of count names, kept by the caller).
  void Reset(const char* const* globalNames, int count);

  int GetExpressionConstant(float f);
  int GetExpressionTemporary();
  expOp_t* GetExpressionOp();
  // The result register of a op b, folding constant additions and multiplications.
  int EmitOp(int a, int b, int opType);
  // Priority 4 is a whole expression. Nesting past MAX_EXPRESSION_DEPTH is a lexer error.
  int ParseExpressionPriority(kyLexer& src, int priority);
  int ParseTerm(kyLexer& src);
  // Copies the registers and ops into new arrays of the program (freed by expProgram_t::Free).
  void CopyProgram(expProgram_t& program) const;
  // Runs the program into values (program.numRegisters of them); returns the register count.
  static int EvaluateRegisters(float* values, const expProgram_t& program);

  // True once a register or an op was refused since the last Reset: the program computes
  // something else than it says, so its declaration must not be used.
  bool Overflowed() const { return overflowed; }
  int NumRegisters() const { return numRegisters; }
  int NumOps() const { return numOps; }
  const expOp_t& Op(int index) const { return ops[index]; }
  float RegisterValue(int index) const { return registers[index]; }
  bool IsTemporary(int index) const { return temporary[index]; }

private:
  int ParseNested(kyLexer& src, int priority);

  int numRegisters = 0;
  float registers[MAX_EXPRESSION_REGISTERS] = {};
  bool temporary[MAX_EXPRESSION_REGISTERS] = {};
  int numOps = 0;
  expOp_t ops[MAX_EXPRESSION_OPS] = {};
  int numGlobals = 0;
  const char* const* globalNames = nullptr;
  int depth = 0;
  bool overflowed = false;
};

}  // namespace zuSurfaceTree

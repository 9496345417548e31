// The blend expressions: what they compile to (constants folded and shared, ops only where a
// global is read), what they evaluate to, and the bounds that keep hostile text harmless.
#include <gtest/gtest.h>

#include <string>

#include "corelib/parse/Lexer.h"
#include "tests/support/TestDoubles.h"
#include "tools/surfacetree/ExpressionParser.h"

using namespace zuSurfaceTree;

namespace {

// Runs short blend expressions through the one shared parser and checks both the value and the
// program that results. Compile resets the parser, parses the text, copies the program out,
// evaluates it and frees the copy. The parser itself is left as it was, so a test can still look
// at its ops and registers until the next Reset. Warnings collect in kyTestEnv::common, which is
// cleared before a compile and emptied after it. Some tests skip Compile and fill the parser
// directly, or evaluate a program built by hand. The position of a name in this array is the index
// of its global.
const char* const parmNames[4] = {"parm0", "parm1", "parm2", "parm3"};

// What one compile gave. The result is a register index and means something in the shared parser
// only until its next Reset; the value is what that register held after evaluation.
struct compiled_t {
  int result;
  float value;
  int numOps;
  std::string warnings;
};

// Compiles one expression into the shared parser and evaluates it with the given globals.
compiled_t Compile(const std::string& text, const float globals[4] = nullptr, int flags = LEXER_SOFT_ERRORS) {
  // Static, so the pointer stored in the program is good for as long as the program is used.
  static const float zeros[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  kyTestEnv::common.Clear();
  zuExpressionParser& parser = zuExpressionParser::GetInstance();
  parser.Reset(parmNames, 4);
  kyLexer src(text.c_str(), static_cast<int>(text.size()), "expression", flags);
  compiled_t out;
  out.result = parser.ParseExpressionPriority(src, 4);
  // Declared after the parse, so an exception thrown by the lexer leaves no copied program that
  // would need freeing.
  expProgram_t program;
  parser.CopyProgram(program);
  program.globals = globals ? globals : zeros;
  // Sized for the largest program there can be and not cleared: the evaluation has to fill the
  // register that is read below.
  float values[MAX_EXPRESSION_REGISTERS];
  zuExpressionParser::EvaluateRegisters(values, program);
  out.value = values[out.result];
  out.numOps = parser.NumOps();
  out.warnings = kyTestEnv::common.TakeWarnings();
  program.Free();
  return out;
}

}  // namespace

TEST(ExpressionParser, EvaluatesEveryOperatorGroupingOneLevelToTheRight) {
  // The values make the grouping visible: parm0 - parm1 - parm2 is 2 - (3 - 0.5) = -0.5, while
  // grouping to the left would give -1.5.
  const float parms[4] = {2.0f, 3.0f, 0.5f, -1.0f};
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"10 - 4 - 3", 9.0f},  // 10 - (4 - 3): data written for this parser relies on it
      {"8 / 4 / 2", 4.0f},
      {"2 + 3 * 4", 14.0f},
      {"( 2 + 3 ) * 4", 20.0f},
      {"7 % 0", 0.0f},  // a divisor of 0 counts as 1
      {"7.9 % 3", 1.0f},
      {"-7 % 3", -1.0f},
      {"1 && 0", 0.0f},
      {"0 || 2", 1.0f},
      {"3 > 2", 1.0f},
      {"2 >= 3", 0.0f},
      {"2 < 3", 1.0f},
      {"3 <= 3", 1.0f},
      {"3 == 3", 1.0f},
      {"3 != 3", 0.0f},
      {"parm0 * parm1", 6.0f},
      {"PARM2 + parm3", -0.5f},
      {"parm0 - parm1 - parm2", -0.5f},
      {"-4 + parm0", -2.0f},
  };
  for (const auto& c : cases) {
    const compiled_t r = Compile(c.text, parms);
    EXPECT_FLOAT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.warnings, "") << c.text;
  }
}

TEST(ExpressionParser, FoldsConstantsAndKeepsOnlyOpsOnGlobals) {
  zuExpressionParser& parser = zuExpressionParser::GetInstance();
  compiled_t r = Compile("2 * 3");
  // Both operands are known while parsing, so the product is stored as a constant register and
  // there is nothing left to run.
  EXPECT_EQ(r.numOps, 0);
  EXPECT_FALSE(parser.IsTemporary(r.result));
  EXPECT_FLOAT_EQ(parser.RegisterValue(r.result), 6.0f);

  // Multiplying by 1 adds no op. The one that remains loads the global: a is the index of the
  // global and c the register it is written to, which is also the result.
  r = Compile("parm0 * 1");
  ASSERT_EQ(r.numOps, 1);
  EXPECT_EQ(parser.Op(0).opType, OP_TYPE_GLOBAL);
  EXPECT_EQ(parser.Op(0).a, 0);
  EXPECT_EQ(r.result, parser.Op(0).c);

  r = Compile("0 + parm3");
  ASSERT_EQ(r.numOps, 1);
  EXPECT_EQ(parser.Op(0).a, 3);

  // A constant already held is shared.
  parser.Reset(parmNames, 4);
  const int a = parser.GetExpressionConstant(5.0f);
  EXPECT_EQ(parser.GetExpressionConstant(5.0f), a);
  // A temporary gets a register of its own; if it shared one with a constant, evaluation would
  // overwrite that constant.
  EXPECT_NE(parser.GetExpressionTemporary(), a);
}

TEST(ExpressionParser, BadTermsWarnAndReadAsZeroWhateverCameFirst) {
  const float parms[4] = {4.0f, 0.0f, 0.0f, 0.0f};
  // Register 0 here holds 7: the bad term must not read it.
  compiled_t r = Compile("7 + nothing", parms);
  // With the bad term as zero this is 7 + 0. Had it read register 0, the sum would be 14.
  EXPECT_FLOAT_EQ(r.value, 7.0f);
  EXPECT_NE(r.warnings.find("Bad term 'nothing'"), std::string::npos) << r.warnings;

  // A minus sign in front of a term is accepted only before a number, so a name after it is
  // reported and counts as zero.
  r = Compile("parm0 * - parm1", parms);
  EXPECT_FLOAT_EQ(r.value, 0.0f);
  EXPECT_NE(r.warnings.find("Bad negative number 'parm1'"), std::string::npos) << r.warnings;

  r = Compile("", parms);
  EXPECT_FLOAT_EQ(r.value, 0.0f);
}

TEST(ExpressionParser, NestingPastTheBoundIsALexerErrorNotAStackOverflow) {
  std::string deep(100000, '(');
  deep += "1";
  compiled_t r = Compile(deep);
  EXPECT_NE(r.warnings.find("expression nested deeper than 256 levels"), std::string::npos);

  // No parentheses here, yet it nests just as deep: operators group to the right, so each further
  // " - 1" is parsed inside the one before it.
  std::string chain = "1";
  for (int i = 0; i < 100000; i++) {
    chain += " - 1";
  }
  r = Compile(chain);
  EXPECT_NE(r.warnings.find("expression nested deeper than 256 levels"), std::string::npos);

  // Under the declaration flags the error unwinds the parse.
  EXPECT_THROW(Compile(deep, nullptr, DECL_LEXER_FLAGS), kyException);

  // 256 levels are still read.
  std::string ok(255, '(');
  // The 255 parentheses and the number inside them make 256 levels, the last depth that is
  // allowed.
  ok += "3";
  ok += std::string(255, ')');
  r = Compile(ok);
  EXPECT_FLOAT_EQ(r.value, 3.0f);
  EXPECT_EQ(r.warnings, "");
}

TEST(ExpressionParser, RunningOutOfRegistersOrOpsIsReported) {
  zuExpressionParser& parser = zuExpressionParser::GetInstance();
  parser.Reset(parmNames, 4);
  for (int i = 0; i < MAX_EXPRESSION_REGISTERS; i++) {
    // The constants must all differ, because an equal one would share a register and the table
    // would never fill.
    parser.GetExpressionConstant(static_cast<float>(i));
  }
  EXPECT_FALSE(parser.Overflowed());
  kyTestEnv::common.Clear();
  // The value -1 is not in the table, so it needs a register that no longer exists. The caller
  // gets 0, still a valid index, and has to ask Overflowed to learn of the failure.
  EXPECT_EQ(parser.GetExpressionConstant(-1.0f), 0);
  EXPECT_TRUE(parser.Overflowed());
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("hit MAX_EXPRESSION_REGISTERS"), std::string::npos);

  // Reset also clears the overflow mark, as the check after the loop shows.
  parser.Reset(parmNames, 4);
  for (int i = 0; i < MAX_EXPRESSION_OPS; i++) {
    parser.GetExpressionOp();
  }
  EXPECT_FALSE(parser.Overflowed());
  parser.GetExpressionOp();
  EXPECT_TRUE(parser.Overflowed());
  kyTestEnv::common.Clear();
}

TEST(ExpressionParser, AnUnknownOpcodeIsFatal) {
  expOp_t op = {99, 0, 0, 0};
  float registers[1] = {0.0f};
  // Put together from local arrays, so it must not be passed to Free. The test environment turns
  // the fatal error into an exception that can be caught.
  expProgram_t program;
  program.numRegisters = 1;
  program.registers = registers;
  program.numOps = 1;
  program.ops = &op;
  float values[1];
  EXPECT_THROW(zuExpressionParser::EvaluateRegisters(values, program), kyTestFatalError);
  kyTestEnv::common.Clear();
}

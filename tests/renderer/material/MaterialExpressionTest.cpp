// Material expressions: what the compiler folds, how operators group and evaluate, the terms, the
// failures that give the default material, the register limit and the shared constant block.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "framework/decls/types/DeclTable.h"
#include "renderer/system/RenderCVars.h"
#include "sound/SoundEmitter.h"
#include "tests/renderer/material/MaterialTestEnv.h"

namespace {

class MaterialExpressionTest : public MaterialTestBase {
protected:
  void StartWith(const std::vector<std::string>& bodies) {
    MaterialTestBase::StartWith(bodies, "table ramp { clamp { 0, 10 } }\n");
  }
  // The material's registers evaluated for these entity parameters, time (s) and view globals.
  static std::vector<float> Evaluate(const kyMaterial* m, const float* parms, float time, const float* globals,
                                     kySoundEmitter* emitter = nullptr) {
    std::vector<float> r(static_cast<size_t>(m->GetNumRegisters()), -99.0f);
    R_EvaluateExpression(m, r.data(), parms, time, globals, emitter, 7);
    return r;
  }
};

TEST_F(MaterialExpressionTest, ExpressionsFoldGroupAndEvaluate) {
  struct exprCase_t {
    const char* expr;
    float value;  // with parm0 = 3, parm4 = 0.75, parm11 = 2, time 1.5, global7 = 4
    int ops;
  };
  const exprCase_t cases[] = {
      {"1 + 2 * 3", 7.0f, 0},
      {"parm0 * 1", 3.0f, 0},
      {"1 * parm0", 3.0f, 0},
      {"parm0 + 0", 3.0f, 0},
      {"0 + parm0", 3.0f, 0},
      {"time * 0", 0.0f, 0},
      {"time + 0", 1.5f, 0},
      {"time * 2", 3.0f, 1},
      {"8 - 4 - 2", 6.0f, 2},  // operators of one level group to the right
      {"16 / 4 / 2", 8.0f, 2},
      {"( 8 - 4 ) - 2", 2.0f, 2},
      {"0 - time", -1.5f, 1},
      {"-2.5 * parm0", -7.5f, 1},
      {"- . + 1", 1.0f, 0},
      {"7 % 3", 1.0f, 1},
      {"7 % 0", 0.0f, 1},  // a divisor of 0 counts as 1
      {"-7 % 2", -1.0f, 1},
      {"parm4 > 0.5", 1.0f, 1},
      {"parm4 >= 0.75", 1.0f, 1},
      {"parm4 < 0.5", 0.0f, 1},
      {"parm4 <= 0.5", 0.0f, 1},
      {"parm11 == 2", 1.0f, 1},
      {"parm11 != 2", 0.0f, 1},
      {"parm0 > 1 && global7 == 4", 1.0f, 3},
      {"parm0 < 1 || global7 < 1", 0.0f, 3},
      {"1 + 2 > 2", 1.0f, 1},
      {"ramp[ parm4 ]", 7.5f, 1},
      {"RAMP[ 2 ] * 2", 20.0f, 2},
      {"PARM0 * TIME", 4.5f, 1},
      {"sound + 1", 1.0f, 2},
      {"lightscale", 0.0f, 1},
      // The remainder clamps its operands to the int range and divides there: the least int by -1
      // has no quotient, yet its remainder is 0 like any other by -1.
      {"-7 % -1", 0.0f, 1},
      {"-3000000000 % -1", 0.0f, 1},
      {"3000000000 % 7", 1.0f, 1},  // 2147483647 % 7
      {"-3000000000 % 7", -2.0f, 1},
      {"7.9 % -3", 1.0f, 1},
  };
  std::vector<std::string> bodies;
  for (const exprCase_t& c : cases) {
    bodies.push_back(std::string("noImplicitStages\n{\nalphaTest ") + c.expr + "\n}");
  }
  StartWith(bodies);
  float parms[12] = {3, 0, 0, 0, 0.75f, 0, 0, 0, 0, 0, 0, 2};
  const float globals[8] = {0, 0, 0, 0, 0, 0, 0, 4};
  for (size_t i = 0; i < bodies.size(); i++) {
    const exprCase_t& c = cases[i];
    kyMaterial* m = Material(i);
    ASSERT_EQ(m->GetState(), DS_PARSED) << c.expr;
    ASSERT_EQ(m->numStages, 1) << c.expr;
    EXPECT_EQ(m->numOps, c.ops) << c.expr;
    const std::vector<float> r = Evaluate(m, parms, 1.5f, globals);
    EXPECT_FLOAT_EQ(r[static_cast<size_t>(m->stages[0].alphaTestRegister)], c.value) << c.expr;
    EXPECT_EQ(r[21], 7.0f);
  }
  EXPECT_EQ(Warnings(), "");
  // The sound term follows the entity's emitter.
  struct loudEmitter_t : kySoundEmitter {
    float CurrentAmplitude() override { return 0.25f; }
    int Index() const override { return 3; }
  } loud;
  const kyMaterial* sounding = Material(29);
  EXPECT_FLOAT_EQ(Evaluate(sounding, parms, 0.0f, nullptr, &loud)[sounding->stages[0].alphaTestRegister], 1.25f);
  EXPECT_EQ(sounding->constantRegisters, nullptr);  // depends on the entity
  // Folded and reused constants: 1 + 2 * 3 lands in the register of 7.
  const kyMaterial* folded = Material(0);
  EXPECT_EQ(folded->expressionRegisters[folded->stages[0].alphaTestRegister], 7.0f);
  EXPECT_EQ(Material(1)->stages[0].alphaTestRegister, 1);  // parm0 itself
}

TEST_F(MaterialExpressionTest, EqualConstantsShareOneRegister) {
  StartWith({"{\nalphaTest 5 * parm0 + 5 * parm1 + 5\n}", "{\nif ( parm4 > 0.5 )\nalphaTest 0.25\n}",
             "deform flare 2 * 3\n{\n}", "deform turbulent ramp 1 parm2 3"});
  kyMaterial* m = Material(0);
  int fives = 0;
  for (int i = kyMaterial::FIXED_REGISTERS; i < m->numRegisters; i++) {
    fives += m->expressionRegisters[i] == 5.0f;
  }
  EXPECT_EQ(fives, 1);

  // A stage condition is an expression register.
  kyMaterial* conditioned = Material(1);
  float parms[12] = {};
  parms[4] = 1.0f;
  const int cond = conditioned->stages[0].conditionRegister;
  EXPECT_EQ(Evaluate(conditioned, parms, 0.0f, nullptr)[static_cast<size_t>(cond)], 1.0f);
  parms[4] = 0.0f;
  EXPECT_EQ(Evaluate(conditioned, parms, 0.0f, nullptr)[static_cast<size_t>(cond)], 0.0f);

  // Deform parameters are expressions too.
  kyMaterial* flare = Material(2);
  EXPECT_EQ(flare->deform, DFRM_FLARE);
  EXPECT_EQ(flare->expressionRegisters[flare->deformRegisters[0]], 6.0f);
  kyMaterial* turbulent = Material(3);
  EXPECT_EQ(turbulent->deformRegisters[1], 3);  // parm2
  EXPECT_EQ(turbulent->expressionRegisters[turbulent->deformRegisters[2]], 3.0f);
}

TEST_F(MaterialExpressionTest, BadExpressionsGiveTheDefaultMaterial) {
  struct badCase_t {
    const char* expr;
    const char* warning;
  };
  const badCase_t cases[] = {
      {"- time", "Bad negative number 'time'"},
      {"wobble * 2", "Bad term 'wobble'"},
      {"( 1 + parm0", "expected ')'"},
      {"ramp 1", "expected '['"},
      {"ramp[ 1", "expected ']'"},
  };
  std::vector<std::string> bodies;
  for (const badCase_t& c : cases) {
    bodies.push_back(std::string("{\nalphaTest ") + c.expr + "\nblend add\n}");
  }
  StartWith(bodies);
  Warnings();
  for (size_t i = 0; i < bodies.size(); i++) {
    kyMaterial* m = Material(i);
    const std::string warned = Warnings();
    EXPECT_NE(warned.find(cases[i].warning), std::string::npos) << cases[i].expr << "\n" << warned;
    EXPECT_EQ(m->GetState(), DS_DEFAULTED) << cases[i].expr;
    EXPECT_FALSE(m->stages[0].hasAlphaTest) << cases[i].expr;
  }
}

// 22 fixed registers leave 490: a chain of 300 distinct constants joined by "-" needs 300
// constants and 299 temporaries, so the 513th register is refused and the material fails.
TEST_F(MaterialExpressionTest, RunningOutOfRegistersFailsTheMaterial) {
  std::string chain = "1";
  for (int i = 2; i <= 300; i++) {
    chain += " - " + std::to_string(i);
  }
  StartWith({"{\nalphaTest " + chain + "\n}"});
  kyMaterial* m = Material(0);
  EXPECT_EQ(m->GetState(), DS_DEFAULTED);
  EXPECT_NE(Warnings().find("material 'm0' hit MAX_EXPRESSION_REGISTERS"), std::string::npos);
}

// Nesting deep enough to exhaust the stack is refused with a warning.
TEST_F(MaterialExpressionTest, DeepNestingFailsTheMaterial) {
  const std::string parens = std::string(5000, '(') + "1" + std::string(5000, ')');
  std::string table;
  for (int i = 0; i < 5000; i++) table += "ramp[ ";
  table += "0" + std::string(5000 * 2, ' ');
  for (int i = 0; i < 5000; i++) table += "] ";
  std::string chain = "parm0";
  for (int i = 0; i < 5000; i++) chain += " - parm0";
  StartWith({"{\nalphaTest " + parens + "\n}", "{\nalphaTest " + table + "\n}", "{\nalphaTest " + chain + "\n}"});
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(Material(i)->GetState(), DS_DEFAULTED) << i;
    EXPECT_NE(Warnings().find("expression nested too deeply in material 'm" + std::to_string(i) + "'"),
              std::string::npos)
        << i;
  }
}

TEST_F(MaterialExpressionTest, EntityIndependentMaterialsShareACachedBlock) {
  env.Use(r_useConstantMaterials);
  StartWith({"{\nalphaTest time * 2\n}", "{\nalphaTest parm0 * 2\n}", "{\nalphaTest 0.5\n}"});
  kyMaterial* timed = Material(0);
  ASSERT_NE(timed->constantRegisters, nullptr);
  EXPECT_TRUE(timed->constantRegistersUseTime);
  const size_t reg = static_cast<size_t>(timed->stages[0].alphaTestRegister);
  const float parms[12] = {};
  const float* block = timed->EvaluateRegistersCached(parms, 1000);
  ASSERT_EQ(block, timed->constantRegisters);
  EXPECT_FLOAT_EQ(block[reg], 2.0f);
  EXPECT_FLOAT_EQ(timed->EvaluateRegistersCached(parms, 1010)[reg], 2.0f);  // within 1/60 s: kept
  EXPECT_FLOAT_EQ(timed->EvaluateRegistersCached(parms, 1100)[reg], 2.2f);

  EXPECT_EQ(Material(1)->constantRegisters, nullptr);  // depends on the entity
  EXPECT_EQ(Material(1)->EvaluateRegistersCached(parms, 0), nullptr);
  kyMaterial* constant = Material(2);
  ASSERT_NE(constant->constantRegisters, nullptr);
  EXPECT_FALSE(constant->constantRegistersUseTime);
  EXPECT_EQ(constant->constantRegisters[constant->stages[0].alphaTestRegister], 0.5f);

  r_useConstantMaterials.SetBool(false);
  EXPECT_EQ(timed->EvaluateRegistersCached(parms, 1000), nullptr);
}

// A shared block that reads a global value is evaluated again in each rendered frame, and without
// entity parameters registers 1-12 read 0 whatever the block held before.
TEST_F(MaterialExpressionTest, SharedBlocksRefreshEachFrame) {
  env.Use(r_useConstantMaterials);
  StartWith({"{\nalphaTest lightscale\n}", "{\nalphaTest 1\n}"});
  kyMaterial* m = Material(0);
  ASSERT_NE(m->constantRegisters, nullptr);
  const size_t reg = static_cast<size_t>(m->stages[0].alphaTestRegister);
  globalExpressionValues[14] = 2.0f;
  EXPECT_FLOAT_EQ(m->EvaluateRegistersCached(nullptr, 0)[reg], 2.0f);
  globalExpressionValues[14] = 3.0f;
  EXPECT_FLOAT_EQ(m->EvaluateRegistersCached(nullptr, 0)[reg], 2.0f);  // the same frame
  R_AdvanceMaterialFrame();
  EXPECT_FLOAT_EQ(m->EvaluateRegistersCached(nullptr, 0)[reg], 3.0f);
  globalExpressionValues[14] = 0.0f;

  std::vector<float> r(static_cast<size_t>(Material(1)->GetNumRegisters()), -99.0f);
  R_EvaluateExpression(Material(1), r.data(), nullptr, 0.0f, nullptr, nullptr, 0);
  for (size_t i = 1; i <= 12; i++) EXPECT_EQ(r[i], 0.0f) << i;
}

// The evaluator hands each result on to the next op without reloading it: whichever operand reads
// the op before, every register comes out as the ops run one by one in order would write it.
TEST_F(MaterialExpressionTest, EvaluationMatchesTheOpsRunInOrder) {
  const char* const expressions[] = {
      "( ( parm0 + parm1 ) * parm2 - parm3 ) / parm4",            // the first operand from the op before
      "parm0 - ( parm1 / ( parm2 + ( parm3 * time ) ) )",         // the second
      "ramp[ parm0 * time ] + ramp[ parm1 ] % ( parm2 * 3 )",     // table indexes, remainders
      "( parm0 * 100000 ) % ( parm1 - 1 ) - parm3 % ( parm4 * 0 )",
      "( parm0 > parm1 ) && ( parm2 <= parm3 ) || ( time == parm4 ) != ( parm5 >= 0 )",
      "( parm0 < time ) == ( parm1 * 2 ) || parm2 && ( parm3 != parm4 )",
      "sound * parm0 + lightscale - ( parm1 * parm1 )",
  };
  std::vector<std::string> texts(std::begin(expressions), std::end(expressions));
  // Each op that may run as one with the op after it, in each of its versions (operands from
  // registers, the first from the op before, the second), followed by each op that reads its
  // result: arithmetic or a table lookup, then arithmetic or a table lookup; a compare, then an
  // and or an or. What comes before a version's first op never runs as one with it.
  const auto versions = [](const std::string& op, const std::string& before) {
    return std::vector<std::string>{"parm0 " + op + " parm1", "( " + before + " ) " + op + " parm1",
                                    "parm1 " + op + " ( " + before + " )"};
  };
  std::vector<std::string> calculations{"ramp[ parm0 ]", "ramp[ parm2 > parm3 ]"};
  for (const char* op : {"+", "-", "*", "/"}) {
    for (const std::string& v : versions(op, "parm2 > parm3")) calculations.push_back(v);
  }
  for (const std::string& head : calculations) {
    for (const std::string second : {"+", "-", "*", "/"}) {
      texts.push_back("( " + head + " ) " + second + " parm4");
      texts.push_back("parm4 " + second + " ( " + head + " )");
    }
    texts.push_back("ramp[ " + head + " ]");
  }
  for (const char* op : {">", ">=", "<", "<=", "==", "!="}) {
    for (const std::string& head : versions(op, "parm2 % parm3")) {
      for (const std::string second : {"&&", "||"}) {
        texts.push_back("( " + head + " ) " + second + " parm4");
        texts.push_back("parm4 " + second + " ( " + head + " )");
      }
    }
  }
  std::vector<std::string> bodies;
  for (const std::string& e : texts) bodies.push_back("{\nalphaTest " + e + "\n}");
  StartWith(bodies);
  const kyDeclTable* ramp =
      dynamic_cast<const kyDeclTable*>(declManager->FindType(declManager->GetDeclTypeHandles().table, "ramp", false));
  ASSERT_NE(ramp, nullptr);
  struct steadyEmitter_t : kySoundEmitter {
    float CurrentAmplitude() override { return 0.75f; }
    int Index() const override { return 1; }
  } emitter;
  const float parmSets[][12] = {{3, 0.5f, 2, 0.25f, 1.5f, -1}, {0, 0, 0, 0, 0, 0}, {-2.5f, 7, -0.5f, 9, 2, 4},
                                {1e9f, -3e9f, 0.1f, 1, -1, 0}};
  for (size_t i = 0; i < bodies.size(); i++) {
    const kyMaterial* m = Material(i);
    ASSERT_EQ(m->GetState(), DS_PARSED) << texts[i];
    ASSERT_GE(m->numOps, 2) << texts[i];
    for (const float(&parms)[12] : parmSets) {
      const std::vector<float> r = Evaluate(m, parms, 1.25f, nullptr, &emitter);
      // The same registers, the ops run one at a time.
      std::vector<float> want(r.size(), 0.0f);
      R_EvaluateExpression(nullptr, want.data(), parms, 1.25f, nullptr, nullptr, 7);
      for (int k = kyMaterial::FIXED_REGISTERS; k < m->numRegisters; k++) want[k] = m->expressionRegisters[k];
      auto toInt = [](float f) -> int64_t {
        if (!(f == f)) return 0;
        if (f >= 2147483647.0f) return 2147483647;
        if (f <= -2147483648.0f) return -2147483647 - 1;
        return static_cast<int64_t>(f);
      };
      for (int k = 0; k < m->numOps; k++) {
        const expressionOp& op = m->ops[k];
        const float x = op.a >= 0 && op.a < static_cast<int>(want.size()) ? want[op.a] : 0.0f;
        const float y = want[op.b];
        float& out = want[op.c];
        switch (op.opType) {
          case OP_TYPE_ADD: out = x + y; break;
          case OP_TYPE_SUBTRACT: out = x - y; break;
          case OP_TYPE_MULTIPLY: out = x * y; break;
          case OP_TYPE_DIVIDE: out = x / y; break;
          case OP_TYPE_MOD: {
            const int64_t d = toInt(y);
            out = static_cast<float>(toInt(x) % (d != 0 ? d : 1));
            break;
          }
          case OP_TYPE_TABLE: out = ramp->TableLookup(y); break;
          case OP_TYPE_GT: out = x > y ? 1.0f : 0.0f; break;
          case OP_TYPE_GE: out = x >= y ? 1.0f : 0.0f; break;
          case OP_TYPE_LT: out = x < y ? 1.0f : 0.0f; break;
          case OP_TYPE_LE: out = x <= y ? 1.0f : 0.0f; break;
          case OP_TYPE_EQ: out = x == y ? 1.0f : 0.0f; break;
          case OP_TYPE_NE: out = x != y ? 1.0f : 0.0f; break;
          case OP_TYPE_AND: out = x != 0.0f && y != 0.0f ? 1.0f : 0.0f; break;
          case OP_TYPE_OR: out = x != 0.0f || y != 0.0f ? 1.0f : 0.0f; break;
          case OP_TYPE_SOUND: out = 0.75f; break;
          case OP_TYPE_LOAD: out = globalExpressionValues[op.a]; break;
          default: FAIL() << "op type " << op.opType;
        }
      }
      for (size_t k = 0; k < r.size(); k++) {
        // Bit for bit, so that infinities and NaNs from a division by 0 compare too.
        uint32_t got = 0, expected = 0;
        std::memcpy(&got, &r[k], 4);
        std::memcpy(&expected, &want[k], 4);
        EXPECT_EQ(got, expected) << texts[i] << " register " << k << " parm0 " << parms[0];
      }
    }
  }
  EXPECT_EQ(Warnings(), "");
}

TEST_F(MaterialExpressionTest, PrintListsRegistersAndOps) {
  StartWith({"{\nalphaTest ramp[ parm0 ] * 3\n}"});
  kyMaterial* m = Material(0);
  Printed();
  m->Print();
  // Registers: 1 and -1 of the stage, the lookup's result, 3, the product.
  EXPECT_EQ(Printed(),
            "register 22: 1.000000\nregister 23: -1.000000\nregister 24: 0.000000\nregister 25: 3.000000\n"
            "register 26: 0.000000\n\n24 = ramp[ 1 ]\n26 = 24 OP_TYPE_MULTIPLY 25\n");
}

}  // namespace

// A table term keeps the table it named when the material was parsed: it evaluates through that
// table after a level load made the table default and unparsed, and after the table's own file was
// reloaded with other values, without the material being parsed again.
TEST_F(MaterialExpressionTest, TableTermsFollowTheirTablesThroughLevelLoadsAndReloads) {
  files->Write("materials/tables.mtr",
               "table first { { 5 } }\ntable steps { snap { 1, 2, 3, 4 } }\ntable half { clamp { 0, 0.5 } }\n");
  StartWith({"{\nalphaTest steps[ parm0 ] * 10 + half[ parm1 ] + ramp[ parm2 ]\n}"});
  const int tableType = declManager->GetDeclTypeHandles().table;
  // The table is first parsed inside a level load, the material outside one.
  declManager->BeginLevelLoad();
  const kyDecl* steps = declManager->FindType(tableType, "steps", false);
  ASSERT_NE(steps, nullptr);
  declManager->EndLevelLoad();
  const kyMaterial* m = Material(0);
  ASSERT_EQ(m->GetState(), DS_PARSED);
  const int reg = m->stages[0].alphaTestRegister;
  float parms[12] = {0.5f, 1.0f, 0.25f};
  // steps at 0.5 snaps to 3; half at 1 is 0.5; ramp at 0.25 is 2.5.
  EXPECT_FLOAT_EQ(Evaluate(m, parms, 0.0f, nullptr)[reg], 33.0f);

  declManager->BeginLevelLoad();
  EXPECT_EQ(steps->GetState(), DS_UNPARSED);
  EXPECT_FLOAT_EQ(Evaluate(m, parms, 0.0f, nullptr)[reg], 33.0f);
  declManager->EndLevelLoad();
  EXPECT_EQ(steps->GetState(), DS_PARSED);

  files->Write("materials/tables.mtr",
               "table first { { 5 } }\ntable steps { snap { 4, 3, 2, 1 } }\ntable half { clamp { 0, 2 } }\n");
  declManager->Reload(true, "materials/tables");
  EXPECT_EQ(Material(0), m);
  // steps now snaps to 2 and half gives 2.
  EXPECT_FLOAT_EQ(Evaluate(m, parms, 0.0f, nullptr)[reg], 24.5f);
  EXPECT_EQ(Warnings(), "");
}

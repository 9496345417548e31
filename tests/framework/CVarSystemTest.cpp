// Console variables: normalisation by type, range and value list, and the guards of the set path.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/framework/FrameworkTestEnv.h"

namespace {
// Console variables are declared once for all tests here, registered with a fresh
// kyFrameworkTestEnv, changed through console lines, and then read back as text and numbers. Run()
// executes a line and Take() hands over what was printed since the last call, so the order of the
// two decides which output a check sees. Some tests also change values straight from code, which
// follows other rules than the console does.
const char* soundDrivers[] = {"oss", "alsa", nullptr};
kyCVar test_int("test_int", "1", CVF_INTEGER, "an integer", 0.0f, 3.0f);
kyCVar test_bool("test_bool", "0", CVF_BOOL, "a bool");
kyCVar test_float("test_float", "0", CVF_FLOAT, "a float");
kyCVar test_unit("test_unit", "0", CVF_FLOAT, "a unit float", 0.0f, 1.0f);
// The value list ends at its nullptr. GetInteger() on such a variable gives the position in the
// list, so "alsa" reads as 1.
kyCVar test_driver("test_driver", "oss", 0, "a driver", soundDrivers);
kyCVar test_readonly("test_readonly", "fixed", CVF_READONLY, "read only");
kyCVar test_init("test_init", "0", CVF_INIT, "start-up only");
kyCVar test_latch("test_latch", "a", CVF_LATCH | CVF_ARCHIVE, "latched");
// Declared without CVF_CHEAT, yet a test below expects that flag once it is registered. It has no
// range of its own, which also makes it the one to show the plain int limits.
kyCVar test_cheat("test_cheat", "0", CVF_INTEGER | CVF_GAME, "cheat");

void RegisterAll(kyFrameworkTestEnv& env) {
  for (kyCVar* c : {&test_int, &test_bool, &test_float, &test_unit, &test_driver, &test_readonly, &test_init,
                    &test_latch, &test_cheat}) {
    env.Use(*c);
  }
}
}  // namespace

TEST(CVarSystem, ValuesAreNormalisedByTypeRangeAndList) {
  struct Case {
    kyCVar* cvar;
    const char* set;
    const char* text;
    int intValue;
  };
  const Case cases[] = {
      {&test_int, "7", "3", 3},       {&test_int, "-2", "0", 0},       {&test_int, "2.7", "2", 2},
      {&test_int, "x", "0", 0},       {&test_int, "003", "003", 3},    {&test_bool, "yes", "0", 0},
      {&test_bool, "5", "1", 1},      {&test_bool, "1", "1", 1},       {&test_float, "0.50", "0.50", 0},
      {&test_float, "abc", "0", 0},   {&test_float, "1e3", "1000", 1000}, {&test_unit, "2", "1", 1},
      {&test_driver, "ALSA", "alsa", 1}, {&test_driver, "xyz", "oss", 0},
  };
  // Text is rewritten only where it has to be: "003" and "0.50" stay as typed, while "2.7" becomes
  // "2" and "7" is cut to the upper bound, "3". A bool is read as a number, so "yes" gives 0 and
  // "5" gives 1. A word missing from the list falls back to the first entry.
  for (const Case& c : cases) {
    kyFrameworkTestEnv env;
    RegisterAll(env);
    std::string line = std::string("set ") + c.cvar->GetName() + " " + c.set + "\n";
    env.Run(line.c_str());
    EXPECT_STREQ(c.cvar->GetString(), c.text) << line;
    EXPECT_EQ(c.cvar->GetInteger(), c.intValue) << line;
  }
}

TEST(CVarSystem, NumbersPastTheIntRangeOrNaNAreClampedOrRefusedWithAWarning) {
  struct Case {
    kyCVar* cvar;  // null: a text cvar made by the set command
    const char* set;
    const char* text;
    int intValue;
    float floatValue;
    bool warned;
  };
  const Case cases[] = {
      {&test_float, "5e55", "2147483648", INT_MAX, 2147483648.0f, true},
      {&test_float, "-5e55", "-2147483648", INT_MIN, -2147483648.0f, true},
      {&test_float, "nan", "0", 0, 0.0f, true},
      {&test_unit, "nan", "0", 0, 0.0f, true},
      {&test_unit, "inf", "1", 1, 1.0f, false},
      {&test_int, "99999999999", "3", 3, 3.0f, false},
      {&test_cheat, "99999999999", "2147483647", INT_MAX, 2147483648.0f, true},
      {&test_cheat, "-99999999999", "-2147483648", INT_MIN, -2147483648.0f, true},
      {nullptr, "5e55", "5e55", INT_MAX, 2147483648.0f, false},
      {nullptr, "nan", "nan", 0, 0.0f, false},
  };
  // A variable's own range comes first: 99999999999 becomes 3 in test_int with no warning, and
  // infinity becomes 1 in test_unit. NaN fails every comparison, so a range alone cannot catch it,
  // and it is replaced by 0 with a warning.
  for (const Case& c : cases) {
    kyFrameworkTestEnv env;
    RegisterAll(env);
    // An untyped variable keeps its text, "5e55" included. Only the numbers read from it are
    // limited, and that is silent.
    const char* name = c.cvar ? c.cvar->GetName() : "test_text";
    std::string line = std::string("set ") + name + " " + c.set + "\n";
    env.Run(line.c_str());
    const std::string printed = env.Take();
    EXPECT_STREQ(cvarSystem->GetCVarString(name), c.text) << line;
    EXPECT_EQ(cvarSystem->GetCVarInteger(name), c.intValue) << line;
    // INT_MAX has no exact float; the nearest is 2147483648, hence that value next to an INT_MAX
    // integer. The exact comparison would also fail on NaN, which never equals itself.
    EXPECT_EQ(cvarSystem->GetCVarFloat(name), c.floatValue) << line;
    EXPECT_EQ(printed.find("WARNING") != std::string::npos, c.warned) << line << printed;
  }
}

TEST(CVarSystem, GuardsRefuseConsoleChangesWithTheirMessages) {
  kyFrameworkTestEnv env;
  RegisterAll(env);
  env.Run("seta test_readonly other\n");
  EXPECT_EQ(env.Take(), "test_readonly is read only.\n");
  EXPECT_STREQ(test_readonly.GetString(), "fixed");
  EXPECT_TRUE(test_readonly.GetFlags() & CVF_ARCHIVE) << "the flag is added all the same";
  env.Run("test_init 1\n");
  EXPECT_EQ(env.Take(), "test_init is write protected.\n");
  test_init.SetBool(true);
  EXPECT_TRUE(test_init.GetBool()) << "code changes force past the guards";

  env.Run("test_latch b\n");
  EXPECT_EQ(env.Take(), "test_latch will be changed upon restarting.\n");
  EXPECT_STREQ(test_latch.GetString(), "a");
  // Setting the value that is already latched prints nothing, so the output holds only the
  // description. The current value is still "a" there.
  env.Run("test_latch b\ntest_latch\n");
  EXPECT_EQ(env.Take(), "\"test_latch\" is:\"a\"^7 default:\"a\"\n^3latched: \"b\"\n^7latched\n");
}

TEST(CVarSystem, CheatRuleDecidesWhetherASetCommandMayArchive) {
  kyFrameworkTestEnv env;
  RegisterAll(env);
  EXPECT_TRUE(test_cheat.GetFlags() & CVF_CHEAT);
  EXPECT_FALSE(test_latch.GetFlags() & CVF_CHEAT);
  // From the console the value changes, but the archive flag is held back because the variable
  // counts as a cheat.
  env.Run("seta test_cheat 2\n");
  EXPECT_EQ(test_cheat.GetInteger(), 2);
  EXPECT_FALSE(test_cheat.GetFlags() & CVF_ARCHIVE);
  // Code that passes CVF_ARCHIVE itself does get the flag, and the cheat mark is dropped in
  // exchange.
  cvarSystemLocal.SetCVarString("test_cheat", "3", CVF_ARCHIVE);
  EXPECT_TRUE(test_cheat.GetFlags() & CVF_ARCHIVE);
  EXPECT_FALSE(test_cheat.GetFlags() & CVF_CHEAT);
}

TEST(CVarSystem, AValueSetBeforeTheDeclarationSurvivesRegistration) {
  kyFrameworkTestEnv env;
  // The variable is not declared yet, so this line creates it from text alone; Use() then has to
  // take over the value 2.
  env.Run("set test_int 2\n");
  env.Use(test_int);
  EXPECT_EQ(test_int.GetInteger(), 2);
  // Goes to 1, the declared default, and not to the 2 that was there first.
  env.Run("reset test_int\n");
  EXPECT_EQ(test_int.GetInteger(), 1) << "the declared default became the default";
  env.Run("set \"\" 1\n");
  EXPECT_EQ(env.Take(), "Cannot have a CVar with a blank name!\n");
}

// Cvar commands (toggle, cycle, cvarAdd, cvarMultiply, cvar_restart), the listings and exports,
// the flagged writes and the dictionary exchange.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/data/Dict.h"
#include "tests/framework/cvar/CvarTestFiles.h"

namespace {
// The nullptr is the end mark of the list and not a value: the type listing further down expects
// only oss and alsa.
const char* drivers[] = {"oss", "alsa", nullptr};
// These cvars are static and shared by the tests, so a value set in one test is still in the
// object when the next one starts. Each test therefore creates its environment first and hands it
// the cvars it needs with Use before it reads or changes them.
kyCVar t_float("t_float", "0", CVF_FLOAT, "a float");
kyCVar t_text("t_text", "", 0, "a text");
// The angle brackets and the ampersand are there for the HTML export, which has to turn them into
// entities.
kyCVar r_shadows("r_shadows", "1", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "draw <shadows> & more");
kyCVar r_Detail("r_Detail", "2", CVF_INTEGER | CVF_RENDERER, "detail", 0.0f, 3.0f);
kyCVar r_scale("r_scale", "1", CVF_FLOAT | CVF_RENDERER, "scale", 0.5f, 2.0f);
kyCVar r_driver("r_driver", "oss", CVF_RENDERER, "driver", drivers);
kyCVar t_fixed("t_fixed", "v", CVF_READONLY, "fixed");
kyCVar t_name("t_name", "player", CVF_ARCHIVE | CVF_USERINFO, "name");
}  // namespace

TEST(CVarCommands, ToggleAndCycleStepThroughValues) {
  struct Case {
    const char* start;
    const char* command;
    const char* value;
    const char* printed;
  };
  // With no value, toggle flips between 0 and 1, and with one value between that value and 0. With
  // a list it moves to the entry after the current one, matching without regard to case, so "C"
  // wraps to a; a value not in the list also gives a. Cycle carries the overshoot: 8 + 4 = 12
  // passes 10, and 12 - (10 + 1) = 1. With the start above the end it counts down, so 0 wraps to
  // 3.
  const Case cases[] = {
      {"0", "toggle t_float", "1", "set t_float = 1.000000\n"},
      {"1", "toggle t_float", "0", "set t_float = 0.000000\n"},
      {"0", "toggle t_float 5", "5", "set t_float = 5.000000\n"},
      {"5", "toggle t_float 5", "0", "set t_float = 0.000000\n"},
      {"a", "toggle t_text a b c", "b", "set t_text = b\n"},
      {"C", "toggle t_text a b c", "a", "set t_text = a\n"},
      {"x", "toggle t_text a b c", "a", "set t_text = a\n"},
      {"8", "cycle t_float 0 10 4", "1", "set t_float = 1.000000\n"},
      {"3", "cycle t_float 0 3", "0", "set t_float = 0.000000\n"},
      {"1", "cycle t_float 0 3", "2", "set t_float = 2.000000\n"},
      {"0", "cycle t_float 3 0", "3", "set t_float = 3.000000\n"},
      {"2", "cvarAdd t_float 0.5", "2.5", ""},
      {"3", "cvarMultiply t_float -2", "-6", ""},
  };
  for (const Case& c : cases) {
    kyFrameworkTestEnv env;
    env.Use(t_float);
    env.Use(t_text);
    // The row has no field for its cvar, so it is picked from the command text. Anything that does
    // not mention t_text is checked against t_float.
    kyCVar& cvar = strstr(c.command, "t_text") ? t_text : t_float;
    cvar.SetString(c.start);
    // Empties the captured output, so that the comparison below covers the command alone.
    env.Take();
    env.Run((std::string(c.command) + "\n").c_str());
    EXPECT_STREQ(cvar.GetString(), c.value) << c.command << " from " << c.start;
    EXPECT_EQ(env.Take(), c.printed) << c.command;
  }
}

TEST(CVarCommands, UsageAndUnknownNames) {
  kyFrameworkTestEnv env;
  env.Use(t_fixed);
  // The first command lacks its end value and gets the usage text. The last one shows the order
  // inside toggle: the "set" line is printed before the write is tried, so it appears even though
  // the read-only cvar then refuses the value.
  env.Run("cycle a 1\ntoggle nope\ncycle nope 0 1\ncvarAdd nope 1\ncvarMultiply nope 2\ntoggle t_fixed\n");
  EXPECT_EQ(env.Take(),
            "usage: cycle <variable> <start> <end> [step]\n"
            "^3WARNING: ^1Toggle_f: cvar \"nope\" not found\n"
            "^3WARNING: ^1Cycle_f: cvar \"nope\" not found\n"
            "^3WARNING: ^1CvarAdd_f: cvar \"nope\" not found\n"
            "^3WARNING: ^1CvarMultiply_f: cvar \"nope\" not found\n"
            "set t_fixed = 1.000000\nt_fixed is read only.\n");
  env.Run("toggle\n");
  // Searching backwards from position 0 can only match at the start, so this compares the
  // beginning of the help and leaves the rest of its text free to change.
  EXPECT_EQ(env.Take().rfind("usage:\n   toggle <variable>  - toggles between 0 and 1\n", 0), 0u);
}

TEST(CVarCommands, RestartDeletesSetCvarsAndResetsDeclaredOnes) {
  kyFrameworkTestEnv env;
  env.Use(t_float);
  env.Use(t_fixed);
  env.Run("set made 1\nset t_float 4\n");
  // A direct SetString gets past the read-only flag that stops the console commands. The restart
  // must then leave this value alone, while t_float goes back to its default 0.
  t_fixed.SetString("changed");
  // Counted while "made" exists, so the total after the restart only matches if exactly one cvar
  // was removed for the one that "set other" adds.
  int before = cvarSystemLocal.NumCVars();
  env.Run("cvar_restart\nset other 2\n");
  EXPECT_EQ(cvarSystemLocal.Find("made"), nullptr);
  EXPECT_EQ(cvarSystemLocal.NumCVars(), before);  // "made" went, "other" came
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("other"), "2");
  EXPECT_STREQ(t_float.GetString(), "0");
  EXPECT_STREQ(t_fixed.GetString(), "changed");
}

TEST(CVarListings, ViewsPrintValuesTypesAndFlags) {
  kyFrameworkTestEnv env;
  for (kyCVar* c : {&r_shadows, &r_Detail, &r_scale, &r_driver, &t_float}) {
    env.Use(*c);
  }
  const std::string help =
      "listCvar [search string]          = list cvar values\nlistCvars -help [search string]    = list cvar "
      "descriptions\nlistCvars -type [search string]    = list cvar types\nlistCvars -flags [search string]   = list "
      "cvar flags\n";
  // The upper-case pattern has to match lower-case names. It also leaves out t_float, which is why
  // five cvars are in use and four are listed.
  env.Run("listCVars -type R_*\n");
  EXPECT_EQ(env.Take(),
            "r_Detail                         ^2int ^7[0, 3]\n"
            "r_driver                         ^7string ^7[^7oss^7, alsa^7]\n"
            "r_scale                          ^1float ^7[0.5, 2]\n"
            "r_shadows                        ^5bool\n"
            "\n4 cvars listed\n\n" + help);
  // The flag row is compared in full, so the modified mark must be in a known state. It is set
  // again afterwards because the cvar is shared with other tests.
  r_shadows.ClearModified();
  env.Run("listCVars -flags r_shadows\n");
  // A flag that is not set leaves its column blank: two letters and a space, as in "AR ", make
  // three characters.
  const std::string blank(3, ' ');
  EXPECT_EQ(env.Take(), "r_shadows                        ^5B ^7RNDR " + blank + blank + "ST " + blank + blank + blank +
                            "AR " + blank + blank + blank + "\n\n1 cvars listed\n\n" + help);
  r_shadows.SetModified();
  // An unknown option does not fall back to the value listing. It ends with no cvars listed,
  // although r_sh* alone finds one, and the help still follows.
  env.Run("listCVars r_sh*\nlistCVars -bogus r_sh*\n");
  EXPECT_EQ(env.Take(), "r_shadows                        ^7\"1\"\n\n1 cvars listed\n\n" + help +
                            "\n0 cvars listed\n\n" + help);
}

TEST(CVarListings, WrapColumnBreaksAtBlanksAndSeparators) {
  struct Case {
    const char* text;
    int width;
    const char* wrapped;
  };
  // A blank or separator at a break is dropped, not carried to the next line. With width 8, "one
  // two" takes 7 characters and "three" no longer fits. A newline breaks even when the text is
  // shorter than the width, and a word with no break place is cut hard, here into 4 + 4 + 2
  // characters.
  const Case cases[] = {
      {"short", 10, "short"},
      {"one two three four", 8, "one two|three|four"},
      {"a/b,c", 2, "a|b|c"},
      {"line\nnext", 20, "line|next"},
      {"abcdefghij", 4, "abcd|efgh|ij"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(kyCVarSystemLocal::WrapColumn(c.text, c.width, "|").c_str()), c.wrapped) << c.text;
  }
}

TEST(CVarListings, DumpAndHtmlFiles) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  env.Use(r_shadows);
  env.Use(r_Detail);
  // r_Detail moves from its default 2 to 3 and so belongs in the changed section of the dump,
  // while r_shadows stays at its default.
  env.Run("set r_Detail 3\nset made x\ndumpCVars\nhtmlCVars\n");
  std::string out = env.Take();
  // The dump picks its own file name, so the test reads it from the printed message. The 9 skips
  // "written '" up to and including the quote.
  size_t nameStart = out.find("written '") + 9;
  std::string dumpName = out.substr(nameStart, out.find('\'', nameStart) - nameStart);
  EXPECT_EQ(dumpName.rfind("cvars_", 0), 0u);
  std::string dump = files.Read(dumpName);
  EXPECT_EQ(dump.rfind("==========[ Changed values ]==========\r\n", 0), 0u);
  // The second heading divides the file: an entry found before this position is listed as changed,
  // one after it as default.
  size_t split = dump.find("\r\n==========[ Default values ]==========\r\n");
  ASSERT_NE(split, std::string::npos);
  EXPECT_NE(dump.find("\"r_Detail\" \"3\"\r\n"), std::string::npos);
  EXPECT_LT(dump.find("\"r_Detail\" \"3\"\r\n"), split);
  EXPECT_GT(dump.find("\"r_shadows\" \"1\"\r\n"), split);
  EXPECT_GT(dump.find("\"made\" \"x\"\r\n"), split);  // its value is its default

  std::string html = files.Read("cvars.html");
  EXPECT_EQ(html.rfind("<html><head>\n<title>ZEKT CVar list</title>\n", 0), 0u);
  EXPECT_NE(html.find("width: 100%; }"), std::string::npos);
  EXPECT_NE(html.find("<tr><td>r_shadows</td><td>draw &lt;shadows&gt; &amp; more<br>type: bool<br>default: 1 "
                      "(true)</td>\n"),
            std::string::npos);
  // r_Detail is not declared as a cheat, yet its row says so, while the archived r_shadows has no
  // such mark. The range comes from the declared limits 0 and 3.
  EXPECT_NE(html.find("<tr><td>r_Detail</td><td>detail<br>type: int [0, 3]\n (cheat)<br></td>\n"),
            std::string::npos);
  // A cvar made by the set command has no declaration to describe and is left out of the page. The
  // word is searched for in the whole text, so no listed name or description may contain it.
  EXPECT_EQ(html.find("made"), std::string::npos);
  // 24 is the length of the closing text, both newlines included.
  EXPECT_EQ(html.substr(html.size() - 24), "</table></body>\n</html>\n");
  EXPECT_NE(out.find("Wrote cvars.html"), std::string::npos);
}

TEST(CVarSystemLocal, FlaggedWritesLeaveOutLinesThatWouldReadBackAsOtherCommands) {
  kyFrameworkTestEnv env;
  env.Use(t_name);
  env.Use(r_shadows);
  kyStr text;
  cvarSystemLocal.WriteFlaggedVariables(CVF_ARCHIVE, "seta", text);
  // The lines follow the order of the Use calls above and are not sorted, otherwise r_shadows
  // would come first.
  EXPECT_STREQ(text.c_str(), "seta t_name \"player\"\nseta r_shadows \"1\"\n");
  struct Case {
    const char* value;
    bool written;
  };
  // A semicolon inside the quotes does not end the command, so that value may be written. A quote
  // closes the value early: x"; quit; " would read back as a seta followed by a quit. A newline or
  // carriage return would end the line in the middle of the value.
  const Case cases[] = {{"a;b", true}, {"x\"; quit; \"", false}, {"two\nlines", false}, {"cr\r", false}};
  for (const Case& c : cases) {
    t_name.SetString(c.value);
    env.Take();
    text = "";
    // Of the two cvars in use only t_name has this flag, so the text stays empty when its value is
    // refused.
    cvarSystemLocal.WriteFlaggedVariables(CVF_USERINFO, "seta", text);
    EXPECT_EQ(text.Length() > 0, c.written) << c.value;
    EXPECT_EQ(env.Take().find("cvar 't_name' not written") != std::string::npos, !c.written);
  }
  // This call creates the cvar with a name that holds a blank and a semicolon. Names are written
  // without quotes, so its line would run quit when read back.
  cvarSystemLocal.SetCVarString("bad name;quit", "1", CVF_ARCHIVE);
  text = "";
  cvarSystemLocal.WriteFlaggedVariables(CVF_ARCHIVE, "seta", text);
  EXPECT_EQ(std::string(text.c_str()).find("quit"), std::string::npos);
}

TEST(CVarSystemLocal, DictionaryExchangeUsesServerSets) {
  kyFrameworkTestEnv env;
  env.Use(t_name);
  env.Use(t_fixed);
  const kyDict* out = cvarSystemLocal.MoveCVarsToDict(CVF_USERINFO);
  ASSERT_EQ(out->GetNumKeyVals(), 1);
  EXPECT_STREQ(out->GetString("t_name"), "player");
  kyDict in;
  in.Set("t_name", "other");
  in.Set("t_fixed", "server");  // a server set is forced past read-only
  in.Set("unknown", "1");
  // Names that match no cvar are skipped, unlike with the set command, which creates them.
  cvarSystemLocal.SetCVarsFromDict(in);
  EXPECT_STREQ(t_name.GetString(), "other");
  EXPECT_STREQ(t_fixed.GetString(), "server");
  EXPECT_EQ(cvarSystemLocal.Find("unknown"), nullptr);
}

namespace {
struct CountingCallback : kyCVarCallback {
  int calls = 0;
  void OnChanged() override { calls++; }
};
std::vector<std::string> names;
// Appends to a vector that outlives the test, so a caller has to clear it before collecting.
void CollectName(const char* name) { names.push_back(name); }
}  // namespace

TEST(CVarRecord, CallbacksRunOnEveryChangeUntilRemoved) {
  kyFrameworkTestEnv env;
  env.Use(t_float);
  CountingCallback callback;
  t_float.record->RegisterCallback(&callback);
  t_float.SetFloat(2.0f);
  t_float.SetFloat(2.0f);  // unchanged: no call
  // Repeating a value counts as no change here too. The calls come from SetFloat to 2, the console
  // set to 3 and the reset to 0, which makes three.
  env.Run("t_float 3\nt_float 3\nreset t_float\n");
  EXPECT_EQ(callback.calls, 3);
  // The callback is a local object while t_float is static, so it has to be taken off before the
  // test returns; otherwise the record would keep a pointer to a dead object.
  t_float.record->UnregisterCallback(&callback);
  t_float.SetFloat(5.0f);
  EXPECT_EQ(callback.calls, 3);
}

TEST(CVarRecord, DeclarationsRegisterNewestFirstAndAfterStartUpAtOnce) {
  // The two declarations below join the global list. Its head and the handed-over flag are kept so
  // that the real declarations can be put back at the end.
  kyCVar* savedList = kyCVar::staticVars;
  const bool savedHandedOver = kyCVar::staticVarsHandedOver;
  kyCVar::staticVars = nullptr;
  // While this is false a declaration only links itself into the list. Once it is true, as for
  // t_late, the constructor registers the cvar at once.
  kyCVar::staticVarsHandedOver = false;
  kyCVar first("t_first", "1", CVF_INTEGER, "");
  kyCVar second("t_second", "2", CVF_ARCHIVE, "");
  {
    // The inner block ends the environment and the later declarations before the saved list is put
    // back.
    kyFrameworkTestEnv env;
    EXPECT_STREQ(first.GetString(), "1");
    EXPECT_EQ(first.GetInteger(), 0) << "a record not yet registered is its own live record";
    kyCVar::RegisterStaticVars();
    names.clear();
    cvarSystemLocal.CommandCompletion(CollectName);
    EXPECT_EQ(names, (std::vector<std::string>{"t_second", "t_first"}));
    // The same call gave 0 before registration, although the string was already "1": the number is
    // only available from the registered record.
    EXPECT_EQ(first.GetInteger(), 1);
    EXPECT_TRUE(first.GetFlags() & CVF_CHEAT);
    EXPECT_FALSE(second.GetFlags() & CVF_CHEAT);
    kyCVar late("t_late", "x", 0, "");
    EXPECT_NE(cvarSystemLocal.Find("t_late"), nullptr);
    EXPECT_TRUE(kyCVar::staticVarsHandedOver);
    EXPECT_EQ(kyCVar::staticVars, &second) << "the list stays as it was handed over";
    EXPECT_EQ(late.nextStatic, nullptr) << "a later record registers without joining it";
    // The second declaration differs from the first in value, type, range and flags, and each
    // difference gets its own warning.
    kyCVar twin("t_first", "5", CVF_FLOAT, "", 0.0f, 9.0f);
    EXPECT_EQ(env.Take(),
              "^3WARNING: ^1CVar 't_first' declared multiple times with different initial value\n"
              "^3WARNING: ^1CVar 't_first' declared multiple times with different type\n"
              "^3WARNING: ^1CVar 't_first' declared multiple times with different minimum/maximum\n"
              "^3WARNING: ^1CVar 't_first' declared multiple times with different flags\n");
    // Makes each declaration its own record again, the state it has before registration, so that
    // neither refers to a registered record when it is destroyed.
    late.record = &late;
    twin.record = &twin;
  }
  // Without this the list head would still point at "second", a local that is gone once the test
  // returns.
  kyCVar::staticVars = savedList;
  kyCVar::staticVarsHandedOver = savedHandedOver;
}

// Entity definitions loaded from a pack: inheritance order, loops, unknown parents, repeated keys,
// precaching and the game module's hook.
#include <vector>

#include "framework/decls/types/DeclEntityDef.h"
#include "tests/framework/NullGame.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"

namespace {

// Loads entity definitions and compares the dictionaries left after inheritance, which is merged
// while a definition is parsed. Def parses on lookup, and a parent is parsed inside its child's
// parse, so the order of the Def calls decides what a loop leaves behind. A second fixture
// generates long chains to reach the limit on nested parses, and the precaching test plugs a
// recording game into kyDeclEntityDef for the length of one call.
class DeclEntityDef : public DeclTypesTest {
protected:
  void SetUp() override {
    Start({{"def/entities.def",
            "entityDef base_a { \"health\" \"100\" \"color\" \"red\" \"classname\" \"wrong\" }\n"
            "entityDef base_b { \"health\" \"50\" \"speed\" \"3\" \"armor\" \"1\" }\n"
            "entityDef child { \"inherit\" \"base_a\" \"inherit2\" \"base_b\" \"armor\" \"5\" }\n"
            "entityDef grandchild { \"inheritFrom\" \"child\" }\n"
            "entityDef self { \"inherit\" \"self\" \"x\" \"1\" }\n"
            "entityDef ma { \"inherit\" \"mb\" \"a\" \"1\" }\n"
            "entityDef mb { \"inherit\" \"ma\" \"b\" \"2\" }\n"
            "entityDef orphan { \"inherit\" \"nobody\" \"x\" \"1\" }\n"
            "entityDef dup { \"a\" \"1\" \"a\" \"2\" }\n"}});
  }
  kyDeclEntityDef* Def(const char* name) { return Find<kyDeclEntityDef>(Handles().entityDef, name); }
  // Gives the keys in stored order, so comparing the list checks where a pair was inserted as well
  // as that it exists.
  static std::vector<std::string> Keys(const kyDict& dict) {
    std::vector<std::string> keys;
    for (int i = 0; i < dict.GetNumKeyVals(); i++) {
      keys.push_back(dict.GetKeyVal(i)->GetKey().c_str());
    }
    return keys;
  }
};

}  // namespace

TEST_F(DeclEntityDef, OwnPairsWinThenEarlierParentsAndClassnameIsTheName) {
  kyDeclEntityDef* child = Def("child");
  // Own pairs, then what the first parent adds, then the second.
  EXPECT_EQ(Keys(child->dict), (std::vector<std::string>{"armor", "classname", "health", "color", "speed"}));
  EXPECT_STREQ(child->dict.GetString("classname"), "child");
  // Both parents have health; base_a is merged first, so its 100 stays and base_b's 50 is not
  // taken. The child's own armor 5 beats base_b's 1 in the same way.
  EXPECT_STREQ(child->dict.GetString("health"), "100");
  EXPECT_STREQ(child->dict.GetString("armor"), "5");
  EXPECT_STREQ(child->dict.GetString("speed"), "3");
  EXPECT_STREQ(Def("base_a")->dict.GetString("classname"), "base_a");
  // Inheritance reaches through a parent's own parents; any key beginning "inherit" counts.
  kyDeclEntityDef* grandchild = Def("grandchild");
  EXPECT_STREQ(grandchild->dict.GetString("speed"), "3");
  EXPECT_STREQ(grandchild->dict.GetString("classname"), "grandchild");
  EXPECT_EQ(grandchild->dict.FindKey("inheritFrom"), nullptr);
  EXPECT_EQ(Take().find("WARNING"), std::string::npos);
}

TEST_F(DeclEntityDef, InheritanceLoopsEndWithAWarningNamingTheLoop) {
  kyDeclEntityDef* self = Def("self");
  std::string out = Take();
  EXPECT_NE(out.find("entityDef inheritance loop: self -> self"), std::string::npos) << out;
  EXPECT_EQ(Keys(self->dict), (std::vector<std::string>{"x", "classname"}));

  // The one parsed second sees the first as it stands, its inherit key still there.
  kyDeclEntityDef* ma = Def("ma");
  out = Take();
  EXPECT_NE(out.find("entityDef inheritance loop: ma -> mb -> ma"), std::string::npos) << out;
  kyDeclEntityDef* mb = Def("mb");
  EXPECT_STREQ(mb->dict.GetString("a"), "1");
  // While ma waits for mb, its dictionary holds a and inherit = mb. mb drops its own inherit = ma
  // and then copies what ma has, which is how mb ends up with inherit = mb. ma finishes later and
  // takes b from mb.
  EXPECT_STREQ(mb->dict.GetString("inherit"), "mb");
  EXPECT_STREQ(ma->dict.GetString("b"), "2");
  EXPECT_STREQ(ma->dict.GetString("classname"), "ma");
}

TEST_F(DeclEntityDef, UnknownParentsWarnAndRepeatedKeysMakeTheDefault) {
  kyDeclEntityDef* orphan = Def("orphan");
  std::string out = Take();
  EXPECT_NE(out.find("Unknown entityDef 'nobody' inherited by 'orphan'"), std::string::npos) << out;
  EXPECT_NE(out.find("def/entities.def"), std::string::npos) << out;
  EXPECT_EQ(orphan->dict.FindKey("inherit"), nullptr);
  // A missing parent only costs a warning: the definition still counts as parsed, and no
  // placeholder named nobody is created.
  EXPECT_EQ(orphan->base->GetState(), 2);
  EXPECT_EQ(declManager->FindType(Handles().entityDef, "nobody", false), nullptr);

  kyDeclEntityDef* dup = Def("dup");
  out = Take();
  EXPECT_NE(out.find("'a' already defined"), std::string::npos) << out;
  EXPECT_EQ(dup->base->GetState(), 1);
  EXPECT_EQ(Keys(dup->dict), (std::vector<std::string>{"DEFAULTED", "classname"}));
}

TEST_F(DeclEntityDef, PrecachingParsesNamedDefinitionsAndTheGameSeesEachDictionary) {
  struct RecordingGame : kyNullGame {
    void EntityDictHook(const kyDict& dict) override { seen.push_back(dict.GetString("classname")); }
    std::vector<std::string> seen;
  } game;
  kyDeclEntityDef::SetGame(&game);
  kyDict dict;
  dict.Set("def_weapon", "base_b");
  dict.Set("def", "");
  // Keys must begin with def to be followed, so base_a under model does not reach the hook;
  // defMissing does match but names nothing, and the count below shows that no default is made for
  // it.
  dict.Set("model", "base_a");
  dict.Set("defMissing", "nothere");
  int before = declManager->GetNumDecls(Handles().entityDef);
  kyDeclEntityDef::CacheFromDict(dict);
  // The game is a local of this test, so the pointer has to be cleared before it goes out of
  // scope.
  kyDeclEntityDef::SetGame(nullptr);
  EXPECT_EQ(game.seen, std::vector<std::string>{"base_b"});
  EXPECT_EQ(declManager->GetNumDecls(Handles().entityDef), before);
}

namespace {

// Chains of definitions, each inheriting the next: one within the parse depth limit and one far
// past it, which would run the stack out if each parent were parsed inside its child without end.
class DeclEntityDefChain : public DeclTypesTest {
protected:
  // Makes length + 1 definitions, numbered from 0; each inherits the next, and the last one holds
  // the only real pair.
  static std::string Chain(const char* prefix, int length) {
    std::string text;
    for (int i = 0; i < length; i++) {
      text += "entityDef " + std::string(prefix) + std::to_string(i) + " { \"inherit\" \"" + prefix +
              std::to_string(i + 1) + "\" }\n";
    }
    return text + "entityDef " + prefix + std::to_string(length) + " { \"key\" \"value\" }\n";
  }
  void SetUp() override { Start({{"def/chains.def", Chain("short", 100) + Chain("long", 20000)}}); }
  kyDeclEntityDef* Def(const std::string& name) { return Find<kyDeclEntityDef>(Handles().entityDef, name.c_str()); }
};

}  // namespace

TEST_F(DeclEntityDefChain, ParsingNestsAtMostTheDepthLimitAndNamesTheChainsStart) {
  EXPECT_STREQ(Def("short0")->dict.GetString("key"), "value");
  EXPECT_EQ(Take().find("WARNING"), std::string::npos);

  kyDeclEntityDef* start = Def("long0");
  std::string out = Take();
  // long0 to long127 fill the 128 levels, so long128 is the first one refused.
  EXPECT_NE(out.find("declaration 'long128' not parsed: declarations need each other more than 128 levels deep, "
                     "from 'long0'"),
            std::string::npos)
      << out.substr(0, 2000);
  EXPECT_EQ(start->base->GetState(), DS_PARSED);
  EXPECT_STREQ(start->dict.GetString("DEFAULTED"), "1");  // what the refused one holds, inherited
  // A later lookup does not parse the refused one again, though it would now be at the top level.
  EXPECT_EQ(Def("long128")->base->GetState(), DS_DEFAULTED);
  // Further in, each chain starts afresh from the one looked up.
  EXPECT_EQ(Def("long200")->base->GetState(), DS_PARSED);
  // The depth counter outlives a single parse; if a refusal left it raised, later lookups would
  // have fewer levels to use.
  EXPECT_EQ(declManagerLocal.parseDepth, 0);
}

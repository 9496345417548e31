// Entity definitions: parsing with inheritance.
#include "framework/decls/types/DeclEntityDef.h"

#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "framework/game/Game.h"

// Turns the text of an entity definition into one flat dictionary: Parse reads the definition's
// own pairs, looks up the parents its inherit keys name, merges their dictionaries in as defaults
// and hands the result to the game object, if one is set. Looking up a parent can start that
// parent's own Parse, so parses nest; entityDefsParsing is the stack through which an inner parse
// sees the outer ones and reports a loop. SetGame has to come before the parses whose dictionaries
// the game is to see.
static kyGame* entityDefGame = nullptr;

// The definitions whose parse is running, innermost last: inheritance that reaches one of them
// has met a loop.
static kyList<const kyDeclEntityDef*> entityDefsParsing(16);

void kyDeclEntityDef::SetGame(kyGame* game) { entityDefGame = game; }

const char* kyDeclEntityDef::DefaultDefinition() const { return "{\n\t\"DEFAULTED\"\t\"1\"\n}"; }

void kyDeclEntityDef::FreeData() { dict.Clear(); }

size_t kyDeclEntityDef::Size() const { return sizeof(kyDeclEntityDef) + dict.Allocated(); }

void kyDeclEntityDef::Print() const { dict.Print(); }

namespace {
// Keeps the list of running parses right on every way out, errors included.
struct ParsingMark {
  explicit ParsingMark(const kyDeclEntityDef* def) { entityDefsParsing.Append(def); }
  ~ParsingMark() { entityDefsParsing.RemoveIndex(entityDefsParsing.Num() - 1); }
};
}  // namespace

bool kyDeclEntityDef::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  ParsingMark mark(this);

  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "{") {
      src.UnreadToken(&token);
      break;
    }
  }
  if (!dict.Parse(src)) {
    return false;
  }
  // Set before the parents are merged, so the definition's own name is already in place when a
  // parent's "classname" arrives as a default.
  dict.Set("classname", GetName());

  kyList<const kyDeclEntityDef*> parents(16);
  int32_t entityDefType = declManager->GetDeclTypeHandles().entityDef;
  // The search restarts from the beginning each time because the pair just handled is deleted
  // below; that deletion also ends the loop. Key and value are copied first, as kv does not
  // outlive it.
  for (const kyKeyValue* kv = dict.MatchPrefix("inherit"); kv; kv = dict.MatchPrefix("inherit")) {
    kyStr key = kv->GetKey();
    kyStr value = kv->GetValue();
    const kyDecl* found = declManager->FindType(entityDefType, value.c_str(), false);
    const kyDeclEntityDef* parent = dynamic_cast<const kyDeclEntityDef*>(found);
    if (parent) {
      int running = entityDefsParsing.FindIndex(parent);
      if (running >= 0) {
        // The parent's pairs are only those it holds so far; name the whole loop.
        kyStr loop;
        // If a inherits b and b inherits a, the list is [a, b] while b is parsed; a is found at 0
        // and the text becomes "a -> b -> a".
        for (int i = running; i < entityDefsParsing.Num(); i++) {
          loop.Append(entityDefsParsing[i]->GetName());
          loop.Append(" -> ");
        }
        loop.Append(parent->GetName());
        src.Warning("entityDef inheritance loop: %s", loop.c_str());
      }
      if (parent != this) {
        parents.Append(parent);
        declManager->AddDependency(this, const_cast<kyDeclEntityDef*>(parent));
      }
    } else {
      src.Warning("Unknown entityDef '%s' inherited by '%s'", value.c_str(), GetName());
    }
    dict.Delete(key.c_str());
  }
  for (const kyDeclEntityDef* parent : parents) {
    dict.SetDefaults(parent->dict);
  }
  if (entityDefGame) {
    // Runs last, so the hook gets the dictionary with inherited pairs in it and the inherit keys
    // gone.
    entityDefGame->EntityDictHook(dict);
  }
  return true;
}

void kyDeclEntityDef::CacheFromDict(const kyDict& dict) {
  DeclType_CacheByPrefix(dict, "def", declManager->GetDeclTypeHandles().entityDef, nullptr);
}

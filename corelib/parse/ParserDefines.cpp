// The precompiler's defines: the define and undef directives, expansion with arguments,
// stringizing, joining, the built-in defines and the shared defines.
#include "corelib/parse/Parser.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"

namespace {

// Keeps named replacements for a parser and swaps their uses for tokens. A define text is read
// into a name, a parameter list and body tokens, and stored in the parser's hash. A use is
// expanded by building a fresh token list that is pushed in front of the unread tokens, so nested
// defines expand when reading goes on. The shared list declared here belongs to no parser. It is
// linked through next, while hash chains use hashnext, and AddGlobalDefinesToSource gives a parser
// its own copies.
kyDefine* globaldefines = nullptr;

}  // namespace

// Each character is weighted by its position, so "ab" sums to 119*97 + 120*98 = 23303 and "ba" to
// 23302. The name alone decides the bucket, so adding, finding and undefining must all use this
// function.
int kyParser::NameHash(const char* name) {
  int hash = 0;
  for (int i = 0; name[i] != '\0'; i++) {
    // The product is formed in unsigned arithmetic, where wrapping is defined. The cast through
    // signed char gives the same hash whether plain char is signed or not.
    hash += static_cast<int>(static_cast<unsigned int>(i + 119) * static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(name[i]))));
  }
  // Folds higher bits into the low ones that the mask keeps: for "a" the sum 11543 becomes 11543 ^
  // 11 ^ 0 = 11548 before masking. The mask also turns a negative sum into a valid index, and
  // reaches every bucket only if DEFINEHASHSIZE is a power of two.
  hash = (hash ^ (hash >> 10) ^ (hash >> 20)) & (DEFINEHASHSIZE - 1);
  return hash;
}

// Puts the define and its name into one block, so a single Mem_Free releases both and the name
// must never be freed or replaced on its own. The fields start at zero either way; the flag only
// decides how that is done.
kyDefine* kyParser::AllocDefine(const char* name, bool cleared) {
  int len = static_cast<int>(std::strlen(name));
  int size = static_cast<int>(sizeof(kyDefine)) + len + 1;
  kyDefine* define = static_cast<kyDefine*>(cleared ? Mem_ClearedAlloc(size) : Mem_Alloc(size));
  if (!cleared) {
    std::memset(define, 0, sizeof(kyDefine));
  }
  define->name = reinterpret_cast<char*>(define) + sizeof(kyDefine);
  std::memcpy(define->name, name, len + 1);
  return define;
}

// Frees the parameter and body tokens along with the define. It does not unlink anything, so the
// caller must first take the define out of its hash chain or the shared list.
void kyParser::FreeDefine(kyDefine* define) {
  kyToken* t = define->parms;
  while (t) {
    // The link has to be read before the token that holds it is freed.
    kyToken* next = t->next;
    FreeToken(t);
    t = next;
  }
  t = define->tokens;
  while (t) {
    kyToken* next = t->next;
    FreeToken(t);
    t = next;
  }
  Mem_Free(define);
}

// Makes an independent define with its own tokens in the same order. Both links, next and
// hashnext, stay null in the copy, so it can go into any hash or list without touching the chain
// of the source.
kyDefine* kyParser::CopyDefine(const kyDefine* define) {
  kyDefine* copy = AllocDefine(define->name, false);
  copy->flags = define->flags;
  copy->builtin = define->builtin;
  copy->numparms = define->numparms;
  kyToken* last = nullptr;
  for (kyToken* t = define->tokens; t; t = t->next) {
    kyToken* n = CopyToken(t);
    if (last) {
      last->next = n;
    } else {
      copy->tokens = n;
    }
    last = n;
  }
  last = nullptr;
  for (kyToken* t = define->parms; t; t = t->next) {
    kyToken* n = CopyToken(t);
    if (last) {
      last->next = n;
    } else {
      copy->parms = n;
    }
    last = n;
  }
  return copy;
}

// Returns the first match in the chain. New defines go to the front, so of two with the same name
// the one added last is found. A hash that does not exist yet counts as empty.
kyDefine* kyParser::LookUpDefine(kyDefine** hash, const char* name) {
  if (!hash) {
    return nullptr;
  }
  for (kyDefine* d = hash[NameHash(name)]; d; d = d->hashnext) {
    if (!std::strcmp(d->name, name)) {
      return d;
    }
  }
  return nullptr;
}

bool kyParser::IsDefined(const char* name) const { return LookUpDefine(definehash, name) != nullptr; }

// Takes over the define, which FreeDefines or an undef later frees. It does not look for an
// existing define of that name; Directive_define does that before it gets here.
void kyParser::AddDefineToHash(kyDefine* define) {
  if (!definehash) {
    definehash = static_cast<kyDefine**>(Mem_ClearedAlloc(DEFINEHASHSIZE * sizeof(kyDefine*)));
  }
  int hash = NameHash(define->name);
  define->hashnext = definehash[hash];
  definehash[hash] = define;
}

void kyParser::FreeDefines() {
  if (!definehash) {
    return;
  }
  for (int i = 0; i < DEFINEHASHSIZE; i++) {
    // The head is moved on before the define is freed, as FreeDefine destroys the hashnext link.
    while (definehash[i]) {
      kyDefine* d = definehash[i];
      definehash[i] = d->hashnext;
      FreeDefine(d);
    }
  }
  Mem_Free(definehash);
  // With the pointer cleared, lookups find nothing and the next AddDefineToHash allocates a new
  // table.
  definehash = nullptr;
}

void kyParser::AddGlobalDefinesToSource() {
  for (kyDefine* d = globaldefines; d; d = d->next) {
    // A copy is needed because the parser frees what is in its hash, while the shared define must
    // survive for other parsers.
    AddDefineToHash(CopyDefine(d));
  }
}

// Gives the zero-based position of a parameter, which is also its index in the argument array of
// ExpandDefineTokens, or -1. For a define F(a, b), "b" gives 1.
int kyParser::FindDefineParm(const kyDefine* define, const char* name) {
  int i = 0;
  for (kyToken* p = define->parms; p; p = p->next, i++) {
    if (p->Compare(name) == 0) {
      return i;
    }
  }
  return -1;
}

void kyParser::PrintDefine(const kyDefine* define) {
  kyLib::common->Printf("define->name = %s\n", define->name);
  kyLib::common->Printf("define->flags = %d\n", define->flags);
  kyLib::common->Printf("define->builtin = %d\n", define->builtin);
  kyLib::common->Printf("define->numparms = %d\n", define->numparms);
}

void kyParser::RegisterBuiltins() {
  static const struct {
    const char* string;
    int id;
  } builtin[] = {
      {"__LINE__", BUILTIN_LINE}, {"__FILE__", BUILTIN_FILE}, {"__DATE__", BUILTIN_DATE},
      {"__TIME__", BUILTIN_TIME}, {"__STDC__", BUILTIN_STDC},
  };
  if (!definehash) {
    definehash = static_cast<kyDefine**>(Mem_ClearedAlloc(DEFINEHASHSIZE * sizeof(kyDefine*)));
  }
  for (const auto& b : builtin) {
    kyDefine* define = AllocDefine(b.string, false);
    // The fixed flag makes undef refuse with a warning and define refuse with an error.
    define->flags = DEFINE_FIXED;
    // The id must not be zero, because ExpandDefineTokens takes a define with builtin 0 for an
    // ordinary one and would expand its empty body.
    define->builtin = b.id;
    AddDefineToHash(define);
  }
}

// ---------------------------------------------------------------------------------------------
// directives

bool kyParser::Directive_undef() {
  // An unknown name is not an error, and neither is a fixed define, which only gets a warning.
  // False is returned just for a missing or invalid name.
  kyToken token;
  if (!ReadLineToken(&token)) {
    Error("undef without name");
    return false;
  }
  if (token.type != TOKEN_NAME) {
    UnreadSourceToken(&token);
    Error("expected name but found '%s'", token.c_str());
    return false;
  }
  int hash = NameHash(token.c_str());
  // The chain is singly linked, so the previous define is remembered to close the gap; without
  // one, the bucket head itself is moved on.
  kyDefine* last = nullptr;
  for (kyDefine* define = definehash ? definehash[hash] : nullptr; define; define = define->hashnext) {
    if (!std::strcmp(define->name, token.c_str())) {
      if (define->flags & DEFINE_FIXED) {
        Warning("can't undef '%s'", token.c_str());
      } else {
        if (last) {
          last->hashnext = define->hashnext;
        } else {
          definehash[hash] = define->hashnext;
        }
        FreeDefine(define);
      }
      break;
    }
    last = define;
  }
  return true;
}

// Reads the name, an optional parameter list and the body. The define enters the hash before its
// parameters and body are read, and those are then filled in place.
bool kyParser::Directive_define(bool isTemplate) {
  kyToken token;
  if (!ReadLineToken(&token, isTemplate)) {
    Error("#define without name");
    return false;
  }
  if (token.type != TOKEN_NAME) {
    UnreadSourceToken(&token);
    Error("expected name after #define, found '%s'", token.c_str());
    return false;
  }
  kyDefine* define = LookUpDefine(definehash, token.c_str());
  if (define) {
    if (define->flags & DEFINE_FIXED) {
      Error("can't redefine '%s'", token.c_str());
      return false;
    }
    Warning("redefinition of '%s'", token.c_str());
    // The name is put back so that Directive_undef can read it again as its own operand. Its line
    // count is cleared so that it still passes as a token on the directive's line.
    kyToken name = token;
    name.linesCrossed = 0;
    UnreadSourceToken(&name);
    if (!Directive_undef()) {
      return false;
    }
    define = LookUpDefine(definehash, token.c_str());
  }
  define = AllocDefine(token.c_str(), true);
  AddDefineToHash(define);

  if (!ReadLineToken(&token, isTemplate)) {
    // A name with nothing behind it is a valid define with an empty body; its uses expand to no
    // tokens.
    return true;
  }
  kyToken* last;
  // White space decides the meaning: "F(x) x" has a parameter, while "F (x) x" has none and its
  // body starts with the parenthesis.
  if (token.Compare("(") == 0 && !token.WhiteSpaceBeforeToken()) {
    // the parameter list, right behind the name
    last = nullptr;
    // The parameter list stays on the directive's line: reading on with the full token reader
    // would run the directives of the next lines while this define is half made (a redefinition
    // there would free it).
    bool emptyList = false;
    if (ReadLineToken(&token, isTemplate)) {
      emptyList = token.Compare(")") == 0;
      if (!emptyList) {
        UnreadSourceToken(&token);
      }
    }
    if (!emptyList) {
      while (true) {
        if (!ReadLineToken(&token, isTemplate)) {
          Error("expected define parameter");
          return false;
        }
        if (token.type != TOKEN_NAME) {
          Error("invalid define parameter");
          return false;
        }
        // Names must be unique, since FindDefineParm returns the first match and a second
        // parameter of that name could never be reached.
        if (FindDefineParm(define, token.c_str()) >= 0) {
          Error("two the same define parameters");
          return false;
        }
        kyToken* t = CopyToken(&token);
        t->ClearTokenWhiteSpace();
        if (last) {
          last->next = t;
        } else {
          define->parms = t;
        }
        last = t;
        define->numparms++;
        if (!ReadLineToken(&token, isTemplate)) {
          Error("define parameters not terminated");
          return false;
        }
        if (token.Compare(")") == 0) {
          break;
        }
        if (token.Compare(",") != 0) {
          Error("define not terminated");
          return false;
        }
      }
    }
    // Steps past the closing parenthesis, so the body loop below starts with its first token
    // already read, just as it does for a define without parameters.
    if (!ReadLineToken(&token, isTemplate)) {
      return true;
    }
  }
  last = nullptr;
  do {
    // A template body ends at "$" followed by "endtemplate". With another token behind it, that
    // token is put back and the "$" becomes part of the body.
    if (isTemplate && token.type == TOKEN_PUNCTUATION && token.Compare("$") == 0) {
      kyToken end;
      if (ReadSourceToken(&end)) {
        if (end.Compare("endtemplate") == 0) {
          break;
        }
        UnreadSourceToken(&end);
      }
    }
    kyToken* t = CopyToken(&token);
    t->ClearTokenWhiteSpace();
    if (t->type == TOKEN_NAME && t->Compare(define->name) == 0) {
      // Only the define's own name is marked here. A cycle through a second define, such as A to B
      // to A, is not seen at this point; the depth limit in ExpandIntoTokenList ends it.
      t->flags |= TOKEN_FLAG_RECURSIVE;
      Warning("recursive define of '%s' (removed recursion)", define->name);
    }
    if (last) {
      last->next = t;
    } else {
      define->tokens = t;
    }
    last = t;
  } while (ReadLineToken(&token, isTemplate));

  if (define->tokens) {
    // Joining needs a token on both sides, so the operator may be neither the first nor the last
    // token of the body.
    if (define->tokens->Compare("##") == 0 || (last && last->Compare("##") == 0)) {
      Error("define with misplaced ##");
      return false;
    }
  }
  return true;
}

// Parses the text, such as "SIZE 10", with a temporary parser as if it stood behind #define. The
// result is a copy that the caller owns, because the original goes away with the temporary
// parser's hash.
kyDefine* kyParser::ParseDefineString(const char* string) {
  // a text without a valid define is a warning and a false result, not an error for the caller
  kyParser src(LEXER_SOFT_ERRORS);
  kyStr text = string;
  if (!src.LoadMemory(text.c_str(), text.Length(), "*defineString", 1)) {
    return nullptr;
  }
  // only the new define may be in the temporary hash
  src.FreeDefines();
  src.definehash = static_cast<kyDefine**>(Mem_ClearedAlloc(DEFINEHASHSIZE * sizeof(kyDefine*)));
  kyDefine* copy = nullptr;
  if (src.Directive_define()) {
    // The hash is searched rather than looked up by name, as the name is known only to the parser
    // that read it. One define at most can be in there.
    for (int i = 0; i < DEFINEHASHSIZE && !copy; i++) {
      if (src.definehash[i]) {
        copy = CopyDefine(src.definehash[i]);
      }
    }
  }
  src.FreeSource(false);
  return copy;
}

// Adds to this parser alone. A define of the same name is not removed but hidden behind the new
// one, and an undef of the new one brings it back.
bool kyParser::AddDefineString(const char* string) {
  if (!definehash) {
    definehash = static_cast<kyDefine**>(Mem_ClearedAlloc(DEFINEHASHSIZE * sizeof(kyDefine*)));
  }
  kyDefine* define = ParseDefineString(string);
  if (!define) {
    return false;
  }
  AddDefineToHash(define);
  return true;
}

bool kyParser::AddSharedDefine(const char* string) {
  kyDefine* define = ParseDefineString(string);
  if (!define) {
    return false;
  }
  // The list owns the define from here on. Parsers that already copied the shared defines do not
  // see the new one.
  define->next = globaldefines;
  globaldefines = define;
  return true;
}

// Removes the first match, which is the one added last. Copies already held by parsers stay in
// force.
bool kyParser::RemoveSharedDefine(const char* name) {
  kyDefine* prev = nullptr;
  for (kyDefine* d = globaldefines; d; prev = d, d = d->next) {
    if (!std::strcmp(d->name, name)) {
      if (prev) {
        prev->next = d->next;
      } else {
        globaldefines = d->next;
      }
      FreeDefine(d);
      return true;
    }
  }
  return false;
}

void kyParser::RemoveAllSharedDefines() {
  while (globaldefines) {
    kyDefine* d = globaldefines;
    globaldefines = d->next;
    FreeDefine(d);
  }
}

// ---------------------------------------------------------------------------------------------
// expansion

bool kyParser::ExpandBuiltinDefine(const kyToken* deftoken, kyDefine* define, kyToken** firsttoken, kyToken** lasttoken) {
  kyToken* token = CopyToken(deftoken);
  token->flags = 0;
  switch (define->builtin) {
    case BUILTIN_LINE: {
      char buf[32];
      // The line is that of the token being replaced. Body tokens get the line of the use in
      // ExpandDefineTokens, so __LINE__ inside a define reports where the define was used.
      std::snprintf(buf, sizeof(buf), "%d", deftoken->line);
      *token = buf;
      token->intvalue = static_cast<unsigned int>(deftoken->line);
      token->floatvalue = deftoken->line;
      token->type = TOKEN_NUMBER;
      // The values were set directly above, so they are marked valid along with the decimal
      // integer type.
      token->subtype = NUMBER_DECIMAL | NUMBER_INTEGER | NUMBER_VALUES_VALID;
      break;
    }
    case BUILTIN_FILE:
      *token = scriptstack->GetFileName();
      token->type = TOKEN_NAME;
      token->subtype = token->Length();
      break;
    case BUILTIN_DATE:
    case BUILTIN_TIME: {
      std::time_t t = std::time(nullptr);
      std::tm local;
      localtime_r(&t, &local);
      char buf[64];
      if (define->builtin == BUILTIN_DATE) {
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // tm_mon counts from 0 and tm_year from 1900, so month 0 and year 100 give "Jan" and 2000.
        std::snprintf(buf, sizeof(buf), "\"%s %2d %d\"", months[local.tm_mon % 12], local.tm_mday, local.tm_year + 1900);
      } else {
        std::snprintf(buf, sizeof(buf), "\"%02d:%02d:%02d\"", local.tm_hour, local.tm_min, local.tm_sec);
      }
      *token = buf;
      token->type = TOKEN_STRING;
      token->subtype = token->Length();
      break;
    }
    case BUILTIN_STDC:
    default:
      Warning("__STDC__ not supported");
      FreeToken(token);
      *firsttoken = nullptr;
      *lasttoken = nullptr;
      // No token at all is still a success; ExpandIntoTokenList then leaves the unread tokens as
      // they are.
      return true;
  }
  *firsttoken = token;
  *lasttoken = token;
  return true;
}

// Reads the arguments of a use into one token list per parameter. Defines inside an argument are
// expanded before they are stored. On failure the lists filled so far remain in parms, and the
// caller has to free them.
bool kyParser::CollectDefineArguments(kyDefine* define, kyToken** parms, int maxparms) {
  kyToken token;
  if (!ReadSourceToken(&token)) {
    Error("define '%s' missing parameters", define->name);
    return false;
  }
  if (define->numparms > maxparms) {
    Error("define with more than %d parameters", maxparms);
    return false;
  }
  for (int i = 0; i < define->numparms; i++) {
    parms[i] = nullptr;
  }
  if (token.Compare("(") != 0) {
    UnreadSourceToken(&token);
    Error("define '%s' missing parameters", define->name);
    return false;
  }
  for (int i = 0; i < maxparms; i++) {
    kyToken* last = nullptr;
    // The opening parenthesis is already read, so the depth starts at 1. In F(g(a, b), c) the
    // inner comma is met at depth 2 and stays in the first argument; the one before c is met at
    // depth 1 and ends it.
    int indent = 1;
    bool done = false;
    bool gotToken = false;
    while (true) {
      if (!ReadSourceToken(&token)) {
        Error("define '%s' incomplete", define->name);
        return false;
      }
      if (token.Compare(",") == 0) {
        if (indent <= 1) {
          if (!gotToken) {
            Error("define '%s' has too many commas", define->name);
          }
          if (i >= define->numparms) {
            Error("define '%s' has too many define parameters", define->name);
          }
          break;
        }
      } else if (token.Compare("(") == 0) {
        indent++;
      } else if (token.Compare(")") == 0) {
        indent--;
        if (indent <= 0) {
          if (define->numparms > 0 && !parms[define->numparms - 1]) {
            Error("define '%s' has too few define parameters", define->name);
          }
          done = true;
          break;
        }
      } else if (token.type == TOKEN_NAME) {
        kyDefine* newdefine = LookUpDefine(definehash, token.c_str());
        if (newdefine) {
          if (!ExpandIntoTokenList(&token, newdefine)) {
            return false;
          }
          // The expansion now lies in front of the unread tokens. Reading on takes its tokens one
          // by one, so defines within them are expanded too and a comma from them can separate
          // arguments.
          continue;
        }
      }
      gotToken = true;
      if (i < define->numparms) {
        if (!CountExpandedToken(define, token.Length())) {
          return false;
        }
        kyToken* t = CopyToken(&token);
        if (last) {
          last->next = t;
        } else {
          parms[i] = t;
        }
        last = t;
      }
    }
    if (done) {
      return true;
    }
  }
  Error("define '%s' with too many parameters", define->name);
  return false;
}

// Appends the text of the right token to the left one and leaves freeing the right one to the
// caller. A name takes a name or a non-float number, so "foo" and 12 give "foo12". Numbers join
// unless one is hex or binary or both are floats.
bool kyParser::JoinTokens(kyToken* t1, kyToken* t2) {
  bool ok = false;
  if (t1->type == TOKEN_NAME && (t2->type == TOKEN_NAME || (t2->type == TOKEN_NUMBER && !(t2->subtype & NUMBER_FLOAT)))) {
    ok = true;
  } else if (t1->type == TOKEN_STRING && t2->type == TOKEN_STRING) {
    ok = true;
  } else if (t1->type == TOKEN_NUMBER && t2->type == TOKEN_NUMBER && !(t1->subtype & (NUMBER_HEX | NUMBER_BINARY)) &&
             !(t2->subtype & (NUMBER_HEX | NUMBER_BINARY)) && (!(t1->subtype & NUMBER_FLOAT) || !(t2->subtype & NUMBER_FLOAT))) {
    ok = true;
  }
  if (!ok) {
    return false;
  }
  t1->Append(t2->c_str(), t2->Length());
  // the joined text has values of its own
  if (t1->type == TOKEN_NUMBER) {
    t1->subtype &= ~NUMBER_VALUES_VALID;
  }
  return true;
}

bool kyParser::ExpandDefineTokens(const kyToken* deftoken, kyDefine* define, kyToken** firsttoken, kyToken** lasttoken) {
  if (define->builtin) {
    return ExpandBuiltinDefine(deftoken, define, firsttoken, lasttoken);
  }
  // All entries start as null because CollectDefineArguments can fail before it sets any, and the
  // cleanup frees every entry up to numparms.
  kyToken* parms[MAX_DEFINEPARMS] = {};
  if (define->numparms > 0) {
    if (!CollectDefineArguments(define, parms, MAX_DEFINEPARMS)) {
      for (int i = 0; i < MAX_DEFINEPARMS && i < define->numparms; i++) {
        FreeTokenList(parms[i]);
      }
      return false;
    }
  }
  kyToken* first = nullptr;
  kyToken* last = nullptr;
  bool spent = false;
  // The token that breaks the limit is still linked in, so freeing the list from its head releases
  // it as well.
  auto append = [&](kyToken* t) {
    if (!spent && !CountExpandedToken(define, t->Length())) {
      spent = true;
    }
    t->next = nullptr;
    if (last) {
      last->next = t;
    } else {
      first = t;
    }
    last = t;
  };
  for (kyToken* dt = define->tokens; dt && !spent; dt = dt->next) {
    int parmnum = -1;
    if (dt->type == TOKEN_NAME) {
      parmnum = FindDefineParm(define, dt->c_str());
    }
    if (parmnum >= 0) {
      for (kyToken* pt = parms[parmnum]; pt && !spent; pt = pt->next) {
        // The argument is copied because the parameter may occur several times in the body, and
        // the argument lists are freed separately at the end.
        append(CopyToken(pt));
      }
      continue;
    }
    if (dt->Compare("#") == 0) {
      if (dt->next && dt->next->type == TOKEN_NAME) {
        parmnum = FindDefineParm(define, dt->next->c_str());
      }
      if (parmnum >= 0) {
        kyToken* t = CopyToken(dt->next);
        kyStr text;
        // The texts of the argument's tokens are put together into one string token, so an
        // argument of two tokens, foo and 12, becomes the string foo12.
        for (kyToken* pt = parms[parmnum]; pt; pt = pt->next) {
          text.Append(pt->c_str(), pt->Length());
        }
        *t = text.c_str();
        t->type = TOKEN_STRING;
        t->subtype = t->Length();
        t->flags = 0;
        t->line = deftoken->line;
        t->ClearTokenWhiteSpace();
        append(t);
        // Skips the parameter name, which the string has replaced.
        dt = dt->next;
      } else {
        Warning("stringizing operator without define parameter");
      }
      continue;
    }
    kyToken* t = CopyToken(dt);
    t->line = deftoken->line;
    append(t);
  }
  if (spent) {
    FreeTokenList(first);
    for (int i = 0; i < define->numparms && i < MAX_DEFINEPARMS; i++) {
      FreeTokenList(parms[i]);
    }
    return false;
  }
  // joining with ##
  for (kyToken* t = first; t;) {
    if (t->next && t->next->Compare("##") == 0 && t->next->next) {
      kyToken* merge = t->next;
      kyToken* right = merge->next;
      // The right token is charged again before it is appended, so bytes copied by joins count
      // toward the limit as well.
      if (!CountExpandedToken(define, right->Length())) {
        FreeTokenList(first);
        for (int i = 0; i < define->numparms && i < MAX_DEFINEPARMS; i++) {
          FreeTokenList(parms[i]);
        }
        return false;
      }
      if (!JoinTokens(t, right)) {
        Error("can't merge '%s' with '%s'", t->c_str(), right->c_str());
        FreeTokenList(first);
        for (int i = 0; i < define->numparms && i < MAX_DEFINEPARMS; i++) {
          FreeTokenList(parms[i]);
        }
        return false;
      }
      t->next = right->next;
      if (right == last) {
        // The caller hangs the unread tokens behind last, so it must not keep pointing at a token
        // that is about to be freed.
        last = t;
      }
      FreeToken(merge);
      FreeToken(right);
      // Stays on the same token, so a chain like a ## b ## c first gives ab and then abc.
      continue;
    }
    t = t->next;
  }
  for (int i = 0; i < define->numparms && i < MAX_DEFINEPARMS; i++) {
    FreeTokenList(parms[i]);
  }
  *firsttoken = first;
  *lasttoken = last;
  return true;
}

// The rest of a runaway expansion is dropped, so that its siblings do not each run away again;
// the tokens behind it come from the script or the caller and stay.
void kyParser::DropExpansion() {
  while (tokens && tokens->expansionDepth > 0) {
    kyToken* t = tokens;
    tokens = t->next;
    FreeToken(t);
  }
}

// Charges one token and its bytes to counters held by the parser, so nested expansions share one
// budget instead of each getting a fresh one.
bool kyParser::CountExpandedToken(const kyDefine* define, int bytes) {
  expandedTokens++;
  // Compares with what is left instead of adding first, so the sum cannot overflow. With 10 bytes
  // left, a token of 12 sets the total to the limit plus one, and it stays there for later tokens.
  expandedBytes = bytes > MAX_DEFINE_EXPANSION_BYTES - expandedBytes ? MAX_DEFINE_EXPANSION_BYTES + 1 : expandedBytes + bytes;
  if (expandedTokens > MAX_DEFINE_EXPANSION_TOKENS) {
    Error("define '%s' expands to more than %d tokens", define->name, MAX_DEFINE_EXPANSION_TOKENS);
    return false;
  }
  if (expandedBytes > MAX_DEFINE_EXPANSION_BYTES) {
    Error("define '%s' expands to more than %d bytes", define->name, MAX_DEFINE_EXPANSION_BYTES);
    return false;
  }
  return true;
}

bool kyParser::ExpandIntoTokenList(const kyToken* deftoken, kyDefine* define) {
  // Tokens produced by an expansion carry a depth one above the token they replace, so a define
  // that leads back to itself reaches this limit instead of expanding forever.
  if (deftoken->expansionDepth >= MAX_DEFINE_EXPANSION_DEPTH) {
    Error("define '%s' expands more than %d levels deep", define->name, MAX_DEFINE_EXPANSION_DEPTH);
    DropExpansion();
    return false;
  }
  kyToken* first;
  kyToken* last;
  if (!ExpandDefineTokens(deftoken, define, &first, &last)) {
    // Only a spent budget drops the pending expansion. After another failure, such as a bad join,
    // the tokens already waiting are kept.
    if (expandedTokens > MAX_DEFINE_EXPANSION_TOKENS || expandedBytes > MAX_DEFINE_EXPANSION_BYTES) {
      DropExpansion();
    }
    return false;
  }
  if (first) {
    int depth = deftoken->expansionDepth + 1;
    for (kyToken* t = first; t; t = t->next) {
      // The depth is only ever raised. An argument token that came from a deeper expansion keeps
      // its higher value, so passing it through a define cannot reset the count.
      if (t->expansionDepth < depth) {
        t->expansionDepth = depth;
      }
    }
    // The first new token takes over the line breaks that stood before the replaced name, so the
    // start of a new line is not lost.
    first->linesCrossed += deftoken->linesCrossed;
    // The new tokens go in front of the unread ones and are read next, which lets defines among
    // them expand in turn.
    last->next = tokens;
    tokens = first;
  }
  return true;
}

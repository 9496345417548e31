// The precompiler's scripts, token list, includes, dependencies, directive dispatch and binary form.
#include "corelib/parse/Parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"

// ---------------------------------------------------------------------------------------------
// construction and loading

void kyParser::Init() {
  // Runs first in each constructor: it zeroes flags, so the caller's value has to be stored after
  // it, and before loading, because NewScript hands flags to the lexer.
  loaded = 0;
  OSPath = false;
  punctuations = nullptr;
  flags = 0;
  scriptstack = nullptr;
  tokens = nullptr;
  definehash = nullptr;
  indentstack = nullptr;
  skip = 0;
  pragmaCallback = nullptr;
  pragmaData = nullptr;
  startLine = 1;
  dependencyStack.SetGranularity(16);
}

kyParser::kyParser() { Init(); }

kyParser::kyParser(int f) {
  Init();
  flags = f;
}

kyParser::kyParser(const char* name, int f, bool OSPath_) {
  Init();
  flags = f;
  loadFile(name, OSPath_, 1);
}

kyParser::kyParser(const char* ptr, int length, const char* name, int f) {
  Init();
  flags = f;
  LoadMemory(ptr, length, name, 1);
}

kyParser::~kyParser() {
  FreeSource(false);
  dependencyStack.Clear();
  dependencies.Clear();
}

kyLexer* kyParser::NewScript() const {
  kyLexer* script = new kyLexer(flags);
  script->SetPunctuations(punctuations);
  return script;
}

void kyParser::PushScript(kyLexer* script) {
  script->next = scriptstack;
  scriptstack = script;
}

// Makes a freshly loaded script the only source; the caller then says where includes may come from.
void kyParser::StartSource(kyLexer* script, const char* name) {
  script->next = nullptr;
  scriptstack = script;
  filename = name;
  tokens = nullptr;
  indentstack = nullptr;
  skip = 0;
  pragmaCallback = nullptr;
  pragmaData = nullptr;
  loaded = 1;
}

void kyParser::AddDefinesOnFirstLoad() {
  // The hash is made by the first define; a script that defines nothing never pays for it.
  if (!definehash) {
    AddGlobalDefinesToSource();
  }
}

bool kyParser::loadFile(const char* name, bool OSPath_, int startLine_) {
  if (loaded) {
    kyLib::common->FatalError("kyParser::loadFile: another source already loaded");
  }
  kyLexer* script = NewScript();
  if (!script->LoadFile(name, OSPath_, startLine_)) {
    delete script;
    return false;
  }
  StartSource(script, name);
  OSPath = OSPath_;
  // OS-path includes may only read files inside the folder of the loaded script
  allowedFolder = script->GetFileName();
  // For a script "base/scripts/a.txt" this leaves "base/scripts", without a final slash;
  // IsAllowedOSPath looks for that slash itself.
  allowedFolder.ToForwardSlashes();
  allowedFolder.StripFilename();
  AddDefinesOnFirstLoad();
  return true;
}

bool kyParser::LoadMemory(const char* ptr, int length, const char* name, int startLine_) {
  if (loaded) {
    kyLib::common->FatalError("kyParser::LoadMemory: another source already loaded");
  }
  kyLexer* script = NewScript();
  if (!script->LoadMemory(ptr, length, name, startLine_)) {
    delete script;
    return false;
  }
  StartSource(script, name);
  startLine = startLine_;
  // Text in memory may come from a pack: its includes never open OS paths.
  OSPath = false;
  allowedFolder.Clear();
  AddDefinesOnFirstLoad();
  return true;
}

bool kyParser::LoadMemoryBinary(const uint8_t* ptr, int length, const char* name, kyTokenCache* cache) {
  if (loaded) {
    kyLib::common->FatalError("kyParser::LoadMemoryBinary: another source already loaded");
  }
  kyLexer* script = NewScript();
  if (!script->LoadMemoryBinary(ptr, length, name, cache)) {
    delete script;
    return false;
  }
  StartSource(script, name);
  startLine = 0;
  OSPath = false;
  allowedFolder.Clear();
  AddDefinesOnFirstLoad();
  return true;
}

// Returns the parser to the unloaded state so that another source can be loaded. With keepDefines
// the define hash survives, and the next load then does not add the global defines again.
void kyParser::FreeSource(bool keepDefines) {
  dependencies.Clear();
  while (scriptstack) {
    kyLexer* script = scriptstack;
    scriptstack = scriptstack->next;
    delete script;
  }
  FreeTokenList(tokens);
  tokens = nullptr;
  if (spareToken) {
    FreeToken(spareToken);
    spareToken = nullptr;
  }
  while (indentstack) {
    kyIndent* indent = indentstack;
    indentstack = indentstack->next;
    Mem_Free(indent);
  }
  skip = 0;
  if (!keepDefines) {
    FreeDefines();
  }
  loaded = 0;
}

void kyParser::SetFlags(int f) {
  flags = f;
  for (kyLexer* s = scriptstack; s; s = s->next) {
    s->SetFlags(f);
  }
}

// Include names are appended straight to this path, so it has to end in a separator: "base"
// becomes "base/", and an empty path becomes "/".
void kyParser::SetIncludeFolder(const char* path) {
  includepath = path;
  if (includepath.Length() == 0) {
    includepath = "/";
    return;
  }
  char last = includepath[includepath.Length() - 1];
  if (last != '/' && last != '\\') {
    includepath.Append('/');
  }
}

int kyParser::NumOpenScripts() const {
  int n = 0;
  for (kyLexer* s = scriptstack; s; s = s->next) {
    n++;
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// token list

kyToken* kyParser::CopyToken(const kyToken* token) {
  // Built in memory from kyToken::Alloc, so the copy must be released through FreeToken, not
  // delete. The link is cleared because the source may still sit in a list.
  kyToken* t = new (kyToken::Alloc()) kyToken(*token);
  t->next = nullptr;
  return t;
}

void kyParser::FreeToken(kyToken* token) {
  token->~kyToken();
  kyToken::Free(token);
}

void kyParser::FreeTokenList(kyToken* t) {
  while (t) {
    kyToken* next = t->next;
    FreeToken(t);
    t = next;
  }
}

// Puts a copy at the head of the list, so the token put back last is read first; the caller keeps
// its own token. The spare left by ReadScriptToken is reused unless it is the very token being put
// back.
bool kyParser::UnreadSourceToken(const kyToken* token) {
  kyToken* t = spareToken;
  if (t && t != token) {
    spareToken = nullptr;
    *t = *token;
  } else {
    t = CopyToken(token);
  }
  t->next = tokens;
  tokens = t;
  return true;
}

bool kyParser::ReadSourceToken(kyToken* token) {
  if (!loaded) {
    kyLib::common->FatalError("kyParser::ReadSourceToken: not loaded");
  }
  return ReadScriptToken(token, false);
}

// Takes a token from the list if there is one, else from the top script, leaving finished included
// scripts on the way. With scriptEnded set, the caller has already seen the top script run out, so
// that first read is not repeated.
bool kyParser::ReadScriptToken(kyToken* token, bool scriptEnded) {
  bool changedScript = false;
  while (!tokens) {
    if (!scriptEnded && scriptstack->ReadToken(token)) {
      // Leaving an included script counts as a line break. A first token with 0 lines crossed gets
      // 1, so ReadLineToken does not take it for part of the included script's last line.
      token->linesCrossed += changedScript ? 1 : 0;
      token->expansionDepth = 0;
      // The expansion counters start over with a token that comes straight from a script; tokens
      // from the list leave them running.
      expandedTokens = 0;
      expandedBytes = 0;
      token->next = nullptr;
      return true;
    }
    scriptEnded = false;
    // A read can also fail before the end of the text; open blocks are then not reported as
    // missing their #endif.
    bool atEnd = scriptstack->EndOfFile();
    // The bottom script is never removed here, so scriptstack stays valid for reports and flags
    // after the end of the source.
    if (!scriptstack->next) {
      if (atEnd) {
        while (indentstack && indentstack->script == scriptstack) {
          Warning("missing #endif");
          int type, s, taken;
          PopIndent(type, s, taken);
        }
      }
      return false;
    }
    // The blocks of a script that is left go with it, so none refers to a deleted script.
    while (indentstack && indentstack->script == scriptstack) {
      if (atEnd) {
        Warning("missing #endif");
      }
      int type, s, taken;
      PopIndent(type, s, taken);
    }
    changedScript = true;
    kyLexer* script = scriptstack;
    scriptstack = scriptstack->next;
    delete script;
  }
  kyToken* t = tokens;
  tokens = t->next;
  *token = *t;
  token->next = nullptr;
  if (!spareToken) {
    spareToken = t;
  } else {
    FreeToken(t);
  }
  return true;
}

// In line mode a token on a later line is put back and ends the line, unless a backslash came
// before it. For "1 \" followed by "2" on the next line, the backslash sets crossline to 1, and
// the 2 with its one line crossed is accepted; after an extra empty line it would be refused. In
// spanning mode line breaks do not matter, and "%>" is consumed as the end.
bool kyParser::ReadLineToken(kyToken* token, bool spanning) {
  if (spanning) {
    if (!ReadSourceToken(token)) {
      return false;
    }
    return token->Compare("%>") != 0;
  }
  int crossline = 0;
  do {
    if (!ReadSourceToken(token)) {
      return false;
    }
    if (token->linesCrossed > crossline) {
      UnreadSourceToken(token);
      return false;
    }
    crossline = 1;
  } while (token->Compare("\\") == 0);
  return true;
}

void kyParser::SkipLine() {
  kyToken token;
  while (ReadLineToken(&token)) {
  }
}

// ---------------------------------------------------------------------------------------------
// reports

void kyParser::Error(const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  // Text longer than 1023 characters is cut. The result is passed on through "%s", so percent
  // signs from a script are not read as formats.
  std::vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  if (scriptstack) {
    scriptstack->Error("%s", text);
  }
}

void kyParser::Warning(const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  if (scriptstack) {
    scriptstack->Warning("%s", text);
  }
}

bool kyParser::HadError() const { return scriptstack && scriptstack->HadError(); }

// ---------------------------------------------------------------------------------------------
// reading

int kyParser::PrecompileToken(kyToken* token) {
  // Returns 1 when the token stands as it is, 0 when it was used up and the next one is to be
  // read, and -1 when a '#' directive or an expansion failed. Directive signs are tested before
  // skip, since the #else or #endif that ends skipped text must still be seen.
  if (token->type == TOKEN_PUNCTUATION) {
    // Directives are one character long; the test is written out since every punctuation
    // token of every script passes here.
    const char* text = token->c_str();
    if (text[0] == '#' && text[1] == '\0') {
      return ReadDirective() ? 0 : -1;
    }
    if (!(scriptstack->GetFlags() & LEXER_NO_DOLLAR_DIRECTIVES) && text[0] == '$' && text[1] == '\0') {
      // A name that is no directive has been put back by then, so 1 lets the '$' through as an
      // ordinary token.
      return ReadDollarDirective() ? 0 : 1;
    }
  }
  if (skip > 0) {
    return 0;
  }
  if (token->type == TOKEN_NAME && !(token->flags & TOKEN_FLAG_RECURSIVE) && definehash) {
    kyDefine* define = LookUpDefine(definehash, token->c_str());
    if (define) {
      // The expansion goes into the token list, so 0 makes the caller read on from there.
      return ExpandIntoTokenList(token, define) ? 0 : -1;
    }
  }
  return 1;
}

// The loop passes over directives, skipped text and expanded names until a token stands. A failed
// '#' directive and the end of the source both return false.
bool kyParser::ReadTokenInternal(kyToken* token) {
  while (true) {
    if (!ReadSourceToken(token)) {
      return false;
    }
    const int step = PrecompileToken(token);
    if (step != 0) {
      return step > 0;
    }
  }
}

// True when ReadToken would hand this token back unchanged after it was put back. The tests follow
// PrecompileToken and the string joining in ReadToken, so a change there has to be repeated here.
// A name is refused as soon as a define hash exists, without looking it up.
bool kyParser::RereadsAsItself(const kyToken& token) const {
  if (!scriptstack || skip > 0) {
    return false;
  }
  if (token.type == TOKEN_PUNCTUATION) {
    const char* text = token.c_str();
    if ((text[0] == '#' || text[0] == '$') && text[1] == '\0') {
      return false;
    }
  }
  if (token.type == TOKEN_NAME && definehash) {
    return false;
  }
  return token.type != TOKEN_STRING || (scriptstack->GetFlags() & LEXER_SEPARATE_STRINGS);
}

bool kyParser::ReadToken(kyToken* token) {
  // Nearly every token comes straight from the open script: it is read here without the layers
  // that also serve the token list and the end of an included script.
  if (tokens || !loaded) {
    if (!ReadTokenInternal(token)) {
      return false;
    }
  } else {
    if (scriptstack->ReadToken(token)) {
      // These resets repeat those in ReadScriptToken, so both places must change together.
      token->expansionDepth = 0;
      expandedTokens = 0;
      expandedBytes = 0;
      token->next = nullptr;
    } else if (!ReadScriptToken(token, true)) {
      return false;
    }
    // Only a directive sign, a name while defines exist or a skipped block need the precompiler.
    const char first = token->c_str()[0];
    // This filter must let through whatever PrecompileToken acts on. It looks at the first
    // character alone, so "##" goes there too and comes back with step 1.
    if (skip > 0 || (token->type == TOKEN_PUNCTUATION && (first == '#' || first == '$')) ||
        (token->type == TOKEN_NAME && definehash)) {
      const int step = PrecompileToken(token);
      if (step < 0 || (step == 0 && !ReadTokenInternal(token))) {
        return false;
      }
    }
  }
  if (token->type == TOKEN_STRING && !(scriptstack->GetFlags() & LEXER_SEPARATE_STRINGS)) {
    // a whole run of strings becomes one
    kyToken next;
    // Running out of source ends the run but not the read: the strings joined so far are still
    // returned. "ab" "cd" gives abcd with subtype 4, the new length.
    while (ReadTokenInternal(&next)) {
      if (next.type != TOKEN_STRING) {
        UnreadSourceToken(&next);
        break;
      }
      token->Append(next.c_str(), next.Length());
      token->subtype = token->Length();
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// directives

// Reads the name after a directive sign; false with an error when the line has none.
bool kyParser::ReadDirectiveName(char marker, kyToken* token) {
  if (!ReadSourceToken(token)) {
    Error("found '%c' without name", marker);
    return false;
  }
  // The name must share the line of its sign; a token from a later line is put back for normal
  // reading.
  if (token->linesCrossed > 0) {
    UnreadSourceToken(token);
    Error("found '%c' at end of line", marker);
    return false;
  }
  return true;
}

bool kyParser::ReadDirective() {
  kyToken token;
  if (!ReadDirectiveName('#', &token)) {
    return false;
  }
  if (token.type != TOKEN_NAME) {
    Error("unknown precompiler directive '%s'", token.c_str());
    return false;
  }
  // The conditionals come before the skip test because those nested in skipped text must be
  // tracked too; otherwise an inner #endif would close the outer block.
  if (token == "if") {
    return Directive_if();
  } else if (token == "ifdef") {
    return Directive_ifdef();
  } else if (token == "ifndef") {
    return Directive_ifndef();
  } else if (token == "elif") {
    return Directive_elif();
  } else if (token == "else") {
    return Directive_else();
  } else if (token == "endif") {
    return Directive_endif();
  }
  if (skip > 0) {
    // skipped text: the directive and the rest of its line are dropped
    SkipLine();
    return true;
  }
  if (token == "include") {
    return Directive_include();
  } else if (token == "define") {
    return Directive_define();
  } else if (token == "undef") {
    return Directive_undef();
  } else if (token == "line") {
    return Directive_line();
  } else if (token == "error") {
    return Directive_error();
  } else if (token == "warning") {
    return Directive_warning();
  } else if (token == "pragma") {
    return Directive_pragma();
  }
  Error("unknown precompiler directive '%s'", token.c_str());
  return false;
}

bool kyParser::ReadDollarDirective() {
  kyToken token;
  if (!ReadDirectiveName('$', &token)) {
    return false;
  }
  if (token.type != TOKEN_NAME) {
    UnreadSourceToken(&token);
    return false;
  }
  if (token == "if") {
    return DollarDirective_if();
  } else if (token == "ifdef") {
    return DollarDirective_if_def(INDENT_IFDEF);
  } else if (token == "ifndef") {
    return DollarDirective_if_def(INDENT_IFNDEF);
  } else if (token == "elif") {
    return DollarDirective_elif();
  } else if (token == "else") {
    return DollarDirective_else();
  } else if (token == "endif") {
    return DollarDirective_endif();
  } else if (token == "breakonparse") {
    return true;
  }
  if (skip > 0) {
    // Just the name is dropped here; the rest of the line goes token by token through the skip
    // test in PrecompileToken.
    return true;
  }
  if (token == "evalint") {
    return DollarDirective_evalint();
  } else if (token == "evalfloat") {
    return DollarDirective_evalfloat();
  } else if (token == "template") {
    return Directive_define(true);
  }
  UnreadSourceToken(&token);
  return false;
}

bool kyParser::Directive_line() {
  Error("#line directive not supported");
  SkipLine();
  return true;
}

bool kyParser::Directive_error() {
  kyToken token;
  if (!ReadLineToken(&token) || token.type != TOKEN_STRING) {
    Error("#error without string");
    return false;
  }
  Error("#error: %s", token.c_str());
  return true;
}

bool kyParser::Directive_warning() {
  kyToken token;
  if (!ReadLineToken(&token) || token.type != TOKEN_STRING) {
    Warning("#warning without string");
    return false;
  }
  Warning("#warning: %s", token.c_str());
  return true;
}

bool kyParser::Directive_pragma() {
  kyStr text;
  kyToken token;
  // Tokens are joined with single spaces, so "a(b)" reaches the callback as "a ( b )".
  while (ReadLineToken(&token)) {
    text.Append(token.c_str());
    text.Append(' ');
  }
  text.StripTrailingChar(' ');
  if (pragmaCallback) {
    pragmaCallback(pragmaData, text.c_str());
  } else {
    Warning("#pragma directive '%s' not supported", text.c_str());
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// includes

bool kyParser::IsAllowedOSPath(const kyStr& path) const {
  // Parent steps are resolved before the comparison: "base/scripts/../x" becomes "base/x" and no
  // longer matches the folder "base/scripts".
  kyStr resolved = path;
  resolved.ToForwardSlashes();
  resolved.ResolveParentFolders();
  if (resolved.Length() >= 2 && resolved[0] == '.' && resolved[1] == '.' && (resolved.Length() == 2 || resolved[2] == '/')) {
    return false;
  }
  if (resolved.FindText("/../") >= 0) {
    return false;
  }
  if (allowedFolder.Length() == 0) {
    // a script named without a folder may include only relative names below the working folder
    return resolved.Length() > 0 && resolved[0] != '/';
  }
  // The slash after the prefix matters: "base/scripts2/a" starts with "base/scripts" too, but has
  // a 2 at index 12.
  return resolved.CompareN(allowedFolder.c_str(), allowedFolder.Length()) == 0 && resolved[allowedFolder.Length()] == '/';
}

bool kyParser::OpenInclude(kyLexer* script, const kyStr& path) {
  // A refused path looks like a missing file to Directive_include, which then goes on to its next
  // candidate, if it has one.
  if (OSPath && !IsAllowedOSPath(path)) {
    return false;
  }
  return script->LoadFile(path.c_str(), OSPath, startLine);
}

// Takes over the script in every case and deletes it when it is not pushed. A file already open
// counts as success, so circular includes end quietly, while one that has been read to its end may
// be included again.
bool kyParser::PushIncludedScript(kyLexer* script) {
  for (kyLexer* s = scriptstack; s; s = s->next) {
    if (kyStr::CompareNoCase(s->GetFileName(), script->GetFileName()) == 0) {
      // already being read: a file never includes itself
      delete script;
      return true;
    }
  }
  if (NumOpenScripts() >= MAX_INCLUDE_DEPTH) {
    Error("#include of '%s' nests more than %d scripts deep", script->GetFileName(), MAX_INCLUDE_DEPTH);
    delete script;
    return false;
  }
  PushScript(script);
  kyStr name = script->GetFileName();
  if (OSPath && kyLib::fileSystem) {
    const kyStr relative = kyLib::fileSystem->OSPathToRelativePath(name.c_str());
    if (relative.Length()) {
      name = relative;
    }
  }
  if (dependencies.FindIndex(name) < 0) {
    dependencies.Append(name);
  }
  return true;
}

bool kyParser::Directive_include() {
  kyToken token;
  if (!ReadSourceToken(&token)) {
    Error("#include without file name");
    return false;
  }
  if (token.linesCrossed > 0) {
    Error("#include without file name");
    return false;
  }
  kyStr path;
  if (token.type == TOKEN_STRING) {
    kyLexer* script = NewScript();
    // Candidates in order, for "b.h" named in "scripts/a.txt": "scripts/b.h", then "b.h", then the
    // include folder with "b.h" added. One lexer serves all tries, and the error names the last
    // path.
    path = scriptstack->GetFileName();
    path.StripFilename();
    path.Append('/');
    path.Append(token.c_str());
    if (!OpenInclude(script, path)) {
      path = token.c_str();
      if (!OpenInclude(script, path)) {
        path = includepath;
        path.Append(token.c_str());
        if (!OpenInclude(script, path)) {
          delete script;
          Error("file '%s' not found", path.c_str());
          return false;
        }
      }
    }
    return PushIncludedScript(script);
  }
  if (token.type == TOKEN_PUNCTUATION && token == "<") {
    path = includepath;
    // The length before the loop tells an empty "<>" from a name.
    int start = path.Length();
    bool closed = false;
    while (ReadSourceToken(&token)) {
      if (token.linesCrossed > 0) {
        UnreadSourceToken(&token);
        break;
      }
      if (token.type == TOKEN_PUNCTUATION && token == ">") {
        closed = true;
        break;
      }
      path.Append(token.c_str());
    }
    if (!closed) {
      Warning("#include missing trailing >");
    }
    if (path.Length() == start) {
      Error("#include without file name between < >");
      return false;
    }
    // With this flag the directive is parsed and then ignored, without opening a file.
    if (flags & LEXER_NO_ANGLE_INCLUDES) {
      return true;
    }
    // the path already starts with the include folder
    kyLexer* script = NewScript();
    if (!OpenInclude(script, path)) {
      delete script;
      Error("file '%s' not found", path.c_str());
      return false;
    }
    return PushIncludedScript(script);
  }
  Error("#include without file name");
  return false;
}

// Adds the include by feeding the tokens of "#include <name>" to the token list; the file is
// opened later, when the directive is read. The result is therefore true even for a name that will
// not be found.
bool kyParser::AddInclude(const char* name) {
  kyStr text;
  text.Format("#include <%s>", name);
  kyLexer lex(text.c_str(), text.Length(), "AddInclude", LEXER_PATH_NAMES, 1);
  kyToken read[5];
  int count = 0;
  while (count < 5 && lex.ReadToken(&read[count])) {
    count++;
  }
  // From last to first, since the list is read from its head and '#' must come out first.
  for (int i = count - 1; i >= 0; i--) {
    read[i].ClearTokenWhiteSpace();
    UnreadSourceToken(&read[i]);
  }
  return true;
}

bool kyParser::AddIncludes(const kyStrList& includes) {
  bool any = false;
  for (int i = includes.Num() - 1; i >= 0; i--) {
    any |= AddInclude(includes[i].c_str());
  }
  return any;
}

// Marks the present length of the dependency list; PopDependencies cuts the list back to it. With
// 3 names at the push and 5 at the pop, the last 2 go.
void kyParser::PushDependencies() { dependencyStack.Append(dependencies.Num()); }

int kyParser::PeekDependencies() const { return dependencyStack.Num() > 0 ? dependencyStack[dependencyStack.Num() - 1] : 0; }

void kyParser::PopDependencies() {
  if (dependencyStack.Num() == 0) {
    kyLib::Error("kyParser::PopDependencies: stack underflow");
  }
  int length = dependencyStack[dependencyStack.Num() - 1];
  if (length <= 0) {
    dependencies.Clear();
  } else if (length < dependencies.Num()) {
    dependencies.SetNum(length);
  }
  dependencyStack.RemoveIndex(dependencyStack.Num() - 1);
}

// Start with index 0 and call until it returns null; index is moved on for the caller. The text
// belongs to the list, so it must not be kept once dependencies change.
const char* kyParser::GetNextDependency(int& index) const {
  if (index < 0 || index >= dependencies.Num()) {
    return nullptr;
  }
  return dependencies[index++].c_str();
}

// ---------------------------------------------------------------------------------------------
// binary form

bool kyParser::WriteBinary(kyFile* file, kyTokenCache* cache) {
  if (!scriptstack) {
    return false;
  }
  // Included scripts end while reading; the loaded one stays and receives the stream.
  kyLexer* bottom = scriptstack;
  while (bottom->next) {
    bottom = bottom->next;
  }
  kyLexerBinary& binary = bottom->GetBinary();
  kyToken token;
  bool fits = true;
  // The tokens come through the precompiler, so the stream holds expanded text and no
  // conditionals. After a token that does not fit, reading still goes on to the end, so later
  // errors are reported as well.
  while (ReadToken(&token)) {
    if (fits && !binary.AddToken(token, cache)) {
      fits = false;
    }
  }
  if (!fits) {
    Warning("kyParser::WriteBinary: the tokens of '%s' do not fit in one token cache", filename.c_str());
    binary.Clear();
    return false;
  }
  binary.Write(file);
  // The indexes refer to the cache that AddToken filled, so reading has to use the same one; null
  // selects the own cache. The rewind then puts the stream back at its first token.
  binary.SetExternalCache(cache);
  binary.Rewind();
  return true;
}

void kyParser::RewindBinary() {
  if (scriptstack) {
    scriptstack->GetBinary().Rewind();
  }
}

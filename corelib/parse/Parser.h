// The precompiler: reads scripts through a stack of lexers with includes, "#" and "$" directives,
// defines and conditional blocks, and hands out the preprocessed tokens.
#pragma once

#include <cstdint>

#include "corelib/Defines.h"
#include "corelib/containers/List.h"
#include "corelib/containers/StrList.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "corelib/text/Str.h"

class kyFile;
class kyTokenCache;

#define DEFINE_FIXED 0x0001

#define BUILTIN_LINE 1
#define BUILTIN_FILE 2
#define BUILTIN_DATE 3
#define BUILTIN_TIME 4
#define BUILTIN_STDC 5

#define INDENT_IF 0x0001
#define INDENT_ELSE 0x0002
#define INDENT_ELIF 0x0004
#define INDENT_IFDEF 0x0008
#define INDENT_IFNDEF 0x0010

#define MAX_DEFINEPARMS 128
#define DEFINEHASHSIZE 2048

// Defines that expand into each other stop with an error at this depth of nested expansions.
#define MAX_DEFINE_EXPANSION_DEPTH 256
// Expansions that make more tokens than this before the next token is read from a script end with
// an error; defines whose arguments double at every level would otherwise exhaust memory.
#define MAX_DEFINE_EXPANSION_TOKENS 65536
// The same for the bytes of their texts, which stringizing and joining can double at every level.
#define MAX_DEFINE_EXPANSION_BYTES (16 * 1024 * 1024)
// Scripts included inside each other deeper than this end with an error.
#define MAX_INCLUDE_DEPTH 64

// One define: the record is followed by its name in the same heap block.
struct kyDefine {
  char* name;
  int flags;
  int builtin;
  int numparms;
  kyToken* parms;
  kyToken* tokens;
  kyDefine* next;
  kyDefine* hashnext;
};

// One open conditional block.
struct kyIndent {
  int type;
  int skip;
  int taken;
  kyLexer* script;
  kyIndent* next;
};

typedef void (*pragmaFunc_t)(void* data, const char* pragma);

class kyParser {
public:
  kyParser();
  explicit kyParser(int flags);
  kyParser(const char* filename, int flags = 0, bool OSPath = false);
  kyParser(const char* ptr, int length, const char* name, int flags = 0);
  ~kyParser();

  kyParser(const kyParser&) = delete;
  kyParser& operator=(const kyParser&) = delete;

  // Each returns true on success; loading over a loaded source is a fatal error. The memory text
  // must be NUL-terminated at ptr[length].
  bool loadFile(const char* filename, bool OSPath = false, int startLine = 1);
  bool LoadMemory(const char* ptr, int length, const char* name, int startLine = 1);
  bool LoadMemoryBinary(const uint8_t* ptr, int length, const char* name, kyTokenCache* cache = nullptr);
  void FreeSource(bool keepDefines = false);
  bool IsLoaded() const { return loaded != 0; }

  // settings
  void SetFlags(int flags);
  int GetFlags() const { return flags; }
  void SetIncludeFolder(const char* path);
  static void SetBaseFolder(const char* path) { kyLexer::SetBaseFolder(path); }
  void SetPunctuations(const punctuation_t* p) { punctuations = p; }
  void SetPragmaCallback(void* data, pragmaFunc_t func) {
    pragmaData = data;
    pragmaCallback = func;
  }

  // includes and dependencies
  bool AddInclude(const char* filename);
  bool AddIncludes(const kyStrList& includes);
  void PushDependencies();
  int PeekDependencies() const;
  void PopDependencies();
  // The name at index (index then advances), or null when index is outside the list.
  const char* GetNextDependency(int& index) const;

  // defines
  bool AddDefineString(const char* string);
  static bool AddSharedDefine(const char* string);
  static bool RemoveSharedDefine(const char* name);
  static void RemoveAllSharedDefines();
  void RegisterBuiltins();
  static void PrintDefine(const kyDefine* define);
  static kyDefine* LookUpDefine(kyDefine** hash, const char* name);
  bool IsDefined(const char* name) const;

  // reading
  bool ReadToken(kyToken* token);
  bool UnreadToken(const kyToken* token) { return UnreadSourceToken(token); }
  // Whether a token just read would come back as it is when put back and read again: no define
  // can expand it, it begins no directive and no string run joins it. A reader that looked at it
  // may then keep it rather than put it back.
  bool RereadsAsItself(const kyToken& token) const;
  bool ReadSourceToken(kyToken* token);
  bool UnreadSourceToken(const kyToken* token);
  void Warning(const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  void Error(const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  bool HadError() const;

  // Reads every remaining token into the current script's binary stream, writes it as "LEXB01"
  // and reads the stream from its start afterwards. False when the tokens do not fit the form.
  bool WriteBinary(kyFile* file, kyTokenCache* cache = nullptr);
  void RewindBinary();

  // reading operations
  bool ExpectAnyToken(kyToken* token);
  bool ExpectTokenString(const char* string, kyToken* token = nullptr);
  bool ExpectTokenType(int type, int subtype, kyToken* token);
  bool CheckTokenString(const char* string);
  bool CheckTokenType(int type, int subtype, kyToken* token);
  bool NextTokenIs(const char* string);
  bool PeekTokenType(int type, int subtype, kyToken* token);
  bool ReadTokenOnLine(kyToken* token);
  bool SkipUntilString(const char* string, kyToken* token);
  bool SkipRestOfLine();
  bool SkipBracedSection(bool parseFirstBrace = true);
  int ParseInt();
  bool ParseBool();
  float ParseFloat(bool* errorFlag = nullptr);
  bool Parse1DMatrix(int x, float* m);
  bool Parse2DMatrix(int y, int x, float* m);
  bool Parse3DMatrix(int z, int y, int x, float* m);
  const char* ParseRestOfLine(kyStr& out);
  const char* ParseBracedSection(kyStr& out, int tabs = -1, bool parseFirstBrace = true, char intro = '{', char outro = '}');
  int LastWhiteSpace(kyStr& whiteSpace) const;
  int NextWhiteSpace(kyStr& whiteSpace, bool currentLineOnly);
  int PunctuationId(const char* p) const;
  const char* PunctuationText(int id) const;

  const char* GetFileName() const { return filename.c_str(); }
  int GetLineNum() const { return scriptstack ? scriptstack->GetLineNum() : 0; }
  // Byte offset of the read point in the current script's buffer; 0 when no script is open.
  int GetScriptOffset() const { return scriptstack ? scriptstack->GetFileOffset() : 0; }
  int NumOpenScripts() const;

  // conditions and expressions
  bool EvaluateExpression(kyToken* tokens, int* intvalue, double* floatvalue, bool integer);
  static int OperatorRank(int op);

private:
  void Init();
  bool ReadTokenInternal(kyToken* token);
  // ReadSourceToken once loaded; with scriptEnded the open script's last read found its end.
  bool ReadScriptToken(kyToken* token, bool scriptEnded);
  // What the directives, skipped blocks and defines make of a token read from the source: 1 it is
  // handed out, 0 another is read, -1 the read fails.
  int PrecompileToken(kyToken* token);
  bool ReadLineToken(kyToken* token, bool spanning = false);
  void PushScript(kyLexer* script);
  bool PushIncludedScript(kyLexer* script);
  kyLexer* NewScript() const;
  void StartSource(kyLexer* script, const char* name);
  void AddDefinesOnFirstLoad();
  bool OpenInclude(kyLexer* script, const kyStr& path);
  bool IsAllowedOSPath(const kyStr& path) const;
  void FreeTokenList(kyToken* t);
  static kyToken* CopyToken(const kyToken* token);
  static void FreeToken(kyToken* token);

  // directives
  bool ReadDirectiveName(char marker, kyToken* token);
  bool ReadDirective();
  bool ReadDollarDirective();
  bool Directive_include();
  bool Directive_undef();
  bool Directive_line();
  bool Directive_error();
  bool Directive_warning();
  bool Directive_pragma();
  bool Directive_define(bool isTemplate = false);
  bool Directive_if_def(int type);
  bool Directive_ifdef() { return Directive_if_def(INDENT_IFDEF); }
  bool Directive_ifndef() { return Directive_if_def(INDENT_IFNDEF); }
  bool Directive_if();
  bool Directive_elif();
  bool Directive_else();
  bool Directive_endif();
  bool DollarDirective_if_def(int type);
  bool DollarDirective_if();
  bool DollarDirective_elif();
  bool DollarDirective_else();
  bool DollarDirective_endif();
  bool DollarDirective_evalint();
  bool DollarDirective_evalfloat();
  bool Directive_eval(bool integer);
  bool Conditional_if_def(char marker, int type);
  bool Conditional_if(char marker);
  bool Conditional_elif(char marker);
  bool Conditional_else(char marker);
  bool Conditional_endif(char marker);
  bool EvaluateCondition(char marker, int* value);
  void SkipLine();

  // defines
  static int NameHash(const char* name);
  void AddDefineToHash(kyDefine* define);
  static kyDefine* AllocDefine(const char* name, bool cleared);
  static void FreeDefine(kyDefine* define);
  static kyDefine* CopyDefine(const kyDefine* define);
  static kyDefine* ParseDefineString(const char* string);
  void AddGlobalDefinesToSource();
  void FreeDefines();
  bool ExpandIntoTokenList(const kyToken* deftoken, kyDefine* define);
  bool ExpandDefineTokens(const kyToken* deftoken, kyDefine* define, kyToken** firsttoken, kyToken** lasttoken);
  bool ExpandBuiltinDefine(const kyToken* deftoken, kyDefine* define, kyToken** firsttoken, kyToken** lasttoken);
  bool CollectDefineArguments(kyDefine* define, kyToken** parms, int maxparms);
  // Counts a token made by an expansion; false (reported) once the budget is spent.
  bool CountExpandedToken(const kyDefine* define, int bytes);
  void DropExpansion();
  bool JoinTokens(kyToken* t1, kyToken* t2);
  static int FindDefineParm(const kyDefine* define, const char* name);

  // conditions
  void PushIndent(int type, int skip, int taken);
  void PopIndent(int& type, int& skip, int& taken);
  bool EvaluateLine(int* intvalue, double* floatvalue, bool integer);
  bool EvaluateParenthesized(int* intvalue, double* floatvalue, bool integer);

  int loaded;
  kyStr filename;
  kyStr includepath;
  bool OSPath;
  const punctuation_t* punctuations;
  int flags;
  kyLexer* scriptstack;
  kyToken* tokens;
  // The last token read back from the list, kept for the next one put on it: reading a token ahead
  // and putting it back is common, and each new token would take a lock on the token pool.
  kyToken* spareToken = nullptr;
  // What ReadTokenOnLine reads into before it knows the token is on the line.
  kyToken lineToken;
  kyDefine** definehash;
  kyIndent* indentstack;
  int skip;
  pragmaFunc_t pragmaCallback;
  void* pragmaData;
  int startLine;
  kyStrList dependencies;
  kyList<int> dependencyStack;
  // folder of the loaded script that OS-path includes must stay inside
  kyStr allowedFolder;
  // tokens made by expansions since the last token read from a script
  int expandedTokens = 0;
  int expandedBytes = 0;
};

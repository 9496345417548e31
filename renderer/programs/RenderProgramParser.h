// The preprocessor of render-program stage text: "$" directives include files, define names,
// keep or drop sections on console variables and defined names, and name render bindings. Every
// other character is copied unchanged, so it serves assembly, Cg and shading-language text alike.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "corelib/Defines.h"
#include "corelib/containers/StrList.h"
#include "corelib/text/Str.h"

class zuDeclRenderProgram;
class zuDeclRenderBinding;
class zuRenderShader;

class zuRenderProgramParser {
public:
  zuRenderProgramParser() = default;
  ~zuRenderProgramParser();
  zuRenderProgramParser(const zuRenderProgramParser&) = delete;
  zuRenderProgramParser& operator=(const zuRenderProgramParser&) = delete;

  // Rewrites text in place: directives are carried out, each binding reference registered with
  // the shader (vectors, attributes) or the declaration (textures) and written as "$name$" with
  // the binding's canonical name. flags are the stage's RPP_* flags; firstLine and fileName place
  // the text in its declaration file for messages and "#line" markers. The text is replaced also
  // when the scan stops at a bad directive. False whenever the scan stopped early: a problem reported
  // through Error, a full binding list (reported as a warning whatever the flags) or a failed
  // template, so a cut text never reaches the compiler.
  bool Preprocess(zuDeclRenderProgram* decl, zuRenderShader* shader, kyStr& text, int flags, int firstLine,
                  const char* fileName);
  // Replaces the text of the file being included (the template evaluation's result).
  void ReplaceIncludeText(const char* text, int length);

  // Reports a problem with the file and line: as a warning with RPP_WARNINGS, else as an error.
  void Error(const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  // Reports through the warning path whatever the flags, without making the result false.
  void Warning(const char* fmt, ...) KY_PRINTF_FMT(2, 3);

  // Deepest nesting of included files and most inclusions in one run; past them inclusion is an
  // error, so a file that includes itself ends instead of growing without bound.
  static constexpr int MAX_NESTED_INCLUDES = 16;
  static constexpr int MAX_INCLUDES = 1024;

private:
  enum { COND_IF = 1, COND_ELSE = 2, COND_ELIF = 4, COND_IFDEF = 8 };
  struct condition_t {
    int32_t kind;
    int32_t skip;
    int32_t taken;
    condition_t* next;
  };
  struct token_t {
    kyStr text;
    int type = 0;
  };

  // The message cut to 1023 characters, with the file and line, as an engine error or a warning.
  void Report(bool asError, const char* fmt, va_list args);
  bool ReadToken(token_t& token);
  bool ReadNumber(token_t& token);
  bool ReadQuoted(token_t& token, char quote);
  bool Directive();
  bool Evaluate(bool& value);
  bool Include();
  bool BindingReference(const char* name);
  void Push(int kind, bool skip, bool taken);
  // The newest record, unlinked; null on an empty stack. The caller deletes it.
  condition_t* Pop();
  void ClearConditions();
  bool IsDefined(const char* name) const;

  int32_t flags = 0;
  kyStr* source = nullptr;
  int32_t cursor = 0;
  condition_t* conditions = nullptr;
  int32_t skipDepth = 0;
  bool hadError = false;
  int32_t line = 0;
  kyStr fileName;
  kyStr output;
  zuDeclRenderProgram* decl = nullptr;
  zuRenderShader* shader = nullptr;
  kyStrList defines;
  kyStr includeText;
  // End offsets in source of the included texts the scan is inside, innermost last.
  kyList<int32_t> includeEnds;
  int32_t numIncludes = 0;
};

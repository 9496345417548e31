// Render-program preprocessing: the scan, the directive tokens, conditions over console variables
// and defined names, inclusion and binding references.
#include "renderer/programs/RenderProgramParser.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclManager.h"
#include "renderer/programs/CVarCondition.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderShader.h"

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Hands each level of a template evaluation to the parser; the last one is the result.
class includeTextSink_t final : public kyDeclTextSink {
public:
  explicit includeTextSink_t(zuRenderProgramParser& parser) : parser(parser) {}
  // Only includeText changes here; the source stays untouched until Include inserts the final
  // text.
  void Take(const char* text, int length) override { parser.ReplaceIncludeText(text, length); }

private:
  zuRenderProgramParser& parser;
};

// Adds binding to list unless it is there; false when the list is full.
template <class Binding>
bool AddUnique(Binding** list, int32_t& count, int limit, zuDeclRenderBinding* binding) {
  // The search comes before the limit test, so a full list still accepts a binding it already
  // holds.
  for (int i = 0; i < count; i++) {
    if (list[i] == binding) {
      return true;
    }
  }
  if (count >= limit) {
    return false;
  }
  // Entries are appended and never moved, because for textures the position is the texture unit.
  list[count++] = binding;
  return true;
}

}  // namespace

// Preprocess frees its own conditions before it returns, so this matters only when a run ended
// before reaching that cleanup.
zuRenderProgramParser::~zuRenderProgramParser() { ClearConditions(); }

// Works on the caller's string in place: source points at text, included files are inserted into
// it, and the result grows separately in output until it replaces text at the end. False means
// that some error was recorded, even if it was only reported as a warning.
bool zuRenderProgramParser::Preprocess(zuDeclRenderProgram* newDecl, zuRenderShader* newShader, kyStr& text,
                                       int newFlags, int firstLine, const char* newFileName) {
  // Everything a previous run may have left is reset first, so one parser can process several
  // stages in turn.
  flags = newFlags;
  ClearConditions();
  skipDepth = 0;
  hadError = false;
  source = &text;
  cursor = 0;
  line = firstLine;
  fileName = newFileName ? newFileName : "";
  decl = newDecl;
  shader = newShader;
  defines.Clear();
  output.Clear();
  output.EnsureAlloced(text.Length() + 1);
  includeEnds.Clear();
  numIncludes = 0;

  // The length is read again on each pass because Include makes the source longer while it is
  // being scanned.
  while (cursor < source->Length()) {
    // Drops the includes the cursor has left, innermost first. It takes a loop because several can
    // end together: if a file ending at 100 has an $include as its last text and that inserts 40
    // characters, both end at 140.
    while (includeEnds.Num() > 0 && cursor >= includeEnds[includeEnds.Num() - 1]) {
      includeEnds.RemoveIndex(includeEnds.Num() - 1);
    }
    const char c = (*source)[cursor];
    if (c == '\0') {
      break;
    }
    // Directives are handled in skipped text too, since nested conditions must be followed there
    // to find the matching $endif.
    if (c == '$') {
      cursor++;
      if (!Directive()) {
        break;
      }
      continue;
    }
    if (c == '\n') {
      line++;
    }
    if (skipDepth <= 0) {
      output += c;
    }
    cursor++;
  }

  // Reached after a cut as well, so on failure text holds just the output gathered up to the
  // directive that stopped the scan.
  text = output;
  output.Clear();
  defines.Clear();
  includeText.Clear();
  ClearConditions();
  // The string belongs to the caller, so no pointer to it is kept past this call.
  source = nullptr;
  return !hadError;
}

void zuRenderProgramParser::ReplaceIncludeText(const char* text, int length) {
  includeText = length > 0 ? kyStr(text, 0, length) : kyStr();
}

// RPP_WARNINGS only softens the report: hadError is set either way, and Preprocess then returns
// false.
void zuRenderProgramParser::Error(const char* fmt, ...) {
  hadError = true;
  va_list ap;
  va_start(ap, fmt);
  Report((flags & RPP_WARNINGS) == 0, fmt, ap);
  va_end(ap);
}

void zuRenderProgramParser::Warning(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Report(false, fmt, ap);
  va_end(ap);
}

void zuRenderProgramParser::Report(bool asError, const char* fmt, va_list args) {
  // A longer message is cut to 1023 characters and stays terminated.
  char text[1024];
  std::vsnprintf(text, sizeof(text), fmt, args);
  if (asError) {
    common->Error("file %s, line %d: %s", fileName.c_str(), line, text);
  } else {
    common->Warning("file %s, line %d: %s", fileName.c_str(), line, text);
  }
}

// ---- tokens inside directives

bool zuRenderProgramParser::ReadToken(token_t& token) {
  // Cleared first, so a failed read leaves an empty token rather than the previous one. Tokens are
  // taken from source and do not reach output by themselves.
  token.text.Clear();
  token.type = 0;
  const kyStr& s = *source;
  // Blanks (bytes 128 and above among them) up to and including one newline.
  while (cursor < s.Length()) {
    // The signed type makes bytes from 128 up negative, which puts them among the blanks; a zero
    // byte is excluded so that it still ends the text.
    const signed char c = static_cast<signed char>(s[cursor]);
    if (c == 0 || c > 32) {
      break;
    }
    cursor++;
    // Just one newline is crossed, so an operand may stand at the very start of the next line, but
    // blanks or another newline before it make the read fail.
    if (c == '\n') {
      line++;
      break;
    }
  }
  if (cursor >= s.Length()) {
    return false;
  }
  const char c = s[cursor];
  const char next = cursor + 1 < s.Length() ? s[cursor + 1] : '\0';
  // A dot starts a number only when a digit follows: ".5" is a number, a lone "." is left to the
  // punctuation table.
  if (IsDigit(c) || (c == '.' && IsDigit(next))) {
    return ReadNumber(token);
  }
  if (c == '"' || c == '\'') {
    return ReadQuoted(token, c);
  }
  if (IsLetter(c) || c == '_') {
    token.type = TOKEN_NAME;
    int end = cursor;
    while (end < s.Length() && (IsLetter(s[end]) || IsDigit(s[end]) || s[end] == '_')) {
      end++;
    }
    token.text = s.Mid(cursor, end - cursor);
    cursor = end;
    return true;
  }
  // The first matching entry wins, so a longer mark such as ">=" must stand before its prefix ">"
  // in the table.
  for (const punctuation_t* p = kyLexer::DefaultPunctuations(); p->p; p++) {
    const int length = static_cast<int>(std::strlen(p->p));
    if (cursor + length <= s.Length() && std::strncmp(s.c_str() + cursor, p->p, static_cast<size_t>(length)) == 0) {
      token.type = TOKEN_PUNCTUATION;
      token.text = p->p;
      cursor += length;
      return true;
    }
  }
  return false;
}

// Takes the number as text, with its prefix and suffix, and leaves conversion to the caller. The
// cursor moves only once the end is known.
bool zuRenderProgramParser::ReadNumber(token_t& token) {
  const kyStr& s = *source;
  const int length = s.Length();
  const int start = cursor;
  // Gives a zero byte past the end, so the look-ahead below needs no bounds checks of its own.
  auto at = [&](int i) { return i < length ? s[i] : '\0'; };
  int i = cursor;
  token.type = TOKEN_NUMBER;
  const char c1 = at(i + 1);
  bool isFloat = false;
  if (at(i) == '0' && (c1 == 'x' || c1 == 'X')) {
    i += 2;
    while (IsHexDigit(at(i))) i++;
  } else if (at(i) == '0' && (c1 == 'b' || c1 == 'B')) {
    i += 2;
    while (at(i) == '0' || at(i) == '1') i++;
  } else if (at(i) == '0' && c1 != '.') {
    i++;
    while (at(i) >= '0' && at(i) <= '7') i++;
  } else {
    int dots = 0;
    while (IsDigit(at(i)) || at(i) == '.') {
      if (at(i) == '.') {
        dots++;
      }
      i++;
    }
    if (dots > 1) {
      cursor = i;
      Error("more than one dot in number");
      return false;
    }
    if (at(i) == 'e') {
      isFloat = true;
      i++;
      if (at(i) == '-' || at(i) == '+') i++;
      while (IsDigit(at(i))) i++;
    } else if (dots == 1) {
      isFloat = true;
      // Accepts the printed forms of special values, such as "1.#INF"; with an unknown word after
      // it, the '#' is not made part of the number.
      if (at(i) == '#') {
        static const char* const specials[] = {"INF", "IND", "NAN", "QNAN", "SNAN"};
        for (const char* special : specials) {
          const int n = static_cast<int>(std::strlen(special));
          if (i + 1 + n <= length && std::strncmp(s.c_str() + i + 1, special, static_cast<size_t>(n)) == 0) {
            i += 1 + n;
            break;
          }
        }
      }
    }
  }
  if (isFloat) {
    if (at(i) == 'f' || at(i) == 'F' || at(i) == 'l' || at(i) == 'L') i++;
  } else {
    // Integers may carry up to two suffix letters, as in "10ul"; a float takes at most one.
    for (int n = 0; n < 2 && (at(i) == 'l' || at(i) == 'L' || at(i) == 'u' || at(i) == 'U'); n++) i++;
  }
  token.text = s.Mid(start, i - start);
  cursor = i;
  return true;
}

// The text is stored without its quotes, and a backslash has no special meaning. The cursor moves
// only on success; a newline, a zero byte or the end of the source before the closing quote is a
// failure.
bool zuRenderProgramParser::ReadQuoted(token_t& token, char quote) {
  const kyStr& s = *source;
  int end = cursor + 1;
  while (end < s.Length() && s[end] != quote) {
    if (s[end] == '\n' || s[end] == '\0') {
      return false;
    }
    end++;
  }
  if (end >= s.Length()) {
    return false;
  }
  token.type = quote == '"' ? TOKEN_STRING : TOKEN_LITERAL;
  token.text = s.Mid(cursor + 1, end - cursor - 1);
  cursor = end + 1;
  return true;
}

// ---- directives

void zuRenderProgramParser::Push(int kind, bool skip, bool taken) {
  // taken records whether this chain of branches has already had its turn, which later $elif and
  // $else branches need to know.
  conditions = new condition_t{kind, skip ? 1 : 0, taken ? 1 : 0, conditions};
  // skipDepth counts the skipping levels on the stack, so a true $if inside a false one adds 0 and
  // the text stays skipped.
  skipDepth += conditions->skip;
}

// Undoes the level's share of skipDepth and passes ownership to the caller, who must delete the
// condition. Null means that no condition is open.
zuRenderProgramParser::condition_t* zuRenderProgramParser::Pop() {
  condition_t* top = conditions;
  if (top) {
    conditions = top->next;
    skipDepth -= top->skip;
  }
  return top;
}

void zuRenderProgramParser::ClearConditions() {
  while (condition_t* top = Pop()) {
    delete top;
  }
  skipDepth = 0;
}

bool zuRenderProgramParser::IsDefined(const char* name) const {
  for (int i = 0; i < defines.Num(); i++) {
    if (!defines[i].CompareNoCase(name)) {
      return true;
    }
  }
  return false;
}

// Called with the cursor just past the '$'. False ends the whole scan, not just this directive.
bool zuRenderProgramParser::Directive() {
  token_t token;
  if (!ReadToken(token)) {
    Error("found '$' without name");
    return false;
  }
  const kyStr& name = token.text;
  if (!name.CompareNoCase("if")) {
    bool value = false;
    // Evaluated even inside skipped text, so a malformed condition there fails the stage too.
    if (!Evaluate(value)) {
      return false;
    }
    Push(COND_IF, !value, value);
    return true;
  }
  if (!name.CompareNoCase("ifdef") || !name.CompareNoCase("ifndef")) {
    const bool wantDefined = !name.CompareNoCase("ifdef");
    token_t defined;
    if (!ReadToken(defined)) {
      Error("evaluation expects expression");
      return false;
    }
    // With FOO undefined, "$ifndef FOO" compares false with false and gives true, so its text is
    // kept.
    const bool value = IsDefined(defined.text.c_str()) == wantDefined;
    Push(COND_IFDEF, !value, value);
    return true;
  }
  if (!name.CompareNoCase("elif")) {
    condition_t* popped = Pop();
    if (!popped || popped->kind == COND_ELSE) {
      delete popped;
      Error("misplaced $elif");
      return false;
    }
    // Read before the delete, since the new level has to inherit it.
    const bool wasTaken = popped->taken != 0;
    delete popped;
    bool value = false;
    if (!Evaluate(value)) {
      return false;
    }
    // The condition was evaluated above in any case, which also consumes its tokens. For $if
    // false, $elif true, $elif true, the second branch is kept and marked taken, so the third is
    // skipped although its condition holds.
    if (wasTaken) {
      Push(COND_ELIF, true, true);
    } else {
      Push(COND_ELIF, !value, value);
    }
    return true;
  }
  if (!name.CompareNoCase("else")) {
    condition_t* popped = Pop();
    if (!popped) {
      Error("misplaced $else");
      return false;
    }
    const int kind = popped->kind;
    const bool wasTaken = popped->taken != 0;
    delete popped;
    if (kind == COND_ELSE) {
      Error("$else after $else");
      return false;
    }
    // Always marked taken; the kind is what makes a following $elif or $else an error.
    Push(COND_ELSE, wasTaken, true);
    return true;
  }
  if (!name.CompareNoCase("endif")) {
    condition_t* popped = Pop();
    if (!popped) {
      Error("misplaced $endif");
      return false;
    }
    delete popped;
    return true;
  }
  // Must come after the conditionals and before the rest: definitions, includes and bindings in
  // skipped text are neither resolved nor recorded.
  if (skipDepth > 0) {
    // Dropped: the rest of the line goes, its newline is left to the scan.
    while (cursor < source->Length() && (*source)[cursor] != '\n' && (*source)[cursor] != '\0') {
      cursor++;
    }
    return true;
  }
  if (!name.CompareNoCase("define")) {
    token_t defined;
    if (!ReadToken(defined)) {
      Error("$define without name");
      return false;
    }
    if (defined.type != TOKEN_NAME) {
      Error("expected name after $define, found '%s'", defined.text.c_str());
      return false;
    }
    // Only the name is kept, without a value. It stays known for the rest of the run, inside
    // included files and after them.
    if (defines.FindIndex(defined.text) < 0) {
      defines.Append(defined.text);
    }
    return true;
  }
  if (!name.CompareNoCase("include")) {
    return Include();
  }
  // Any other name is taken to be a render binding.
  return BindingReference(name.c_str());
}

// Accepts three forms: a single token, "!" with a name, or a parenthesised comparison such as
// (name == "text"). On false, the error has been reported already.
bool zuRenderProgramParser::Evaluate(bool& value) {
  token_t token;
  if (!ReadToken(token)) {
    Error("evaluation expects expression");
    return false;
  }
  if (token.type != TOKEN_PUNCTUATION) {
    value = R_CVarIsTrue(token.text.c_str());
    return true;
  }
  if (token.text == "!") {
    token_t variable;
    if (!ReadToken(variable) || variable.type != TOKEN_NAME) {
      Error("invalid expression for evaluation");
      return false;
    }
    value = !R_CVarIsTrue(variable.text.c_str());
    return true;
  }
  if (token.text != "(") {
    Error("invalid expression for evaluation");
    return false;
  }
  token_t variable, op, operand, close;
  if (!ReadToken(variable) || !ReadToken(op)) {
    Error("invalid expression for evaluation");
    return false;
  }
  const cvarCompare_t compare =
      op.type == TOKEN_PUNCTUATION ? R_CVarCompareOperator(op.text.c_str()) : CVC_UNKNOWN;
  if (compare == CVC_UNKNOWN) {
    Error("unknown operator '%s' in expression", op.text.c_str());
    return false;
  }
  if (!ReadToken(operand)) {
    Error("invalid expression for evaluation");
    return false;
  }
  const char* cvar = variable.text.c_str();
  // Ordering operators need a number token; equality also takes names and quoted text.
  if (R_CVarCompareIsOrdering(compare)) {
    if (operand.type != TOKEN_NUMBER) {
      Error("expected numerical value");
      return false;
    }
    // Read as decimal: "0x10" counts as 0.
    value = R_CVarCompareNumber(cvar, compare, std::strtol(operand.text.c_str(), nullptr, 10));
  } else if (operand.text.IsEmpty()) {
    // An empty value tests the variable's truth, for "!=" as for "==".
    value = R_CVarIsTrue(cvar);
  } else {
    value = R_CVarCompareText(cvar, compare, operand.text.c_str());
  }
  if (!ReadToken(close) || close.text != ")") {
    Error("expected ')' after expression");
    return false;
  }
  return true;
}

bool zuRenderProgramParser::Include() {
  token_t token;
  // An unquoted name ends at the first character that is not a letter, digit or underscore, so a
  // file name with a dot or slash has to be quoted.
  if (!ReadToken(token) || token.type == TOKEN_PUNCTUATION) {
    Error("$include without file name");
    return false;
  }
  const kyStr path = kyStr("renderprogs/") + token.text;
  // A file that includes itself ends up here rather than growing the source without end.
  if (includeEnds.Num() >= MAX_NESTED_INCLUDES) {
    Error("$include of '%s' nested deeper than %d files", path.c_str(), MAX_NESTED_INCLUDES);
    return false;
  }
  // Counts each include of the run, nested or not, which also bounds files that each include
  // several others.
  if (numIncludes >= MAX_INCLUDES) {
    Error("more than %d $include directives", MAX_INCLUDES);
    return false;
  }
  void* buffer = nullptr;
  const int length = fileSystem ? fileSystem->ReadFile(path.c_str(), &buffer) : -1;
  if (length < 0 || !buffer) {
    if (buffer) {
      fileSystem->FreeFile(buffer);
    }
    Error("file '%s' not found", path.c_str());
    return false;
  }
  // The text ends at its first zero byte, as the scan would stop there.
  includeText = static_cast<const char*>(buffer);
  fileSystem->FreeFile(buffer);
  numIncludes++;
  // A plain text search: the word anywhere in the file, even in a comment, sends it through
  // template evaluation, whose result replaces includeText through the sink.
  if (includeText.FindText("useTemplate", false) >= 0) {
    includeTextSink_t sink(*this);
    if (!declManager || !declManager->EvaluateTemplates(decl, includeText.c_str(), sink, false)) {
      // The template's own report says why; the stage is cut here and must not be compiled.
      hadError = true;
      includeText.Clear();
      return false;
    }
  }
  kyStr inserted;
  if (flags & RPP_LINE_MARKERS) {
    // The leading newline is needed because #line must begin a line, while $include may stand in
    // the middle of one.
    inserted = kyStr("\n#line 0 \"") + path + "\"\n" + includeText + "\n#line " + kyStr(line) + " \"" + fileName +
               "\"\n";
  } else {
    inserted = includeText;
  }
  includeText.Clear();
  // Inserted at the cursor, so the main scan reads it next and handles its directives without
  // recursion.
  source->Insert(inserted.c_str(), cursor);
  // The enclosing files have grown by the inserted text. The new end is appended after this loop,
  // or it would be shifted twice.
  for (int32_t& end : includeEnds) {
    end += inserted.Length();
  }
  includeEnds.Append(cursor + inserted.Length());
  if (decl && declManager) {
    declManager->AddFileDependency(decl, path.c_str());
  }
  return true;
}

bool zuRenderProgramParser::BindingReference(const char* name) {
  zuDeclRenderBinding* binding = R_FindRenderBinding(name);
  if (!binding) {
    Error("unknown render binding $%s", name);
    return false;
  }
  if (decl && declManager) {
    declManager->AddDependency(decl, binding);
  }
  bool added = true;
  int limit = 0;
  // Textures are listed in the declaration and so shared by its stages, while attributes and
  // vectors are listed per shader. Without a declaration or shader there is nothing to record, and
  // the reference still counts as added.
  if (binding->IsTexture()) {
    limit = MAX_PROGRAM_TEXTURE_BINDINGS;
    added = !decl || AddUnique(decl->textures, decl->numTextures, limit, binding);
  } else if (binding->IsAttrib()) {
    limit = MAX_SHADER_ATTRIB_BINDINGS;
    added = !shader || AddUnique(shader->attribs, shader->numAttribs, limit, binding);
  } else {
    limit = MAX_SHADER_VECTOR_BINDINGS;
    added = !shader || AddUnique(shader->vectors, shader->numVectors, limit, binding);
  }
  if (!added) {
    // A warning whatever the flags, but the text is cut here and fails the stage.
    Warning("Exceeded MAX_RENDER_BINDINGS (%d)", limit);
    // Warning does not set this, unlike Error.
    hadError = true;
    return false;
  }
  // Goes straight to output, so the scan does not meet these '$' signs again. The binding's own
  // name is written, and the closing '$' shows where it ends.
  output += '$';
  output += binding->GetName();
  output += '$';
  if (binding->IsTexture() && shader) {
    // Counts each reference, repeated ones included, whereas the texture list holds a binding
    // once.
    shader->numTextureRefs++;
  }
  return true;
}

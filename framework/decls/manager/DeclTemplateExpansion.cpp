// Template expansion: every "useTemplate name < arguments >" in a declaration's text is replaced by
// what the template makes of the arguments, level after level.
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "framework/decls/templates/DeclTemplate.h"

namespace {

// Counts one expansion level for as long as it lives, whichever way it ends.
struct TemplateDepth {
  // A reference to the manager's counter, so that nested calls of EvaluateTemplates count on the
  // same one.
  int32_t& depth;
  explicit TemplateDepth(int32_t& d) : depth(d) { depth++; }
  ~TemplateDepth() { depth--; }
};

const char USE_TEMPLATE[] = "useTemplate";
constexpr int USE_TEMPLATE_LENGTH = 11;

}  // namespace

// Copies the text up to each use, puts in what the template returns and goes on behind the ">". If
// the output still holds the word, the method calls itself on that output. A finished level gives
// its text to the sink before the next level starts, so the sink receives one text per level, and
// a failure further down comes after the earlier texts were taken.
bool kyDeclManagerLocal::EvaluateTemplates(kyDecl* decl, const char* text, kyDeclTextSink& sink, bool stripComments) {
  if (!text || !text[0]) {
    return false;
  }
  kyDeclLocal* record = RecordOf(decl);
  if (!record) {
    return false;
  }
  TemplateDepth depth(templateDepth);
  kyStr copy(text);
  if (stripComments) {
    StripCommentsFromString(copy);
  }
  if (templateDepth == 1) {
    // Set by the outermost level only, so growth adds up over all levels: a text of 1000 bytes may
    // reach 1000 + 16777216 = 16778216 bytes.
    templateOutputLimit = static_cast<int64_t>(copy.Length()) + zuDeclTemplate::MAX_GROWTH;
  }
  kyStr output;
  output.EnsureAlloced(copy.Length() + 512);
  const kyStr scriptName =
      kyStr("templateEvaluation: ") + record->GetFileName() + " " + record->name + " line " + kyStr(record->sourceLine);
  const int length = copy.Length();
  int pos = 0;
  while (pos < length) {
    // Works on characters and ignores case; text between uses is copied unchanged. With 10
    // characters left the 11 of the word no longer fit.
    if (length - pos < USE_TEMPLATE_LENGTH || kyStr::CompareNoCaseN(copy.c_str() + pos, USE_TEMPLATE, USE_TEMPLATE_LENGTH) != 0) {
      output += copy[pos];
      pos++;
      continue;
    }
    pos += USE_TEMPLATE_LENGTH;
    kyLexer src(DECL_LEXER_FLAGS);
    if (!src.LoadMemory(copy.c_str() + pos, length - pos, scriptName.c_str(), 1)) {
      continue;
    }
    kyToken name;
    if (!src.ReadToken(&name)) {
      return true;
    }
    kyDecl* found = FindType(GetDeclTypeHandles().template_, name.c_str(), false);
    const zuDeclTemplate* use = dynamic_cast<const zuDeclTemplate*>(found);
    if (!use) {
      src.Warning("Could not find template \"%s\" while parsing %s", name.c_str(), record->name.c_str());
      return false;
    }
    // Recorded before the arguments are read, so a declaration whose use fails still depends on
    // the template.
    AddDependency(decl, found);
    if (!src.ExpectTokenString("<")) {
      src.Warning("Error while parsing %s", record->name.c_str());
      return false;
    }
    kyList<kyStr> arguments;
    kyToken token;
    while (true) {
      if (!src.ReadToken(&token)) {
        src.Warning("zuDeclTemplate::ParseParms: unexpected end of file");
        return false;
      }
      if (token == ">") {
        break;
      }
      // Each argument is one token and commas are merely dropped: "< a, , b >" and "< a b >" both
      // give two arguments.
      if (token != ",") {
        arguments.Append(token);
      }
    }
    kyStr result;
    if (!use->Evaluate(arguments, result)) {
      src.Warning("Template evaluation failed while loading '%s'", record->name.c_str());
      return false;
    }
    // Counts the output so far, the new result and the unread rest, before anything is appended.
    if (output.Length() + static_cast<int64_t>(result.Length()) + (length - pos) > templateOutputLimit) {
      src.Warning("EvaluateTemplates: expanding %s makes its text longer than %lld bytes", record->name.c_str(),
                  static_cast<long long>(templateOutputLimit));
      return false;
    }
    output += result;
    // The lexer was loaded at pos, so its offset is relative to pos and leads just past the ">".
    pos += src.GetFileOffset();
  }
  sink.Take(output.c_str(), output.Length());
  if (output.FindText(USE_TEMPLATE, false) < 0) {
    return true;
  }
  // Reached when the output of level 21 still holds a use.
  if (templateDepth > 20) {
    common->Error(
        "EvaluateTemplates: reached max iterations while evaluating \n^1\"%s\"^0 in file ^3\"%s\"^0, line %i. "
        "\t\t\t\t\nMake sure that a template isn't referencing itself in its text.",
        record->name.c_str(), record->GetFileName(), record->sourceLine);
  }
  copy.Clear();  // the levels below hold only their own texts
  return EvaluateTemplates(decl, output.c_str(), sink, true);
}

// Template declarations: parsing the parameters, text and commands, and evaluation with arguments.
#include "framework/decls/templates/DeclTemplate.h"

#include <cstdlib>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"
#include "framework/decls/manager/DeclManagerLocal.h"

namespace {

// The body of "text" and "append": "{", blanks, "<%", the kept text, "%>", blanks, "}".
void TrimBody(kyStr& body) {
  // The order matters, as each step exposes the next marker. "{ <% a b %> }" loses "{" and the
  // blank, then "<%", then "}" and the blank before it, and last "%>". What is left is " a b ":
  // blanks inside the markers are kept, while without markers "{ a }" becomes "a".
  body.StripTrailingChar(' ');
  body.StripLeadingOnce("{");
  int start = 0;
  // The cast keeps bytes above 127 from turning negative and being cut off as blanks.
  while (start < body.Length() && static_cast<unsigned char>(body[start]) < 33) {
    start++;
  }
  body = body.Right(body.Length() - start);
  body.StripLeadingOnce("<%");
  body.StripTrailingOnce("}");
  int end = body.Length();
  while (end > 0 && static_cast<unsigned char>(body[end - 1]) < 33) {
    end--;
  }
  body.CapLength(end);
  body.StripTrailingOnce("%>");
}

class AppendCommand : public zuDeclTemplate::Command {
public:
  void Execute(const kyList<kyStr>&, kyStr& output) const override {
    // The line break comes first, so appended text never joins the last line of the output.
    output += "\n";
    output += text;
  }
  kyStr text;
};

class ConditionalCommand : public zuDeclTemplate::Command {
public:
  ~ConditionalCommand() override {
    // The nested commands belong to this condition, so deleting the outermost one releases the
    // whole tree.
    for (Command* c : commands) {
      delete c;
    }
  }
  void Execute(const kyList<kyStr>& arguments, kyStr& output) const override {
    const kyStr a = leftIsParameter ? owner->GetParameterValue(arguments, left.c_str()) : left;
    const kyStr b = rightIsParameter ? owner->GetParameterValue(arguments, right.c_str()) : right;
    // One test serves both operators. For "!=" isEqual is false, so unequal values give false ==
    // false and the block runs. Case does not count.
    if ((a.CompareNoCase(b.c_str()) == 0) == isEqual) {
      for (const Command* c : commands) {
        c->Execute(arguments, output);
      }
    }
  }
  kyStr left;
  kyStr right;
  bool isEqual = true;
  bool leftIsParameter = true;
  bool rightIsParameter = true;
  // Borrowed: the template owns the command tree and deletes it in FreeData.
  const zuDeclTemplate* owner = nullptr;
  kyList<Command*> commands{16};
};

}  // namespace

// Empties the lists after deleting their entries, so it can run again, as it does when the
// destructor follows an earlier call.
void zuDeclTemplate::FreeData() {
  for (parameter_t* p : parameters) {
    delete p;
  }
  parameters.Clear();
  for (Command* c : commands) {
    delete c;
  }
  commands.Clear();
  numDefaults = 0;
  text.Clear();
}

// Takes the sections in any order up to the closing brace. A second "parameters" replaces the
// first, while a second "commands" adds to the list. After a failure the members keep what was
// read so far, and FreeData releases it.
bool zuDeclTemplate::Parse(const char* declText, int textLength) {
  kyLexer src(DECL_LEXER_FLAGS);
  if (!src.LoadMemory(declText, textLength, GetFileName(), GetLineNum())) {
    return false;
  }
  // Passes over the type word and the name, which LoadText stores in front of the braces.
  if (!src.SkipUntilString("{")) {
    return false;
  }
  bool result = true;
  kyToken token;
  while (true) {
    if (!src.ReadToken(&token)) {
      src.Warning("zuDeclTemplate::Parse: unexpected end of file");
      return false;
    }
    if (token == "}") {
      return result;
    }
    if (token.CompareNoCase("parameters") == 0) {
      result = ParseParameters(src);
      if (!result) {
        return false;
      }
    } else if (token.CompareNoCase("text") == 0) {
      src.ParseBracedSectionExact(text, -1, true);
      TrimBody(text);
    } else if (token.CompareNoCase("commands") == 0) {
      result = ParseCommands(src, commands, 0);
      if (!result) {
        return false;
      }
    } else {
      src.Error("zuDeclTemplate: Parse: unknown token %s", token.c_str());
    }
  }
}

// Reads "name" or "name = value" entries up to ">". "< a, b = 2 >" gives two parameters and
// numDefaults 1, so Evaluate then accepts one or two arguments.
bool zuDeclTemplate::ParseParameters(kyLexer& src) {
  if (!src.ExpectTokenString("<")) {
    return false;
  }
  for (parameter_t* p : parameters) {
    delete p;
  }
  parameters.Clear();
  numDefaults = 0;
  const parameter_t* lastDefault = nullptr;
  kyToken token;
  while (true) {
    if (!src.ReadToken(&token)) {
      src.Warning("zuDeclTemplate::ParseParms: unexpected end of file");
      return false;
    }
    if (token == ">") {
      return true;
    }
    if (token == ",") {
      continue;
    }
    parameter_t* p = new parameter_t;
    p->name = token;
    // Appended before the rest of the entry is read, so the list owns the parameter whichever
    // return follows.
    parameters.Append(p);
    if (!src.ReadToken(&token)) {
      src.Warning("zuDeclTemplate::ParseParameters: unexpected end of file while parsing parameters");
      return false;
    }
    if (token == ">" || token == ",") {
      // Only a warning: the parameter is kept without a default and parsing goes on.
      if (lastDefault) {
        common->Warning(
            "zuDeclTemplate::ParseParameters: all parameters after default parameter \"%s\" need to be default as well.",
            lastDefault->name.c_str());
      }
      if (token == ">") {
        return true;
      }
      continue;
    }
    if (token != "=") {
      src.Warning("zuDeclTemplate::ParseParameters: expected '=' but found \"%s\"", token.c_str());
      return false;
    }
    if (!src.ReadToken(&token)) {
      src.Warning("zuDeclTemplate::ParseParameters: unexpected end of file while parsing default value");
      return false;
    }
    p->defaultValue = token;
    p->hasDefault = true;
    numDefaults++;
    lastDefault = p;
  }
}

// Reads up to the matching "}" and passes over words that are not commands. Commands read before a
// failure stay in the list, whose owner frees them. depth is the number of conditions around this
// block: 0 at the top, so the first "if" is level 1, level 64 is accepted and level 65 is refused.
bool zuDeclTemplate::ParseCommands(kyLexer& src, kyList<Command*>& into, int depth) {
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    Command* command = nullptr;
    if (token.CompareNoCase("if") == 0) {
      command = ParseConditional(src, depth + 1);
    } else if (token.CompareNoCase("append") == 0) {
      command = ParseAppend(src);
    } else {
      continue;
    }
    if (!command) {
      return false;
    }
    into.Append(command);
  }
  common->Warning("zuDeclTemplate::ParseCommands: unexpected end of file");
  return false;
}

zuDeclTemplate::Command* zuDeclTemplate::ParseConditional(kyLexer& src, int depth) {
  if (depth > MAX_CONDITION_DEPTH) {
    src.Warning("zuDeclTemplate::ParseConditional: conditions nest more than %d levels deep", MAX_CONDITION_DEPTH);
    return nullptr;
  }
  if (!src.ExpectTokenString("(")) {
    return nullptr;
  }
  // Frees the unfinished condition, with the commands nested in it, on each early return; release
  // passes ownership to the caller.
  std::unique_ptr<ConditionalCommand> c(new ConditionalCommand);
  c->owner = this;
  kyToken token;
  if (!src.ReadToken(&token)) {
    common->Warning("zuDeclTemplate::ParseConditional: unexpected end of file");
    return nullptr;
  }
  c->left = token;
  // A quoted operand is taken literally and any other token names a parameter: in mode == "fast"
  // the left side is looked up and the right side is not.
  c->leftIsParameter = token.type != TOKEN_STRING;
  if (!src.ReadToken(&token)) {
    common->Warning("zuDeclTemplate::ParseConditional: unexpected end of file");
    return nullptr;
  }
  if (token == "==") {
    c->isEqual = true;
  } else if (token == "!=") {
    c->isEqual = false;
  } else {
    common->Warning("zuDeclTemplate::ParseConditional: unknown comparison %s", token.c_str());
    return nullptr;
  }
  if (!src.ReadToken(&token)) {
    common->Warning("zuDeclTemplate::ParseConditional: unexpected end of file");
    return nullptr;
  }
  c->right = token;
  c->rightIsParameter = token.type != TOKEN_STRING;
  if (!src.ExpectTokenString(")") || !ParseCommands(src, c->commands, depth)) {
    return nullptr;
  }
  return c.release();
}

zuDeclTemplate::Command* zuDeclTemplate::ParseAppend(kyLexer& src) {
  std::unique_ptr<AppendCommand> c(new AppendCommand);
  if (!src.ParseBracedSectionExact(c->text, -1, true)) {
    return nullptr;
  }
  TrimBody(c->text);
  return c.release();
}

// Matches by position, so it needs one argument per parameter. Evaluate ensures this by passing
// its completed list. An unknown name gives an empty string, and a condition on it then compares
// with that.
kyStr zuDeclTemplate::GetParameterValue(const kyList<kyStr>& arguments, const char* parameterName) const {
  if (arguments.Num() != parameters.Num()) {
    common->Warning("zuDeclTemplate::GetParameterValue: argument/parameter mismatch");
    return kyStr();
  }
  for (int i = 0; i < parameters.Num(); i++) {
    if (parameters[i]->name.CompareNoCase(parameterName) == 0) {
      return arguments[i];
    }
  }
  common->Warning("zuDeclTemplate::GetParameterValue: could not find parameter %s", parameterName);
  return kyStr();
}

// Completes the argument list, resolves parameter names inside the values, runs the commands and
// replaces the names in the text last. Because the replacement follows the commands, parameter
// names in appended text are replaced too. On false the output may already hold a partly replaced
// text, so callers must not use it.
bool zuDeclTemplate::Evaluate(const kyList<kyStr>& arguments, kyStr& output) const {
  const int n = parameters.Num();
  if (n == 0) {
    if (arguments.Num() > 0) {
      common->Warning("Expected no arguments but received %i", arguments.Num());
      return false;
    }
    output = text;
    return true;
  }
  // With three parameters of which one has a default, two or three arguments pass.
  if (arguments.Num() < n - numDefaults || arguments.Num() > n) {
    common->Warning("zuDeclTemplate::Evaluate: '%s line %i':\n'%s'\nargument mismatch: expected %i but received %i",
                    GetFileName(), GetLineNum(), GetName(), n, arguments.Num());
    return false;
  }
  kyList<kyStr> working = arguments;
  for (int i = 0; i < n; i++) {
    if (i >= working.Num()) {
      working.Append(parameters[i]->defaultValue);
    } else if (working[i].CompareNoCaseN("__default", 9) == 0) {
      working[i] = parameters[i]->defaultValue;
    }
  }
  // Default values may name other parameters. An argument is never searched for its own
  // parameter's name: an argument holding that name would grow into itself ("a" given "stage"
  // would become "ststagege").
  for (int i = 0; i < n; i++) {
    // With parameters "size" and "file = size_map" and the single argument 64, the list starts as
    // 64 and "size_map", and the first round turns the second entry into "64_map".
    const kyStr value = working[i];
    for (int j = 0; j < working.Num(); j++) {
      if (j != i && !ReplaceWithin(working[j], parameters[i]->name, value)) {
        return false;
      }
    }
  }
  output = text;
  for (const Command* c : commands) {
    c->Execute(working, output);
  }
  for (int i = 0; i < n; i++) {
    if (!ReplaceWithin(output, parameters[i]->name, working[i])) {
      return false;
    }
  }
  return true;
}

// Works out the final length before it changes anything. Only a value longer than the name can
// make the text grow, so other cases skip the count. For 3 hits in 100 bytes, a name of 4 and a
// value of 10 give 100 + 3 * 6 = 118. An empty name has to stay out of the loop, because at would
// never advance. The 64-bit count keeps the product from overflowing.
bool zuDeclTemplate::ReplaceWithin(kyStr& target, const kyStr& name, const kyStr& value) const {
  if (value.Length() > name.Length() && name.Length() > 0) {
    // Counted as the replacement finds them: left to right, never overlapping.
    int64_t count = 0;
    const char* at = std::strstr(target.c_str(), name.c_str());
    for (; at; at = std::strstr(at + name.Length(), name.c_str())) {
      count++;
    }
    if (target.Length() + count * (value.Length() - name.Length()) > MAX_GROWTH) {
      common->Warning("zuDeclTemplate::Evaluate: '%s line %i': '%s' makes a text of more than %d bytes", GetFileName(),
                      GetLineNum(), GetName(), MAX_GROWTH);
      return false;
    }
  }
  target.Replace(name.c_str(), value.c_str());
  return true;
}

namespace zuTemplates {

bool EnumerableRange::Parse(kyLexer& src) {
  if (!src.ExpectTokenString("from")) {
    return false;
  }
  from = src.ParseInt();
  if (!src.ExpectTokenString("to")) {
    return false;
  }
  to = src.ParseInt();
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Error("Unexpected end of while while parsing EnumerableRange");
    return false;
  }
  if (token == "by") {
    step = src.ParseInt();
  } else {
    // "by" is optional: any other word goes back to the lexer for the caller, and step keeps its
    // value, which starts at 1.
    src.UnreadToken(&token);
  }
  current = from;
  if (step == 0) {
    src.Warning("EnumerableRange::Parse: increment is 0");
  }
  return true;
}

// Steps first and then tells whether the new value is still within the range. From 0 to 10 by 4
// gives 4 and 8 with true, then 12 with false, and current stays at 12. Absolute values let 0 to
// -10 by -4 end the same way.
bool EnumerableRange::StepForward() {
  current += step;
  return std::abs(current) <= std::abs(to);
}

// The mirror of StepForward, measured against from: for 2 to 8 by 3, going back from 8 gives 5 and
// 2 with true, then -1 with false.
bool EnumerableRange::StepBack() {
  current -= step;
  return std::abs(current) >= std::abs(from);
}

}  // namespace zuTemplates

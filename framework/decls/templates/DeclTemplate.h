// Template declarations: declaration text with named parameters, conditional blocks and appended
// text, which "useTemplate name < arguments >" expands before a declaration parses.
#pragma once

#include <memory>

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"

class kyLexer;

class zuDeclTemplate : public kyDecl {
public:
  // One step of the command language, run with the completed argument list.
  class Command {
  public:
    virtual ~Command() = default;
    virtual void Execute(const kyList<kyStr>& arguments, kyStr& output) const = 0;
  };

  struct parameter_t {
    kyStr name;
    kyStr defaultValue;
    bool hasDefault = false;
  };

  // Bytes that template expansion may add to a declaration's text, all uses and levels together:
  // a template that uses itself several times grows the text geometrically within the depth limit.
  static constexpr int MAX_GROWTH = 16 << 20;

  zuDeclTemplate() = default;
  ~zuDeclTemplate() override { FreeData(); }
  const char* DefaultDefinition() const override { return "{parameters <> text {}}\n"; }
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  // The text with the arguments in place; false (with a warning) when they do not fit or the text
  // would grow past MAX_GROWTH.
  virtual bool Evaluate(const kyList<kyStr>& arguments, kyStr& output) const;
  // The argument of the named parameter, "" with a warning when there is none.
  kyStr GetParameterValue(const kyList<kyStr>& arguments, const char* parameterName) const;

  int NumParameters() const { return parameters.Num(); }
  const kyStr& GetText() const { return text; }

private:
  bool ParseParameters(kyLexer& src);
  // Replaces every name in target by value; false, with a warning and target unchanged, when
  // that would make it longer than MAX_GROWTH.
  bool ReplaceWithin(kyStr& target, const kyStr& name, const kyStr& value) const;
  // Conditions nest at most this deep: each level is a parse, an evaluation and a release.
  static constexpr int MAX_CONDITION_DEPTH = 64;
  bool ParseCommands(kyLexer& src, kyList<Command*>& into, int depth);
  Command* ParseConditional(kyLexer& src, int depth);
  Command* ParseAppend(kyLexer& src);

  int numDefaults = 0;
  kyStr text;
  kyList<parameter_t*> parameters{16};
  kyList<Command*> commands{16};
};

namespace zuTemplates {

// A value that steps through a sequence.
class Enumerable {
public:
  virtual ~Enumerable() = default;
  virtual kyStr GetValue() const = 0;
  virtual bool StepForward() = 0;
  virtual bool StepBack() = 0;
  virtual bool Parse(kyLexer& src) = 0;
};

// "from a to b [by c]".
class EnumerableRange : public Enumerable {
public:
  kyStr GetValue() const override { return kyStr(current); }
  bool StepForward() override;
  bool StepBack() override;
  bool Parse(kyLexer& src) override;

  int32_t current = 0;
  int32_t from = 0;
  int32_t to = 0;
  int32_t step = 1;
};

}  // namespace zuTemplates

// Template declarations and their expansion into the declarations that use them.
#include "framework/decls/templates/DeclTemplate.h"
#include "tests/framework/decls/DeclTestEnv.h"

namespace {

// Checks templates from two sides: Evaluate() runs one directly with a list of arguments, while
// Value() parses a declaration whose body uses templates and so goes through the whole expansion.
// Templates are parsed on first lookup like other declarations, so errors in a template's own text
// surface at that lookup and not in Start(). Refusals appear as warnings plus a failed evaluation
// or a defaulted declaration; an unknown top-level word and endless self-use throw instead.
// Warnings accumulate until Warnings() is called, so where that call stands decides which
// evaluations a check covers.
class DeclTemplateTest : public DeclTest {
protected:
  zuDeclTemplate* Template(const char* name) {
    return dynamic_cast<zuDeclTemplate*>(declManager->FindType(declManager->GetDeclTypeHandles().template_, name, false));
  }
  // Evaluates the template with the arguments; "FAILED" when it refuses.
  std::string Evaluate(const char* name, std::vector<std::string> arguments) {
    zuDeclTemplate* t = Template(name);
    // Kept apart from "FAILED", so a template that was not found cannot pass for one that refused
    // its arguments.
    if (!t) {
      return "MISSING";
    }
    kyList<kyStr> list;
    for (const std::string& a : arguments) {
      list.Append(a.c_str());
    }
    kyStr out;
    // The result is copied into the returned std::string before the local buffer is destroyed, so
    // handing back c_str() here is sound.
    return t->Evaluate(list, out) ? out.c_str() : "FAILED";
  }
};

}  // namespace

TEST_F(DeclTemplateTest, ParametersDefaultsAndArgumentCounts) {
  // Text between <% and %> is taken as it stands, while a plain body loses its outer spaces, as
  // "bare" shows. The append in "bare" stands outside any condition, and its text does not appear
  // in the result.
  files->Write("templates/t.template",
               "template pair { parameters < a, b = 2 > text { <%a-b%> } }\n"
               "template bare { text {   spaced body   } commands { append { never } } }\n"
               "template chain { parameters < x = 1, y = x_plus > text { x y } }\n"
               "template longer { parameters < n, nn > text { n nn } }\n"
               "template order { parameters < p = 1, q > text { p q } }\n");
  Start();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* expected;
  } cases[] = {
      {"pair", {"7"}, "7-2"},
      {"pair", {"7", "__DEFAULT"}, "7-2"},
      {"pair", {"7", "8"}, "7-8"},
      {"pair", {"7", "8", "9"}, "FAILED"},
      {"pair", {}, "FAILED"},
      {"bare", {}, "spaced body"},
      {"bare", {"1"}, "FAILED"},
      {"chain", {}, "1 1_plus"},  // a default may name another parameter
      {"longer", {"A", "B"}, "A AA"},  // declaration order: n is replaced first, also inside nn
      {"pair", {"stage"}, "stage-2"},  // an argument holding its own parameter's name stays as given
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(c.name, c.arguments), c.expected) << c.name << " with " << c.arguments.size();
  }
  // q is kept without a default: one argument is needed, and q becomes empty.
  EXPECT_EQ(Evaluate("order", {}), "FAILED");
  // p takes the 5 and q is replaced by nothing. The space that stood between them stays, hence the
  // trailing blank.
  EXPECT_EQ(Evaluate("order", {"5"}), "5 ");
  // Covers all the evaluations above, since nothing has collected the warnings before this point.
  const std::string warnings = Warnings();
  EXPECT_NE(warnings.find("Expected no arguments but received 1"), std::string::npos);
  EXPECT_NE(warnings.find("argument mismatch: expected 2 but received 3"), std::string::npos);
  EXPECT_NE(warnings.find("zuDeclTemplate::ParseParameters: all parameters after default parameter \"p\" need to be "
                          "default as well."),
            std::string::npos);
}

TEST_F(DeclTemplateTest, ConditionalsAndAppendedText) {
  files->Write("templates/t.template",
               "template cond { parameters < kind, other = same > text { base }\n"
               "  commands {\n"
               "    if ( kind == \"Metal\" ) { append { <%  shiny kind %> } }\n"
               "    if ( kind != other ) { append { differs } }\n"
               "    unknownWord\n"
               "  }\n"
               "}\n");
  Start();
  // Comparison ignores case, so METAL matches "Metal". The second condition compares it with the
  // default of other, "same", and holds as well. Each appended text starts on a new line, and the
  // spaces inside <% %> survive. The unknown word among the commands is skipped without harm.
  EXPECT_EQ(Evaluate("cond", {"METAL"}), "base\n  shiny METAL \ndiffers");
  EXPECT_EQ(Evaluate("cond", {"wood", "wood"}), "base");
}

TEST_F(DeclTemplateTest, UnknownTopLevelWordIsAnError) {
  files->Write("templates/t.template", "template broken { bogus }\n");
  Start();
  // The lookup has to be inside the macro, because it is what parses the template; Start() went
  // through with the bad text in place.
  EXPECT_THROW(Template("broken"), kyException);
}

TEST_F(DeclTemplateTest, UsesAreReplacedInPlaceKeepingTheTextAround) {
  files->Write("templates/t.template",
               "template foo { parameters < a, b > text { [a|b] } }\n"
               "template outer { parameters < v > text { useTemplate foo < v, \"two words\" > } }\n");
  // The keyword is matched in any case, and spaces around the brackets and commas do not matter.
  // Quotes hold an argument of several words together and are dropped when it is put in.
  files->Write("values/a.val",
               "value one { before USETEMPLATE foo< 1 , \"x y\" > middle useTemplate foo<3,4> after }\n"
               "value nested { useTemplate outer < 9 > }\n"
               "value missing { useTemplate nothing < 1 > }\n"
               "value last { end // useTemplate\n }\n");
  Start();
  kyTestValueDecl* one = Value("one");
  // The lookup above has parsed the declaration, and its kept text is now the expanded one. Text
  // outside the two uses is unchanged down to the spaces.
  EXPECT_EQ(TextOf(one), "value one { before [1|x y] middle [3|4] after }");
  EXPECT_EQ(one->Joined(), "before [ 1 | x y ] middle [ 3 | 4 ] after");
  // Takes two rounds: outer < 9 > becomes a use of foo with 9 and "two words", which is then
  // expanded itself.
  EXPECT_EQ(TextOf(Value("nested")), "\nvalue nested { [9|two words] }");
  kyTestValueDecl* missing = Value("missing");
  EXPECT_EQ(missing->GetState(), DS_DEFAULTED);
  EXPECT_NE(Warnings().find("Could not find template \"nothing\" while parsing missing"), std::string::npos);
  // The word inside a comment goes with the comment.
  EXPECT_EQ(Value("last")->Joined(), "end");
}

TEST_F(DeclTemplateTest, TheIterationLimitStopsSelfUseAndCountersRecover) {
  files->Write("templates/t.template", "template self { text { useTemplate self < > } }\n");
  files->Write("values/a.val", "value loop { useTemplate self < > }\nvalue fine { 1 }\n");
  Start();
  // Caught by hand instead of with EXPECT_THROW, because the message is checked too.
  try {
    Value("loop");
    ADD_FAILURE() << "no error";
  } catch (const kyException& e) {
    EXPECT_NE(std::string(e.GetError()).find("EvaluateTemplates: reached max iterations while evaluating"),
              std::string::npos);
  }
  // The exception leaves in the middle of nested parsing, so the depth counters must be restored
  // on the way out. A leftover count would carry over into later lookups, such as that of "fine"
  // below.
  EXPECT_EQ(declManagerLocal.templateDepth, 0);
  EXPECT_EQ(declManagerLocal.parseDepth, 0);
  EXPECT_EQ(declManagerLocal.defaultDepth, 0);
  EXPECT_EQ(Value("fine")->Joined(), "1");
}

TEST_F(DeclTemplateTest, ExpansionThatGrowsPastItsBoundFailsTheDeclaration) {
  // Four uses of itself: within the iteration limit the text would grow 4^20 times.
  files->Write("templates/fan.template",
               "template fan { text { useTemplate fan < > useTemplate fan < > useTemplate fan < > "
               "useTemplate fan < > } }\n");
  // A thousand uses of p, each replaced by 20,000 characters, make 20,000,000, which is over the
  // limit of 16,777,216 in a single evaluation. No repeated expansion is needed to get there.
  std::string refs;
  for (int i = 0; i < 1000; i++) {
    refs += " p";
  }
  files->Write("templates/wide.template", "template wide { parameters < p > text {" + refs + " } }\n");
  const std::string argument(20000, 'w');
  files->Write("values/a.val", "value fanned { useTemplate fan < > }\n"
                               "value widened { useTemplate wide < \"" + argument + "\" > }\n"
                               "value fine { useTemplate wide < x > }\n");
  Start();
  struct Case {
    const char* name;
    const char* warning;
  } cases[] = {
      {"fanned", "EvaluateTemplates: expanding fanned makes its text longer than 16777"},
      // One use whose argument, put in a thousand times, would make 20 MB.
      {"widened", "zuDeclTemplate::Evaluate: 'templates/wide.template line 1': 'wide' makes a text of more than "
                  "16777216 bytes"},
  };
  for (const Case& c : cases) {
    // Unlike the endless use of "self", exceeding the size does not throw: the lookup returns the
    // declaration with its default contents.
    kyTestValueDecl* value = Value(c.name);
    EXPECT_EQ(value->GetState(), DS_DEFAULTED) << c.name;
    const std::string warnings = Warnings();
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.name << ": " << warnings;
    EXPECT_EQ(declManagerLocal.templateDepth, 0);
    EXPECT_EQ(declManagerLocal.parseDepth, 0);
  }
  // Uses the same "wide" template with a one-letter argument, about 2,000 characters in all, so
  // the refusal was for the size of the result and did not disable the template.
  EXPECT_EQ(Value("fine")->GetState(), DS_PARSED);
}

TEST_F(DeclTemplateTest, ConditionsNestSixtyFourLevelsAtMost) {
  // Builds depth conditions inside one another around a single append; for 1 that is: if ( k ==
  // "a" ) { append { deep } }. Every condition holds for the argument "a", so the innermost text
  // is reached when the template parses.
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; i++) {
      open += "if ( k == \"a\" ) { ";
      close += "} ";
    }
    return open + "append { deep } " + close;
  };
  // The two templates differ only in depth, 64 against 65, which pins the limit from both sides.
  files->Write("templates/t.template", "template ok { parameters < k > text { t } commands { " + nested(64) +
                                           "} }\ntemplate over { parameters < k > text { t } commands { " + nested(65) +
                                           "} }\n");
  Start();
  EXPECT_EQ(Evaluate("ok", {"a"}), "t\ndeep");
  EXPECT_EQ(Evaluate("over", {"a"}), "FAILED");  // refused: the default template takes no arguments
  EXPECT_NE(Warnings().find("zuDeclTemplate::ParseConditional: conditions nest more than 64 levels deep"),
            std::string::npos);
}

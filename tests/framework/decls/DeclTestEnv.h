// The declaration manager over the real file system in a scratch folder, with everything printed
// and warned collected, and a declaration type of the test's own that reads its tokens.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/parse/Parser.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/DeclType.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "tests/framework/cvar/CvarTestFiles.h"
#include "tests/support/TestDoubles.h"

extern kyCVar com_useBinaryDecls;
extern kyCVar com_writeBinaryDecls;
extern kyCVar com_makingBuild;
extern kyCVar com_makingRC;

// "value name { tokens }": keeps the tokens of its body, read through the parse helper like every
// real type; a body holding the word "fail" does not parse.
class kyTestValueDecl : public kyDecl {
public:
  const char* DefaultDefinition() const override { return "{ default }"; }
  bool Parse(const char* text, int textLength) override {
    parses++;
    ownParses++;
    kyParser src(DECL_LEXER_FLAGS);
    zuDeclParseHelper helper(this, text, textLength, src);
    kyToken token;
    if (!src.SkipUntilString("{", &token)) {
      return false;
    }
    int depth = 1;
    while (src.ReadToken(&token) && !(token == "}" && --depth == 0)) {
      depth += token == "{";
      if (token == "fail") {
        return false;
      }
      tokens.push_back(token.c_str());
    }
    return true;
  }
  void FreeData() override { tokens.clear(); }
  std::string Joined() const {
    std::string out;
    for (const std::string& t : tokens) {
      out += (out.empty() ? "" : " ") + t;
    }
    return out;
  }
  std::vector<std::string> tokens;
  int ownParses = 0;
  static int parses;
};

extern zuDeclInfo declTestValueInfo;

// The declaration's current text.
inline std::string TextOf(kyDecl* decl) {
  std::string text(static_cast<size_t>(decl->GetTextLength()) + 1, '\0');
  decl->GetText(&text[0]);
  text.resize(static_cast<size_t>(decl->GetTextLength()));
  return text;
}
using kyTestValueType = kyDeclTypeTemplate<kyTestValueDecl, &declTestValueInfo>;

class DeclTest : public ::testing::Test {
protected:
  void SetUp() override {
    files = std::make_unique<kyScratchFiles>(env);
    for (kyCVar* c : {&decl_show, &decl_usageLog, &com_useBinaryDecls, &com_writeBinaryDecls, &com_makingBuild,
                      &com_makingRC}) {
      env.Use(*c);
    }
    com_useBinaryDecls.SetInteger(0);
    savedCommon = common;
    common = &kyTestEnv::common;
    kyTestEnv::common.Clear();
    kyTestValueDecl::parses = 0;
  }
  void TearDown() override {
    Stop();
    common = savedCommon;
    files.reset();
  }
  // Starts the manager and registers the test type with its folder "values" (".val").
  void Start() {
    declManager->Init();
    started = true;
    declManager->RegisterDeclType(&valueType);
    declManager->RegisterDeclFolder("values", ".val");
  }
  void Stop() {
    if (started) {
      declManager->Shutdown();
      started = false;
    }
  }
  int ValueType() const { return valueType.GetTypeHandle(); }
  kyTestValueDecl* Value(const char* name, bool makeDefault = false) {
    return dynamic_cast<kyTestValueDecl*>(declManager->FindType(ValueType(), name, makeDefault));
  }
  // Everything warned since the last call, one warning a line.
  std::string Warnings() { return kyTestEnv::common.TakeWarnings(); }
  std::string Printed() {
    std::string out = kyTestEnv::common.printed;
    kyTestEnv::common.printed.clear();
    return out;
  }

  kyFrameworkTestEnv env;
  std::unique_ptr<kyScratchFiles> files;
  kyCommon* savedCommon = nullptr;
  kyTestValueType valueType;
  bool started = false;
};

// The real file system over a scratch base folder holding one pack of declaration files, with the
// declaration manager started over it; declarations are looked up by type and name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "framework/decls/DeclManager.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/PackWriter.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestDoubles.h"

extern kyCVar fs_basepath;
extern kyCVar fs_savepath;
extern kyCVar fs_userpath;
extern kyCVar fs_devpath;
extern kyCVar fs_cdpath;

class DeclTypesTest : public ::testing::Test {
protected:
  void TearDown() override {
    if (started) {
      declManager->Shutdown();
      fileSystemLocal.Shutdown(false);
      kyLib::fileSystem = savedLibFiles;
    }
  }

  // Packs files (relative path, text) into base/pak000.pk4, starts the file system and the
  // manager, and registers the "def" folder for the types that have no folder of their own.
  void Start(const std::vector<kyTestPackEntry>& files) {
    for (kyCVar* c : {&fs_basepath, &fs_savepath, &fs_userpath, &fs_devpath, &fs_cdpath}) {
      env.Use(*c);
    }
    dir.Write("base/base/fs.chk", "");
    dir.MakeDir("save/base");
    ASSERT_TRUE(WriteTestPack(dir.Path("base/base/pak000.pk4"), files));
    fs_basepath.SetString(dir.Path("base").c_str());
    fs_savepath.SetString(dir.Path("save").c_str());
    savedLibFiles = kyLib::fileSystem;
    kyLib::fileSystem = &fileSystemLocal;
    fileSystemLocal.Init(true);
    declManager->Init();
    declManager->RegisterDeclFolder("def", ".def");
    started = true;
    Take();
  }

  template <class T>
  T* Find(int32_t type, const char* name) {
    return dynamic_cast<T*>(declManager->FindType(type, name, true));
  }

  const declTypeHandles_t& Handles() { return declManager->GetDeclTypeHandles(); }

  // The error text a lookup raises through the lexer's error report; "" when it raised none.
  std::string ErrorOf(int32_t type, const char* name) {
    kyRecordingCommon recording;
    kyCommon* saved = kyLib::common;
    kyLib::common = &recording;
    std::string error;
    try {
      declManager->FindType(type, name, true);
    } catch (const kyException& e) {
      error = e.GetError();
    }
    kyLib::common = saved;
    return error;
  }

  // The declaration's current text.
  static std::string TextOf(const kyDecl* decl) {
    std::string text(static_cast<size_t>(decl->base->GetTextLength()) + 1, '\0');
    decl->base->GetText(&text[0]);
    text.resize(text.size() - 1);
    return text;
  }

  // Everything printed since the last call.
  std::string Take() { return env.Take(); }

  kyFrameworkTestEnv env;
  kyScratchDir dir{"zektdecl"};
  kyFileSystem* savedLibFiles = nullptr;
  bool started = false;
};

// How many times text occurs in out.
inline int Occurrences(const std::string& out, const std::string& text) {
  int n = 0;
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
    n++;
  }
  return n;
}

// The real file system over a scratch base folder holding one pack of declaration files, with the
// declaration manager started over it; declarations are looked up by type and name.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "framework/filesystem/FileSystemPaths.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/PackWriter.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestDoubles.h"

extern kyCVar com_useBinaryDecls;
extern kyCVar com_writeBinaryDecls;
extern kyCVar com_makingBuild;
extern kyCVar com_makingRC;

class DeclTypesTest : public ::testing::Test {
protected:
  DeclTypesTest() {
    for (kyCVar* c : {&fs_basepath, &fs_savepath, &fs_userpath, &fs_devpath, &fs_cdpath, &decl_show, &decl_usageLog,
                      &com_useBinaryDecls, &com_writeBinaryDecls, &com_makingBuild, &com_makingRC}) {
      env.Use(*c);
    }
    com_useBinaryDecls.SetInteger(0);
    // Warnings and errors are recorded; an error raises kyException.
    savedCommon = common;
    common = recording;
    kyLib::common = recording;
    recording->Clear();
  }
  void TearDown() override {
    if (started) {
      declManager->Shutdown();
      fileSystemLocal.Shutdown(false);
      kyLib::fileSystem = savedLibFiles;
    }
    common = savedCommon;
    kyLib::common = &kyTestEnv::common;
  }

  // Everything printed and warned, and every error, goes to c from now on (before Start).
  void UseCommon(kyRecordingCommon* c) {
    recording = c;
    common = c;
    kyLib::common = c;
  }

  // Packs files (relative path, text) into base/pak000.pk4, starts the file system and the
  // manager, and registers the "def" folder for the types that have no folder of their own.
  void Start(const std::vector<kyTestPackEntry>& files) {
    dir.Write("base/base/fs.chk", "");
    dir.MakeDir("save/base");
    // Folder entries first, as zip tools write them: the pack's listings find sub-folders by them.
    std::vector<kyTestPackEntry> entries;
    for (const kyTestPackEntry& f : files) {
      for (size_t slash = f.name.find('/'); slash != std::string::npos; slash = f.name.find('/', slash + 1)) {
        std::string folder = f.name.substr(0, slash + 1);
        bool known = false;
        for (const kyTestPackEntry& e : entries) {
          known = known || e.name == folder;
        }
        if (!known) {
          entries.push_back({folder, ""});
        }
      }
    }
    entries.insert(entries.end(), files.begin(), files.end());
    ASSERT_TRUE(WriteTestPack(dir.Path("base/base/pak000.pk4"), entries));
    fs_basepath.SetString(dir.Path("base").c_str());
    fs_savepath.SetString(dir.Path("save").c_str());
    fs_userpath.SetString(dir.Path("save").c_str());
    fs_devpath.SetString(dir.Path("save").c_str());  // declarations are saved there
    fs_cdpath.SetString("");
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
    try {
      declManager->FindType(type, name, true);
    } catch (const kyException& e) {
      return e.GetError();
    }
    return "";
  }

  // A file under the save folder's game folder, "" when there is none.
  std::string SavedFile(const std::string& relativePath) const {
    std::ifstream in(dir.Path("save/base/" + relativePath), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The declaration's current text.
  static std::string TextOf(const kyDecl* decl) {
    std::string text(static_cast<size_t>(decl->base->GetTextLength()) + 1, '\0');
    decl->base->GetText(&text[0]);
    text.resize(text.size() - 1);
    return text;
  }

  // Everything printed since the last call.
  std::string Take() {
    std::string out = recording->printed;
    recording->printed.clear();
    return out;
  }

  kyFrameworkTestEnv env;
  kyScratchDir dir{"zektdecl"};
  kyFileSystem* savedLibFiles = nullptr;
  kyCommon* savedCommon = nullptr;
  kyRecordingCommon* recording = &kyTestEnv::common;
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

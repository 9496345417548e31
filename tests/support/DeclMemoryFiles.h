// The declaration manager with its twenty types and a type of tokens ("value", folder-less) over
// an in-memory file system, every error caught: for the fuzz entries and the benchmark.
#pragma once

#include <functional>
#include <cstring>
#include <map>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/parse/Parser.h"
#include "framework/compressors/Compressor.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/DeclType.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "framework/decls/types/DeclTypeTable.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

// "value name { tokens }" through the parse helper, reading numbers on the way.
class kyMemValueDecl : public kyDecl {
public:
  bool Parse(const char* text, int textLength) override {
    kyParser src(DECL_LEXER_FLAGS);
    zuDeclParseHelper helper(this, text, textLength, src);
    kyToken token;
    while (src.ReadToken(&token)) {
      if (token.type == TOKEN_NUMBER) {
        (void)token.GetFloatValue();
      }
    }
    return true;
  }
};

inline zuDeclInfo memValueInfo("value", 0x41);

class kyDeclMemoryFiles : public kyMemoryFileSystem {
public:
  int ReadFile(const char* path, void** buffer, unsigned int* timestamp, bool) override {
    if (timestamp) {
      *timestamp = 0;  // what a memory file answers
    }
    kyFile* f = OpenFileReadDefault(path, true, nullptr, true);
    if (!f) {
      return -1;
    }
    const int length = f->Length();
    if (buffer) {
      char* data = new char[static_cast<size_t>(length) + 1];
      f->Read(data, length);
      data[length] = '\0';
      *buffer = data;
    }
    delete f;
    return length;
  }
  void FreeFile(void* buffer) override { delete[] static_cast<char*>(buffer); }
  int WriteFile(const char* path, const void* buffer, int size, const char*) override {
    AddFile(path, std::string(static_cast<const char*>(buffer), static_cast<size_t>(size)));
    return size;
  }

  // Binds the doubles once and registers the types afresh, without files.
  static kyDeclMemoryFiles& Start() {
    static kyDeclMemoryFiles files;
    files.Clear();
    return Restart(files);
  }
  // The same keeping the files. A test program, whose main has bound the library already, passes
  // bindLibrary false: the library then reads the files through kyLib::fileSystem.
  static kyDeclMemoryFiles& Restart(kyDeclMemoryFiles& files, bool bindLibrary = true) {
    if (bindLibrary) {
      kyTestEnv::BindLibraryOnce(&files);
    } else {
      kyLib::fileSystem = &files;
    }
    kyTestEnv::Reset();
    fileSystem = &files;
    common = &kyTestEnv::common;
    cvarSystem = &kyTestEnv::cvars;
    declManagerLocal.binaryCompressor = kyCompressor::AllocHuffman();
    declManagerLocal.tokenCacheCompressor = kyCompressor::AllocHuffman();
    declManagerLocal.tokenCacheFile = new kyFile_Memory("globalTokenCache");
    for (int i = 0; i < DECL_NUM_ENGINE_TYPES; i++) {
      declManagerLocal.RegisterDeclType(Decl_GetEngineType(i));
    }
    static kyDeclTypeTemplate<kyMemValueDecl, &memValueInfo> valueType;
    declManagerLocal.RegisterDeclType(&valueType);
    return files;
  }
  void Stop() { declManagerLocal.Shutdown(); }

  // Runs the step; an engine error or fatal error ends only the step.
  void Guard(const std::function<void()>& step) {
    try {
      step();
    } catch (const kyException&) {
    } catch (const kyTestFatalError&) {
    }
  }
  kyDeclSourceFile* LoadAndParse(const char* path) {
    kyDeclSourceFile* file = declManagerLocal.AddSourceFile(path);
    Guard([&] { file->Load(); });
    ParseAll();
    return file;
  }
  void ParseAll() {
    for (int t = 0; t < declManagerLocal.GetNumDeclTypes(); t++) {
      for (int i = 0; i < declManagerLocal.GetNumDecls(t); i++) {
        Guard([&] { declManagerLocal.DeclByIndex(t, i, true); });
      }
    }
  }
  // Lexes the text into the global token cache, as a writing run would.
  void FillTokenCache(const char* text) {
    kyParser src(DECL_LEXER_FLAGS);
    if (src.LoadMemory(text, static_cast<int>(strlen(text)), "tokens")) {
      kyFile_Memory sink("tokens");
      src.WriteBinary(&sink, &declManagerLocal.globalTokenCache);
    }
  }
};

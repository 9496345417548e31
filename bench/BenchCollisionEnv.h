// What the collision benchmarks build and load in: materials that are all solid, files kept in
// memory, and the byte-order table and dictionary pools the map compiler and file readers use.
#pragma once

#include <string>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/FileSystem.h"
#include "framework/decls/DeclManager.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestMaterial.h"

// Every material the files name is solid.
class kyBenchMaterials : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  kyDecl* FindType(int, const char*, bool) override { return &material; }
  kyTestMaterial material{"textures/bench"};
};

// Written files kept as strings: a file in memory grows by a fixed step, which makes writing 100 MB
// quadratic.
class kyStringFile : public kyFile {
public:
  explicit kyStringFile(const char* path) : name(path) {}
  const char* GetName() override { return name.c_str(); }
  int Write(const void* buffer, int len) override {
    data.append(static_cast<const char*>(buffer), static_cast<size_t>(len));
    return len;
  }
  int Length() override { return static_cast<int>(data.size()); }
  std::string name, data;
};

class kyBenchFiles : public kyMemoryFileSystem {
public:
  kyFile* OpenFileWrite(const char* relativePath, const char*) override { return new kyStringFile(relativePath); }
  void CloseFile(kyFile* f) override {
    if (kyStringFile* written = dynamic_cast<kyStringFile*>(f)) {
      AddFile(written->name, written->data);
      delete written;
      return;
    }
    kyMemoryFileSystem::CloseFile(f);
  }
};

struct kyBenchCollisionEnv {
  kyBenchCollisionEnv() {
    // The typed reads and writes go through the byte-order table; map entities keep their pairs
    // in the dictionary's string pools.
    Swap_Init();
    kyDict::Init();
    fileSystem = &files;
    kyLib::fileSystem = &files;
    declManager = &materials;
  }
  kyBenchFiles files;
  kyBenchMaterials materials;
};

// One for the whole program, made at the first call.
inline kyBenchCollisionEnv& BenchCollisionEnv() {
  static kyBenchCollisionEnv env;
  return env;
}

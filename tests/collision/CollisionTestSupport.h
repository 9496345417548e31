// Doubles the collision tests share: materials with chosen content and surface bits, a declaration
// manager that answers the trace-model material, and a recorder of the GL calls of polygon drawing.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "corelib/host/Common.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/host/GLTable.h"
#include "corelib/Lib.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/CVar.h"
#include "framework/commands/CVarSystemLocal.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/decls/DeclManager.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

// The real command and variable systems with every static variable registered, once for the
// whole test program, so the collision variables can be set and read.
inline void CM_StartCVars() {
  static const bool started = [] {
    cvarSystem = &cvarSystemLocal;
    cmdSystemLocal.Init();
    cvarSystemLocal.Init();
    kyCVar::RegisterStaticVars();
    return true;
  }();
  (void)started;
}

struct kyCollisionTestMaterial : kyTestMaterial {
  kyCollisionTestMaterial(const char* name, int contents, int surface) : kyTestMaterial(name) {
    contentFlags = contents;
    surfaceFlags = surface;
  }
};

// For the life of the object: a declaration manager that answers "_tracemodel" with its material,
// the recording common object and an in-memory file system in place of the engine's.
class kyCollisionTestEnv : public kyDeclManager {
public:
  kyCollisionTestEnv()
      : material("_tracemodel", 0x10001, 0), previous(declManager), previousCommon(common),
        previousFiles(fileSystem), previousLibFiles(kyLib::fileSystem) {
    declManager = this;
    common = &kyTestEnv::common;
    fileSystem = &files;
    kyLib::fileSystem = &files;
  }
  ~kyCollisionTestEnv() override {
    declManager = previous;
    common = previousCommon;
    fileSystem = previousFiles;
    kyLib::fileSystem = previousLibFiles;
  }
  void Init() override {}
  void Shutdown() override {}
  kyDecl* FindType(int, const char* name, bool) override {
    lookups.push_back(name);
    if (std::strcmp(name, "_tracemodel") == 0) return &material;
    for (kyDecl* decl : extra) {
      if (std::strcmp(decl->GetName(), name) == 0) return decl;
    }
    return nullptr;
  }
  // Further declarations FindType answers by name (not owned).
  std::vector<kyDecl*> extra;
  kyCollisionTestMaterial material;
  std::vector<std::string> lookups;
  kyMemoryFileSystem files;

private:
  kyDeclManager* previous;
  kyCommon* previousCommon;
  kyFileSystem* previousFiles;
  kyFileSystem* previousLibFiles;
};

// Records glBegin / glNormal3fv / glVertex3fv / glEnd while installed in the active GL table.
class kyCollisionGLRecorder {
public:
  struct call_t {
    char kind;  // 'b' begin, 'n' normal, 'v' vertex, 'e' end
    unsigned mode;
    const float* pointer;
  };
  kyCollisionGLRecorder() : saved(glActiveTable) {
    calls().clear();
    glActiveTable.glBegin = [](GLenum mode) { calls().push_back({'b', mode, nullptr}); };
    glActiveTable.glNormal3fv = [](const GLfloat* v) { calls().push_back({'n', 0, v}); };
    glActiveTable.glVertex3fv = [](const GLfloat* v) { calls().push_back({'v', 0, v}); };
    glActiveTable.glEnd = []() { calls().push_back({'e', 0, nullptr}); };
  }
  ~kyCollisionGLRecorder() { glActiveTable = saved; }
  static std::vector<call_t>& calls() {
    static std::vector<call_t> recorded;
    return recorded;
  }

private:
  glTable_t saved;
};

// A declaration of any type over a record of its own.
template <class T>
struct kyCollisionTestDecl : T {
  explicit kyCollisionTestDecl(const char* name) {
    record.name = name;
    this->base = &record;
  }
  kyDeclLocal record;
};

// Two contacts equal in every field.
inline bool CM_SameContact(const contactInfo_t& a, const contactInfo_t& b) {
  return a.type == b.type && a.point == b.point && a.normal == b.normal && a.dist == b.dist &&
         a.separation == b.separation && a.contents == b.contents && a.material == b.material &&
         a.surfaceType == b.surfaceType && a.surfaceColor == b.surfaceColor && a.modelFeature == b.modelFeature &&
         a.trmFeature == b.trmFeature;
}

inline kyTraceModel BoxTrm(const kyVec3& mins, const kyVec3& maxs) { return kyTraceModel(kyBounds(mins, maxs)); }

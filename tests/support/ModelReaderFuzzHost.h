// The engine a model or map reader's fuzz entry runs against: the test common, a memory file system
// the entry fills with its input and materials made by name on first use.
#pragma once

#include <cstddef>

#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"
#include "corelib/host/FileSystem.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

struct kyModelReaderFuzzHost {
  kyMemoryFileSystem files;
  kyNamedMaterialDecls decls;

  // Points the library at this host for one input; false for an input larger than the readers
  // are worth fuzzing with.
  bool Begin(size_t size, size_t largest = size_t{1} << 20) {
    kyTestEnv::BindLibraryOnce(&files);
    kyTestEnv::Reset();
    if (size > largest) return false;
    common = &kyTestEnv::common;
    fileSystem = &files;
    declManager = &decls;
    return true;
  }
};

// A material over a declaration record of its own, for tests that only need its name.
#pragma once

#include "framework/decls/manager/DeclLocal.h"
#include "renderer/Material.h"

struct kyTestMaterial : kyMaterial {
  explicit kyTestMaterial(const char* name) {
    record.name = name;
    base = &record;
  }
  kyDeclLocal record;
};

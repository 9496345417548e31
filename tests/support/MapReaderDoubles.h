// What the map geometry readers need of the engine without a renderer running: materials made by
// name on first use, a vertex cache that hands out headers without GL, and a network system that
// is not a dedicated server. For fuzz entries and benchmarks.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "framework/decls/DeclManager.h"
#include "network/NetworkSystem.h"
#include "renderer/backend/VertexCache.h"
#include "tests/support/TestMaterial.h"

class kyNamedMaterialDecls : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  kyDecl* FindType(int, const char* name, bool) override {
    std::unique_ptr<kyTestMaterial>& m = materials[name];
    if (!m) m = std::make_unique<kyTestMaterial>(name);
    return m.get();
  }
  std::map<std::string, std::unique_ptr<kyTestMaterial>> materials;
};

class kyHeaderVertexCache : public kyVertexCache {
public:
  void AllocTagged(const void*, int, vertCache_t** handle, const char*, int, bool, int) override { *handle = &block; }
  void UnbindVertex() override {}
  vertCache_t block = {};
};

class kyClientNetworkSystem : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return false; }
};

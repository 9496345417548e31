// The declarations render demos name (materials, skins, effects and ambient cube maps), each made by
// name on first use and kept by its kind, for the tests and seed writers that record and play demos.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "effects/DeclEffect.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/manager/DeclLocal.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclSkin.h"
#include "tests/support/TestMaterial.h"

// A declaration of any kind over a record of its own that holds only its name.
template <typename T>
struct kyNamedDecl : T {
  explicit kyNamedDecl(const std::string& name) {
    record.name = name.c_str();
    this->base = &record;
  }
  kyDeclLocal record;
};

// Materials, skins, effects and cube maps made by name on first use, each kind by its handle.
class kyRenderDemoDecls : public kyDeclManager {
public:
  enum { MATERIAL = 1, SKIN = 2, EFFECT = 6, CUBEMAP = 8 };
  void Init() override {}
  void Shutdown() override {}
  const declTypeHandles_t& GetDeclTypeHandles() override {
    static const declTypeHandles_t handles = {0, MATERIAL, SKIN, 3, 4, 5, EFFECT, 7, CUBEMAP, 9,
                                              10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    return handles;
  }
  kyDecl* FindType(int type, const char* name, bool) override {
    std::unique_ptr<kyDecl>& d = decls[std::to_string(type) + name];
    if (!d) {
      switch (type) {
        case SKIN: d = std::make_unique<kyNamedDecl<kyDeclSkin>>(name); break;
        case EFFECT: d = std::make_unique<kyNamedDecl<woDeclEffect>>(name); break;
        case CUBEMAP: d = std::make_unique<kyNamedDecl<zuDeclAmbientCubeMap>>(name); break;
        default: d = std::make_unique<kyTestMaterial>(name); break;
      }
    }
    return d.get();
  }
  template <typename T>
  const T* Find(int type, const char* name) {
    return dynamic_cast<const T*>(FindType(type, name, true));
  }
  std::map<std::string, std::unique_ptr<kyDecl>> decls;
};

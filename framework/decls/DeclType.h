// Declaration type objects: the handle-holding base, the static information object of each type
// and the class template that makes one type object per declaration class.
#pragma once

#include <cstdint>
#include <cstring>

#include "corelib/containers/List.h"
#include "framework/decls/DeclManager.h"

// The engine's type names, in handle order.
constexpr const char* DECL_TYPE_NAMES[20] = {
    "table",  "material",       "skin",         "sound",         "entityDef", "effect",         "articulatedFigure",
    "atmosphere", "ambientCubeMap", "stuffType", "decal",         "surfaceType", "surfaceTypeMap", "renderProgram",
    "renderBinding", "template", "imposter",    "imposterGenerator", "locString", "modelExport"};
constexpr int DECL_NUM_ENGINE_TYPES = 20;

// Keeps the handle the manager gives the type and forwards the lookups with it.
class kyDeclType : public kyDeclTypeInterface {
public:
  void SetTypeHandle(int newHandle) override { handle = newHandle; }
  int GetTypeHandle() const override { return handle; }
  kyDecl* CreateNewDecl(const char* name, const char* fileName) override {
    return declManager->CreateNewDecl(handle, name, fileName);
  }
  kyDecl* DeclByIndex(int index, bool forceParse) override { return declManager->DeclByIndex(handle, index, forceParse); }
  kyDecl* FindDecl(const char* name, bool makeDefault) override { return declManager->FindType(handle, name, makeDefault); }
  int GetNumDecls() override { return declManager->GetNumDecls(handle); }

protected:
  int32_t handle = -1;
};

// A type's name, flags and functions; one static object per type, built before the manager starts.
class zuDeclInfo {
public:
  zuDeclInfo(const char* typeName, int32_t typeFlags, declCacheCallback_t cache = nullptr,
             declOnReload_t reload = nullptr)
      : flags(typeFlags), cacheFromDict(cache), onReload(reload), reloadCallbacks(16) {
    std::strncpy(name, typeName, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';
  }

  int32_t flags;
  char name[256];
  declCacheCallback_t cacheFromDict;
  declOnReload_t onReload;
  kyList<declReloadCallback_t> reloadCallbacks;
};

// Adds a function once and calls it for every declaration of the type that is parsed or defaulted.
void Decl_AddReloadCallback(kyDeclTypeInterface& type, zuDeclInfo& info, declReloadCallback_t callback);
void Decl_RemoveReloadCallback(zuDeclInfo& info, declReloadCallback_t callback);

// The type object of one declaration class and its information object.
template <class T, zuDeclInfo* info>
class kyDeclTypeTemplate : public kyDeclType {
public:
  bool InfoFlag3() const override { return (info->flags & (1 << 3)) != 0; }
  bool InfoFlag0() const override { return (info->flags & (1 << 0)) != 0; }
  bool InfoFlag1() const override { return (info->flags & (1 << 1)) != 0; }
  bool InfoFlag2() const override { return (info->flags & (1 << 2)) != 0; }
  bool InfoFlag4() const override { return (info->flags & (1 << 4)) != 0; }
  bool InfoFlag5() const override { return (info->flags & (1 << 5)) != 0; }
  bool InfoFlag6() const override { return (info->flags & (1 << 6)) != 0; }
  bool InfoFlag7() const override { return (info->flags & (1 << 7)) != 0; }
  kyDecl* AllocDecl() const override { return new T; }
  void OnDeclParsed(kyDecl* decl) override {
    if (info->onReload) {
      info->onReload(decl);
    }
  }
  const char* GetName() const override { return info->name; }
  void CallCacheCallback(const kyDict& dict) const override {
    if (info->cacheFromDict) {
      info->cacheFromDict(dict);
    }
  }
  bool HasCacheCallback() const override { return info->cacheFromDict != nullptr; }
  void CallReloadCallbacks(const kyDecl* decl) const override {
    for (int i = 0; i < info->reloadCallbacks.Num(); i++) {
      info->reloadCallbacks[i](decl);
    }
  }
  void AddReloadCallback(declReloadCallback_t callback) override { Decl_AddReloadCallback(*this, *info, callback); }
  void RemoveReloadCallback(declReloadCallback_t callback) override { Decl_RemoveReloadCallback(*info, callback); }
};

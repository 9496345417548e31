// Skin declarations: pairs of materials, each drawn material replaced by its pair's second one.
#pragma once

#include "corelib/containers/List.h"
#include "framework/decls/types/DeclTypeCommon.h"

class kyDict;

class kyDeclSkin : public kyDecl {
public:
  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;

  // The material to draw in place of material; null stays null, an undrawn material (no stages
  // and no entity GUI surface) and one no pair names come back unchanged.
  const kyDecl* RemapMaterial(const kyDecl* material) const;

  int GetNumMappings() const { return mappings.Num(); }
  // null from: the wildcard.
  const kyDecl* GetMappingFrom(int i) const { return mappings[i].from; }
  const kyDecl* GetMappingTo(int i) const { return mappings[i].to; }

  // Precaches the skins an entity's "skin..." keys name.
  static void CacheFromDict(const kyDict& dict);

private:
  struct mapping_t {
    const kyDecl* from;
    const kyDecl* to;
  };
  kyList<mapping_t> mappings{16};
};

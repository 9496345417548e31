// Entity definitions: one key/value dictionary per definition, with inheritance resolved at parse
// time, handed to the game module.
#pragma once

#include "corelib/data/Dict.h"
#include "framework/decls/types/DeclTypeCommon.h"

class kyGame;

class kyDeclEntityDef : public kyDecl {
public:
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override;
  void Print() const override;

  // Precaches the definitions an entity's "def..." keys name.
  static void CacheFromDict(const kyDict& dict);
  // The game loader hands over the loaded game object (null when it unloads); each parsed
  // dictionary goes to its EntityDictHook.
  static void SetGame(kyGame* game);

  kyDict dict;
};

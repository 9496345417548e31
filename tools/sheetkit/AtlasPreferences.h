// The sheet editor's preferences object: zuPreferencesBase, the editable base whose reset registers
// the properties and sets their defaults, and zuAtlasPreferences with its one setting,
// "closeEngineOnExit", kept by the tool's preference manager.
#pragma once

#include "tools/common/Editable.h"

namespace zuUtility {

class zuPreferencesBase : public zuEditable {
  ZU_DECLARE_CLASS(zuPreferencesBase)
public:
  // Registers the properties, then sets their defaults.
  virtual void Reset() {
    RegisterProperties();
    SetDefaults();
  }
  virtual void RegisterProperties() {}
  virtual void SetDefaults() {}
};

class zuAtlasPreferences : public zuPreferencesBase {
  ZU_DECLARE_CLASS(zuAtlasPreferences)
public:
  zuAtlasPreferences() = default;
  zuAtlasPreferences(const zuAtlasPreferences& other);
  zuClass* Clone() const override;

  // The registered class name, then the property-table block.
  bool Save(kyFile* file) override;
  // One property-table block from its "{".
  bool Load(kyLexer& lexer) override;

  // Publishes "closeEngineOnExit" once, however often a reset runs.
  void RegisterProperties() override;
  // "closeEngineOnExit" to false through its setter (a value already false tells nobody).
  void SetDefaults() override;

  bool CloseEngineOnExit() const { return closeEngineOnExit.Get(); }
  zuProperties::zuPropertyValue<bool>& CloseEngineOnExitValue() { return closeEngineOnExit; }

  static zuPropertyInfo closeEngineOnExitInfo;

private:
  zuProperties::zuPropertyValue<bool> closeEngineOnExit{false};
  bool registered = false;
};

}  // namespace zuUtility

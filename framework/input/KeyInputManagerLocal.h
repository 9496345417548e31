// The key input manager: every registered key, the binding contexts and the console commands
// "bind", "unbind", "unbindall" and "listBinds". The engine's own input code calls the static
// functions here directly.
#pragma once

#include "framework/input/KeyInputManager.h"

class zuKeyInputManagerLocal : public zuKeyInputManager {
public:
  void SetBinding(zuBindContext* context, zuKey* key, const char* command, zuKey* modifier) override;
  const char* GetBinding(zuBindContext* context, zuKey* key, zuKey* modifier) override;
  void RemoveBindingsForCommand(zuBindContext* context, const char* command) override;
  void GetKeysTextForCommand(zuBindContext* context, const char* command, bool placeholder, kyWStr& text) override;
  void GetKeysForCommand(zuBindContext* context, const char* command, int& count, zuKey** keys) override;
  bool IsKeyDown(const zuKey* key) override;
  bool IsKeyCodeDown(int keyCode) override;
  zuKey* GetKeyForName(const char* name) override;
  zuKey* GetKeyForEvent(const sysEvent_t& event, bool& down) override;
  bool ProcessUsercmdEvent(const sysEvent_t& event) override;
  zuBoundCommand* GetBindingRecord(zuBindContext* context, zuKey* key) override;
  zuBindContext* GetBindContext(const char* name) override;
  void UnbindKey(zuBindContext* context, zuKey* key, zuKey* modifier) override;
  bool AnyKeyDown() override;

  void Init() override;
  void Shutdown() override;
  void ReclassifyBindings() override;
  void WriteBindings(kyStr& out) override;

  // The number of an existing key of that name (ignoring case), else a new key's number.
  static int RegisterKey(const char* name, const char* locKey, const wchar_t* displayName);
  // Null for a number that no key has.
  static zuKey* GetKeyByNumber(int number);
  static int NumKeys();
  // Appends the command text and "\n" to the command buffer.
  static void ExecuteBoundCommand(const zuBoundCommand& bound);
  // Lookup without creation: a missing name gives the "default" context.
  static zuBindContext* FindBindContext(const char* name);
  static const char* BindContextName(const zuBindContext* context);
  // The key's binding in the context with held modifiers applied; null when unbound.
  static zuBoundCommand* GetEffectiveBinding(zuBindContext* context, int keyNumber);
  // Every key up, every active bound command released, the user-command generator cleared.
  static void ReleaseAllKeys();
  // Stores the down flag; a release lets go of the key's active bound command.
  static void SetKeyDown(zuKey* key, bool down);
  // Whether either key of a pair (CTRL/RIGHTCTRL, SHIFT/RIGHTSHIFT, ALT/RIGHTALT) is down.
  static bool IsCtrlDown();
  static bool IsShiftDown();
  static bool IsAltDown();
  static bool GetOverstrikeMode();
  static void SetOverstrikeMode(bool on);
};

extern zuKeyInputManagerLocal keyInputManagerLocal;

// The key input manager's interface: registered keys, binding contexts and the commands bound to a
// key, alone or together with one held modifier key. The game module reaches it through this
// interface; the engine calls the manager's own functions as well (KeyInputManagerLocal.h).
#pragma once

#include <cstdint>

#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"

struct sysEvent_t;

// A bound command: the text a key runs and how the game module classified it.
struct zuBoundCommand {
  enum kind_t { BUTTON = 0, IMPULSE = 1, GAME_ACTION = 2, CONSOLE_COMMAND = 3 };
  kyStr command;  // empty means unbound
  int32_t buttonIndex = 0;
  int32_t kind = CONSOLE_COMMAND;
};

// One registered key; owned by the manager until its shutdown.
struct zuKey {
  bool down = false;
  int32_t number = -1;  // position in registration order
  kyStr name;           // unique without regard to case
  kyStr locKey;         // may be empty
  kyWStr displayName;   // shown when locKey is empty
  zuBoundCommand* active = nullptr;  // what the key's current press activated
};

// A named set of bindings; "default" always exists.
class zuBindContext;

class zuKeyInputManager {
public:
  virtual ~zuKeyInputManager() = default;

  // A non-empty command sets the binding of key (+ modifier), an empty one removes it.
  virtual void SetBinding(zuBindContext* context, zuKey* key, const char* command, zuKey* modifier) = 0;
  // The main command, or the modifier entry's when the modifier has one; "" without a binding.
  virtual const char* GetBinding(zuBindContext* context, zuKey* key, zuKey* modifier) = 0;
  virtual void RemoveBindingsForCommand(zuBindContext* context, const char* command) = 0;
  // The display text of (at most two) keys bound to the command, or a placeholder.
  virtual void GetKeysTextForCommand(zuBindContext* context, const char* command, bool placeholder,
                                     kyWStr& text) = 0;
  // Counts the keys bound to the command; fills keys when not null (the caller sizes it).
  virtual void GetKeysForCommand(zuBindContext* context, const char* command, int& count, zuKey** keys) = 0;
  virtual bool IsKeyDown(const zuKey* key) = 0;
  virtual bool IsKeyCodeDown(int keyCode) = 0;
  // Null when no key has the name (ignoring case).
  virtual zuKey* GetKeyForName(const char* name) = 0;
  // The key of a key, mouse-button or controller-button event; null for any other event.
  virtual zuKey* GetKeyForEvent(const sysEvent_t& event, bool& down) = 0;
  virtual bool ProcessUsercmdEvent(const sysEvent_t& event) = 0;
  // The effective binding with held modifiers applied; null when unbound.
  virtual zuBoundCommand* GetBindingRecord(zuBindContext* context, zuKey* key) = 0;
  // Creates the context when missing.
  virtual zuBindContext* GetBindContext(const char* name) = 0;
  virtual void UnbindKey(zuBindContext* context, zuKey* key, zuKey* modifier) = 0;
  virtual bool AnyKeyDown() = 0;

  // Engine side: start-up and shutdown of the keys, contexts and commands.
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Lets the game classify every bound command again (after a game module loads).
  virtual void ReclassifyBindings() = 0;
  // "unbindall" and one bind line per binding, as the bindings file holds them.
  virtual void WriteBindings(kyStr& out) = 0;
};

extern zuKeyInputManager* keyInputManager;

// The console-variable interface: the live values of every cvar, reached through one global pointer
// and handed to the game module.
#pragma once

#include <cstdint>

class kyCVar;
class kyCmdArgs;
class kyDict;
class kyFile;
class kyStr;

typedef void (*argCompletionCallback_t)(const char* completion);

// The slot order of the operations is part of the game-module interface: a module built against it
// calls them by position.
class kyCVarSystem {
public:
  virtual ~kyCVarSystem() = default;

  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  virtual bool IsInitialized() const = 0;

  // Hands a static record over; from then on it forwards to the system's live record.
  virtual void Register(kyCVar* cvar) = 0;
  // The live record of that name (case-insensitive), or null.
  virtual kyCVar* Find(const char* name) = 0;

  // Forced changes that create the cvar when it does not exist; flags are added to the cvar's.
  virtual void SetCVarString(const char* name, const char* value, int flags = 0) = 0;
  virtual void SetCVarBool(const char* name, bool value, int flags = 0) = 0;
  virtual void SetCVarInteger(const char* name, int value, int flags = 0) = 0;
  virtual void SetCVarFloat(const char* name, float value, int flags = 0) = 0;

  // Value of the registered variable of that name (case-insensitive), "" when there is none; never null.
  virtual const char* GetCVarString(const char* name) const = 0;
  // True when a registered variable of that name has a non-zero integer value.
  virtual bool GetCVarBool(const char* name) const = 0;
  virtual int GetCVarInteger(const char* name) const = 0;
  virtual float GetCVarFloat(const char* name) const = 0;

  // A console line whose first argument names a cvar: shows or sets it; false when it names none.
  virtual bool Command(const kyCmdArgs& args) = 0;

  // The operations below do nothing in a stand-in that lacks them.
  // Every cvar name, in list order.
  virtual void CommandCompletion(argCompletionCallback_t callback) { (void)callback; }
  // The value completions of the first cvar naming the line's first argument.
  virtual void ArgCompletion(const char* line, argCompletionCallback_t callback) { (void)line, (void)callback; }

  // The union of the flags of every cvar changed since the bits were last cleared.
  virtual void SetModifiedFlags(int flags) = 0;
  virtual int GetModifiedFlags() const = 0;
  virtual void ClearModifiedFlags(int flags) = 0;

  // Every cvar with a bit of flags and none of exceptFlags goes back to its default.
  virtual void ResetFlaggedVariables(int flags, int exceptFlags = 0) = 0;
  virtual void RemoveFlaggedAutoCompletion(int flags) { (void)flags; }
  // One "<setCommand> <name> "<value>"" line per cvar with a bit of flags; a name or value that
  // would not read back as that one command is left out with a warning.
  virtual void WriteFlaggedVariables(int flags, const char* setCommand, kyFile* f) const {
    (void)flags, (void)setCommand, (void)f;
  }
  // Name -> value of every cvar with a bit of flags; valid until the next call.
  virtual const kyDict* MoveCVarsToDict(int flags) {
    (void)flags;
    return nullptr;
  }
  // Server-side set of every existing cvar the dictionary names.
  virtual void SetCVarsFromDict(const kyDict& dict) { (void)dict; }

  // Operations beyond the game module's: they follow its slots so they never move them.
  // The same lines as WriteFlaggedVariables, appended to a text.
  virtual void WriteFlaggedVariables(int flags, const char* setCommand, kyStr& out) const {
    (void)flags, (void)setCommand, (void)out;
  }
};

extern kyCVarSystem* cvarSystem;

// The console-variable system's implementation: one internal record per cvar name holding the
// live value, its normalisation by type and range, the change guards and the set commands.
#pragma once

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/text/Str.h"

class kyInternalCVar : public kyCVar {
public:
  // From a static declaration.
  explicit kyInternalCVar(const kyCVar* declaration);
  // Created by a set command or a forced set: value, default and latched text all equal value.
  kyInternalCVar(const char* name, const char* value, int flags);
  ~kyInternalCVar() override;

  void RegisterCallback(kyCVarCallback* callback) override;
  void UnregisterCallback(kyCVarCallback* callback) override;
  void ApplyLatchedValue() override;
  void InternalSetString(const char* text, bool force, bool clearLatched) override;
  void InternalSetBool(bool v, bool force, bool clearLatched) override;
  void InternalSetInteger(int v, bool force, bool clearLatched) override;
  void InternalSetFloat(float v, bool force, bool clearLatched) override;
  bool IsDefault() const override { return valueText == resetText; }
  // The guarded set path with the multiplayer guards skipped.
  virtual void InternalServerSetString(const char* text, bool force, bool clearLatched);

  void SetValueGuarded(const char* text, bool force, bool clearLatched, bool fromServer);
  void UpdateFromDeclaration(const kyCVar* declaration);
  void ResetToDefault();
  void UpdateCheat();
  const char* GetLatched() const { return latchedText.c_str(); }
  const char* GetReset() const { return resetText.c_str(); }
  void AddFlags(int newFlags);

  // "%f" without trailing zeros and point.
  static void FloatText(float v, char* text, int size);

private:
  void NormalizeValue();
  void CopyValueList(const char** list);
  void FreeValueList();

  kyStr nameText;
  kyStr resetText;
  kyStr valueText;
  kyStr latchedText;
  kyStr descriptionText;
  kyList<kyCVarCallback*> changeCallbacks;
};

class kyCVarSystemLocal : public kyCVarSystem {
public:
  ~kyCVarSystemLocal() override { Shutdown(); }
  void Init() override;
  void Shutdown() override;
  bool IsInitialized() const override { return initialized; }
  void Register(kyCVar* cvar) override;
  kyCVar* Find(const char* name) override;
  void SetCVarString(const char* name, const char* value, int flags = 0) override;
  void SetCVarBool(const char* name, bool value, int flags = 0) override;
  void SetCVarInteger(const char* name, int value, int flags = 0) override;
  void SetCVarFloat(const char* name, float value, int flags = 0) override;
  const char* GetCVarString(const char* name) const override;
  bool GetCVarBool(const char* name) const override;
  int GetCVarInteger(const char* name) const override;
  float GetCVarFloat(const char* name) const override;
  bool Command(const kyCmdArgs& args) override;
  void SetModifiedFlags(int flags) override { modifiedFlags |= flags; }
  int GetModifiedFlags() const override { return modifiedFlags; }
  void ClearModifiedFlags(int flags) override { modifiedFlags &= ~flags; }
  void ResetFlaggedVariables(int flags, int exceptFlags = 0) override;
  void CommandCompletion(argCompletionCallback_t callback) override;
  void ArgCompletion(const char* line, argCompletionCallback_t callback) override;
  void RemoveFlaggedAutoCompletion(int flags) override;
  void WriteFlaggedVariables(int flags, const char* setCommand, kyFile* f) const override;
  void WriteFlaggedVariables(int flags, const char* setCommand, kyStr& out) const override;
  const kyDict* MoveCVarsToDict(int flags) override;
  void SetCVarsFromDict(const kyDict& dict) override;

  int NumCVars() const { return cvars.Num(); }

  // Breaks text into lines of at most width characters at blanks, control bytes, '/', ',' or
  // '\\', joining them with separator.
  static kyStr WrapColumn(const char* text, int width, const char* separator);

private:
  kyInternalCVar* FindInternal(const char* name) const;
  void Add(kyInternalCVar* cvar);
  // The sum of (position + 119) times each lower-cased character, masked to the 1024 buckets.
  static int NameKey(const char* name);
  void SetByName(const char* name, const char* value, int flags, bool force, bool clearLatched);

  static void Set_f(const kyCmdArgs& args, int flags);
  static void SetNoFlags_f(const kyCmdArgs& args);
  static void SetA_f(const kyCmdArgs& args);
  static void SetS_f(const kyCmdArgs& args);
  static void SetU_f(const kyCmdArgs& args);
  static void SetT_f(const kyCmdArgs& args);
  static void SetP_f(const kyCmdArgs& args);
  static void Reset_f(const kyCmdArgs& args);
  static void Toggle_f(const kyCmdArgs& args);
  static void Cycle_f(const kyCmdArgs& args);
  static void CvarAdd_f(const kyCmdArgs& args);
  static void CvarMultiply_f(const kyCmdArgs& args);
  static void Restart_f(const kyCmdArgs& args);
  // Listings and exports (CVarListings.cpp).
  static void List_f(const kyCmdArgs& args);
  static void Dump_f(const kyCmdArgs& args);
  static void Wiki_f(const kyCmdArgs& args);
  static void Html_f(const kyCmdArgs& args);
  // Cvars with a bit of flags, sorted by name ignoring case; equal names keep list order.
  void SortedCVars(int flags, kyList<kyInternalCVar*>& out) const;
  static kyStr TypeText(const kyInternalCVar* cvar, bool rangeNewline);
  static kyStr DefaultText(const kyInternalCVar* cvar);

  bool initialized = false;
  kyList<kyInternalCVar*> cvars;
  kyHashIndex cvarHash{1024, 1024};
  int modifiedFlags = 0;
  kyDict exportDict;
};

extern kyCVarSystemLocal cvarSystemLocal;

// The console-variable record: one static kyCVar per setting, a typed handle that forwards to the
// live record the console-variable system keeps once the record is registered.
#pragma once

#include <atomic>
#include <cstdint>

class kyCmdArgs;

enum cvarFlags_t : int32_t {
  CVF_ALL = -1,
  CVF_BOOL = 0x1,
  CVF_INTEGER = 0x2,
  CVF_FLOAT = 0x4,
  CVF_SYSTEM = 0x8,
  CVF_RENDERER = 0x10,
  CVF_SOUND = 0x20,
  CVF_GUI = 0x40,
  CVF_GAME = 0x80,
  CVF_TOOL = 0x100,
  CVF_USERINFO = 0x200,
  CVF_SERVERINFO = 0x400,
  CVF_NETWORKSYNC = 0x800,
  CVF_STATIC = 0x1000,
  CVF_CHEAT = 0x2000,
  CVF_NOCHEAT = 0x4000,
  CVF_INIT = 0x8000,
  CVF_READONLY = 0x10000,
  CVF_ARCHIVE = 0x20000,
  CVF_LATCH = 0x40000,
  CVF_MODIFIED = 0x80000,
  CVF_PROFILE = 0x100000,
  CVF_DEVICELOCK = 0x200000,
  CVF_RL = 0x400000,
};

// Any of these bits keeps a cvar from counting as a cheat.
constexpr int32_t CVF_NONCHEAT_MASK = 0x3CE00;

typedef void (*argCompletionCallback_t)(const char* completion);
typedef void (*argCompletion_t)(const kyCmdArgs& args, argCompletionCallback_t callback);

// Told after every change of a cvar it is registered on; the registrant owns it.
class kyCVarCallback {
public:
  virtual void OnChanged() = 0;

protected:
  ~kyCVarCallback() = default;
};

class kyCVar {
public:
  kyCVar(const char* name, const char* value, int flags, const char* description, argCompletion_t completer = nullptr);
  kyCVar(const char* name, const char* value, int flags, const char* description, float minValue, float maxValue,
         argCompletion_t completer = nullptr);
  kyCVar(const char* name, const char* value, int flags, const char* description, const char** valueList,
         argCompletion_t completer = nullptr);
  virtual ~kyCVar() = default;

  const char* GetName() const { return record->name; }
  const char* GetDescription() const { return record->description; }
  int GetFlags() const { return record->flags; }
  const char* GetString() const { return record->value; }
  bool GetBool() const { return record->intValue.load(std::memory_order_relaxed) != 0; }
  int GetInteger() const { return record->intValue.load(std::memory_order_relaxed); }
  float GetFloat() const { return record->floatValue.load(std::memory_order_relaxed); }
  float GetMinValue() const { return record->minValue; }
  float GetMaxValue() const { return record->maxValue; }
  const char** GetValueList() const { return record->valueList; }
  argCompletion_t GetValueCompleter() const { return record->valueCompleter; }

  bool IsModified() const { return (record->flags & CVF_MODIFIED) != 0; }
  void SetModified() { record->flags |= CVF_MODIFIED; }
  void ClearModified() { record->flags &= ~CVF_MODIFIED; }

  // Forced changes: they bypass the read-only, start-up-only and latch guards.
  void SetString(const char* text) { record->InternalSetString(text, true, true); }
  void SetBool(bool v) { record->InternalSetBool(v, true, true); }
  void SetInteger(int v) { record->InternalSetInteger(v, true, true); }
  void SetFloat(float v) { record->InternalSetFloat(v, true, true); }

  virtual void RegisterCallback(kyCVarCallback*) {}
  virtual void UnregisterCallback(kyCVarCallback*) {}
  virtual void ApplyLatchedValue() {}
  virtual void InternalSetString(const char*, bool /*force*/, bool /*clearLatched*/) {}
  virtual void InternalSetBool(bool, bool, bool) {}
  virtual void InternalSetInteger(int, bool, bool) {}
  virtual void InternalSetFloat(float, bool, bool) {}
  virtual bool IsDefault() const { return false; }

  // Registers every record declared so far; later declarations register at once. The list stays
  // as it was handed over, so a module can find its records again before it is unloaded.
  static void RegisterStaticVars();

protected:
  kyCVar() = default;
  void Init(const char* name, const char* value, int flags, const char* description, float minValue, float maxValue,
            const char** valueList, argCompletion_t completer);

public:
  const char* name = nullptr;
  const char* value = nullptr;
  const char* description = nullptr;
  int32_t flags = 0;
  float minValue = 1.0f;
  float maxValue = -1.0f;
  const char** valueList = nullptr;
  argCompletion_t valueCompleter = nullptr;
  // The numeric views are read on the render thread and the async tic while the console sets
  // them on the main thread; the text stays main-thread only.
  std::atomic<int32_t> intValue{0};
  std::atomic<float> floatValue{0.0f};
  kyCVar* record = this;
  kyCVar* nextStatic = nullptr;

  static kyCVar* staticVars;
  // Set once the list has been handed to the console-variable system.
  static bool staticVarsHandedOver;
};

// Offers "<name> 0" and "<name> 1".
void CompleteBooleanValue(const kyCmdArgs& args, argCompletionCallback_t callback);

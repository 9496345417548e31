// Declaration and start-up hand-over of the static console-variable records.
#include "corelib/host/CVar.h"

#include <cstdio>

#include "corelib/host/CVarSystem.h"
#include "corelib/parse/CmdArgs.h"

// Collects the console variables constructed before the hand-over in a linked list and registers
// them in one pass; later ones register themselves on construction. The constructors all go
// through Init, where the hand-over flag decides the route. List head and flag have constant
// initial values, so constructors elsewhere can rely on them whatever the order of static
// initialization.
kyCVar* kyCVar::staticVars = nullptr;
bool kyCVar::staticVarsHandedOver = false;

kyCVar::kyCVar(const char* name, const char* value, int flags, const char* description, argCompletion_t completer) {
  // With no range given, the minimum 1 is passed above the maximum -1.
  Init(name, value, flags, description, 1.0f, -1.0f, nullptr, completer);
}

kyCVar::kyCVar(const char* name, const char* value, int flags, const char* description, float minValue, float maxValue,
               argCompletion_t completer) {
  Init(name, value, flags, description, minValue, maxValue, nullptr, completer);
}

kyCVar::kyCVar(const char* name, const char* value, int flags, const char* description, const char** valueList,
               argCompletion_t completer) {
  Init(name, value, flags, description, 1.0f, -1.0f, valueList, completer);
}

void kyCVar::Init(const char* name_, const char* value_, int flags_, const char* description_, float minValue_,
                  float maxValue_, const char** valueList_, argCompletion_t completer) {
  name = name_;
  value = value_;
  description = description_;
  flags = flags_ | CVF_STATIC;
  minValue = minValue_;
  maxValue = maxValue_;
  valueList = valueList_;
  valueCompleter = completer;
  if (!valueCompleter && (flags & CVF_BOOL)) {
    valueCompleter = CompleteBooleanValue;
  }
  intValue.store(0, std::memory_order_relaxed);
  floatValue.store(0.0f, std::memory_order_relaxed);
  record = this;
  // Stays last, so that Register receives a record with its fields filled in.
  if (staticVarsHandedOver) {
    cvarSystem->Register(this);
  } else {
    nextStatic = staticVars;
    staticVars = this;
  }
}

// Later calls do nothing. The list is last in, first out: A constructed before B is registered
// after it.
void kyCVar::RegisterStaticVars() {
  if (staticVarsHandedOver) {
    return;
  }
  for (kyCVar* cvar = staticVars; cvar; cvar = cvar->nextStatic) {
    cvarSystem->Register(cvar);
  }
  staticVarsHandedOver = true;
}

// Offers the name followed by 0 and then by 1. Both calls pass the same local buffer, so a
// callback must copy text it wants to keep.
void CompleteBooleanValue(const kyCmdArgs& args, argCompletionCallback_t callback) {
  const char* cvarName = args.Argc() > 0 ? args.Argv(0) : "";
  char text[1024];
  std::snprintf(text, sizeof(text), "%s 0", cvarName);
  callback(text);
  std::snprintf(text, sizeof(text), "%s 1", cvarName);
  callback(text);
}

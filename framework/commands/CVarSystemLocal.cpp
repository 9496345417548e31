// Live cvar records: registration of static declarations, value normalisation, the guarded set
// path and the set commands.
#include "framework/commands/CVarSystemLocal.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"

// Keeps one live record per cvar name and routes value changes through it. Declarations arrive
// through Register and console or code changes through SetByName, and both look the name up first
// and create a record only when there is none. Most changes then pass SetValueGuarded, which
// applies the multiplayer, read-only, init and latch rules, while NormalizeValue turns the text
// into its canonical form and refreshes the numeric views. Records live in the cvars list, which
// owns them, and cvarHash stores indices into that list, so the two must change together. The
// console handlers are static and work on this one instance.
kyCVarSystemLocal cvarSystemLocal;
kyCVarSystem* cvarSystem = &cvarSystemLocal;

// ---- kyInternalCVar ----

kyInternalCVar::kyInternalCVar(const kyCVar* d) : changeCallbacks(16) {
  nameText = d->name;
  descriptionText = d->description ? d->description : "";
  resetText = d->value ? d->value : "";
  valueText = resetText;
  latchedText = resetText;
  // The public pointers refer to the record's own strings. value has to be set again whenever
  // valueText changes, which NormalizeValue does.
  name = nameText.c_str();
  description = descriptionText.c_str();
  value = valueText.c_str();
  flags = d->flags | CVF_MODIFIED;
  minValue = d->minValue;
  maxValue = d->maxValue;
  valueCompleter = d->valueCompleter;
  // Must be null before the copy, because CopyValueList first frees whatever the pointer holds.
  valueList = nullptr;
  CopyValueList(d->valueList);
  record = this;
  // Needs the name, flags, range, value list and both texts in place, since it reads them to clamp
  // the value and to word its warnings.
  NormalizeValue();
  UpdateCheat();
}

kyInternalCVar::kyInternalCVar(const char* newName, const char* newValue, int newFlags) : changeCallbacks(16) {
  nameText = newName;
  descriptionText = "";
  resetText = newValue ? newValue : "";
  valueText = resetText;
  latchedText = resetText;
  name = nameText.c_str();
  description = descriptionText.c_str();
  value = valueText.c_str();
  // A cvar made by name is never static, whatever flags the caller passes. Restart_f relies on
  // this to tell which records it may delete.
  flags = (newFlags & ~CVF_STATIC) | CVF_MODIFIED;
  // A maximum below the minimum means that there is no range.
  minValue = 1.0f;
  maxValue = -1.0f;
  valueList = nullptr;
  valueCompleter = nullptr;
  record = this;
  NormalizeValue();
  UpdateCheat();
}

kyInternalCVar::~kyInternalCVar() { FreeValueList(); }

// Replaces the record's value list with a private copy; a null list leaves it without one. The old
// list is freed first, so the argument must not be the record's own valueList.
void kyInternalCVar::CopyValueList(const char** list) {
  FreeValueList();
  if (!list) {
    return;
  }
  int count = 0;
  size_t textBytes = 0;
  while (list[count]) {
    textBytes += strlen(list[count]) + 1;
    count++;
  }
  // One block: the pointer array, then the texts.
  size_t arrayBytes = static_cast<size_t>(count + 1) * sizeof(char*);
  // For {"a", "bc"} with 8-byte pointers this is 3 * 8 bytes for the array and 2 + 3 for the
  // texts, 29 in all. The array comes first so that its pointers are aligned.
  char* block = static_cast<char*>(malloc(arrayBytes + textBytes));
  const char** copy = reinterpret_cast<const char**>(block);
  char* text = block + arrayBytes;
  for (int i = 0; i < count; i++) {
    size_t n = strlen(list[i]) + 1;
    memcpy(text, list[i], n);
    copy[i] = text;
    text += n;
  }
  // Loops over the list stop at this null entry.
  copy[count] = nullptr;
  valueList = copy;
}

// The pointer array and the texts share one allocation, so a single free releases both. Clearing
// the pointer lets the next call free null, which does nothing.
void kyInternalCVar::FreeValueList() {
  free(const_cast<char**>(valueList));
  valueList = nullptr;
}

// Prints six decimals and trims the tail: 0.5 goes from "0.500000" to "0.5", and 2 from "2.000000"
// over "2." to "2". Anything that rounds to zero at six decimals loses its value. The callers' 64
// bytes hold the largest float, which has 39 digits before the point.
void kyInternalCVar::FloatText(float v, char* text, int size) {
  snprintf(text, static_cast<size_t>(size), "%f", static_cast<double>(v));
  // Zeros are trimmed only behind a decimal point; text without one, such as "inf", stays as it
  // is.
  if (strchr(text, '.')) {
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == '0') {
      text[--n] = '\0';
    }
    if (n > 0 && text[n - 1] == '.') {
      text[--n] = '\0';
    }
  }
}

// CVF_CHEAT is derived, not chosen: it is set exactly when no flag of CVF_NONCHEAT_MASK is
// present. Code that changes flags has to call this afterwards or the bit goes stale.
void kyInternalCVar::UpdateCheat() {
  if (flags & CVF_NONCHEAT_MASK) {
    flags &= ~CVF_CHEAT;
  } else {
    flags |= CVF_CHEAT;
  }
}

// CVF_STATIC is filtered out, so setting a cvar by name cannot make it look declared.
void kyInternalCVar::AddFlags(int newFlags) {
  flags |= newFlags & ~CVF_STATIC;
  UpdateCheat();
}

namespace {

// The integer view of a number: NaN reads as 0 and values past the int range as its nearest end,
// so no conversion is ever undefined.
int ClampedInt(double v) {
  if (std::isnan(v)) {
    return 0;
  }
  if (v <= static_cast<double>(INT_MIN)) {
    return INT_MIN;
  }
  // Compared as double because INT_MAX is exact there, whereas as float it rounds up to
  // 2147483648.
  if (v >= static_cast<double>(INT_MAX)) {
    return INT_MAX;
  }
  return static_cast<int>(v);
}

// NaN compares false on both sides and so counts as inside; callers test for NaN first.
bool OutsideIntRange(double v) { return v < static_cast<double>(INT_MIN) || v > static_cast<double>(INT_MAX); }

}  // namespace

// Rewrites valueText for the cvar's type, derives the int and float views from it and then runs
// the change callbacks. It is the common last step of each value change. It does not set
// CVF_MODIFIED, which is left to the callers, and it runs the callbacks even if the value came out
// the same.
void kyInternalCVar::NormalizeValue() {
  char text[64];
  // Worked out in full before either is stored, so no other thread sees a value before its clamp.
  int newInt = 0;
  float newFloat = 0.0f;
  if (flags & CVF_BOOL) {
    // Only a leading number counts: "5" becomes 1, while "true" reads as 0.
    newInt = strtol(valueText.c_str(), nullptr, 10) != 0 ? 1 : 0;
    newFloat = static_cast<float>(newInt);
    if (valueText != "0" && valueText != "1") {
      valueText = newInt ? "1" : "0";
    }
  } else if (flags & CVF_INTEGER) {
    const long parsed = strtol(valueText.c_str(), nullptr, 10);
    newInt = ClampedInt(static_cast<double>(parsed));
    // Both ends are permitted values. With a range of 0 to 8, "12" becomes 8 and the text is
    // rewritten to "8" without a warning.
    if (maxValue > minValue && (newInt < minValue || newInt > maxValue)) {
      newInt = ClampedInt(newInt < minValue ? minValue : maxValue);
      snprintf(text, sizeof(text), "%d", newInt);
      valueText = text;
    } else if (parsed != newInt) {
      // Happens where long is wider than int: "3000000000" becomes 2147483647. The new text goes
      // into the buffer first because the warning still prints the old valueText.
      snprintf(text, sizeof(text), "%d", newInt);
      common->Warning("CVar '%s': %s is out of range, set to %s", name, valueText.c_str(), text);
      valueText = text;
    } else if (!kyStr::IsNumeric(valueText.c_str()) || strchr(valueText.c_str(), '.')) {
      // Text such as "3.7" was read as 3, so it is rewritten to match the number.
      snprintf(text, sizeof(text), "%d", newInt);
      valueText = text;
    }
    newFloat = static_cast<float>(newInt);
  } else if (flags & CVF_FLOAT) {
    double parsed = strtod(valueText.c_str(), nullptr);
    if (std::isnan(parsed)) {
      // Not a number: the cvar keeps its default (or 0 when that is no number either).
      parsed = strtod(resetText.c_str(), nullptr);
      const char* fallback = std::isnan(parsed) ? "0" : resetText.c_str();
      common->Warning("CVar '%s': %s is not a number, set to %s", name, valueText.c_str(), fallback);
      if (std::isnan(parsed)) {
        parsed = 0.0;
      }
      valueText = fallback;
    }
    const bool ranged = maxValue > minValue;
    newFloat = static_cast<float>(parsed);
    // Infinity is caught here when there is a range and by the int-range test below when there is
    // none, so neither view keeps it.
    if (ranged && (newFloat < minValue || newFloat > maxValue)) {
      newFloat = newFloat < minValue ? minValue : maxValue;
      FloatText(newFloat, text, sizeof(text));
      valueText = text;
    } else if (!ranged && OutsideIntRange(parsed)) {
      // Without a range the int limits apply. "1e10" becomes INT_MAX, which as a float is
      // 2147483648, and that is the text stored.
      newFloat = static_cast<float>(parsed < 0 ? INT_MIN : INT_MAX);
      FloatText(newFloat, text, sizeof(text));
      common->Warning("CVar '%s': %s is out of range, set to %s", name, valueText.c_str(), text);
      valueText = text;
    } else if (!kyStr::IsNumeric(valueText.c_str())) {
      FloatText(newFloat, text, sizeof(text));
      valueText = text;
    }
    // Drops the fraction, so 2.9 has an integer view of 2.
    newInt = ClampedInt(newFloat);
  } else if (valueList && valueList[0]) {
    // Index 0 doubles as the fallback. With {"low", "high"}, "HIGH" is stored as "high" with
    // number 1, while an unknown text is stored as "low" with number 0.
    int index = 0;
    for (int i = 0; valueList[i]; i++) {
      if (strcasecmp(valueText.c_str(), valueList[i]) == 0) {
        index = i;
        break;
      }
    }
    valueText = valueList[index];
    newInt = index;
    newFloat = static_cast<float>(index);
  } else if (valueText.Length() < 32) {
    // A text cvar keeps its text whatever it holds; only its numeric views are kept in range.
    double parsed = strtod(valueText.c_str(), nullptr);
    if (std::isnan(parsed)) {
      parsed = 0.0;
    } else if (OutsideIntRange(parsed)) {
      parsed = parsed < 0 ? INT_MIN : INT_MAX;
    }
    newFloat = static_cast<float>(parsed);
    newInt = ClampedInt(newFloat);
  } else {
    // Texts of 32 characters or more are not parsed and read as 0.
    newFloat = 0.0f;
    newInt = 0;
  }
  // Relaxed stores give no order between the two, so a reader on another thread may see one view
  // new and the other still old.
  intValue.store(newInt, std::memory_order_relaxed);
  floatValue.store(newFloat, std::memory_order_relaxed);
  // Pointed at the text again before the callbacks run, so that they see the new text and numbers
  // together.
  value = valueText.c_str();
  for (int i = 0; i < changeCallbacks.Num(); i++) {
    changeCallbacks[i]->OnChanged();
  }
}

// The common path for a guarded change. The multiplayer rules come first, and force does not lift
// them; only fromServer does. After that force skips the read-only, init and latch rules. A
// refused change prints a message and returns, with no result for the caller to test.
void kyInternalCVar::SetValueGuarded(const char* text, bool force, bool clearLatched, bool fromServer) {
  if (!fromServer && gameSession && gameSession->IsMultiplayer()) {
    if ((flags & CVF_NETWORKSYNC) && asyncNetwork && asyncNetwork->IsClientActive()) {
      common->Printf("%s is a synced over the network and cannot be changed on a multiplayer client.\n", name);
      return;
    }
    if ((flags & CVF_CHEAT) && !cvarSystem->GetCVarBool("net_allowCheats")) {
      common->Printf("%s cannot be changed in multiplayer.\n", name);
      return;
    }
  }
  // A null text asks for the default.
  kyStr newText = text ? text : resetText.c_str();
  if (force) {
    latchedText = "";
  } else {
    // Cleared before the latch comparison below, which changes its outcome. With value "1" and "2"
    // waiting, setting "1" cancels the wait and returns; without clearLatched, "1" would be
    // latched in place of "2".
    if (clearLatched) {
      latchedText = "";
    }
    if (flags & CVF_READONLY) {
      common->Printf("%s is read only.\n", name);
      return;
    }
    if (flags & CVF_INIT) {
      common->Printf("%s is write protected.\n", name);
      return;
    }
    // The active value stays as it is. The new text waits in latchedText, not yet normalized,
    // until ApplyLatchedValue takes it over.
    if (flags & CVF_LATCH) {
      const kyStr& current = latchedText.Length() ? latchedText : valueText;
      if (newText == current) {
        return;
      }
      common->Printf("%s will be changed upon restarting.\n", name);
      latchedText = newText;
      flags |= CVF_MODIFIED;
      cvarSystem->SetModifiedFlags(flags);
      return;
    }
  }
  // Compares the raw text with the normalized one. A bool at "1" that is given "5" passes this
  // test, is normalized back to "1" and still counts as modified.
  if (newText == valueText) {
    return;
  }
  valueText = newText;
  NormalizeValue();
  flags |= CVF_MODIFIED;
  cvarSystem->SetModifiedFlags(flags);
}

void kyInternalCVar::InternalSetString(const char* text, bool force, bool clearLatched) {
  SetValueGuarded(text, force, clearLatched, false);
}

// Skips the multiplayer rules, so a client can take over values for synced cvars that it may not
// change itself.
void kyInternalCVar::InternalServerSetString(const char* text, bool force, bool clearLatched) {
  SetValueGuarded(text, force, clearLatched, true);
}

// Compares truth values, so setting true on an integer cvar at 5 leaves the 5 in place.
void kyInternalCVar::InternalSetBool(bool v, bool force, bool clearLatched) {
  if ((intValue.load(std::memory_order_relaxed) != 0) == v) {
    return;
  }
  SetValueGuarded(v ? "1" : "0", force, clearLatched, false);
}

void kyInternalCVar::InternalSetInteger(int v, bool force, bool clearLatched) {
  if (intValue.load(std::memory_order_relaxed) == v) {
    return;
  }
  char text[32];
  snprintf(text, sizeof(text), "%d", v);
  SetValueGuarded(text, force, clearLatched, false);
}

// The comparison is with the active value and exact. A different value is passed on as text with
// six decimals, so finer differences are lost.
void kyInternalCVar::InternalSetFloat(float v, bool force, bool clearLatched) {
  if (floatValue.load(std::memory_order_relaxed) == v) {
    return;
  }
  char text[64];
  FloatText(v, text, sizeof(text));
  SetValueGuarded(text, force, clearLatched, false);
}

// Runs at the end of UpdateFromDeclaration, so a waiting change takes effect when the cvar is
// registered again.
void kyInternalCVar::ApplyLatchedValue() {
  if (latchedText.Length()) {
    valueText = latchedText;
    latchedText = "";
    NormalizeValue();
  }
}

// Sets the value directly, without the checks of SetValueGuarded, and marks the cvar as modified
// even if it already held its default.
void kyInternalCVar::ResetToDefault() {
  valueText = resetText;
  NormalizeValue();
  flags |= CVF_MODIFIED;
  cvarSystem->SetModifiedFlags(flags);
}

// The bare pointer is kept and called on later changes, so a callback has to be unregistered
// before its object goes away.
void kyInternalCVar::RegisterCallback(kyCVarCallback* callback) { changeCallbacks.Append(callback); }

// Removes one entry per call; a callback registered twice has to be removed twice.
void kyInternalCVar::UnregisterCallback(kyCVarCallback* callback) {
  for (int i = 0; i < changeCallbacks.Num(); i++) {
    if (changeCallbacks[i] == callback) {
      changeCallbacks.RemoveIndex(i);
      return;
    }
  }
}

// Merges a declaration into a record that already exists, either because the name was set earlier
// or because it is declared more than once. The current value survives, while a static declaration
// brings the default, description, range and value list.
void kyInternalCVar::UpdateFromDeclaration(const kyCVar* d) {
  int declFlags = d->flags;
  const char* declValue = d->value ? d->value : "";
  if (declFlags & CVF_STATIC) {
    // Both sides are declarations, so differences are worth a warning. The comparisons must come
    // before the assignments below, which overwrite the old data; the later declaration wins.
    if (flags & CVF_STATIC) {
      if (strcasecmp(resetText.c_str(), declValue) != 0) {
        common->Warning("CVar '%s' declared multiple times with different initial value", name);
      }
      if ((flags & 0x7) != (declFlags & 0x7)) {
        common->Warning("CVar '%s' declared multiple times with different type", name);
      }
      if (!(minValue == d->minValue) || !(maxValue == d->maxValue)) {
        common->Warning("CVar '%s' declared multiple times with different minimum/maximum", name);
      }
    }
    resetText = declValue;
    descriptionText = d->description ? d->description : "";
    description = descriptionText.c_str();
    minValue = d->minValue;
    maxValue = d->maxValue;
    CopyValueList(d->valueList);
    // A completer that is already present is kept.
    if (!valueCompleter) {
      valueCompleter = d->valueCompleter;
    }
    // CVF_STATIC, CVF_CHEAT and CVF_MODIFIED are masked out because the record manages them itself
    // and they may differ without a conflict.
    if ((flags & CVF_STATIC) && ((flags ^ declFlags) & ~(CVF_STATIC | CVF_CHEAT | CVF_MODIFIED))) {
      common->Warning("CVar '%s' declared multiple times with different flags", name);
    }
    // A declaration with a non-cheat flag adds to the flags already there. One without replaces
    // them, keeping just CVF_MODIFIED, so an archive flag given on the console before the
    // declaration cannot lift the cheat status.
    if (declFlags & CVF_NONCHEAT_MASK) {
      flags |= declFlags;
      UpdateCheat();
    } else {
      flags = declFlags | CVF_CHEAT | (flags & CVF_MODIFIED);
    }
    // A value set before the declaration meets its type and range here: "12" under an integer
    // range of 0 to 8 becomes "8".
    NormalizeValue();
    cvarSystem->SetModifiedFlags(declFlags);
  } else {
    flags |= declFlags;
    UpdateCheat();
  }
  // After a static declaration the two texts are equal, so the warning can only come from a
  // non-static one, whose value fills the default only if that was empty.
  if (resetText.Length()) {
    if (declValue[0] && resetText != declValue) {
      common->Warning("cvar \"%s\" given initial values: \"%s\" and \"%s\"", name, resetText.c_str(), declValue);
    }
  } else {
    resetText = declValue;
  }
  ApplyLatchedValue();
}

// ---- kyCVarSystemLocal ----

void kyCVarSystemLocal::Init() {
  modifiedFlags = 0;
  // The command system must be available before this runs. The registered handlers are static
  // functions and reach the records through cvarSystemLocal.
  cmdSystem->AddCommand("set", SetNoFlags_f, CMDF_SYSTEM, "sets a cvar");
  cmdSystem->AddCommand("sets", SetS_f, CMDF_SYSTEM, "sets a cvar and flags it as server info");
  cmdSystem->AddCommand("setu", SetU_f, CMDF_SYSTEM, "sets a cvar and flags it as user info");
  cmdSystem->AddCommand("sett", SetT_f, CMDF_SYSTEM, "sets a cvar and flags it as tool");
  cmdSystem->AddCommand("seta", SetA_f, CMDF_SYSTEM, "sets a cvar and flags it as archive");
  cmdSystem->AddCommand("setp", SetP_f, CMDF_SYSTEM, "sets a cvar and flags it as archive and profile");
  cmdSystem->AddCommand("reset", Reset_f, CMDF_SYSTEM, "resets a cvar");
  cmdSystem->AddCommand("toggle", Toggle_f, CMDF_SYSTEM, "toggles a cvar");
  cmdSystem->AddCommand("cycle", Cycle_f, CMDF_SYSTEM, "cycles a cvar");
  cmdSystem->AddCommand("cvarAdd", CvarAdd_f, CMDF_SYSTEM, "adds a value to a cvar");
  cmdSystem->AddCommand("cvarMultiply", CvarMultiply_f, CMDF_SYSTEM, "multiplies a value to a cvar");
  cmdSystem->AddCommand("listCVars", List_f, CMDF_SYSTEM, "lists cvars");
  cmdSystem->AddCommand("htmlCVars", Html_f, CMDF_SYSTEM, "write out the cvars to cvars.html");
  cmdSystem->AddCommand("wikiCVars", Wiki_f, CMDF_SYSTEM,
                        "write out the cvars to cvars.txt, suitable for pasting into wiki");
  cmdSystem->AddCommand("cvar_restart", Restart_f, CMDF_SYSTEM, "restart the cvar system");
  cmdSystem->AddCommand("dumpCVars", Dump_f, CMDF_SYSTEM, "writes out all cvars to base/cvars_<date/time>.txt");
  initialized = true;
}

// Deletes the records that the list owns. Registered declarations still point at them through
// their record field, so none may be used until it has been registered again.
void kyCVarSystemLocal::Shutdown() {
  for (int i = 0; i < cvars.Num(); i++) {
    delete cvars[i];
  }
  cvars.Clear();
  cvarHash.Free();
  exportDict.Clear();
  initialized = false;
}

// Hashes a name into 0 to 1023 with letters folded to lower case. "ab" and "AB" both give 119 * 97
// + 120 * 98 = 23303, which is bucket 775. The folding has to agree with the strcasecmp in
// FindInternal, or names that differ in case would land in different buckets.
int kyCVarSystemLocal::NameKey(const char* name) {
  int key = 0;
  for (int i = 0; name[i]; i++) {
    signed char c = static_cast<signed char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<signed char>(c + ('a' - 'A'));
    }
    key += (i + 119) * c;
  }
  return key & 1023;
}

kyInternalCVar* kyCVarSystemLocal::FindInternal(const char* name) const {
  if (!name) {
    return nullptr;
  }
  // Different names can share a bucket, so each candidate on the chain is compared in full.
  for (int i = cvarHash.First(NameKey(name)); i != -1; i = cvarHash.Next(i)) {
    if (strcasecmp(cvars[i]->name, name) == 0) {
      return cvars[i];
    }
  }
  return nullptr;
}

// Takes ownership of the record. Duplicates are not checked, so callers look the name up first.
void kyCVarSystemLocal::Add(kyInternalCVar* cvar) {
  int index = cvars.Append(cvar);
  cvarHash.Add(NameKey(cvar->name), index);
}

kyCVar* kyCVarSystemLocal::Find(const char* name) { return FindInternal(name); }

void kyCVarSystemLocal::Register(kyCVar* cvar) {
  cvar->record = cvar;
  kyInternalCVar* internal = FindInternal(cvar->name);
  if (internal) {
    internal->UpdateFromDeclaration(cvar);
  } else {
    internal = new kyInternalCVar(cvar);
    Add(internal);
  }
  // From here on the declaration refers to the live record, which may be shared with other
  // declarations of the same name.
  cvar->record = internal;
}

// Sets an existing cvar or creates one with the given flags. The flags are added even if the value
// itself was refused, and force and clearLatched matter only for an existing record.
void kyCVarSystemLocal::SetByName(const char* name, const char* value, int flags, bool force, bool clearLatched) {
  if (!name || !name[0]) {
    common->Printf("Cannot have a CVar with a blank name!\n");
    return;
  }
  kyInternalCVar* internal = FindInternal(name);
  if (internal) {
    internal->InternalSetString(value, force, clearLatched);
    // AddFlags clears CVF_CHEAT once a non-cheat flag arrives, so an unforced set drops those
    // flags first. Otherwise "seta" on a cheat cvar would end its protection.
    if (!force && (internal->flags & CVF_CHEAT)) {
      flags &= ~CVF_NONCHEAT_MASK;
    }
    internal->AddFlags(flags);
    return;
  }
  internal = new kyInternalCVar(name, value, flags);
  Add(internal);
}

// The setters used from code force the change past the read-only, init and latch rules, but the
// multiplayer rules still apply.
void kyCVarSystemLocal::SetCVarString(const char* name, const char* value, int flags) {
  SetByName(name, value, flags, true, true);
}

void kyCVarSystemLocal::SetCVarBool(const char* name, bool value, int flags) {
  SetByName(name, value ? "1" : "0", flags, true, true);
}

void kyCVarSystemLocal::SetCVarInteger(const char* name, int value, int flags) {
  char text[32];
  snprintf(text, sizeof(text), "%d", value);
  SetByName(name, text, flags, true, true);
}

void kyCVarSystemLocal::SetCVarFloat(const char* name, float value, int flags) {
  char text[64];
  kyInternalCVar::FloatText(value, text, sizeof(text));
  SetByName(name, text, flags, true, true);
}

// The pointer refers to the record's current text and must not be kept across a change of the
// cvar. An unknown name gives an empty text.
const char* kyCVarSystemLocal::GetCVarString(const char* name) const {
  kyInternalCVar* internal = FindInternal(name);
  return internal ? internal->value : "";
}

bool kyCVarSystemLocal::GetCVarBool(const char* name) const {
  kyInternalCVar* internal = FindInternal(name);
  return internal ? internal->GetBool() : false;
}

int kyCVarSystemLocal::GetCVarInteger(const char* name) const {
  kyInternalCVar* internal = FindInternal(name);
  return internal ? internal->GetInteger() : 0;
}

float kyCVarSystemLocal::GetCVarFloat(const char* name) const {
  kyInternalCVar* internal = FindInternal(name);
  return internal ? internal->GetFloat() : 0.0f;
}

// Handles a console line whose first word is a cvar name: alone it prints the cvar, with arguments
// it sets it. False means that the word is no cvar, so the caller can treat the line otherwise.
bool kyCVarSystemLocal::Command(const kyCmdArgs& args) {
  kyInternalCVar* internal = FindInternal(args.Argv(0));
  if (!internal) {
    return false;
  }
  if (args.Argc() == 1) {
    common->Printf("\"%s\" is:\"%s\"^7 default:\"%s\"\n", internal->name, internal->value, internal->GetReset());
    if ((internal->flags & CVF_LATCH) && internal->GetLatched()[0]) {
      common->Printf("^3latched: \"%s\"\n", internal->GetLatched());
    }
    if (internal->description && internal->description[0]) {
      common->Printf("^7%s\n", internal->description);
    }
    return true;
  }
  // Unlike the set commands, this keeps a latched text, so the new value is compared with the one
  // that is waiting.
  internal->SetValueGuarded(args.JoinArgs(1, -1, false), false, false, false);
  return true;
}

void kyCVarSystemLocal::ResetFlaggedVariables(int flags, int exceptFlags) {
  for (int i = 0; i < cvars.Num(); i++) {
    kyInternalCVar* cvar = cvars[i];
    if ((cvar->flags & flags) && !(cvar->flags & exceptFlags)) {
      // Null selects the default. The two last arguments clear a latched text and skip the
      // multiplayer rules, and force skips the others.
      cvar->SetValueGuarded(nullptr, true, true, true);
    }
  }
}

void kyCVarSystemLocal::Set_f(const kyCmdArgs& args, int flags) {
  const char* name = args.Argc() > 1 ? args.Argv(1) : "";
  // Further words are joined into one value, and a missing value sets an empty text.
  kyStr value = args.Argc() > 2 ? args.JoinArgs(2, -1, false) : "";
  cvarSystemLocal.SetByName(name, value.c_str(), flags, false, true);
}

void kyCVarSystemLocal::SetNoFlags_f(const kyCmdArgs& args) { Set_f(args, 0); }
void kyCVarSystemLocal::SetA_f(const kyCmdArgs& args) { Set_f(args, CVF_ARCHIVE); }
// The server info and user info forms archive the cvar as well.
void kyCVarSystemLocal::SetS_f(const kyCmdArgs& args) { Set_f(args, CVF_SERVERINFO | CVF_ARCHIVE); }
void kyCVarSystemLocal::SetU_f(const kyCmdArgs& args) { Set_f(args, CVF_USERINFO | CVF_ARCHIVE); }
void kyCVarSystemLocal::SetT_f(const kyCmdArgs& args) { Set_f(args, CVF_TOOL); }
void kyCVarSystemLocal::SetP_f(const kyCmdArgs& args) { Set_f(args, CVF_ARCHIVE | CVF_PROFILE); }

void kyCVarSystemLocal::Reset_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("usage: reset <variable>\n");
    return;
  }
  kyInternalCVar* internal = cvarSystemLocal.FindInternal(args.Argv(1));
  if (internal) {
    internal->ResetToDefault();
  }
}

void kyCVarSystemLocal::CommandCompletion(argCompletionCallback_t callback) {
  for (int i = 0; i < cvars.Num(); i++) {
    callback(cvars[i]->name);
  }
}

void kyCVarSystemLocal::ArgCompletion(const char* line, argCompletionCallback_t callback) {
  // A null line is treated as empty. The first word selects the cvar, and only its own completer
  // is run.
  kyCmdArgs args(line ? line : "", true);
  for (int i = 0; i < cvars.Num(); i++) {
    if (cvars[i]->valueCompleter && strcasecmp(args.Argv(0), cvars[i]->name) == 0) {
      cvars[i]->valueCompleter(args, callback);
      return;
    }
  }
}

// Once the pointer is cleared, a later static declaration can supply its own completer, since
// UpdateFromDeclaration fills only an empty one.
void kyCVarSystemLocal::RemoveFlaggedAutoCompletion(int flags) {
  for (int i = 0; i < cvars.Num(); i++) {
    if (cvars[i]->flags & flags) {
      cvars[i]->valueCompleter = nullptr;
    }
  }
}

// A written line reads back as one set command only when the name is one plain token and the
// value cannot close its quotes or end the line early.
static bool SafeToWrite(const char* name, const char* value) {
  if (!name[0]) {
    return false;
  }
  // Read as unsigned so that bytes above 127 do not turn negative and count as control characters.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; p++) {
    if (*p <= ' ' || *p == '"' || *p == ';' || *p == '$' || *p == '/' ) {
      return false;
    }
  }
  for (const char* p = value; *p; p++) {
    if (*p == '"' || *p == '\n' || *p == '\r') {
      return false;
    }
  }
  return true;
}

// Appends one line per flagged cvar, such as seta name "3", and leaves what out already holds. A
// cvar that cannot be written is skipped with a warning and the others still follow.
void kyCVarSystemLocal::WriteFlaggedVariables(int flags, const char* setCommand, kyStr& out) const {
  for (int i = 0; i < cvars.Num(); i++) {
    const kyInternalCVar* cvar = cvars[i];
    if (!(cvar->flags & flags)) {
      continue;
    }
    // A latched text goes out in place of the active value, so a change that waits for a restart
    // is not lost.
    const char* text = cvar->GetLatched()[0] ? cvar->GetLatched() : cvar->value;
    if (!SafeToWrite(cvar->name, text)) {
      common->Warning("cvar '%s' not written: its name or value holds a quote, a separator or a line break",
                      cvar->name);
      continue;
    }
    out += setCommand;
    out += " ";
    out += cvar->name;
    out += " \"";
    out += text;
    out += "\"\n";
  }
}

void kyCVarSystemLocal::WriteFlaggedVariables(int flags, const char* setCommand, kyFile* f) const {
  kyStr text;
  WriteFlaggedVariables(flags, setCommand, text);
  if (f) {
    f->Write(text.c_str(), text.Length());
  }
}

// Copies the active values, not the latched ones; the cvars themselves stay. The result is a
// shared member that the next call clears, so callers must finish with it or copy it before then.
const kyDict* kyCVarSystemLocal::MoveCVarsToDict(int flags) {
  exportDict.Clear();
  for (int i = 0; i < cvars.Num(); i++) {
    if (cvars[i]->flags & flags) {
      exportDict.Set(cvars[i]->name, cvars[i]->value);
    }
  }
  return &exportDict;
}

void kyCVarSystemLocal::SetCVarsFromDict(const kyDict& dict) {
  for (int i = 0; i < dict.GetNumKeyVals(); i++) {
    const kyKeyValue* kv = dict.GetKeyVal(i);
    kyInternalCVar* internal = FindInternal(kv->GetKey().c_str());
    // Keys without a cvar are ignored; no record is created for them.
    if (internal) {
      internal->InternalServerSetString(kv->GetValue().c_str(), true, true);
    }
  }
}

void kyCVarSystemLocal::Toggle_f(const kyCmdArgs& args) {
  int argc = args.Argc();
  if (argc < 2) {
    common->Printf(
        "usage:\n   toggle <variable>  - toggles between 0 and 1\n   toggle <variable> <value> - toggles between 0 "
        "and <value>\n   toggle <variable> [string 1] [string 2]...[string n] - cycles through all strings\n");
    return;
  }
  kyInternalCVar* cvar = cvarSystemLocal.FindInternal(args.Argv(1));
  if (!cvar) {
    common->Warning("Toggle_f: cvar \"%s\" not found", args.Argv(1));
    return;
  }
  if (argc <= 3) {
    float target = argc == 3 ? static_cast<float>(strtod(args.Argv(2), nullptr)) : 1.0f;
    float current = cvar->GetFloat();
    // With target 5, a value of 0 becomes 5 and any other value becomes 0.
    float next = (current == 0.0f) ? target : 0.0f;  // a NaN view compares unequal and gives 0
    common->Printf("set %s = %f\n", args.Argv(1), static_cast<double>(next));
    char text[64];
    kyInternalCVar::FloatText(next, text, sizeof(text));
    cvar->SetValueGuarded(text, false, false, false);
    return;
  }
  int count = argc - 2;
  int found = -1;
  for (int i = 0; i < count; i++) {
    if (strcasecmp(cvar->value, args.Argv(2 + i)) == 0) {
      found = i;
      break;
    }
  }
  // The strings start at argument 2. For a, b and c, a current "b" has index 1 and moves to
  // argument 4, "c"; the last string and an unlisted value both go to the first.
  const char* next = (found < 0 || found == count - 1) ? args.Argv(2) : args.Argv(2 + found + 1);
  kyStr nextText = next;
  common->Printf("set %s = %s\n", args.Argv(1), nextText.c_str());
  cvar->SetValueGuarded(nextText.c_str(), false, false, false);
}

void kyCVarSystemLocal::Cycle_f(const kyCmdArgs& args) {
  int argc = args.Argc();
  if (argc < 4 || argc > 5) {
    common->Printf("usage: cycle <variable> <start> <end> [step]\n");
    return;
  }
  kyInternalCVar* cvar = cvarSystemLocal.FindInternal(args.Argv(1));
  if (!cvar) {
    common->Warning("Cycle_f: cvar \"%s\" not found", args.Argv(1));
    return;
  }
  float cur = cvar->GetFloat();
  float start = static_cast<float>(strtod(args.Argv(2), nullptr));
  float end = static_cast<float>(strtod(args.Argv(3), nullptr));
  float step = argc == 5 ? std::fabs(static_cast<float>(strtod(args.Argv(4), nullptr))) : 1.0f;
  // A step wider than the whole span falls back to 1.
  if (step > std::fabs(end - start)) {
    step = 1.0f;
  }
  float next;
  if (start <= end) {
    next = cur + step;
    if (next > end) {
      // Wraps with the move from end to start counted as one unit. For 0 to 5, value 5 with step 1
      // gives 0 + (1 - 1) = 0, and with step 2 gives 0 + (2 - 1) = 1.
      next = start + (step - (end - cur + 1.0f));
    }
  } else {
    next = cur - step;
    if (next < end) {
      // The same wrap downwards: from 5 to 0, value 0 with step 2 gives 5 - (2 - 1) = 4.
      next = start - (step - (cur - end + 1.0f));
    }
  }
  common->Printf("set %s = %f\n", args.Argv(1), static_cast<double>(next));
  char text[64];
  kyInternalCVar::FloatText(next, text, sizeof(text));
  cvar->SetValueGuarded(text, false, false, false);
}

void kyCVarSystemLocal::CvarAdd_f(const kyCmdArgs& args) {
  kyInternalCVar* cvar = cvarSystemLocal.FindInternal(args.Argv(1));
  if (!cvar) {
    common->Warning("CvarAdd_f: cvar \"%s\" not found", args.Argv(1));
    return;
  }
  float operand = static_cast<float>(strtod(args.JoinArgs(2, -1, false), nullptr));
  // The sum is still normalized: adding 5 to 6 under an integer range of 0 to 8 ends at 8. An
  // operand that is no number reads as 0 and leaves the value alone.
  cvar->InternalSetFloat(cvar->GetFloat() + operand, true, true);
}

void kyCVarSystemLocal::CvarMultiply_f(const kyCmdArgs& args) {
  kyInternalCVar* cvar = cvarSystemLocal.FindInternal(args.Argv(1));
  if (!cvar) {
    common->Warning("CvarMultiply_f: cvar \"%s\" not found", args.Argv(1));
    return;
  }
  float operand = static_cast<float>(strtod(args.JoinArgs(2, -1, false), nullptr));
  // An operand that is no number reads as 0 here too, so the result is 0. On an integer cvar 3 *
  // 1.5 is passed as "4.5" and stored as 4.
  cvar->InternalSetFloat(cvar->GetFloat() * operand, true, true);
}

void kyCVarSystemLocal::Restart_f(const kyCmdArgs&) {
  kyCVarSystemLocal& sys = cvarSystemLocal;
  bool removed = false;
  // The index advances only for records that stay; after a removal the next record has moved into
  // the same slot.
  for (int i = 0; i < sys.cvars.Num();) {
    kyInternalCVar* cvar = sys.cvars[i];
    if (cvar->flags & (CVF_INIT | CVF_READONLY)) {
      i++;
      continue;
    }
    // Declared cvars are reset, not deleted, because their declarations hold a pointer to the
    // record.
    if (cvar->flags & CVF_STATIC) {
      cvar->ResetToDefault();
      i++;
      continue;
    }
    delete cvar;
    sys.cvars.RemoveIndex(i);
    removed = true;
  }
  if (removed) {
    // Indices moved down; the index is rebuilt from the list.
    sys.cvarHash.Free();
    for (int i = 0; i < sys.cvars.Num(); i++) {
      sys.cvarHash.Add(NameKey(sys.cvars[i]->name), i);
    }
  }
}

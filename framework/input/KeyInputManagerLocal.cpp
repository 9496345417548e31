// The key input manager: registered keys, binding contexts with modifier bindings, the binding
// console commands and the bindings file form.
#include "framework/input/KeyInputManagerLocal.h"

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonLocal.h"
#include "framework/game/Game.h"
#include "framework/input/KeyCodes.h"
#include "framework/input/UsercmdGen.h"

// Keeps every registered key in one list and the binding contexts in another, both file-wide and
// found by case-insensitive name through a hash index. A key's number is its position in the list,
// and bindings refer to keys by that number. Each context maps a key number to a main command plus
// a few commands chosen by a held modifier, so a press is resolved from key to context record to
// effective command. The game module, when loaded, classifies each command as its text is set, and
// ReclassifyBindings repeats this for bindings made earlier. Init must run first, because it
// registers the keys that binding by name needs; Shutdown frees keys and contexts.
static constexpr int MAX_MODIFIERS = 8;

// What one key runs in one context. The main command may be empty while modifier entries remain,
// so the existence of a record does not mean that the key is bound.
struct zuKeyBinding {
  int keyNumber = -1;
  zuBoundCommand main;
  int numModifiers = 0;
  // Only the first numModifiers entries are in use. They stay in the order they were added, which
  // decides both which one wins when several modifiers are held and which one gives way when the
  // array is full. An entry in use has a non-empty command, because SetBinding turns an empty text
  // into a removal.
  struct modifier_t {
    int keyNumber = -1;
    zuBoundCommand bound;
  } modifiers[MAX_MODIFIERS];
};

// Owns its records by pointer, so growth of the list does not move a record. The hash index stores
// list positions; no single record is ever taken out of the list, which keeps those positions
// valid until Clear empties both together.
class zuBindContext {
public:
  kyStr name;
  kyList<zuKeyBinding*> bindings{16};  // in the order each key was first bound
  kyHashIndex bindingHash{1024, 1024};

  ~zuBindContext() { Clear(); }
  zuKeyBinding* Find(int keyNumber) const {
    // Different key numbers can share a hash chain, so the number is compared for each candidate.
    for (int i = bindingHash.First(keyNumber); i != -1; i = bindingHash.Next(i)) {
      if (bindings[i]->keyNumber == keyNumber) {
        return bindings[i];
      }
    }
    return nullptr;
  }
  // The new record starts with an empty main command and no modifiers, so until the caller fills
  // it the key still counts as unbound.
  zuKeyBinding* FindOrCreate(int keyNumber) {
    if (zuKeyBinding* b = Find(keyNumber)) {
      return b;
    }
    zuKeyBinding* b = new zuKeyBinding;
    b->keyNumber = keyNumber;
    // Append gives the position of the new record, and that position is what the index stores
    // under the key number.
    bindingHash.Add(keyNumber, bindings.Append(b));
    return b;
  }
  // The list and the index must be emptied together: a position left in the index would make Find
  // read beyond the list. The context itself stays usable, so pointers to it survive "unbindall".
  void Clear() {
    for (zuKeyBinding* b : bindings) {
      delete b;
    }
    bindings.Clear();
    bindingHash.Clear(1024, 1024);
  }
};

zuKeyInputManagerLocal keyInputManagerLocal;
zuKeyInputManager* keyInputManager = &keyInputManagerLocal;

// Owns the keys. Keys are only appended until Shutdown, so a key's position, which is also its
// number, does not change while bindings refer to it.
static kyList<zuKey*> keys{16};
static kyHashIndex keyHash{1024, 1024};
// Owns the contexts. The first one serves as the fallback in FindBindContext, and Init creates
// "default" for that role.
static kyList<zuBindContext*> contexts{16};
static kyHashIndex contextHash{1024, 1024};
static bool overstrikeMode = false;

static kyGame* LoadedGame() { return commonLocal.Game(); }

// Must run after every change of the command text, since kind and button index are derived from
// it. Without a game the command counts as a console command and the button index is left alone;
// ReclassifyBindings settles both once a game is there.
static void Classify(zuBoundCommand& bound) {
  if (kyGame* game = LoadedGame()) {
    // Both locals start with usable values, so an answer the game leaves untouched means a console
    // command with the earlier button index.
    int kind = zuBoundCommand::CONSOLE_COMMAND;
    int button = bound.buttonIndex;
    game->ClassifyBoundCommand(bound.command.c_str(), kind, button);
    bound.kind = kind;
    bound.buttonIndex = button;
  } else {
    bound.kind = zuBoundCommand::CONSOLE_COMMAND;
  }
}

// A number without a key, such as the -1 of an unused modifier entry, counts as not held.
static bool KeyNumberDown(int number) {
  zuKey* key = zuKeyInputManagerLocal::GetKeyByNumber(number);
  return key && key->down;
}

// ---------------------------------------------------------------------------------------------
// Keys

int zuKeyInputManagerLocal::RegisterKey(const char* name, const char* locKey, const wchar_t* displayName) {
  int hash = kyStr::HashNoCase(name);
  for (int i = keyHash.First(hash); i != -1; i = keyHash.Next(i)) {
    if (kyStr::CompareNoCase(keys[i]->name.c_str(), name) == 0) {
      return i;
    }
  }
  zuKey* key = new zuKey;
  key->name = name;
  key->locKey = locKey ? locKey : "";
  key->displayName = displayName ? displayName : L"";
  key->number = keys.Append(key);
  keyHash.Add(hash, key->number);
  return key->number;
}

zuKey* zuKeyInputManagerLocal::GetKeyByNumber(int number) {
  return (number >= 0 && number < keys.Num()) ? keys[number] : nullptr;
}

int zuKeyInputManagerLocal::NumKeys() { return keys.Num(); }

int Key_RegisterKey(const char* name, const char* locKey, const wchar_t* displayName) {
  return zuKeyInputManagerLocal::RegisterKey(name, locKey, displayName);
}

zuKey* Key_GetKeyByNumber(int number) { return zuKeyInputManagerLocal::GetKeyByNumber(number); }

zuKey* zuKeyInputManagerLocal::GetKeyForName(const char* name) {
  if (!name) {
    return nullptr;
  }
  int hash = kyStr::HashNoCase(name);
  for (int i = keyHash.First(hash); i != -1; i = keyHash.Next(i)) {
    if (kyStr::CompareNoCase(keys[i]->name.c_str(), name) == 0) {
      return keys[i];
    }
  }
  return nullptr;
}

bool zuKeyInputManagerLocal::IsKeyDown(const zuKey* key) { return key && key->down; }

bool zuKeyInputManagerLocal::IsKeyCodeDown(int keyCode) {
  // Code -1 is K_NONE, and 0 is treated as no key as well, so neither reaches the code table.
  if (keyCode == -1 || keyCode == 0) {
    return false;
  }
  zuKey* key = Sys_GetKeyForKeyCode(keyCode);
  return key && key->down;
}

bool zuKeyInputManagerLocal::AnyKeyDown() {
  for (zuKey* key : keys) {
    if (key->down) {
      return true;
    }
  }
  return false;
}

bool zuKeyInputManagerLocal::IsCtrlDown() {
  return keyInputManagerLocal.IsKeyCodeDown(K_CTRL) || keyInputManagerLocal.IsKeyCodeDown(K_RIGHTCTRL);
}
bool zuKeyInputManagerLocal::IsShiftDown() {
  return keyInputManagerLocal.IsKeyCodeDown(K_SHIFT) || keyInputManagerLocal.IsKeyCodeDown(K_RIGHTSHIFT);
}
bool zuKeyInputManagerLocal::IsAltDown() {
  return keyInputManagerLocal.IsKeyCodeDown(K_ALT) || keyInputManagerLocal.IsKeyCodeDown(K_RIGHTALT);
}

// For keys and buttons evValue2 carries the down state in its lowest bit. The down flag is cleared
// first, so it is false whenever the result is null.
zuKey* zuKeyInputManagerLocal::GetKeyForEvent(const sysEvent_t& event, bool& down) {
  down = false;
  zuKey* key = nullptr;
  switch (event.evType) {
    case SE_KEY:
      key = Sys_GetKeyForKeyCode(event.evValue);
      break;
    case SE_MOUSE_BUTTON:
      key = Sys_GetKeyForMouseCode(event.evValue);
      break;
    case SE_CONTROLLER_BUTTON: {
      // The bits above the down bit hold the device hash. Shifting as unsigned brings in a zero at
      // the top instead of copying the sign: an evValue2 of 7 gives hash 3 and down, 6 gives hash
      // 3 and up.
      int hash = static_cast<int>(static_cast<uint32_t>(event.evValue2) >> 1);
      // An unmapped button or unknown controller yields -1, which GetKeyByNumber turns into null.
      key = GetKeyByNumber(Sys_ControllerKeyNumber(hash, event.evValue));
      break;
    }
    default:
      return nullptr;
  }
  if (key) {
    down = (event.evValue2 & 1) != 0;
  }
  return key;
}

bool zuKeyInputManagerLocal::ProcessUsercmdEvent(const sysEvent_t& event) { return usercmdGen->ProcessEvent(event); }

// Setting a key down only records the state. A release also ends what the press activated, using
// the command remembered in the key and not a new lookup, so letting go of the modifier first
// still releases the right button.
void zuKeyInputManagerLocal::SetKeyDown(zuKey* key, bool down) {
  if (!key) {
    return;
  }
  key->down = down;
  if (!down && key->active) {
    usercmdGen->ButtonEvent(key->active, false);
    // Forgotten after the release is sent, so a second release of the same key sends nothing.
    key->active = nullptr;
  }
}

// Goes through SetKeyDown so that active buttons get their release event before the command
// generator is cleared.
void zuKeyInputManagerLocal::ReleaseAllKeys() {
  for (zuKey* key : keys) {
    SetKeyDown(key, false);
  }
  usercmdGen->Clear();
}

bool zuKeyInputManagerLocal::GetOverstrikeMode() { return overstrikeMode; }
void zuKeyInputManagerLocal::SetOverstrikeMode(bool on) { overstrikeMode = on; }

// ---------------------------------------------------------------------------------------------
// Contexts

// Names hash and compare without regard to case, so "Menu" and "menu" are one context.
static zuBindContext* LookupContext(const char* name) {
  int hash = kyStr::HashNoCase(name);
  for (int i = contextHash.First(hash); i != -1; i = contextHash.Next(i)) {
    if (kyStr::CompareNoCase(contexts[i]->name.c_str(), name) == 0) {
      return contexts[i];
    }
  }
  return nullptr;
}

// Never gives null, and null counts as the empty name. The result stays valid until Shutdown,
// since contexts are not deleted before then.
zuBindContext* zuKeyInputManagerLocal::GetBindContext(const char* name) {
  if (!name) {
    name = "";
  }
  if (zuBindContext* c = LookupContext(name)) {
    return c;
  }
  zuBindContext* c = new zuBindContext;
  c->name = name;
  contextHash.Add(kyStr::HashNoCase(name), contexts.Append(c));
  return c;
}

// Unlike GetBindContext this does not create a context for an unknown name. A null, empty or
// unknown name gives the first context, and "default" is created only when there is no context at
// all.
zuBindContext* zuKeyInputManagerLocal::FindBindContext(const char* name) {
  zuBindContext* c = (name && *name) ? LookupContext(name) : nullptr;
  if (!c) {
    c = contexts.Num() > 0 ? contexts[0] : keyInputManagerLocal.GetBindContext("default");
  }
  return c;
}

const char* zuKeyInputManagerLocal::BindContextName(const zuBindContext* context) {
  return context ? context->name.c_str() : "";
}

// ---------------------------------------------------------------------------------------------
// Bindings

zuBoundCommand* zuKeyInputManagerLocal::GetEffectiveBinding(zuBindContext* context, int keyNumber) {
  if (!context) {
    return nullptr;
  }
  zuKeyBinding* b = context->Find(keyNumber);
  if (!b) {
    return nullptr;
  }
  zuBoundCommand* bound = &b->main;
  for (int i = 0; i < b->numModifiers; i++) {
    if (KeyNumberDown(b->modifiers[i].keyNumber)) {
      bound = &b->modifiers[i].bound;
      break;
    }
  }
  // An emptied main command is reported as no binding, so callers need not test the text again.
  return bound->command.IsEmpty() ? nullptr : bound;
}

zuBoundCommand* zuKeyInputManagerLocal::GetBindingRecord(zuBindContext* context, zuKey* key) {
  return key ? GetEffectiveBinding(context, key->number) : nullptr;
}

// Expects a non-empty text; SetBinding sends empty ones to RemoveBound. A modifier number of -1
// selects the main command.
static void SetBound(zuBindContext* context, int keyNumber, int modifierNumber, const char* text) {
  zuKeyBinding* b = context->FindOrCreate(keyNumber);
  zuBoundCommand* bound = nullptr;
  if (modifierNumber == -1) {
    bound = &b->main;
  } else {
    for (int i = 0; i < b->numModifiers; i++) {
      if (b->modifiers[i].keyNumber == modifierNumber) {
        bound = &b->modifiers[i].bound;
        break;
      }
    }
    if (!bound) {
      // With all 8 entries taken, entries 1 to 7 move to 0 to 6 and the count drops to 7, so the
      // new binding goes into slot 7 and the count is 8 again.
      if (b->numModifiers == MAX_MODIFIERS) {
        // The oldest modifier binding gives way.
        for (int i = 1; i < MAX_MODIFIERS; i++) {
          b->modifiers[i - 1] = b->modifiers[i];
        }
        b->numModifiers--;
      }
      zuKeyBinding::modifier_t& m = b->modifiers[b->numModifiers++];
      m.keyNumber = modifierNumber;
      // After the shift above, this slot still holds a copy of the entry that moved down.
      // Resetting it keeps the old button index from reaching Classify.
      m.bound = zuBoundCommand();
      bound = &m.bound;
    }
  }
  bound->command = text;
  Classify(*bound);
  // Marks the settings as changed, so that the new binding is kept for the next start in the same
  // way as a removal.
  cvarSystem->SetModifiedFlags(CVF_ARCHIVE);
}

// Closes the gap instead of swapping in the last entry, because the order of the entries has a
// meaning. Removing index 0 of three moves 1 to 0 and 2 to 1, then resets slot 2. The index must
// be below numModifiers.
static void RemoveModifierEntry(zuKeyBinding* b, int index) {
  for (int i = index + 1; i < b->numModifiers; i++) {
    b->modifiers[i - 1] = b->modifiers[i];
  }
  b->numModifiers--;
  b->modifiers[b->numModifiers] = zuKeyBinding::modifier_t();
}

static void RemoveBound(zuBindContext* context, int keyNumber, int modifierNumber) {
  zuKeyBinding* b = context->Find(keyNumber);
  if (!b) {
    return;
  }
  // Only the main command is emptied. The record stays in the list, with its modifier entries
  // still working.
  if (modifierNumber == -1) {
    b->main.command.Empty();
    Classify(b->main);
    cvarSystem->SetModifiedFlags(CVF_ARCHIVE);
    return;
  }
  for (int i = 0; i < b->numModifiers; i++) {
    if (b->modifiers[i].keyNumber == modifierNumber) {
      RemoveModifierEntry(b, i);
      // What the user removed stays removed at the next start.
      cvarSystem->SetModifiedFlags(CVF_ARCHIVE);
      return;
    }
  }
}

static int ModifierNumber(const zuKey* modifier) { return modifier ? modifier->number : -1; }

// A null command is treated like an empty one and removes the binding. Without a context or key
// nothing happens.
void zuKeyInputManagerLocal::SetBinding(zuBindContext* context, zuKey* key, const char* command, zuKey* modifier) {
  if (!context || !key) {
    return;
  }
  if (command && *command) {
    SetBound(context, key->number, ModifierNumber(modifier), command);
  } else {
    RemoveBound(context, key->number, ModifierNumber(modifier));
  }
}

void zuKeyInputManagerLocal::UnbindKey(zuBindContext* context, zuKey* key, zuKey* modifier) {
  if (context && key) {
    RemoveBound(context, key->number, ModifierNumber(modifier));
  }
}

// Looks at the modifier passed in, not at the keys being held, and falls back to the main command
// when that modifier has no entry. The text belongs to the binding, so the pointer must not be
// kept across a change to it.
const char* zuKeyInputManagerLocal::GetBinding(zuBindContext* context, zuKey* key, zuKey* modifier) {
  if (!context || !key) {
    return "";
  }
  zuKeyBinding* b = context->Find(key->number);
  if (!b) {
    return "";
  }
  if (modifier && modifier->number != -1) {
    for (int i = 0; i < b->numModifiers; i++) {
      if (b->modifiers[i].keyNumber == modifier->number) {
        return b->modifiers[i].bound.command.c_str();
      }
    }
  }
  return b->main.command.c_str();
}

void zuKeyInputManagerLocal::RemoveBindingsForCommand(zuBindContext* context, const char* command) {
  if (!context || !command) {
    return;
  }
  for (zuKeyBinding* b : context->bindings) {
    // The whole command text must match, ignoring case; a binding that merely contains the command
    // among others is left alone.
    if (kyStr::CompareNoCase(b->main.command.c_str(), command) == 0) {
      b->main.command.Empty();
      Classify(b->main);
    }
    for (int i = 0; i < b->numModifiers;) {
      if (kyStr::CompareNoCase(b->modifiers[i].bound.command.c_str(), command) == 0) {
        // The index does not advance here, because the next entry has just moved into this
        // position.
        RemoveModifierEntry(b, i);
      } else {
        i++;
      }
    }
  }
}

// Counts effective bindings, so held modifiers change the result. A null context gives a count of
// 0. Passing null for the array first gives the size needed; the array is filled without a limit
// check, in key registration order.
void zuKeyInputManagerLocal::GetKeysForCommand(zuBindContext* context, const char* command, int& count,
                                               zuKey** out) {
  count = 0;
  if (!command) {
    return;
  }
  for (zuKey* key : keys) {
    zuBoundCommand* bound = GetEffectiveBinding(context, key->number);
    if (bound && kyStr::CompareNoCase(bound->command.c_str(), command) == 0) {
      if (out) {
        out[count] = key;
      }
      count++;
    }
  }
}

// The language text comes from outside files, so it is never used as a format: its first two
// "%s", "%ls" or "%hs" receive the texts, every other character (a lone '%' too) stays as it is.
static kyWStr FillTwoTexts(const kyWStr& pattern, const kyWStr& first, const kyWStr& second) {
  kyWStr out;
  int filled = 0;
  const wchar_t* p = pattern.c_str();
  while (*p) {
    int skip = 0;
    if (p[0] == L'%' && filled < 2) {
      if (p[1] == L's') {
        skip = 2;
      } else if ((p[1] == L'l' || p[1] == L'h') && p[2] == L's') {
        skip = 3;
      }
    }
    if (skip) {
      out += filled == 0 ? first : second;
      filled++;
      p += skip;
    } else {
      out += *p++;
    }
  }
  return out;
}

// The empty list means that the localised text gets no arguments.
static kyWStr KeyDisplayText(const zuKey* key) {
  if (key->locKey.IsEmpty()) {
    return key->displayName;
  }
  return common->LocalizeText(key->locKey.c_str(), kyList<kyWStr>());
}

void zuKeyInputManagerLocal::GetKeysTextForCommand(zuBindContext* context, const char* command, bool placeholder,
                                                   kyWStr& text) {
  // Room for exactly two keys, which is why the search below stops at the second match. As keys
  // are visited in registration order, the earliest registered ones are shown.
  const zuKey* found[2] = {nullptr, nullptr};
  int matches = 0;
  for (zuKey* key : keys) {
    zuBoundCommand* bound = GetEffectiveBinding(context, key->number);
    if (bound && command && kyStr::CompareNoCase(bound->command.c_str(), command) == 0) {
      found[matches++] = key;
      if (matches == 2) {
        break;
      }
    }
  }
  if (matches == 1) {
    text = KeyDisplayText(found[0]);
  } else if (matches == 2) {
    kyWStr first = KeyDisplayText(found[0]);
    kyWStr second = KeyDisplayText(found[1]);
    text = FillTwoTexts(common->LocalizeText("engine/keys/dualbind", kyList<kyWStr>()), first, second);
  } else if (placeholder) {
    // The placeholder puts the command in angle brackets, so an unbound "_attack" reads
    // "<_attack>". %hs is needed because the command is narrow text in a wide format.
    text = kyWStr::FormatTemp(L"<%hs>", command ? command : "");
  } else {
    text = common->LocalizeText("engine/keys/emptykey", kyList<kyWStr>());
  }
}

// Only appends to the command buffer; nothing runs during this call.
void zuKeyInputManagerLocal::ExecuteBoundCommand(const zuBoundCommand& bound) {
  if (bound.command.IsEmpty()) {
    return;
  }
  cmdSystem->BufferCommandText(CMD_EXEC_APPEND, bound.command.c_str());
  // The line break ends the command, so text buffered later is not joined to it.
  cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "\n");
}

// Walks every context, including records whose main command is empty. Bindings made while no game
// was loaded get their real kind here.
void zuKeyInputManagerLocal::ReclassifyBindings() {
  for (zuBindContext* c : contexts) {
    for (zuKeyBinding* b : c->bindings) {
      Classify(b->main);
      for (int i = 0; i < b->numModifiers; i++) {
        Classify(b->modifiers[i].bound);
      }
    }
  }
}

// A quote or line break in any text would end the bind line early and let the rest run as
// commands of its own when the file is executed; ';' inside the quotes stays one command text.
static bool SafeInBindLine(const char* text) {
  for (const char* c = text; *c; c++) {
    if (*c == '"' || *c == '\n' || *c == '\r') {
      return false;
    }
  }
  return true;
}

static void AppendBindLine(kyStr& out, const char* key, const char* command, const char* modifier,
                           const char* context) {
  if (!SafeInBindLine(key) || !SafeInBindLine(command) || !SafeInBindLine(modifier) || !SafeInBindLine(context)) {
    // The whole line is skipped and not shortened, so the file holds either the exact binding or
    // none.
    common->Warning("binding of key '%s' not written: a quote or line break in its texts", key);
    return;
  }
  out += kyStr::FormatTemp("bind \"%s\" \"%s\" \"%s\" \"%s\"\n", key, command, modifier, context);
}

// Produces text that Bind_f can read back: key, command, modifier, context. Main commands are
// written with an empty modifier, which Bind_f takes as none.
void zuKeyInputManagerLocal::WriteBindings(kyStr& out) {
  // Comes first, so executing the file replaces the current bindings instead of adding to them.
  out += "unbindall\n";
  for (zuBindContext* c : contexts) {
    for (zuKeyBinding* b : c->bindings) {
      zuKey* key = GetKeyByNumber(b->keyNumber);
      if (!key) {
        continue;
      }
      if (!b->main.command.IsEmpty()) {
        AppendBindLine(out, key->name.c_str(), b->main.command.c_str(), "", c->name.c_str());
      }
      for (int i = 0; i < b->numModifiers; i++) {
        zuKey* modifier = GetKeyByNumber(b->modifiers[i].keyNumber);
        AppendBindLine(out, key->name.c_str(), b->modifiers[i].bound.command.c_str(),
                       modifier ? modifier->name.c_str() : "", c->name.c_str());
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Console commands

static void KeyNameCompletion(const kyCmdArgs& args, argCompletionCallback_t callback) {
  for (zuKey* key : keys) {
    callback(kyStr::FormatTemp("%s %s", args.Argv(0), key->name.c_str()));
  }
}

static void Bind_f(const kyCmdArgs& args) {
  if (args.Argc() < 2) {
    common->Printf("bind <key> [command] [modifier] [context]: attach a command to a key\n");
    return;
  }
  const char* keyName = args.Argv(1);
  // Arguments that were not given are expected to read as empty strings, which the tests below
  // rely on.
  const char* command = args.Argv(2);
  const char* modifierName = args.Argv(3);
  const char* contextName = args.Argv(4);
  if (!*contextName) {
    contextName = "default";
  }
  zuKey* key = keyInputManagerLocal.GetKeyForName(keyName);
  if (!key) {
    common->Printf("\"%s\" isn't a valid key\n", keyName);
    return;
  }
  zuKey* modifier = nullptr;
  if (*modifierName) {
    modifier = keyInputManagerLocal.GetKeyForName(modifierName);
    if (!modifier) {
      common->Printf("\"%s\" isn't a valid key\n", modifierName);
      return;
    }
  }
  // Creates the context when it is missing, so a bindings file can name contexts that nothing has
  // asked for yet.
  zuBindContext* context = keyInputManagerLocal.GetBindContext(contextName);
  // The argument count tells a query from a removal: with the key alone the main command is
  // printed, while an explicitly empty command goes on to SetBinding and removes the binding.
  if (args.Argc() == 2) {
    zuKeyBinding* b = context->Find(key->number);
    if (b) {
      common->Printf("\"%s\" = \"%s\"\n", keyName, b->main.command.c_str());
    } else {
      common->Printf("\"%s\" is not bound\n", keyName);
    }
    return;
  }
  keyInputManagerLocal.SetBinding(context, key, command, modifier);
}

static void Unbind_f(const kyCmdArgs& args) {
  if (args.Argc() < 2) {
    common->Printf("unbind <key> [modifier] [context]: remove commands from a key\n");
    return;
  }
  zuKey* key = keyInputManagerLocal.GetKeyForName(args.Argv(1));
  if (!key) {
    common->Printf("Unknown Key '%s'\n", args.Argv(1));
    return;
  }
  zuKey* modifier = nullptr;
  if (*args.Argv(2)) {
    modifier = keyInputManagerLocal.GetKeyForName(args.Argv(2));
    if (!modifier) {
      common->Printf("Unknown Key '%s'\n", args.Argv(2));
      return;
    }
  }
  // Falls back to the first context when none is named, so "unbind" with only a key removes that
  // key's main command there.
  zuBindContext* context = zuKeyInputManagerLocal::FindBindContext(args.Argv(3));
  keyInputManagerLocal.UnbindKey(context, key, modifier);
}

// Empties the contexts but keeps them, so context pointers held elsewhere remain valid.
static void UnbindAll_f(const kyCmdArgs&) {
  for (zuBindContext* c : contexts) {
    c->Clear();
  }
  cvarSystem->SetModifiedFlags(CVF_ARCHIVE);
}

// Each key's own command, then its modifier bindings with the modifier's name, as "bind" takes them.
static void ListBinds_f(const kyCmdArgs& args) {
  zuBindContext* context = zuKeyInputManagerLocal::FindBindContext(args.Argv(1));
  // Runs over the keys and not the context's records, so the output follows registration order and
  // not the order of binding.
  for (zuKey* key : keys) {
    const zuKeyBinding* b = context->Find(key->number);
    if (!b) {
      continue;
    }
    if (!b->main.command.IsEmpty()) {
      common->Printf("%s \"%s\"\n", key->name.c_str(), b->main.command.c_str());
    }
    for (int i = 0; i < b->numModifiers; i++) {
      const zuKey* modifier = zuKeyInputManagerLocal::GetKeyByNumber(b->modifiers[i].keyNumber);
      if (modifier && !b->modifiers[i].bound.command.IsEmpty()) {
        common->Printf("%s \"%s\" %s\n", key->name.c_str(), b->modifiers[i].bound.command.c_str(),
                       modifier->name.c_str());
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void zuKeyInputManagerLocal::Init() {
  // Keys come before everything else, since binding by name finds only registered keys. The order
  // of these three calls also fixes the key numbers, and with them the order in which keys are
  // listed.
  Sys_InitKeyCodeTable();
  Sys_InitMouseKeyTable();
  Sys_InitControllerKeys();
  // Created before any command can name another context, so that FindBindContext finds "default"
  // in first place.
  GetBindContext("default");
  cmdSystem->AddCommand("bind", Bind_f, CMDF_SYSTEM, "binds a command to a key", KeyNameCompletion);
  cmdSystem->AddCommand("unbind", Unbind_f, CMDF_SYSTEM, "unbinds any command from a key", KeyNameCompletion);
  cmdSystem->AddCommand("unbindall", UnbindAll_f, CMDF_SYSTEM, "unbinds any commands from all keys");
  cmdSystem->AddCommand("listBinds", ListBinds_f, CMDF_SYSTEM, "lists key bindings");
  // Called last, when the keys, the default context and the console commands are all in place for
  // the game to use.
  if (kyGame* game = LoadedGame()) {
    game->OnBindingsInit();
  }
}

void zuKeyInputManagerLocal::Shutdown() {
  // The game is told first, while the keys and bindings it may refer to still exist.
  if (kyGame* game = LoadedGame()) {
    game->OnBindingsShutdown();
  }
  // Has to precede both deletions: it walks the keys, and a key's active command may lie inside a
  // context's record.
  ReleaseAllKeys();
  // The index is cleared along with the list, so a later Init starts numbering from 0 without
  // finding old positions.
  keyHash.Clear(1024, 1024);
  for (zuKey* key : keys) {
    delete key;
  }
  keys.Clear();
  for (zuBindContext* c : contexts) {
    // The context's destructor frees its binding records.
    delete c;
  }
  contexts.Clear();
  contextHash.Clear(1024, 1024);
  cmdSystem->RemoveCommand("bind");
  cmdSystem->RemoveCommand("unbind");
  cmdSystem->RemoveCommand("unbindall");
  cmdSystem->RemoveCommand("listBinds");
}

// The preference manager: its file, dictionaries, placements and bar states.
#include "tools/edkit/Preferences.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "tools/common/Editable.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/Module.h"

namespace zuPreferences {

namespace {

// Keeps a tool's named dictionaries in memory between one Load and any number of Saves, and stores
// window rectangles, bar states and the tool's property object in them as text. FindHandle turns a
// name into a position in the list, and the other methods reach a dictionary through that number.
// Storing changes memory only; nothing reaches the disk until Save writes the whole set. Placement
// and bar calls also leave a line in the current module's record, if there is a current module.
void Record(const std::string& line) {
  if (zuEdKitModule* m = zuEdKitModule::Current()) m->Record(line);
}

}  // namespace

zuPreferenceManager::~zuPreferenceManager() = default;

bool zuPreferenceManager::Load(const char* relativePath) {
  // Set before the early returns, so a file that does not exist yet still gives Save its
  // destination.
  fileName = relativePath ? relativePath : "";
  // Handles are positions in this list, so take them after Load, not before.
  dictionaries.clear();
  kyFileSystem* fs = kyLib::fileSystem;
  if (fileName.empty() || !fs) {
    return true;
  }
  void* buffer = nullptr;
  const int length = fs->ReadFile(fileName.c_str(), &buffer);
  if (length < 0 || !buffer) {
    return true;
  }
  std::string error;
  const bool ok = ParsePreferenceText(static_cast<const char*>(buffer), length, dictionaries, error);
  // The buffer can go now: the parser copied names, values and the error into strings of their
  // own.
  fs->FreeFile(buffer);
  if (!ok && kyLib::common) {
    kyLib::common->Warning("zuPreferenceManager::Load: '%s' is damaged (%s); its preferences start empty",
                           fileName.c_str(), error.c_str());
  }
  return ok;
}

bool zuPreferenceManager::Save() {
  kyFileSystem* fs = kyLib::fileSystem;
  if (fileName.empty() || !fs) {
    return false;
  }
  std::vector<std::string> dropped;
  const std::string text = WritePreferenceText(dictionaries, &dropped);
  for (const std::string& d : dropped) {
    if (kyLib::common) {
      kyLib::common->Warning("zuPreferenceManager::Save: '%s' holds a quote or a line break or ends in a backslash and is not kept", d.c_str());
    }
  }
  const std::string path = fs->RelativePathToOSPath(fileName.c_str(), "fs_savepath").c_str();
  const std::string temporary = path + ".tmp";
  fs->CreateOSPath(path.c_str());
  // Written beside the file and renamed over it: a crash or a full disk leaves the old file whole.
  FILE* f = std::fopen(temporary.c_str(), "wb");
  bool ok = f != nullptr;
  if (f) {
    ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Each call stands left of the && so that it runs even after an earlier failure; the file is
    // closed in every case. Flushing and syncing come before the rename, so the new name is not
    // given to data still waiting in memory.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
  }
  if (ok) {
    ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    // Also reached when the temporary file was never opened; remove then merely fails, and its
    // result is ignored.
    std::remove(temporary.c_str());
    if (kyLib::common) kyLib::common->Warning("zuPreferenceManager::Save: could not write '%s'", path.c_str());
  }
  return ok;
}

int zuPreferenceManager::FindHandle(const char* key) {
  if (!IsPreferenceName(key)) {
    if (kyLib::common && key && key[0]) {
      kyLib::common->Warning("zuPreferenceManager::FindHandle: '%s' is not a preferences name", key);
    }
    return -1;
  }
  // Names match without regard to case, and a new dictionary keeps the spelling of its first use.
  // With "a" and "B" present, "b" gives 1, while "c" is appended and gives 2.
  for (size_t i = 0; i < dictionaries.size(); i++) {
    if (strcasecmp(dictionaries[i].first.c_str(), key) == 0) return static_cast<int>(i);
  }
  dictionaries.emplace_back(key, kyDict());
  return static_cast<int>(dictionaries.size()) - 1;
}

// Does nothing: the dictionary keeps its place and Save still writes it.
void zuPreferenceManager::ReleaseHandle(int) {}

const kyDict& zuPreferenceManager::GetDictionary(int handle) const {
  if (handle < 0 || handle >= static_cast<int>(dictionaries.size())) return empty;
  return dictionaries[static_cast<size_t>(handle)].second;
}

kyDict& zuPreferenceManager::GetWritableDictionary(int handle) {
  if (handle < 0 || handle >= static_cast<int>(dictionaries.size())) {
    // Cleared on each request, so what was written through one bad handle does not show up through
    // the next.
    scratch.Clear();
    return scratch;
  }
  return dictionaries[static_cast<size_t>(handle)].second;
}

void zuPreferenceManager::RestoreWindowPlacement(CWnd* window, int handle, const char* key) {
  const char* value = GetDictionary(handle).GetString(key ? key : "", "");
  int l, t, r, b, shown;
  // All five numbers must be there before the rectangle is compared, since a short text leaves
  // some of them unset. "10 20 310 220 1" moves the window to 10, 20 with width 300 and height
  // 200; an inverted rectangle is ignored.
  const bool found = window && std::sscanf(value, "%d %d %d %d %d", &l, &t, &r, &b, &shown) == 5 && r >= l && b >= t;
  Record(std::string("RestoreWindowPlacement | ") + (key ? key : "") + " | " + (found ? value : "none"));
  if (found) {
    window->MoveWindow(l, t, r - l, b - t);
  }
}

void zuPreferenceManager::StoreWindowPlacement(CWnd* window, int handle, const char* key) {
  if (!window || !key) return;
  RECT r;
  window->GetWindowRect(&r);
  char value[96];
  // Four numbers of up to 11 characters, four spaces, one digit and the terminator need 50 bytes,
  // so the text is not cut.
  std::snprintf(value, sizeof(value), "%d %d %d %d %d", r.left, r.top, r.right, r.bottom, window->IsShown() ? 1 : 0);
  if (handle >= 0) GetWritableDictionary(handle).Set(key, value);
  Record(std::string("StoreWindowPlacement | ") + key + " | " + value);
}

void zuPreferenceManager::RestoreBarState(CFrameWnd* frame, int handle, const char* key) {
  if (!frame || !key) return;
  const kyDict& dict = GetDictionary(handle);
  for (CControlBar* bar : frame->ControlBars()) {
    const std::string name = std::string(key) + "." + std::to_string(bar->GetDlgCtrlID());
    const char* shown = dict.GetString(name.c_str(), "");
    // A bar with no stored value keeps its present state.
    if (shown[0]) bar->ShowWindow(shown[0] == '0' ? SW_HIDE : SW_SHOW);
  }
  Record(std::string("RestoreBarState | ") + key);
}

void zuPreferenceManager::StoreBarState(CFrameWnd* frame, int handle, const char* key) {
  if (!frame || !key) return;
  if (handle >= 0) {
    kyDict& dict = GetWritableDictionary(handle);
    for (CControlBar* bar : frame->ControlBars()) {
      const std::string name = std::string(key) + "." + std::to_string(bar->GetDlgCtrlID());
      dict.Set(name.c_str(), bar->IsShown() ? "1" : "0");
    }
  }
  Record(std::string("StoreBarState | ") + key);
}

void zuPreferenceManager::StoreObject(zuUtility::zuSerializable* object) {
  if (!object) return;
  kyFile_Memory file("toolProperties");
  if (!object->Save(&file)) return;
  std::string className;
  std::vector<propertyPair_t> pairs;
  if (!ParsePropertyBlock(file.GetDataPtr(), file.Length(), className, pairs)) {
    if (kyLib::common) {
      kyLib::common->Warning("zuPreferenceManager::StoreObject: the properties of '%s' are not a property table",
                             object->GetClassname());
    }
    return;
  }
  kyDict& values = GetWritableDictionary(FindHandle("toolProperties"));
  // This call may add a dictionary while values is already held, which the deque allows.
  kyDict& forms = GetWritableDictionary(FindHandle("toolPropertyForms"));
  // Cleared only after the block was read in full, so a failed store keeps the previous
  // properties, and a successful one leaves no keys of an earlier object.
  values.Clear();
  forms.Clear();
  values.Set("classname", className.c_str());
  for (const propertyPair_t& p : pairs) {
    values.Set(p.key.c_str(), p.value.c_str());
    forms.Set(p.key.c_str(), p.quoted ? "text" : "raw");
  }
}

void zuPreferenceManager::LoadObject(zuUtility::zuSerializable* object) {
  if (!object) return;
  const kyDict& values = GetDictionary(FindHandle("toolProperties"));
  const kyDict& forms = GetDictionary(FindHandle("toolPropertyForms"));
  if (strcasecmp(values.GetString("classname"), object->GetClassname()) != 0) return;
  std::string text = "{\n";
  for (int i = 0; i < values.GetNumKeyVals(); i++) {
    const kyKeyValue* kv = values.GetKeyVal(i);
    if (strcasecmp(kv->GetKey().c_str(), "classname") == 0) continue;
    // The form decides whether the quotes come back: a raw "( 1 0.5 )" must go out bare to be read
    // as a list again. A key without a stored form is treated as text.
    const bool quoted = strcmp(forms.GetString(kv->GetKey().c_str(), "text"), "raw") != 0;
    text += "\"" + std::string(kv->GetKey().c_str()) + "\"\t" + (quoted ? "\"" : "") + kv->GetValue().c_str() +
            (quoted ? "\"" : "") + "\n";
  }
  text += "}\n";
  kyLexer lexer;
  lexer.LoadMemory(text.c_str(), static_cast<int>(text.size()), fileName.c_str());
  object->Load(lexer);
}

}  // namespace zuPreferences

// zuPreferences::zuPreferenceManager: a tool's named dictionaries, kept in its "tool.prefs" under the
// save path and written back whole, atomically, at the tool's shutdown. Window placements and bar
// states are stored in them as plain values.
#pragma once

#include <string>
#include <vector>

#include "tools/edkit/Messages.h"
#include "tools/edkit/PreferenceFile.h"

class CWnd;
class CFrameWnd;

namespace zuUtility {
class zuSerializable;
}

namespace zuPreferences {

class EDKIT_API zuPreferenceManager {
public:
  zuPreferenceManager() = default;
  ~zuPreferenceManager();
  zuPreferenceManager(const zuPreferenceManager&) = delete;
  zuPreferenceManager& operator=(const zuPreferenceManager&) = delete;

  // Reads the file (relative to the file system's search path; a missing file is an empty one).
  // A damaged file gives the warning "zuPreferenceManager::Load: '%s' is damaged (%s); its
  // preferences start empty" and empty dictionaries, which the next Save writes back whole.
  // False for a damaged file.
  bool Load(const char* relativePath);
  // Writes every dictionary to the file read, through a temporary file renamed over it; false, with
  // a warning, when it could not be written (the old file then stays).
  bool Save();
  const std::string& FileName() const { return fileName; }

  // The handle of a dictionary by its name, made on first use; -1 (with a warning) for a name a
  // preferences file cannot carry.
  int FindHandle(const char* key);
  // Handles stay valid for the manager's life; releasing one only counts.
  void ReleaseHandle(int handle);
  // An empty dictionary for a handle that names none.
  const kyDict& GetDictionary(int handle) const;
  // The dictionary to change; a handle that names none gives a scratch dictionary that is never
  // saved.
  kyDict& GetWritableDictionary(int handle);

  // A window's rectangle and show state as "left top right bottom shown" under key.
  void RestoreWindowPlacement(CWnd* window, int handle, const char* key);
  void StoreWindowPlacement(CWnd* window, int handle, const char* key);
  // Which of a frame's bars are shown, as "<key>.<bar id>" = "1" or "0".
  void RestoreBarState(CFrameWnd* frame, int handle, const char* key);
  void StoreBarState(CFrameWnd* frame, int handle, const char* key);

  // The tool's preferences object: its property-table pairs kept as the dictionary
  // "toolProperties" (its class name under "classname"), how each value was written (quoted "text"
  // or "raw") in "toolPropertyForms". Loading runs the object's Load over the pairs when the class
  // is the stored one.
  void LoadObject(zuUtility::zuSerializable* object);
  void StoreObject(zuUtility::zuSerializable* object);

  const dictionaries_t& Dictionaries() const { return dictionaries; }

private:
  std::string fileName;
  dictionaries_t dictionaries;
  kyDict scratch;
  kyDict empty;
};

}  // namespace zuPreferences

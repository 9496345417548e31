// The sheet editor's preferences object.
#include "tools/sheetkit/AtlasPreferences.h"

#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "corelib/text/Str.h"

namespace zuUtility {

zuAtlasPreferences::zuAtlasPreferences(const zuAtlasPreferences& other)
    : zuPreferencesBase(other), closeEngineOnExit(other.closeEngineOnExit) {}

zuClass* zuAtlasPreferences::Clone() const {
  zuAtlasPreferences* copy = new zuAtlasPreferences(*this);
  copy->RegisterProperties();
  return copy;
}

bool zuAtlasPreferences::Save(kyFile* file) {
  if (!file) {
    return false;
  }
  // A blank after the name: the block's own line starts at the same indentation, and a name glued
  // to "propertyTable" would not read back.
  const kyStr head = kyStr(GetClassname()) + " ";
  zuTextUtilities::GetInstance()->Write(file, head.c_str(), true);
  return WritePropertyTable(file);
}

bool zuAtlasPreferences::Load(kyLexer& lexer) { return ReadPropertyTable(lexer); }

void zuAtlasPreferences::RegisterProperties() {
  if (registered) {
    return;
  }
  registered = true;
  AddProperty(closeEngineOnExitInfo, "closeEngineOnExit", closeEngineOnExit);
}

void zuAtlasPreferences::SetDefaults() { closeEngineOnExit.Set(false); }

}  // namespace zuUtility

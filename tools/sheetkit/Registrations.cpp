// What the sheet editor registers at load, in this order: the tool, the "preferences"
// declaration type, the preferences classes with the creation function and the property
// description of their one setting.
#include "corelib/parse/CmdArgs.h"
#include "tools/common/ToolLib.h"
#include "tools/sheetkit/AtlasPreferences.h"
#include "tools/sheetkit/AtlasTool.h"
#include "tools/sheetkit/DeclStringMap.h"

zuAtlasTool atlasTool;

zuDeclInfo declAtlasPreferencesInfo("preferences", 0);
zuAtlasPreferencesDeclType atlasPreferencesDeclType;

namespace zuUtility {

zuClass::typeInfo_t zuPreferencesBase::Type("zuPreferencesBase", "zuEditable");
ZU_DEFINE_CREATABLE_CLASS(zuAtlasPreferences, "zuAtlasPreferences", "zuPreferencesBase");

zuPropertyInfo zuAtlasPreferences::closeEngineOnExitInfo(
    "closeengine", "check", zuProperties::PT_BOOL, "User Interface/Close engine on exit",
    "Exiting will close the engine as well. If disabled, the game window will reopen when the editor is closed.",
    nullptr);

}  // namespace zuUtility

ZU_DEFINE_TOOL_ENTRY(atlasTool)

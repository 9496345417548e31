// The atmosphere editor's resources as data of the window library's tree: its seven dialogs, two
// menus, three tool bars and its string table.
#include "tools/caelix/CaelixEditor.h"
#include "tools/edkit/Module.h"

namespace {

// Builds the editor's dialog templates, menus, tool bars and command strings in code and stores
// them in the current module under numeric keys. Small helpers append the recurring rows, and one
// function for each dialog puts its template together. InstallCaelixResources then files the
// results. The ids are the link to the page classes, which find their templates and controls by
// the same numbers. LABEL marks items that no code looks up, so it may occur many times in one
// dialog.
constexpr UINT LABEL = static_cast<UINT>(-1);

// The RECT holds position and size, not two corners: width goes into the right slot and height
// into the bottom one. Item(1000, ..., 0, 27, 383, 220) thus means 383 wide and 220 high, starting
// at y 27.
dialogItem_t Item(UINT id, const char* cls, const char* text, int x, int y, int w, int h) {
  return dialogItem_t{id, cls, text, RECT{x, y, w, h}};
}

// A labelled slider with its read-only position text, in one row.
void SliderRow(std::vector<dialogItem_t>& items, const char* label, UINT slider, UINT text, int x, int y) {
  // The label sits 2 units lower so that its 8 units are centred against the 12 of the text box.
  // With x = 8 the slider starts at 80 and the text box at 184.
  items.push_back(Item(LABEL, "Static", label, x, y + 2, 70, 8));
  items.push_back(Item(slider, "Slider", "", x + 72, y, 100, 14));
  items.push_back(Item(text, "Edit", "", x + 176, y, 34, 12));
}

// Uses the same 72 unit offset as the slider and browse rows, so the controls line up when rows
// are stacked at one x.
void ColorRow(std::vector<dialogItem_t>& items, const char* label, UINT button, int x, int y) {
  items.push_back(Item(LABEL, "Static", label, x, y + 2, 70, 8));
  items.push_back(Item(button, "ColorMarker", "", x + 72, y, 30, 12));
}

// The edit id comes before the button id. With x = 8 the edit box covers 80 to 190 and the button
// starts at 194.
void BrowseRow(std::vector<dialogItem_t>& items, const char* label, UINT edit, UINT button, int x, int y) {
  items.push_back(Item(LABEL, "Static", label, x, y + 2, 70, 8));
  items.push_back(Item(edit, "Edit", "", x + 72, y, 110, 12));
  items.push_back(Item(button, "Button", "...", x + 186, y, 16, 12));
}

dialogTemplate_t MainDialog() {
  dialogTemplate_t t{"Atmosphere & Weather Editor", 383, 254, {}};
  t.items = {Item(1000, "TabControl", "", 0, 27, 383, 220), Item(1091, "GroupBox", "", 6, 3, 66, 20),
             Item(LABEL, "Static", "Atmosphere", 80, 9, 40, 8), Item(1003, "ComboBox", "", 124, 7, 150, 120)};
  return t;
}

// The items are placed one by one because this page doesn't follow the label-and-control rows of
// the helpers. Ids need to be unique within one dialog only: 1004 is a group box here and the
// azimuth text on the sun page.
dialogTemplate_t CloudPage() {
  dialogTemplate_t t{"", 380, 208, {}};
  t.items = {Item(1004, "GroupBox", "", 63, 25, 77, 20),         Item(LABEL, "Static", "Cloud Layers", 14, 30, 45, 8),
             Item(1039, "ListBox", "", 14, 41, 137, 160),        Item(LABEL, "Static", "Layer Material", 164, 7, 50, 8),
             Item(1033, "Edit", "", 216, 5, 130, 12),            Item(1028, "Button", "...", 350, 5, 16, 12),
             Item(LABEL, "Static", "Style", 164, 24, 50, 8),     Item(1087, "ComboBox", "", 216, 22, 100, 60),
             Item(1055, "GroupBox", "", 164, 41, 209, 160)};
  return t;
}

dialogTemplate_t SunPage() {
  dialogTemplate_t t{"", 380, 208, {}};
  // i is a reference to the template's own list, so what is pushed here ends up in t.
  std::vector<dialogItem_t>& i = t.items;
  i.push_back(Item(LABEL, "GroupBox", "Sun Position", 4, 2, 186, 60));
  // CSkyLightDialog::WriteTexts fills the text boxes 1004 and 1005 from these two sliders.
  SliderRow(i, "Sun Azimuth", 1020, 1004, 8, 12);
  SliderRow(i, "Sun Zenith", 1021, 1005, 8, 28);
  ColorRow(i, "Sun Color", 1049, 8, 44);
  i.push_back(Item(LABEL, "GroupBox", "Ambient", 4, 64, 186, 60));
  i.push_back(Item(LABEL, "Static", "Ambient Cubemap", 8, 76, 70, 8));
  i.push_back(Item(1075, "ComboBox", "", 80, 74, 100, 80));
  ColorRow(i, "Min Spec Shadow", 1055, 8, 92);
  i.push_back(Item(1058, "CheckBox", "Night", 8, 108, 60, 10));
  i.push_back(Item(LABEL, "GroupBox", "Sun Flare", 194, 2, 182, 200));
  i.push_back(Item(1059, "CheckBox", "Unlock Sunflare Long/Lat", 198, 12, 120, 10));
  // Passing LABEL as the text id marks this row's text box for removal by the filter below.
  SliderRow(i, "Sun Flare Azimuth", 1023, LABEL, 198, 26);
  SliderRow(i, "Sun Flare Zenith", 1022, LABEL, 198, 42);
  // The edit and button ids must agree with the pairs in CSkyLightDialog::ChooseMaterial: button
  // 1025 fills 1026, 1028 fills 1027 and 1030 fills 1029.
  BrowseRow(i, "Sun Material", 1026, 1025, 198, 58);
  BrowseRow(i, "Sun Sprite", 1027, 1028, 198, 74);
  BrowseRow(i, "Sun Flare", 1029, 1030, 198, 90);
  SliderRow(i, "Sprite Size", 1012, LABEL, 198, 106);
  SliderRow(i, "Max Flare Size", 1013, LABEL, 198, 122);
  SliderRow(i, "Sun Flare Blend Time", 1014, LABEL, 198, 138);
  // The flare rows show no position text of their own.
  std::vector<dialogItem_t> kept;
  // Both tests are needed. Captions and group boxes carry LABEL too, and the material boxes are of
  // class Edit too, but with ids of their own. Five sliders were added with LABEL as text id, so
  // five items drop out.
  for (const dialogItem_t& item : i) {
    if (!(item.id == LABEL && item.className == "Edit")) kept.push_back(item);
  }
  // Assigning through the reference replaces the list inside t; without this line the template
  // would keep the dropped boxes.
  i = kept;
  return t;
}

// Each slider here has a text box with its own id, the slider's plus one, so no filter like the
// sun page's is needed.
dialogTemplate_t FogPage() {
  dialogTemplate_t t{"", 380, 208, {}};
  std::vector<dialogItem_t>& i = t.items;
  i.push_back(Item(LABEL, "GroupBox", "Appearance", 4, 2, 372, 70));
  ColorRow(i, "Fog Color", 1093, 8, 12);
  BrowseRow(i, "Color Map", 7004, 7005, 8, 28);
  BrowseRow(i, "Atmosphere Material", 7006, 7007, 8, 44);
  i.push_back(Item(1094, "CheckBox", "Atmos. Drawn Last", 220, 12, 90, 10));
  i.push_back(Item(LABEL, "GroupBox", "Distances", 4, 76, 372, 120));
  SliderRow(i, "Half Height", 1037, 1038, 8, 86);
  SliderRow(i, "Height Offset", 1039, 1040, 8, 102);
  SliderRow(i, "Half Distance", 1041, 1042, 8, 118);
  SliderRow(i, "Fog Start", 1043, 1044, 8, 134);
  SliderRow(i, "Fog End", 1045, 1046, 8, 150);
  SliderRow(i, "Far Clip Distance", 1047, 1048, 8, 166);
  return t;
}

// The slider and text ids repeat the first two columns of the sliders table in
// PostProcessDialog.cpp. A row added on one side needs its partner on the other.
dialogTemplate_t PostPage() {
  dialogTemplate_t t{"", 380, 220, {}};
  std::vector<dialogItem_t>& i = t.items;
  i.push_back(Item(LABEL, "GroupBox", "Color Controls", 4, 2, 372, 70));
  SliderRow(i, "Saturation", 1010, 1012, 8, 12);
  SliderRow(i, "Contrast", 1011, 1013, 8, 28);
  ColorRow(i, "Tint", 1014, 8, 44);
  i.push_back(Item(LABEL, "GroupBox", "Bloom Controls", 4, 76, 372, 120));
  SliderRow(i, "Original Brightness", 1015, 1017, 8, 86);
  SliderRow(i, "Blur Brightness", 1049, 1050, 8, 102);
  SliderRow(i, "Brightness Thresh.", 1051, 1052, 8, 118);
  SliderRow(i, "Thresh. Depend", 1053, 1054, 8, 134);
  SliderRow(i, "Base Glow Level", 1029, 1056, 8, 150);
  SliderRow(i, "Base Glow Level 2", 1057, 1058, 8, 166);
  return t;
}

// The two combo boxes start empty and are filled by CWeatherDialog2::OnInitDialog.
dialogTemplate_t WeatherPage() {
  dialogTemplate_t t{"", 380, 209, {}};
  std::vector<dialogItem_t>& i = t.items;
  i.push_back(Item(LABEL, "Static", "Layer", 10, 7, 30, 8));
  i.push_back(Item(1061, "ComboBox", "", 42, 5, 60, 60));
  i.push_back(Item(LABEL, "Static", "Object type", 110, 7, 40, 8));
  i.push_back(Item(1060, "ComboBox", "", 152, 5, 66, 80));
  // Group box 1097 is the id that CWeatherDialog2 hands to its base class along with template
  // 1006.
  i.push_back(Item(1097, "GroupBox", "", 10, 23, 208, 179));
  i.push_back(Item(1099, "GroupBox", "Wind Direction", 224, 23, 152, 60));
  // The ids are grouped by meaning, not by row: 1018 and 1014 are direction and its deviation,
  // 1019 and 1016 strength and its deviation. OnHScroll of the page relies on this pairing.
  SliderRow(i, "Direction", 1018, 1020, 226, 35);
  SliderRow(i, "Deviation", 1014, 1015, 226, 55);
  i.push_back(Item(1100, "GroupBox", "Wind Strength", 224, 90, 152, 60));
  SliderRow(i, "Strength", 1019, 1021, 226, 102);
  SliderRow(i, "Deviation", 1016, 1017, 226, 122);
  return t;
}

dialogTemplate_t AmbientDialog() {
  dialogTemplate_t t{"Ambient Light Editor", 260, 300, {}};
  std::vector<dialogItem_t>& i = t.items;
  i.push_back(Item(1089, "GroupBox", "", 4, 2, 180, 20));
  i.push_back(Item(LABEL, "Static", "Cubemap:", 4, 28, 40, 8));
  i.push_back(Item(1075, "ComboBox", "", 46, 26, 200, 100));
  i.push_back(Item(1095, "GroupBox", "Lights", 4, 44, 252, 120));
  i.push_back(Item(7009, "ListBox", "", 8, 54, 100, 100));
  SliderRow(i, "Altitude:", 1022, 1007, 112, 56);
  SliderRow(i, "Azimuth:", 1023, 1009, 112, 72);
  ColorRow(i, "Light Color:", 1050, 112, 88);
  i.push_back(Item(1081, "CheckBox", "Ambient", 112, 104, 50, 10));
  i.push_back(Item(1084, "CheckBox", "Specular", 166, 104, 50, 10));
  i.push_back(Item(1096, "GroupBox", "Additional options", 4, 168, 252, 120));
  i.push_back(Item(1080, "CheckBox", "Indoors", 8, 178, 50, 10));
  // The caption and marker are placed by hand because this column uses a 60 unit caption, narrower
  // than the 70 of ColorRow.
  i.push_back(Item(LABEL, "Static", "Ambient", 8, 194, 60, 8));
  i.push_back(Item(1054, "ColorMarker", "", 70, 192, 30, 12));
  i.push_back(Item(LABEL, "Static", "Ambient Highlight", 8, 210, 60, 8));
  i.push_back(Item(1052, "ColorMarker", "", 70, 208, 30, 12));
  SliderRow(i, "Brightness", 1024, 1010, 8, 226);
  BrowseRow(i, "Env. Cubemap:", 1082, 1053, 8, 242);
  i.push_back(Item(LABEL, "Static", "Min Spec Ambient", 8, 260, 60, 8));
  i.push_back(Item(1051, "ColorMarker", "", 70, 258, 30, 12));
  return t;
}

}  // namespace

// Needs a current module; without one it returns and installs nothing. Calling it again assigns
// the same data to the same keys.
void InstallCaelixResources() {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m) return;
  // The keys are what the page constructors pass on: 1002 for the sunlight page, 1005 for post
  // processing and 1006 for weather.
  m->dialogs[1000] = MainDialog();
  m->dialogs[1001] = CloudPage();
  m->dialogs[1002] = SunPage();
  m->dialogs[1003] = FogPage();
  m->dialogs[1004] = AmbientDialog();
  m->dialogs[1005] = PostPage();
  m->dialogs[1006] = WeatherPage();
  // An entry is id, text and children. Top-level menus have id 0, and an entry with id 0 and an
  // empty text parts two groups of commands.
  m->menus[1022] = {
      {0, "&File", {{57600, "&New", {}}, {0, "", {}}, {32786, "&Revert...", {}}, {0, "", {}}, {57603, "&Save", {}},
                    {32784, "Save &As...", {}}, {0, "", {}}, {32782, "Exit", {}}}},
      {0, "&Help", {{32822, "&About...", {}}}}};
  // Differs from menu 1022 in its View and Light menus, and its File menu has no dividing entries.
  m->menus[1021] = {
      {0, "&File", {{57600, "&New", {}}, {32786, "&Revert...", {}}, {57603, "&Save", {}}, {32784, "Save &As...", {}},
                    {32782, "Exit", {}}}},
      {0, "&View", {{32815, "&Show Widget", {}}, {32817, "Get &Area Cubemap", {}}}},
      {0, "&Light", {{32799, "&New", {}}, {32800, "&Delete", {}}, {32802, "&Rename...", {}}}},
      {0, "&Help", {{32822, "&About...", {}}}}};
  // Command ids in display order, with 0 between groups. They are the ids used in the menus, so
  // one command handler can serve both.
  m->toolbars[1018] = {57600, 0, 57603, 32784, 0, 32786};
  m->toolbars[1017] = {57600, 0, 57603, 32784, 0, 32786, 0, 32817, 32815, 0, 32799, 32800, 32802};
  // Key 1022 is used for a menu as well; the two don't clash because menus and tool bars are kept
  // in separate containers.
  m->toolbars[1022] = {32818, 0, 32821, 0, 32819, 32820};
  // Strings are keyed by command id and hold two texts parted by a line feed.
  m->strings[32784] = "Save atmosphere as\nSave atmosphere as";
  m->strings[32786] = "Revert atmosphere\nDiscard all changes";
  m->strings[57600] = "New atmosphere\nCreate new atmosphere";
  m->strings[57603] = "Save atmosphere\nSave atmosphere";
  m->strings[32815] = "Toggle the in-game light widget\nToggle the in-game light widget";
  m->strings[32817] = "Switch to the current area's cubemap\nSwitch to the current area's cubemap";
  m->strings[32799] = "New light\nNew light";
  m->strings[32800] = "Delete light\nDelete light";
  m->strings[32802] = "Rename light\nRename light";
  // The four cloud layer commands appear in tool bar 1022 and in none of the menus here, so these
  // strings are their only wording.
  m->strings[32818] = "New cloud layer\nNew cloud layer";
  m->strings[32821] = "Delete layer\nDelete layer";
  m->strings[32819] = "Move layer up\nMove layer up";
  m->strings[32820] = "Move layer down\nMove layer down";
}

// The ambient light dialog.
#include "tools/caelix/AmbientLightDialog.h"

#include <cmath>
#include <cstring>
#include <string>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/File.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/RenderWorld.h"
#include "tools/caelix/PageControls.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Preferences.h"
#include "tools/edkit/ToolDialogs.h"

using namespace zuCaelixControls;

namespace {

// Edits one ambient cube map declaration at a time, held in cubeMap, which stays null until one is
// picked, fetched or created. MakeCurrent switches that pointer, and UpdateControls then fills the
// controls from it, rebuilds its images and tells the renderer its name. The edit handlers write
// straight into the live declaration and mostly follow with Regenerate and RequestHostUpdate;
// nothing reaches the disk until a save. Lights are addressed by their row in the list box, so
// rows and cubeMap->lights must stay in the same order. The colour picker reports back through
// ColorChanged, which relies on colorButton having been set by OpenPicker.
const char* const caption = "Ambient Light Editor";
constexpr float DEG2RAD = 0.0174532924f;
constexpr float RAD2DEG = 57.2957764f;

// Gives -1 while there is no caelixState to ask.
int CubeMapType() { return caelixState ? caelixState->CubeMapType() : -1; }

// The type check is what makes the static_cast valid; a null declaration or one of another type
// gives null.
zuDeclAmbientCubeMap* AsCubeMap(kyDecl* decl) {
  return decl && decl->GetType() == CubeMapType() ? static_cast<zuDeclAmbientCubeMap*>(decl) : nullptr;
}

// Shown on the light's colour button while no light is selected.
const float grey[3] = {0.5f, 0.5f, 0.5f};

}  // namespace

// Altitude is measured from straight up, not from the horizon: 0 gives (0, 0, 1), 90 lies flat and
// 180 points down. Azimuth turns from +x towards +y, so azimuth 90 with altitude 90 gives (0, 1,
// 0). The result has length one.
kyVec3 CAmbientLightDialog::AnglesToDirection(float azimuth, float altitude) {
  const float a = azimuth * DEG2RAD, b = altitude * DEG2RAD;
  return kyVec3(std::sin(b) * std::cos(a), std::sin(b) * std::sin(a), std::cos(b));
}

// The inverse of AnglesToDirection for a vector of length one: (0, 1, 0) gives 90 and 90. The
// azimuth of a vertical direction cannot be recovered, and straight up gives 0 for both.
void CAmbientLightDialog::DirectionToAngles(const kyVec3& d, float& azimuth, float& altitude) {
  azimuth = std::atan2(d.y, d.x) * RAD2DEG;
  // Rounding can push z slightly past 1 or -1, where acos would return NaN, so both ends are
  // answered without it.
  altitude = d.z <= -1.0f ? 180.0f : d.z >= 1.0f ? 0.0f : std::acos(d.z) * RAD2DEG;
}

CAmbientLightDialog::CAmbientLightDialog(zuWindowedGameTool* tool) : CSnappedDialog(tool, 1004, nullptr) {
  MapNotify(LBN_SELCHANGE, 7009, [this] { OnLightSelected(); });
  MapNotify(CBN_SELCHANGE, 1075, [this] { OnCubeMapSelected(); });
  for (UINT button : {1050u, 1054u, 1052u, 1051u}) {
    // The button is captured by value, since the loop variable is gone by the time the handler
    // runs.
    MapNotify(BN_CLICKED, button, [this, button] { OpenPicker(button); });
  }
  MapNotify(BN_CLICKED, 1080, [this] {
    if (cubeMap) cubeMap->indoors = Checked(this, 1080);
  });
  for (UINT box : {1081u, 1084u}) {
    MapNotify(BN_CLICKED, box, [this, box] {
      const int light = SelectedLight();
      // An index of 0 or more also means that cubeMap is set, so the next line needs no check of
      // its own.
      if (light < 0) return;
      (box == 1081 ? cubeMap->lights[light].ambient : cubeMap->lights[light].specular) = Checked(this, box);
      Regenerate();
      RequestHostUpdate();
    });
  }
  MapNotify(BN_CLICKED, 1053, [this] { OnBrowseEnvMap(); });
  MapCommand(57600, [this] { OnNewCubeMap(); });
  MapToolTips(*this);
  MapCommand(32786, [this] { OnRevertCubeMap(); });
  MapCommand(57603, [this] {
    if (cubeMap) cubeMap->Save();
  });
  MapCommand(32784, [this] { OnSaveCubeMapAs(); });
  MapCommand(32799, [this] { OnNewLight(); });
  MapCommand(32800, [this] { OnDeleteLight(); });
  MapCommand(32802, [this] { OnRenameLight(); });
  MapCommand(32815, [this] { OnToggleWidget(); });
  MapCommand(32817, [this] { OnGetAreaCubeMap(); });
  MapCommand(32822, [] { ShowAboutBox(); });
  MapCommand(32782, [this] { OnClose(); });
  // Stays enabled without a cube map; OnNewLight then returns without doing anything.
  MapUpdate(32799, 32799, [](CCmdUI* ui) { ui->Enable(TRUE); });
  MapUpdate(32800, 32800, [this](CCmdUI* ui) { ui->Enable(SelectedLight() >= 0); });
  MapUpdate(32802, 32802, [this](CCmdUI* ui) { ui->Enable(SelectedLight() >= 0); });
  // Draw mode 0 is the state shown as ticked, matching OnToggleWidget.
  MapUpdate(32815, 32815, [](CCmdUI* ui) { ui->SetCheck(CVars() && CVars()->GetCVarInteger("r_ambientLightDrawMode") == 0); });
  MapMessage(WM_KICKIDLE, [this](WPARAM, LPARAM) -> LRESULT {
    IdleUpdate();
    return TRUE;
  });
}

CAmbientLightDialog::~CAmbientLightDialog() {
  // The picker reports to this dialog as its colour listener, so the link is cut first, before the
  // window and the members go.
  ForgetColorListener(this);
  if (m_hWnd) DestroyWindow();
}

BOOL CAmbientLightDialog::OnInitDialog() {
  CSnappedDialog::OnInitDialog();
  menu.LoadMenuA(1021);
  menu.LoadToolbar(1017);
  SetMenu(&menu);
  // Whole degrees; -180 to 179 covers the circle once without naming any direction twice.
  SetRange(this, 1023, -180, 179);
  SetRange(this, 1022, 0, 179);
  // The brightness slider counts hundredths: 0 to 1000 stands for 0.00 to 10.00, and the starting
  // position 100 matches the text "1.00".
  SetRange(this, 1024, 0, 1000);
  SetPos(this, 1024, 100);
  SetText(this, 1010, "1.00");
  CToolCmdUI::InitToolbar(this, toolbar, 1089, 1017);
  CLayoutManager layout(this);
  for (UINT id : {1017u, 1096u, 1095u, 1050u, 1054u, 1052u, 1051u}) layout.AddLayoutEntry(id, 16);
  for (UINT id : {1050u, 1054u, 1052u, 1051u}) CXPButton::DrawAsToolbar(GetDlgItem(id), 1, 1);
  if (zuPreferences::zuPreferenceManager* prefs = caelixEditor.GetPreferences()) {
    // The key "AmbientLight" must stay the same as the one OnClose stores under, or the placement
    // is not found again.
    prefs->RestoreWindowPlacement(this, caelixEditor.GetWindowPlacementHandle(), "AmbientLight");
  }
  return TRUE;
}

// Returns the selected row as an index into cubeMap->lights, or -1. A result of 0 or more promises
// both that cubeMap is set and that the index is in range, and the callers depend on that instead
// of checking again. The range check matters while the list still shows the rows of another cube
// map.
int CAmbientLightDialog::SelectedLight() const {
  CListBox* list = dynamic_cast<CListBox*>(GetDlgItem(7009));
  const int selection = list ? list->GetCurSel() : -1;
  return cubeMap && selection >= 0 && selection < cubeMap->lights.Num() ? selection : -1;
}

void CAmbientLightDialog::Regenerate() {
  if (cubeMap) cubeMap->RegenerateImages();
}

// Refills the whole dialog from cubeMap and is called after the current cube map or its set of
// lights changes. It also rebuilds the images and passes the name to the renderer, so it is more
// than a repaint of the controls.
void CAmbientLightDialog::UpdateControls() {
  CComboBox* combo = Combo(this, 1075);
  if (combo) {
    combo->ResetContent();
    const int type = CubeMapType();
    const int count = declManager->GetNumDecls(type);
    caelixEditor.PushTask("Loading cubemaps", 0, count);
    for (int i = 0; i < count; i++) {
      if (kyDecl* decl = declManager->DeclByIndex(type, i, false)) combo->AddString(decl->GetName());
      caelixEditor.StepTask();
    }
    caelixEditor.PopTask();
    // Selects by exact name, since the combo's rows need not have the declarations' indices: a
    // declaration that comes back null adds no row. With no current cube map, -1 clears the
    // selection.
    combo->SetCurSel(cubeMap ? combo->FindStringExact(-1, cubeMap->GetName()) : -1);
  }
  // Without a cube map only the combo is refreshed; the other controls keep what they show.
  if (!cubeMap) return;
  if (CListBox* list = List(this, 7009)) {
    // ResetContent forgets the selection, so the row is remembered first.
    const int selection = list->GetCurSel();
    list->ResetContent();
    for (int i = 0; i < cubeMap->lights.Num(); i++) list->AddString(cubeMap->lights[i].name.c_str());
    // Restores the row, not the light. After row 1 of three is deleted, row 1 holds the light that
    // followed; after row 2 is deleted, 2 is no longer below the count of 2 and nothing is
    // selected.
    if (selection < list->GetCount()) list->SetCurSel(selection);
  }
  SetCheck(this, 1080, cubeMap->indoors);
  SetPos(this, 1024, static_cast<double>(cubeMap->brightness) * 100.0);
  // The text is read back from the slider, so it shows the position the slider really took: a
  // brightness of 1.25 gives position 125 and the text "1.25".
  SetText(this, 1010, kyStr::FormatTemp("%.2f", Pos(this, 1024) / 100.0f));
  SetText(this, 1082, cubeMap->envMap.c_str());
  SetColor(this, 1054, cubeMap->ambientColor);
  SetColor(this, 1052, cubeMap->highLightColor);
  SetColor(this, 1051, cubeMap->minSpecAmbientColor);
  // Setting a list box selection from code sends no LBN_SELCHANGE, so the handler is called
  // directly.
  OnLightSelected();
  Regenerate();
  if (CVars()) CVars()->SetCVarString("r_showAmbientLights", cubeMap->GetName());
  RequestHostUpdate();
}

// Shows the selected light's values and passes its index to the renderer, -1 for none. Only the
// controls are filled here; the light's stored direction is left alone, so selecting a light does
// not round it to the sliders' whole degrees.
void CAmbientLightDialog::OnLightSelected() {
  const int light = SelectedLight();
  if (CVars()) CVars()->SetCVarInteger("r_selectedAmbientLight", light);
  const bool on = light >= 0;
  // The colour button is not among these: without a light it turns grey, and OpenPicker ignores a
  // click on it.
  for (UINT id : {1023u, 1022u, 1009u, 1007u, 1081u, 1084u}) Enable(this, id, on);
  if (!on) {
    SetColor(this, 1050, grey);
  } else {
    const zuAmbientLight& l = cubeMap->lights[light];
    float azimuth = 0.0f, altitude = 0.0f;
    DirectionToAngles(kyVec3(l.direction[0], l.direction[1], l.direction[2]), azimuth, altitude);
    SetPos(this, 1023, azimuth);
    SetPos(this, 1022, altitude);
    SetColor(this, 1050, l.color);
    SetCheck(this, 1081, l.ambient);
    SetCheck(this, 1084, l.specular);
  }
  UpdateAngleTexts();
  RequestHostUpdate();
}

// Reads the angles from the sliders, so it has to run after they are set. Without a light both
// fields show a marker in place of a number.
void CAmbientLightDialog::UpdateAngleTexts() {
  if (SelectedLight() < 0) {
    SetText(this, 1009, "~!~");
    SetText(this, 1007, "~!~");
  } else {
    SetText(this, 1009, Format("%i", Pos(this, 1023)));
    SetText(this, 1007, Format("%i", Pos(this, 1022)));
  }
}

// Only what the slider that moved defines changes: the brightness, or the selected light's direction
// from the two angle sliders.
void CAmbientLightDialog::OnHScroll(UINT code, UINT pos, CWnd* bar) {
  // A scroll message without a control gets id 0, which matches none of the sliders below.
  const UINT id = bar ? bar->GetDlgCtrlID() : 0;
  if (cubeMap && id == 1024) {
    cubeMap->brightness = Pos(this, 1024) / 100.0f;
    SetText(this, 1010, kyStr::FormatTemp("%.2f", cubeMap->brightness));
  }
  const int light = SelectedLight();
  if (light >= 0 && (id == 1023 || id == 1022)) {
    // The direction is rebuilt from both sliders whichever one moved, because every component but
    // z depends on both angles. Azimuth 0 with altitude 90 gives (1, 0, 0).
    const kyVec3 v = AnglesToDirection(static_cast<float>(Pos(this, 1023)), static_cast<float>(Pos(this, 1022)));
    for (int i = 0; i < 3; i++) cubeMap->lights[light].direction[i] = v[i];
  }
  UpdateAngleTexts();
  Regenerate();
  RequestHostUpdate();
  CSnappedDialog::OnHScroll(code, pos, bar);
}

// Changes cubeMap only for a declaration of the right type. For null or another type the previous
// cube map stays current, so callers can pass on a lookup's result unchecked. Parsing comes first
// because the dialog reads and writes the fields directly.
void CAmbientLightDialog::MakeCurrent(kyDecl* decl) {
  if (zuDeclAmbientCubeMap* c = AsCubeMap(decl)) {
    decl->EnsureParsed();
    cubeMap = c;
  }
}

// Makes the chosen cube map current and, with a running game view, also puts it on the area at the
// game position so that the choice can be seen there at once.
void CAmbientLightDialog::OnCubeMapSelected() {
  CComboBox* combo = Combo(this, 1075);
  if (!combo || combo->GetCurSel() < 0) return;
  CString name;
  combo->GetText(combo->GetCurSel(), name);
  MakeCurrent(declManager->FindType(CubeMapType(), name, false));
  zuGameView* view = zuToolLib::import.gameView;
  kyRenderWorld* world = view ? view->GetRenderWorld() : nullptr;
  if (view && view->IsGameViewActive() && world && cubeMap) {
    kyVec3 position(0.0f, 0.0f, 0.0f);
    view->GetGamePosition(position);
    const int area = world->PointInArea(position);
    // A position outside the world gives a negative area, and the loop then does nothing.
    for (int i = 0; area >= 0 && i < world->NumAreas(); i++) {
      // Takes the area itself and those that count as connected to it when PORTALFLAG_BLOCKAMBIENT
      // is the blocking kind.
      if (i == area || world->AreasAreConnected(area, i, PORTALFLAG_BLOCKAMBIENT)) world->SetAreaAmbientCubeMap(i, cubeMap);
    }
  }
  UpdateControls();
}

// Picks the cube map to edit in three steps: with no declarations at all it creates one, with a
// running game view it takes the one shown in the viewer's area, and otherwise it takes the first
// declaration. The area is found from the view origin here, while OnCubeMapSelected uses the game
// position.
void CAmbientLightDialog::OnGetAreaCubeMap() {
  const int type = CubeMapType();
  zuGameView* view = zuToolLib::import.gameView;
  kyRenderWorld* world = view ? view->GetRenderWorld() : nullptr;
  // Tested first because the other branches fall back on declaration 0, which must exist.
  if (declManager->GetNumDecls(type) == 0) {
    MakeCurrent(declManager->CreateNewDecl(type, "new_cubemap", "atmosphere/editor.atm"));
  } else if (view && view->IsGameViewActive() && world) {
    kyVec3 origin(0.0f, 0.0f, 0.0f);
    view->GetViewOrigin(origin);
    const int area = world->PointInArea(origin);
    const zuDeclAmbientCubeMap* shown = area >= 0 ? world->GetAreaAmbientCubeMap(area) : nullptr;
    // The world hands out a read-only pointer, but the dialog has to edit that very object for the
    // changes to show in the area. An area without a cube map falls back to the first declaration.
    MakeCurrent(shown ? const_cast<zuDeclAmbientCubeMap*>(shown) : declManager->DeclByIndex(type, 0, true));
  } else {
    MakeCurrent(declManager->DeclByIndex(type, 0, true));
  }
  UpdateControls();
}

void CAmbientLightDialog::OnNewLight() {
  if (!cubeMap) return;
  zuAmbientLight light;
  // A new light points straight up, (0, 0, 1), and is white.
  const kyVec3 up = AnglesToDirection(0.0f, 0.0f);
  for (int i = 0; i < 3; i++) {
    light.direction[i] = up[i];
    light.color[i] = 1.0f;
  }
  light.ambient = light.specular = true;
  // Numbered by the count before the append: the first light is Light0, and with two present the
  // new one is Light2.
  light.name = kyStr::FormatTemp("Light%i", cubeMap->lights.Num());
  cubeMap->lights.Append(light);
  // The row is added at the end, as the light was, and AddString returns its index for the
  // selection.
  if (CListBox* list = List(this, 7009)) list->SetCurSel(list->AddString(light.name.c_str()));
  Regenerate();
  RequestHostUpdate();
  // Needed because the selection was set from code, which sends no notification.
  OnLightSelected();
}

void CAmbientLightDialog::OnDeleteLight() {
  const int light = SelectedLight();
  if (light < 0) return;
  // The light goes first; UpdateControls then refills the list from what is left and settles the
  // selection.
  cubeMap->lights.RemoveIndex(light);
  RequestHostUpdate();
  UpdateControls();
}

void CAmbientLightDialog::OnRenameLight() {
  const int light = SelectedLight();
  if (light >= 0) {
    CDialogName dialog("Enter new name", cubeMap->lights[light].name.c_str(), this);
    if (dialog.DoModal() == IDOK && AcceptableName(this, dialog.m_name)) {
      cubeMap->lights[light].name = dialog.m_name.GetString();
      if (CListBox* list = List(this, 7009)) {
        // A list box row cannot be renamed in place, so it is removed and put back at the same
        // index, which keeps rows and lights in step. The removal drops the selection, so that is
        // set again.
        list->DeleteString(light);
        list->InsertString(light, dialog.m_name);
        list->SetCurSel(light);
      }
    }
  }
  RequestHostUpdate();
}

void CAmbientLightDialog::OnNewCubeMap() {
  char name[256];
  if (!AskDeclarationName(this, "New cubemap", "", name, sizeof(name))) return;
  const int type = CubeMapType();
  // A name already in use is not created a second time: the existing cube map becomes the one
  // being edited, and the user is told so.
  if (kyDecl* existing = declManager->FindType(type, name, false)) {
    MakeCurrent(existing);
    const std::string text = std::string("A cubemap named '") + name + "' already exists,\n this one will be edited instead.";
    MessageBox(GetSafeHwnd(), text.c_str(), caption, MB_OK);
    UpdateControls();
    return;
  }
  char path[256];
  // Cancelling the file choice leaves the current cube map as it was, since nothing has been
  // created yet.
  if (!ChooseAtmFile(name, path, sizeof(path))) return;
  MakeCurrent(declManager->CreateNewDecl(type, name, path));
  UpdateControls();
}

void CAmbientLightDialog::OnSaveCubeMapAs() {
  if (!cubeMap) return;
  char name[256];
  if (!AskDeclarationName(this, "Save As", cubeMap->GetName(), name, sizeof(name))) return;
  // Saving under its own name is a plain save, with no overwrite question and no copying.
  if (std::strcmp(name, cubeMap->GetName()) == 0) {
    cubeMap->Save();
    return;
  }
  const int type = CubeMapType();
  // An existing target is overwritten only after a yes. A new one needs a file first, and
  // cancelling there creates nothing.
  kyDecl* target = declManager->FindType(type, name, false);
  if (target) {
    const std::string text = std::string("A cubemap named ") + name + " already exists, overwrite it?";
    if (MessageBox(GetSafeHwnd(), text.c_str(), caption, MB_YESNO) != IDYES) return;
  } else {
    char path[256];
    if (!ChooseAtmFile(name, path, sizeof(path))) return;
    target = declManager->CreateNewDecl(type, name, path);
  }
  zuDeclAmbientCubeMap* copy = AsCubeMap(target);
  if (!copy) return;
  // The target takes the live fields, through the writer, under its own name.
  kyFile_Memory file(name);
  // Writing the text out and parsing it back copies what the writer covers, so no list of fields
  // has to be kept up here.
  cubeMap->WriteText(&file);
  const std::string written(file.GetDataPtr(), static_cast<size_t>(file.Length()));
  // Everything before the first brace is the old heading. It is replaced by the type and the new
  // name, so the body starting at '{' ends up under the name asked for. Without a brace the whole
  // text is used.
  const size_t brace = written.find('{');
  const std::string text = std::string("ambientCubeMap ") + name + " " +
                           (brace == std::string::npos ? written : written.substr(brace));
  // The order matters: the text is replaced, parsed into the live fields, and then saved.
  copy->SetText(text.c_str());
  copy->ParseLocal();
  copy->Save();
  // Editing goes on in the copy. The cube map it came from keeps its unsaved changes in memory, as
  // nothing here reverts it.
  cubeMap = copy;
  UpdateControls();
}

void CAmbientLightDialog::OnRevertCubeMap() {
  if (!cubeMap) return;
  if (MessageBox(GetSafeHwnd(), "You will lose all changes since the last save. Continue?", caption,
                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  // The live fields count as parsed, so they are invalidated first; EnsureParsed then builds them
  // again from the declaration's text.
  cubeMap->Invalidate();
  cubeMap->EnsureParsed();
  UpdateControls();
}

void CAmbientLightDialog::OnBrowseEnvMap() {
  CFileSystemBrowser browser;
  browser.SetMode(CFileSystemBrowser::MODE_OPEN);
  browser.SetTitle("Choose an environment map");
  browser.SetSource(0);
  browser.SetFlag(4);
  browser.SetInitialFolder("atmosphere");
  browser.AddFileFilter("tga", "TGA File");
  // The browser opens even without a current cube map, but the choice is then dropped.
  if (browser.DoModal() != IDOK || !cubeMap) return;
  const CString name = browser.GetFileName();
  SetText(this, 1082, name.Str());
  cubeMap->envMap = name.GetString();
}

void CAmbientLightDialog::OnToggleWidget() {
  kyCVarSystem* cvars = CVars();
  if (!cvars) return;
  // Mode 0 shows the widget and 1 hides it. Hiding works at any time, while showing needs a
  // current cube map.
  if (cvars->GetCVarInteger("r_ambientLightDrawMode") == 0) {
    cvars->SetCVarInteger("r_ambientLightDrawMode", 1);
  } else if (cubeMap) {
    cvars->SetCVarInteger("r_ambientLightDrawMode", 0);
  }
  RequestHostUpdate();
}

void CAmbientLightDialog::OpenPicker(UINT button) {
  if (!cubeMap) return;
  const float* field = nullptr;
  if (button == 1050) {
    const int light = SelectedLight();
    if (light < 0) return;
    field = cubeMap->lights[light].color;
  } else {
    // The constructor connects four buttons to this method, so the last case here is 1051.
    field = button == 1054 ? cubeMap->ambientColor : button == 1052 ? cubeMap->highLightColor : cubeMap->minSpecAmbientColor;
  }
  // Set before the picker opens, because ColorChanged uses it to find the field to write.
  colorButton = button;
  OpenColorPicker(this, kyVec3(field[0], field[1], field[2]));
}

// Called with the picker's colour while the dialog stays usable. The field is looked up on each
// call instead of being kept as a pointer, since lights can be added or removed in the meantime.
// If another light has been selected since, that light takes the colour.
void CAmbientLightDialog::ColorChanged(const kyVec3& color) {
  if (!cubeMap) return;
  float* field = nullptr;
  if (colorButton == 1050) {
    const int light = SelectedLight();
    // The light the picker opened for is no longer selected: nothing to colour.
    if (light < 0) return;
    field = cubeMap->lights[light].color;
  } else if (colorButton == 1054 || colorButton == 1052 || colorButton == 1051) {
    field = colorButton == 1054 ? cubeMap->ambientColor : colorButton == 1052 ? cubeMap->highLightColor
                                                                               : cubeMap->minSpecAmbientColor;
  }
  // Still null when colorButton matches none of the four buttons.
  if (!field) return;
  for (int i = 0; i < 3; i++) field[i] = color[i];
  SetColor(this, colorButton, field);
  Regenerate();
  RequestHostUpdate();
}

void CAmbientLightDialog::OnClose() {
  // The placement is stored while the window still exists to be measured.
  if (zuPreferences::zuPreferenceManager* prefs = caelixEditor.GetPreferences()) {
    prefs->StoreWindowPlacement(this, caelixEditor.GetWindowPlacementHandle(), "AmbientLight");
  }
  if (CVars()) CVars()->SetCVarString("r_showAmbientLights", "");
  QueueCommand("editAtmos quit\n");
  Default();
}

// Runs on WM_KICKIDLE and keeps the enabled and ticked states set up with MapUpdate in step with
// the selection and the draw mode.
void CAmbientLightDialog::IdleUpdate() {
  UpdateCommandUI(this, toolbar);
}

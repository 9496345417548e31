// The sunlight page.
#include "tools/caelix/SkyLightDialog.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclAtmosphereLookups.h"
#include "renderer/Material.h"
#include "renderer/RenderWorld.h"
#include "tools/caelix/PageControls.h"
#include "tools/common/ToolLib.h"

using namespace zuCaelixControls;

namespace {

// Connects the sunlight page's controls with the fields of the current atmosphere.
// AtmosphereChanged copies the fields into the controls, while the click handlers, StoreSlider,
// ColorChanged, ChooseMaterial and CubeMapSelected carry edits the other way and mark the
// atmosphere as modified. Two colours share one picker, so colorTarget remembers which of them is
// being edited between the click and ColorChanged. A newly selected cube map is also given to the
// render world around the viewer.
const char* NameOf(const kyDecl* decl) { return decl ? decl->GetName() : ""; }

}  // namespace

CSkyLightDialog::CSkyLightDialog() : CAtmospherePage(1002, {1049, 1055}) {
  MapNotify(BN_CLICKED, 1049, [this] {
    if (zuDeclAtmosphere* a = CurrentAtmosphere()) {
      // Must be set before the picker opens, because ColorChanged receives a colour but not the
      // button it belongs to.
      colorTarget = 1049;
      OpenColorPicker(this, kyVec3(a->sunColor[0], a->sunColor[1], a->sunColor[2]));
    }
  });
  MapNotify(BN_CLICKED, 1055, [this] {
    if (zuDeclAtmosphere* a = CurrentAtmosphere()) {
      colorTarget = 1055;
      const float* c = a->minSpecShadowColor;
      OpenColorPicker(this, kyVec3(c[0], c[1], c[2]));
    }
  });
  MapNotify(BN_CLICKED, 1058, [this] {
    if (zuDeclAtmosphere* a = CurrentAtmosphere()) {
      a->isNight = Checked(this, 1058);
      a->modified = true;
    }
    RequestHostUpdate();
  });
  MapNotify(BN_CLICKED, 1059, [this] {
    // Runs before the atmosphere is looked up, so the flare sliders follow the check box even when
    // there is no atmosphere.
    EnableFlareSliders();
    if (zuDeclAtmosphere* a = CurrentAtmosphere()) {
      a->enableSunFlareAziZen = Checked(this, 1059);
      a->modified = true;
    }
    RequestHostUpdate();
  });
  for (UINT button : {1025u, 1028u, 1030u}) {
    // The button id is captured by value, since the loop variable is gone by the time a click
    // arrives.
    MapNotify(BN_CLICKED, button, [this, button] { ChooseMaterial(button); });
  }
  MapNotify(CBN_SELCHANGE, 1075, [this] { CubeMapSelected(); });
}

void CSkyLightDialog::PrepareControls() {
  SetRange(this, 1020, 0, 360);
  SetRange(this, 1021, 0, 90);
  SetRange(this, 1012, 0, 100000);
  SetRange(this, 1013, 0, 100000);
  SetRange(this, 1014, 0, 2000);
  SetRange(this, 1023, 0, 360);
  SetRange(this, 1022, 0, 90);
  // The box starts unchecked and both flare sliders disabled, which is the state
  // EnableFlareSliders would give.
  SetCheck(this, 1059, false);
  Enable(this, 1023, false);
  Enable(this, 1022, false);
}

// The box is filled after the first refresh, so it shows no selection until the next one.
void CSkyLightDialog::ControlsReady() {
  CComboBox* combo = Combo(this, 1075);
  // Without the combo box there is nothing to fill.
  if (!combo) return;
  combo->ResetContent();
  const int type = caelixState->CubeMapType();
  const int count = declManager->GetNumDecls(type);
  for (int i = 0; i < count; i++) {
    // Indexes that yield no declaration are skipped, so a row number in the box need not equal the
    // declaration index.
    if (kyDecl* decl = declManager->DeclByIndex(type, i, false)) combo->AddString(decl->GetName());
  }
  // The box sorts its entries.
  std::sort(combo->items.begin(), combo->items.end(),
            [](const std::string& x, const std::string& y) { return strcasecmp(x.c_str(), y.c_str()) < 0; });
}

void CSkyLightDialog::AtmosphereChanged() {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  // Paired with EndWaitCursor below; a return added in between would leave the wait cursor
  // showing.
  BeginWaitCursor();
  SetPos(this, 1020, a->sunAzimuth);
  SetPos(this, 1021, a->sunZenith);
  SetPos(this, 1012, a->sunSpriteSize);
  SetPos(this, 1013, a->sunFlareSize);
  SetPos(this, 1014, a->sunFlareTime);
  SetColor(this, 1049, a->sunColor);
  SetColor(this, 1055, a->minSpecShadowColor);
  SetText(this, 1026, NameOf(a->sunMaterial));
  SetText(this, 1027, NameOf(a->sunSpriteMaterial));
  SetText(this, 1029, NameOf(a->sunFlareMaterial));
  SetCheck(this, 1059, a->enableSunFlareAziZen);
  SetPos(this, 1023, a->sunFlareAzi);
  SetPos(this, 1022, a->sunFlareZen);
  SetCheck(this, 1058, a->isNight);
  // Reads the check box and not the atmosphere, so it has to come after the box has been set.
  EnableFlareSliders();
  // The entry that begins with the cube map's name, from the second entry on, the first last.
  if (CComboBox* combo = Combo(this, 1075)) {
    const char* name = NameOf(a->ambientCubeMap);
    const size_t length = std::strlen(name);
    const int count = combo->GetCount();
    int found = -1;
    // With four entries the rows are tried in the order 1, 2, 3, 0. With an empty box the loop
    // body doesn't run, so k % count never divides by zero and found stays -1, which clears the
    // selection.
    for (int k = 1; k <= count && found < 0; k++) {
      const int row = k % count;
      // The comparison ignores case and covers just the length of the name, so a longer entry with
      // the same beginning matches too. The first hit ends the search.
      if (strncasecmp(combo->items[static_cast<size_t>(row)].c_str(), name, length) == 0) found = row;
    }
    combo->SetCurSel(found);
  }
  WriteTexts();
  EndWaitCursor();
  RequestHostUpdate();
}

void CSkyLightDialog::WriteTexts() {
  SetText(this, 1004, Degrees(Pos(this, 1020)));
  SetText(this, 1005, Degrees(Pos(this, 1021)));
}

void CSkyLightDialog::EnableFlareSliders() {
  const bool on = Checked(this, 1059);
  Enable(this, 1023, on);
  Enable(this, 1022, on);
}

void CSkyLightDialog::ColorChanged(const kyVec3& color) {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  // colorTarget starts as -1, which matches neither colour. The field is then null and nothing is
  // stored.
  float* field = !a ? nullptr : colorTarget == 1049 ? a->sunColor : colorTarget == 1055 ? a->minSpecShadowColor : nullptr;
  if (field) {
    for (int i = 0; i < 3; i++) field[i] = color[i];
    SetColor(this, colorTarget, field);
    a->modified = true;
  }
  RequestHostUpdate();
}

// The sun's angles also give its direction.
void CSkyLightDialog::StoreSlider(zuDeclAtmosphere& a, UINT slider, int position) {
  const float value = static_cast<float>(position);
  switch (slider) {
    // The angle is stored before UpdateSunDirection, which would otherwise work from the old one.
    case 1020: a.sunAzimuth = value; a.UpdateSunDirection(); break;
    case 1021: a.sunZenith = value; a.UpdateSunDirection(); break;
    case 1012: a.sunSpriteSize = value; break;
    case 1013: a.sunFlareSize = value; break;
    case 1014: a.sunFlareTime = value; break;
    case 1023: a.sunFlareAzi = value; break;
    case 1022: a.sunFlareZen = value; break;
    // An unknown slider returns before the modified flag is set.
    default: return;
  }
  a.modified = true;
}

void CSkyLightDialog::ChooseMaterial(UINT button) {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  CString name;
  // A cancelled browse leaves material, text and modified flag as they were.
  const bool ok = Browse("Choose a material", 1, nullptr, nullptr, nullptr, name);
  if (ok) {
    const kyMaterial* m = zuAtmosphereLookups::FindMaterial(name, true);
    // Maps the button to its edit box: 1025 to 1026, 1028 to 1027, and 1030 to 1029. The
    // assignment below picks the matching material field by the same tests.
    const UINT edit = button == 1025 ? 1026 : button == 1028 ? 1027 : 1029;
    (button == 1025 ? a->sunMaterial : button == 1028 ? a->sunSpriteMaterial : a->sunFlareMaterial) = m;
    a->modified = true;
    SetText(this, edit, name.Str());
  }
  // After a cancelled browse the host is still asked to update for buttons 1025 and 1028, but not
  // for 1030.
  if (ok || button != 1030) RequestHostUpdate();
}

void CSkyLightDialog::CubeMapSelected() {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  CComboBox* combo = Combo(this, 1075);
  if (!a || !combo || combo->GetCurSel() < 0) return;
  CString name;
  combo->GetText(combo->GetCurSel(), name);
  const int type = caelixState->CubeMapType();
  kyDecl* decl = declManager->FindType(type, name, true);
  // The type is checked before the static_cast below, which does no check of its own.
  if (!decl || decl->GetType() != type) return;
  a->ambientCubeMap = static_cast<const zuDeclAmbientCubeMap*>(decl);
  a->modified = true;
  zuGameView* view = zuToolLib::import.gameView;
  kyRenderWorld* world = zuToolLib::import.game ? zuToolLib::import.game->renderWorld : nullptr;
  // The atmosphere has taken the cube map by now; the render world gets it only if both a view and
  // a world exist.
  if (view && world) {
    kyVec3 position(0.0f, 0.0f, 0.0f);
    view->GetGamePosition(position);
    const int area = world->PointInArea(position);
    const zuDeclAmbientCubeMap* cubeMap = static_cast<const zuDeclAmbientCubeMap*>(declManager->FindType(type, name, true));
    // A negative area stops the loop at once, so no area is changed when the viewer is in none.
    for (int i = 0; area >= 0 && i < world->NumAreas(); i++) {
      // The viewer's own area passes by the first test; another area must be connected to it with
      // regard to PORTALFLAG_BLOCKAMBIENT.
      if (i == area || world->AreasAreConnected(area, i, PORTALFLAG_BLOCKAMBIENT)) world->SetAreaAmbientCubeMap(i, cubeMap);
    }
  }
  RequestHostUpdate();
}

// The fog page.
#include "tools/caelix/FogDialog.h"

#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclAtmosphereLookups.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "tools/caelix/PageControls.h"

using namespace zuCaelixControls;

namespace {

// Each row ties a slider and its text control to the float field they edit through a pointer to
// member, so ranges, positions, texts and stores all run from one table and an id can't be paired
// with one field on load and another on store.
struct fogSlider_t {
  UINT slider;
  UINT text;
  int minPos, maxPos;
  const char* format;
  float zuDeclAtmosphere::*field;
};

// A field beyond its row's range is only shown at the end of the slider: a fogStart of 150000
// appears as 100000, and the load itself leaves the field as it was.
const fogSlider_t sliders[] = {
    {1037, 1038, 0, 10000, "%igu", &zuDeclAtmosphere::fogHeightHalf},
    {1039, 1040, -2000, 10000, "%igu", &zuDeclAtmosphere::fogHeightOffset},
    {1041, 1042, 0, 10000, "%igu", &zuDeclAtmosphere::fogDistHalf},
    {1043, 1044, 0, 100000, "%i", &zuDeclAtmosphere::fogStart},
    {1045, 1046, 0, 100000, "%i", &zuDeclAtmosphere::fogEnd},
    {1047, 1048, 0, 100000, "%i", &zuDeclAtmosphere::farClip},
};

}  // namespace

CFogDialog::CFogDialog() : CAtmospherePage(1003, {1093}) {
  MapNotify(BN_CLICKED, 1093, [this] {
    if (zuDeclAtmosphere* a = CurrentAtmosphere()) OpenColorPicker(this, kyVec3(a->fogColor[0], a->fogColor[1], a->fogColor[2]));
  });
  MapNotify(BN_CLICKED, 1094, [this] {
    if (zuDeclAtmosphere* a = CurrentAtmosphere()) {
      a->drawAtmosphereLast = Checked(this, 1094);
      a->modified = true;
    }
    RequestHostUpdate();
  });
  MapNotify(BN_CLICKED, 7005, [this] { ChooseGradient(); });
  MapNotify(BN_CLICKED, 7007, [this] { ChooseMaterial(); });
}

void CFogDialog::PrepareControls() {
  for (const fogSlider_t& s : sliders) SetRange(this, s.slider, s.minPos, s.maxPos);
}

// Positions are set before WriteTexts runs, because the texts are read back from the sliders and
// not from the atmosphere. Without an atmosphere the controls keep what they last showed.
void CFogDialog::AtmosphereChanged() {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  for (const fogSlider_t& s : sliders) SetPos(this, s.slider, a->*s.field);
  SetText(this, 7004, a->skyGradientImage ? a->skyGradientImage->GetName() : "");
  SetText(this, 7006, a->atmosphereMaterial ? a->atmosphereMaterial->GetName() : "");
  SetCheck(this, 1094, a->drawAtmosphereLast);
  SetColor(this, 1093, a->fogColor);
  WriteTexts();
  RequestHostUpdate();
}

// A fogDistHalf of 1500.9 puts its slider at 1500, so the text reads "1500gu"; the fraction stays
// in the field until StoreSlider overwrites it.
void CFogDialog::WriteTexts() {
  for (const fogSlider_t& s : sliders) SetText(this, s.text, Format(s.format, Pos(this, s.slider)));
}

void CFogDialog::ColorChanged(const kyVec3& color) {
  if (zuDeclAtmosphere* a = CurrentAtmosphere()) {
    for (int i = 0; i < 3; i++) a->fogColor[i] = color[i];
    a->modified = true;
    SetColor(this, 1093, a->fogColor);
  }
  RequestHostUpdate();
}

// The position goes back as a whole number. An id outside the table changes nothing and leaves the
// modified flag alone.
void CFogDialog::StoreSlider(zuDeclAtmosphere& a, UINT slider, int position) {
  for (const fogSlider_t& s : sliders) {
    if (s.slider != slider) continue;
    a.*s.field = static_cast<float>(position);
    a.modified = true;
  }
}

void CFogDialog::ChooseGradient() {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  CString name;
  // A cancelled choice returns before the text or the atmosphere is touched.
  if (!Browse("Choose an environment map", 0, "atmosphere", "tga", "TGA File", name)) return;
  SetText(this, 7004, name.Str());
  a->SetSkyGradientImage(name);
  RequestHostUpdate();
}

void CFogDialog::ChooseMaterial() {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  CString name;
  if (!Browse("Choose a material", 1, nullptr, nullptr, nullptr, name)) return;
  a->atmosphereMaterial = zuAtmosphereLookups::FindMaterial(name, true);
  a->modified = true;
  SetText(this, 7006, name.Str());
  RequestHostUpdate();
}

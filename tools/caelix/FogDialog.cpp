// The fog page.
#include "tools/caelix/FogDialog.h"

#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclAtmosphereLookups.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "tools/caelix/PageControls.h"

using namespace zuCaelixControls;

namespace {

zuDeclAtmosphere* Current() { return caelixState ? caelixState->GetAtmosphere() : nullptr; }

struct fogSlider_t {
  UINT slider;
  UINT text;
  int minPos, maxPos;
  const char* format;
  float zuDeclAtmosphere::*field;
};

const fogSlider_t sliders[] = {
    {1037, 1038, 0, 10000, "%igu", &zuDeclAtmosphere::fogHeightHalf},
    {1039, 1040, -2000, 10000, "%igu", &zuDeclAtmosphere::fogHeightOffset},
    {1041, 1042, 0, 10000, "%igu", &zuDeclAtmosphere::fogDistHalf},
    {1043, 1044, 0, 100000, "%i", &zuDeclAtmosphere::fogStart},
    {1045, 1046, 0, 100000, "%i", &zuDeclAtmosphere::fogEnd},
    {1047, 1048, 0, 100000, "%i", &zuDeclAtmosphere::farClip},
};

}  // namespace

CFogDialog::CFogDialog() : CDialog(1003, nullptr) {
  MapNotify(BN_CLICKED, 1093, [this] {
    if (zuDeclAtmosphere* a = Current()) OpenColorPicker(this, kyVec3(a->fogColor[0], a->fogColor[1], a->fogColor[2]));
  });
  MapNotify(BN_CLICKED, 1094, [this] {
    if (zuDeclAtmosphere* a = Current()) {
      a->drawAtmosphereLast = Checked(this, 1094);
      a->modified = true;
    }
    RequestHostUpdate();
  });
  MapNotify(BN_CLICKED, 7005, [this] { ChooseGradient(); });
  MapNotify(BN_CLICKED, 7007, [this] { ChooseMaterial(); });
}

CFogDialog::~CFogDialog() {
  ForgetColorListener(this);
  if (m_hWnd) DestroyWindow();
}

BOOL CFogDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const fogSlider_t& s : sliders) SetRange(this, s.slider, s.minPos, s.maxPos);
  caelixState->AddListener(this);
  AtmosphereChanged();
  CXPButton::DrawAsToolbar(GetDlgItem(1093), 1, 1);
  return TRUE;
}

void CFogDialog::AtmosphereChanged() {
  zuDeclAtmosphere* a = Current();
  if (!a) return;
  for (const fogSlider_t& s : sliders) SetPos(this, s.slider, a->*s.field);
  SetText(this, 7004, a->skyGradientImage ? a->skyGradientImage->GetName() : "");
  SetText(this, 7006, a->atmosphereMaterial ? a->atmosphereMaterial->GetName() : "");
  SetCheck(this, 1094, a->drawAtmosphereLast);
  SetColor(this, 1093, a->fogColor);
  WriteTexts();
  RequestHostUpdate();
}

void CFogDialog::WriteTexts() {
  for (const fogSlider_t& s : sliders) SetText(this, s.text, Format(s.format, Pos(this, s.slider)));
}

void CFogDialog::ColorChanged(const kyVec3& color) {
  if (zuDeclAtmosphere* a = Current()) {
    for (int i = 0; i < 3; i++) a->fogColor[i] = color[i];
    a->modified = true;
    SetColor(this, 1093, a->fogColor);
  }
  RequestHostUpdate();
}

// Only the slider that moved changes its field.
void CFogDialog::OnHScroll(UINT code, UINT pos, CWnd* bar) {
  zuDeclAtmosphere* a = Current();
  const UINT id = bar ? bar->GetDlgCtrlID() : 0;
  for (const fogSlider_t& s : sliders) {
    if (a && s.slider == id) {
      a->*s.field = static_cast<float>(Pos(this, id));
      a->modified = true;
    }
  }
  RequestHostUpdate();
  WriteTexts();
  CDialog::OnHScroll(code, pos, bar);
}

void CFogDialog::ChooseGradient() {
  zuDeclAtmosphere* a = Current();
  if (!a) return;
  CFileSystemBrowser browser;
  browser.SetMode(CFileSystemBrowser::MODE_OPEN);
  browser.SetTitle("Choose an environment map");
  browser.SetSource(0);
  browser.SetInitialFolder("atmosphere");
  browser.AddFileFilter("tga", "TGA File");
  if (browser.DoModal() != IDOK) return;
  const CString name = browser.GetFileName();
  SetText(this, 7004, name.Str());
  a->SetSkyGradientImage(name);
  RequestHostUpdate();
}

void CFogDialog::ChooseMaterial() {
  zuDeclAtmosphere* a = Current();
  if (!a) return;
  CFileSystemBrowser browser;
  browser.SetMode(CFileSystemBrowser::MODE_OPEN);
  browser.SetTitle("Choose a material");
  browser.SetSource(1);
  if (browser.DoModal() != IDOK) return;
  const CString name = browser.GetFileName();
  a->atmosphereMaterial = zuAtmosphereLookups::FindMaterial(name, true);
  a->modified = true;
  SetText(this, 7006, name.Str());
  RequestHostUpdate();
}

// The post-processing page.
#include "tools/caelix/PostProcessDialog.h"

#include "framework/decls/types/DeclAtmosphere.h"
#include "tools/caelix/PageControls.h"

using namespace zuCaelixControls;

namespace {

// Keeps the page's eight sliders and its tint marker in step with the current atmosphere's
// post-process block. The sliders table drives the work: PrepareControls takes the ranges from it,
// AtmosphereChanged loads the positions, WriteTexts prints them and StoreSlider writes one
// position back. Edits are made on a copy of the block and handed over through
// SetPostProcessParms, so the atmosphere gets a whole block each time.
struct postSlider_t {
  UINT slider;
  UINT text;
  int minPos, maxPos;
  bool divided;  // position / 100, else position × 0.01 in single precision
  float* (*field)(zuPostProcessParms&);
};

// A row holds slider id, text id, range, conversion and field, and the ids must match those in
// PostPage. The lambdas capture nothing, which lets them convert to plain function pointers.
const postSlider_t sliders[] = {
    {1010, 1012, -100, 300, true, [](zuPostProcessParms& p) { return &p.saturation; }},
    {1011, 1013, -100, 300, true, [](zuPostProcessParms& p) { return &p.contrast; }},
    {1015, 1017, 0, 400, false, [](zuPostProcessParms& p) { return &p.glareParms[0]; }},
    {1049, 1050, 0, 400, false, [](zuPostProcessParms& p) { return &p.glareParms[1]; }},
    {1051, 1052, 0, 100, false, [](zuPostProcessParms& p) { return &p.glareParms[2]; }},
    {1053, 1054, 0, 100, false, [](zuPostProcessParms& p) { return &p.glareParms[3]; }},
    {1029, 1056, 0, 100, false, [](zuPostProcessParms& p) { return &p.glareBases[0]; }},
    {1057, 1058, 0, 100, false, [](zuPostProcessParms& p) { return &p.glareBases[1]; }},
};

}  // namespace

CPostProcessDialog::CPostProcessDialog() : CAtmospherePage(1005, {1014}) {
  // The picker starts from the tint held at the moment of the click; without an atmosphere it
  // stays closed.
  MapNotify(BN_CLICKED, 1014, [this] {
    if (zuDeclAtmosphere* a = CurrentAtmosphere()) {
      const float* t = a->postProcessParms.tint;
      OpenColorPicker(this, kyVec3(t[0], t[1], t[2]));
    }
  });
}

void CPostProcessDialog::PrepareControls() {
  for (const postSlider_t& s : sliders) SetRange(this, s.slider, s.minPos, s.maxPos);
}

void CPostProcessDialog::AtmosphereChanged() {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  zuPostProcessParms block = a->postProcessParms;
  // A field value of 1.5 gives position 150. The multiplication is done in double before the
  // result goes to the slider.
  for (const postSlider_t& s : sliders) SetPos(this, s.slider, static_cast<double>(*s.field(block)) * 100.0);
  SetColor(this, 1014, block.tint);
  // The texts are read from the slider positions, so the sliders have to be set first.
  WriteTexts();
  RequestHostUpdate();
}

void CPostProcessDialog::WriteTexts() {
  for (const postSlider_t& s : sliders) SetText(this, s.text, Format("%i%%", Pos(this, s.slider)));
}

void CPostProcessDialog::ColorChanged(const kyVec3& color) {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  zuPostProcessParms block = a->postProcessParms;
  // Just the first three tint components are replaced, and the rest of the copied block goes back
  // as it was.
  for (int i = 0; i < 3; i++) block.tint[i] = color[i];
  a->SetPostProcessParms(block);
  RequestHostUpdate();
  SetColor(this, 1014, block.tint);
}

// The block keeps every value but the moved slider's; both copies take it.
void CPostProcessDialog::StoreSlider(zuDeclAtmosphere& a, UINT slider, int position) {
  for (const postSlider_t& s : sliders) {
    // An id that is not in the table falls through the loop and leaves the atmosphere untouched.
    if (s.slider != slider) continue;
    zuPostProcessParms block = a.postProcessParms;
    // Converting first keeps both formulas in single precision. Position 250 gives 2.5 by
    // division, while the product with 0.01f can differ in the last bit, because 0.01 has no exact
    // float form.
    const float value = static_cast<float>(position);
    *s.field(block) = s.divided ? value / 100.0f : value * 0.01f;
    a.SetPostProcessParms(block);
  }
}

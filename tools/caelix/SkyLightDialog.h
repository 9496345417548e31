// The "Sunlight" page: the sun's position, colour, materials, sprite and flare, the night switch,
// the atmosphere's ambient cube map (given to the areas around the viewer too) and the
// minimum-spec shadow colour, which lives in memory only.
#pragma once

#include "tools/caelix/CaelixEditor.h"
#include "tools/edkit/Dialog.h"

class CSkyLightDialog : public CDialog, public zuCaelixGlobalStateListener, public zuCaelixColorPickerListener {
public:
  CSkyLightDialog();
  ~CSkyLightDialog() override;
  BOOL OnInitDialog() override;
  void AtmosphereChanged() override;
  void ColorChanged(const kyVec3& color) override;

protected:
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;

private:
  void WriteTexts();
  void EnableFlareSliders();
  void ChooseMaterial(UINT button);
  void CubeMapSelected();

  UINT colorTarget = static_cast<UINT>(-1);
};

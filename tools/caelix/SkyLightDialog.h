// The "Sunlight" page: the sun's position, colour, materials, sprite and flare, the night switch,
// the atmosphere's ambient cube map (given to the areas around the viewer too) and the
// minimum-spec shadow colour, which lives in memory only.
#pragma once

#include "tools/caelix/AtmospherePage.h"

class CSkyLightDialog : public CAtmospherePage {
public:
  CSkyLightDialog();
  void AtmosphereChanged() override;
  void ColorChanged(const kyVec3& color) override;

protected:
  void PrepareControls() override;
  void StoreSlider(zuDeclAtmosphere& atmosphere, UINT slider, int position) override;
  void WriteTexts() override;
  void ControlsReady() override;

private:
  void EnableFlareSliders();
  void ChooseMaterial(UINT button);
  void CubeMapSelected();

  UINT colorTarget = static_cast<UINT>(-1);
};

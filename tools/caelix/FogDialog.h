// The "Fog" page: fog colour, the sky gradient image, the atmosphere material and its drawing
// order, the fog's heights and distances and the far clip distance.
#pragma once

#include "tools/caelix/AtmospherePage.h"

class CFogDialog : public CAtmospherePage {
public:
  CFogDialog();
  void AtmosphereChanged() override;
  void ColorChanged(const kyVec3& color) override;

protected:
  void PrepareControls() override;
  void StoreSlider(zuDeclAtmosphere& atmosphere, UINT slider, int position) override;
  void WriteTexts() override;

private:
  void ChooseGradient();
  void ChooseMaterial();
};

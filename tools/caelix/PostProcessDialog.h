// The "Post Processing" page: saturation, contrast, tint and the glare values of the current
// atmosphere's post-process block, stored in both of its copies.
#pragma once

#include "tools/caelix/AtmospherePage.h"

class CPostProcessDialog : public CAtmospherePage {
public:
  CPostProcessDialog();
  void AtmosphereChanged() override;
  void ColorChanged(const kyVec3& color) override;

protected:
  void PrepareControls() override;
  void StoreSlider(zuDeclAtmosphere& atmosphere, UINT slider, int position) override;
  void WriteTexts() override;
};

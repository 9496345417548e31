// The "Fog" page: fog colour, the sky gradient image, the atmosphere material and its drawing
// order, the fog's heights and distances and the far clip distance.
#pragma once

#include "tools/caelix/CaelixEditor.h"
#include "tools/edkit/Dialog.h"

class CFogDialog : public CDialog, public zuCaelixGlobalStateListener, public zuCaelixColorPickerListener {
public:
  CFogDialog();
  ~CFogDialog() override;
  BOOL OnInitDialog() override;
  void AtmosphereChanged() override;
  void ColorChanged(const kyVec3& color) override;

protected:
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;

private:
  void WriteTexts();
  void ChooseGradient();
  void ChooseMaterial();
};

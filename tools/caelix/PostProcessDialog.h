// The "Post Processing" page: saturation, contrast, tint and the glare values of the current
// atmosphere's post-process block, stored in both of its copies.
#pragma once

#include "tools/caelix/CaelixEditor.h"
#include "tools/edkit/Dialog.h"

class CPostProcessDialog : public CDialog, public zuCaelixGlobalStateListener, public zuCaelixColorPickerListener {
public:
  CPostProcessDialog();
  ~CPostProcessDialog() override;
  BOOL OnInitDialog() override;
  void AtmosphereChanged() override;
  void ColorChanged(const kyVec3& color) override;

protected:
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;

private:
  void WriteTexts();
};

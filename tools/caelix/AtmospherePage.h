// The base of the sunlight, fog and post-processing pages: a child dialog of the main dialog that
// hears of each change of the current atmosphere, takes the shared colour picker's colours and
// stores the slider that moved.
#pragma once

#include <vector>

#include "tools/caelix/CaelixEditor.h"
#include "tools/edkit/Dialog.h"

class CAtmospherePage : public CDialog, public zuCaelixGlobalStateListener, public zuCaelixColorPickerListener {
public:
  CAtmospherePage(UINT resource, std::vector<UINT> colorButtons);
  // A page that goes is no longer the picker's listener.
  ~CAtmospherePage() override;
  // Ranges and states, the listener, the first refresh, the colour buttons drawn as tool bar buttons.
  BOOL OnInitDialog() override;

protected:
  // Only the slider that moved changes the atmosphere; then the texts and the host's view.
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
  virtual void PrepareControls() = 0;
  // Stores the moved slider's position in its field and marks the atmosphere modified.
  virtual void StoreSlider(zuDeclAtmosphere& atmosphere, UINT slider, int position) = 0;
  virtual void WriteTexts() = 0;
  // After the first refresh.
  virtual void ControlsReady() {}
  // A name from the file browser in open mode; false on Cancel. A declaration source (1) lists the
  // declarations of the filter's type; a filter of null adds none.
  bool Browse(const char* title, int source, const char* folder, const char* filter, const char* filterText,
              CString& chosen);

private:
  std::vector<UINT> colorButtons;
};

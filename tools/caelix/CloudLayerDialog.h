// The "Skydome && Clouds" page: the current atmosphere's cloud layers listed, added, removed,
// ordered and given a material and style, and the selected layer's twelve parameters edited through
// properties made from its material's parameter slots.
#pragma once

#include "tools/caelix/CaelixEditor.h"
#include "tools/caelix/ParameterEditable.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/PropertyDialog.h"

class CCloudLayerDialog : public CPropertyDialog, public zuCaelixGlobalStateListener, public zuParameterOwner {
public:
  CCloudLayerDialog(zuWindowedGameTool* tool, CWnd* parentWnd);
  ~CCloudLayerDialog() override;
  BOOL OnInitDialog() override;
  void AtmosphereChanged() override;
  // The list's selection: the layer edited.
  int Selection() const;
  int SelectedLayer() const override { return Selection(); }
  zuDeclAtmosphere* EditedAtmosphere() const override;
  zuParameterEditable& Parameters() { return parameters; }

private:
  void SelectLayer();
  void ShowMaterial(const char* name);
  void NewLayer();
  void DeleteLayer();
  void MoveLayer(int step);
  void SetStyle();
  void ChooseMaterial();

  CToolBar toolbar;
  zuParameterEditable parameters;
};

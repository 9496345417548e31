// The ambient light editor's window: ambient cube maps of the running map and their directional
// lights edited in memory, regenerated and shown at once, saved, and given to the areas around the
// viewer.
#pragma once

#include "tools/caelix/CaelixEditor.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/Layout.h"

class kyDecl;
class zuDeclAmbientCubeMap;

class CAmbientLightDialog : public CSnappedDialog, public zuCaelixColorPickerListener {
public:
  explicit CAmbientLightDialog(zuWindowedGameTool* tool);
  ~CAmbientLightDialog() override;
  BOOL OnInitDialog() override;
  void ColorChanged(const kyVec3& color) override;
  virtual void UpdateControls();
  zuDeclAmbientCubeMap* CubeMap() const { return cubeMap; }

  // Altitude 0 points straight up; degrees.
  static kyVec3 AnglesToDirection(float azimuth, float altitude);
  static void DirectionToAngles(const kyVec3& direction, float& azimuth, float& altitude);

protected:
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
  void OnClose() override;

private:
  int SelectedLight() const;
  void OnLightSelected();
  void UpdateAngleTexts();
  void OnCubeMapSelected();
  void OnGetAreaCubeMap();
  void OnNewLight();
  void OnDeleteLight();
  void OnRenameLight();
  void OnNewCubeMap();
  void OnSaveCubeMapAs();
  void OnRevertCubeMap();
  void OnBrowseEnvMap();
  void OnToggleWidget();
  void OpenPicker(UINT button);
  void Regenerate();
  void IdleUpdate();
  void MakeCurrent(kyDecl* decl);

  CXPMenu menu;
  CToolBar toolbar;
  zuDeclAmbientCubeMap* cubeMap = nullptr;
  UINT colorButton = 0;
};

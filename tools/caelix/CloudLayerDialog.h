// The "Skydome && Clouds" page: the current atmosphere's cloud layers listed, added, removed,
// ordered and given a material and style, and the selected layer's twelve parameters edited through
// properties made from its material's parameter slots.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "tools/caelix/CaelixEditor.h"
#include "tools/common/Editable.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/PropertyDialog.h"

class CCloudLayerDialog;
class kyMaterial;

// The selected layer's parameters as properties: a slider per named float slot and a colour chooser
// per named colour slot, read and written straight in the layer.
class zuParameterEditable : public zuUtility::zuEditable {
  ZU_DECLARE_CLASS(zuParameterEditable)
public:
  static constexpr int NUM_SLOTS = 12;

  explicit zuParameterEditable(CCloudLayerDialog* owner = nullptr) : owner(owner) {}
  // The copy builds descriptors and bindings of its own from the same material.
  zuParameterEditable(const zuParameterEditable& other);
  ~zuParameterEditable() override;
  zuClass* Clone() const override { return new zuParameterEditable(*this); }

  // Rebuilds the properties from the material's slots (none without a material).
  void SetMaterial(const kyMaterial* material);
  const kyMaterial* GetMaterial() const { return material; }
  zuUtility::zuPropertyInfo* Descriptor(int slot) const { return slot >= 0 && slot < NUM_SLOTS ? descriptors[slot].get() : nullptr; }

  // The accessors bound to each property: the slot is the descriptor's key read as a number, the
  // layer the owner page's selection at the time of the call.
  float GetFloat(const zuUtility::zuPropertyInfo* info, zuUtility::zuPropertyInfo::Wrapper* binding);
  void SetFloat(const zuUtility::zuPropertyInfo* info, zuUtility::zuPropertyInfo::Wrapper* binding, float value);
  kyVec3 GetVec3(const zuUtility::zuPropertyInfo* info, zuUtility::zuPropertyInfo::Wrapper* binding);
  void SetVec3(const zuUtility::zuPropertyInfo* info, zuUtility::zuPropertyInfo::Wrapper* binding, const kyVec3& value);

private:
  void Clear();
  // The selected layer's index in the atmosphere, -1 for none; the slot, -1 (with a warning) for a
  // key that is not a number.
  int Layer() const;
  int Slot(const zuUtility::zuPropertyInfo* info) const;

  std::unique_ptr<zuUtility::zuPropertyInfo> descriptors[NUM_SLOTS];
  std::vector<zuUtility::zuPropertyInfo::metaData_t> metaData[NUM_SLOTS];
  CCloudLayerDialog* owner;
  // The texts the descriptors point at: keys, paths and metadata values.
  std::list<std::string> texts;
  const kyMaterial* material = nullptr;
};

class CCloudLayerDialog : public CPropertyDialog, public zuCaelixGlobalStateListener {
public:
  CCloudLayerDialog(zuWindowedGameTool* tool, CWnd* parentWnd);
  ~CCloudLayerDialog() override;
  BOOL OnInitDialog() override;
  void AtmosphereChanged() override;
  // The list's selection: the layer edited.
  int Selection() const;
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

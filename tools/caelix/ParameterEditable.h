// The cloud layers page's material parameters as properties of an editable object, made at run time
// from the parameter slots of the selected layer's material.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "corelib/math/Vector.h"
#include "tools/common/Editable.h"

class kyMaterial;
class zuDeclAtmosphere;

// Who says which layer of which atmosphere the parameters are those of (the cloud layers page).
class zuParameterOwner {
public:
  // -1 for none.
  virtual int SelectedLayer() const = 0;
  virtual zuDeclAtmosphere* EditedAtmosphere() const = 0;

protected:
  ~zuParameterOwner() = default;
};

// The selected layer's parameters as properties: a slider per named float slot and a colour chooser
// per named colour slot, read and written straight in the layer.
class zuParameterEditable : public zuUtility::zuEditable {
  ZU_DECLARE_CLASS(zuParameterEditable)
public:
  static constexpr int NUM_SLOTS = 12;

  explicit zuParameterEditable(zuParameterOwner* owner = nullptr) : owner(owner) {}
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
  zuParameterOwner* owner;
  // The texts the descriptors point at: keys, paths and metadata values.
  std::list<std::string> texts;
  const kyMaterial* material = nullptr;
};

// The material parameter properties of a cloud layer.
#include "tools/caelix/ParameterEditable.h"

#include <cstdio>
#include <cstdlib>

#include "corelib/Lib.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "renderer/Material.h"

using zuUtility::zuPropertyInfo;

ZU_DEFINE_CREATABLE_CLASS(zuParameterEditable, "zuParameterEditable", "zuEditable");

namespace {

// An optional "-", digits and at most one ".".
bool IsNumber(const char* text) {
  // "7", "-3" and "1.5" pass; an empty text, "-", "." and "1.2.3" don't, since at least one digit
  // is required.
  if (!text || !*text) return false;
  const char* c = text;
  if (*c == '-') c++;
  bool digit = false, dot = false;
  for (; *c; c++) {
    if (*c >= '0' && *c <= '9') {
      digit = true;
    } else if (*c == '.' && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

//===================== parameter properties =====================

zuParameterEditable::zuParameterEditable(const zuParameterEditable& other)
    : zuEditable(other), owner(other.owner) {
  // The bindings hold a pointer to the object they were made for, so the copy must make its own;
  // shared ones would call the accessors of the other object.
  SetMaterial(other.material);
}

zuParameterEditable::~zuParameterEditable() { Clear(); }

// Each descriptor is taken off the object before it is freed, so the object isn't left listing a
// dead one. The texts go last because descriptors and metadata point into them.
void zuParameterEditable::Clear() {
  for (int slot = 0; slot < NUM_SLOTS; slot++) {
    if (descriptors[slot]) {
      RemovePropertyInfo(descriptors[slot].get());
      descriptors[slot].reset();
    }
    metaData[slot].clear();
  }
  texts.clear();
}

// Builds one property per named slot in three stages: the texts and metadata, the descriptor over
// them, then the published binding with its accessors. The old set is cleared first, so a null
// material leaves no properties.
void zuParameterEditable::SetMaterial(const kyMaterial* newMaterial) {
  Clear();
  material = newMaterial;
  if (!material) return;
  for (int slot = 0; slot < NUM_SLOTS; slot++) {
    const materialParm& parm = material->parms[slot];
    if (parm.name.IsEmpty()) continue;
    const bool color = parm.type == 1;
    // A colour takes its slot and the two after it: one at slot 10 or 11 would reach past the twelve.
    if (color && slot > NUM_SLOTS - 3) continue;
    char buffer[64];
    // The key is the slot number as text, and Slot turns it back: slot 7 gets "7". The texts are
    // kept in a list because its elements never move, so pointers taken here survive later
    // additions; a vector could move them.
    texts.push_back(std::to_string(slot));
    const char* key = texts.back().c_str();
    texts.push_back(std::string("Material Parameters/") + parm.name.c_str());
    const char* path = texts.back().c_str();
    std::vector<zuPropertyInfo::metaData_t>& meta = metaData[slot];
    if (color) {
      meta.push_back({"realtimeUpdate", ""});
    } else {
      // The second and third values are the ends of the range. For 0 and 1 this gives
      // "0.0000|1.0000|", and the step below becomes 1 / 200, written "0.0050", so the slider
      // crosses its range in 200 steps.
      std::snprintf(buffer, sizeof(buffer), "%.4f|%.4f|", parm.values[1], parm.values[2]);
      texts.push_back(buffer);
      meta.push_back({"range", texts.back().c_str()});
      std::snprintf(buffer, sizeof(buffer), "%.4f", (parm.values[2] - parm.values[1]) / 200.0f);
      texts.push_back(buffer);
      meta.push_back({"step", texts.back().c_str()});
      meta.push_back({"useredit", ""});
      meta.push_back({"commitOnScroll", ""});
      meta.push_back({"digits", "4"});
    }
    // The null pair ends the list for the loop below. It must be added before data() is taken, as
    // a later addition could move the array.
    meta.push_back({nullptr, nullptr});
    const int type = color ? zuProperties::PT_VEC3 : zuProperties::PT_FLOAT;
    descriptors[slot] = std::make_unique<zuPropertyInfo>(key, color ? "color" : "slider", type, path,
                                                         "No Description.", meta.data());
    zuPropertyInfo* info = descriptors[slot].get();
    for (const zuPropertyInfo::metaData_t* m = meta.data(); m->key; m++) {
      info->GetMetaDict().Set(m->key, m->value);
    }
    // Publishing comes before the binding is fetched, since the binding belongs to the pair of
    // this descriptor and this object.
    info->Publish(*this);
    zuPropertyInfo::Wrapper* binding = info->GetBinding(this);
    std::snprintf(buffer, sizeof(buffer), "param%i", slot);
    binding->Bind(nullptr, buffer);
    binding->type = type;
    if (color) {
      binding->BindVec3Accessors(this, info, &zuParameterEditable::GetVec3, &zuParameterEditable::SetVec3);
    } else {
      binding->BindFloatAccessors(this, info, &zuParameterEditable::GetFloat, &zuParameterEditable::SetFloat);
    }
  }
}

// Worked out anew on each call, so the same properties follow the page's selection. With three
// layers, 0 to 2 pass and a stale 3 gives -1.
int zuParameterEditable::Layer() const {
  zuDeclAtmosphere* a = owner ? owner->EditedAtmosphere() : nullptr;
  const int selection = owner ? owner->SelectedLayer() : -1;
  return a && selection >= 0 && selection < a->cloudLayers.Num() ? selection : -1;
}

int zuParameterEditable::Slot(const zuPropertyInfo* info) const {
  // A descriptor's key is never null, but the warning below must not hand printf one if it were.
  const char* key = info && info->GetKey() ? info->GetKey() : "";
  if (!IsNumber(key)) {
    kyLib::Warning("Couldn't find property '%s'", key);
    return -1;
  }
  const int slot = std::atoi(key);
  // A numeric key outside the slots, such as "12", gives -1 without the warning; "7.9" reads as 7.
  return slot >= 0 && slot < NUM_SLOTS ? slot : -1;
}

float zuParameterEditable::GetFloat(const zuPropertyInfo* info, zuPropertyInfo::Wrapper*) {
  const int slot = Slot(info), layer = Layer();
  // The layer test also covers a missing owner or atmosphere, so both can be used unchecked below.
  if (slot < 0 || layer < 0) return 0.0f;
  return owner->EditedAtmosphere()->cloudLayers[layer].parms[slot];
}

void zuParameterEditable::SetFloat(const zuPropertyInfo* info, zuPropertyInfo::Wrapper*, float value) {
  const int slot = Slot(info), layer = Layer();
  if (slot < 0 || layer < 0) return;
  zuDeclAtmosphere* a = owner->EditedAtmosphere();
  // The layer is changed in a copy and stored back whole, so its other slots keep their values.
  zuCloudLayer copy = a->cloudLayers[layer];
  copy.parms[slot] = value;
  a->cloudLayers[layer] = copy;
  a->modified = true;
}

// The colour's three slots must lie inside the twelve: the test is on the slot, whatever the layer.
kyVec3 zuParameterEditable::GetVec3(const zuPropertyInfo* info, zuPropertyInfo::Wrapper*) {
  const int slot = Slot(info), layer = Layer();
  // A colour at slot 9 reads slots 9, 10 and 11; one at slot 10 would need slot 12, so it gives
  // black.
  if (slot < 0 || slot > NUM_SLOTS - 3 || layer < 0) return kyVec3(0.0f, 0.0f, 0.0f);
  const float* p = owner->EditedAtmosphere()->cloudLayers[layer].parms + slot;
  return kyVec3(p[0], p[1], p[2]);
}

void zuParameterEditable::SetVec3(const zuPropertyInfo* info, zuPropertyInfo::Wrapper*, const kyVec3& value) {
  const int slot = Slot(info);
  // A key that isn't a number stops here, before the print. A numeric key out of range, or a
  // missing layer, still prints the colour and is turned away below without a write.
  if (slot < 0 && !IsNumber(info ? info->GetKey() : "")) return;
  kyLib::Printf("SetExpressionValueColor %f %f %f\n", value.x, value.y, value.z);
  const int layer = Layer();
  if (slot < 0 || slot > NUM_SLOTS - 3 || layer < 0) return;
  zuDeclAtmosphere* a = owner->EditedAtmosphere();
  zuCloudLayer copy = a->cloudLayers[layer];
  for (int i = 0; i < 3; i++) copy.parms[slot + i] = value[i];
  a->cloudLayers[layer] = copy;
  a->modified = true;
}


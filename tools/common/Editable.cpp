// Editables: publishing, undo of property values, named objects.
#include "tools/common/Editable.h"

#include <map>

namespace zuUtility {

namespace {

// The saved property values of every editable, by object and undo key.
typedef std::map<std::pair<const zuEditable*, int>, std::vector<std::unique_ptr<zuProperties::zuPropertyValueBase>>>
    undoStates_t;

// Holds the saved values outside the objects, in one map ordered by object address and then by
// undo key. Saving fills an entry, restoring reads it and leaves it in place, and forgetting or
// destroying the object erases it.
undoStates_t& UndoStates() {
  static undoStates_t states;
  return states;
}

}  // namespace

// The property table and the published list start empty in the copy, and saved undo states stay
// with the source, whose address is their key.
zuEditable::zuEditable(const zuEditable& other) : zuMetaData(other), zuUndo::zuUndoable(other), dict(other.dict) {}

zuEditable::~zuEditable() {
  for (int i = 0; i < published.Num(); i++) {
    published[i]->Unpublish(this);
  }
  undoStates_t& states = UndoStates();
  // Keys sort by object first, so this range covers every undo key of this object. Left behind,
  // the states would pass to a later object at the same address.
  states.erase(states.lower_bound({this, INT32_MIN}), states.upper_bound({this, INT32_MAX}));
}

zuPropertyInfo* zuEditable::FindPropertyInfo(const char* propertyName) const {
  const zuProperties::zuPropertyEntry* entry = properties.Find(propertyName);
  for (int i = 0; entry && i < published.Num(); i++) {
    const zuPropertyInfo::Wrapper* binding = published[i]->GetBinding(this);
    if (binding && binding->GetEntry() == entry) {
      return published[i];
    }
  }
  return nullptr;
}

void zuEditable::SaveUndoState(int key, int flags) {
  if (!(flags & zuUndo::UNDO_PROPERTIES)) {
    return;
  }
  auto& saved = UndoStates()[{this, key}];
  saved.clear();
  for (int i = 0; i < properties.Num(); i++) {
    const zuProperties::zuPropertyValueBase* v = properties[i].value;
    // A null is stored for an entry without a value, because restoring matches saved values to
    // properties by position.
    saved.emplace_back(v ? v->CopyValue() : nullptr);
  }
}

void zuEditable::RestoreUndoState(int key, int flags) {
  if (!(flags & zuUndo::UNDO_PROPERTIES)) {
    return;
  }
  auto it = UndoStates().find({this, key});
  if (it == UndoStates().end()) {
    return;
  }
  // The shorter count wins: with three values saved and five properties now, only the first three
  // are restored.
  for (int i = 0; i < properties.Num() && i < static_cast<int>(it->second.size()); i++) {
    if (properties[i].value && it->second[i]) {
      properties[i].value->SetFrom(*it->second[i]);
    }
  }
}

void zuEditable::ForgetUndoState(int key, int flags) {
  if (flags & zuUndo::UNDO_PROPERTIES) {
    UndoStates().erase({this, key});
  }
}

zuNamed::zuNamed() { nameInfo.mapGranularity = 8192; }

void zuNamed::PostCreate() {
  zuEditable::PostCreate();
  AddProperty(nameInfo, "name", name);
  nameInfo.flags |= zuPropertyInfo::PIF_NO_WRITE;
}

}  // namespace zuUtility

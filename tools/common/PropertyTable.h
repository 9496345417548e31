// zuPropertyTable: an editable object's properties by key (kept with A to Z lowered), each entry a
// type code and a pointer to the object's own value, in the order they were added.
#pragma once

#include <memory>
#include <vector>

#include "tools/common/PropertyValue.h"

namespace zuProperties {

struct zuPropertyEntry {
  kyStr name;  // lowered
  int32_t type = PT_INVALID;
  zuPropertyValueBase* value = nullptr;  // owned by the object
};

class zuPropertyTable {
public:
  zuPropertyTable() = default;
  zuPropertyTable(const zuPropertyTable&) = delete;
  zuPropertyTable& operator=(const zuPropertyTable&) = delete;

  // Reuses the entry of that name and type, else inserts one. A name already taken by another type
  // is left as it was, and the warning "Property '%s' of type '%s' not found" tells the caller;
  // returns the entry, or null then.
  zuPropertyEntry* AddProperty(const char* name, zuPropertyValueBase* value, int type);
  template <class T>
  zuPropertyEntry* Add(const char* name, zuPropertyValue<T>& value) {
    return AddProperty(name, &value, zuTypeCode<T>::code);
  }

  // By key in any case; type -1 matches any type. Warns "Property '%s' of type '%s' not found"
  // when missing and warn is set.
  zuPropertyEntry* Find(const char* name, int type = PT_INVALID, bool warn = false);
  const zuPropertyEntry* Find(const char* name, int type = PT_INVALID) const;
  template <class T>
  zuPropertyValue<T>* FindValue(const char* name) {
    zuPropertyEntry* e = Find(name, zuTypeCode<T>::code);
    return e ? static_cast<zuPropertyValue<T>*>(e->value) : nullptr;
  }

  int Num() const { return static_cast<int>(entries.size()); }
  zuPropertyEntry& operator[](int i) { return *entries[i]; }
  const zuPropertyEntry& operator[](int i) const { return *entries[i]; }
  void Clear() { entries.clear(); }

  // The key as tables store it: the ASCII letters A to Z lowered, nothing else changed.
  static kyStr LowerKey(const char* name);

private:
  std::vector<std::unique_ptr<zuPropertyEntry>> entries;
};

}  // namespace zuProperties

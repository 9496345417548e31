// Property tables and the names of the value type codes.
#include "tools/common/PropertyTable.h"

#include "corelib/Lib.h"

namespace zuProperties {

const char* GetTypeName(int code) {
  static const char* const names[] = {"int",  "float", "bool", "string", "wstring", "vec2",
                                      "vec3", "vec4",  "color3", "color4", "angles"};
  return code >= 0 && code <= PT_ANGLES ? names[code] : "<<INVALID TYPE>>";
}

kyStr zuPropertyTable::LowerKey(const char* name) {
  kyStr key = name ? name : "";
  for (int i = 0; i < key.Length(); i++) {
    if (key[i] >= 'A' && key[i] <= 'Z') {
      key[i] = static_cast<char>(key[i] - 'A' + 'a');
    }
  }
  return key;
}

const zuPropertyEntry* zuPropertyTable::Find(const char* name, int type) const {
  const kyStr key = LowerKey(name);
  for (const auto& e : entries) {
    if (e->name == key && (type == PT_INVALID || e->type == type)) {
      return e.get();
    }
  }
  return nullptr;
}

zuPropertyEntry* zuPropertyTable::Find(const char* name, int type, bool warn) {
  zuPropertyEntry* e = const_cast<zuPropertyEntry*>(static_cast<const zuPropertyTable*>(this)->Find(name, type));
  if (!e && warn) {
    kyLib::Warning("Property '%s' of type '%s' not found", LowerKey(name).c_str(), GetTypeName(type));
  }
  return e;
}

zuPropertyEntry* zuPropertyTable::AddProperty(const char* name, zuPropertyValueBase* value, int type) {
  if (zuPropertyEntry* e = Find(name, type)) {
    e->value = value;
    return e;
  }
  if (!Find(name, PT_INVALID)) {
    auto e = std::make_unique<zuPropertyEntry>();
    e->name = LowerKey(name);
    e->type = type;
    e->value = value;
    entries.push_back(std::move(e));
  }
  return Find(name, type, true);
}

}  // namespace zuProperties

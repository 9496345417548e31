// Property descriptors: the global list, publishing, choices and the release at library shutdown.
#include "tools/common/PropertyInfo.h"

#include <cstring>

#include "corelib/Lib.h"
#include "tools/common/Editable.h"

namespace zuUtility {

namespace {

struct descriptorList_t {
  zuPropertyInfo* first = nullptr;
  zuPropertyInfo* last = nullptr;
};

descriptorList_t& Descriptors() {
  static descriptorList_t list;
  return list;
}

}  // namespace

zuPropertyInfo::zuPropertyInfo(const char* key_, const char* widget_, int type_, const char* path_, const char* help_,
                               const metaData_t* metaData_)
    : widget(widget_),
      type(type_),
      help(help_),
      path(path_),
      typeName(zuProperties::GetTypeName(type_)),
      key(key_ ? key_ : ""),
      metaData(metaData_) {
  descriptorList_t& list = Descriptors();
  prev = list.last;
  if (list.last) {
    list.last->next = this;
  } else {
    list.first = this;
  }
  list.last = this;
}

zuPropertyInfo::~zuPropertyInfo() {
  descriptorList_t& list = Descriptors();
  (prev ? prev->next : list.first) = next;
  (next ? next->prev : list.last) = prev;
}

zuPropertyInfo* zuPropertyInfo::First() { return Descriptors().first; }

void zuPropertyInfo::ShutdownMemory() {
  int n = 0;
  for (zuPropertyInfo* i = First(); i; i = i->next) {
    i->metaDict.Clear();
    i->choices.Clear();
    i->instances.clear();
    n++;
  }
  kyLib::Printf("zuPropertyInfo::ShutdownMemory: shutdown %i instances\n", n);
}

void zuPropertyInfo::Publish(zuEditable& object, const char* propertyName) {
  if (key[0]) {
    auto binding = std::make_unique<Wrapper>();
    binding->Bind(object.GetPropertyTable().Find(propertyName ? propertyName : key), key);
    instances[&object] = std::move(binding);
  }
  object.AddPropertyInfo(this);
}

void zuPropertyInfo::Unpublish(const zuEditable* object) { instances.erase(object); }

template <class V, class G>
bool zuPropertyInfo::Wrapper::Read(G& getter, int code, V& out) const {
  if (getter) {
    out = getter->Invoke();
    return true;
  }
  if (!entry || !entry->value || entry->type != code) {
    return false;
  }
  out = static_cast<const zuProperties::zuPropertyValue<V>*>(entry->value)->Get();
  return true;
}

template <class V, class S>
bool zuPropertyInfo::Wrapper::Write(S& setter, int code, const V& value) {
  if (setter) {
    setter->Invoke(value);
    return true;
  }
  if (!entry || !entry->value || entry->type != code) {
    return false;
  }
  static_cast<zuProperties::zuPropertyValue<V>*>(entry->value)->Set(value);
  return true;
}

bool zuPropertyInfo::Wrapper::GetFloat(float& out) const { return Read(getFloat, zuProperties::PT_FLOAT, out); }
bool zuPropertyInfo::Wrapper::SetFloat(float value) { return Write(setFloat, zuProperties::PT_FLOAT, value); }
bool zuPropertyInfo::Wrapper::GetVec3(kyVec3& out) const { return Read(getVec3, zuProperties::PT_VEC3, out); }
bool zuPropertyInfo::Wrapper::SetVec3(const kyVec3& value) { return Write(setVec3, zuProperties::PT_VEC3, value); }
bool zuPropertyInfo::Wrapper::GetString(kyStr& out) const { return Read(getString, zuProperties::PT_STRING, out); }
bool zuPropertyInfo::Wrapper::SetString(const kyStr& value) {
  return Write(setString, zuProperties::PT_STRING, value);
}

zuPropertyInfo::Wrapper* zuPropertyInfo::GetBinding(const zuEditable* object) const {
  auto it = instances.find(object);
  return it == instances.end() ? nullptr : it->second.get();
}

const char* zuPropertyInfo::GetChoiceValue(const char* displayText) const {
  const kyKeyValue* pair = choices.FindKey(displayText);
  return pair ? pair->GetValue().c_str() : nullptr;
}

bool zuPropertyInfo::Choose(zuEditable& object, const char* displayText) {
  const char* value = GetChoiceValue(displayText);
  Wrapper* binding = GetBinding(&object);
  if (!value || !binding || binding->GetType() != zuProperties::PT_STRING || !binding->GetValue()) {
    return false;
  }
  const kyStr stored = value;  // the dictionary may change under a change callable
  static_cast<zuProperties::zuPropertyValue<kyStr>*>(binding->GetValue())->Set(stored);
  return true;
}

const char* zuPropertyInfo::GetMetaDataValue(const char* metaKey) const {
  for (const metaData_t* m = metaData; m && m->key; m++) {
    if (std::strcmp(m->key, metaKey) == 0) {
      return m->value;
    }
  }
  return nullptr;
}

}  // namespace zuUtility

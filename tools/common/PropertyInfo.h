// zuPropertyInfo: the static descriptor of one published property (what it is, how the host's
// property editor shows it) with the map from each publishing object to its binding.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "corelib/data/Dict.h"
#include "tools/common/PropertyTable.h"

namespace zuUtility {

class zuEditable;

class zuPropertyInfo {
public:
  enum : int32_t { PIF_NO_WRITE = 1 };  // left out of property tables when written

  // One (key, value) hint for the widget; a list ends with a null key.
  struct metaData_t {
    const char* key;
    const char* value;
  };

  // The binding of one published property for one object.
  class Wrapper {
  public:
    void Bind(zuProperties::zuPropertyEntry* e, const char* k) {
      entry = e;
      name = k ? k : "";
    }
    // Its own code, else the entry's; -1 when bound to nothing.
    int GetType() const { return type != zuProperties::PT_INVALID ? type : entry ? entry->type : zuProperties::PT_INVALID; }
    zuProperties::zuPropertyValueBase* GetValue() const { return entry ? entry->value : nullptr; }
    zuProperties::zuPropertyEntry* GetEntry() const { return entry; }
    const kyStr& GetName() const { return name; }
    int32_t type = zuProperties::PT_INVALID;
    int32_t flags = 0;

  private:
    zuProperties::zuPropertyEntry* entry = nullptr;
    kyStr name;
  };

  // Texts and the metadata list are static and must outlive the descriptor; a keyless descriptor
  // (a widget over several properties) has the key "" and the type -1.
  zuPropertyInfo(const char* key, const char* widget, int type, const char* path, const char* help,
                 const metaData_t* metaData);
  ~zuPropertyInfo();
  zuPropertyInfo(const zuPropertyInfo&) = delete;
  zuPropertyInfo& operator=(const zuPropertyInfo&) = delete;

  // Binds the object's property (named propertyName, or the key), records the object in the map
  // and appends this descriptor to the object's list. A keyless descriptor is only appended.
  void Publish(zuEditable& object, const char* propertyName = nullptr);
  // Forgets the object's binding; called when the object goes.
  void Unpublish(const zuEditable* object);
  Wrapper* GetBinding(const zuEditable* object) const;
  int NumInstances() const { return static_cast<int>(instances.size()); }

  // The stored value of a display text of the choice list; null when not a choice.
  const char* GetChoiceValue(const char* displayText) const;
  // Stores the value of a display text in the object's bound string property; false when the text
  // is not a choice or the object publishes no string through this descriptor.
  bool Choose(zuEditable& object, const char* displayText);
  // The value of a metadata key; null without that key (or without a list).
  const char* GetMetaDataValue(const char* metaKey) const;

  const char* GetKey() const { return key; }
  const char* GetWidget() const { return widget; }
  int GetValueType() const { return type; }
  const char* GetTypeName() const { return typeName; }
  const char* GetPath() const { return path; }
  const char* GetHelp() const { return help; }
  const metaData_t* GetMetaData() const { return metaData; }
  kyDict& GetChoices() { return choices; }
  const kyDict& GetChoices() const { return choices; }
  kyDict& GetMetaDict() { return metaDict; }

  int32_t flags = 0;
  // The growth step of the per-object map; named objects raise the "name" map's to 8192.
  int mapGranularity = 1024;

  // The global list of descriptors in construction order.
  static zuPropertyInfo* First();
  zuPropertyInfo* Next() const { return next; }
  // Clears both dictionaries and the map of every descriptor and prints
  // "zuPropertyInfo::ShutdownMemory: shutdown %i instances\n".
  static void ShutdownMemory();

private:
  kyDict metaDict;
  kyDict choices;
  zuPropertyInfo* prev = nullptr;
  zuPropertyInfo* next = nullptr;
  std::unordered_map<const zuEditable*, std::unique_ptr<Wrapper>> instances;
  const char* widget;
  int32_t type;
  const char* help;
  const char* path;
  const char* typeName;
  const char* key;
  const metaData_t* metaData;
};

}  // namespace zuUtility

// zuPropertyInfo: the static descriptor of one published property (what it is, how the host's
// property editor shows it) with the map from each publishing object to its binding.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include <boost/bind/bind.hpp>

#include "corelib/data/Dict.h"
#include "corelib/math/Vector.h"
#include "tools/common/Functions.h"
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

    // The accessors that stand for the value where the object keeps it outside its property table
    // (a material's parameters): a getter and a setter for each of the three kinds edited through
    // them, member functions of the object bound with the object, the descriptor and this binding.
    template <class T>
    void BindFloatAccessors(T* object, const zuPropertyInfo* info, float (T::*get)(const zuPropertyInfo*, Wrapper*),
                            void (T::*set)(const zuPropertyInfo*, Wrapper*, float)) {
      getFloat.reset(new zuFunctions::zuCallableCaller0<float>(boost::bind(get, object, info, this)));
      setFloat.reset(new zuFunctions::zuCallableCaller1<void, float>(
          boost::bind(set, object, info, this, boost::placeholders::_1)));
    }
    template <class T>
    void BindVec3Accessors(T* object, const zuPropertyInfo* info, kyVec3 (T::*get)(const zuPropertyInfo*, Wrapper*),
                           void (T::*set)(const zuPropertyInfo*, Wrapper*, const kyVec3&)) {
      getVec3.reset(new zuFunctions::zuCallableCaller0<kyVec3>(boost::bind(get, object, info, this)));
      setVec3.reset(new zuFunctions::zuCallableCaller1<void, const kyVec3&>(
          boost::bind(set, object, info, this, boost::placeholders::_1)));
    }
    template <class T>
    void BindStringAccessors(T* object, const zuPropertyInfo* info, kyStr (T::*get)(const zuPropertyInfo*, Wrapper*),
                             void (T::*set)(const zuPropertyInfo*, Wrapper*, const kyStr&)) {
      getString.reset(new zuFunctions::zuCallableCaller0<kyStr>(boost::bind(get, object, info, this)));
      setString.reset(new zuFunctions::zuCallableCaller1<void, const kyStr&>(
          boost::bind(set, object, info, this, boost::placeholders::_1)));
    }
    // Through the kind's accessors when bound, else through the bound entry when it holds that
    // kind; false (nothing read or written) otherwise. A setter through the entry keeps the
    // value's own rules (read-only, validators, change callables).
    bool GetFloat(float& out) const;
    bool SetFloat(float value);
    bool GetVec3(kyVec3& out) const;
    bool SetVec3(const kyVec3& value);
    bool GetString(kyStr& out) const;
    bool SetString(const kyStr& value);

    int32_t type = zuProperties::PT_INVALID;
    int32_t flags = 0;

  private:
    template <class V, class G>
    bool Read(G& getter, int code, V& out) const;
    template <class V, class S>
    bool Write(S& setter, int code, const V& value);

    zuProperties::zuPropertyEntry* entry = nullptr;
    kyStr name;
    std::unique_ptr<zuFunctions::zuCallableBase0<float>> getFloat;
    std::unique_ptr<zuFunctions::zuCallableBase1<void, float>> setFloat;
    std::unique_ptr<zuFunctions::zuCallableBase0<kyVec3>> getVec3;
    std::unique_ptr<zuFunctions::zuCallableBase1<void, const kyVec3&>> setVec3;
    std::unique_ptr<zuFunctions::zuCallableBase0<kyStr>> getString;
    std::unique_ptr<zuFunctions::zuCallableBase1<void, const kyStr&>> setString;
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

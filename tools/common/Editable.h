// The editor library's object model above zuClass: serialisable objects, editables with their
// property tables, published descriptors and undoable property values, named objects and the
// dictionary object.
#pragma once

#include <map>
#include <memory>
#include <utility>

#include "corelib/containers/List.h"
#include "corelib/data/Dict.h"
#include "tools/common/Class.h"
#include "tools/common/PropertyInfo.h"
#include "tools/common/PropertyTable.h"
#include "tools/common/Undo.h"

class kyFile;
class kyLexer;

namespace zuUtility {

class zuSerializable : public zuClass {
  ZU_DECLARE_CLASS(zuSerializable)
public:
  // Writes the object; false when nothing was written.
  virtual bool Save(kyFile* /*file*/) { return true; }
  // Called after Load has read the object.
  virtual void PostLoad() {}
  virtual bool Load(kyLexer& /*lexer*/) { return true; }
};

class zuMetaData : public zuSerializable {
  ZU_DECLARE_CLASS(zuMetaData)
};

class zuEditable : public zuMetaData, public zuUndo::zuUndoable {
  ZU_DECLARE_CLASS(zuEditable)
public:
  zuEditable() = default;
  // Copies the dictionary only: the copy publishes its own properties.
  zuEditable(const zuEditable& other);
  ~zuEditable() override;
  zuEditable& operator=(const zuEditable&) = delete;

  zuProperties::zuPropertyTable& GetPropertyTable() { return properties; }
  const zuProperties::zuPropertyTable& GetPropertyTable() const { return properties; }
  // Appends without looking for an earlier entry of the descriptor.
  void AddPropertyInfo(zuPropertyInfo* info) { published.Append(info); }
  // Takes a descriptor out of the list (and its binding of this object) before the descriptor goes.
  void RemovePropertyInfo(zuPropertyInfo* info) {
    info->Unpublish(this);
    published.Remove(info);
  }
  const kyList<zuPropertyInfo*>& GetPropertyInfos() const { return published; }
  // The descriptor of this object bound to the property of that table name; null when none.
  zuPropertyInfo* FindPropertyInfo(const char* propertyName) const;
  kyDict& GetDict() { return dict; }

  // Adds the value under name and publishes it through info (bound to name).
  template <class T>
  void AddProperty(zuPropertyInfo& info, const char* name, zuProperties::zuPropertyValue<T>& value) {
    properties.Add(name, value);
    info.Publish(*this, name);
  }

  // The "propertyTable" block: written at the file's indentation (nothing without properties);
  // false, with nothing written, when a text value holds a double quote or a line break, which the
  // form cannot carry. The reader starts at "{"; false on a malformed block.
  bool WritePropertyTable(kyFile* file) const;
  bool ReadPropertyTable(kyLexer& lexer);

  // With UNDO_PROPERTIES in flags: the property values.
  void SaveUndoState(int key, int flags) override;
  void RestoreUndoState(int key, int flags) override;
  void ForgetUndoState(int key, int flags) override;

private:
  zuProperties::zuPropertyTable properties;
  kyList<zuPropertyInfo*> published{16};
  kyDict dict;
};

class zuNamed : public zuEditable {
  ZU_DECLARE_CLASS(zuNamed)
public:
  zuNamed();
  const kyStr& GetName() const { return name.Get(); }
  void SetName(const char* text) { name.Set(text); }
  zuProperties::zuPropertyValue<kyStr>& NameValue() { return name; }

  // The "name" descriptor, published by every named object after its constructor's own.
  static zuPropertyInfo nameInfo;

protected:
  void PostCreate() override;

private:
  zuProperties::zuPropertyValue<kyStr> name;
};

class zuDictionary : public zuSerializable {
  ZU_DECLARE_CLASS(zuDictionary)
public:
  kyDict& GetDict() { return dict; }

private:
  kyDict dict;
};

// The tool library's undo manager of the module.
extern zuUndo::zuUndoManagerLocal undoManagerLocal;

}  // namespace zuUtility

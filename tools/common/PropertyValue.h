// Typed property values of editable objects: a value with its flag bits, the change callables told
// old and new value, and the validators that may refuse a new value.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "tools/common/Color.h"
#include "tools/common/Functions.h"

namespace zuProperties {

// Value type codes, as stored in descriptors and tables; wide strings and angles have names only.
enum propertyType_t : int32_t {
  PT_INVALID = -1,
  PT_INT = 0,
  PT_FLOAT = 1,
  PT_BOOL = 2,
  PT_STRING = 3,
  PT_WSTRING = 4,
  PT_VEC2 = 5,
  PT_VEC3 = 6,
  PT_VEC4 = 7,
  PT_COLOR3 = 8,
  PT_COLOR4 = 9,
  PT_ANGLES = 10,
};

// "int" ... "angles" for codes 0 to 10, "<<INVALID TYPE>>" for any other code.
const char* GetTypeName(int code);

enum propertyFlags_t : int32_t {
  PVF_NOTIFY = 1,    // tell the change callables
  PVF_VALIDATE = 2,  // ask the validators
  PVF_READONLY = 4,
  PVF_MASK = 7,
};

template <class T>
struct zuTypeCode;
template <> struct zuTypeCode<int> { static constexpr int code = PT_INT; };
template <> struct zuTypeCode<float> { static constexpr int code = PT_FLOAT; };
template <> struct zuTypeCode<bool> { static constexpr int code = PT_BOOL; };
template <> struct zuTypeCode<kyStr> { static constexpr int code = PT_STRING; };
template <> struct zuTypeCode<kyVec2> { static constexpr int code = PT_VEC2; };
template <> struct zuTypeCode<kyVec3> { static constexpr int code = PT_VEC3; };
template <> struct zuTypeCode<kyVec4> { static constexpr int code = PT_VEC4; };
template <> struct zuTypeCode<zuColor3> { static constexpr int code = PT_COLOR3; };
template <> struct zuTypeCode<zuColor4> { static constexpr int code = PT_COLOR4; };

template <class T> inline T zuZeroValue() { return T{}; }
template <> inline kyVec2 zuZeroValue<kyVec2>() { return kyVec2(0.0f, 0.0f); }
template <> inline kyVec3 zuZeroValue<kyVec3>() { return kyVec3(0.0f, 0.0f, 0.0f); }
template <> inline kyVec4 zuZeroValue<kyVec4>() { return kyVec4(0.0f, 0.0f, 0.0f, 0.0f); }

class zuPropertyValueBase {
public:
  virtual ~zuPropertyValueBase() = default;
  virtual int GetType() const = 0;
  // A detached copy of the value and its flag bits (no lists); the caller owns it.
  virtual zuPropertyValueBase* CopyValue() const = 0;
  // Sets from a value of the same type as Set does; false when the types differ or nothing changed.
  virtual bool SetFrom(const zuPropertyValueBase& other) = 0;

  int32_t GetFlags() const { return flags; }
  void SetFlags(int32_t f) { flags = f & PVF_MASK; }

protected:
  int32_t flags = PVF_NOTIFY | PVF_VALIDATE;
};

template <class T>
class zuPropertyValue final : public zuPropertyValueBase {
public:
  typedef zuFunctions::zuCallableBase2<void, const T&, const T&> changeCallback_t;
  typedef zuFunctions::zuCallableBase1<bool, const T&> validator_t;

  zuPropertyValue() : value(zuZeroValue<T>()) {}
  explicit zuPropertyValue(const T& v) : value(v) {}
  zuPropertyValue(const zuPropertyValue& other) : zuPropertyValueBase(other), value(other.value) { flags &= PVF_MASK; }
  // Takes the value and the flag bits; the callables and validators stay this object's own.
  zuPropertyValue& operator=(const zuPropertyValue& other) {
    value = other.value;
    flags = other.flags & PVF_MASK;
    return *this;
  }
  ~zuPropertyValue() override {
    for (int i = 0; i < changeCallbacks.Num(); i++) {
      delete changeCallbacks[i];
    }
    for (int i = 0; i < validators.Num(); i++) {
      delete validators[i];
    }
  }

  int GetType() const override { return zuTypeCode<T>::code; }
  zuPropertyValueBase* CopyValue() const override { return new zuPropertyValue(*this); }
  bool SetFrom(const zuPropertyValueBase& other) override {
    if (other.GetType() != GetType()) {
      return false;
    }
    return Set(static_cast<const zuPropertyValue&>(other).value);
  }

  const T& Get() const { return value; }
  // Nothing when read-only or equal; a refusing validator stops it; else the value is assigned and
  // the change callables run in the order they were added. True when the value changed.
  bool Set(const T& v) {
    if ((flags & PVF_READONLY) || value == v) {
      return false;
    }
    if (flags & PVF_VALIDATE) {
      for (int i = 0; i < validators.Num(); i++) {
        if (validators[i] && !validators[i]->Invoke(v)) {
          return false;
        }
      }
    }
    const T old = value;
    value = v;
    if (flags & PVF_NOTIFY) {
      for (int i = 0; i < changeCallbacks.Num(); i++) {
        if (changeCallbacks[i]) {
          changeCallbacks[i]->Invoke(old, value);
        }
      }
    }
    return true;
  }

  // Stores a clone in the first empty slot (or a new one) and returns its index.
  int AddChangeCallback(const changeCallback_t& callback) { return AddTo(changeCallbacks, callback.Clone()); }
  void RemoveChangeCallback(int index) { RemoveFrom(changeCallbacks, index); }
  int AddValidator(const validator_t& validator) { return AddTo(validators, validator.Clone()); }
  void RemoveValidator(int index) { RemoveFrom(validators, index); }
  int NumChangeCallbacks() const { return changeCallbacks.Num(); }
  int NumValidators() const { return validators.Num(); }

private:
  template <class C>
  static int AddTo(kyList<C*>& list, C* item) {
    for (int i = 0; i < list.Num(); i++) {
      if (!list[i]) {
        list[i] = item;
        return i;
      }
    }
    list.Append(item);
    return list.Num() - 1;
  }
  template <class C>
  static void RemoveFrom(kyList<C*>& list, int index) {
    if (index >= 0 && index < list.Num()) {
      delete list[index];
      list[index] = nullptr;
    }
  }

  T value;
  kyList<changeCallback_t*> changeCallbacks;
  kyList<validator_t*> validators;
};

}  // namespace zuProperties

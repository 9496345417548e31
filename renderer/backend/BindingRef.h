// A render binding the back end writes on every draw: its name is matched against the start-up
// table once, after which the binding comes from that table without a name look-up.
#pragma once

class kyDecl;
class kyImage;
class zuDeclRenderBinding;

class kyBindingRef {
public:
  explicit constexpr kyBindingRef(const char* bindingName) : name(bindingName) {}
  // Null when no binding of the name is declared.
  zuDeclRenderBinding* Get() const;
  // Nothing when the binding is missing or of another kind.
  void SetVector(float x, float y, float z, float w) const;
  void SetVector(const float v[4]) const { SetVector(v[0], v[1], v[2], v[3]); }
  void SetImage(kyImage* image) const;
  // The four floats of a vector binding, null otherwise.
  float* Vector() const;
  const char* Name() const { return name; }

private:
  const char* name;
  mutable int index = -2;  // -2: not matched yet; -1: not in the start-up table
  // The table entry last seen and its binding: a start-up that refills the table is noticed.
  mutable const kyDecl* tableEntry = nullptr;
  mutable zuDeclRenderBinding* binding = nullptr;
};

// Owned polymorphic callables with zero to three arguments: an interface (invoke, clone, destroy)
// and one implementation over boost::function, holding a plain function or a bound member function.
#pragma once

#include <boost/function.hpp>

namespace zuFunctions {

// Lets code hold, call, copy and delete a callable while knowing only its signature. Each base
// class fixes the result and argument types, and the matching caller class forwards Invoke to the
// boost::function it stores. The virtual destructors let an owner delete through the base, as the
// type registry does with its creation functions.
template <class R>
class zuCallableBase0 {
public:
  virtual ~zuCallableBase0() = default;
  virtual R Invoke() = 0;
  virtual zuCallableBase0* Clone() const = 0;
  // Deletes the object itself, so it must come from new and must not be touched afterwards.
  void Destroy() { delete this; }
};

template <class R, class A1>
class zuCallableBase1 {
public:
  virtual ~zuCallableBase1() = default;
  virtual R Invoke(A1 a1) = 0;
  virtual zuCallableBase1* Clone() const = 0;
  void Destroy() { delete this; }
};

template <class R, class A1, class A2>
class zuCallableBase2 {
public:
  virtual ~zuCallableBase2() = default;
  virtual R Invoke(A1 a1, A2 a2) = 0;
  virtual zuCallableBase2* Clone() const = 0;
  void Destroy() { delete this; }
};

template <class R, class A1, class A2, class A3>
class zuCallableBase3 {
public:
  virtual ~zuCallableBase3() = default;
  virtual R Invoke(A1 a1, A2 a2, A3 a3) = 0;
  virtual zuCallableBase3* Clone() const = 0;
  void Destroy() { delete this; }
};

template <class R>
class zuCallableCaller0 final : public zuCallableBase0<R> {
public:
  // Taken by value and moved into place, so a temporary is not copied a second time.
  explicit zuCallableCaller0(boost::function<R()> f) : function(std::move(f)) {}
  // An empty boost::function can be stored; calling it throws boost::bad_function_call.
  R Invoke() override { return function(); }
  // The caller owns the result. Bound state is copied with the function, but a bound object
  // pointer still leads to the same object.
  zuCallableCaller0* Clone() const override { return new zuCallableCaller0(function); }

private:
  boost::function<R()> function;
};

template <class R, class A1>
class zuCallableCaller1 final : public zuCallableBase1<R, A1> {
public:
  explicit zuCallableCaller1(boost::function<R(A1)> f) : function(std::move(f)) {}
  // The argument is passed on as an lvalue, so a by-value type is copied again here, while a
  // reference type still reaches the caller's object.
  R Invoke(A1 a1) override { return function(a1); }
  zuCallableCaller1* Clone() const override { return new zuCallableCaller1(function); }

private:
  boost::function<R(A1)> function;
};

template <class R, class A1, class A2>
class zuCallableCaller2 final : public zuCallableBase2<R, A1, A2> {
public:
  explicit zuCallableCaller2(boost::function<R(A1, A2)> f) : function(std::move(f)) {}
  R Invoke(A1 a1, A2 a2) override { return function(a1, a2); }
  zuCallableCaller2* Clone() const override { return new zuCallableCaller2(function); }

private:
  boost::function<R(A1, A2)> function;
};

template <class R, class A1, class A2, class A3>
class zuCallableCaller3 final : public zuCallableBase3<R, A1, A2, A3> {
public:
  explicit zuCallableCaller3(boost::function<R(A1, A2, A3)> f) : function(std::move(f)) {}
  // Arguments keep their order through Invoke; any rebinding or reordering belongs in the stored
  // function.
  R Invoke(A1 a1, A2 a2, A3 a3) override { return function(a1, a2, a3); }
  zuCallableCaller3* Clone() const override { return new zuCallableCaller3(function); }

private:
  boost::function<R(A1, A2, A3)> function;
};

}  // namespace zuFunctions

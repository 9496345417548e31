// zuClass: the root of the editor tools' run-time typed objects. Each class has one static type
// record (name, parent name, type number range, tree node) in a registry that also maps class
// names to creation functions and carries the class system's signals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "tools/common/Functions.h"
#include "tools/common/Hierarchy.h"

namespace zuUtility {

class zuClass;
class zuTypeRegistry;

typedef zuFunctions::zuCallableBase0<zuClass*> creationFunction_t;
typedef boost::signals2::signal<void()> classSignal_t;

class zuClass {
public:
  struct typeInfo_t {
    // Joins the global registry (or the given one). A second record of a name is refused with
    // "Type '%s' is already defined" (see zuTypeRegistry::Fail).
    typeInfo_t(const char* className, const char* parentName);
    typeInfo_t(const char* className, const char* parentName, zuTypeRegistry& registry);
    ~typeInfo_t();
    typeInfo_t(const typeInfo_t&) = delete;
    typeInfo_t& operator=(const typeInfo_t&) = delete;

    // This record is base or derived from base, by the numbers of the last tree build.
    bool IsType(const typeInfo_t& base) const { return base.typeNum <= typeNum && lastChild <= base.lastChild; }

    const char* className;
    const char* superName;
    int32_t typeNum = 0;
    int32_t lastChild = 0;
    kyHierarchy<typeInfo_t> node;
    zuTypeRegistry* registry = nullptr;  // null when refused
  };

  static typeInfo_t Type;

  zuClass() = default;
  zuClass(const zuClass&) = default;
  virtual ~zuClass() = default;

  virtual const typeInfo_t& GetType() const { return Type; }
  const char* GetClassname() const { return GetType().className; }
  bool IsType(const typeInfo_t& base) const { return GetType().IsType(base); }
  // A copy made through the class's copy hook; null for a class that cannot be copied.
  virtual zuClass* Clone() const { return nullptr; }

  // Runs PostCreate the first time only: a creation function runs it, and a reader that runs it
  // again would publish an object's properties twice.
  void RunPostCreate() {
    if (!postCreated) {
      postCreated = true;
      PostCreate();
    }
  }

  // The registry operations on the global registry.
  static const typeInfo_t* FindType(const char* name, bool quiet = false);
  static void RegisterCreationFunction(const char* name, creationFunction_t* function);
  static zuClass* CreateInstance(const char* name);
  static const std::unordered_map<std::string, std::unique_ptr<creationFunction_t>>& GetCreationFunctions();
  static void InitTypeTree();
  static void ShutdownTypeTree();
  static classSignal_t& GetInitSignal();
  static classSignal_t& GetShutdownSignal();
  // Fired by the tool library's shutdown; descriptors and pools release their memory on it.
  static classSignal_t& GetLibraryShutdownSignal();
  // Run when the module unloads, before the signal goes.
  static void SetLibraryUnloadHook(void (*hook)());

protected:
  // Set-up after construction: nothing here.
  virtual void PostCreate() {}

private:
  bool postCreated = false;
};

// Creates the class of that name and runs its post-creation set-up (once); warns "Could not create
// class of type '%s'" and returns null when no object came back.
zuClass* CreateClassByName(const char* name);

class zuTypeRegistry {
public:
  // The one registry of the module, created on first use.
  static zuTypeRegistry& Global();

  zuTypeRegistry() = default;
  zuTypeRegistry(const zuTypeRegistry&) = delete;
  zuTypeRegistry& operator=(const zuTypeRegistry&) = delete;
  ~zuTypeRegistry();

  const std::vector<zuClass::typeInfo_t*>& GetTypes() const { return types; }
  // Exact, case-sensitive name; without a record throws "Unknown type %s" unless quiet (then null).
  const zuClass::typeInfo_t* FindType(const char* name, bool quiet) const;
  // Takes ownership; a second function for a name is refused with "Type %s already has a creation
  // function defined" and deleted.
  void RegisterCreationFunction(const char* name, creationFunction_t* function);
  // Warns "Type '%s' doesn't have a creation function defined" and returns null without one.
  zuClass* CreateInstance(const char* name) const;
  const std::unordered_map<std::string, std::unique_ptr<creationFunction_t>>& GetCreationFunctions() const {
    return creationFunctions;
  }

  // Links every record under its parent and numbers the tree depth-first; once until Shutdown.
  // An unknown parent or a second root is an engine error and leaves the tree uninitialised.
  void InitTypeTree();
  void ShutdownTypeTree();
  bool IsTypeTreeInitialized() const { return treeInitialized; }
  classSignal_t& InitSignal() { return initSignal; }
  classSignal_t& ShutdownSignal() { return shutdownSignal; }

  // While static registration runs (before EndStaticRegistration) a refusal cannot throw: it would
  // end the host inside its library loader. The first refusal is kept instead; afterwards every
  // refusal throws kyException.
  void Fail(const std::string& text);
  // Ends static registration; returns the first refusal kept during it (on every call), empty
  // when none.
  std::string EndStaticRegistration();
  bool InStaticRegistration() const { return staticRegistration; }

  void Add(zuClass::typeInfo_t* record);
  void Remove(zuClass::typeInfo_t* record);

private:
  static int Number(zuClass::typeInfo_t* record, int counter);

  std::vector<zuClass::typeInfo_t*> types;
  std::unordered_map<std::string, std::unique_ptr<creationFunction_t>> creationFunctions;
  zuClass::typeInfo_t* root = nullptr;
  bool treeInitialized = false;
  bool staticRegistration = true;
  std::string firstFailure;
  classSignal_t initSignal;
  classSignal_t shutdownSignal;
};

// The creation function of a default-constructible class: an object from the class's allocation
// (the heap, or a pool that answers null once shut down), post-creation set-up.
template <class T>
zuClass* zuCreateDefault() {
  T* object = new T();
  if (!object) {
    return nullptr;
  }
  object->RunPostCreate();
  return object;
}

// Registers the creation function of T under its class name.
template <class T>
void zuRegisterCreation(const char* name) {
  zuClass::RegisterCreationFunction(name, new zuFunctions::zuCallableCaller0<zuClass*>(&zuCreateDefault<T>));
}

// A plug-in's singleton, made on first use: freed as the tool library shuts down at the plug-in's
// unload, so no object of the plug-in outlives its code. A program that never unloads keeps it to
// the end. The object.
template <class T>
T* OwnedByLibrary(T* object) {
  zuClass::GetLibraryShutdownSignal().connect([object] { delete object; });
  return object;
}

}  // namespace zuUtility

// Declares a class's type record and its queries inside the class body.
#define ZU_DECLARE_CLASS(cls)                                                  \
public:                                                                        \
  static zuUtility::zuClass::typeInfo_t Type;                                  \
  const zuUtility::zuClass::typeInfo_t& GetType() const override { return Type; }

// Defines a class's type record (name under parent) and then registers its creation function under
// the same name, in that order; at namespace scope, once a line.
#define ZU_DEFINE_CREATABLE_CLASS(cls, name, parent)      \
  zuUtility::zuClass::typeInfo_t cls::Type(name, parent); \
  ZU_REGISTER_CREATION_AT_LINE(cls, name, __LINE__)
#define ZU_REGISTER_CREATION_AT_LINE(cls, name, line) ZU_REGISTER_CREATION_AT(cls, name, line)
#define ZU_REGISTER_CREATION_AT(cls, name, line) \
  [[maybe_unused]] static const bool zuCreation##line = (zuUtility::zuRegisterCreation<cls>(name), true)

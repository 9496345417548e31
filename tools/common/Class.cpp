// The type registry: type records, creation functions, the class tree numbering and its signals.
#include "tools/common/Class.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"

namespace zuUtility {

// Keeps a list of type records and a table of creation functions, and turns the parent names held
// by the records into a numbered tree. Records add themselves when constructed and take themselves
// out when destroyed; InitTypeTree links and numbers whatever is listed by then, and derived-from
// tests read those numbers. The static members of zuClass forward to one registry, a local static,
// so a record constructed during static initialisation finds it ready.
zuTypeRegistry& zuTypeRegistry::Global() {
  static zuTypeRegistry registry;
  return registry;
}

// A record can outlive its registry; with the back pointer cleared, its destructor skips Remove
// and does not reach into a dead list.
zuTypeRegistry::~zuTypeRegistry() {
  for (zuClass::typeInfo_t* record : types) {
    record->registry = nullptr;
  }
}

void zuTypeRegistry::Fail(const std::string& text) {
  if (staticRegistration) {
    if (firstFailure.empty()) {
      firstFailure = text;
    }
    return;
  }
  throw kyException(text.c_str());
}

std::string zuTypeRegistry::EndStaticRegistration() {
  staticRegistration = false;
  return firstFailure;
}

void zuTypeRegistry::Add(zuClass::typeInfo_t* record) {
  for (const zuClass::typeInfo_t* other : types) {
    // The check precedes the append because a throwing Fail ends the record's constructor, and its
    // destructor then never runs to take a listed pointer out. During static registration Fail
    // returns, and the refused record lives on with a null registry.
    if (std::strcmp(other->className, record->className) == 0) {
      Fail(std::string("Type '") + record->className + "' is already defined");
      return;
    }
  }
  if (types.capacity() == types.size()) {
    types.reserve(types.size() + 16);
  }
  types.push_back(record);
  record->registry = this;
}

void zuTypeRegistry::Remove(zuClass::typeInfo_t* record) {
  for (size_t i = 0; i < types.size(); i++) {
    if (types[i] == record) {
      types.erase(types.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (root == record) {
    root = nullptr;
  }
  record->registry = nullptr;
}

const zuClass::typeInfo_t* zuTypeRegistry::FindType(const char* name, bool quiet) const {
  for (const zuClass::typeInfo_t* record : types) {
    if (name && std::strcmp(record->className, name) == 0) {
      return record;
    }
  }
  if (!quiet) {
    kyLib::Error("Unknown type %s", name ? name : "");
  }
  return nullptr;
}

void zuTypeRegistry::RegisterCreationFunction(const char* name, creationFunction_t* function) {
  // Owned from the start, so a refused function is freed whether Fail returns or throws.
  std::unique_ptr<creationFunction_t> owned(function);
  auto result = creationFunctions.emplace(name, nullptr);
  if (!result.second) {
    Fail(std::string("Type ") + name + " already has a creation function defined");
    return;
  }
  result.first->second = std::move(owned);
}

zuClass* zuTypeRegistry::CreateInstance(const char* name) const {
  auto it = creationFunctions.find(name ? name : "");
  if (it == creationFunctions.end() || !it->second) {
    kyLib::Warning("Type '%s' doesn't have a creation function defined", name ? name : "");
    return nullptr;
  }
  return it->second->Invoke();
}

// Depth-first numbering gives a record and its descendants one unbroken range. If the root has
// children A and C in that order, and A has a child B, the root gets 0 to 3, A 1 to 2, B 2 to 2
// and C 3 to 3. B lies inside A's range and so counts as derived from A; C does not. The return
// value is the next free number.
int zuTypeRegistry::Number(zuClass::typeInfo_t* record, int counter) {
  record->typeNum = counter++;
  for (kyHierarchy<zuClass::typeInfo_t>* child = record->node.GetChild(); child; child = child->GetSibling()) {
    counter = Number(child->Owner(), counter);
  }
  record->lastChild = counter - 1;
  return counter;
}

void zuTypeRegistry::InitTypeTree() {
  if (treeInitialized) {
    return;
  }
  root = nullptr;
  if (kyLib::common) {
    kyLib::common->DPrintf("Initializing %i classes...\n", static_cast<int>(types.size()));
  }
  // Linking finishes before numbering starts, since a child may be listed ahead of its parent.
  for (zuClass::typeInfo_t* record : types) {
    if (record->superName && record->superName[0]) {
      const zuClass::typeInfo_t* parent = FindType(record->superName, false);
      record->node.ParentTo(const_cast<zuClass::typeInfo_t*>(parent)->node);
    } else {
      if (root) {
        kyLib::Error("Cannot have more than one root class");
      }
      root = record;
    }
  }
  if (root) {
    Number(root, 0);
  }
  initSignal();
  // Set last: slots of the signal still see the tree as uninitialised, and an exception from one
  // lets a later call build again.
  treeInitialized = true;
}

void zuTypeRegistry::ShutdownTypeTree() {
  shutdownSignal();
  treeInitialized = false;
}

zuClass::typeInfo_t::typeInfo_t(const char* name, const char* parentName)
    : typeInfo_t(name, parentName, zuTypeRegistry::Global()) {}

// Both names are kept as pointers, so their text must outlive the record. A null parent name
// becomes empty, which marks a root.
zuClass::typeInfo_t::typeInfo_t(const char* name, const char* parentName, zuTypeRegistry& r)
    : className(name), superName(parentName ? parentName : "") {
  node.SetOwner(this);
  r.Add(this);
}

zuClass::typeInfo_t::~typeInfo_t() {
  node.RemoveFromHierarchy();
  if (registry) {
    registry->Remove(this);
  }
}

const zuClass::typeInfo_t* zuClass::FindType(const char* name, bool quiet) {
  return zuTypeRegistry::Global().FindType(name, quiet);
}

void zuClass::RegisterCreationFunction(const char* name, creationFunction_t* function) {
  zuTypeRegistry::Global().RegisterCreationFunction(name, function);
}

zuClass* zuClass::CreateInstance(const char* name) { return zuTypeRegistry::Global().CreateInstance(name); }

const std::unordered_map<std::string, std::unique_ptr<creationFunction_t>>& zuClass::GetCreationFunctions() {
  return zuTypeRegistry::Global().GetCreationFunctions();
}

void zuClass::InitTypeTree() { zuTypeRegistry::Global().InitTypeTree(); }
void zuClass::ShutdownTypeTree() { zuTypeRegistry::Global().ShutdownTypeTree(); }
classSignal_t& zuClass::GetInitSignal() { return zuTypeRegistry::Global().InitSignal(); }
classSignal_t& zuClass::GetShutdownSignal() { return zuTypeRegistry::Global().ShutdownSignal(); }

namespace {

// The library shutdown signal and what runs when the module unloads: the hook fires the signal
// while it still exists, whatever order the module's other static objects go in.
struct librarySignal_t {
  classSignal_t signal;
  void (*atUnload)() = nullptr;
  // A destructor's body runs before its members are destroyed, so the signal is still usable
  // inside the hook.
  ~librarySignal_t() {
    if (atUnload) {
      atUnload();
    }
  }
};

librarySignal_t& LibrarySignal() {
  static librarySignal_t holder;
  return holder;
}

}  // namespace

classSignal_t& zuClass::GetLibraryShutdownSignal() { return LibrarySignal().signal; }

void zuClass::SetLibraryUnloadHook(void (*hook)()) { LibrarySignal().atUnload = hook; }

zuClass* CreateClassByName(const char* name) {
  zuClass* object = zuClass::CreateInstance(name);
  if (!object) {
    kyLib::Warning("Could not create class of type '%s'", name ? name : "");
    return nullptr;
  }
  // Has no effect if the creation function already ran the set-up, as zuCreateDefault does.
  object->RunPostCreate();
  return object;
}

}  // namespace zuUtility

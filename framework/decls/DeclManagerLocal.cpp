// The declaration manager: the material and locString types, the localized-string records and
// default declarations; no declaration files are indexed yet.
#include <strings.h>

#include <memory>
#include <vector>

#include "corelib/text/LangDict.h"
#include "framework/decls/DeclManager.h"

// Keeps declarations in memory, grouped by type, and resolves localized strings against one shared
// language dictionary. A lookup goes from the manager to a type object, which compares the names
// of its records without regard to case; on a miss the manager can add a default record, so the
// caller still gets something usable. The dictionary is a file-wide pointer and must be set before
// a localized string is parsed: one parsed earlier ends up invalid with empty text until it is
// parsed again.
static const kyLangDict* declLanguageDict = nullptr;

void zuDeclLocStr::SetLanguageDict(const kyLangDict* dict) { declLanguageDict = dict; }

zuDeclLocStr::zuDeclLocStr(const char* declName, const char* id) : name(declName), identifier(id) {}

void zuDeclLocStr::ParseLocal() {
  const kyLangEntry* entry = declLanguageDict ? declLanguageDict->FindKeyValue(identifier.c_str()) : nullptr;
  valid = entry != nullptr;
  text = entry ? entry->text : kyWStr();
}

bool zuDeclLocStr::Format(kyWStr& out, int argument) const {
  (void)argument;  // none of the texts indexed so far takes an argument
  // After a failed parse this overwrites out with empty text, so the result, not out, tells
  // whether the string exists.
  out = text;
  return valid;
}

namespace {

// A declaration made in place of a missing one; always usable.
class kyDeclDefault : public kyDeclLocal {
public:
  explicit kyDeclDefault(const char* declName) : name(declName) {}
  const char* GetName() const override { return name.c_str(); }
  bool IsValid() const override { return true; }
  void ParseLocal() override {}

private:
  kyStr name;
};

class kyDeclType : public kyDeclTypeInterface {
public:
  explicit kyDeclType(const char* typeName) : name(typeName) {}
  const char* GetName() const override { return name.c_str(); }
  int32_t GetNumDecls() const override { return static_cast<int32_t>(decls.size()); }
  kyDeclLocal* DeclByIndex(int32_t index, bool forceParse) override {
    if (index < 0 || index >= GetNumDecls()) {
      return nullptr;
    }
    kyDeclLocal* decl = decls[index].get();
    // A valid record is not parsed again, while one whose parse failed is tried anew on each
    // forced access.
    if (forceParse && !decl->IsValid()) {
      decl->ParseLocal();
    }
    return decl;
  }
  kyDeclLocal* Find(const char* declName) {
    for (auto& decl : decls) {
      if (strcasecmp(decl->GetName(), declName) == 0) {
        return decl.get();
      }
    }
    return nullptr;
  }
  // Takes ownership. The returned pointer survives growth of the vector, since each record has its
  // own allocation, but not Clear. Duplicate names are not checked here; FindType searches first.
  kyDeclLocal* Add(std::unique_ptr<kyDeclLocal> decl) {
    decls.push_back(std::move(decl));
    return decls.back().get();
  }
  void Clear() { decls.clear(); }

private:
  kyStr name;
  std::vector<std::unique_ptr<kyDeclLocal>> decls;
};

}  // namespace

class kyDeclManagerLocal : public kyDeclManager {
public:
  // The handles point at this object's own members.
  kyDeclManagerLocal() : material("material"), locString("locString") { handles = {&material, &locString}; }
  void Init() override {}
  void Shutdown() override {
    material.Clear();
    locString.Clear();
  }
  const declTypeHandles_t& GetDeclTypeHandles() const override { return handles; }
  kyDeclTypeInterface* GetDeclTypeByName(const char* typeName) override {
    if (!typeName) {
      return nullptr;
    }
    for (kyDeclType* type : {&material, &locString}) {
      if (strcasecmp(type->GetName(), typeName) == 0) {
        return type;
      }
    }
    return nullptr;
  }
  kyDeclLocal* FindType(kyDeclTypeInterface* type, const char* name, bool makeDefault) override {
    // The cast is unchecked, so type must come from this manager.
    auto* local = static_cast<kyDeclType*>(type);
    if (!local || !name) {
      return nullptr;
    }
    if (kyDeclLocal* found = local->Find(name)) {
      return found;
    }
    return makeDefault ? local->Add(std::make_unique<kyDeclDefault>(name)) : nullptr;
  }
  // Level loads, touch commands and the token cache keep the defaults while no declaration
  // files are indexed.

private:
  kyDeclType material;
  kyDeclType locString;
  declTypeHandles_t handles;
};

static kyDeclManagerLocal declManagerLocal;
kyDeclManager* declManager = &declManagerLocal;

// The declaration manager's interface, reached through one global pointer, with the declaration
// records and declaration types the engine framework reaches through it.
#pragma once

#include <cstdint>

#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"

class kyLangDict;

class kyFile;

// One declaration: its name, whether it parsed, and a fresh parse on demand.
class kyDeclLocal {
public:
  virtual ~kyDeclLocal() = default;
  virtual const char* GetName() const = 0;
  // False while the declaration is unparsed or failed to parse.
  virtual bool IsValid() const = 0;
  // Parses the declaration again now.
  virtual void ParseLocal() = 0;
};

// A localized-string declaration: its text comes from the language table of the common object.
class zuDeclLocStr : public kyDeclLocal {
public:
  // identifier: the "#str_" key of the text in the language table.
  zuDeclLocStr(const char* name, const char* identifier);
  const char* GetName() const override { return name.c_str(); }
  bool IsValid() const override { return valid; }
  // Takes the text from the current language table; invalid when the table lacks it.
  void ParseLocal() override;
  // The localized text; false (with out holding what could be produced) when the text is missing.
  bool Format(kyWStr& out, int argument) const;
  // The common object hands its language table over before declarations are parsed.
  static void SetLanguageDict(const kyLangDict* dict);

private:
  kyStr name;
  kyStr identifier;
  kyWStr text;
  bool valid = false;
};

// One declaration type: its declarations by index.
class kyDeclTypeInterface {
public:
  virtual ~kyDeclTypeInterface() = default;
  virtual const char* GetName() const = 0;
  virtual int32_t GetNumDecls() const = 0;
  // forceParse false hands the declaration out as it is, parsed or not.
  virtual kyDeclLocal* DeclByIndex(int32_t index, bool forceParse) = 0;
};

// The handles of the declaration types the framework reaches by handle.
struct declTypeHandles_t {
  kyDeclTypeInterface* material;
  kyDeclTypeInterface* locString;
};

class kyDeclManager {
public:
  virtual ~kyDeclManager() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // A manager that indexes nothing answers the defaults below: no types, no declarations.
  virtual const declTypeHandles_t& GetDeclTypeHandles() const {
    static const declTypeHandles_t none = {nullptr, nullptr};
    return none;
  }
  // Null for an unknown type name.
  virtual kyDeclTypeInterface* GetDeclTypeByName(const char*) { return nullptr; }
  // The declaration, or null when missing and makeDefault is false; with makeDefault a missing
  // declaration is created as a default one.
  virtual kyDeclLocal* FindType(kyDeclTypeInterface*, const char*, bool) { return nullptr; }
  virtual int32_t GetNumDecls(kyDeclTypeInterface* type) { return type ? type->GetNumDecls() : 0; }
  virtual kyDeclLocal* DeclByIndex(kyDeclTypeInterface* type, int32_t index, bool forceParse) {
    return type ? type->DeclByIndex(index, forceParse) : nullptr;
  }
  // Bracket a map load.
  virtual void BeginLevelLoad() {}
  virtual void EndLevelLoad() {}
  // One "touch %s %s\n" line per referenced declaration.
  virtual void WriteTouchCommands(kyFile*) {}
  // Writes "generated/declb/globaltokens.cacheb".
  virtual void WriteGlobalTokenCache() {}
};

// Null before the declaration manager exists.
extern kyDeclManager* declManager;

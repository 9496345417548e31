// The declaration manager's interface, reached through one global pointer: declarations (`kyDecl`
// objects over their `kyDeclBase` records), declaration types and the type handles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/Defines.h"
#include "corelib/containers/StrList.h"

class kyCmdArgs;
class kyDict;
class kyFile;
class kyParser;
class kyTokenCache;

// A declaration's state.
enum declState_t : int32_t {
  DS_UNPARSED = 0,
  DS_DEFAULTED = 1,
  DS_PARSED = 2,
};

class kyDecl;

// The record behind every declaration; the manager's kyDeclLocal implements it.
class kyDeclBase {
public:
  virtual ~kyDeclBase() = default;
  // The canonical name: '\\' made '/', lower case, everything from the last '.' cut.
  virtual const char* GetName() const = 0;
  // The type handle.
  virtual int GetType() const = 0;
  virtual declState_t GetState() const = 0;
  // True once parsed or defaulted.
  virtual bool IsValid() const = 0;
  // Unparsed again: parsed anew on the next lookup.
  virtual void Invalidate() = 0;
  // Reloads the source file when it changed.
  virtual void Reload() = 0;
  virtual void EnsureParsed() = 0;
  virtual void ParseLocal() = 0;
  virtual int GetIndex() const = 0;
  virtual int GetLineNum() const = 0;
  virtual int GetSourceOffset() const = 0;
  virtual int GetSourceLength() const = 0;
  // Relative path of the source file, "*invalid*" when there is none.
  virtual const char* GetFileName() const = 0;
  // Copies the text and its terminator into out, which holds GetTextLength() + 1 bytes.
  virtual void GetText(char* out) const = 0;
  virtual int GetTextLength() const = 0;
  virtual void SetBinarySource(const uint8_t* data, int size) = 0;
  // The unpacked binary token stream; free it with FreeSourceBuffer.
  virtual void LoadBinarySource(uint8_t*& buffer, int& size) const = 0;
  virtual void FreeSourceBuffer(uint8_t* buffer) const = 0;
  virtual bool HasBinarySource() const = 0;
  virtual void SetText(const char* text) = 0;
  // Writes the text into the source file; false (with a warning) when it could not.
  virtual bool ReplaceSourceFileText() = 0;
  virtual bool SourceFileChanged() const = 0;
  // Frees the data and parses the type's default definition; the state becomes defaulted.
  virtual void MakeDefault() = 0;
  virtual bool EverReferenced() const = 0;
  // The record's own answers for the operations a declaration class does not override.
  virtual bool SetDefaultText() = 0;
  virtual const char* DefaultDefinition() const = 0;
  virtual bool Parse(const char* text, int textLength) = 0;
  virtual void FreeData() = 0;
  virtual size_t Size() const = 0;
  virtual void List() const = 0;
  virtual void PrintDot() const = 0;
  virtual void Print() const = 0;
  // Unparsed and unreferenced.
  virtual void Purge() = 0;
  virtual const kyStrList& GetDependencies() const = 0;
  // The files the source file included; null without a source file.
  virtual const kyStrList* GetFileDependencies() const = 0;
};

// The base class of every declaration class. The manager creates the object through its type
// (kyDeclTypeInterface::AllocDecl) and sets base; the object's address stays the same until
// shutdown, across level loads and reloads.
class kyDecl {
public:
  virtual ~kyDecl() = default;
  // A type may give a declaration without text a generated one (SetText) and answer true.
  virtual bool SetDefaultText() { return base->SetDefaultText(); }
  // The text parsed when the declaration is made default.
  virtual const char* DefaultDefinition() const { return base->DefaultDefinition(); }
  // text begins with the type keyword and the name; false makes the declaration default.
  virtual bool Parse(const char* text, int textLength) { return base->Parse(text, textLength); }
  // Frees what Parse built; called before every parse.
  virtual void FreeData() { base->FreeData(); }
  // Bytes the parsed data holds.
  virtual size_t Size() const { return base->Size(); }
  // One line for the list commands.
  virtual void List() const { base->List(); }
  virtual void PrintDot() const { base->PrintDot(); }
  // What the print commands show after the text.
  virtual void Print() const { base->Print(); }
  virtual int GetSourceOffset() const { return base->GetSourceOffset(); }
  virtual int GetSourceLength() const { return base->GetSourceLength(); }
  virtual const kyStrList& GetDependencies() const { return base->GetDependencies(); }
  virtual const kyStrList* GetFileDependencies() const { return base->GetFileDependencies(); }

  // The record's operations.
  const char* GetName() const { return base->GetName(); }
  int GetType() const { return base->GetType(); }
  declState_t GetState() const { return base->GetState(); }
  bool IsValid() const { return base->IsValid(); }
  void Invalidate() { base->Invalidate(); }
  void Reload() { base->Reload(); }
  void EnsureParsed() { base->EnsureParsed(); }
  void ParseLocal() { base->ParseLocal(); }
  int GetIndex() const { return base->GetIndex(); }
  int GetLineNum() const { return base->GetLineNum(); }
  const char* GetFileName() const { return base->GetFileName(); }
  void GetText(char* out) const { base->GetText(out); }
  int GetTextLength() const { return base->GetTextLength(); }
  void SetText(const char* text) { base->SetText(text); }
  bool ReplaceSourceFileText() { return base->ReplaceSourceFileText(); }
  bool SourceFileChanged() const { return base->SourceFileChanged(); }
  void MakeDefault() { base->MakeDefault(); }
  bool EverReferenced() const { return base->EverReferenced(); }
  bool HasBinarySource() const { return base->HasBinarySource(); }

  kyDeclBase* base = nullptr;
};

typedef void (*declCacheCallback_t)(const kyDict& dict);
typedef void (*declOnReload_t)(kyDecl* decl);
typedef void (*declReloadCallback_t)(const kyDecl* decl);

// One declaration type: its flags, its declaration class and its callbacks. The lookups forward
// to the manager with the type's handle.
class kyDeclTypeInterface {
public:
  virtual ~kyDeclTypeInterface() = default;
  // Left out of the manager's checksum.
  virtual bool InfoFlag3() const = 0;
  // May use templates.
  virtual bool InfoFlag0() const = 0;
  // Skipped by the file reader; never written in binary form.
  virtual bool InfoFlag1() const = 0;
  // Every declaration written in binary form, referenced or not.
  virtual bool InfoFlag2() const = 0;
  // Records its binary stream on every text parse and never preprocesses its text.
  virtual bool InfoFlag4() const = 0;
  // Its binary streams carry their own tokens instead of the global token cache.
  virtual bool InfoFlag5() const = 0;
  // Can be stored as a binary token stream.
  virtual bool InfoFlag6() const = 0;
  // Never written in binary form.
  virtual bool InfoFlag7() const = 0;
  virtual void SetTypeHandle(int handle) = 0;
  virtual int GetTypeHandle() const = 0;
  // A new empty object of the type's class; the caller owns it.
  virtual kyDecl* AllocDecl() const = 0;
  virtual void OnDeclParsed(kyDecl* decl) = 0;
  virtual kyDecl* CreateNewDecl(const char* name, const char* fileName) = 0;
  virtual kyDecl* DeclByIndex(int index, bool forceParse) = 0;
  virtual kyDecl* FindDecl(const char* name, bool makeDefault) = 0;
  virtual int GetNumDecls() = 0;
  virtual const char* GetName() const = 0;
  virtual void CallCacheCallback(const kyDict& dict) const = 0;
  virtual bool HasCacheCallback() const = 0;
  virtual void CallReloadCallbacks(const kyDecl* decl) const = 0;
  // Adds the function once and calls it at once for every parsed or defaulted declaration.
  virtual void AddReloadCallback(declReloadCallback_t callback) = 0;
  virtual void RemoveReloadCallback(declReloadCallback_t callback) = 0;
};

// The handle of every engine type by name; -1 for a type that was not registered.
struct declTypeHandles_t {
  int32_t table;
  int32_t material;
  int32_t skin;
  int32_t sound;
  int32_t entityDef;
  int32_t articulatedFigure;
  int32_t effect;
  int32_t atmosphere;
  int32_t ambientCubeMap;
  int32_t stuffType;
  int32_t decal;
  int32_t surfaceType;
  int32_t surfaceTypeMap;
  int32_t renderProgram;
  int32_t renderBinding;
  int32_t template_;
  int32_t imposter;
  int32_t imposterGenerator;
  int32_t locString;
  int32_t modelExport;
};
static_assert(sizeof(declTypeHandles_t) == 80, "twenty int32 handles");

// Receives the text of each template expansion level.
class kyDeclTextSink {
public:
  virtual void Take(const char* text, int length) = 0;

protected:
  ~kyDeclTextSink() = default;
};

// Every operation has a default body so small doubles override only what they use; the manager
// (kyDeclManagerLocal) implements them all. Main thread only, but GetDeclTypeHandles.
class kyDeclManager {
public:
  virtual ~kyDeclManager() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Reads changed declaration files again (all with force); prefix limits it to paths under it.
  virtual void Reload(bool force, const char* prefix = nullptr) { (void)force, (void)prefix; }
  // Bracket a map load: BeginLevelLoad releases what the previous level parsed.
  virtual void BeginLevelLoad() {}
  virtual void EndLevelLoad() {}
  // Writes the binary declaration files and "generated/declb/globaltokens.cacheb".
  virtual void WriteBinaryDecls() {}
  virtual kyTokenCache* GetGlobalTokenCache() { return nullptr; }
  virtual bool HasGlobalTokenCache() { return false; }
  virtual void RegisterDeclType(kyDeclTypeInterface* type) { (void)type; }
  virtual void UnregisterDeclType(kyDeclTypeInterface* type) { (void)type; }
  // Reads every file with the extension in the folder and its sub-folders.
  virtual void RegisterDeclFolder(const char* folder, const char* extension) { (void)folder, (void)extension; }
  virtual void UnregisterDeclFolder(const char* folder, const char* extension) { (void)folder, (void)extension; }
  // Reads the files with the extension in a folder and its sub-folders again (a new file too);
  // the folder's registration does not change.
  virtual void LoadDeclFile(const char* folder, const char* extension) { (void)folder, (void)extension; }
  virtual void RegisterBinaryDeclFiles() {}
  // Over every declaration read from a file; peers compare it.
  virtual int32_t GetChecksum() const { return 0; }
  virtual int GetNumDeclTypes() const { return 0; }
  // The declaration, parsed on first use; null when missing and makeDefault is false, else a
  // default one is made. Null for a bad type.
  virtual kyDecl* FindType(int type, const char* name, bool makeDefault = true) {
    (void)type, (void)name, (void)makeDefault;
    return nullptr;
  }
  virtual bool IsValidType(int type) const {
    (void)type;
    return false;
  }
  // A bad type is a fatal error.
  virtual int GetNumDecls(int type) {
    (void)type;
    return 0;
  }
  // Index -1 gives null; an index out of range is an error; a bad type is a fatal error.
  virtual kyDecl* DeclByIndex(int type, int index, bool forceParse = true) {
    (void)type, (void)index, (void)forceParse;
    return nullptr;
  }
  // The per-type console commands' bodies.
  virtual void DotType(const kyCmdArgs& args, const char* typeName) { (void)args, (void)typeName; }
  virtual void ListType(const kyCmdArgs& args, const char* typeName) { (void)args, (void)typeName; }
  virtual void PrintType(const kyCmdArgs& args, const char* typeName) { (void)args, (void)typeName; }
  // A declaration in memory that saving appends to the named file; an existing one is returned.
  virtual kyDecl* CreateNewDecl(int type, const char* name, const char* fileName) {
    (void)type, (void)name, (void)fileName;
    return nullptr;
  }
  // Traces through decl_show.
  virtual void DebugPrint(const char* fmt, ...) KY_PRINTF_FMT(2, 3) { (void)fmt; }
  // One "touch %s %s\n" line per declaration referenced this level.
  virtual void WriteTouchCommands(kyFile* file) { (void)file; }
  // Each type's precache function over an entity's dictionary.
  virtual void CallAllTypes(const kyDict& dict) { (void)dict; }
  virtual kyDeclTypeInterface* GetDeclTypeByName(const char* typeName) {
    (void)typeName;
    return nullptr;
  }
  virtual kyDeclTypeInterface* GetDeclType(int type) const {
    (void)type;
    return nullptr;
  }
  // -1 for an unknown name.
  virtual int GetDeclTypeHandle(const char* typeName) {
    (void)typeName;
    return -1;
  }
  // "Unknown" for a bad type.
  virtual const char* GetDeclNameFromType(int type) const {
    (void)type;
    return "Unknown";
  }
  virtual void AddDependency(kyDecl* decl, const kyDecl* dependency) { (void)decl, (void)dependency; }
  virtual void AddFileDependency(kyDecl* decl, const char* fileName) { (void)decl, (void)fileName; }
  virtual void AddParserDependencies(kyDecl* decl, const kyParser* parser) { (void)decl, (void)parser; }
  // Replaces every "useTemplate name < args >" in text; sink receives each level's text. False
  // (with a warning) when a template could not be used.
  virtual bool EvaluateTemplates(kyDecl* decl, const char* text, kyDeclTextSink& sink, bool stripComments) {
    (void)decl, (void)text, (void)sink, (void)stripComments;
    return false;
  }
  // The handles of the engine's types, built once on first use after start-up; any thread.
  virtual const declTypeHandles_t& GetDeclTypeHandles() {
    static const declTypeHandles_t none = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    return none;
  }
};

// Null before the declaration manager exists.
extern kyDeclManager* declManager;

// Counts the times parsed records were left unparsed (a level load, an invalidation, a purge). A
// holder of declaration objects found once compares it with the count it last saw to know when to
// ask the manager to parse them again; main thread only.
extern int32_t declRecordsUnparsed;

// A record of that name outside the manager, for a declaration the engine builds itself when no
// manager can make it (a built-in fallback); the caller owns it.
kyDeclBase* Decl_NewStandaloneRecord(const char* name);

// The manager's records: one kyDeclLocal per declaration, the source files and folders they come
// from, the per-type entries and the file dependency records.
#pragma once

#include <cstdint>

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/containers/StrList.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"

class kyDeclSourceFile;
class kyFile;

enum : uint8_t {
  DECL_PARSED_OUTSIDE_LEVEL_LOAD = 1 << 0,
  DECL_REFERENCED = 1 << 1,
  DECL_REFERENCED_THIS_LEVEL = 1 << 2,
  DECL_SEEN_IN_LOAD_PASS = 1 << 3,
};

// The record behind one declaration. The manager owns it and the object in self.
class kyDeclLocal : public kyDeclBase {
public:
  kyDeclLocal();
  ~kyDeclLocal() override;
  kyDeclLocal(const kyDeclLocal&) = delete;
  kyDeclLocal& operator=(const kyDeclLocal&) = delete;

  const char* GetName() const override { return name.c_str(); }
  int GetType() const override { return type; }
  declState_t GetState() const override { return static_cast<declState_t>(state); }
  bool IsValid() const override { return state != DS_UNPARSED; }
  void Invalidate() override {
    state = DS_UNPARSED;
    declRecordsUnparsed++;
  }
  void Reload() override;
  void EnsureParsed() override;
  void ParseLocal() override;
  int GetIndex() const override { return index; }
  int GetLineNum() const override { return sourceLine; }
  int GetSourceOffset() const override { return sourceTextOffset; }
  int GetSourceLength() const override { return sourceTextLength; }
  const char* GetFileName() const override;
  void GetText(char* out) const override;
  int GetTextLength() const override { return textLength; }
  void SetBinarySource(const uint8_t* data, int size) override;
  void LoadBinarySource(uint8_t*& buffer, int& size) const override;
  void FreeSourceBuffer(uint8_t* buffer) const override;
  bool HasBinarySource() const override { return binaryOffset != -1 || binaryFile != nullptr; }
  void SetText(const char* text) override;
  bool ReplaceSourceFileText() override;
  bool SourceFileChanged() const override;
  void MakeDefault() override;
  bool EverReferenced() const override { return (flags & DECL_REFERENCED) != 0; }
  bool SetDefaultText() override { return false; }
  const char* DefaultDefinition() const override { return "{ }"; }
  bool Parse(const char* text, int textLength) override;
  void FreeData() override {}
  size_t Size() const override;
  void List() const override;
  void PrintDot() const override {}
  void Print() const override {}
  void Purge() override;
  const kyStrList& GetDependencies() const override { return dependencyNames; }
  const kyStrList* GetFileDependencies() const override;

  // The declaration object, made through the type on first need.
  kyDecl* GetDecl();
  // Replaces the text and its length without touching the checksum (template expansion).
  void SetTextLocal(const char* text, int length);
  void FreeText();
  // Drops the binary stream recorded in this run.
  void CloseBinaryFile();

  kyDecl* self = nullptr;
  kyStr name;
  char* textSource = nullptr;
  int32_t textLength = 0;
  int32_t binarySize = 0;
  kyFile* binaryFile = nullptr;
  int32_t binaryOffset = -1;
  kyDeclSourceFile* sourceFile = nullptr;
  int32_t sourceTextOffset = 0;
  int32_t sourceTextLength = 0;
  int32_t sourceLine = 0;
  uint32_t checksum = 0;
  int32_t type = -1;
  int32_t state = DS_UNPARSED;
  int32_t index = 0;
  kyStrList dependencyNames;
  uint8_t flags = 0;
  kyDeclLocal* nextInFile = nullptr;
};

// One file that a declaration file depends on; shared by every source file that names it.
struct declFileDependency_t {
  kyStr name;
  int32_t timestamp = 0;
  bool changed = false;
};

// One registered folder and extension.
struct kyDeclFolder {
  kyStr folder;
  kyStr extension;
  int32_t registrationCount = 0;
  bool binaryFilesRegistered = false;
};

// One declaration source file and the records cut out of it.
class kyDeclSourceFile {
public:
  explicit kyDeclSourceFile(const char* fileName) : name(fileName) {}
  // Reads the file again (its binary form when allowed) and indexes its declarations; returns
  // the file's checksum.
  uint32_t Load();
  // Indexes the declarations from an open binary declaration file; the stored checksum.
  uint32_t LoadBinary(kyFile* file);
  // Reads the file again when forced, when it changed or when a file it depends on changed.
  void Reload(bool force);
  // "generated/declb/" + the path with "b" after its extension.
  const char* GetBinaryName();
  // Removes every record of the type from the file's chain.
  void UnlinkType(int type);

  kyStr name;
  kyStr binaryName;
  int32_t timestamp = 0;
  uint32_t checksum = 0;
  int32_t fileSize = 0;
  int32_t numLines = 0;
  bool binaryOnly = false;
  kyDeclLocal* firstDecl = nullptr;
  kyList<declFileDependency_t*> dependencies{1};
  kyStrList includeNames;
  // Guards against reloading a file twice in one reload pass.
  int32_t reloadPass = 0;

private:
  uint32_t LoadText(bool binaryTried);
};

// The sub-folders of a folder that registration descends into.
void Decl_ListSubFolders(const char* folder, kyStrList& out);

// One registered type and its records.
struct kyDeclTypeEntry {
  kyDeclTypeInterface* type = nullptr;
  kyHashIndex nameHash{1024, 1024};
  kyList<kyDeclLocal*> decls{16};
  int32_t registrationCount = 1;
};

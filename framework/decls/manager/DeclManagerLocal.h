// The declaration manager: types, records, source files, binary forms, templates, dependencies.
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/LexerBinary.h"
#include "corelib/sys/SysLock.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/manager/DeclLocal.h"

class kyCompressor;
class kyFile_Memory;
class kyCVar;

extern kyCVar decl_show;
extern kyCVar decl_usageLog;

class kyDeclManagerLocal : public kyDeclManager {
public:
  kyDeclManagerLocal();
  ~kyDeclManagerLocal() override;

  void Init() override;
  void Shutdown() override;
  void Reload(bool force, const char* prefix = nullptr) override;
  void BeginLevelLoad() override;
  void EndLevelLoad() override;
  void WriteBinaryDecls() override;
  kyTokenCache* GetGlobalTokenCache() override;
  bool HasGlobalTokenCache() override { return GetGlobalTokenCache()->Num() > 0; }
  void RegisterDeclType(kyDeclTypeInterface* type) override;
  void UnregisterDeclType(kyDeclTypeInterface* type) override;
  void RegisterDeclFolder(const char* folder, const char* extension) override;
  void UnregisterDeclFolder(const char* folder, const char* extension) override;
  void LoadDeclFile(const char* folder, const char* extension) override;
  // Reads the folder's own files with the extension (its sub-folders not).
  void LoadFolderFiles(const char* folder, const char* extension);
  void RegisterBinaryDeclFiles() override;
  int32_t GetChecksum() const override;
  int GetNumDeclTypes() const override { return types.Num(); }
  kyDecl* FindType(int type, const char* name, bool makeDefault = true) override;
  bool IsValidType(int type) const override { return GetDeclType(type) != nullptr; }
  int GetNumDecls(int type) override;
  kyDecl* DeclByIndex(int type, int index, bool forceParse = true) override;
  void DotType(const kyCmdArgs& args, const char* typeName) override;
  void ListType(const kyCmdArgs& args, const char* typeName) override;
  void PrintType(const kyCmdArgs& args, const char* typeName) override;
  kyDecl* CreateNewDecl(int type, const char* name, const char* fileName) override;
  void DebugPrint(const char* fmt, ...) override KY_PRINTF_FMT(2, 3);
  void WriteTouchCommands(kyFile* file) override;
  void CallAllTypes(const kyDict& dict) override;
  kyDeclTypeInterface* GetDeclTypeByName(const char* typeName) override;
  kyDeclTypeInterface* GetDeclType(int type) const override;
  int GetDeclTypeHandle(const char* typeName) override;
  const char* GetDeclNameFromType(int type) const override;
  void AddDependency(kyDecl* decl, const kyDecl* dependency) override;
  void AddFileDependency(kyDecl* decl, const char* fileName) override;
  void AddParserDependencies(kyDecl* decl, const kyParser* parser) override;
  bool EvaluateTemplates(kyDecl* decl, const char* text, kyDeclTextSink& sink, bool stripComments) override;
  const declTypeHandles_t& GetDeclTypeHandles() override;

  // The record of that name, made (unparsed, without text) when create is set.
  kyDeclLocal* FindDeclRecord(int type, const char* name, bool create);
  // The entry of a registered type name (case ignored), null when none.
  kyDeclTypeEntry* FindTypeEntry(const char* typeName);
  kyDeclSourceFile* FindSourceFile(const char* path);
  // The record of that folder and extension (case ignored), appended with count 0 when new.
  kyDeclFolder* FindOrAddFolder(const char* folder, const char* extension);
  // Parses a record on its first use and notes whether that was inside a level load.
  void ParseOnFirstUse(kyDeclLocal* decl);
  kyDeclSourceFile* AddSourceFile(const char* path);
  void MakeDefaultRecord(kyDeclLocal* decl);
  // The record behind a declaration object; null for an object of no record.
  static kyDeclLocal* RecordOf(const kyDecl* decl) { return decl ? static_cast<kyDeclLocal*>(decl->base) : nullptr; }

  // '\\' made '/', lower case, everything from the last '.' cut, at most 1023 characters.
  static void MakeCanonicalName(const char* name, char* out, int outSize);
  // Sum of (position + 119) * character, A-Z lower-cased, masked to 1023.
  static int NameHash(const char* name);
  // The key of a record, file or folder name in the indexes that grow with their count. The summed
  // hash above gives names that differ in a few characters a narrow band of keys, and 1024 fixed
  // heads give chains as long as the count / 1024, which made loading many declarations slower
  // with every one.
  static int NameKey(const char* name) { return kyHashIndex::MixedKeyNoCase(name); }

  // Appends the record to its type's list, which gives its index, and files it under its name.
  void AddRecordToIndex(kyDeclTypeEntry& entry, kyDeclLocal* decl);
  // Files files[position] under its path, folders[position] under its folder.
  void AddFileToIndex(int position);
  void AddFolderToIndex(int position);

  bool UseBinaryFor(const kyDeclSourceFile& file);
  bool InsideLevelLoad() const { return insideLevelLoad; }

  kyList<kyDeclTypeEntry*> types{16};
  kyHashIndex typeHash{1024, 1024};
  kyList<kyDeclFolder*> folders{16};
  kyHashIndex folderHash{1024, 1024};
  kyList<kyDeclSourceFile*> files{16};
  kyHashIndex fileHash{1024, 1024};
  kyHashIndex dependencyHash{1024, 1024};
  kyList<declFileDependency_t*> dependencies{16};
  kyCompressor* binaryCompressor = nullptr;
  kyCompressor* tokenCacheCompressor = nullptr;
  kyFile_Memory* tokenCacheFile = nullptr;
  int32_t tokenCachePendingSize = 0;
  kyTokenCache globalTokenCache;
  int32_t parseDepth = 0;
  // Declarations parse inside each other when one needs another first (inheritance, templates,
  // tables); past this depth the inner one gets its default, so a long chain cannot run the stack out.
  static constexpr int32_t MAX_PARSE_DEPTH = 128;
  // The outermost declaration of the parses running now, for the warning at the depth limit.
  const kyDeclLocal* outermostParse = nullptr;
  bool insideLevelLoad = false;
  // Nesting of MakeDefault and of EvaluateTemplates.
  int32_t defaultDepth = 0;
  int32_t templateDepth = 0;
  // The largest text the template expansion under way may reach: its declaration's own text plus
  // zuDeclTemplate::MAX_GROWTH (set by the outermost call).
  int64_t templateOutputLimit = 0;
  // Counts reload passes, so a pass reads each file once.
  int32_t reloadPass = 0;

private:
  void ClearType(kyDeclTypeEntry& entry);
  void LoadGlobalTokenCache();
  void RegisterBinaryFolder(const char* folder, const char* extension);
  void WriteUsageLogs();
  void RegisterCommands();
  void RemoveCommands();
  void RebuildFileHash();
  declFileDependency_t* NewDependency(const char* name);

  std::atomic<declTypeHandles_t*> handles{nullptr};  // &handleRecord once it is complete
  declTypeHandles_t handleRecord{};
  zuSysMutex handlesLock;
};

extern kyDeclManagerLocal declManagerLocal;

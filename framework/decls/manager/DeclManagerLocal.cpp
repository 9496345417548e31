// The declaration manager's core: type registration, record lookup and creation, defaults, level
// loads, the checksum, the trace print, start-up and shutdown.
#include "framework/decls/manager/DeclManagerLocal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "corelib/data/Dict.h"
#include "corelib/hashing/MD5.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "framework/compressors/Compressor.h"
#include "framework/decls/DeclType.h"
#include "framework/decls/types/DeclTypeTable.h"

// Each registered type gets a slot in a list, and its position there is the handle that callers
// use to look up declarations by name or index. A lookup finds or creates a record, makes its
// object, parses it if it is still unparsed and marks it as referenced. Starting a level load
// sends records parsed during earlier loads back to unparsed, so their next lookup parses them
// again. Types, records and source files sit in lists with hash indexes beside them that store
// list positions, so list and index have to change together. Init must run before lookups by
// engine type, and Shutdown empties everything so that Init can run again.
kyCVar decl_show("decl_show", "0", CVF_INTEGER | CVF_SYSTEM,
                 "set to 1 to print parses, 2 to also print references, 3 only prints out of level load, 4 only "
                 "prints out of level load but also prints references",
                 0, 4);
kyCVar decl_usageLog("decl_usageLog", "0", CVF_BOOL | CVF_SYSTEM, "creates a log of all declarations touched");

kyDeclManagerLocal declManagerLocal;
kyDeclManager* declManager = &declManagerLocal;
// Raised by Invalidate and once per BeginLevelLoad, so a changed value means that some record may
// have gone back to unparsed.
int32_t declRecordsUnparsed = 0;

// The source folders, in the order that decides which file wins a name defined twice.
static const char* const declFolders[][2] = {
    {"templates", ".template"}, {"materials", ".mtr"},      {"skins", ".skin"},     {"sounds", ".sndshd"},
    {"atmosphere", ".atm"},     {"stuff", ".stuff"},        {"decal", ".decal"},    {"surfacetypes", ".stp"},
    {"surfacetypes", ".stmap"}, {"renderprogs", ".rprog"},  {"imposters", ".imp"},  {"localization", ".locstr"},
};

kyDeclManagerLocal::kyDeclManagerLocal() = default;

kyDeclManagerLocal::~kyDeclManagerLocal() {
  for (kyDeclTypeEntry* entry : types) {
    if (entry) {
      // ClearType walks the source files to unlink the records, so the types have to go before the
      // files are deleted. After a Shutdown the lists are empty and the pointers null, and the
      // rest does nothing.
      ClearType(*entry);
      delete entry;
    }
  }
  for (kyDeclSourceFile* file : files) {
    delete file;
  }
  for (kyDeclFolder* folder : folders) {
    delete folder;
  }
  for (declFileDependency_t* dep : dependencies) {
    delete dep;
  }
  delete tokenCacheFile;
  delete binaryCompressor;
  delete tokenCacheCompressor;
}

// Cuts at the last dot among the copied characters, wherever it stands: "Base\Wall.Old.TGA"
// becomes "base/wall.old". A null name gives an empty string. outSize must be at least 1, because
// the terminator is always written.
void kyDeclManagerLocal::MakeCanonicalName(const char* name, char* out, int outSize) {
  int n = 0;
  int lastDot = -1;
  for (const char* p = name ? name : ""; *p && n < outSize - 1 && n < 1023; p++) {
    char c = *p;
    if (c == '\\') {
      c = '/';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '.') {
      lastDot = n;
    }
    out[n++] = c;
  }
  out[lastDot >= 0 ? lastDot : n] = '\0';
}

// For "Ab" the sum is 119 * 97 + 120 * 98 = 23303, and masking with 1023 gives 775. Type names are
// filed and looked up with this key, so both sides must keep using it.
int kyDeclManagerLocal::NameHash(const char* name) {
  int hash = 0;
  for (int i = 0; name[i]; i++) {
    // Signedness is fixed here so that bytes above 127 give the same sum on platforms where plain
    // char is unsigned. The sum can turn negative, but the mask still yields 0 to 1023.
    signed char c = static_cast<signed char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<signed char>(c - 'A' + 'a');
    }
    hash += (i + 119) * c;
  }
  return hash & 1023;
}

// The name must be final before this call, since a record renamed later would stay filed under its
// old key. The append comes first because the callback reads entry.decls by position to recompute
// keys.
void kyDeclManagerLocal::AddRecordToIndex(kyDeclTypeEntry& entry, kyDeclLocal* decl) {
  decl->index = entry.decls.AppendDoubling(decl);
  entry.nameHash.AddGrowing(NameKey(decl->name.c_str()), decl->index,
                            [&entry](int i) { return NameKey(entry.decls[i]->name.c_str()); });
}

// ---- types

void kyDeclManagerLocal::RegisterDeclType(kyDeclTypeInterface* type) {
  for (int i = 0; i < types.Num(); i++) {
    if (types[i]->type == type) {
      // The same type object registered again only raises the count and keeps its handle; objects
      // are matched by pointer, not by name.
      types[i]->registrationCount++;
      type->SetTypeHandle(i);
      return;
    }
  }
  kyDeclTypeEntry* entry = new kyDeclTypeEntry;
  entry->type = type;
  // The handle is the position in types. Slots are not reused after an unregister, so the handles
  // of other types never shift while the manager runs.
  const int handle = types.Append(entry);
  typeHash.Add(NameHash(type->GetName()), handle);
  type->SetTypeHandle(handle);
}

void kyDeclManagerLocal::UnregisterDeclType(kyDeclTypeInterface* type) {
  for (int i = 0; i < types.Num(); i++) {
    if (types[i]->type != type) {
      continue;
    }
    // The records go only when the last registration is withdrawn: a type registered twice
    // survives the first call.
    if (--types[i]->registrationCount > 0) {
      return;
    }
    const int handle = type->GetTypeHandle();
    if (handle >= 0 && handle < types.Num() && types[handle]->type) {
      ClearType(*types[handle]);
    }
    return;
  }
}

// Deletes the records but leaves the entry in types with a null type, which keeps later handles in
// place. Code that walks types therefore has to test for that null. Clearing an entry that is
// already empty is harmless, which Shutdown relies on.
void kyDeclManagerLocal::ClearType(kyDeclTypeEntry& entry) {
  // One walk of each file's chain, not a walk for every record: a file of many records stays linear.
  if (entry.decls.Num() > 0) {
    for (kyDeclSourceFile* file : files) {
      // The chains hold plain pointers to the records, so unlinking must come before the deletes
      // below. The first record can stand for all, because a list holds records of one type only.
      file->UnlinkType(entry.decls[0]->type);
    }
  }
  for (kyDeclLocal* decl : entry.decls) {
    delete decl;
  }
  entry.decls.Clear();
  entry.nameHash.Free();
  entry.type = nullptr;
}

// Null covers both a handle out of range and a slot whose type was unregistered, so callers need
// just one check.
kyDeclTypeInterface* kyDeclManagerLocal::GetDeclType(int type) const {
  return type >= 0 && type < types.Num() ? types[type]->type : nullptr;
}

kyDeclTypeEntry* kyDeclManagerLocal::FindTypeEntry(const char* typeName) {
  if (!typeName) {
    return nullptr;
  }
  for (int i = typeHash.First(NameHash(typeName)); i != -1; i = typeHash.Next(i)) {
    // The name index keeps its entry after a type is unregistered, so a hit may lead to a cleared
    // slot; the null test skips it.
    if (types[i]->type && kyStr::CompareNoCase(types[i]->type->GetName(), typeName) == 0) {
      return types[i];
    }
  }
  return nullptr;
}

kyDeclTypeInterface* kyDeclManagerLocal::GetDeclTypeByName(const char* typeName) {
  kyDeclTypeEntry* entry = FindTypeEntry(typeName);
  return entry ? entry->type : nullptr;
}

int kyDeclManagerLocal::GetDeclTypeHandle(const char* typeName) {
  kyDeclTypeEntry* entry = FindTypeEntry(typeName);
  return entry ? entry->type->GetTypeHandle() : -1;
}

const char* kyDeclManagerLocal::GetDeclNameFromType(int type) const {
  kyDeclTypeInterface* object = GetDeclType(type);
  return object ? object->GetName() : "Unknown";
}

void kyDeclManagerLocal::CallAllTypes(const kyDict& dict) {
  for (kyDeclTypeEntry* entry : types) {
    if (entry->type) {
      entry->type->CallCacheCallback(dict);
    }
  }
}

// The common path is one atomic load without the lock. The acquire here pairs with the release
// store below, so a thread that sees the pointer also sees the filled handles. Until every name
// resolves, each call takes the lock and fills the record again, and types not yet registered read
// as -1.
const declTypeHandles_t& kyDeclManagerLocal::GetDeclTypeHandles() {
  declTypeHandles_t* record = handles.load(std::memory_order_acquire);
  if (record) {
    return *record;
  }
  handlesLock.Lock();
  // Another thread may have completed the record while this one waited for the lock.
  record = handles.load(std::memory_order_acquire);
  if (!record) {
    // The one record is filled again until every engine type is registered (a handle asked for
    // too early must not stay -1) and after a shutdown; callers may keep a reference to it.
    record = &handleRecord;
    // The handles are written as an array starting at table, so the names below must follow the
    // order of the struct's fields exactly. A swapped pair would silently give two types each
    // other's handle.
    int32_t* field = &record->table;
    // The record lists the figure before the effect; the handles do the opposite.
    static const char* const recordOrder[DECL_NUM_ENGINE_TYPES] = {
        "table",          "material",  "skin",          "sound",        "entityDef",   "articulatedFigure",
        "effect",         "atmosphere", "ambientCubeMap", "stuffType",   "decal",       "surfaceType",
        "surfaceTypeMap", "renderProgram", "renderBinding", "template",   "imposter",    "imposterGenerator",
        "locString",      "modelExport"};
    bool complete = true;
    for (int i = 0; i < DECL_NUM_ENGINE_TYPES; i++) {
      field[i] = GetDeclTypeHandle(recordOrder[i]);
      complete &= field[i] >= 0;
    }
    if (complete) {
      handles.store(record, std::memory_order_release);
    }
  }
  handlesLock.Unlock();
  return *record;
}

// ---- records

kyDeclLocal* kyDeclManagerLocal::FindDeclRecord(int type, const char* name, bool create) {
  if (type < 0 || type >= types.Num() || !types[type]->type) {
    return nullptr;
  }
  // A short name without a dot or a backslash is its own canonical name but for case, which the
  // key and the comparison ignore: it is looked up as it stands, without the copy.
  const char* key = name ? name : "";
  char canonical[1024];
  const size_t plain = std::strcspn(key, ".\\");
  // Without a dot or backslash, plain is the whole length, so 1023 characters or more also take
  // the copying path and are cut to the same length as stored names.
  if (key[plain] != '\0' || plain >= sizeof(canonical) - 1) {
    MakeCanonicalName(name, canonical, sizeof(canonical));
    key = canonical;
  }
  kyDeclTypeEntry& entry = *types[type];
  for (int i = entry.nameHash.First(NameKey(key)); i != -1; i = entry.nameHash.Next(i)) {
    if (entry.decls[i]->name.CompareNoCase(key) == 0) {
      if (decl_show.GetInteger() == 2 || decl_show.GetInteger() == 4) {
        DebugPrint("referencing %s %s\n", entry.type->GetName(), name);
      }
      return entry.decls[i];
    }
  }
  if (!create) {
    return nullptr;
  }
  // The lookup may have used the caller's string directly. A stored name must be canonical, so
  // "Guard" is found as it stands but stored as "guard".
  if (key != canonical) {
    MakeCanonicalName(name, canonical, sizeof(canonical));
  }
  kyDeclLocal* decl = new kyDeclLocal;
  decl->name = canonical;
  decl->type = type;
  AddRecordToIndex(entry, decl);
  return decl;
}

// With makeDefault off, an unknown or empty name gives null, but an existing record is still
// parsed and marked. With it on, a missing name gets a new record, so later lookups return the
// same object.
kyDecl* kyDeclManagerLocal::FindType(int type, const char* name, bool makeDefault) {
  kyDeclTypeInterface* object = GetDeclType(type);
  if (!object) {
    return nullptr;
  }
  if (!name || !name[0]) {
    if (!makeDefault) {
      return nullptr;
    }
    common->Warning("kyDeclManager::FindType: supplied an empty name for type '%s' while expecting a default to be created",
                    object->GetName());
    name = "_emptyName";
  }
  kyDeclLocal* decl = FindDeclRecord(type, name, makeDefault);
  if (!decl) {
    return nullptr;
  }
  kyDecl* self = decl->GetDecl();
  if (decl->state == DS_UNPARSED) {
    ParseOnFirstUse(decl);
  }
  decl->flags |= DECL_REFERENCED | DECL_REFERENCED_THIS_LEVEL;
  return self;
}

void kyDeclManagerLocal::ParseOnFirstUse(kyDeclLocal* decl) {
  decl->ParseLocal();
  // BeginLevelLoad reads this flag: records parsed outside a load keep their content, the others
  // are reset when the next load begins.
  if (insideLevelLoad) {
    decl->flags &= ~DECL_PARSED_OUTSIDE_LEVEL_LOAD;
  } else {
    decl->flags |= DECL_PARSED_OUTSIDE_LEVEL_LOAD;
  }
}

int kyDeclManagerLocal::GetNumDecls(int type) {
  if (!GetDeclType(type)) {
    common->FatalError("kyDeclManager::GetNumDecls: bad type: %i", type);
  }
  return types[type]->decls.Num();
}

kyDecl* kyDeclManagerLocal::DeclByIndex(int type, int index, bool forceParse) {
  kyDeclTypeInterface* object = GetDeclType(type);
  if (!object) {
    common->FatalError("kyDeclManager::DeclByIndex: bad type: %i", type);
  }
  // An index of -1 stands for no declaration and quietly gives null; other values out of range are
  // reported as errors.
  if (index == -1) {
    return nullptr;
  }
  kyDeclTypeEntry& entry = *types[type];
  if (index < 0 || index >= entry.decls.Num()) {
    common->Error("kyDeclManager::DeclByIndex: '%s' out of range '%d'", object->GetName(), index);
  }
  kyDeclLocal* decl = entry.decls[index];
  kyDecl* self = decl->GetDecl();
  if (forceParse && decl->state == DS_UNPARSED) {
    ParseOnFirstUse(decl);
  }
  // Stricter than FindType: a record that is defaulted or still unparsed is returned without being
  // marked as referenced.
  if (decl->state == DS_PARSED) {
    decl->flags |= DECL_REFERENCED | DECL_REFERENCED_THIS_LEVEL;
  }
  return self;
}

// If the name already exists, its object is returned unchanged and fileName has no effect.
// Otherwise the new record gets default text and joins the source file's chain, but nothing is
// written to disk here.
kyDecl* kyDeclManagerLocal::CreateNewDecl(int type, const char* name, const char* fileName) {
  kyDeclTypeInterface* object = GetDeclType(type);
  if (!object) {
    common->FatalError("kyDeclManager::CreateNewDecl: bad type: %i", type);
  }
  char canonical[1024];
  MakeCanonicalName(name, canonical, sizeof(canonical));
  kyStr path = fileName ? fileName : "";
  path.Replace("\\", "/");
  if (kyDeclLocal* existing = FindDeclRecord(type, canonical, false)) {
    return existing->GetDecl();
  }
  kyDeclSourceFile* file = FindSourceFile(path.c_str());
  if (!file) {
    file = AddSourceFile(path.c_str());
  }
  kyDeclLocal* decl = new kyDeclLocal;
  decl->name = canonical;
  decl->type = type;
  kyDecl* self = decl->GetDecl();
  // For a type named "skin", the name "Guard.skin" and a default of "{ }", the text is "skin guard
  // { }". The object must exist first, because it supplies the default definition.
  kyStr text = kyStr(object->GetName()) + " " + canonical + " " + self->DefaultDefinition();
  decl->SetText(text.c_str());
  decl->sourceFile = file;
  decl->nextInFile = file->firstDecl;
  file->firstDecl = decl;
  // The record starts as an empty span at the end of the file, since none of the file's text
  // belongs to it yet.
  decl->sourceTextOffset = file->fileSize;
  decl->sourceTextLength = 0;
  decl->sourceLine = file->numLines;
  decl->ParseLocal();
  kyDeclTypeEntry& entry = *types[type];
  AddRecordToIndex(entry, decl);
  return self;
}

// Replaces the object's content with its own default definition and keeps the object itself. The
// state is set before parsing, so the record already counts as defaulted while Parse runs.
void kyDeclManagerLocal::MakeDefaultRecord(kyDeclLocal* decl) {
  DebugPrint("DEFAULTED\n");
  decl->state = DS_DEFAULTED;
  kyDecl* self = decl->GetDecl();
  const char* text = self->DefaultDefinition();
  // A default definition that fails and defaults again would recurse without end.
  if (++defaultDepth > 100) {
    defaultDepth = 0;
    common->FatalError("kyDecl::MakeDefault: bad DefaultDefinition(): %s", text);
  }
  struct Restore {
    int32_t& depth;
    ~Restore() {
      // The fatal branch sets the depth to 0 while outer calls may still be active; the test keeps
      // their guards from taking it below zero.
      if (depth > 0) {
        depth--;
      }
    }
  } restore{defaultDepth};
  self->FreeData();
  self->Parse(text, static_cast<int>(strlen(text)));
}

// ---- level loads, checksum, trace

void kyDeclManagerLocal::BeginLevelLoad() {
  // Set before the resets, so that decl_show values 3 and 4 stay silent about the defaults made
  // below.
  insideLevelLoad = true;
  declRecordsUnparsed++;
  for (kyDeclTypeEntry* entry : types) {
    if (!entry->type) {
      continue;
    }
    for (kyDeclLocal* decl : entry->decls) {
      // Unparsed records have nothing to reset, and those parsed outside a load are kept.
      if (decl->state != DS_UNPARSED && !(decl->flags & DECL_PARSED_OUTSIDE_LEVEL_LOAD)) {
        decl->flags &= ~DECL_REFERENCED_THIS_LEVEL;
        decl->MakeDefault();
        // Has to follow MakeDefault, since defaulting leaves the record in the defaulted state and
        // the next lookup parses only unparsed ones.
        decl->state = DS_UNPARSED;
      }
    }
  }
}

void kyDeclManagerLocal::EndLevelLoad() { insideLevelLoad = false; }

// Hashes eight bytes per record: a running number and the record's checksum. The result therefore
// depends on the order of types and records as well as on their text. Records without a source
// file are skipped and do not advance the number.
int32_t kyDeclManagerLocal::GetChecksum() const {
  kyList<uint8_t> buffer(4096);
  int32_t n = 0;
  for (const kyDeclTypeEntry* entry : types) {
    if (!entry->type || entry->type->InfoFlag3()) {
      continue;
    }
    for (const kyDeclLocal* decl : entry->decls) {
      if (!decl->sourceFile) {
        continue;
      }
      const uint32_t pair[2] = {static_cast<uint32_t>(n), decl->checksum};
      for (uint32_t value : pair) {
        for (int b = 0; b < 4; b++) {
          // Shifting writes the low byte first on any machine. The third counted record with
          // checksum 0x11223344 adds 02 00 00 00 44 33 22 11.
          buffer.Append(static_cast<uint8_t>(value >> (8 * b)));
        }
      }
      n++;
    }
  }
  return static_cast<int32_t>(MD5_BlockChecksum(buffer.Ptr(), buffer.Num()));
}

void kyDeclManagerLocal::DebugPrint(const char* fmt, ...) {
  const int show = decl_show.GetInteger();
  // Values 1 and 2 print at any time, 3 and 4 only outside a level load. The stricter test for
  // reference messages is made in FindDeclRecord.
  if (show == 0 || (show > 2 && insideLevelLoad)) {
    return;
  }
  char text[1024];
  va_list args;
  va_start(args, fmt);
  // Longer messages are cut to 1023 characters.
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  kyStr indent;
  // Four spaces per running parse show which declaration caused another to be parsed.
  for (int i = 0; i < parseDepth; i++) {
    indent += "    ";
  }
  common->Printf("%s%s", indent.c_str(), text);
}

// ---- start-up and shutdown

void kyDeclManagerLocal::Init() {
  common->Printf("----- Initializing Decls -----\n");
  insideLevelLoad = false;
  // A second Init without a Shutdown keeps the existing compressors and cache file instead of
  // leaking them.
  if (!binaryCompressor) {
    binaryCompressor = kyCompressor::AllocHuffman();
    tokenCacheCompressor = kyCompressor::AllocHuffman();
    tokenCacheFile = new kyFile_Memory("globalTokenCache");
  }
  tokenCachePendingSize = 0;
  LoadGlobalTokenCache();
  for (int i = 0; i < DECL_NUM_ENGINE_TYPES; i++) {
    // Types come before folders, because FindDeclRecord refuses a type that is not registered.
    RegisterDeclType(Decl_GetEngineType(i));
  }
  for (const auto& folder : declFolders) {
    RegisterDeclFolder(folder[0], folder[1]);
  }
  RegisterBinaryDeclFiles();
  RegisterCommands();
  common->Printf("------------------------------\n");
}

// Ignores registration counts and clears every type. The counters and pointers are reset as well,
// so a following Init starts from the same state as the first.
void kyDeclManagerLocal::Shutdown() {
  if (decl_usageLog.GetBool()) {
    // The logs are written while the records still exist.
    WriteUsageLogs();
  }
  RemoveCommands();
  for (kyDeclTypeEntry* entry : types) {
    ClearType(*entry);
  }
  for (kyDeclSourceFile* file : files) {
    delete file;
  }
  files.Clear();
  fileHash.Free();
  for (declFileDependency_t* dep : dependencies) {
    // Source files hold pointers to these shared records, so they are deleted first.
    delete dep;
  }
  dependencies.Clear();
  dependencyHash.Free();
  for (kyDeclTypeEntry* entry : types) {
    delete entry;
  }
  types.Clear();
  typeHash.Free();
  // Sends the next GetDeclTypeHandles call back to the slow path, which resolves the names against
  // the types registered by then.
  handles.store(nullptr, std::memory_order_release);
  for (kyDeclFolder* folder : folders) {
    delete folder;
  }
  folders.Clear();
  folderHash.Free();
  globalTokenCache.Clear();
  tokenCachePendingSize = 0;
  delete tokenCacheFile;
  tokenCacheFile = nullptr;
  delete binaryCompressor;
  binaryCompressor = nullptr;
  delete tokenCacheCompressor;
  tokenCacheCompressor = nullptr;
  parseDepth = 0;
  defaultDepth = 0;
  templateDepth = 0;
  insideLevelLoad = false;
}

// ---- source files by path

kyDeclSourceFile* kyDeclManagerLocal::FindSourceFile(const char* path) {
  for (int i = fileHash.First(NameKey(path)); i != -1; i = fileHash.Next(i)) {
    if (files[i]->name.CompareNoCase(path) == 0) {
      return files[i];
    }
  }
  return nullptr;
}

// Neither reads the file nor checks for duplicates; look the path up with FindSourceFile first.
kyDeclSourceFile* kyDeclManagerLocal::AddSourceFile(const char* path) {
  kyDeclSourceFile* file = new kyDeclSourceFile(path);
  AddFileToIndex(files.AppendDoubling(file));
  return file;
}

void kyDeclManagerLocal::AddFileToIndex(int position) {
  fileHash.AddGrowing(NameKey(files[position]->name.c_str()), position,
                      [this](int i) { return NameKey(files[i]->name.c_str()); });
}

// The index stores positions in files, so it must be rebuilt whenever files are removed or
// reordered; stale positions would lead to the wrong file.
void kyDeclManagerLocal::RebuildFileHash() {
  fileHash.Free();
  for (int i = 0; i < files.Num(); i++) {
    AddFileToIndex(i);
  }
}

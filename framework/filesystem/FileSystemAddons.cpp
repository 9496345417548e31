// Addon packs and pack descriptions: reading the descriptions at pack load, the metadata listing
// across packs, and scheduling addon packs (with the packs they depend on) for the next restart.
#include <string>
#include <unordered_map>

#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/Pack.h"
#include "framework/filesystem/PackDescription.h"

namespace {

// Description files are a few kilobytes; a pack claiming more is not believed.
constexpr int MAX_DESCRIPTION_SIZE = 1024 * 1024;

// Adds copies of the named blocks to the list, one element per metadata_name; blocks without a
// name are skipped. The index maps a name to its position in the list. If one pack gives blocks a
// and b and the next gives b again, the list stays two long and position 1 now holds the second
// pack's b with that pack's path and origin.
void MergeMetaData(kyList<pakMetaData_t>& result, std::unordered_map<std::string, int>& index,
                   const std::vector<kyDict*>& blocks, bool fromAddonList, const char* pakPath) {
  for (const kyDict* block : blocks) {
    const char* name = block->GetString("metadata_name");
    if (!name[0]) {
      continue;
    }
    // The list gets dictionaries of its own, since the originals belong to a description that may
    // be deleted before the list is. FreePakMetaData releases the copies.
    kyDict* copy = new kyDict;
    *copy = *block;
    auto found = index.find(name);
    if (found != index.end()) {
      // a later pack replaces the block where its name first appeared
      pakMetaData_t& element = result[found->second];
      delete element.dict;
      element.dict = copy;
      element.fromAddonList = fromAddonList;
      element.pakPath = pakPath;
      continue;
    }
    pakMetaData_t element;
    element.dict = copy;
    element.fromAddonList = fromAddonList;
    element.pakPath = pakPath;
    index[name] = result.Append(element);
  }
}

// The blocks of a metadata type in a pack's description, or null (no pack, no description).
const std::vector<kyDict*>* PackMetaData(const pakFile_t* pack, const char* typeName) {
  // Search nodes without a pack reach this too, so a null pack is an ordinary case.
  return pack && pack->description ? pack->description->MetaData(typeName) : nullptr;
}

}  // namespace

pakFile_t* kyFileSystemLocal::LoadPack(const char* OSPath) {
  pakFile_t* pack = LoadPackFile(OSPath);
  if (!pack) {
    return nullptr;
  }
  pack->isAddon = false;
  const char* name = "addon.conf";
  const pakFileEntry_t* entry = pack->Find(name);
  if (entry) {
    pack->isAddon = true;
  } else {
    name = "pakmeta.conf";
    entry = pack->Find(name);
  }
  if (!entry || entry->size == 0) {
    return pack;
  }
  if (entry->size > MAX_DESCRIPTION_SIZE) {
    common->Warning("%s: '%s' of %d bytes is not read", OSPath, name, entry->size);
    return pack;
  }
  kyFile_InZip* file = OpenPackEntry(pack, entry, name);
  std::string text;
  if (file && ReadWhole(file, MAX_DESCRIPTION_SIZE, text)) {
    // The last argument is true for text from pakmeta.conf and false for text from addon.conf.
    pack->description = ParsePackDescription(text.c_str(), static_cast<int>(text.size()), !pack->isAddon);
  }
  delete file;
  return pack;
}

// Succeeds only with the complete file; a length out of range or a short read leaves the text
// empty. An empty file counts as success, so callers that need content test for that themselves.
bool kyFileSystemLocal::ReadWhole(kyFile* file, int maxLength, std::string& text) {
  int length = file->Length();
  text.clear();
  if (length < 0 || length > maxLength) {
    return false;
  }
  text.resize(static_cast<size_t>(length));
  if (length > 0 && file->Read(&text[0], length) != length) {
    text.clear();
    return false;
  }
  return true;
}

// The order of the passes decides which duplicate wins: blocks of addons in the search path
// replace those of the same name from the addon list, and the first ordinary pack with such blocks
// replaces both. The result is never null, may be empty, and goes back through FreePakMetaData.
kyList<pakMetaData_t>* kyFileSystemLocal::ListPakMetaData(const char* typeName) {
  kyList<pakMetaData_t>* result = new kyList<pakMetaData_t>(16);
  std::unordered_map<std::string, int> index;
  bool anyPack = false;
  for (searchListNode_t* node = addonList; node; node = node->next) {
    anyPack = true;
    const std::vector<kyDict*>* blocks = PackMetaData(node->pack, typeName);
    if (blocks && node->pack->isAddon) {
      MergeMetaData(*result, index, *blocks, true, node->pack->osPath.c_str());
    }
  }
  for (searchListNode_t* node = searchList; node; node = node->next) {
    anyPack = anyPack || node->pack != nullptr;
    const std::vector<kyDict*>* blocks = PackMetaData(node->pack, typeName);
    if (blocks && node->pack->isAddon) {
      MergeMetaData(*result, index, *blocks, false, node->pack->osPath.c_str());
    }
  }
  // the first ordinary pack with such blocks completes the list
  for (searchListNode_t* node = searchList; node; node = node->next) {
    const std::vector<kyDict*>* blocks = PackMetaData(node->pack, typeName);
    if (blocks && !node->pack->isAddon) {
      MergeMetaData(*result, index, *blocks, false, node->pack->osPath.c_str());
      return result;
    }
  }
  // One pack anywhere, even without blocks of this type, rules out the loose description.
  if (anyPack) {
    return result;
  }
  // without any pack a loose description in a game folder stands in
  kyFile* file = OpenFileRead("pakmeta.conf", SEARCH_FOLDERS);
  if (!file) {
    return result;
  }
  std::string text;
  if (ReadWhole(file, MAX_DESCRIPTION_SIZE, text) && !text.empty()) {
    pakDescription_t* description = ParsePackDescription(text.c_str(), static_cast<int>(text.size()), true);
    const std::vector<kyDict*>* blocks = description ? description->MetaData(typeName) : nullptr;
    if (blocks) {
      MergeMetaData(*result, index, *blocks, false, "");
    }
    delete description;
  }
  CloseFile(file);
  return result;
}

void kyFileSystemLocal::FreePakMetaData(kyList<pakMetaData_t>* list) {
  if (!list) {
    return;
  }
  for (int i = 0; i < list->Num(); i++) {
    delete (*list)[i].dict;
  }
  delete list;
}

// The first described addon in the list with this path settles the answer. Checksums are kept as
// signed integers in the restart list, so the unsigned value is cast the same way for storing and
// for searching.
bool kyFileSystemLocal::IsAddonPakReferenced(const char* osPath) {
  for (searchListNode_t* node = addonList; node; node = node->next) {
    pakFile_t* pack = node->pack;
    if (pack->isAddon && pack->description && pack->osPath.ComparePath(osPath) == 0) {
      return addonRestartChecksums.FindIndex(static_cast<int>(pack->checksum)) >= 0;
    }
  }
  return false;
}

void kyFileSystemLocal::ReferenceAddonDependencies(pakFile_t* pack) {
  pack->referenced = true;
  // The pack is scheduled before its dependencies are walked. If A needs B and B needs A, A is
  // listed first, then B, and B's look at A finds it scheduled and stops; appending after the loop
  // would recurse without end.
  addonRestartChecksums.Append(static_cast<int>(pack->checksum));
  if (!pack->description) {
    return;
  }
  const kyList<int>& depends = pack->description->depends;
  for (int i = 0; i < depends.Num(); i++) {
    if (addonRestartChecksums.FindIndex(depends[i]) >= 0) {
      continue;  // scheduled already: this also ends cycles
    }
    for (searchListNode_t* node = addonList; node; node = node->next) {
      if (static_cast<int>(node->pack->checksum) == depends[i]) {
        ReferenceAddonDependencies(node->pack);
      }
    }
  }
}

void kyFileSystemLocal::ReferenceAddonPak(const char* osPath) {
  for (searchListNode_t* node = addonList; node; node = node->next) {
    if (node->pack->description && node->pack->osPath.ComparePath(osPath) == 0) {
      ReferenceAddonDependencies(node->pack);
    }
  }
}

// Gives 0 when the map is not found, 1 when it can be used now (a loose file, an ordinary pack, or
// an addon already searched), and 2 when its addon needs a restart first.
int kyFileSystemLocal::CheckMapFile(const char* path) {
  pakFile_t* pack = nullptr;
  kyFile* file = OpenFileRead(path, SEARCH_FOLDERS | SEARCH_PACKS | SEARCH_ADDON_LIST, &pack);
  if (!file) {
    return 0;
  }
  delete file;
  if (!pack || !pack->isAddon) {
    return 1;
  }
  // An addon already in use is scheduled as well, while the search keeps its checksum from being
  // listed twice.
  if (addonRestartChecksums.FindIndex(static_cast<int>(pack->checksum)) < 0) {
    addonRestartChecksums.Append(static_cast<int>(pack->checksum));
  }
  return pack->addonSearched ? 1 : 2;
}

// Marks every known pack that this one needs, directly or through others, as searched. An unknown
// dependency is only printed, and the remaining ones are still followed.
void kyFileSystemLocal::SearchAddonDependencies(pakFile_t* pack) {
  if (!pack->description) {
    return;
  }
  const kyList<int>& depends = pack->description->depends;
  for (int i = 0; i < depends.Num(); i++) {
    unsigned int checksum = static_cast<unsigned int>(depends[i]);
    pakFile_t* needed = FindPackByChecksum(checksum, true);
    if (!needed) {
      common->Printf("Addon pk4 %s 0x%x depends on unknown pak 0x%x\n", pack->osPath.c_str(), pack->checksum, checksum);
      continue;
    }
    if (needed->addonSearched) {
      continue;  // selected already: this also ends cycles
    }
    // The pack is selected now, so it no longer has to wait in the restart list.
    addonRestartChecksums.Remove(static_cast<int>(needed->checksum));
    // Set before the recursion, because the test above relies on it to stop when two packs depend
    // on each other.
    needed->addonSearched = true;
    common->Printf("Addon pk4 %s 0x%x depends on pak %s 0x%x, will be searched\n", pack->osPath.c_str(),
                   pack->checksum, needed->osPath.c_str(), needed->checksum);
    SearchAddonDependencies(needed);
  }
}

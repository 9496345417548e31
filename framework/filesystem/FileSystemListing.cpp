// Listings merged over the search list, the cache of recent OS folder listings, mods and tool
// modules. Listings show only what opening would serve: unreadable pack entries and names the
// opening rule refuses are left out.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/StrList.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/Pack.h"
#include "framework/filesystem/SafePath.h"

extern kyCVar fs_caseSensitiveOS;
extern kyCVar fs_userpath;
extern kyCVar fs_savepath;
extern kyCVar fs_devpath;
extern kyCVar fs_basepath;
extern kyCVar fs_cdpath;
extern kyCVar fs_toolsPath;

namespace {

constexpr int NAME_HASH_SIZE = 4096;
constexpr int NAME_HASH_GRANULARITY = 1024;


// Entries separated by the separator, empty ones included; a missing last separator is implied.
void SplitExtensions(const char* text, const char* separator, kyStrList& out) {
  kyStr s = text;
  int sepLength = static_cast<int>(std::strlen(separator));
  if (s.Length() < sepLength || kyStr::CompareNoCase(s.c_str() + s.Length() - sepLength, separator) != 0) {
    s += separator;
  }
  out.Clear();
  int start = 0;
  for (int i = 0; i + sepLength <= s.Length();) {
    if (std::strncmp(s.c_str() + i, separator, sepLength) == 0) {
      out.Append(kyStr(s.c_str(), start, i));
      i += sepLength;
      start = i;
    } else {
      i++;
    }
  }
}

bool EndsWithNoCase(const char* name, int length, const kyStr& ending) {
  return ending.Length() <= length && kyStr::CompareNoCase(name + length - ending.Length(), ending.c_str()) == 0;
}

void RemoveFirst(kyStrList& list, const char* name) {
  int i = list.FindIndex(kyStr(name));
  if (i >= 0) {
    list.RemoveIndex(i);
  }
}

// A listing's folder is refused by the same rule as every other path the file system is given.
bool ListingFolderIsSafe(const char* relativePath) {
  kyStr folder = relativePath;
  while (folder.Length() > 0 && folder[folder.Length() - 1] == '/') {
    folder.CapLength(folder.Length() - 1);
  }
  return folder.Length() == 0 || IsSafeRelativePath(folder.c_str());
}

}  // namespace

void kyDEntry::Init(const char* dir, const char* ext, const kyStrList& names) {
  directory = dir;
  extension = ext;
  kyStrList::operator=(names);
}

bool kyDEntry::Matches(const char* dir, const char* ext) const {
  return directory.CompareNoCase(dir) == 0 && extension.CompareNoCase(ext) == 0;
}

void kyDEntry::Clear() {
  directory.Clear();
  extension.Clear();
  kyStrList::Clear();
}

void kyFileSystemLocal::ClearDirCache() {
  for (kyDEntry& entry : dirCache) {
    entry.Clear();
  }
  dirCacheIndex = 0;
  dirCacheCount = 0;
}

int kyFileSystemLocal::ListSystemFolder(const char* directory, const char* extension, kyStrList& list) {
  if (!extension) {
    extension = "";
  }
  if (!fs_caseSensitiveOS.GetBool()) {
    return Sys_ListFiles(directory, extension, list);
  }
  for (int i = 0; i < dirCacheCount; i++) {
    const kyDEntry& entry = dirCache[(dirCacheIndex - 1 - i + MAX_CACHED_DIRS) % MAX_CACHED_DIRS];
    if (entry.Matches(directory, extension)) {
      list = entry;
      return list.Num();
    }
  }
  int count = Sys_ListFiles(directory, extension, list);
  if (count < 0) {
    return -1;
  }
  dirCache[dirCacheIndex].Init(directory, extension, list);
  dirCacheIndex = (dirCacheIndex + 1) % MAX_CACHED_DIRS;
  if (dirCacheCount < MAX_CACHED_DIRS) {
    dirCacheCount++;
  }
  return count;
}

int kyFileSystemLocal::AddUniqueName(const char* name, kyStrList& list, kyHashIndex& index) {
  // Listings of many similar names (numbered files) keep short chains: the index grows with them.
  const int key = kyHashIndex::MixedKeyNoCase(name);
  for (int i = index.First(key); i >= 0; i = index.Next(i)) {
    if (list[i].CompareNoCase(name) == 0) {
      return i;
    }
  }
  const int position = list.AppendDoubling(name);
  index.AddGrowing(key, position, [&list](int i) { return kyHashIndex::MixedKeyNoCase(list[i].c_str()); });
  return position;
}

// The readable entries of a pack below each of its folders (lower case, no trailing "/"; the root is
// ""), in entry order: a listing visits only what lies below its folder, where a walk of every
// entry for every folder made a pack of many subfolders cost the square of its size.
struct packFolderIndex_t {
  std::unordered_map<std::string, std::vector<int>> below;
};

namespace {

const std::vector<int>& EntriesBelow(pakFile_t& pack, const char* relativePath) {
  if (!pack.folderIndex) {
    auto index = std::make_shared<packFolderIndex_t>();
    for (size_t i = 0; i < pack.entries.size(); i++) {
      if (!pack.entries[i].readable) {
        continue;
      }
      const char* name = pack.entries[i].name.c_str();
      index->below[std::string()].push_back(static_cast<int>(i));
      for (const char* slash = std::strchr(name, '/'); slash && slash[1]; slash = std::strchr(slash + 1, '/')) {
        index->below[std::string(name, static_cast<size_t>(slash - name))].push_back(static_cast<int>(i));
      }
    }
    pack.folderIndex = index;
  }
  // Entry names are lower case, and folders are compared without regard to case.
  std::string folder(relativePath);
  for (char& c : folder) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  static const std::vector<int> none;
  auto found = pack.folderIndex->below.find(folder);
  return found == pack.folderIndex->below.end() ? none : found->second;
}

}  // namespace

int kyFileSystemLocal::GetFileList(const char* relativePath, const kyStrList& extensions, kyStrList& list,
                                   kyHashIndex& index, bool fullRelativePath, const char* gameDir) {
  CheckInitialized();
  if (!extensions.Num() || !relativePath) {
    return 0;
  }
  int pathLength = static_cast<int>(std::strlen(relativePath));
  int prefixLength = pathLength ? pathLength + 1 : 0;
  kyStr prefix = kyStr(relativePath) + "/";

  bool wantsFolders = false;
  for (int e = 0; e < extensions.Num(); e++) {
    wantsFolders = wantsFolders || extensions[e] == "/";
  }

  for (searchListNode_t* node = searchList; node; node = node->next) {
    if (node->pack) {
      if (!PureListAllows(node->pack)) {
        continue;
      }
      for (int e : EntriesBelow(*node->pack, relativePath)) {
        const pakFileEntry_t& entry = node->pack->entries[static_cast<size_t>(e)];
        if (!entry.readable || entry.name.Length() <= prefixLength) {
          continue;
        }
        if (prefixLength && (kyStr::CompareNoCaseN(entry.name.c_str(), relativePath, pathLength) != 0 ||
                             entry.name[pathLength] != '/')) {
          continue;
        }
        const char* rest = entry.name.c_str() + prefixLength;
        if (const char* slash = std::strchr(rest, '/')) {
          // Many zip tools write no folder entries, so a subfolder is known from any entry below it
          // as well as from its own entry; either way it is a folder, never a file.
          if (wantsFolders) {
            kyStr folder(rest, 0, static_cast<int>(slash - rest));
            AddUniqueName(fullRelativePath && prefixLength ? (prefix + folder).c_str() : folder.c_str(), list, index);
          }
          continue;
        }
        for (int e = 0; e < extensions.Num(); e++) {
          if (extensions[e] == "/" || !EndsWithNoCase(rest, entry.name.Length() - prefixLength, extensions[e])) {
            continue;
          }
          AddUniqueName(fullRelativePath && prefixLength ? (prefix + rest).c_str() : rest, list, index);
          break;
        }
      }
      continue;
    }
    const searchFolder_t& folder = *node->dir;
    if (gameDir && gameDir[0] && folder.gamedir != gameDir) {
      continue;
    }
    kyStr OSFolder = BuildOSPath(folder.path.c_str(), folder.gamedir.c_str(), relativePath);
    while (OSFolder.Length() > 1 && OSFolder[OSFolder.Length() - 1] == '/') {
      OSFolder.CapLength(OSFolder.Length() - 1);
    }
    for (int e = 0; e < extensions.Num(); e++) {
      kyStrList names;
      if (ListSystemFolder(OSFolder.c_str(), extensions[e].c_str(), names) <= 0) {
        continue;
      }
      if (extensions[e] == "/") {
        RemoveFirst(names, ".");
        RemoveFirst(names, "..");
        RemoveFirst(names, ".svn");
      }
      for (int i = 0; i < names.Num(); i++) {
        kyStr full = prefixLength ? prefix + names[i] : names[i];
        if (IsUnsafePath(full.c_str())) {
          continue;  // opening would refuse it
        }
        AddUniqueName(fullRelativePath ? full.c_str() : names[i].c_str(), list, index);
      }
    }
  }
  return list.Num();
}

int kyFileSystemLocal::GetFileListTree(const char* relativePath, const kyStrList& extensions, kyStrList& list,
                                       kyHashIndex& index, const char* gameDir) {
  kyStrList folders;
  folders.SetGranularity(128);
  kyHashIndex folderIndex(1024, 128);
  kyStrList slash;
  slash.Append("/");
  GetFileList(relativePath, slash, folders, folderIndex, true, gameDir);
  for (int i = 0; i < folders.Num(); i++) {
    kyStr name;
    folders[i].ExtractFileName(name);
    if (name[0] == '.' || folders[i].CompareNoCase(relativePath) == 0) {
      continue;
    }
    GetFileListTree(folders[i].c_str(), extensions, list, index, gameDir);
  }
  return GetFileList(relativePath, extensions, list, index, true, gameDir);
}

fileList_t* kyFileSystemLocal::MakeFileList(const char* relativePath, const char* extensions, bool sort,
                                            bool fullRelativePath, const char* gameDir, bool tree) {
  CheckInitialized();
  fileList_t* fileList = new fileList_t;
  fileList->basePath = relativePath ? relativePath : "";
  if (!relativePath || !extensions || !ListingFolderIsSafe(relativePath)) {
    return fileList;
  }
  kyStrList extensionList;
  SplitExtensions(extensions, "|", extensionList);
  kyHashIndex index(NAME_HASH_SIZE, NAME_HASH_GRANULARITY);
  if (tree) {
    GetFileListTree(relativePath, extensionList, fileList->list, index, gameDir);
  } else {
    GetFileList(relativePath, extensionList, fileList->list, index, fullRelativePath, gameDir);
  }
  if (sort) {
    fileList->list.SortPaths();
  }
  return fileList;
}

fileList_t* kyFileSystemLocal::ListFiles(const char* relativePath, const char* extensions, bool sort,
                                         bool fullRelativePath, const char* gameDir) {
  return MakeFileList(relativePath, extensions, sort, fullRelativePath, gameDir, false);
}

fileList_t* kyFileSystemLocal::ListFilesTree(const char* relativePath, const char* extensions, bool sort,
                                             const char* gameDir) {
  return MakeFileList(relativePath, extensions, sort, true, gameDir, true);
}

void kyFileSystemLocal::FreeFileList(fileList_t* list) { delete list; }

modList_t* kyFileSystemLocal::ListMods() {
  modList_t* list = new modList_t;
  kyCVar* bases[] = {&fs_userpath, &fs_savepath, &fs_devpath, &fs_basepath, &fs_cdpath};
  for (kyCVar* base : bases) {
    if (!base->GetString()[0]) {
      continue;
    }
    kyStrList folders;
    if (ListSystemFolder(base->GetString(), "/", folders) < 0) {
      continue;
    }
    RemoveFirst(folders, ".");
    RemoveFirst(folders, "..");
    RemoveFirst(folders, "base");
    for (int i = 0; i < folders.Num(); i++) {
      kyStr modFolder = kyStr(base->GetString()) + "/" + folders[i];
      kyStrList packs;
      if (ListSystemFolder(modFolder.c_str(), ".pk4", packs) > 0 && list->mods.FindIndex(folders[i]) < 0) {
        list->mods.Append(folders[i]);
      }
    }
  }
  list->mods.SortNoCase();
  for (int i = 0; i < list->mods.Num(); i++) {
    kyStr description = list->mods[i];
    for (kyCVar* base : bases) {
      if (!base->GetString()[0]) {
        continue;
      }
      kyStr path = kyStr(base->GetString()) + "/" + list->mods[i] + "/description.txt";
      FILE* f = OpenSystemFile(path.c_str(), "rb");
      if (!f) {
        continue;
      }
      char line[256];
      bool read = std::fgets(line, sizeof(line), f) != nullptr;
      std::fclose(f);
      if (read) {
        description = line;
        break;
      }
      common->DWarning("Error reading %s", path.c_str());
    }
    list->descriptions.Append(description);
  }
  list->mods.Insert(kyStr(""), 0);
  list->descriptions.Insert(kyStr("ZEKT"), 0);
  return list;
}

void kyFileSystemLocal::FreeModList(modList_t* list) { delete list; }

fileList_t* kyFileSystemLocal::ListToolModules() {
  CheckInitialized();
  fileList_t* fileList = new fileList_t;
  kyCmdArgs args(fs_toolsPath.GetString(), false);
  kyStrList extensions;
  SplitExtensions(".dll", "|", extensions);
  kyHashIndex index(NAME_HASH_SIZE, NAME_HASH_GRANULARITY);
  if (pureList.Num() == 0) {
    kyStr exeFolder;
    kyStr(Sys_EXEPath()).ExtractFilePath(exeFolder);
    while (exeFolder.Length() > 1 && exeFolder[exeFolder.Length() - 1] == '/') {
      exeFolder.CapLength(exeFolder.Length() - 1);
    }
    kyStrList names;
    if (ListSystemFolder(exeFolder.c_str(), ".dll", names) > 0) {
      for (int i = 0; i < names.Num(); i++) {
        AddUniqueName(names[i].c_str(), fileList->list, index);
      }
    }
  }
  for (int i = 0; i < args.Argc(); i++) {
    if (std::strcmp(args.Argv(i), ".") == 0 || !ListingFolderIsSafe(args.Argv(i))) {
      continue;
    }
    GetFileList(args.Argv(i), extensions, fileList->list, index, true, nullptr);
  }
  return fileList;
}

// The file system's settings, start-up, search list of folders and packs, restart and shutdown,
// and the console commands that inspect the search list.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "corelib/Lib.h"
#include "corelib/containers/StrList.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/parse/Parser.h"
#include "framework/commands/CmdSystem.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/FileSystemPaths.h"
#include "framework/filesystem/Pack.h"
#include "framework/filesystem/SafePath.h"
#include "framework/session/Session.h"

namespace {

// "fs_copyfiles 0" to "fs_copyfiles 5".
void CopyFilesCompletion(const kyCmdArgs& args, argCompletionCallback_t callback) {
  // The callback gets this one buffer on every pass, so the text it is handed holds only until the
  // next pass writes over it.
  char line[64];
  for (int i = 0; i <= 5; i++) {
    std::snprintf(line, sizeof(line), "%s %d", args.Argv(0), i);
    callback(line);
  }
}

}  // namespace

kyCVar fs_debug("fs_debug", "0", CVF_INTEGER | CVF_SYSTEM | CVF_STATIC, "", 0.0f, 2.0f);
// The range 0 to 5 matches the values CopyFilesCompletion offers; change both together. Any value
// above 0 turns copying on for CopyFilesEnabled.
kyCVar fs_copyfiles("fs_copyfiles", "0", CVF_INTEGER | CVF_SYSTEM | CVF_STATIC | CVF_INIT, "", 0.0f, 5.0f,
                    CopyFilesCompletion);
kyCVar fs_basepath("fs_basepath", "", CVF_SYSTEM | CVF_STATIC | CVF_INIT, "");
kyCVar fs_savepath("fs_savepath", "", CVF_SYSTEM | CVF_STATIC | CVF_INIT, "");
kyCVar fs_userpath("fs_userpath", "", CVF_SYSTEM | CVF_STATIC | CVF_INIT | CVF_READONLY, "");
kyCVar fs_cdpath("fs_cdpath", "", CVF_SYSTEM | CVF_STATIC | CVF_INIT, "");
kyCVar fs_devpath("fs_devpath", "", CVF_SYSTEM | CVF_STATIC | CVF_INIT, "");
kyCVar fs_game("fs_game", "", CVF_SYSTEM | CVF_SERVERINFO | CVF_STATIC | CVF_INIT, "mod path");
kyCVar fs_game_base("fs_game_base", "", CVF_SYSTEM | CVF_SERVERINFO | CVF_STATIC | CVF_INIT | CVF_RL,
                    "alternate mod path, searched after the main fs_game path, before the basedir");
kyCVar fs_caseSensitiveOS("fs_caseSensitiveOS", "1", CVF_SYSTEM | CVF_STATIC, "");
kyCVar fs_searchAddons("fs_searchAddons", "0", CVF_BOOL | CVF_SYSTEM | CVF_STATIC,
                       "search all addon pk4s ( disables addon functionality )");
kyCVar fs_toolsPath("fs_toolsPath", "\"tools/compilers\" \"tools/editors\"", CVF_SYSTEM | CVF_STATIC,
                    "quoted paths that are searched for tools");

// Defined below the settings on purpose of order: objects in one source file are constructed top
// to bottom and destroyed in reverse, so the settings exist for the whole life of the file system.
kyFileSystemLocal fileSystemLocal;
kyFileSystem* fileSystem = &fileSystemLocal;

namespace {

// Makes the folder with the folders above it. Returns why it cannot take the engine's files, in
// the system's words, or nullptr when it is a folder this process may write. A path past the
// system's limit is refused before anything is made.
const char* MakeWritableFolder(const char* folder) {
  // Trailing slashes are dropped so that the last folder is not visited twice, while a lone "/"
  // keeps its one character.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  // PATH_MAX counts the terminating NUL, so a path of exactly that many characters is already too
  // long.
  if (path.size() >= PATH_MAX) {
    return std::strerror(ENAMETOOLONG);
  }
  // The search starts at 1 to step over a leading slash. "/home/u/save" is handled as "/home",
  // "/home/u" and then, when no slash is left, substr with npos gives the whole path and the loop
  // ends. An empty path goes through once, and both stat and mkdir refuse it.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    struct stat st;
    if (stat(part.c_str(), &st) != 0) {
      // Only a missing folder is made; any other stat error is returned as it is. EEXIST from
      // mkdir is accepted because another process may have made the same folder since the stat.
      if (errno != ENOENT || (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)) {
        return std::strerror(errno);
      }
    } else if (!S_ISDIR(st.st_mode)) {
      return std::strerror(ENOTDIR);
    }
    if (slash == std::string::npos) {
      break;
    }
  }
  // Creating a file in a folder takes both write and search permission on it. Folders above it are
  // not tested for writing, since existing ones may well belong to the system.
  return access(path.c_str(), W_OK | X_OK) == 0 ? nullptr : std::strerror(errno);
}

// A start that finds no marker says where the marker was looked for, so the operator can point
// fs_basepath at the right folder.
void MissingMarker() {
  common->FatalError("Couldn't load fs.chk: no folder or pack of the search path holds it. Set fs_basepath to the "
                     "folder that holds \"base\"; the base path looked in is %s",
                     fs_basepath.GetString());
}

// BuildSearchList and Shutdown remove commands by this list, so a command added in BuildSearchList
// needs its name here too, or it outlives the shutdown.
const char* const COMMANDS[] = {"dir", "dirtree", "path", "touchFile", "touchFileList", "reportPakChecksums"};

void ListFolderCommand(const kyCmdArgs& args, bool tree) {
  const char* usage = tree ? "usage: dirtree <directory> [extension]\n" : "usage: dir <directory> [extension]\n";
  if (args.Argc() < 2 || args.Argc() > 3) {
    common->Printf("%s", usage);
    return;
  }
  kyStr folder = args.Argv(1);
  kyStr extension = args.Argc() == 3 ? args.Argv(2) : "";
  if (args.Argc() == 3 && extension[0] != '.') {
    // This is advice, not a refusal: the listing goes on with the extension as typed.
    common->Warning("extension should have a leading dot");
  }
  kyFileSystemLocal::ReplaceSeparators(folder);
  // "maps//" becomes "maps", and "/" becomes the empty string, which stands for the root of the
  // game folders and skips the path check below.
  while (folder.Length() > 0 && folder[folder.Length() - 1] == '/') {
    folder.CapLength(folder.Length() - 1);
  }
  // the folder is read like any other path: the game folders' root or a safe path below it
  if (folder.Length() && !IsSafeRelativePath(folder[0] == '/' ? folder.c_str() + 1 : folder.c_str())) {
    common->Warning("%s: refusing the unsafe path '%s'", args.Argv(0), folder.c_str());
    return;
  }
  common->Printf(tree ? "Listing of %s/*%s /s\n" : "Listing of %s/*%s\n", folder.c_str(), extension.c_str());
  common->Printf("---------------\n");
  fileList_t* list = tree ? fileSystem->ListFilesTree(folder.c_str(), extension.c_str())
                          : fileSystem->ListFiles(folder.c_str(), extension.c_str());
  // Without a list there is nothing to count or to free.
  if (!list) {
    return;
  }
  for (int i = 0; i < list->GetNumFiles(); i++) {
    common->Printf("%s\n", list->GetFile(i));
  }
  common->Printf("%d files\n", list->GetNumFiles());
  // The list belongs to the caller, and its names are used up to here, so it is freed after the
  // last print.
  fileSystem->FreeFileList(list);
}

// False (with a warning) for a path that every other file-system path would be refused for.
bool CommandPathIsSafe(const char* command, const char* name) {
  // One leading separator is allowed and left out of the check: for "/maps/a.map" the text tested
  // is "maps/a.map". Anything after that first separator, a second one included, goes to the
  // check.
  if (IsSafeRelativePath(name[0] == '/' || name[0] == '\\' ? name + 1 : name)) {
    return true;
  }
  common->Warning("%s: refusing the unsafe path '%s'", command, name);
  return false;
}

// Opening the file is the whole effect; nothing is read. A file that is not found is passed over
// without a message, so one missing name does not stop touchFileList.
void TouchFile(const char* name) {
  if (!CommandPathIsSafe("touchFile", name)) {
    return;
  }
  kyFile* f = fileSystemLocal.OpenFileRead(name, SEARCH_FOLDERS | SEARCH_PACKS);
  if (f) {
    fileSystemLocal.CloseFile(f);
  }
}

void Cmd_Dir(const kyCmdArgs& args) { ListFolderCommand(args, false); }
void DirCompletion(const kyCmdArgs& args, argCompletionCallback_t callback) {
  cmdSystem->ArgCompletion_FolderExtension(args, callback, "/", true, "", static_cast<const char*>(nullptr));
}
void Cmd_DirTree(const kyCmdArgs& args) { ListFolderCommand(args, true); }
void Cmd_Path(const kyCmdArgs&) { fileSystemLocal.Path(); }
void Cmd_ReportPakChecksums(const kyCmdArgs&) { fileSystemLocal.ReportPakChecksums(); }

void Cmd_TouchFile(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("Usage: touchFile <file>\n");
    return;
  }
  TouchFile(args.Argv(1));
}

void Cmd_TouchFileList(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("Usage: touchFileList <filename>\n");
    return;
  }
  // This checks the path of the list itself. Each name read from the list is checked separately in
  // TouchFile.
  if (!CommandPathIsSafe("touchFileList", args.Argv(1))) {
    return;
  }
  void* buffer = nullptr;
  int length = fileSystem->ReadFile(args.Argv(1), &buffer);
  if (length < 0 || !buffer) {
    return;
  }
  kyParser src(LEXER_SOFT_ERRORS | LEXER_SEPARATE_STRINGS | LEXER_ANY_LENGTH_LITERALS | LEXER_BACKSLASH_JOIN);
  src.LoadMemory(static_cast<const char*>(buffer), length, args.Argv(1));
  kyToken token;
  while (src.ReadToken(&token)) {
    common->Printf("%s\n", token.c_str());
    if (gameSession) {
      gameSession->UpdateScreen(true);  // a long list keeps the screen alive
    }
    TouchFile(token.c_str());
  }
  // The parser was given this memory, so it is released only after the last token has been read.
  fileSystem->FreeFile(buffer);
}

}  // namespace

kyFileSystemLocal::kyFileSystemLocal() {}

kyFileSystemLocal::~kyFileSystemLocal() {
  // At exit the thread may still wait on its signal, and a signal with a waiter cannot be torn down.
  if (EndDownloadThread() && !downloadSyncInherited) {
    delete downloadSync;
  }
}

// A search list with at least one node is what counts as initialized. FreeSearchList leaves the
// pointer null, so a call that comes between Shutdown and the next BuildSearchList ends here as
// well.
void kyFileSystemLocal::CheckInitialized() const {
  if (!searchList) {
    common->FatalError("Filesystem call made without initialization\n");
  }
}

bool kyFileSystemLocal::CopyFilesEnabled() const { return fs_copyfiles.GetInteger() > 0; }
const char* kyFileSystemLocal::GetBasePath() const { return fs_basepath.GetString(); }
const char* kyFileSystemLocal::GetSavePath() const { return fs_savepath.GetString(); }
const char* kyFileSystemLocal::GetUserPath() const { return fs_userpath.GetString(); }

// The steps depend on each other: settings first, then defaults for the empty ones, then the
// writable save folder, then the search list, then the proof that it finds the marker, and the
// download thread last. The startup flag is kept because later rebuilds use it to decide how much
// to print.
void kyFileSystemLocal::Init(bool startup) {
  startupFlag = startup;
  for (const char* name : {"fs_basepath", "fs_savepath", "fs_userpath", "fs_cdpath", "fs_devpath", "fs_game",
                           "fs_copyfiles", "fs_searchAddons"}) {
    // This has to come before the empty checks below, so that a value given at start-up is kept
    // and only the settings still empty get a default.
    common->StartupVariable(name);
  }
  if (!fs_basepath.GetString()[0]) {
    fs_basepath.SetString(Sys_DefaultBasePath());
  }
  if (!fs_savepath.GetString()[0]) {
    fs_savepath.SetString(Sys_DefaultSavePath());
  }
  // Unlike its neighbours this has no empty check: the user path follows the save path, so it must
  // be set after the save path has its default. AddSearchFolders then skips the repeated value.
  fs_userpath.SetString(fs_savepath.GetString());
  if (!fs_cdpath.GetString()[0]) {
    fs_cdpath.SetString(Sys_DefaultCDPath());
  }
  // The default is the save path, which is why this too comes after the save path is settled.
  if (!fs_devpath.GetString()[0]) {
    fs_devpath.SetString(fs_savepath.GetString());
  }
  // the writable folders exist from the start: the pid lock and the logs go there first
  if (const char* failure = MakeWritableFolder(fs_savepath.GetString())) {
    // the reason first: a path near the system's limit does not fit in a printed line
    common->FatalError("The save path can't be created or written: %s. Set fs_savepath to a folder this user can "
                       "write; it is %s",
                       failure, fs_savepath.GetString());
  }
  BuildSearchList();
  // No buffer is passed because only the result matters: a negative length means that the search
  // list just built does not lead to the marker.
  if (ReadFile("fs.chk", nullptr, nullptr, true) < 0) {
    common->Printf("fs_basepath = %s\n", fs_basepath.GetString());
    common->Printf("fs_savepath = %s\n", fs_savepath.GetString());
    common->Printf("fs_userpath = %s\n", fs_userpath.GetString());
    common->Printf("fs_cdpath = %s\n", fs_cdpath.GetString());
    common->Printf("fs_devpath = %s\n", fs_devpath.GetString());
    MissingMarker();
  }
  if (fs_copyfiles.GetInteger() != 0) {
    // The file's contents are not used; the open itself is what is wanted when copying is on.
    CloseFile(OpenFileRead("fs.chk", SEARCH_FOLDERS | SEARCH_PACKS, nullptr, true));
  }
  StartBackgroundDownloadThread();
}

// The folder settings are kept as they are and the save folder is not made again. Shutdown is told
// that this is a reload, so the restart checksums survive it for BuildSearchList to use up.
void kyFileSystemLocal::Restart() {
  Shutdown(true);
  BuildSearchList();
  if (ReadFile("fs.chk", nullptr, nullptr, true) < 0) {
    MissingMarker();
  }
  StartBackgroundDownloadThread();
}

// Builds the list in stages: all folders and packs go on, addons nobody asked for come off, a
// server's pure list is applied, and what remains is indexed. It expects both lists to be empty,
// as Shutdown leaves them. If the pure list cannot be applied, it clears the state and calls
// itself once more.
void kyFileSystemLocal::BuildSearchList() {
  if (!startupFlag) {
    common->Printf("------ Initializing File System ------\n");
    if (restartChecksums.Num()) {
      common->Printf("restarting in pure mode with %d pak files\n", restartChecksums.Num());
    }
    if (addonRestartChecksums.Num()) {
      common->Printf("restarting filesystem with %d addon pak file(s) to include\n", addonRestartChecksums.Num());
    }
  }
  AddSearchFolders("base");

  // Addon packs stay on the search list only when every addon is searched or a restart asked
  // for them; the others wait on the addon list.
  for (searchListNode_t* node = searchList; node; node = node->next) {
    if (!node->pack || !node->pack->isAddon) {
      continue;
    }
    if (fs_searchAddons.GetBool()) {
      node->pack->addonSearched = true;
      continue;
    }
    // Checksums are unsigned in the pack but kept as int in the list. The cast keeps the bits, so
    // 0x80000000 is negative on both sides and still matches.
    int index = addonRestartChecksums.FindIndex(static_cast<int>(node->pack->checksum));
    if (index >= 0) {
      node->pack->addonSearched = true;
      // A request is used up by the pack that meets it, so a second pack with the same checksum
      // does not match the same request again.
      addonRestartChecksums.RemoveIndex(index);
      SearchAddonDependencies(node->pack);
    }
  }
  // link is the address of the pointer that leads to the current node, so removing the head needs
  // no special case. After a removal link stays put, because the pointer it names already holds
  // the following node.
  for (searchListNode_t** link = &searchList; *link;) {
    searchListNode_t* node = *link;
    if (!node->pack || !node->pack->isAddon) {
      link = &node->next;
      continue;
    }
    if (node->pack->addonSearched) {
      common->Printf("Addon pk4 %s with checksum 0x%x is on the search list\n", node->pack->osPath.c_str(),
                     node->pack->checksum);
      link = &node->next;
      continue;
    }
    *link = node->next;
    // The node's next pointer can be reused only because the search list has already stepped past
    // it. Adding at the front reverses the order: addons met as A, B end up as B, A on the addon
    // list.
    node->next = addonList;
    addonList = node;
    common->Printf("Addon pk4 %s with checksum 0x%x is on addon list\n", node->pack->osPath.c_str(),
                   node->pack->checksum);
  }
  addonRestartChecksums.Clear();

  // A server's pure list from before the restart orders the packs and becomes the pure list.
  if (restartChecksums.Num()) {
    if (!ApplyRestartChecksums()) {
      // Not fatal: the client starts over without the server's restrictions and leaves it.
      common->Warning("Failed to restart with pure mode restrictions for server connect");
      // Clearing the checksums is what ends the recursion: the nested call finds none and does not
      // come back to this branch. The addon requests are gone by now as well, so in the second
      // build addons are searched only if fs_searchAddons is on.
      restartChecksums.Clear();
      restartGameCodePak = 0;
      pureList.Clear();
      ClearDirCache();
      // The lists must be empty before the rebuild. AddSearchFolder returns early for a folder
      // that is still listed, so its packs would not be loaded again. The pure list was cleared
      // first because it points at the packs freed here.
      FreeSearchList(searchList);
      FreeSearchList(addonList);
      BuildSearchList();
      // The command is queued, so it runs after this rebuild has finished rather than in the
      // middle of it.
      cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "disconnect\n");
      // The nested call has already indexed the packs and registered the commands.
      return;
    }
    restartGameCodePak = 0;
  }
  // This waits until addons are off the list and the pure order is applied. The index chains packs
  // holding the same name in the order they were added, so an earlier call would freeze the wrong
  // precedence.
  RebuildPackIndex();

  // A rebuild can run while the commands are still registered, so the old ones go first.
  for (const char* name : COMMANDS) {
    cmdSystem->RemoveCommand(name);
  }
  cmdSystem->AddCommand("dir", Cmd_Dir, 2, "lists a folder", DirCompletion);
  cmdSystem->AddCommand("dirtree", Cmd_DirTree, 2, "lists a folder with subfolders");
  cmdSystem->AddCommand("path", Cmd_Path, 2, "lists search paths");
  cmdSystem->AddCommand("touchFile", Cmd_TouchFile, 2, "touches a file");
  cmdSystem->AddCommand("touchFileList", Cmd_TouchFileList, 2, "touches a list of files");
  cmdSystem->AddCommand("reportPakChecksums", Cmd_ReportPakChecksums, 2, "reports a set of MD5 hashes for pak files");

  if (!startupFlag) {
    Path();
    common->Printf("file system initialized.\n");
    common->Printf("--------------------------------------\n");
  }
}

// The index stores pointers to packs and to their entries and owns neither. It has to be rebuilt
// when the list is reordered and cleared before packs are freed.
void kyFileSystemLocal::RebuildPackIndex() {
  packIndex.Clear();
  for (searchListNode_t* node = searchList; node; node = node->next) {
    if (node->pack) {
      packIndex.Add(node->pack);
    }
  }
}

// AddSearchFolder puts each folder at the head, so the last one added is searched first. With an
// empty fs_cdpath, fs_basepath "/opt/g" and the other three "/home/u", the list becomes "/home/u"
// with its packs, then "/opt/g" with its packs. Reordering this array changes which copy of a file
// wins.
void kyFileSystemLocal::AddSearchFolders(const char* gameDir) {
  kyStrList added;
  for (kyCVar* path : {&fs_cdpath, &fs_basepath, &fs_devpath, &fs_savepath, &fs_userpath}) {
    const char* value = path->GetString();
    // Empty settings are skipped, and so are repeated values, which are normal here because the
    // dev path defaults to the save path.
    if (!value[0] || added.FindIndex(kyStr(value)) >= 0) {
      continue;
    }
    added.Append(value);
    AddSearchFolder(value, gameDir);
  }
}

// Puts one folder at the head of the list with its packs directly behind it. A folder already
// listed with the same game folder is left alone.
void kyFileSystemLocal::AddSearchFolder(const char* path, const char* gameDir) {
  for (searchListNode_t* node = searchList; node; node = node->next) {
    if (node->dir && node->dir->path == path && node->dir->gamedir == gameDir) {
      return;
    }
  }
  gameFolder = gameDir;
  searchListNode_t* folderNode = new searchListNode_t;
  folderNode->dir = new searchFolder_t;
  folderNode->dir->path = path;
  folderNode->dir->gamedir = gameDir;
  folderNode->next = searchList;
  searchList = folderNode;

  kyStr folder = BuildOSPath(path, gameDir, "");
  // Joining an empty name leaves a separator at the end of the path; the cut removes it before the
  // folder is listed.
  folder.CapLength(folder.Length() - 1);
  kyStrList packs;
  // A folder without packs, or one that cannot be listed, keeps its place on the search list for
  // loose files.
  if (ListSystemFolder(folder.c_str(), ".pk4", packs) <= 0) {
    return;
  }
  // The order decides which pack wins. Each pack is inserted right behind the folder node, which
  // reverses the sorted names: pak000.pk4 and pak001.pk4 end up as folder, pak001.pk4, pak000.pk4,
  // so the later name is searched first.
  packs.SortNoCase();
  // A pack in a writable folder may be a broken download: it is skipped, not fatal.
  bool writable = kyStr::Compare(path, fs_savepath.GetString()) == 0 || kyStr::Compare(path, fs_userpath.GetString()) == 0;
  for (int i = 0; i < packs.Num(); i++) {
    kyStr packPath = BuildOSPath(path, gameDir, packs[i].c_str());
    pakFile_t* pack = LoadPack(packPath.c_str());
    if (!pack) {
      if (writable) {
        common->Warning("Skipping corrupted pak file: %s", packPath.c_str());
        continue;
      }
      common->FatalError("Corrupted pak file: %s - cannot continue", packPath.c_str());
    }
    searchListNode_t* node = new searchListNode_t;
    node->pack = pack;
    node->next = folderNode->next;
    folderNode->next = node;
    if (!startupFlag) {
      common->Printf("Loaded pk4 %s with checksum 0x%x\n", pack->osPath.c_str(), pack->checksum);
    }
  }
}

// A node holds either a folder or a pack and the other pointer is null, which both deletes accept.
// The list is taken by reference so that the caller's pointer ends up null. The packs are
// destroyed here, so no other pointer to them may be used afterwards.
void kyFileSystemLocal::FreeSearchList(searchListNode_t*& list) {
  while (list) {
    searchListNode_t* next = list->next;
    FreePackFile(list->pack);
    delete list->dir;
    delete list;
    list = next;
  }
}

// The download thread is stopped before anything it might share is taken down. The pure list and
// the pack index point into the packs, so they are emptied before the lists are freed.
void kyFileSystemLocal::Shutdown(bool reloading) {
  StopBackgroundDownloadThread();
  gameFolder.Clear();
  pureList.Clear();
  // On a reload these values are the request that the next BuildSearchList carries out; on a real
  // shutdown they are dropped.
  if (!reloading) {
    restartChecksums.Clear();
    addonRestartChecksums.Clear();
    restartGameCodePak = 0;
  }
  gameModuleChecksum = 0;
  gameCodePak = 0;
  compatibleGameCodePak = 0;
  // the table names packs of this search list only
  for (unsigned int& entry : gameCodePaksByOS) {
    entry = 0;
  }
  loadedFromDirectory = false;
  ClearDirCache();
  packIndex.Clear();
  FreeSearchList(searchList);
  FreeSearchList(addonList);
  // The command system may not exist at this point, so it is tested before the commands are
  // removed.
  if (cmdSystem) {
    for (const char* name : COMMANDS) {
      cmdSystem->RemoveCommand(name);
    }
  }
}

void kyFileSystemLocal::Path() {
  common->Printf("Current search path:\n");
  bool developer = cvarSystem->GetCVarBool("developer");
  for (const searchListNode_t* node = searchList; node; node = node->next) {
    // A node without a folder is a pack, so the branches below can use node->pack without testing
    // it.
    if (node->dir) {
      common->Printf("%s/%s\n", node->dir->path.c_str(), node->dir->gamedir.c_str());
    } else if (developer) {
      common->Printf("%s (%i files - 0x%x %s%s", node->pack->osPath.c_str(), node->pack->fileCount,
                     node->pack->checksum, node->pack->referenced ? "referenced" : "not referenced",
                     node->pack->isAddon ? " - addon)\n" : ")\n");
    } else {
      common->Printf("%s (%i files)\n", node->pack->osPath.c_str(), node->pack->fileCount);
    }
    // An empty pure list means that no restriction is in force, and then nothing is said about it.
    if (node->pack && pureList.Num()) {
      common->Printf(pureList.FindIndex(node->pack) >= 0 ? "    on the pure list\n" : "    not on the pure list\n");
    }
  }
  common->Printf("game DLL: 0x%x in pak: 0x%x\n", gameModuleChecksum, gameCodePak);
  for (int os = 0; os < MAX_GAME_OS; os++) {
    if (gameCodePaksByOS[os]) {
      common->Printf("OS %d - pak 0x%x\n", os, gameCodePaksByOS[os]);
    }
  }
  common->Printf("Addon pk4s:\n");
  // BuildSearchList moves nothing but packs to this list, so there is no folder case here.
  for (const searchListNode_t* node = addonList; node; node = node->next) {
    if (developer) {
      common->Printf("%s (%i files - 0x%x)\n", node->pack->osPath.c_str(), node->pack->fileCount, node->pack->checksum);
    } else {
      common->Printf("%s (%i files)\n", node->pack->osPath.c_str(), node->pack->fileCount);
    }
  }
}

kyFile_InZip* kyFileSystemLocal::OpenPackEntry(pakFile_t* pack, const pakFileEntry_t* entry, const char* relativePath) {
  return kyFile_InZip::Open(pack, entry, relativePath);
}

// The leading :: is needed: without it the name means this member, which would call itself without
// end. The hash stops at the first dot, so "a.b" and "A.cfg" share a value: 97 * 119 = 11543, and
// 11543 & 1023 = 279.
int kyFileSystemLocal::PackNameHash(const char* relativePath) { return ::PackNameHash(relativePath); }

// The result is 0 for equal and 1 for different, with no order, so it cannot serve as a sort
// comparison. Case is ignored and "\" and ":" count as "/", so "Maps\A" equals "maps/a".
int kyFileSystemLocal::FilenameCompare(const char* a, const char* b) const { return FS_FilenameCompare(a, b); }

// The search list is looked through first, so a pack in use is preferred to an addon with the same
// checksum. When addons are not wanted the second list is null and its loop does not run.
pakFile_t* kyFileSystemLocal::FindPackByChecksum(unsigned int checksum, bool searchAddons) {
  for (searchListNode_t* list : {searchList, searchAddons ? addonList : nullptr}) {
    for (searchListNode_t* node = list; node; node = node->next) {
      if (node->pack && node->pack->checksum == checksum) {
        return node->pack;
      }
    }
  }
  return nullptr;
}

// Loads one more pack into the running search list without a rebuild. Returns its checksum, or 0
// when the path is refused or the pack cannot be loaded.
int kyFileSystemLocal::AddPackFile(const char* relativePath) {
  CheckInitialized();
  if (!IsSafeRelativePath(relativePath)) {
    common->Warning("AddPackFile %s failed", relativePath ? relativePath : "");
    return 0;
  }
  // The path is joined straight to the save path with no game folder in between, so the caller has
  // to include it, as in "base/new.pk4".
  kyStr path = fs_savepath.GetString();
  path.AppendPath(relativePath);
  pakFile_t* pack = LoadPack(path.c_str());
  if (!pack) {
    common->Warning("AddPackFile %s failed", relativePath);
    return 0;
  }
  pack->newlyDownloaded = true;
  // The pack goes to the very end, so files that are already found keep coming from where they
  // did. The walk stops at the null pointer to fill in, which works for an empty list too.
  searchListNode_t** link = &searchList;
  while (*link) {
    link = &(*link)->next;
  }
  *link = new searchListNode_t;
  (*link)->pack = pack;
  // The index also chains later additions last, so adding the pack here keeps it in step with the
  // list and no rebuild is needed.
  packIndex.Add(pack);
  common->Printf("Appended pk4 %s with checksum 0x%x\n", pack->osPath.c_str(), pack->checksum);
  // A checksum above 0x7fffffff comes back negative, so a caller has to compare with 0 rather than
  // test the sign.
  return static_cast<int>(pack->checksum);
}

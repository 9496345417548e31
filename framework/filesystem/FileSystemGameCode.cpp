// Game-code packs and finding the game module: "binary.conf", the game-code packs per operating
// system, and FindDLL, which extracts a module from an installed pack into the save path.
#include <cstdio>
#include <cstring>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CmdSystem.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/Pack.h"
#include "framework/filesystem/PackDescription.h"

extern kyCVar fs_debug;
extern kyCVar fs_basepath;
extern kyCVar fs_savepath;
extern kyCVar fs_userpath;

namespace {

// True when path lies below the folder (at a component boundary).
bool IsBelow(const char* path, const char* folder) {
  size_t n = std::strlen(folder);
  while (n > 1 && folder[n - 1] == '/') {
    n--;
  }
  return n > 0 && std::strncmp(path, folder, n) == 0 && path[n] == '/';
}

}  // namespace

bool kyFileSystemLocal::IsWritableFolder(const char* path) const {
  for (const char* writable : {fs_savepath.GetString(), fs_userpath.GetString()}) {
    if (writable[0] && (kyStr::Compare(path, writable) == 0 || IsBelow(path, writable))) {
      return true;
    }
  }
  return false;
}

bool kyFileSystemLocal::IsInstalledPack(const pakFile_t* pack) const {
  // a download lands in the save path; what lies there was not installed with the game
  const char* path = pack->osPath.c_str();
  return !pack->newlyDownloaded && !IsWritableFolder(path) && IsBelow(path, fs_basepath.GetString());
}

kyFile* kyFileSystemLocal::OpenModuleFile(const char* OSPath) {
  FILE* stream = OpenSystemFile(OSPath, "rb");
  return stream ? NewPermanentFile(stream, OSPath, OSPath, FS_READ) : nullptr;
}

int kyFileSystemLocal::ExamineGameCode(pakFile_t* pack) {
  if (!pack->Find("binary.conf")) {
    pack->gameCodeStatus = 2;
  } else if (!IsInstalledPack(pack)) {
    if (pack->gameCodeStatus != 2) {
      common->Warning("game code in '%s' is ignored: the pack is not installed under fs_basepath", pack->osPath.c_str());
    }
    pack->gameCodeStatus = 2;
  } else {
    pack->gameCodeStatus = 1;
  }
  return pack->gameCodeStatus;
}

bool kyFileSystemLocal::UpdateGamePakChecksums() {
  bool debug = fs_debug.GetInteger() != 0;
  for (unsigned int& entry : gameCodePaksByOS) {
    entry = 0;
  }
  for (searchListNode_t* node = searchList; node; node = node->next) {
    pakFile_t* pack = node->pack;
    if (!pack || ExamineGameCode(pack) != 1) {
      continue;
    }
    const pakFileEntry_t* entry = pack->Find("binary.conf");
    kyFile_InZip* file = OpenPackEntry(pack, entry, "binary.conf");
    if (!file) {
      continue;
    }
    std::string text;
    int mask = ReadWhole(file, 1024 * 1024, text)
                   ? ParseBinaryConf(text.c_str(), static_cast<int>(text.size()), file->GetFullPath())
                   : 0;
    for (int os = 0; os < MAX_GAME_OS; os++) {
      if ((mask & (1 << os)) && gameCodePaksByOS[os] == 0) {
        if (debug) {
          common->Printf("Adding game pak checksum for OS %d: %s 0x%x\n", os, file->GetFullPath(), pack->checksum);
        }
        gameCodePaksByOS[os] = pack->checksum;
      }
    }
    delete file;
  }
  if (gameCodePaksByOS[LOCAL_OS] == 0) {
    common->Warning("No game code pak reference found for the local OS");
    return false;
  }
  if (!cvarSystem->GetCVarBool("net_serverAllowServerMod") && gameCodePak != gameCodePaksByOS[LOCAL_OS]) {
    common->Warning("The current game code doesn't match pak files (net_serverAllowServerMod is off)");
    return false;
  }
  return true;
}

int kyFileSystemLocal::GetOSMask() {
  int mask = 0;
  for (int os = 0; os < MAX_GAME_OS; os++) {
    if (gameCodePaksByOS[os]) {
      mask |= 1 << os;
    }
  }
  return mask ? mask : -1;
}

kyFile* kyFileSystemLocal::ExtractModule(kyFile* source, const char* fileName) {
  kyStr target = RelativePathToOSPath(fileName, "fs_savepath");
  // written beside and renamed over the old copy, which a running process may still have mapped
  kyStr temporary = target + ".tmp";
  bool copied = CopyFile(source, temporary.c_str()) == 1;
  delete source;
  if (!copied || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    common->Error("DLL extraction to fs_savepath failed");
  }
  kyFile* extracted = OpenModuleFile(target.c_str());
  if (!extracted) {
    common->Error("DLL extraction to fs_savepath failed");
  }
  return extracted;
}

void kyFileSystemLocal::FindDLL(const char* name, char dllPath[256], bool updateChecksums, bool honourPure) {
  dllPath[0] = '\0';
  char fileName[256];
  if (sys->DLL_GetFileName(name, fileName, sizeof(fileName)) < 0) {
    return;
  }
  kyFile* found = nullptr;
  bool pure = honourPure && pureList.Num() > 0;
  if (pure) {
    pakFile_t* pack = FindPackByChecksum(gameCodePak);
    if (!pack) {
      common->Warning("FindDLL in pure mode: game pak not found ( 0x%x )", gameCodePak);
    } else if (!IsInstalledPack(pack)) {
      // A pure server cannot make this client run code it did not install: leave the server
      // and go on with the game code found without it.
      common->Printf("The pure server's game code pak '%s' ( 0x%x ) is not installed under fs_basepath\n",
                     pack->osPath.c_str(), gameCodePak);
      ClearPureChecksums();
      cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "disconnect\n");
      pure = false;
    } else if (const pakFileEntry_t* entry = pack->Find(fileName)) {
      kyFile_InZip* file = OpenPackEntry(pack, entry, fileName);
      if (file) {
        common->Printf("found DLL in game pak file: %s\n", pack->osPath.c_str());
        found = ExtractModule(file, fileName);
        gameModuleChecksum = GetFileChecksum(found);
        updateChecksums = false;
      }
    }
  }
  if (!pure) {
    kyStr exeFolder = Sys_EXEPath();
    exeFolder.StripFilename();
    for (const char* folder : {exeFolder.c_str(), fs_basepath.GetString()}) {
      kyStr path = folder;
      path.AppendPath(fileName);
      if (folder[0] && (found = OpenModuleFile(path.c_str())) != nullptr) {
        break;
      }
    }
  }
  if (!IsInitialized()) {
    // without a search list (a loader that runs before the file system) only those two places
    updateChecksums = false;
  } else if (!pure && !found) {
    // only packs installed under fs_basepath count as game-code packs here
    pakFile_t* pack = nullptr;
    kyFile* file = OpenFileRead(fileName, SEARCH_PACKS | SEARCH_NO_REFERENCE | SEARCH_GAME_CODE_PACKS, &pack);
    if (file) {
      common->Printf("found DLL in pak file: %s\n", file->GetFullPath());
      found = ExtractModule(file, fileName);
      if (updateChecksums) {
        gameModuleChecksum = GetFileChecksum(found);
        gameCodePak = pack->checksum;
        updateChecksums = false;
      }
    }
  }
  if (IsInitialized() && !pure && !found) {
    // A module lying loose in the save or user path is never loaded: only what was installed,
    // or what was just extracted from an installed pack, runs.
    for (searchListNode_t* node = searchList; node && !found; node = node->next) {
      if (node->dir && !IsWritableFolder(node->dir->path.c_str())) {
        found = OpenModuleFile(BuildOSPath(node->dir->path.c_str(), node->dir->gamedir.c_str(), fileName).c_str());
      }
    }
    if (found && updateChecksums) {
      gameModuleChecksum = GetFileChecksum(found);
      pakFile_t* pack = FindPackByFileChecksum(fileName, gameModuleChecksum, false);
      gameCodePak = pack ? pack->checksum : 0;
      updateChecksums = false;
    }
  }
  if (updateChecksums) {
    gameModuleChecksum = found ? GetFileChecksum(found) : 0;
    gameCodePak = 0;
    compatibleGameCodePak = 0;
  }
  if (!found) {
    return;
  }
  const char* path = found->GetFullPath();
  if (std::strlen(path) < 256) {
    std::memcpy(dllPath, path, std::strlen(path) + 1);
  } else {
    // a cut path would name another file
    common->Warning("FindDLL: the path of '%s' is longer than 255 characters", fileName);
  }
  delete found;
}

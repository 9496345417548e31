// Pure lists: which packs a pure server lists, how a client adopts a server's list, and the
// restart checksums that carry a server's list across a file-system restart.
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CmdSystem.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/Pack.h"

// Keeps the pure list, an ordered set of packs that pack reads are limited to while it is not
// empty. On the server side each pack is classed once by its contents, and the packs that matter
// are collected in search order and handed out as checksums ending with 0. On the client side the
// received checksums are walked against the local list, and the reply says whether play can go on,
// packs are missing, a restart is needed or the game code cannot be used. For a restart, the
// wanted checksums are stored first and later consumed while the new search list is reordered to
// match them. The pure list, the search list and the game code checksums are shared by all these
// steps, so their order matters.
extern kyCVar fs_debug;

namespace {

// Pack entries every client may differ in: folder entries and localized media.
struct pakExclusion_t {
  const char* folder;  // null: the extension alone decides
  const char* extension;
};

// A rule applies when the extension matches and, if a folder is given, the name also begins with
// it. The two rules without a folder catch names that end in a separator, which are folder
// entries.
const pakExclusion_t PURE_EXCLUSIONS[] = {
    {nullptr, "/"},
    {nullptr, "\\"},
    {"localization", ".lang"},
    {"localization", ".ogg"},
    {"generated/ogg/localization", ".ogg"},
    {"localization", ".wav"},
    {"localization", ".font"},
    {"localization", ".cfg"},
};

// Game-code packs of other releases that this build runs as its own; ends with 0.
const unsigned int COMPATIBLE_GAME_CODE_PAKS[] = {0};

// The comparison is strictly greater, so a name that consists of the ending alone does not match:
// ".ogg" is not excluded, "a.ogg" can be.
bool EndsWithNoCase(const char* name, int length, const char* ending) {
  int n = static_cast<int>(std::strlen(ending));
  return length > n && kyStr::CompareNoCase(name + length - n, ending) == 0;
}

// For example "localization/a.ogg" fails the two separator rules and the ".lang" rule, then passes
// the ".ogg" rule with its folder, while "sound/a.ogg" matches that extension but no folder and
// stays a pure candidate.
bool IsExcluded(const char* name) {
  int length = static_cast<int>(std::strlen(name));
  for (const pakExclusion_t& rule : PURE_EXCLUSIONS) {
    if (!EndsWithNoCase(name, length, rule.extension)) {
      continue;
    }
    if (!rule.folder) {
      return true;
    }
    int folderLength = static_cast<int>(std::strlen(rule.folder));
    if (length > folderLength && kyStr::ComparePathN(name, rule.folder, folderLength) == 0) {
      return true;
    }
  }
  return false;
}

kyStr ChecksumText(const kyList<pakFile_t*>& packs) {
  kyStr text;
  // Eight hex digits, a space and the terminator take 10 bytes, so a 32-bit checksum fits. The
  // trailing space is why the log line closes its bracket directly after the text.
  char one[16];
  for (int i = 0; i < packs.Num(); i++) {
    std::snprintf(one, sizeof(one), "%x ", packs[i]->checksum);
    text += one;
  }
  return text;
}

}  // namespace

// The class is worked out on the first call and kept in the pack, so later calls cost no scan. One
// readable entry outside the exclusions is enough to make the pack count; a pack with no readable
// entries at all ends up exempt.
int kyFileSystemLocal::GetPackStatus(pakFile_t* pack) {
  if (pack->pureStatus != PURE_UNCHECKED) {
    return pack->pureStatus;
  }
  bool allExcluded = true;
  for (const pakFileEntry_t& entry : pack->entries) {
    // an entry nobody can read says nothing about the pack
    if (entry.readable && !IsExcluded(entry.name.c_str())) {
      common->DPrintf("pak '%s' candidate for pure: '%s'\n", pack->osPath.c_str(), entry.name.c_str());
      allExcluded = false;
      break;
    }
  }
  if (allExcluded) {
    pack->pureStatus = PURE_EXEMPT;
  } else {
    // A base pack is listed whether or not anything was read from it; any other pack must first be
    // marked as referenced, which OpenFileRead does.
    pack->pureStatus = IsBasePackName(pack->osPath.c_str()) ? PURE_MANDATORY : PURE_IF_REFERENCED;
  }
  return pack->pureStatus;
}

// An empty list means no pure restriction, so every pack passes. Otherwise exempt packs pass
// without being listed, and the rest must be in the list as the very same pack object.
bool kyFileSystemLocal::PureListAllows(pakFile_t* pack) {
  return pureList.Num() == 0 || GetPackStatus(pack) == PURE_EXEMPT || pureList.FindIndex(pack) >= 0;
}

// Rebuilds the list from scratch in search order, which is the order clients are later compared
// against. The result depends on which packs have been referenced so far, so a call made before
// the data is loaded can give a shorter list.
void kyFileSystemLocal::UpdatePureServerChecksums() {
  pureList.Clear();
  for (searchListNode_t* node = searchList; node; node = node->next) {
    if (!node->pack) {
      continue;
    }
    int status = GetPackStatus(node->pack);
    if (status == PURE_EXEMPT || (status == PURE_IF_REFERENCED && !node->pack->referenced)) {
      continue;
    }
    // One place stays free because the checksum arrays hold MAX_PURE_PAKS values including the
    // closing 0.
    if (pureList.Num() >= MAX_PURE_PAKS - 1) {
      common->FatalError("MAX_PURE_PAKS ( %d ) exceeded\n", MAX_PURE_PAKS);
    }
    pureList.Append(node->pack);
  }
  if (fs_debug.GetInteger()) {
    common->Printf("set pure list - %d paks ( %s)\n", pureList.Num(), ChecksumText(pureList).c_str());
  }
}

void kyFileSystemLocal::GetPureServerChecksums(int checksums[MAX_PURE_PAKS], int osNumber, int* gameCode) {
  int n = 0;
  for (; n < pureList.Num() && n < MAX_PURE_PAKS - 1; n++) {
    checksums[n] = static_cast<int>(pureList[n]->checksum);
  }
  // The loop stops at MAX_PURE_PAKS - 1 at the latest, so the closing 0 has a place even for a
  // full list.
  checksums[n] = 0;
  if (!gameCode) {
    return;
  }
  // A compatible checksum taken over from a server wins over the per-system one, and an osNumber
  // out of range, such as -1, selects this build's own game code pack.
  if (compatibleGameCodePak) {
    *gameCode = static_cast<int>(compatibleGameCodePak);
  } else if (osNumber >= 0 && osNumber < MAX_GAME_OS) {
    *gameCode = static_cast<int>(gameCodePaksByOS[osNumber]);
  } else {
    *gameCode = static_cast<int>(gameCodePak);
  }
}

// Lifts the restriction on packs and loose files only; the game code checksums and the
// loadedFromDirectory mark stay as they were.
void kyFileSystemLocal::ClearPureChecksums() {
  common->DPrintf("Cleared pure server lock\n");
  pureList.Clear();
}

int kyFileSystemLocal::SetPureServerChecksums(const int checksums[MAX_PURE_PAKS], int serverGameCodePak,
                                              int missing[MAX_PURE_PAKS], int* missingGameCodePak,
                                              const char* serverName) {
  bool debug = fs_debug.GetInteger() != 0;
  char moduleName[256] = {};
  sys->DLL_GetFileName("game", moduleName, sizeof(moduleName));
  missing[0] = 0;
  *missingGameCodePak = 0;
  // An empty list from the server means it is not pure, so the lock is dropped and nothing else is
  // compared, not even the game code checksum.
  if (checksums[0] == 0) {
    ClearPureChecksums();
    return PURE_REPLY_OK;
  }
  // The bound matters as much as the 0: a list without a terminator is cut at MAX_PURE_PAKS - 1
  // entries, which also keeps the writes to missing, closing 0 included, inside its array.
  int count = 0;
  while (count < MAX_PURE_PAKS - 1 && checksums[count]) {
    count++;
  }
  // One pack cannot stand twice in a search order: such a list cannot be honoured, and the
  // client leaves as it does without game code.
  for (int i = 0; i < count; i++) {
    for (int k = i + 1; k < count; k++) {
      if (checksums[i] == checksums[k]) {
        common->Warning("the pure list of server '%s' names pak 0x%x twice", serverName ? serverName : "",
                        static_cast<unsigned int>(checksums[i]));
        return PURE_REPLY_NO_GAME_CODE;
      }
    }
  }
  // With no list yet, the client compares what it would list itself as a server.
  if (pureList.Num() == 0) {
    UpdatePureServerChecksums();
  }
  int j = 0;
  bool success = true;
  bool canPrepend = true;
  int missingCount = 0;
  // i walks the server's list and j the local one. With local A B and server C A B, C is inserted
  // at 0 and j becomes 1, then A and B match and success holds. With server A C instead, A
  // matches, C comes too late to be inserted, and B is left over, so a restart is needed.
  for (int i = 0; i < count;) {
    unsigned int checksum = static_cast<unsigned int>(checksums[i]);
    if (j < pureList.Num() && pureList[j]->checksum == checksum) {
      i++;
      j++;
      // Packs can only be put in front. After the first match, an insertion would claim a search
      // order that the search list does not have.
      canPrepend = false;
      continue;
    }
    pakFile_t* pack = FindPackByChecksum(checksum, true);
    if (!pack) {
      missing[missingCount++] = static_cast<int>(checksum);
      missing[missingCount] = 0;
      if (debug) {
        common->Printf("checksum not found - 0x%x\n", checksum);
      }
      i++;
      success = false;
      continue;
    }
    // The pack is on disk but not in the running search list, so the list can be completed only by
    // a restart. The same holds for a new download below.
    if (pack->isAddon && !pack->addonSearched) {
      success = false;
      if (debug) {
        common->Printf("pak %s checksumed 0x%x is on addon list. Restart required.\n", pack->osPath.c_str(), checksum);
      }
    }
    if (pack->newlyDownloaded) {
      success = false;
      if (debug) {
        common->Printf("pak %s checksumed 0x%x is a newly downloaded file. Restart required.\n", pack->osPath.c_str(),
                       checksum);
      }
    }
    if (canPrepend) {
      if (debug) {
        common->Printf("prepend pak %s checksumed 0x%x at index %d\n", pack->osPath.c_str(), checksum, j);
      }
      pureList.Insert(pack, j < pureList.Num() ? j : pureList.Num());
      i++;
      j++;
      continue;
    }
    if (debug) {
      int at = pureList.FindIndex(pack);
      if (at >= 0) {
        common->Printf(
            "pak %s checksumed 0x%x is in the pure list at wrong index. Current index is %d, found at %d\n",
            pack->osPath.c_str(), checksum, j, at);
      } else {
        common->Printf("pak %s checksumed 0x%x can't be added to pure list because of search order\n",
                       pack->osPath.c_str(), checksum);
      }
    }
    i++;
    success = false;
  }
  // Local packs beyond the server's list would still be readable here, so they also call for a
  // restart.
  for (int k = j; k < pureList.Num(); k++) {
    success = false;
    if (debug) {
      common->Printf("pak %s checksummed 0x%x is an extra reference at the end of local pure list\n",
                     pureList[k]->osPath.c_str(), pureList[k]->checksum);
    }
  }
  if (serverGameCodePak == 0) {
    return PURE_REPLY_NO_GAME_CODE;
  }
  // Forgets the choice made for an earlier server, which GetPureServerChecksums would otherwise go
  // on reporting.
  compatibleGameCodePak = 0;
  unsigned int serverCode = static_cast<unsigned int>(serverGameCodePak);
  if (serverCode != gameCodePak) {
    bool compatible = false;
    // The walk ends at the closing 0, so while the table holds nothing else every differing
    // checksum takes the pack lookup below.
    for (const unsigned int* c = COMPATIBLE_GAME_CODE_PAKS; *c; c++) {
      compatible = compatible || *c == serverCode;
    }
    if (compatible) {
      common->DPrintf("server '%s' requires a different but compatible gamepak checksum: 0x%x\n",
                      serverName ? serverName : "", serverCode);
      compatibleGameCodePak = serverCode;
    } else {
      pakFile_t* pack = FindPackByChecksum(serverCode);
      if (!pack) {
        if (debug) {
          common->Printf("missing the game code pak ( 0x%x )\n", serverCode);
        }
        *missingGameCodePak = serverGameCodePak;
        return PURE_REPLY_MISSING;
      }
      // Missing packs are reported before any decision on the game code, so gameCodePak does not
      // change while the client still lacks data.
      if (missingCount > 0) {
        return PURE_REPLY_MISSING;
      }
      if (debug) {
        common->Printf("server's game code pak candidate is '%s' ( 0x%x )\n", pack->osPath.c_str(), serverCode);
      }
      // a pure server cannot make a client run native code it has not installed itself
      if (!IsInstalledPack(pack)) {
        common->Warning("server '%s' names game code in pak '%s' ( 0x%x ), which is not installed under fs_basepath",
                        serverName ? serverName : "", pack->osPath.c_str(), serverCode);
        return PURE_REPLY_NO_GAME_CODE;
      }
      if (pack->Find(moduleName)) {
        // Stored before the restart reply, so the adopted checksum is already the current one when
        // the caller acts on it.
        gameCodePak = serverCode;
        return PURE_REPLY_RESTART;
      }
      common->Warning("media is misconfigured. server claims pak '%s' ( 0x%x ) has media for us, but '%s' is not found",
                      pack->osPath.c_str(), serverCode, moduleName);
      return PURE_REPLY_NO_GAME_CODE;
    }
  }
  if (missingCount > 0) {
    return PURE_REPLY_MISSING;
  }
  // Data already read from loose files cannot be taken back, so even a list that matches
  // completely needs a restart.
  if (loadedFromDirectory) {
    if (debug) {
      common->Printf("SetPureServerChecksums: there are files loaded from dir\n");
    }
    return PURE_REPLY_RESTART;
  }
  return success ? PURE_REPLY_OK : PURE_REPLY_RESTART;
}

// Stores the list for ApplyRestartChecksums. Each checksum must belong to a pack that is already
// known; a missing one is fatal, so packs reported missing have to be obtained first.
void kyFileSystemLocal::SetRestartChecksums(const int checksums[MAX_PURE_PAKS], int gameCode) {
  restartChecksums.Clear();
  for (int i = 0; i < MAX_PURE_PAKS - 1 && checksums[i]; i++) {
    unsigned int checksum = static_cast<unsigned int>(checksums[i]);
    pakFile_t* pack = FindPackByChecksum(checksum, true);
    if (!pack) {
      common->FatalError("SetRestartChecksums failed: no pak for checksum 0x%x\n", checksum);
    }
    // Add-on packs are noted separately and without duplicates, in a list that is not cleared here
    // and so can hold entries from earlier calls.
    if (pack->isAddon && addonRestartChecksums.FindIndex(checksums[i]) < 0) {
      addonRestartChecksums.Append(checksums[i]);
    }
    restartChecksums.Append(checksums[i]);
  }
  restartGameCodePak = static_cast<unsigned int>(gameCode);
}

// Consumes restartChecksums from the front while walking the search list. With packs P1 P2 P3 and
// wanted P2 P1, P1 is moved to the end, P2 matches, P3 is passed over as unlisted, and P1 matches
// last, leaving the order P2 P3 P1. Matches are appended to pureList, which is not cleared here,
// and the reordering stays even when the result is false.
bool kyFileSystemLocal::ApplyRestartChecksums() {
  bool debug = fs_debug.GetInteger() != 0;
  int packs = 0;
  for (searchListNode_t* node = searchList; node; node = node->next) {
    packs += node->pack ? 1 : 0;
  }
  // A pack moved to the end goes round once at most before the next match: more moves than packs
  // mean a checksum that no pack of the rest has, and the walk would never end.
  int movesSinceMatch = 0;
  bool reachedEnd = false;
  // link points at the pointer that leads to the current node, so a node can be unhooked, the head
  // included, without tracking its predecessor.
  for (searchListNode_t** link = &searchList; *link && restartChecksums.Num();) {
    searchListNode_t* node = *link;
    int index = node->pack ? restartChecksums.FindIndex(static_cast<int>(node->pack->checksum)) : -1;
    if (index == 0) {
      pureList.Append(node->pack);
      restartChecksums.RemoveIndex(0);
      movesSinceMatch = 0;
      link = &node->next;
      continue;
    }
    if (index < 0) {
      link = &node->next;
      continue;
    }
    // This pack is wanted, but later than the checksum now due. As the last node it has nothing
    // behind it that could match first, so moving it would not help.
    if (!node->next || movesSinceMatch > packs) {
      if (debug) {
        common->Printf("found pure checksum %x at index %d, but the end of search path is reached\n",
                       node->pack->checksum, index);
      }
      reachedEnd = true;
      break;
    }
    // move the node to the end and go on with the one that took its place
    *link = node->next;
    searchListNode_t* last = *link;
    while (last->next) {
      last = last->next;
    }
    last->next = node;
    node->next = nullptr;
    movesSinceMatch++;
  }
  // The game code checksum is taken over only once every stored checksum has found its pack; on
  // failure the old one stays.
  if (!reachedEnd && restartChecksums.Num() == 0) {
    gameCodePak = restartGameCodePak;
    return true;
  }
  if (debug) {
    kyStr pure;
    char one[32];
    for (int i = 0; i < pureList.Num(); i++) {
      std::snprintf(one, sizeof(one), "%p ", static_cast<void*>(pureList[i]));
      pure += one;
    }
    kyStr left;
    for (int i = 0; i < restartChecksums.Num(); i++) {
      std::snprintf(one, sizeof(one), "%x ", static_cast<unsigned int>(restartChecksums[i]));
      left += one;
    }
    common->Printf("%d pure paks - %s \n", pureList.Num(), pure.c_str());
    common->Printf("%d paks left - %s\n", restartChecksums.Num(), left.c_str());
  }
  return false;
}

// The file-system interface: finds, opens, reads, writes and lists files across the search list of
// folders and packs. Every operation has a default body so small doubles override only what they use.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "corelib/containers/StrList.h"
#include "corelib/text/Str.h"

class kyDict;
class kyFile;
class kyFile_Memory;

// Checksum lists exchanged with the pure-list operations hold at most this many entries, the
// last of them the terminating 0.
constexpr int MAX_PURE_PAKS = 128;

// Replies of SetPureServerChecksums.
enum pureReply_t {
  PURE_REPLY_OK = 0,          // the pure list is in force
  PURE_REPLY_RESTART = 1,     // it can only be honoured after a file-system restart
  PURE_REPLY_MISSING = 2,     // packs are missing (see the missing list)
  PURE_REPLY_NO_GAME_CODE = 3 // no usable game code for this client: disconnect
};

// Kinds and states of a background request.
enum {
  DOWNLOAD_URL = 0,        // any kind other than a file read fetches url
  DOWNLOAD_FILE_READ = 1,
};
enum {
  DOWNLOAD_WAITING = 0,
  DOWNLOAD_TRANSFERRING = 1,
  DOWNLOAD_FINISHED = 2,
  DOWNLOAD_CANCEL_REQUESTED = 3,
  DOWNLOAD_FAILED = 4,
};

// A background request: a block read of an open file into memory, or an HTTP download into a
// file. The caller fills and owns it; it must stay valid until completed is set or
// CancelBackgroundDownload withdrew it. The other result fields may be read once completed is
// seen; state and the byte counts may also be polled while the request runs.
struct downloadRequest_t {
  downloadRequest_t* next = nullptr;  // queue link, the file system's
  int kind = DOWNLOAD_URL;
  // file read: the source; download: the destination (null drops the data)
  kyFile* file = nullptr;
  int32_t offset = 0;  // file read: where the block starts
  int32_t length = 0;  // file read: bytes to read
  void* buffer = nullptr;  // file read: where they go
  kyStr url;
  kyStr credentials;  // "user:password" for the server, empty for none
  kyStr referer;
  char errorText[1024] = {};  // the transfer's error text when it failed
  std::atomic<int32_t> bytesTotal{0};
  std::atomic<int32_t> bytesReceived{0};
  int32_t resultCode = 0;  // the transfer library's result of a failed transfer
  std::atomic<int32_t> state{DOWNLOAD_WAITING};
  kyStr proxy;             // empty: no proxy, not even one from the environment
  kyStr proxyCredentials;  // "user:password" for the proxy
  std::atomic<bool> completed{false};  // set last
};

// One metadata block of ListPakMetaData's result.
struct pakMetaData_t {
  kyDict* dict = nullptr;  // a copy owned by the list
  bool fromAddonList = false;  // from a pack that waits on the addon list
  kyStr pakPath;  // OS path of the pack, empty for a loose "pakmeta.conf"
};

// Names found by a listing; owned by the caller until FreeFileList.
struct fileList_t {
  kyStr basePath;   // the relative folder that was listed
  kyStrList list;   // the names found

  int GetNumFiles() const { return list.Num(); }
  const char* GetFile(int index) const { return list[index].c_str(); }
  const char* GetBasePath() const { return basePath.c_str(); }
};

// Mod folders and their descriptions; entry 0 is the base game.
struct modList_t {
  kyStrList mods;
  kyStrList descriptions;

  int GetNumMods() const { return mods.Num(); }
  const char* GetMod(int index) const { return mods[index].c_str(); }
  const char* GetDescription(int index) const { return descriptions[index].c_str(); }
};

// The slot order of the operations is part of the game-module interface: a module built against it
// calls them by position.
class kyFileSystem {
public:
  virtual ~kyFileSystem() {}
  // Takes the fs_* settings from the command line, builds the search list and requires "fs.chk".
  // The start-up flag silences the informational lines.
  virtual void Init(bool startupFlag) { (void)startupFlag; }
  // Shuts down keeping the restart lists and builds the search list again.
  virtual void Restart() {}
  virtual void Shutdown(bool reloading) { (void)reloading; }
  virtual bool IsInitialized() const { return false; }
  virtual void SetStartupFlags(bool flag) { (void)flag; }
  virtual bool GetStartupFlags() const { return false; }
  virtual bool CopyFilesEnabled() const { return false; }
  // Folders beside "base" holding packs, with their descriptions; free with FreeModList.
  virtual modList_t* ListMods() { return nullptr; }
  // Every metadata block of a type across the packs, later packs replacing earlier blocks of the
  // same name; never null. Free it with FreePakMetaData.
  virtual kyList<pakMetaData_t>* ListPakMetaData(const char* typeName) {
    (void)typeName;
    return new kyList<pakMetaData_t>;
  }
  virtual void FreePakMetaData(kyList<pakMetaData_t>* list) { delete list; }
  virtual void FreeModList(modList_t* list) { (void)list; }
  // The ".dll" tool modules of the tool folders; free with FreeFileList.
  virtual fileList_t* ListToolModules() { return nullptr; }
  // Files of one folder merged over the search list, without duplicates. extensions holds
  // extensions separated by "|", "/" for folders, "" for every file. Names carry relativePath
  // and "/" when fullRelativePath. Free with FreeFileList.
  virtual fileList_t* ListFiles(const char* relativePath, const char* extensions, bool sort = false,
                                bool fullRelativePath = false, const char* gameDir = nullptr) {
    (void)relativePath, (void)extensions, (void)sort, (void)fullRelativePath, (void)gameDir;
    return nullptr;
  }
  // As ListFiles over the whole folder tree; names always carry their folders.
  virtual fileList_t* ListFilesTree(const char* relativePath, const char* extensions, bool sort = false,
                                    const char* gameDir = nullptr) {
    (void)relativePath, (void)extensions, (void)sort, (void)gameDir;
    return nullptr;
  }
  virtual void FreeFileList(fileList_t* list) { (void)list; }
  // The part of an OS path behind its "base" folder component (a following ".pk4" component is
  // skipped too); "" with a warning when there is no such component.
  virtual kyStr OSPathToRelativePath(const char* OSPath) {
    (void)OSPath;
    return kyStr();
  }
  // The OS path of a relative path below the folder named by the base-path cvar (fs_savepath when
  // that cvar is empty) and the current game folder, at its full length.
  virtual kyStr RelativePathToOSPath(const char* relativePath, const char* basePath = "fs_savepath") {
    (void)basePath;
    return relativePath;
  }
  // base "/" game "/" relativePath, at its full length: a path is never cut, since a cut path names
  // another file.
  virtual kyStr BuildOSPath(const char* base, const char* game, const char* relativePath) {
    return kyStr(base) + "/" + game + "/" + relativePath;
  }
  virtual const char* GetBasePath() const { return ""; }
  virtual const char* GetSavePath() const { return ""; }
  virtual const char* GetUserPath() const { return ""; }
  virtual const char* GetGameDir() const { return ""; }
  // Creates the missing folders of an OS path (not its last component).
  virtual void CreateOSPath(const char* OSPath) { (void)OSPath; }
  // True when a pack of the search list holds the path.
  virtual bool FileIsInPAK(const char* relativePath) {
    (void)relativePath;
    return false;
  }
  // Pure lists: checksum arrays end with 0 and have room for MAX_PURE_PAKS entries.
  virtual void UpdatePureServerChecksums() {}
  // Rebuilds the game-code packs per operating system; false when this system has none or the
  // game code in use does not match them.
  virtual bool UpdateGamePakChecksums() { return false; }
  virtual int SetPureServerChecksums(const int checksums[MAX_PURE_PAKS], int serverGameCodePak,
                                     int missing[MAX_PURE_PAKS], int* missingGameCodePak, const char* serverName) {
    (void)checksums, (void)serverGameCodePak, (void)serverName;
    missing[0] = 0;
    *missingGameCodePak = 0;
    return PURE_REPLY_OK;
  }
  virtual void GetPureServerChecksums(int checksums[MAX_PURE_PAKS], int osNumber, int* gameCodePak) {
    (void)osNumber;
    checksums[0] = 0;
    if (gameCodePak) {
      *gameCodePak = 0;
    }
  }
  virtual void SetRestartChecksums(const int checksums[MAX_PURE_PAKS], int gameCodePak) {
    (void)checksums, (void)gameCodePak;
  }
  virtual void ClearPureChecksums() {}
  // Bit n set when a game-code pack serves OS number n; -1 when none does.
  virtual int GetOSMask() { return -1; }
  // True when ReadFile would find the file.
  virtual bool FileExists(const char* relativePath) {
    (void)relativePath;
    return false;
  }
  virtual bool OSFileExists(const char* OSPath) {
    (void)OSPath;
    return false;
  }
  // The file's time stamp, or -1 when it is not found.
  virtual int GetTimestamp(const char* relativePath) {
    (void)relativePath;
    return -1;
  }
  // Reads a whole file into a new buffer with a terminating 0; the length, or -1 when not found.
  // Release the buffer with FreeFile. Without a buffer only the length is asked for.
  virtual int ReadFile(const char* relativePath, void** buffer, unsigned int* timestamp = nullptr,
                       bool reference = true) {
    (void)relativePath, (void)timestamp, (void)reference;
    if (buffer) {
      *buffer = nullptr;
    }
    return -1;
  }
  virtual void FreeFile(void* buffer) { (void)buffer; }
  // Writes the whole file below the folder named by the base-path variable, through a temporary
  // file renamed over the old one, so a failed write (a full disk) leaves the old file as it was.
  // The bytes written, or -1.
  virtual int WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath = "fs_savepath") {
    (void)relativePath, (void)buffer, (void)size, (void)basePath;
    return -1;
  }
  // Deletes the file from the dev path (when set), the save path and the user path.
  virtual void RemoveFile(const char* relativePath) { (void)relativePath; }
  // Opens a relative path for reading through the search list; null when not found (no message).
  // The caller closes the file with CloseFile.
  virtual kyFile* OpenFileReadDefault(const char* relativePath, bool allowCopyFiles = true, const char* gamedir = nullptr,
                                      bool reference = true) {
    (void)relativePath, (void)allowCopyFiles, (void)gamedir, (void)reference;
    return nullptr;
  }
  // Creates (truncates) a file below the folder named by the base-path variable, making folders as
  // needed; null when it cannot be created. Close it with CloseFile.
  virtual kyFile* OpenFileWrite(const char* relativePath, const char* basePath = "fs_savepath") {
    (void)relativePath, (void)basePath;
    return nullptr;
  }
  virtual kyFile* OpenFileAppend(const char* relativePath, bool sync = false, const char* basePath = "fs_savepath") {
    (void)relativePath, (void)sync, (void)basePath;
    return nullptr;
  }
  // 0 read, 1 write, 2 append below the save path.
  virtual kyFile* OpenFileByMode(const char* relativePath, int mode) {
    (void)relativePath, (void)mode;
    return nullptr;
  }
  // Opens an operating-system path directly; null when it cannot be opened.
  virtual kyFile* OpenExplicitFileRead(const char* OSPath) {
    (void)OSPath;
    return nullptr;
  }
  // Creates (truncates) a file at an operating-system path; null when it cannot be created.
  virtual kyFile* OpenExplicitFileWrite(const char* OSPath) {
    (void)OSPath;
    return nullptr;
  }
  // Removes a file or folder tree, only below the save or user path.
  virtual void RemoveOSPath(const char* OSPath) { (void)OSPath; }
  virtual bool RemoveDir(const char* OSPath, bool removeFiles, bool recursive) {
    (void)OSPath, (void)removeFiles, (void)recursive;
    return false;
  }
  // Closes the file and deletes the file object; null is allowed.
  virtual void CloseFile(kyFile* f) { (void)f; }
  // Queues a background request (a file that cannot be streamed is read at once instead).
  // Any thread may queue; requests are served most recent first. This default serves nothing:
  // it completes the request as failed.
  virtual void BackgroundDownload(downloadRequest_t* request) {
    request->state = DOWNLOAD_FAILED;
    request->completed = true;
  }
  // True when a queued request was withdrawn (it never completes); false when it already ran or
  // runs; a running download is then cancelled and completed as failed before the call returns.
  virtual bool CancelBackgroundDownload(downloadRequest_t* request) {
    (void)request;
    return false;
  }
  virtual void ResetReadCount() {}
  virtual int GetReadCount() { return 0; }
  // Counts bytes read by files; returns its argument. Any thread may call it.
  virtual int AddToReadCount(int count) { return count; }
  // Full path of the module "<name>x86.so": beside the executable, in fs_basepath, extracted into the
  // save path from a game-code pack installed under fs_basepath, or in a game folder outside the save
  // and user paths; "" when there is none. honourPure takes it from the pure server's game-code pack.
  virtual void FindDLL(const char* name, char dllPath[256], bool updateChecksum, bool honourPure) {
    (void)name, (void)updateChecksum, (void)honourPure;
    dllPath[0] = '\0';
  }
  virtual void ClearDirCache() {}
  // A new memory file with that name and no data; closed with CloseFile. Null when memory files
  // are not offered.
  virtual kyFile_Memory* OpenMemoryFile(const char* name) {
    (void)name;
    return nullptr;
  }
  // A read-ahead wrapper that owns the file; closed with CloseFile.
  virtual kyFile* OpenBufferedFile(kyFile* file) { return file; }
  // 1 when the copy was made, else 0.
  virtual int CopyFile(const char* fromOSPath, const char* toOSPath) {
    (void)fromOSPath, (void)toOSPath;
    return 0;
  }
  // The size of the pack with that checksum when it may be offered for download, with its path
  // relative to its base folder in pathOut (1024 characters); 0 when not.
  virtual int ValidateDownloadPak(int checksum, char pathOut[1024], bool isBinary) {
    (void)checksum, (void)isBinary;
    pathOut[0] = '\0';
    return 0;
  }
  // The size of the downloadable pack whose OS path ends with the request path (which begins with
  // "/"), with that OS path in osPathOut (1024 characters); 0 when none may be served.
  virtual int FindDownloadablePak(const char* requestPath, char osPathOut[1024], bool& isBinaryOut) {
    (void)requestPath;
    osPathOut[0] = '\0';
    isBinaryOut = false;
    return 0;
  }
  // An anonymous file that the system removes when it is closed; null on failure.
  virtual kyFile* MakeTemporaryFile() { return nullptr; }
  // Appends a pack below the save path at the end of the search list; its checksum, or 0.
  virtual int AddPackFile(const char* relativePath) {
    (void)relativePath;
    return 0;
  }
  // 0 when the map file is missing, 1 when it can be opened, 2 when it lies only in an addon pack
  // that is not searched yet (reachable after a file-system restart).
  virtual int CheckMapFile(const char* path) { return FileExists(path) ? 1 : 0; }
  // 0 when the two paths name the same file (case ignored, "\" equal to "/"), 1 otherwise.
  virtual int FilenameCompare(const char* a, const char* b) const {
    (void)a, (void)b;
    return 1;
  }
  // MD5 of the file's bytes folded to 32 bits; the 16 digest bytes when asked.
  virtual unsigned int GetFileChecksum(kyFile* file, unsigned char digest[16] = nullptr) {
    (void)file, (void)digest;
    return 0;
  }
  virtual unsigned int GetOSFileChecksum(FILE* stream, unsigned char digest[16] = nullptr) {
    (void)stream, (void)digest;
    return 0;
  }
  virtual void PlatformHook67() {}
  virtual void PlatformHook68() {}
  virtual void PlatformHook69() {}
  virtual void PlatformHook70() {}
  // Whether the addon pack at the OS path is scheduled for the next restart.
  virtual bool IsAddonPakReferenced(const char* osPath) {
    (void)osPath;
    return false;
  }
  // Schedules an addon pack and the packs it depends on for the next restart.
  virtual void ReferenceAddonPak(const char* osPath) { (void)osPath; }
  // Image hooks for plug-ins; they hand out no pixels and write nothing until the image code
  // takes them over.
  virtual void ReadTGA(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp = nullptr,
                       bool reference = true) {
    (void)name, (void)width, (void)height, (void)timestamp, (void)reference;
    if (pic) {
      *pic = nullptr;
    }
  }
  virtual void WriteTGA(const char* name, const unsigned char* pic, int width, int height) {
    (void)name, (void)pic, (void)width, (void)height;
  }
  virtual void FreeImageData(unsigned char* pic) { (void)pic; }

  // Operations beyond the game module's: they follow its slots so they never move them.
  virtual int CopyFile(kyFile* src, const char* toOSPath) {
    (void)src, (void)toOSPath;
    return 0;
  }
  // Pack downloads for the network client. The destination of the pack a server names by its
  // path relative to a base folder: a temporary file in the save path; null with a warning unless
  // the name is one safe "*.pk4" name that does not begin with "pak".
  virtual kyFile* OpenPackDownload(const char* serverName) {
    (void)serverName;
    return nullptr;
  }
  // After the download: closes the file and keeps it as the named pack when its checksum is the
  // one asked for (deleting it with a warning otherwise); checksum 0 abandons it. The pack's
  // checksum when kept, else 0.
  virtual int FinishPackDownload(kyFile* file, const char* serverName, unsigned int checksum) {
    (void)serverName, (void)checksum;
    CloseFile(file);
    return 0;
  }
};

extern kyFileSystem* fileSystem;

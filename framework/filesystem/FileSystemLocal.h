// The engine's file system: a search list of folders and ".pk4" packs, highest priority first,
// over the user, save, development, base and CD paths.
#pragma once

#include <cstdio>
#include <string>

#include "corelib/containers/StrList.h"
#include "corelib/host/FileSystem.h"
#include "corelib/sys/SysLock.h"
#include "corelib/sys/Thread.h"
#include "corelib/text/Str.h"
#include "framework/filesystem/Pack.h"

class kyFile_InZip;
class kyFile_Permanent;

// Search flags of OpenFileRead.
enum {
  SEARCH_FOLDERS = 0x1,
  SEARCH_PACKS = 0x2,
  SEARCH_NO_REFERENCE = 0x4,
  SEARCH_GAME_CODE_PACKS = 0x8,
  SEARCH_ADDON_LIST = 0x10,
};

struct searchFolder_t {
  kyStr path;     // one of the base-path values
  kyStr gamedir;  // "base"
};

// A node of the search list or the addon list: exactly one of pack and dir is set.
struct searchListNode_t {
  pakFile_t* pack = nullptr;
  searchFolder_t* dir = nullptr;
  searchListNode_t* next = nullptr;
};

// One remembered OS folder listing.
class kyDEntry : public kyStrList {
public:
  virtual ~kyDEntry() {}
  void Init(const char* directory, const char* extension, const kyStrList& list);
  bool Matches(const char* directory, const char* extension) const;
  void Clear();

  kyStr directory;
  kyStr extension;
};

class kyFileSystemLocal : public kyFileSystem, public zuThreadProcess {
public:
  kyFileSystemLocal();
  ~kyFileSystemLocal() override;

  void Init(bool startupFlag) override;
  void Restart() override;
  void Shutdown(bool reloading) override;
  bool IsInitialized() const override { return searchList != nullptr; }
  void SetStartupFlags(bool flag) override { startupFlag = flag; }
  bool GetStartupFlags() const override { return startupFlag; }
  bool CopyFilesEnabled() const override;
  modList_t* ListMods() override;
  void FreeModList(modList_t* list) override;
  fileList_t* ListToolModules() override;
  fileList_t* ListFiles(const char* relativePath, const char* extensions, bool sort = false,
                        bool fullRelativePath = false, const char* gameDir = nullptr) override;
  fileList_t* ListFilesTree(const char* relativePath, const char* extensions, bool sort = false,
                            const char* gameDir = nullptr) override;
  void FreeFileList(fileList_t* list) override;
  kyStr OSPathToRelativePath(const char* OSPath) override;
  kyStr RelativePathToOSPath(const char* relativePath, const char* basePath = "fs_savepath") override;
  kyStr BuildOSPath(const char* base, const char* game, const char* relativePath) override;
  const char* GetBasePath() const override;
  const char* GetSavePath() const override;
  const char* GetUserPath() const override;
  const char* GetGameDir() const override { return gameFolder.c_str(); }
  void CreateOSPath(const char* OSPath) override;
  bool FileIsInPAK(const char* relativePath) override;
  bool FileExists(const char* relativePath) override;
  bool OSFileExists(const char* OSPath) override;
  int GetTimestamp(const char* relativePath) override;
  int ReadFile(const char* relativePath, void** buffer, unsigned int* timestamp = nullptr,
               bool reference = true) override;
  void FreeFile(void* buffer) override;
  int WriteFile(const char* relativePath, const void* buffer, int size, const char* basePath = "fs_savepath") override;
  void RemoveFile(const char* relativePath) override;
  kyFile* OpenFileReadDefault(const char* relativePath, bool allowCopyFiles = true, const char* gamedir = nullptr,
                              bool reference = true) override;
  kyFile* OpenFileWrite(const char* relativePath, const char* basePath = "fs_savepath") override;
  kyFile* OpenFileAppend(const char* relativePath, bool sync = false, const char* basePath = "fs_savepath") override;
  kyFile* OpenFileByMode(const char* relativePath, int mode) override;
  kyFile* OpenExplicitFileRead(const char* OSPath) override;
  kyFile* OpenExplicitFileWrite(const char* OSPath) override;
  void RemoveOSPath(const char* OSPath) override;
  bool RemoveDir(const char* OSPath, bool removeFiles, bool recursive) override;
  void CloseFile(kyFile* f) override;
  void ResetReadCount() override { readCount = 0; }
  int GetReadCount() override { return readCount; }
  int AddToReadCount(int count) override;
  void FindDLL(const char* name, char dllPath[256], bool updateChecksums, bool honourPure) override;
  void ClearDirCache() override;
  kyFile_Memory* OpenMemoryFile(const char* name) override;
  // TGA images through the same hardened decoder and encoder as the renderer's.
  void ReadTGA(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp = nullptr,
               bool reference = true) override;
  void WriteTGA(const char* name, const unsigned char* pic, int width, int height) override;
  void FreeImageData(unsigned char* pic) override;
  kyFile* OpenBufferedFile(kyFile* file) override;
  int CopyFile(const char* fromOSPath, const char* toOSPath) override;
  int CopyFile(kyFile* src, const char* toOSPath) override;
  kyFile* MakeTemporaryFile() override;
  int AddPackFile(const char* relativePath) override;
  int FilenameCompare(const char* a, const char* b) const override;
  unsigned int GetFileChecksum(kyFile* file, unsigned char digest[16] = nullptr) override;
  unsigned int GetOSFileChecksum(FILE* stream, unsigned char digest[16] = nullptr) override;
  int CheckMapFile(const char* path) override;
  kyList<pakMetaData_t>* ListPakMetaData(const char* typeName) override;
  void FreePakMetaData(kyList<pakMetaData_t>* list) override;
  bool IsAddonPakReferenced(const char* osPath) override;
  void ReferenceAddonPak(const char* osPath) override;
  void UpdatePureServerChecksums() override;
  void GetPureServerChecksums(int checksums[MAX_PURE_PAKS], int osNumber, int* gameCodePak) override;
  int SetPureServerChecksums(const int checksums[MAX_PURE_PAKS], int serverGameCodePak, int missing[MAX_PURE_PAKS],
                             int* missingGameCodePak, const char* serverName) override;
  void SetRestartChecksums(const int checksums[MAX_PURE_PAKS], int gameCodePak) override;
  void ClearPureChecksums() override;
  bool UpdateGamePakChecksums() override;
  int GetOSMask() override;
  int ValidateDownloadPak(int checksum, char pathOut[1024], bool isBinary) override;
  int FindDownloadablePak(const char* requestPath, char osPathOut[1024], bool& isBinaryOut) override;
  void BackgroundDownload(downloadRequest_t* request) override;
  bool CancelBackgroundDownload(downloadRequest_t* request) override;

  // The download thread: started at the end of every start, stopped first by Shutdown. Stopping
  // aborts the transfer that runs, fails the queued downloads and serves the queued file reads.
  void StartBackgroundDownloadThread();
  void StopBackgroundDownloadThread();
  int Run(void* parms) override;
  void Stop() override;

  // Opens a relative path through the search list with SEARCH_* flags; the pack the file came
  // from, when asked. Null when not found (no message).
  kyFile* OpenFileRead(const char* relativePath, int searchFlags, pakFile_t** foundInPak = nullptr,
                       bool allowCopyFiles = true, const char* gamedir = nullptr);

  // Packs; LoadPack also reads the pack's description.
  pakFile_t* LoadPack(const char* OSPath);
  void SearchAddonDependencies(pakFile_t* pack);
  void ReferenceAddonDependencies(pakFile_t* pack);
  // Pure and game-code state.
  int GetPackStatus(pakFile_t* pack);
  // True for a pack installed under fs_basepath (not in the save or user path, not downloaded):
  // the only packs whose game code is ever used.
  bool IsInstalledPack(const pakFile_t* pack) const;
  // True for the save and user paths and what lies below them.
  bool IsWritableFolder(const char* path) const;
  // Sets the pack's game-code status from "binary.conf"; 2 for a pack that is not installed.
  int ExamineGameCode(pakFile_t* pack);
  static bool IsDownloadablePak(const pakFile_t* pack, bool& isBinaryOut);
  // True for the file name of a pack that ships with the game ("pak*", any case): such packs are
  // always on a pure list and never downloaded.
  static bool IsBasePackName(const char* osPath);

  // Pack downloads for the network client. The destination of the pack a server names by its
  // path relative to a base folder ("base/maps.pk4" or "maps.pk4"): a temporary file in the save
  // path's game folder; null with a warning unless the name is one safe "*.pk4" name there that
  // does not begin with "pak".
  kyFile* OpenPackDownload(const char* serverName) override;
  // After the download completed: closes the file, loads it as a pack and, when its checksum is
  // the one asked for, renames it to its name and appends it to the search list (AddPackFile);
  // otherwise deletes it with a warning; checksum 0 deletes it without looking. The pack's
  // checksum when kept, else 0.
  int FinishPackDownload(kyFile* file, const char* serverName, unsigned int checksum) override;
  unsigned int GameModuleChecksum() const { return gameModuleChecksum; }
  unsigned int GameCodePak() const { return gameCodePak; }
  const kyList<pakFile_t*>& PureList() const { return pureList; }
  kyFile_InZip* OpenPackEntry(pakFile_t* pack, const pakFileEntry_t* entry, const char* relativePath);
  pakFile_t* FindPackByChecksum(unsigned int checksum, bool searchAddons = false);
  pakFile_t* FindPackByFileChecksum(const char* relativePath, unsigned int checksum, bool reference);
  void ReportPakChecksums();
  static int PackNameHash(const char* relativePath);

  // Paths.
  static bool IsUnsafePath(const char* relativePath);
  static bool IsLooseFileAllowed(const char* relativePath);
  static void ReplaceSeparators(kyStr& path, char separator = '/');
  FILE* OpenSystemFile(const char* OSPath, const char* mode, kyStr* caseFixedName = nullptr);
  FILE* OpenSystemFileFixName(kyStr& OSPath, const char* mode);
  static int SystemFileLength(FILE* stream);
  // Lists an OS folder through the directory cache; the count, or -1.
  int ListSystemFolder(const char* directory, const char* extension, kyStrList& list);

  // The search list, highest priority first (for the console commands and tests).
  const searchListNode_t* GetSearchList() const { return searchList; }
  const searchListNode_t* GetAddonList() const { return addonList; }
  // True once a loose file that a pure list would refuse was opened.
  bool LoadedFromDirectory() const { return loadedFromDirectory; }
  // Prints the search list as the "path" command does.
  void Path();

private:
  void BuildSearchList();
  void RebuildPackIndex();
  void AddSearchFolders(const char* gameDir);
  void AddSearchFolder(const char* path, const char* gameDir);
  void FreeSearchList(searchListNode_t*& list);
  void CheckInitialized() const;
  const char* BasePathValue(const char* basePathVariable) const;
  bool PureListAllows(pakFile_t* pack);
  // Orders the search list by the restart checksums and makes them the pure list; false (with
  // the lists as they were) when they cannot all be matched in order.
  bool ApplyRestartChecksums();
  // Extracts an open module file to the save path and opens the copy; closes the source.
  kyFile* ExtractModule(kyFile* source, const char* fileName);
  // A module file at an OS path, or null; works before the file system starts.
  kyFile* OpenModuleFile(const char* OSPath);
  void ApplyCopyRules(const searchFolder_t& folder, const char* relativePath, const kyStr& fixedName);
  int GetFileList(const char* relativePath, const kyStrList& extensions, kyStrList& list, class kyHashIndex& index,
                  bool fullRelativePath, const char* gameDir);
  int GetFileListTree(const char* relativePath, const kyStrList& extensions, kyStrList& list,
                      class kyHashIndex& index, const char* gameDir);
  fileList_t* MakeFileList(const char* relativePath, const char* extensions, bool sort, bool fullRelativePath,
                           const char* gameDir, bool tree);
  static int AddUniqueName(const char* name, kyStrList& list, class kyHashIndex& index);
  bool IsBelowWritablePath(const char* OSPath) const;
  // The download thread's two kinds of work.
  void ServeFileRead(downloadRequest_t* request);
  // The final state (finished or failed); the caller stores it.
  int ServeURLDownload(downloadRequest_t* request);
  // Serves a request no thread will take: a read at once, a download failed with the reason.
  void ServeUnqueued(downloadRequest_t* request, const char* why, int resultCode);
  // Reads a whole file of at most maxLength bytes; false (text empty) when it is longer or reads short.
  static bool ReadWhole(kyFile* file, int maxLength, std::string& text);
  // Stops and joins the thread; false (and nothing joined) in a forked child of its process.
  bool EndDownloadThread();
  // The pack name of a server's download path ("base/" taken off), or false when it is not safe.
  static bool DownloadPackName(const char* serverName, kyStr& name);
  // A file over an open stream; the stream becomes the file's.
  static kyFile_Permanent* NewPermanentFile(FILE* stream, const char* name, const char* fullPath, int fileMode);
  kyFile* OpenWriteStream(const char* name, const kyStr& OSPath, const char* mode, int fileMode);

  static constexpr int MAX_CACHED_DIRS = 6;

  bool startupFlag = false;
  searchListNode_t* searchList = nullptr;
  int readCount = 0;
  int filesLoaded = 0;
  int buffersOutstanding = 0;
  kyStr gameFolder;
  searchListNode_t* addonList = nullptr;
  kyList<pakFile_t*> pureList;
  bool loadedFromDirectory = false;
  kyList<int> restartChecksums;
  kyList<int> addonRestartChecksums;
  unsigned int restartGameCodePak = 0;
  unsigned int gameModuleChecksum = 0;
  unsigned int gameCodePak = 0;
  unsigned int compatibleGameCodePak = 0;
  static constexpr int MAX_GAME_OS = 6;
  static constexpr int LOCAL_OS = 2;
  unsigned int gameCodePaksByOS[MAX_GAME_OS] = {};
  kyPackIndex packIndex;  // the packs of the search list, in its order
  kyDEntry dirCache[MAX_CACHED_DIRS];
  int dirCacheIndex = 0;
  int dirCacheCount = 0;

  zuThread* downloadThread = nullptr;
  int downloadThreadProcess = 0;  // the process that started it: a forked child has no such thread
  // The thread's locks live apart so that a forked child, whose copies may show the parent
  // thread's waits, can leave them alone instead of tearing them down.
  struct downloadSync_t {
    zuSysSignal wake;
    zuSysSignal cancelled;
    zuSysMutex lock;
  };
  downloadSync_t* downloadSync = new downloadSync_t;
  bool downloadSyncInherited = false;
  zuSysSignal& downloadWake = downloadSync->wake;            // a request was queued, a cancel requested, or stop
  zuSysSignal& downloadCancelled = downloadSync->cancelled;  // the thread has seen a cancel
  zuSysMutex& downloadLock = downloadSync->lock;  // guards downloadQueue, downloadCurrent and the acknowledgement
  downloadRequest_t* downloadQueue = nullptr;  // most recent first
  downloadRequest_t* downloadCurrent = nullptr;  // the request the thread serves
  // A cancel of the running download; checked with the stop request by the transfer's progress
  // calls, so it holds from the moment it is asked for, whatever the transfer's state.
  std::atomic<bool> cancelDownloads{false};
};

extern kyFileSystemLocal fileSystemLocal;

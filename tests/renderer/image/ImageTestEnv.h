// What the image tests stand on: the recording common for both printing paths, the real command
// and console-variable systems with the image variables at their defaults, and a file system that
// serves and keeps files in memory.
#pragma once

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "framework/commands/CVarSystemLocal.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/filesystem/File.h"
#include "tests/support/TestDoubles.h"

// Serves image tests from memory and puts that file system, a recording common and a test sys into
// the engine's globals while a kyImageTestEnv lives. Files sit in one map from path to bytes and
// timestamp: Add and WriteFile fill it at once, while a file from OpenFileWrite enters it only at
// CloseFile. Background requests wait in a queue until RunDownloads serves them or a cancel
// withdraws them. The command and variable systems are started once per process and shared by
// later environments, so each constructor puts the listed image variables back to their defaults.
class kyImageTestFiles : public kyFileSystem {
public:
  struct Entry {
    std::string data;
    unsigned int timestamp;
  };
  void Add(const std::string& path, const std::string& data, unsigned int timestamp = 100) {
    files[path] = {data, timestamp};
  }
  bool Has(const std::string& path) const { return files.count(path) != 0; }
  // A path not in the table gains an empty entry here, after which Has returns true for it; check
  // Has first.
  const std::string& Data(const std::string& path) { return files[path].data; }

  // Loader threads read too.
  int ReadFile(const char* path, void** buffer, unsigned int* timestamp, bool) override {
    std::lock_guard<std::mutex> hold(readLock);
    // Recorded before the lookup, so misses and length-only queries count as reads too.
    reads.push_back(path);
    auto it = files.find(path);
    // Cleared before the lookup so that a miss hands the caller null instead of a stale pointer.
    if (buffer) {
      *buffer = nullptr;
    }
    if (it == files.end()) {
      if (timestamp) {
        *timestamp = 0xFFFFFFFFu;
      }
      return -1;
    }
    if (timestamp) {
      *timestamp = it->second.timestamp;
    }
    const int length = static_cast<int>(it->second.data.size());
    if (buffer) {
      // One byte more than the file for a terminator that the returned length leaves out: a 5-byte
      // file takes 6 bytes and returns 5. The caller owns the copy and gives it back through
      // FreeFile.
      char* copy = static_cast<char*>(Mem_Alloc(length + 1));
      std::memcpy(copy, it->second.data.data(), static_cast<size_t>(length));
      copy[length] = '\0';
      *buffer = copy;
    }
    return length;
  }
  void FreeFile(void* buffer) override { Mem_Free(buffer); }
  int WriteFile(const char* path, const void* buffer, int size, const char* basePath) override {
    // The log keeps the base path, but the table is keyed by path alone, so writing one path under
    // two bases leaves the later data.
    writes.push_back(std::string(basePath ? basePath : "") + ":" + path);
    files[path] = {std::string(static_cast<const char*>(buffer), static_cast<size_t>(size)), 200};
    return size;
  }
  kyFile* OpenFileReadDefault(const char* path, bool, const char*, bool) override {
    auto it = files.find(path);
    if (it == files.end()) {
      return nullptr;
    }
    return new kyFile_Memory(path, it->second.data.c_str(), static_cast<int>(it->second.data.size()));
  }
  // A written file takes its place in the table when it is closed.
  kyFile* OpenFileWrite(const char* path, const char*) override {
    kyFile_Memory* f = new kyFile_Memory(path);
    writing.insert(f);
    return f;
  }
  void CloseFile(kyFile* f) override {
    // The erase count tells the two kinds of file apart: 1 for one from OpenFileWrite, whose
    // contents must be stored, 0 for one opened for reading, which is just deleted.
    if (writing.erase(f)) {
      kyFile_Memory* m = static_cast<kyFile_Memory*>(f);
      // Copied out before the delete below, while the memory file still exists.
      files[m->GetName()] = {std::string(m->GetDataPtr() ? m->GetDataPtr() : "", static_cast<size_t>(m->Length())), 200};
    }
    delete f;
  }
  // Background reads wait here until RunDownloads serves them (or a thread does, for reads that
  // must still be running when the caller looks).
  void BackgroundDownload(downloadRequest_t* request) override {
    std::lock_guard<std::mutex> hold(queueLock);
    queued.push_back(request);
  }
  bool CancelBackgroundDownload(downloadRequest_t* request) override {
    std::lock_guard<std::mutex> hold(queueLock);
    if (!withdraw) {
      return false;
    }
    // Only a request still in the queue can be withdrawn; once RunDownloads has served it, the
    // answer is false.
    for (auto it = queued.begin(); it != queued.end(); ++it) {
      if (*it == request) {
        queued.erase(it);
        return true;
      }
    }
    return false;
  }
  void RunDownloads() {
    // Held for the whole pass, so a cancel from another thread waits and cannot pull out a request
    // while its buffer is being filled.
    std::lock_guard<std::mutex> hold(queueLock);
    for (downloadRequest_t* r : queued) {
      r->file->Seek(r->offset, FS_SEEK_SET);
      const int got = r->file->Read(r->buffer, r->length);
      // A short read counts as failure: 60 bytes got for 100 asked gives DOWNLOAD_FAILED.
      r->state = got == r->length ? DOWNLOAD_FINISHED : DOWNLOAD_FAILED;
      // Stored last and with release order, so a thread that sees it through an acquire load also
      // sees the state and the bytes read.
      r->completed.store(true, std::memory_order_release);
    }
    queued.clear();
  }
  size_t Queued() {
    std::lock_guard<std::mutex> hold(queueLock);
    return queued.size();
  }
  bool withdraw = true;  // false: a queued read counts as already running
  int GetTimestamp(const char* path) override {
    auto it = files.find(path);
    // The -1 for a missing file has the same bits as the 0xFFFFFFFF that ReadFile reports.
    return it == files.end() ? -1 : static_cast<int>(it->second.timestamp);
  }

  std::map<std::string, Entry> files;
  std::set<kyFile*> writing;
  std::mutex queueLock;
  std::mutex readLock;
  std::vector<downloadRequest_t*> queued;
  std::vector<std::string> reads;
  std::vector<std::string> writes;
};

// Lives for one test. The globals point into this object, so code under test must be done with
// them before it goes out of scope.
class kyImageTestEnv {
public:
  kyImageTestEnv() {
    // A static local, so Start runs for the first environment only; it must come before
    // defaults(), which reads the variables it registers.
    static const bool started = Start();
    (void)started;
    kyTestEnv::Reset();
    savedCommon = common;
    savedFiles = fileSystem;
    savedSys = sys;
    common = &kyTestEnv::common;
    sys = &kyTestEnv::sys;  // a clock that stands still unless a test moves it
    fileSystem = &files;
    kyLib::fileSystem = &files;
    // Every image variable back at its default.
    for (const auto& v : defaults()) {
      cvarSystemLocal.SetCVarString(v.first.c_str(), v.second.c_str());
    }
  }
  ~kyImageTestEnv() {
    // The globals are put back in the destructor's body, before the files member they point to is
    // destroyed.
    common = savedCommon;
    fileSystem = savedFiles;
    sys = savedSys;
    kyLib::fileSystem = savedFiles;
  }
  // The value outlives this environment. The next constructor resets only names listed in
  // defaults(), so any other variable stays changed for later tests.
  void Set(const char* name, const char* value) { cvarSystemLocal.SetCVarString(name, value); }
  const std::vector<std::string>& Warnings() const { return kyTestEnv::common.warnings; }
  std::string Printed() const { return kyTestEnv::common.printed; }
  void ClearPrinted() { kyTestEnv::common.Clear(); }
  void Run(const char* text) {
    cmdSystemLocal.BufferCommandText(CMD_EXEC_APPEND, text);
    cmdSystemLocal.ExecuteCommandBuffer(true);
  }

  kyImageTestFiles files;

private:
  static bool Start() {
    cvarSystem = &cvarSystemLocal;
    cmdSystemLocal.Init();
    cvarSystemLocal.Init();
    kyCVar::RegisterStaticVars();
    return true;
  }
  // The declared defaults of the image variables, read from the records before any test changes them.
  static const std::vector<std::pair<std::string, std::string>>& defaults() {
    // Filled once, on the first constructor's call, before a test can use Set; later environments
    // reuse these values instead of reading changed ones.
    static const std::vector<std::pair<std::string, std::string>> list = [] {
      std::vector<std::pair<std::string, std::string>> out;
      for (const char* name : {"image_filter", "image_anisotropy", "image_lodbias", "image_roundDown",
                               "image_colorMipLevels", "image_useCompression", "image_useAllFormats",
                               "image_useNormalCompression", "image_writeNormalTGA", "image_writeNormalTGAPalletized",
                               "image_writeTGA", "image_useOfflineCompression", "image_skipUpload",
                               "image_useBackgroundLoads", "image_showBackgroundLoads", "image_ignoreHighQuality",
                               "image_detailPower", "image_picMipEnable", "image_picMip", "image_editorPicMip",
                               "image_bumpPicMip", "image_diffusePicMip", "image_specularPicMip"}) {
        out.emplace_back(name, cvarSystemLocal.GetCVarString(name));
      }
      return out;
    }();
    return list;
  }
  kyCommon* savedCommon = nullptr;
  kySys* savedSys = nullptr;
  kyFileSystem* savedFiles = nullptr;
};

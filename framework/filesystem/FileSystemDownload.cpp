// The background download thread: block reads of open files into memory and HTTP downloads into
// files, queued by any thread and served one at a time, most recent first.
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "framework/filesystem/File.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/Pack.h"
#include "framework/filesystem/SafePath.h"

// Runs one worker thread that serves a shared queue of file reads and HTTP downloads, and handles
// the pack files fetched that way. BackgroundDownload pushes a request and wakes Run, which takes
// it off the queue, serves it without holding the lock and then marks it completed. The lock
// guards the queue and the current request; one event wakes the thread and another acknowledges a
// cancel. For packs, OpenPackDownload gives a temporary file to download into, and
// FinishPackDownload checks its checksum, renames it and adds it to the file system.
kyCVar fs_downloadMaxSize("fs_downloadMaxSize", "1024", CVF_INTEGER | CVF_SYSTEM | CVF_ARCHIVE,
                          "largest file a background download may fetch, in megabytes", 1.0f, 2047.0f);
kyCVar fs_downloadStallTime("fs_downloadStallTime", "60", CVF_INTEGER | CVF_SYSTEM | CVF_ARCHIVE,
                            "seconds without received data after which a background download fails", 1.0f, 3600.0f);

extern kyCVar fs_savepath;

namespace {

// What the transfer callbacks of one download see.
struct transfer_t {
  const zuThreadProcess* thread;
  const std::atomic<bool>* cancel;
  downloadRequest_t* request;
  FILE* stream;  // the destination's own stream when it is a file on disk
  long long written;
  long long limit;
  bool tooLarge;
};

// Tells whether a read may be left to the thread: files on disk and uncompressed pack entries
// qualify. Other files are read at once on the thread that asks.
bool IsStreamable(kyFile* file) {
  if (dynamic_cast<kyFile_Permanent*>(file)) {
    return true;
  }
  kyFile_InZip* inZip = dynamic_cast<kyFile_InZip*>(file);
  return inZip && inZip->IsStored();
}

void ReadAtOnce(downloadRequest_t* request) {
  request->file->Seek(request->offset, FS_SEEK_SET);
  request->file->Read(request->buffer, request->length);
}

// Progress counters are 32-bit: a total of 3000000000 is shown as 2147483647, and a negative one
// as 0.
int32_t ClampToInt(long long value) {
  return static_cast<int32_t>(std::min<long long>(std::max<long long>(value, 0), INT_MAX));
}

// libcurl calls this for each piece of the body and treats a return other than the piece's size as
// a write error, which ends the transfer. With neither a stream nor a file the data is counted but
// dropped.
size_t DownloadWrite(char* data, size_t size, size_t count, void* context) {
  transfer_t* transfer = static_cast<transfer_t*>(context);
  size_t bytes = size * count;
  // Tested before the write, so the destination never grows past the limit.
  if (transfer->written + static_cast<long long>(bytes) > transfer->limit) {
    transfer->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  size_t done = bytes;
  if (transfer->stream) {
    done = std::fwrite(data, 1, bytes, transfer->stream);
  } else if (transfer->request->file) {
    int n = transfer->request->file->Write(data, static_cast<int>(bytes));
    done = n < 0 ? 0 : static_cast<size_t>(n);
  }
  transfer->written += static_cast<long long>(done);
  return done;
}

int DownloadProgress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  transfer_t* transfer = static_cast<transfer_t*>(context);
  // This is where a running transfer notices a cancel or a stop. libcurl keeps calling during
  // quiet periods as well, so a silent server does not hold up either for long.
  if (transfer->cancel->load() || transfer->thread->StopRequested()) {
    return 1;  // aborts the transfer
  }
  transfer->request->bytesTotal = ClampToInt(total);
  transfer->request->bytesReceived = ClampToInt(received);
  return 0;
}

// Copies a path into a caller's buffer of 1024 characters; a path that does not fit is refused
// with a warning and the buffer left empty, since a cut path would name another file.
bool CopyWholePath(char out[1024], const char* path, const char* what) {
  if (std::strlen(path) >= 1024) {
    common->Warning("%s: the path %s is longer than 1023 characters", what, path);
    return false;
  }
  std::memcpy(out, path, std::strlen(path) + 1);
  return true;
}

}  // namespace

void kyFileSystemLocal::StartBackgroundDownloadThread() {
  // the library's global set-up is not safe to run beside other threads: it runs here, once
  static bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)curlReady;
  if (downloadThread) {
    return;
  }
  downloadThread = new zuThread(this, 2);
  // Threads do not survive a fork. The process id lets a forked child recognise that the thread
  // behind its copied pointer is not its own.
  downloadThreadProcess = getpid();
  downloadThread->SetName("BackgroundDownloadThread");
  if (!downloadThread->Start()) {
    // The pointer is cleared before the error is raised, so later calls find no thread instead of
    // one that never ran.
    zuThread::Delete(downloadThread);
    downloadThread = nullptr;
    common->Error("kyFileSystemLocal::StartBackgroundDownloadThread : failed to start thread");
  }
}

// Returns false only in a forked child, where there is nothing to stop or join. Otherwise the
// thread is gone on return, and a repeated call does nothing.
bool kyFileSystemLocal::EndDownloadThread() {
  if (!downloadThread) {
    return true;
  }
  if (downloadThreadProcess != getpid()) {
    downloadThread = nullptr;  // the parent's, left to it
    downloadSyncInherited = true;
    return false;
  }
  downloadThread->Stop();
  downloadThread->Join();
  zuThread::Delete(downloadThread);
  downloadThread = nullptr;
  return true;
}

void kyFileSystemLocal::StopBackgroundDownloadThread() {
  // In a forked child the queue is dropped without taking the lock, whose copied state may say it
  // is held by a thread that does not exist here. The requests are left to the parent.
  if (!EndDownloadThread()) {
    downloadQueue = nullptr;
    return;
  }

  // Nothing serves the queue any more: reads are cheap and done here, downloads fail.
  downloadLock.Lock();
  // The list is detached under the lock and served after it is released, so that slow reads do not
  // block other users of the lock.
  downloadRequest_t* queued = downloadQueue;
  downloadQueue = nullptr;
  downloadLock.Unlock();
  while (queued) {
    downloadRequest_t* request = queued;
    // The successor is read before the request is served, because once completed is set its owner
    // may reuse or free it.
    queued = request->next;
    request->next = nullptr;
    ServeUnqueued(request, "download not started: the file system shut down", CURLE_ABORTED_BY_CALLBACK);
  }
}

// Finishes a request on the calling thread when no download thread can take it. Reads are still
// carried out; downloads fail with the given reason and code. The completed flag is set last,
// after the results it announces.
void kyFileSystemLocal::ServeUnqueued(downloadRequest_t* request, const char* why, int resultCode) {
  if (request->kind == DOWNLOAD_FILE_READ) {
    ServeFileRead(request);
  } else {
    std::snprintf(request->errorText, sizeof(request->errorText), "%s", why);
    request->resultCode = resultCode;
    request->state = DOWNLOAD_FAILED;
  }
  request->completed = true;
}

void kyFileSystemLocal::Stop() {
  // The flag has to be set before the wake: a thread woken first could see no stop and go back to
  // sleep.
  zuThreadProcess::Stop();
  downloadWake.Set();
}

int kyFileSystemLocal::Run(void*) {
  while (!StopRequested()) {
    downloadLock.Lock();
    // A pending cancel is acknowledged before the next request is taken. If the flag stayed set,
    // the next download would be aborted by its first progress call.
    if (cancelDownloads) {
      cancelDownloads = false;
      downloadCancelled.Set();
    }
    downloadRequest_t* request = downloadQueue;
    if (!request) {
      // The wait happens without the lock, or no other thread could queue the request that ends
      // it.
      downloadLock.Unlock();
      downloadWake.Wait();
      continue;
    }
    // Requests are pushed and taken at the head: if A, B and C arrive while the thread is busy, it
    // serves C, B and then A.
    downloadQueue = request->next;
    request->next = nullptr;
    downloadCurrent = request;
    downloadLock.Unlock();

    int outcome = DOWNLOAD_FINISHED;
    if (request->kind == DOWNLOAD_FILE_READ) {
      ServeFileRead(request);
    } else {
      outcome = ServeURLDownload(request);
    }
    // Under the lock, so a cancel either finds the request running or finds it done; the
    // outcome replaces a cancel request that came after the transfer had ended.
    downloadLock.Lock();
    if (request->kind != DOWNLOAD_FILE_READ) {
      request->state = outcome;
    }
    // Cleared together with setting completed, after the state is final. The thread does not touch
    // the request after this block, so its owner may then reuse it.
    downloadCurrent = nullptr;
    request->completed = true;
    downloadLock.Unlock();
  }
  // a cancel that came with the stop is acknowledged too
  downloadLock.Lock();
  if (cancelDownloads) {
    cancelDownloads = false;
    downloadCancelled.Set();
  }
  downloadLock.Unlock();
  return 0;
}

// The request is linked into the queue itself, not copied, so the caller must keep it alive and
// unchanged until completed is set. That may happen before this returns, for a read without a
// file, for a file that cannot be streamed, or when the file system is not running.
void kyFileSystemLocal::BackgroundDownload(downloadRequest_t* request) {
  request->next = nullptr;
  request->completed = false;
  if (request->kind == DOWNLOAD_FILE_READ) {
    if (!request->file) {
      common->Warning("kyFileSystemLocal::BackgroundDownload: read request without a file");
      request->completed = true;
      return;
    }
    if (!IsStreamable(request->file)) {
      common->Warning("kyFileSystemLocal::BackgroundDownload: load requested on non streamable file '%s'",
                      request->file->GetName());
      ReadAtOnce(request);
      request->completed = true;
      return;
    }
  }
  if (!IsInitialized()) {
    // no thread serves a queue before the start or after the shutdown
    ServeUnqueued(request, "download not started: no file system", CURLE_FAILED_INIT);
    return;
  }
  downloadLock.Lock();
  request->next = downloadQueue;
  downloadQueue = request;
  downloadLock.Unlock();
  downloadWake.Set();
}

// True means the request was still queued and has been taken out unserved; its completed flag then
// stays false, so nobody should wait for it. False means that it is finished, was never
// cancellable, or is a read in progress that will complete by itself.
bool kyFileSystemLocal::CancelBackgroundDownload(downloadRequest_t* request) {
  if (request->kind == DOWNLOAD_FILE_READ && !IsStreamable(request->file)) {
    return false;
  }
  if (request->kind != DOWNLOAD_FILE_READ && request->completed) {
    return false;
  }
  downloadLock.Lock();
  // Walking the links instead of the nodes lets the head of the queue be removed in the same way
  // as a request further down.
  for (downloadRequest_t** link = &downloadQueue; *link; link = &(*link)->next) {
    if (*link == request) {
      *link = request->next;
      request->next = nullptr;
      downloadLock.Unlock();
      return true;
    }
  }
  // A read the thread took completes normally; so does anything the thread has finished.
  if (request->kind == DOWNLOAD_FILE_READ || downloadCurrent != request || !downloadThread) {
    downloadLock.Unlock();
    return false;
  }
  // Both are set while the lock still proves that the request is the current one; Run needs the
  // same lock to finish it, so the flag cannot hit a later download.
  request->state = DOWNLOAD_CANCEL_REQUESTED;
  cancelDownloads = true;
  downloadLock.Unlock();
  // The thread aborts at the transfer's next progress call and acknowledges before it takes
  // another request; the acknowledgement stays pending if it comes before this wait.
  downloadCancelled.SignalAndWait(downloadWake);
  // The request was not withdrawn: the thread has ended it and recorded whether it finished or
  // failed.
  return false;
}

// A disk file is read straight from its stream and the bytes are added to the read count here,
// since its own Read is bypassed. Other files go through their Read. A failed seek or a length of
// zero or less leaves the buffer untouched, and the request still completes.
void kyFileSystemLocal::ServeFileRead(downloadRequest_t* request) {
  kyFile_Permanent* file = dynamic_cast<kyFile_Permanent*>(request->file);
  if (!file) {
    ReadAtOnce(request);
    return;
  }
  if (std::fseek(file->o, request->offset, SEEK_SET) != 0 || request->length <= 0) {
    return;
  }
  size_t got = std::fread(request->buffer, 1, static_cast<size_t>(request->length), file->o);
  AddToReadCount(static_cast<int>(got));
}

// Performs one transfer on the download thread and returns the final state, which Run stores under
// the lock. Every path that got a curl handle must clean it up before returning. On failure
// resultCode holds the curl code.
int kyFileSystemLocal::ServeURLDownload(downloadRequest_t* request) {
  request->errorText[0] = '\0';
  CURL* curl = curl_easy_init();
  if (!curl) {
    request->resultCode = CURLE_FAILED_INIT;
    return DOWNLOAD_FAILED;
  }
  // Must outlive the curl handle, which writes its messages into it; it starts empty so that the
  // end can tell whether there was one.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  kyFile_Permanent* destination = dynamic_cast<kyFile_Permanent*>(request->file);
  // The limit is computed in 64 bits. The setting's top value of 2047 gives 2146435072 bytes,
  // which still fits the 32-bit progress counters.
  transfer_t transfer = {this,  &cancelDownloads, request, destination ? destination->o : nullptr, 0,
                         static_cast<long long>(fs_downloadMaxSize.GetInteger()) * 1024 * 1024, false};
  CURLcode result = CURLE_OK;
// The first option that fails stops the later ones from being set, so result keeps the code of
// that failure.
#define KY_SET_OPTION(option, value)                  \
  if (result == CURLE_OK) {                           \
    result = curl_easy_setopt(curl, option, value);   \
  }
  KY_SET_OPTION(CURLOPT_ERRORBUFFER, errorBuffer);
  KY_SET_OPTION(CURLOPT_URL, request->url.c_str());
  // Makes statuses of 400 and above fail the transfer, so an error page does not end up in the
  // file.
  KY_SET_OPTION(CURLOPT_FAILONERROR, 1L);
  KY_SET_OPTION(CURLOPT_WRITEFUNCTION, DownloadWrite);
  KY_SET_OPTION(CURLOPT_WRITEDATA, &transfer);
  KY_SET_OPTION(CURLOPT_NOPROGRESS, 0L);
  KY_SET_OPTION(CURLOPT_XFERINFOFUNCTION, DownloadProgress);
  KY_SET_OPTION(CURLOPT_XFERINFODATA, &transfer);
  if (request->referer.Length()) {
    KY_SET_OPTION(CURLOPT_REFERER, request->referer.c_str());
  }
  // Set even when empty: libcurl takes an empty proxy as none at all and then ignores the proxy
  // environment variables.
  KY_SET_OPTION(CURLOPT_PROXY, request->proxy.c_str());
  if (request->proxy.Length() && request->proxyCredentials.Length()) {
    KY_SET_OPTION(CURLOPT_PROXYUSERPWD, request->proxyCredentials.c_str());
  }
  if (request->credentials.Length()) {
    KY_SET_OPTION(CURLOPT_USERPWD, request->credentials.c_str());
  }
  // A download thread has no business with signals, other schemes, endless bodies or dead peers.
  KY_SET_OPTION(CURLOPT_NOSIGNAL, 1L);
  KY_SET_OPTION(CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed: its answer is a failure below, never stored as the download.
  KY_SET_OPTION(CURLOPT_FOLLOWLOCATION, 0L);
  // Refuses a body whose announced size is too large before it is fetched. A server may announce
  // no size, and for that case DownloadWrite counts the bytes as well.
  KY_SET_OPTION(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.limit));
  // Together these fail a transfer that stays below one byte per second for the set time, 60
  // seconds by default. A slow but moving download may take as long as it needs.
  KY_SET_OPTION(CURLOPT_LOW_SPEED_LIMIT, 1L);
  KY_SET_OPTION(CURLOPT_LOW_SPEED_TIME, static_cast<long>(fs_downloadStallTime.GetInteger()));
#undef KY_SET_OPTION
  if (result != CURLE_OK) {
    request->resultCode = result;
    curl_easy_cleanup(curl);
    return DOWNLOAD_FAILED;
  }
  request->bytesTotal = 0;
  request->bytesReceived = 0;
  // a cancel asked for meanwhile stays
  int32_t state = request->state;
  // A failed exchange reloads state, so a cancel that arrives between the load and the exchange
  // ends the loop and is not overwritten.
  while (state != DOWNLOAD_CANCEL_REQUESTED && !request->state.compare_exchange_weak(state, DOWNLOAD_TRANSFERRING)) {
  }
  result = curl_easy_perform(curl);
  // Separates the size limit from a real write error, such as a full disk, since libcurl reports
  // both with the same code.
  if (result == CURLE_WRITE_ERROR && transfer.tooLarge) {
    result = CURLE_FILESIZE_EXCEEDED;
    std::snprintf(errorBuffer, sizeof(errorBuffer), "the download passed the size limit of %d MB (fs_downloadMaxSize)",
                  fs_downloadMaxSize.GetInteger());
  }
  long status = 0;
  if (result == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
      (status < 200 || status > 299)) {
    // only a 2xx answer carries the file; 4xx and 5xx already failed above
    result = CURLE_HTTP_RETURNED_ERROR;
    const char* location = nullptr;
    // The address belongs to the curl handle, so the message is put together before the clean-up.
    // A 302 with a target takes this branch; a 304 without one gets the plain message.
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
      std::snprintf(errorBuffer, sizeof(errorBuffer), "HTTP status %ld: a redirect to %s, which is not followed",
                    status, location);
    } else {
      std::snprintf(errorBuffer, sizeof(errorBuffer), "HTTP status %ld: not a download", status);
    }
  }
  if (result == CURLE_OK) {
    // The last progress call may come before the last piece of data, so the final count is taken
    // from the bytes written.
    request->bytesReceived = ClampToInt(transfer.written);
    if (request->file) {
      // Flushed before the caller can see the request as finished.
      request->file->Flush();
    }
    curl_easy_cleanup(curl);
    return DOWNLOAD_FINISHED;
  }
  // Not every failure fills the buffer; the general text for the code stands in then.
  const char* text = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
  // not the main thread: the engine's printing is not for it
  Sys_Printf("curl_easy_perform failed: %s\n", text);
  std::snprintf(request->errorText, sizeof(request->errorText), "%s", text);
  request->resultCode = result;
  curl_easy_cleanup(curl);
  return DOWNLOAD_FAILED;
}

// Only the file name counts, in either case: "base/PAK001.pk4" matches, "pak/zone.pk4" does not.
bool kyFileSystemLocal::IsBasePackName(const char* osPath) {
  return kyStr::CompareNoCaseN(kyStr::GetFileNamePart(osPath), "pak", 3) == 0;
}

// The flag is written only when the result is true, so callers give it a value beforehand.
bool kyFileSystemLocal::IsDownloadablePak(const pakFile_t* pack, bool& isBinaryOut) {
  if (!pack) {
    return false;
  }
  if (IsBasePackName(pack->osPath.c_str())) {
    common->DPrintf("%s is not a donwloadable pak\n", pack->osPath.c_str());
    return false;
  }
  isBinaryOut = pack->gameCodeStatus == 1;
  return true;
}

// Returns the pack's size and its path relative to a game folder, or 0 with an empty path on any
// refusal. The caller's idea of whether the pack holds game code must agree with the pack's own.
int kyFileSystemLocal::ValidateDownloadPak(int checksum, char pathOut[1024], bool isBinary) {
  pathOut[0] = '\0';
  pakFile_t* pack = FindPackByChecksum(static_cast<unsigned int>(checksum));
  if (!pack) {
    return 0;
  }
  bool packIsBinary = false;
  if (!IsDownloadablePak(pack, packIsBinary)) {
    return 0;
  }
  if (packIsBinary != isBinary) {
    common->DPrintf("%s binary flag mismatch\n", pack->osPath.c_str());
    return 0;
  }
  bool refusedCode = false;
  for (const char* name : {"fs_userpath", "fs_savepath", "fs_devpath", "fs_basepath", "fs_cdpath"}) {
    const char* base = cvarSystem->GetCVarString(name);
    int length = static_cast<int>(std::strlen(base));
    // The folder must be set, must begin the pack's path, and must leave at least one character
    // after the separator.
    if (!length || pack->osPath.CompareNoCaseN(base, length) != 0 || pack->osPath.Length() <= length + 1) {
      continue;
    }
    // With the folder "/games/save" of 11 characters, "/games/save/base/a.pk4" gives "base/a.pk4":
    // the extra one steps over the separator.
    const char* relative = pack->osPath.c_str() + length + 1;
    if (packIsBinary && kyStr::CompareNoCaseN(relative, "base/", 5) == 0) {
      refusedCode = true;
      // The other folders are still tried, since the same pack may lie below more than one of
      // them; the flag only chooses the warning at the end.
      continue;
    }
    return CopyWholePath(pathOut, relative, "kyFileSystem::ValidateDownloadPak") ? pack->fileSize : 0;
  }
  if (refusedCode) {
    common->Warning("kyFileSystem::ValidateDownloadPak: Disallowed download of code from base game path for %s",
                    pack->osPath.c_str());
  } else {
    common->Warning("kyFileSystem::ValidateDownloadPak: failed to extract relative path for %s", pack->osPath.c_str());
  }
  return 0;
}

int kyFileSystemLocal::FindDownloadablePak(const char* requestPath, char osPathOut[1024], bool& isBinaryOut) {
  osPathOut[0] = '\0';
  isBinaryOut = false;
  pakFile_t* match = nullptr;
  int requestLength = static_cast<int>(std::strlen(requestPath));
  // The leading slash makes the match begin at a whole path component: "/b.pk4" finds
  // "/games/base/b.pk4" but not "/games/base/ab.pk4".
  if (requestPath[0] == '/') {
    for (searchListNode_t* node = searchList; node; node = node->next) {
      const kyStr* path = node->pack ? &node->pack->osPath : nullptr;
      if (path && path->Length() > requestLength &&
          std::strcmp(path->c_str() + path->Length() - requestLength, requestPath) == 0) {
        // The search goes on after a match, so the last matching pack in search order is the one
        // used.
        match = node->pack;
      }
    }
  }
  if (!IsDownloadablePak(match, isBinaryOut)) {
    return 0;
  }
  return CopyWholePath(osPathOut, match->osPath.c_str(), "kyFileSystem::FindDownloadablePak") ? match->fileSize : 0;
}

// Reduces a server's name to a bare file name and tells whether it may be used: "base/zone.pk4"
// becomes "zone.pk4" and passes, while "pak001.pk4", "maps/zone.pk4" and ".pk4" are refused. The
// name is written even on refusal, so callers must test the result first.
bool kyFileSystemLocal::DownloadPackName(const char* serverName, kyStr& name) {
  name = serverName ? serverName : "";
  if (name.CompareNoCaseN("base/", 5) == 0) {
    name = name.c_str() + 5;
  }
  int length = name.Length();
  bool safe = length > 4 && length < 256 && IsSafeRelativePath(name.c_str()) && !std::strchr(name.c_str(), '/') &&
              !std::strchr(name.c_str(), '\\') && name[0] != '.' && kyStr::CheckExtension(name.c_str(), "pk4") &&
              !IsBasePackName(name.c_str());
  for (int i = 0; safe && i < length; i++) {
    // Control characters are refused; the cast keeps bytes of 0x80 and above from counting as
    // negative.
    safe = static_cast<unsigned char>(name[i]) >= 0x20;
  }
  return safe;
}

kyFile* kyFileSystemLocal::OpenPackDownload(const char* serverName) {
  kyStr name;
  if (!DownloadPackName(serverName, name)) {
    common->Warning("refusing to download the pak '%s': not a plain .pk4 name", serverName ? serverName : "");
    return nullptr;
  }
  // The final name is not used until the checksum has been verified, so an interrupted download
  // leaves only a file ending in .download.
  kyStr path = BuildOSPath(fs_savepath.GetString(), "base", (name + ".download").c_str());
  CreateOSPath(path.c_str());
  return OpenExplicitFileWrite(path.c_str());
}

// Closes the file in every case and returns 0 unless the pack was added. The server name must be
// the one given to OpenPackDownload, as the final name is derived from it again.
int kyFileSystemLocal::FinishPackDownload(kyFile* file, const char* serverName, unsigned int checksum) {
  kyStr name;
  if (!DownloadPackName(serverName, name)) {
    CloseFile(file);
    return 0;
  }
  // Taken before the close, after which the file can no longer be asked for its path.
  kyStr temporary = file ? file->GetFullPath() : "";
  CloseFile(file);
  if (checksum == 0) {
    // An abandoned download: nothing of it is kept.
    if (temporary.Length()) {
      std::remove(temporary.c_str());
    }
    return 0;
  }
  kyStr final = BuildOSPath(fs_savepath.GetString(), "base", name.c_str());
  pakFile_t* pack = temporary.Length() ? LoadPackFile(temporary.c_str()) : nullptr;
  // The checksum is copied out before the pack is freed. A file that does not load as a pack gives
  // 0 and is deleted like one with the wrong checksum.
  unsigned int found = pack ? pack->checksum : 0;
  FreePackFile(pack);
  if (!found || found != checksum) {
    common->Warning("downloaded pak '%s' has checksum 0x%x, not the 0x%x asked for: deleted", name.c_str(), found,
                    checksum);
    std::remove(temporary.c_str());
    return 0;
  }
  // Both names lie in the same folder, so the rename needs no copy of the data.
  if (std::rename(temporary.c_str(), final.c_str()) != 0) {
    common->Warning("could not rename the downloaded pak to %s: %s", final.c_str(), std::strerror(errno));
    std::remove(temporary.c_str());
    return 0;
  }
  return AddPackFile((kyStr("base/") + name).c_str());
}

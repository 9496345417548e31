// The image manager's work over time: precompressed files read on the file system's download
// thread behind substitute images, the level-load purge and load, and the filter re-check.
#include <chrono>
#include <thread>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "framework/session/Session.h"
#include "network/NetworkSystem.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/image/manager/ImageCVars.h"

// Brings image data in and throws it out over time, using a linked list of pending reads and
// per-image reference flags. StartBackgroundImageLoad opens a file, links the image into
// backgroundImageLoads and queues the read; CompleteBackgroundImageLoads has to be called
// repeatedly to upload what has arrived. pendingLock guards that list and its counter. Around a
// level change, BeginLevelLoad clears the marks, references made afterwards set them again, and
// EndLevelLoad purges what stayed unmarked before it loads what is marked and missing.
extern kyCVar com_purgeAll;

namespace {

// Closes the record's file and frees its buffer once the download thread is done with them.
void ReleaseDownload(downloadRequest_t& download) {
  if (download.file) {
    fileSystem->CloseFile(download.file);
    download.file = nullptr;
  }
  Mem_Free(download.buffer);
  download.buffer = nullptr;
}

}  // namespace

// Returns true when a read is queued or already under way. On false the image is neither linked
// nor counted, and no file stays open.
bool kyImageManager::StartBackgroundImageLoad(kyImage* image) {
  std::lock_guard<std::recursive_mutex> hold(pendingLock);
  if (image->backgroundLoadInProgress) {
    return true;
  }
  if (!image->partialImage) {
    common->Warning("kyImageManager::StartBackgroundImageLoad: %s wasn't a precompressed file", image->imgName.c_str());
    return false;
  }
  char path[256];
  kyImage::PrecompressedFileName(image->imgName.c_str(), path);
  downloadRequest_t& download = image->download;
  // An open file means the image is still linked and counted from the earlier request, so setting
  // the mark is enough. Linking it a second time would corrupt the list.
  if (download.file) {
    // A purge dropped the mark while the read still ran; the read carries on for this request.
    image->backgroundLoadInProgress = true;
    return true;
  }
  // Cleared before the request is handed over: a true left from an earlier read would let the
  // completion pass take the new buffer before it is filled.
  download.completed.store(false, std::memory_order_relaxed);
  download.file = fileSystem->OpenFileReadDefault(path, true, nullptr, true);
  if (!download.file) {
    common->Warning("kyImageManager::StartBackgroundImageLoad: Couldn't load %s", image->imgName.c_str());
    return false;
  }
  download.kind = DOWNLOAD_FILE_READ;
  download.offset = 0;
  download.length = download.file->Length();
  // The shortest file accepted is 124 bytes; an empty file is turned away here too, before a
  // buffer is allocated.
  if (download.length <= 123) {
    common->Warning("kyImageManager::StartBackgroundImageLoad: %s had a bad file length", image->imgName.c_str());
    fileSystem->CloseFile(download.file);
    download.file = nullptr;
    return false;
  }
  if (image_showBackgroundLoads.GetBool()) {
    common->Printf("kyImage::StartBackgroundImageLoad: %s\n", image->imgName.c_str());
  }
  image->backgroundLoadInProgress = true;
  image->nextPending = backgroundImageLoads;
  backgroundImageLoads = image;
  download.buffer = Mem_Alloc(download.length);
  numActiveBackgroundImageLoads++;
  // The request is queued last, when its file, length and buffer are all set, because the download
  // thread may start on it at once.
  fileSystem->BackgroundDownload(&download);
  return true;
}

// Walks the whole pending list, finishes reads that are done and relinks the others into a new
// list. Relinking at the head reverses the order: with A, B, C pending and only B done, C, A
// remain.
void kyImageManager::CompleteBackgroundImageLoads() {
  std::lock_guard<std::recursive_mutex> hold(pendingLock);
  if (!backgroundImageLoads) {
    return;
  }
  const int start = sys->Milliseconds();
  kyImage* remaining = nullptr;
  for (kyImage* image = backgroundImageLoads, *next; image; image = next) {
    next = image->nextPending;
    downloadRequest_t& download = image->download;
    // Finishing is kept to the millisecond the pass began, so a burst of reads spreads over frames.
    if (download.completed.load(std::memory_order_acquire) && sys->Milliseconds() - start <= 0) {
      numActiveBackgroundImageLoads--;
      image->nextPending = nullptr;
      // Read before the mark is cleared. If the mark was dropped meanwhile, the file is still
      // closed and the buffer freed, but the data is not uploaded.
      const bool upload = image->backgroundLoadInProgress;
      image->backgroundLoadInProgress = false;
      if (download.file) {
        fileSystem->CloseFile(download.file);
        download.file = nullptr;
      }
      if (upload) {
        const bool read = download.state.load() != DOWNLOAD_FAILED;
        if (!read || !image->UploadDDS(static_cast<unsigned char*>(download.buffer), download.length)) {
          // A file that could not be read, or whose header lies, gives way to the source.
          image->LoadFromSource(false);
        } else if (image_showBackgroundLoads.GetBool()) {
          common->Printf("kyImageManager::CompleteBackgroundImageLoads: %s\n", image->imgName.c_str());
        }
      }
      // Freed only after UploadDDS has read from it, and on the failure path as well.
      Mem_Free(download.buffer);
      download.buffer = nullptr;
      continue;
    }
    image->nextPending = remaining;
    remaining = image;
  }
  backgroundImageLoads = remaining;
  if (image_showBackgroundLoads.GetBool() && numActiveBackgroundImageLoads != lastPrintedActiveLoads) {
    lastPrintedActiveLoads = numActiveBackgroundImageLoads;
    common->Printf("active background Loads: %i\n", numActiveBackgroundImageLoads);
  }
}

void kyImageManager::UnlinkPending(kyImage* image) {
  std::lock_guard<std::recursive_mutex> hold(pendingLock);
  // link points at the pointer that leads to the current image, so the head and a middle entry are
  // removed the same way. An image that is not in the list changes nothing.
  for (kyImage** link = &backgroundImageLoads; *link; link = &(*link)->nextPending) {
    if (*link == image) {
      *link = image->nextPending;
      image->nextPending = nullptr;
      numActiveBackgroundImageLoads--;
      ReleaseDownload(image->download);
      return;
    }
  }
}

// Empties the pending list without uploading anything, waiting where a read can no longer be
// cancelled. The lock is held throughout, so another thread cannot add a request meanwhile.
void kyImageManager::DrainBackgroundLoads() {
  std::lock_guard<std::recursive_mutex> hold(pendingLock);
  for (kyImage* image = backgroundImageLoads, *next; image; image = next) {
    next = image->nextPending;
    downloadRequest_t& download = image->download;
    if (!fileSystem->CancelBackgroundDownload(&download)) {
      // The read runs or ran: its buffer is the download thread's until it says it is done.
      while (!download.completed.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ReleaseDownload(download);
    image->backgroundLoadInProgress = false;
    image->nextPending = nullptr;
  }
  backgroundImageLoads = nullptr;
  numActiveBackgroundImageLoads = 0;
}

// Purges and loads call GL from this thread, so it takes the context from a running render thread.
static void TakeGLContext() {
  if (renderSystem) {
    renderSystem->StopRenderThread();
  }
}

// The flag is set first, so ImageFromFile only marks images from here on. Generated and
// parameter-made images are passed over, since the level passes reload only from source files.
void kyImageManager::BeginLevelLoad() {
  insideLevelLoad = true;
  TakeGLContext();
  for (int i = 0; i < images.Num(); i++) {
    kyImage* image = images[i];
    if (image->generator || image->fromParameters) {
      continue;
    }
    if (com_purgeAll.GetBool()) {
      image->PurgeImage();
    }
    image->levelLoadReferenced = false;
  }
  BeginLevelLoadVonoTextures(com_purgeAll.GetBool());
}

// Purging runs as a full pass before loading, so the old level's textures are gone before new ones
// are uploaded. A dedicated server only clears the flag and leaves.
void kyImageManager::EndLevelLoad() {
  insideLevelLoad = false;
  if (networkSystem && networkSystem->IsDedicated()) {
    return;
  }
  TakeGLContext();
  const int start = sys->Milliseconds();
  common->Printf("----- kyImageManager::EndLevelLoad -----\n");
  int purged = 0;
  int kept = 0;
  int loaded = 0;
  for (int i = 0; i < images.Num(); i++) {
    kyImage* image = images[i];
    if (image->generator || image->fromParameters) {
      continue;
    }
    // An image referenced outside a level load survives even if this level never asked for it. It
    // counts as kept only if it is loaded.
    if (image->levelLoadReferenced || image->referencedOutsideLevelLoad) {
      if (image->IsLoaded()) {
        kept++;
      }
    } else {
      image->PurgeImage();
      purged++;
    }
  }
  for (int i = 0; i < images.Num(); i++) {
    kyImage* image = images[i];
    if (image->generator || image->fromParameters) {
      continue;
    }
    // Images with a substitute are left out, as the substitute stands in until a background read
    // brings the real data.
    if (image->levelLoadReferenced && !image->IsLoaded() && !image->substitute) {
      image->LoadFromSource(true);
      loaded++;
      // The loading screen is refreshed after every sixteenth load: 40 loads give two updates, at
      // 16 and 32.
      if (loaded % 16 == 0 && gameSession) {
        gameSession->LoadingUpdate();
      }
    }
  }
  common->Printf("%5i purged from previous\n", purged);
  common->Printf("%5i kept from previous\n", kept);
  common->Printf("%5i new loaded\n", loaded);
  int vonoPurged = 0;
  int vonoKept = 0;
  // The callee only adds to these counters, so both must start at zero.
  EndLevelLoadVonoTextures(vonoPurged, vonoKept);
  common->Printf("%5i vonoTextures purged from previous\n", vonoPurged);
  common->Printf("%5i vonoTextures kept from previous\n", vonoKept);
  common->Printf("all images loaded in %5.1f seconds\n", (sys->Milliseconds() - start) * 0.001);
  common->Printf("----------------------------------------\n");
}

// Makes the same choice as the loading pass of EndLevelLoad but purges nothing. The result counts
// the load attempts, whatever their outcome.
int kyImageManager::LoadPendingImages(bool updateLoadingScreen) {
  int loaded = 0;
  for (int i = 0; i < images.Num(); i++) {
    kyImage* image = images[i];
    if (image->generator || image->fromParameters || !image->levelLoadReferenced || image->IsLoaded() ||
        image->substitute) {
      continue;
    }
    image->LoadFromSource(true);
    loaded++;
    if (updateLoadingScreen && loaded % 16 == 0 && gameSession) {
      gameSession->LoadingUpdate();
    }
  }
  return loaded;
}

// Unlike the level-load purge, this also takes generated and parameter-made images.
void kyImageManager::PurgeAllImages() {
  TakeGLContext();
  for (int i = 0; i < images.Num(); i++) {
    images[i]->PurgeImage();
  }
}


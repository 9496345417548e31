// The decoders' lock and the file callbacks of the Vorbis file library.
#include "sound/DecoderLock.h"

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"

// Hands out one lock, built on the first call, and lets the Vorbis library read, seek and tell on
// an engine file that it knows only as an untyped pointer.
zuSysMutex& Sound_DecoderLock() {
  static zuSysMutex lock;
  return lock;
}

size_t fs_readOGG(void* dest, size_t size, size_t count, void* file) {
  const size_t bytes = size * count;
  // Read counts in int, so a larger request is cut to 0x7FFFFFFF bytes before the cast. A negative
  // result becomes 0, because size_t would turn it into a huge count.
  const int got = static_cast<kyFile*>(file)->Read(dest, bytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bytes));
  return got < 0 ? 0 : static_cast<size_t>(got);
}

int fs_seekOGG(void* file, int64_t offset, int whence) {
  // The numbers 0, 1 and 2 are the C library's SEEK_SET, SEEK_CUR and SEEK_END.
  fsOrigin_t origin = FS_SEEK_SET;
  switch (whence) {
    case 0:
      origin = FS_SEEK_SET;
      break;
    case 1:
      origin = FS_SEEK_CUR;
      break;
    case 2:
      origin = FS_SEEK_END;
      break;
    default:
      kyLib::common->FatalError("fs_seekOGG: seek without type\n");
  }
  return static_cast<kyFile*>(file)->Seek(static_cast<long>(offset), origin);
}

int fs_closeOGG(void*) { return 0; }

long fs_tellOGG(void* file) { return static_cast<kyFile*>(file)->Tell(); }

ov_callbacks Sound_OggCallbacks() {
  ov_callbacks callbacks;
  callbacks.read_func = fs_readOGG;
  callbacks.seek_func = fs_seekOGG;
  callbacks.close_func = fs_closeOGG;
  callbacks.tell_func = fs_tellOGG;
  return callbacks;
}

// Buffered positional reads of a pack for the zip reader; see PackSource.h.
#include "framework/filesystem/PackSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint64_t READ_AHEAD = 8192;

struct packStream_t {
  std::shared_ptr<packSource_t> source;
  uint64_t pos = 0;
  uint64_t bufStart = 0;
  uint64_t bufLength = 0;
  bool error = false;
  unsigned char buf[READ_AHEAD];
};

// Reads at an offset, retrying interrupted and partial reads; the bytes delivered.
uint64_t ReadAt(int fd, uint64_t offset, unsigned char* dest, uint64_t length, bool& error) {
  uint64_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, dest + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      error = n < 0;
      break;
    }
    done += static_cast<uint64_t>(n);
  }
  return done;
}

voidpf ZCALLBACK StreamOpen(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) {
    return nullptr;
  }
  packStream_t* stream = new packStream_t;
  stream->source = *static_cast<std::shared_ptr<packSource_t>*>(opaque);
  return stream;
}

uLong ZCALLBACK StreamRead(voidpf, voidpf s, void* buffer, uLong size) {
  packStream_t* stream = static_cast<packStream_t*>(s);
  const packSource_t& src = *stream->source;
  unsigned char* dest = static_cast<unsigned char*>(buffer);
  uint64_t wanted = size;
  // The zip reader takes a short read for zero bytes rather than a failure, so one is reported
  // through the error query instead: a truncated pack then fails to open.
  if (stream->pos >= src.size) {
    stream->error = size > 0;
    return 0;
  }
  if (wanted > src.size - stream->pos) {
    wanted = src.size - stream->pos;
    stream->error = true;
  }
  uint64_t done = 0;
  while (done < wanted) {
    uint64_t pos = stream->pos;
    uint64_t left = wanted - done;
    uint64_t n;
    if (pos >= src.tailStart) {
      n = std::min<uint64_t>(left, src.size - pos);
      std::memcpy(dest + done, src.tail.data() + (pos - src.tailStart), n);
    } else if (pos >= stream->bufStart && pos < stream->bufStart + stream->bufLength) {
      n = std::min<uint64_t>(left, stream->bufStart + stream->bufLength - pos);
      std::memcpy(dest + done, stream->buf + (pos - stream->bufStart), n);
    } else if (left >= READ_AHEAD) {
      // large reads (compressed data) go straight into the caller's buffer, stopping at the tail
      n = ReadAt(src.fd, pos, dest + done, std::min<uint64_t>(left, src.tailStart - pos), stream->error);
      if (n == 0) {
        stream->error = true;
        break;
      }
    } else {
      stream->bufStart = pos;
      stream->bufLength = ReadAt(src.fd, pos, stream->buf, std::min<uint64_t>(READ_AHEAD, src.tailStart - pos),
                                 stream->error);
      if (stream->bufLength == 0) {
        stream->error = true;
        break;
      }
      continue;
    }
    stream->pos += n;
    done += n;
  }
  return static_cast<uLong>(done);
}

uLong ZCALLBACK StreamWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK StreamTell(voidpf, voidpf s) { return static_cast<packStream_t*>(s)->pos; }

long ZCALLBACK StreamSeek(voidpf, voidpf s, ZPOS64_T offset, int origin) {
  packStream_t* stream = static_cast<packStream_t*>(s);
  uint64_t base;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      base = 0;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = stream->pos;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = stream->source->size;
      break;
    default:
      return -1;
  }
  uint64_t target = base + offset;  // the reader passes negative offsets as wrapped unsigned values
  if (target > stream->source->size) {
    return -1;
  }
  stream->pos = target;
  return 0;
}

int ZCALLBACK StreamClose(voidpf, voidpf s) {
  delete static_cast<packStream_t*>(s);
  return 0;
}

int ZCALLBACK StreamError(voidpf, voidpf s) { return static_cast<packStream_t*>(s)->error ? 1 : 0; }

}  // namespace

packSource_t::~packSource_t() {
  if (fd >= 0) {
    close(fd);
  }
}

bool packSource_t::Read(uint64_t at, uint64_t length, unsigned char* dest) const {
  if (at > size || length > size - at) {
    return false;
  }
  if (at >= tailStart) {
    std::memcpy(dest, tail.data() + (at - tailStart), length);
    return true;
  }
  bool error = false;
  return ReadAt(fd, at, dest, length, error) == length;
}

std::shared_ptr<packSource_t> packSource_t::Open(const char* osPath) {
  int fd = open(osPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  auto source = std::make_shared<packSource_t>();
  source->fd = fd;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return nullptr;
  }
  source->size = static_cast<uint64_t>(st.st_size);
  uint64_t tailLength = std::min(source->size, PACK_END_SEARCH);
  source->tailStart = source->size - tailLength;
  source->tail.resize(tailLength);
  bool error = false;
  if (ReadAt(fd, source->tailStart, source->tail.data(), tailLength, error) != tailLength) {
    return nullptr;
  }
  return source;
}

unzFile OpenPackHandle(const std::shared_ptr<packSource_t>& source, const char* osPath) {
  // The reader copies the function table but keeps the opaque pointer, and calls open only
  // inside unzOpen2_64, so a pointer to the caller's shared pointer lives long enough.
  std::shared_ptr<packSource_t> keep = source;
  zlib_filefunc64_def functions;
  functions.zopen64_file = StreamOpen;
  functions.zread_file = StreamRead;
  functions.zwrite_file = StreamWrite;
  functions.ztell64_file = StreamTell;
  functions.zseek64_file = StreamSeek;
  functions.zclose_file = StreamClose;
  functions.zerror_file = StreamError;
  functions.opaque = &keep;
  return unzOpen2_64(osPath, &functions);
}

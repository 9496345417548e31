// The 64-bit file, the Targa image source and the dynamic-texture source.
#include "tools/surfacetree/TextureTGA.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "tools/surfacetree/ImageManager.h"
#include "tools/surfacetree/SurfaceTreeManager.h"

// Reads picture files and supplies pages of them to the image cache, which binds them as textures.
// zuFile64 hides whether bytes come from a pack or a file descriptor; ConvertPixels turns
// blue-first or grey pixels into red-first ones. A page request in zuTextureTGA opens and checks
// the file, reuses the held page or settles on the whole picture or a clipped part, then PageIn
// allocates memory and ReadPage fills it. zuDynamicTexture answers the same paging calls from a
// buffer it owns. Closing the file leaves header, time and page data for the next request.
zuFile64::~zuFile64() { Close(); }

// Mode 0 reads and any other mode writes. For reading, the file system first finds the file along
// its search paths; a loose file is then reopened by its full path as a plain descriptor, which
// ReadAt and ReadPieces need for reads at an offset.
bool zuFile64::Open(const char* fileName, int openMode) {
  if (IsOpen() || !kyLib::fileSystem) {
    return false;
  }
  name = fileName;
  mode = openMode;
  if (openMode == 0) {
    kyFile* f = kyLib::fileSystem->OpenFileReadDefault(fileName, false);
    if (!f) {
      return false;
    }
    if (kyLib::fileSystem->FileIsInPAK(fileName)) {
      // A pack member is no file of its own: read it through the file system's object.
      packFile = f;
      // Time and length are noted once at opening; Seek checks its targets against this length.
      packTime = f->Timestamp();
      length = f->Length();
      return true;
    }
    const kyStr path = f->GetFullPath();
    kyLib::fileSystem->CloseFile(f);
    // Reading a picture is no use of it that its access time should record, and leaving the time
    // alone spares every read the check. Only the file's owner may ask that; others read plainly.
    handle = ::open(path.c_str(), O_RDONLY | O_NOATIME);
    if (handle < 0 && errno == EPERM) {
      handle = ::open(path.c_str(), O_RDONLY);
    }
  } else {
    const kyStr path = kyLib::fileSystem->RelativePathToOSPath(fileName, "fs_savepath");
    // An existing file is emptied at once. The name is taken relative to fs_savepath.
    handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
  }
  if (handle < 0) {
    return false;
  }
  // The length is found by seeking to the end, so the position has to be set back to the start
  // before the first read.
  const off_t end = ::lseek(handle, 0, SEEK_END);
  length = end < 0 ? 0 : static_cast<int64_t>(end);
  ::lseek(handle, 0, SEEK_SET);
  return true;
}

// Each handle is reset after closing, so a second call or the destructor finds nothing to do. The
// pack object goes back to the file system that made it.
void zuFile64::Close() {
  if (handle >= 0) {
    ::close(handle);
    handle = -1;
  }
  if (packFile) {
    kyLib::fileSystem->CloseFile(packFile);
    packFile = nullptr;
  }
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. Returns the new
// position or -1.
int64_t zuFile64::Seek(int64_t offset, int origin) {
  if (packFile) {
    const int64_t base = origin == 1 ? packFile->Tell() : origin == 2 ? length : 0;
    const int64_t target = base + offset;
    // In a pack member of 100 bytes, an offset of -10 from the end gives 90, while 101 from the
    // start is refused and leaves the position alone. A plain file follows lseek, which accepts
    // positions past the end.
    if (target < 0 || target > length) {
      return -1;
    }
    packFile->Seek(static_cast<long>(target), FS_SEEK_SET);
    return target;
  }
  if (handle < 0) {
    return -1;
  }
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  return static_cast<int64_t>(::lseek(handle, static_cast<off_t>(offset), whence));
}

int64_t zuFile64::Tell() const {
  if (packFile) {
    return packFile->Tell();
  }
  return handle >= 0 ? static_cast<int64_t>(::lseek(handle, 0, SEEK_CUR)) : -1;
}

// Makes a single read, which may return fewer bytes than asked. An error and the end of the file
// both give 0; callers that need the full amount use ReadFully.
int zuFile64::Read(void* buffer, int size) {
  if (mode != 0 || size <= 0) {
    return 0;
  }
  if (packFile) {
    return packFile->Read(buffer, size);
  }
  if (handle < 0) {
    return 0;
  }
  const ssize_t n = ::read(handle, buffer, static_cast<size_t>(size));
  return n < 0 ? 0 : static_cast<int>(n);
}

bool zuFile64::ReadFully(void* buffer, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    // Read takes and returns an int, so larger requests are split into chunks of at most 1 GiB.
    const int chunk = static_cast<int>(std::min<size_t>(size, 1u << 30));
    const int n = Read(out, chunk);
    if (n <= 0) {
      return false;
    }
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Fails unless the full size arrives, and the buffer may then be partly written. On a plain file
// pread leaves the file position alone; pack members and requests above 1 GiB move it.
bool zuFile64::ReadAt(void* buffer, size_t size, int64_t offset) {
  if (mode != 0 || offset < 0) {
    return false;
  }
  if (packFile || size > (1u << 30)) {
    return Seek(offset, 0) == offset && ReadFully(buffer, size);
  }
  if (handle < 0) {
    return false;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(handle, out, size, static_cast<off_t>(offset));
    // Zero means the file ended before the request was filled, which counts as a failure like an
    // error does.
    if (n <= 0) {
      return false;
    }
    out += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool zuFile64::ReadPieces(const zuSurfaceTree::zuReadPiece* pieces, int count) {
  if (mode != 0 || count < 0) {
    return false;
  }
  // The whole list is checked before the first byte is read, so a bad piece leaves the buffers
  // untouched. A failure during reading may leave some of them filled.
  for (int i = 0; i < count; i++) {
    if (pieces[i].offset < 0 || pieces[i].size > (1u << 30)) {
      return false;
    }
  }
  if (handle >= 0 && !packFile) {
    return zuSurfaceTree::zuBatchRead::ReadPieces(handle, pieces, count);
  }
  for (int i = 0; i < count; i++) {
    if (!ReadAt(pieces[i].buffer, pieces[i].size, pieces[i].offset)) {
      return false;
    }
  }
  return true;
}

int zuFile64::Timestamp() const {
  if (packFile) {
    return static_cast<int>(packTime);
  }
  struct stat st;
  if (handle < 0 || ::fstat(handle, &st) != 0) {
    return 0;
  }
  // The seconds are cut to 32 bits and carried in an int. Callers must cast back to uint32_t
  // before comparing, because times from 2038 on come out negative as an int.
  return static_cast<int>(static_cast<uint32_t>(st.st_mtime));
}

namespace zuSurfaceTree {

namespace {

// Low byte first, so the bytes 0x00 0x04 give 1024.
uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The row conversions split by layout, so that no loop branches per pixel.
#if defined(__x86_64__)
// Blue-green-red to red-green-blue, sixteen pixels (three vectors) a step; the scalar tail
// finishes the last pixels. A step reads all its bytes before it writes any, and no step reads
// what an earlier one wrote, so in and out may be the same row, and no load waits on the
// forwarding of a store it half overlaps.
__attribute__((target("ssse3"))) int64_t SwapRedBlueSSSE3(const uint8_t* in, uint8_t* out, int64_t count) {
  constexpr char Z = static_cast<char>(0x80);  // a zero byte of the shuffle
  // Pixels 5 and 10 straddle the vectors: their outer bytes come from the neighbouring vector.
  const __m128i fromA = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, Z);
  // Pixel 5 occupies bytes 15 to 17. Its red, input byte 17, is byte 1 of the second vector and
  // must end up as the last byte of the first.
  const __m128i aFromB = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 1);
  const __m128i fromB = _mm_setr_epi8(0, Z, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, Z, 15);
  const __m128i bFromA = _mm_setr_epi8(Z, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
  // Pixel 10 occupies bytes 30 to 32, so its red is the first byte of the third vector and its
  // blue, byte 14 of the second, opens the third output.
  const __m128i bFromC = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 0, Z);
  const __m128i fromC = _mm_setr_epi8(Z, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
  const __m128i cFromB = _mm_setr_epi8(14, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z);
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i* from = reinterpret_cast<const __m128i*>(in + i * 3);
    const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1), c = _mm_loadu_si128(from + 2);
    __m128i* to = reinterpret_cast<__m128i*>(out + i * 3);
    // Each shuffle leaves zeros where the other vector supplies the byte, so an or joins the
    // parts.
    _mm_storeu_si128(to, _mm_or_si128(_mm_shuffle_epi8(a, fromA), _mm_shuffle_epi8(b, aFromB)));
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, fromB), _mm_shuffle_epi8(a, bFromA)),
                                          _mm_shuffle_epi8(c, bFromC)));
    _mm_storeu_si128(to + 2, _mm_or_si128(_mm_shuffle_epi8(c, fromC), _mm_shuffle_epi8(b, cFromB)));
  }
  // The number of pixels converted, a multiple of 16: a count of 20 returns 16 and a count of 15
  // returns 0. The caller converts the rest.
  return i;
}

// Asked at static initialisation, which may come before the compiler's own processor probe.
const bool haveSSSE3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

}  // namespace

// Count is in pixels. In and out may be the same row only when bytesPerPixel equals channels; with
// larger output pixels, a write would destroy input not yet read. Widest lets the caller hold back
// the vector step.
void ConvertPixels(const uint8_t* in, int bytesPerPixel, uint8_t* out, int channels, int64_t count, int widest) {
#if defined(__x86_64__)
  if (bytesPerPixel == 3 && channels == 3 && widest >= PIXELS_SSSE3 && haveSSSE3) {
    const int64_t done = SwapRedBlueSSSE3(in, out, count);
    in += done * 3;
    out += done * 3;
    // The remaining pixels fall through to the scalar branch for equal sizes below.
    count -= done;
  }
#else
  (void)widest;
#endif
  if (bytesPerPixel == 1) {
    for (int64_t i = 0; i < count; i++, out += channels) {
      // A grey value of 100 becomes 100, 100, 100, with an opaque 255 when there is a fourth
      // channel.
      out[0] = out[1] = out[2] = in[i];
      if (channels == 4) out[3] = 255;
    }
  } else if (channels == bytesPerPixel) {
    // Also the conversion in place: each pixel is read whole before it is written.
    for (int64_t i = 0; i < count; i++, in += bytesPerPixel, out += bytesPerPixel) {
      const uint8_t blue = in[0];
      out[0] = in[2];
      out[1] = in[1];
      out[2] = blue;
      if (channels == 4) out[3] = in[3];
    }
  } else if (channels == 3) {
    // Three channels from four: the file's alpha is dropped.
    for (int64_t i = 0; i < count; i++, in += bytesPerPixel, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  } else {
    for (int64_t i = 0; i < count; i++, in += bytesPerPixel, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = bytesPerPixel == 4 ? in[3] : 255;
    }
  }
}

zuTextureTGA::zuTextureTGA(const char* name, int mode) : fileName(name) { edgeMode = mode; }

zuTextureTGA::~zuTextureTGA() { CloseFile(); }

// The descriptor is given up, but header, bytesPerPixel and fileTime stay, so the size remains
// known and a later open can tell whether the file has changed.
void zuTextureTGA::CloseFile() {
  delete file;
  file = nullptr;
}

bool zuTextureTGA::Open() {
  // An already open file is kept with its header and time, which lets PageIn call Open again after
  // its caller has done so.
  if (file) {
    return true;
  }
  // No name and the placeholder name mean no picture, which fails without a warning.
  if (fileName.Length() == 0 || kyStr::CompareNoCase(fileName.c_str(), "<none>") == 0) {
    return false;
  }
  file = new zuFile64;
  if (!file->Open(fileName.c_str(), 0)) {
    kyLib::Warning("zuTextureTGA::Open : Failed to open '%s'", fileName.c_str());
    CloseFile();
    return false;
  }
  // Taken from the opened file itself, so time and header describe the same file.
  fileTime = file->Timestamp();
  if (!ReadHeader()) {
    CloseFile();
    return false;
  }
  file->Seek(header.idLength, 1);
  return true;
}

// Decodes the 18 header bytes field by field, which makes the result independent of struct padding
// and the machine's byte order. Returns false with a message for a layout the reader does not
// take.
bool zuTextureTGA::ReadHeader() {
  uint8_t raw[18];
  header = tgaHeader_t{};
  bytesPerPixel = 0;
  if (file->Read(raw, 18) != 18) {
    kyLib::Printf(" ERROR( %s ): incomplete file\n", fileName.c_str());
    return false;
  }
  header.idLength = raw[0];
  header.colorMapType = raw[1];
  header.imageType = raw[2];
  header.colorMapIndex = Little16(raw + 3);
  header.colorMapLength = Little16(raw + 5);
  header.colorMapSize = raw[7];
  header.xOrigin = Little16(raw + 8);
  header.yOrigin = Little16(raw + 10);
  header.width = Little16(raw + 12);
  header.height = Little16(raw + 14);
  header.pixelSize = raw[16];
  header.attributes = raw[17];
  bytesPerPixel = header.pixelSize / 8;
  const char* name = fileName.c_str();
  if (header.imageType != 2 && header.imageType != 3 && header.imageType != 10) {
    kyLib::Printf(" ERROR (%s): Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n", name);
    return false;
  }
  if (header.colorMapType != 0) {
    kyLib::Printf(" ERROR( %s ): colormaps not supported\n", name);
    return false;
  }
  if (header.pixelSize != 32 && header.pixelSize != 24 && header.imageType != 3) {
    kyLib::Printf(" ERROR( %s ): Only 32 or 24 bit images supported (no colormaps)\n", name);
    return false;
  }
  // Uncompressed pixels have a known size, so a truncated file is found here, before memory is
  // taken for a page. At 1024 by 512 and 24 bits, 1572864 bytes must follow the header and id
  // field. Run-length data (type 10) has no size that could be computed from the header.
  if (header.imageType == 2 || header.imageType == 3) {
    const int64_t available = file->Length() - 18 - header.idLength;
    // Widened before multiplying: the largest dimensions at four bytes a pixel come to about 17
    // GB, far beyond an int.
    const int64_t needed = static_cast<int64_t>(header.width) * header.height * bytesPerPixel;
    if (available < needed) {
      kyLib::Printf(" ERROR( %s ): incomplete file\n", name);
      return false;
    }
  }
  // Grey images pass the earlier depth test with any depth, so it is this one that turns away a
  // 16-bit grey file.
  if (header.pixelSize != 8 && header.pixelSize != 24 && header.pixelSize != 32) {
    kyLib::Printf(" ERROR( %s ): illegal pixel_size '%d'\n", name, header.pixelSize);
    return false;
  }
  return true;
}

// True means the last reading still matches the file. False means it was never read, cannot be
// opened now, or is newer on disk; in the last case texture and page data are dropped so that the
// next request loads the new picture.
bool zuTextureTGA::CheckReload() {
  if (fileTime == 0) {
    return false;
  }
  // A separate handle, closed by its destructor, so that the source's own file and header are not
  // disturbed.
  zuFile64 probe;
  if (!probe.Open(fileName.c_str(), 0)) {
    return false;
  }
  if (static_cast<uint32_t>(fileTime) >= static_cast<uint32_t>(probe.Timestamp())) {
    return true;
  }
  zuImageManager::GetInstance().PurgeSource(this);
  FreeData();
  return false;
}

bool zuTextureTGA::OpenForPage() {
  // One open both reads the header and tells whether the file changed since the last read.
  const uint32_t previous = static_cast<uint32_t>(fileTime);
  if (!Open()) {
    return false;
  }
  if (previous != 0 && previous < static_cast<uint32_t>(fileTime)) {
    zuImageManager::GetInstance().PurgeSource(this);
    FreeData();
  }
  return true;
}

// Makes the header available without loading pixels, and opens nothing for good.
void zuTextureTGA::Prepare() {
  if (file || CheckReload()) {
    return;
  }
  if (Open()) {
    CloseFile();
  }
}

// Cuts the requested rectangle to the picture and records page and window. In a picture 1000 wide,
// x = -100 with w = 600 becomes pixels 0 to 500 and a window from 0 to 0.5. An empty remainder or
// one above the size limit is refused with a warning, not scaled down.
bool zuTextureTGA::ClipPage(int64_t x, int64_t y, int64_t w, int64_t h) {
  const int64_t width = header.width;
  const int64_t height = header.height;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(x + w, width), y1 = std::min<int64_t>(y + h, height);
  if (x1 <= x0 || y1 <= y0) {
    kyLib::Warning("zuTextureTGA::PageIn : the page (%lld, %lld, %lld, %lld) lies outside '%s'",
                   static_cast<long long>(x), static_cast<long long>(y), static_cast<long long>(w),
                   static_cast<long long>(h), fileName.c_str());
    return false;
  }
  const int64_t maxSize = zuSurfaceTreeManager::GetInstance().GetMaxImageSize();
  if (x1 - x0 > maxSize || y1 - y0 > maxSize) {
    kyLib::Warning("zuTextureTGA::PageIn : a page of %lld x %lld of '%s' is larger than the maximum image size %lld",
                   static_cast<long long>(x1 - x0), static_cast<long long>(y1 - y0), fileName.c_str(),
                   static_cast<long long>(maxSize));
    return false;
  }
  SetPage(x0, y0, x1 - x0, y1 - y0, false);
  window[0] = static_cast<float>(x0) / static_cast<float>(width);
  window[1] = static_cast<float>(y0) / static_cast<float>(height);
  window[2] = static_cast<float>(x1) / static_cast<float>(width);
  window[3] = static_cast<float>(y1) / static_cast<float>(height);
  return true;
}

// Returns true when the request is settled, with the answer in result and the file closed. False
// means that the picture is too large to load whole: the file is still open, its header valid, and
// the caller must clip a page, load it and close.
bool zuTextureTGA::StartPageIn(bool sameAsHeld, int repeat, int tag, bool& result) {
  result = false;
  if (!OpenForPage()) {
    return true;
  }
  zuImageManager& cache = zuImageManager::GetInstance();
  if (data) {
    // A whole picture serves any request, a partial page only the same one. If OpenForPage found a
    // newer file, the data is already gone and this is not reached.
    if (wholeImage || sameAsHeld) {
      cache.TouchImageData(this);
      cache.BindSourceTexture(this, repeat, tag);
      CloseFile();
      result = true;
      return true;
    }
    FreeData();
  }
  pageChannels = bytesPerPixel;
  const int maxSize = zuSurfaceTreeManager::GetInstance().GetMaxImageSize();
  // A picture within the limit is loaded whole even when a part was asked for, so later requests
  // reuse it. With a limit of 2048, a 2048 by 1024 picture goes this way and a 4096 by 1024 one is
  // paged in parts.
  if (maxSize < header.width || maxSize < header.height) {
    return false;
  }
  SetPage(0, 0, header.width, header.height, true);
  window[0] = window[1] = 0.0f;
  window[2] = window[3] = 1.0f;
  result = PageIn(repeat, tag);
  CloseFile();
  return true;
}

bool zuTextureTGA::PageInRect(int x, int y, int w, int h, int repeat, int tag) {
  bool result = false;
  if (StartPageIn(x == pageX && y == pageY && w == pageWidth && h == pageHeight, repeat, tag, result)) {
    return result;
  }
  result = ClipPage(x, y, w, h) && PageIn(repeat, tag);
  CloseFile();
  return result;
}

bool zuTextureTGA::PageInWindow(const float requested[4], int repeat, int tag) {
  float wrapped[4] = {requested[0], requested[1], requested[2], requested[3]};
  WrapWindow(wrapped);
  bool result = false;
  // The comparison is exact, bit for bit, against the window stored by the last request; a minimal
  // difference loads the page again.
  if (StartPageIn(std::memcmp(wrapped, window, sizeof(wrapped)) == 0, repeat, tag, result)) {
    return result;
  }
  const double width = header.width, height = header.height;
  const int64_t x = static_cast<int64_t>(width * wrapped[0]);
  const int64_t y = static_cast<int64_t>(height * wrapped[1]);
  // The width is the difference of two truncated edges, not a truncated width, so neighbouring
  // windows meet without gap or overlap. At width 1000, the window 0.25 to 0.5 gives x = 250 and w
  // = 250.
  const int64_t w = static_cast<int64_t>(width * wrapped[2]) - x;
  const int64_t h = static_cast<int64_t>(height * wrapped[3]) - y;
  if (ClipPage(x, y, w, h)) {
    // The page keeps the window it was asked by, so the same request finds it again.
    std::memcpy(window, wrapped, sizeof(wrapped));
    result = PageIn(repeat, tag);
  }
  CloseFile();
  return result;
}

bool zuTextureTGA::PageIn(int repeat, int tag) {
  zuImageManager& cache = zuImageManager::GetInstance();
  // Grey files have one byte a pixel, but pages hold at least three channels. This must come
  // before PageBytes is used for the allocation.
  pageChannels = std::max(pageChannels, 3);
  try {
    if (zuSurfaceTreeManager::GetInstance().noTextures) {
      FreeData();
      data = cache.AllocImageData(this, PageBytes());
      for (int64_t row = 0; row < pageHeight; row++) {
        for (int64_t col = 0; col < pageWidth; col++) {
          // Neighbouring pixels alternate, starting with 0 at the top left. The pixel data of the
          // file is not read, though the callers have already read its header for the size.
          const uint8_t v = ((col + row) & 1) ? 255 : 0;
          std::memset(data + static_cast<size_t>(row * pageWidth + col) * static_cast<size_t>(pageChannels), v,
                      static_cast<size_t>(pageChannels));
        }
      }
      cache.BindSourceTexture(this, repeat, tag);
      return true;
    }
    if (!Open()) {
      return false;
    }
    if (header.imageType == 10) {
      kyLib::Warning("zuTextureTGA::PageIn : RLE-encoded TGA files are not supported");
      FreeData();
      CloseFile();
      return false;
    }
    // The old page is released before the new one is allocated, so the two need not fit in memory
    // together.
    FreeData();
    data = cache.AllocImageData(this, PageBytes());
    if (!ReadPage()) {
      kyLib::Warning("zuTextureTGA::PageIn : '%s' could not be read", fileName.c_str());
      FreeData();
      CloseFile();
      return false;
    }
    CloseFile();
    cache.BindSourceTexture(this, repeat, tag);
    return true;
  } catch (const std::bad_alloc&) {
    CloseFile();
    FreeData();
    kyLib::Warning("Ran out of memory while paging in %s, this node will not be rendered.", fileName.c_str());
    return false;
  }
}

// Fills data with the page in red-first order, top row first, whichever way the file stores its
// rows. It relies on page and header being set and data being allocated; on false the contents are
// incomplete and PageIn discards them.
bool zuTextureTGA::ReadPage() {
  zuImageManager& cache = zuImageManager::GetInstance();
  const int64_t width = header.width, height = header.height;
  const int64_t pixelStart = 18 + static_cast<int64_t>(header.idLength);
  const int64_t rowBytes = width * bytesPerPixel;
  // Bit 0x20 of the Targa descriptor byte marks a file whose first row is the top one; without it
  // the rows run from the bottom up.
  const bool topLeft = (header.attributes & 0x20) != 0;
  const size_t outRowBytes = static_cast<size_t>(pageWidth) * static_cast<size_t>(pageChannels);
  // The file rows of the page, in file order, come in runs that fill the load buffer: whole rows
  // in one read, a window's row spans as one batch of pieces.
  const size_t spanBytes = static_cast<size_t>(pageWidth) * static_cast<size_t>(bytesPerPixel);
  const bool fullRows = pageX == 0 && pageWidth == width;
  // Where a file pixel is as large as a page pixel, the spans of a window land in their page rows
  // and are converted there, while the kernel's copy is still in the cache; whole rows land there
  // too when the file's rows are in page order. Grey pixels grow, so they go through the buffer.
  const bool inPlace = bytesPerPixel == pageChannels && (!fullRows || topLeft);
  // At least one row is taken, even if a single row is larger than the load buffer size.
  const int64_t rowsPerRun = std::max<int64_t>(1, static_cast<int64_t>(LOAD_BUFFER_SIZE / std::max<size_t>(spanBytes, 1)));
  std::vector<zuReadPiece> pieces;
  const size_t bufferSize = inPlace ? 0 : static_cast<size_t>(std::min<int64_t>(rowsPerRun, pageHeight)) * spanBytes;
  uint8_t* buffer = inPlace ? nullptr : cache.GetLoadBuffer(bufferSize);
  bool ok = true;
  // First file row of the page: the file's last rows come first in a bottom-left file.
  const int64_t firstFileRow = topLeft ? pageY : height - pageY - pageHeight;
  for (int64_t done = 0; done < pageHeight && ok;) {
    const int64_t rows = std::min<int64_t>(rowsPerRun, pageHeight - done);
    const int64_t fileRow = firstFileRow + done;
    // Page row 0 is the picture's top row.
    auto pageRow = [&](int64_t r) { return topLeft ? done + r : pageHeight - 1 - (done + r); };
    auto loaded = [&](int64_t r) {
      return inPlace ? data + static_cast<size_t>(pageRow(r)) * outRowBytes
                     : buffer + static_cast<size_t>(r) * spanBytes;
    };
    if (fullRows) {
      // One read can fill several rows because full rows follow each other without a gap, both in
      // the file and at the destination.
      ok = file->ReadAt(loaded(0), static_cast<size_t>(rows) * spanBytes, pixelStart + fileRow * rowBytes);
    } else {
      pieces.resize(static_cast<size_t>(rows));
      for (int64_t r = 0; r < rows; r++) {
        // Each row contributes one span, which skips the file pixels left of the page.
        pieces[static_cast<size_t>(r)] = {loaded(r), spanBytes,
                                          pixelStart + (fileRow + r) * rowBytes + pageX * bytesPerPixel};
      }
      ok = file->ReadPieces(pieces.data(), static_cast<int>(rows));
    }
    if (ok) {
      bytesRead += static_cast<uint64_t>(rows) * spanBytes;
      for (int64_t r = 0; r < rows; r++) {
        // When reading in place, source and destination are the same row, which ConvertPixels
        // allows for equal pixel sizes.
        ConvertPixels(loaded(r), bytesPerPixel, data + static_cast<size_t>(pageRow(r)) * outRowBytes, pageChannels,
                      pageWidth);
      }
    }
    done += rows;
  }
  if (buffer) {
    // Reached after a failed read as well, and given back with the size it was requested with.
    cache.FreeLoadBuffer(bufferSize, buffer);
  }
  return ok;
}

zuDynamicTexture::~zuDynamicTexture() {
  // Data may point into pixels, so it is let go and the texture purged before the buffer itself is
  // deleted.
  FreeData();
  zuImageManager::GetInstance().PurgeSource(this);
  delete[] pixels;
}

// The copy gets the edge mode and signature but no picture; it stays empty until SetPicture is
// called on it. The caller owns it.
zuUtility::zuClass* zuDynamicTexture::Clone() const {
  zuDynamicTexture* copy = new zuDynamicTexture;
  copy->edgeMode = edgeMode;
  copy->signature = signature;
  return copy;
}

// Takes ownership of newPixels, which must come from new[] and must not be the buffer already
// held, since that one is deleted here. Null leaves an empty picture of size 0.
void zuDynamicTexture::SetPicture(uint8_t* newPixels, int newWidth, int newHeight, int newChannels) {
  FreeData();
  zuImageManager::GetInstance().PurgeSource(this);
  delete[] pixels;
  pixels = newPixels;
  width = newPixels ? newWidth : 0;
  height = newPixels ? newHeight : 0;
  channels = newPixels ? newChannels : 0;
}

void zuDynamicTexture::FreeData() {
  // A whole page is the source's own buffer and was never the cache's, so it is merely forgotten
  // here; pixels still owns it.
  if (data && !wholeImage) {
    zuImageManager::GetInstance().FreeImageData(this);
  }
  data = nullptr;
}

bool zuDynamicTexture::PageInWhole(int repeat, int tag) {
  zuImageManager& cache = zuImageManager::GetInstance();
  if (data && wholeImage) {
    cache.TouchImageData(this);
    cache.BindSourceTexture(this, repeat, tag);
    return true;
  }
  FreeData();
  SetPage(0, 0, width, height, true);
  window[0] = window[1] = 0.0f;
  window[2] = window[3] = 1.0f;
  pageChannels = channels;
  // The page is described even without pixels, but data stays null and the call fails, so nothing
  // is bound.
  if (!pixels) {
    return false;
  }
  // The page is the source's own buffer: nothing is copied or taken from the cache.
  data = pixels;
  cache.BindSourceTexture(this, repeat, tag);
  return true;
}

// The requested part is ignored: the whole picture is bound, and window says 0 to 1 accordingly.
bool zuDynamicTexture::PageInRect(int, int, int, int, int repeat, int tag) { return PageInWhole(repeat, tag); }

bool zuDynamicTexture::PageInWindow(const float[4], int repeat, int tag) { return PageInWhole(repeat, tag); }

}  // namespace zuSurfaceTree

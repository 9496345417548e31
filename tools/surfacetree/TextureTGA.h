// Targa pictures of any size as image sources: the header is read once, then only the page being
// drawn is read, its rows' spans at 64-bit offsets in batches; a picture within the maximum image
// size is paged whole. zuFile64 is the 64-bit file the source reads through.
#pragma once

#include <cstdint>

#include "corelib/text/Str.h"
#include "tools/surfacetree/BatchRead.h"
#include "tools/surfacetree/ImageSource.h"

class kyFile;

// A file with 64-bit offsets and lengths. A plain file is read through its operating-system path;
// a member of a pack through the file system's own file object, its seek and read.
class zuFile64 {
public:
  zuFile64() = default;
  virtual ~zuFile64();
  zuFile64(const zuFile64&) = delete;
  zuFile64& operator=(const zuFile64&) = delete;

  // Mode 0 reads, 1 writes below the save path; false when already open or not found.
  bool Open(const char* name, int mode);
  void Close();
  bool IsOpen() const { return handle >= 0 || packFile != nullptr; }
  // Origin 0 start, 1 current, 2 end; the new offset, or -1.
  int64_t Seek(int64_t offset, int origin);
  int64_t Tell() const;
  // Bytes read; 0 when closed or opened for writing.
  int Read(void* buffer, int size);
  // Reads the whole count (in several reads when past 2 GB); false on a short read.
  bool ReadFully(void* buffer, size_t size);
  // Reads the whole count at the offset (one positioned read for a plain file); false on a short read.
  bool ReadAt(void* buffer, size_t size, int64_t offset);
  // Reads every piece whole (a plain file's in batches, see zuBatchRead); false when one falls short.
  bool ReadPieces(const zuSurfaceTree::zuReadPiece* pieces, int count);
  int Timestamp() const;
  int64_t Length() const { return length; }
  const kyStr& GetName() const { return name; }

private:
  kyStr name;
  int64_t length = 0;
  int handle = -1;
  int mode = 0;
  kyFile* packFile = nullptr;
  unsigned packTime = 0;
};

namespace zuSurfaceTree {

class zuTextureTGA_Properties;

#pragma pack(push, 1)
struct tgaHeader_t {
  uint8_t idLength;
  uint8_t colorMapType;
  uint8_t imageType;
  uint16_t colorMapIndex;
  uint16_t colorMapLength;
  uint8_t colorMapSize;
  uint16_t xOrigin;
  uint16_t yOrigin;
  uint16_t width;
  uint16_t height;
  uint8_t pixelSize;
  uint8_t attributes;
};
#pragma pack(pop)
static_assert(sizeof(tgaHeader_t) == 18, "the TGA file header is 18 bytes");

class zuTextureTGA : public zuImageSource {
  ZU_DECLARE_CLASS(zuTextureTGA)
public:
  zuTextureTGA() = default;
  zuTextureTGA(const char* fileName, int edgeMode);
  ~zuTextureTGA() override;

  void Prepare() override;
  int GetWidth() const override { return header.width; }
  int GetHeight() const override { return header.height; }
  int GetNumChannels() const override { return bytesPerPixel; }
  bool PageInRect(int x, int y, int width, int height, int repeat, int tag) override;
  bool PageInWindow(const float window[4], int repeat, int tag) override;

  bool Open();
  void CloseFile();
  // True when the file on disk is the one whose header was read; a newer file drops the pages.
  bool CheckReload();
  const tgaHeader_t& GetHeader() const { return header; }
  const kyStr& GetFileName() const { return fileName; }
  // Bytes read from the file by page-ins since the source was made (pixels only).
  uint64_t BytesRead() const { return bytesRead; }

private:
  bool ReadHeader();
  // Opens the file for a page-in; a file newer than the last read drops the pages first.
  bool OpenForPage();
  bool PageIn(int repeat, int tag);
  // What both page-ins do first: the held page bound again when it is the one asked for, else a
  // picture within the maximum image size paged whole. True when that finished the page-in (its
  // outcome in result); false when a window is to be paged.
  bool StartPageIn(bool sameAsHeld, int repeat, int tag, bool& result);
  bool ReadPage();
  // Clips the page to the picture; false for an empty page or one past the maximum image size.
  bool ClipPage(int64_t x, int64_t y, int64_t w, int64_t h);

  zuFile64* file = nullptr;
  int fileTime = 0;
  kyStr fileName = "<none>";
  tgaHeader_t header = {};
  int bytesPerPixel = 0;
  uint64_t bytesRead = 0;
};

class zuDynamicTexture : public zuImageSource {
  ZU_DECLARE_CLASS(zuDynamicTexture)
public:
  zuDynamicTexture() = default;
  ~zuDynamicTexture() override;
  // A clone has no pixels: one buffer has one owner.
  zuClass* Clone() const override;

  int GetWidth() const override { return width; }
  int GetHeight() const override { return height; }
  int GetNumChannels() const override { return channels; }
  bool PageInRect(int x, int y, int width, int height, int repeat, int tag) override;
  bool PageInWindow(const float window[4], int repeat, int tag) override;
  void FreeData() override;
  // Takes ownership of pixels (width × height × channels bytes, allocated with new[]); the previous
  // picture and its textures go.
  void SetPicture(uint8_t* pixels, int width, int height, int channels);
  const uint8_t* GetPixels() const { return pixels; }

private:
  bool PageInWhole(int repeat, int tag);
  int width = 0, height = 0, channels = 0;
  uint8_t* pixels = nullptr;
};

// Converts one row of file pixels (grey, BGR or BGRA) to a page's RGB or RGBA (alpha 255 unless the
// file has one); in and out may be the same row when the sizes of their pixels agree. `widest`
// caps the instruction set used (one of the PIXELS_ values; the processor's own caps it too), so
// tests can hold every path to the plain loops.
enum { PIXELS_PLAIN = 0, PIXELS_SSSE3 = 1 };
void ConvertPixels(const uint8_t* in, int bytesPerPixel, uint8_t* out, int channels, int64_t count,
                   int widest = PIXELS_SSSE3);

// Registers the source types the properties classes create through the image-source manager.
void RegisterImageSourceTypes();

}  // namespace zuSurfaceTree

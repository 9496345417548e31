// Cutting an image and its mip chain into padded square tiles in one file under the save path.
#include <cstdint>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "renderer/image/process/ImageProcess.h"

namespace {

// Writes a header, then every mip level from largest to smallest as padded square tiles, row by
// row. The entry point checks the sizes, counts the levels and opens the file, then alternates
// between writing a level's tiles and halving it. No tile index is stored, so a reader must derive
// each tile's position from the header fields and this order.
int Wrap(int v, int size) {
  // The remainder keeps the sign of v, so -1 with size 256 stays -1 and needs the size added to
  // become 255.
  v %= size;
  return v < 0 ? v + size : v;
}

int Clamp(int v, int size) { return v < 0 ? 0 : (v >= size ? size - 1 : v); }

void WriteTiles(kyFile* file, const unsigned char* level, int w, int h, int tileSize, int border, bool clampEdges,
                unsigned char* scratch) {
  const int side = tileSize + 2 * border;
  for (int tileY = 0; tileY < h; tileY += tileSize) {
    for (int tileX = 0; tileX < w; tileX += tileSize) {
      unsigned char* to = scratch;
      for (int v = 0; v < side; v++) {
        // With border 4, the first tile starts at row -4, which wraps to h - 4 or clamps to 0.
        const int sy = clampEdges ? Clamp(tileY - border + v, h) : Wrap(tileY - border + v, h);
        for (int u = 0; u < side; u++, to += 4) {
          const int sx = clampEdges ? Clamp(tileX - border + u, w) : Wrap(tileX - border + u, w);
          std::memcpy(to, level + (static_cast<size_t>(sy) * w + sx) * 4, 4);
        }
      }
      file->Write(scratch, side * side * 4);
    }
  }
}

}  // namespace

void R_MakeVirtualTexture(const char* fileName, int tileSize, int border, const unsigned char* image, int width,
                          int height, bool clampEdges) {
  if (tileSize < 1 || border < 0) {
    common->Error("R_MakeVirtualTexture: bad tileSize (%d) or border (%d)\n", tileSize, border);
  }
  if (width < tileSize || height < tileSize) {
    common->Error("R_MakeVirtualTexture: image extents (%dx%d) smaller than tileSize (%d)\n", width, height, tileSize);
  }
  if (width % tileSize != 0 || height % tileSize != 0) {
    common->Error("R_MakeVirtualTexture: image extents (%dx%d) must be multiple of tileSize (%d)\n", width, height,
                  tileSize);
  }
  int levels = 1;
  // The smaller side decides: 1024 x 512 with tileSize 128 gives 3 levels, ending at 256 x 128.
  // Each halved level is thus larger than one texel on both sides, as R_MipMap requires.
  for (int w = width, h = height; tileSize < w && tileSize < h; w /= 2, h /= 2) {
    levels++;
  }
  kyFile* file = fileSystem->OpenFileWrite(fileName, "fs_savepath");
  if (!file) {
    common->Warning("R_MakeVirtualTexture: couldn't open %s for writing", fileName);
    return;
  }
  const int32_t fields[5] = {levels, width, height, border, tileSize};
  unsigned char header[20];
  for (int i = 0; i < 5; i++) {
    const uint32_t v = static_cast<uint32_t>(fields[i]);
    // Storing byte by byte keeps the file the same on any host byte order: 256 becomes 0, 1, 0, 0.
    for (int b = 0; b < 4; b++) header[i * 4 + b] = static_cast<unsigned char>(v >> (8 * b));
  }
  file->Write(header, sizeof(header));

  const int side = tileSize + 2 * border;
  unsigned char* scratch = static_cast<unsigned char*>(Mem_AllocAligned(side * side * 4, 16));
  const unsigned char* level = image;
  unsigned char* made = nullptr;  // the caller's image is never freed
  int w = width, h = height;
  WriteTiles(file, level, w, h, tileSize, border, clampEdges, scratch);
  for (int i = 1; i < levels; i++) {
    // From the second pass on, level points into made, so the old buffer may be released only
    // after the next level exists.
    unsigned char* next = R_MipMap(level, w, h, clampEdges);
    Mem_Free(made);
    made = next;
    level = next;
    w /= 2;
    h /= 2;
    WriteTiles(file, level, w, h, tileSize, border, clampEdges, scratch);
  }
  Mem_Free(made);
  Mem_FreeAligned(scratch);
  fileSystem->CloseFile(file);
}

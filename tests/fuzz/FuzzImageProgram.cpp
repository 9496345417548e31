// Fuzz entry for image programs: the bytes are program text. It is read once for its canonical text
// alone and once evaluated over a handful of small generated images of different sizes (opaque,
// translucent, grey, black), so that every operator meets mismatched sizes, missing files and
// nesting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Parser.h"
#include "renderer/image/program/ImageProgram.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

// The memory files read whole, as the image loader reads them.
class kyProgramFiles : public kyMemoryFileSystem {
public:
  int ReadFile(const char* path, void** buffer, unsigned int* timestamp, bool) override {
    if (buffer) *buffer = nullptr;
    kyFile* f = OpenFileReadDefault(path, false, nullptr, false);
    if (!f) {
      if (timestamp) *timestamp = 0xFFFFFFFFu;
      return -1;
    }
    const int length = f->Length();
    if (timestamp) *timestamp = 100;
    if (buffer) {
      char* data = static_cast<char*>(Mem_Alloc(length + 1));
      f->Read(data, length);
      data[length] = '\0';
      *buffer = data;
    }
    CloseFile(f);
    return length;
  }
  void FreeFile(void* buffer) override { Mem_Free(buffer); }
};

kyProgramFiles files;

// An uncompressed 32-bit TGA, rows from the top, texels from the seed.
std::string Tga(int w, int h, unsigned seed) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = static_cast<char>(w), t[13] = static_cast<char>(w >> 8);
  t[14] = static_cast<char>(h), t[15] = static_cast<char>(h >> 8);
  t[16] = 32;
  t[17] = 0x28;
  for (int i = 0; i < w * h * 4; i++) {
    seed = seed * 1664525u + 1013904223u;
    t += static_cast<char>(seed >> 24);
  }
  return t;
}

bool Start() {
  kyTestEnv::BindLibraryOnce(&files);
  common = &kyTestEnv::common;
  fileSystem = &files;
  files.AddFile("a.tga", Tga(4, 4, 1));
  files.AddFile("b.tga", Tga(4, 4, 2));
  files.AddFile("c.tga", Tga(8, 2, 3));
  files.AddFile("d.tga", Tga(1, 1, 4));
  std::string grey = Tga(4, 4, 0);
  for (size_t i = 18; i < grey.size(); i++) grey[i] = (i % 4 == 1) ? static_cast<char>(255) : static_cast<char>(128);
  files.AddFile("grey.tga", grey);
  std::string black = Tga(2, 2, 0);
  for (size_t i = 18; i < black.size(); i++) black[i] = 0;
  files.AddFile("black.tga", black);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  (void)started;
  kyTestEnv::common.warnings.clear();
  const std::string text(reinterpret_cast<const char*>(data), size);

  kyParser parser(0x134);
  if (parser.LoadMemory(text.c_str(), static_cast<int>(text.size()), "fuzz")) {
    R_ImageProgramText(parser);
  }

  unsigned char* pic = nullptr;
  int width = -1, height = -1, depth = 0;
  unsigned int timestamp = 0;
  R_LoadImageProgram(text.c_str(), &pic, &width, &height, &timestamp, &depth);
  if (pic) {
    if (width < 1 || height < 1 || width > 8 || height > 8) std::abort();
    // Every texel is readable (the sanitizers watch the reads).
    volatile unsigned sum = 0;
    for (int i = 0; i < width * height * 4; i++) sum = sum + pic[i];
    Mem_Free(pic);
  }
  return 0;
}

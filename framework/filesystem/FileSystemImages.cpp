// The file system's TGA operations for tools and plug-ins: the core library's decoder over a whole
// file, and its encoder written under the save path.
#include "corelib/image/ImageFile.h"
#include "corelib/memory/Heap.h"
#include "framework/filesystem/FileSystemLocal.h"

void kyFileSystemLocal::ReadTGA(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                                bool reference) {
  if (width) {
    *width = 0;
  }
  if (height) {
    *height = 0;
  }
  if (!pic) {
    ReadFile(name, nullptr, timestamp, reference);
    return;
  }
  *pic = nullptr;
  void* buffer = nullptr;
  const int length = ReadFile(name, &buffer, timestamp, reference);
  if (!buffer) {
    return;
  }
  *pic = Image_DecodeTGA(name, static_cast<const unsigned char*>(buffer), length < 0 ? 0 : static_cast<size_t>(length),
                         width, height);
  FreeFile(buffer);
}

void kyFileSystemLocal::WriteTGA(const char* name, const unsigned char* pic, int width, int height) {
  unsigned char* buffer = nullptr;
  const int size = Image_EncodeTGA(&buffer, pic, width, height, 4, true, false);
  if (size > 0) {
    WriteFile(name, buffer, size, "fs_savepath");
  }
  Mem_Free(buffer);
}

void kyFileSystemLocal::FreeImageData(unsigned char* pic) { Mem_Free(pic); }

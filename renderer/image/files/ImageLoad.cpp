// Single image files: the file system reads the whole file, the core library's hardened decoders
// turn it into RGBA pixels.
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/image/ImageFile.h"
#include "corelib/memory/Heap.h"
#include "corelib/text/Str.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/image/manager/ImageCVars.h"
#include "renderer/image/process/ImageProcess.h"

namespace {

// Reads one TGA, PCX or BMP file into RGBA pixels and can fit the result to power-of-two sizes.
// LoadWith is the shared path: it has the file system read the file, passes the bytes to a decoder
// of this signature and hands the pixels to the caller. R_LoadImage clears the outputs first,
// because LoadWith leaves the sizes alone when it gets no buffer, then picks the decoder by
// extension and tidies the result.
typedef unsigned char* (*decoder_t)(const char*, const unsigned char*, size_t, int*, int*);

// Reads the whole file and decodes it; without a pixel pointer only the timestamp is read.
void LoadWith(decoder_t decode, const char* name, unsigned char** pic, int* width, int* height,
              unsigned int* timestamp, bool reference) {
  if (!pic) {
    fileSystem->ReadFile(name, nullptr, timestamp, reference);
    return;
  }
  *pic = nullptr;
  void* buffer = nullptr;
  const int length = fileSystem->ReadFile(name, &buffer, timestamp, reference);
  // No buffer means no file: the pixels stay null, and the sizes keep what the caller put there.
  if (!buffer) {
    return;
  }
  int w = 0;
  int h = 0;
  *pic = decode(name, static_cast<const unsigned char*>(buffer), length < 0 ? 0 : static_cast<size_t>(length), &w, &h);
  // The file buffer goes back whether or not decoding worked, so the decoder's pixels must not
  // point into it.
  fileSystem->FreeFile(buffer);
  if (width) {
    *width = w;
  }
  if (height) {
    *height = h;
  }
}

// The smallest power of two not below v: 300 gives 512, 256 stays 256.
int RoundUpToPowerOf2(int v) {
  int p = 1;
  while (p < v) {
    p <<= 1;
  }
  return p;
}

}  // namespace

void LoadTGA(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp, bool reference) {
  LoadWith(Image_DecodeTGA, name, pic, width, height, timestamp, reference);
}

void LoadBMP(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp, bool reference) {
  LoadWith(Image_DecodeBMP, name, pic, width, height, timestamp, reference);
}

void R_LoadImage(const char* cname, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                 bool makePowerOf2) {
  if (pic) {
    *pic = nullptr;
  }
  if (timestamp) {
    *timestamp = 0xFFFFFFFFu;
  }
  if (width) {
    *width = 0;
  }
  if (height) {
    *height = 0;
  }
  kyStr name = cname ? cname : "";
  name.DefaultFileExtension(".tga");
  // Four characters or fewer leave no room for a base name before the extension.
  if (name.Length() <= 4) {
    return;
  }
  name.ToLower();
  kyStr ext;
  name.ExtractFileExtension(ext);
  if (ext == "tga") {
    LoadTGA(name.c_str(), pic, width, height, timestamp, true);
  } else if (ext == "pcx") {
    LoadWith(Image_DecodePCX, name.c_str(), pic, width, height, timestamp, true);
  } else if (ext == "bmp") {
    LoadBMP(name.c_str(), pic, width, height, timestamp, true);
  } else {
    return;
  }
  if ((width && *width < 1) || (height && *height < 1)) {
    if (pic && *pic) {
      Mem_Free(*pic);
      *pic = nullptr;
    }
  }
  if (pic && *pic && makePowerOf2 && width && height) {
    int w = *width;
    int h = *height;
    int w2 = RoundUpToPowerOf2(w);
    int h2 = RoundUpToPowerOf2(h);
    if (w2 != w || h2 != h) {
      common->Warning("R_LoadImage: not a power of 2 image ('%s', %dx%d)", name.c_str(), w, h);
      // Only a side that was rounded up is halved, so 300x256 becomes 256x256 instead of 512x256.
      if (image_roundDown.GetBool()) {
        if (w2 > w) {
          w2 >>= 1;
        }
        if (h2 > h) {
          h2 >>= 1;
        }
      }
      // The resampler reads the old pixels, so they are freed after it.
      unsigned char* resampled = R_ResampleImage(*pic, w, h, w2, h2);
      Mem_Free(*pic);
      *pic = resampled;
      *width = w2 > 4096 ? 4096 : w2;
      *height = h2 > 4096 ? 4096 : h2;
    }
  }
}

// Precompressed DDS images: their path under "generated/dds/", the checks before one is used, and
// the level-by-level upload of a file whose header walk found every level inside the data.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "corelib/hashing/MD5.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/image/DDSFile.h"
#include "corelib/memory/Heap.h"
#include "corelib/text/Str.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/image/manager/ImageCVars.h"
#include "renderer/image/texture/ImageFormats.h"
#include "renderer/terraintexture/DXTCodec.h"

extern kyCVar com_makingRC;

// Bytes in one block of 4 by 4 texels. A 64 by 64 DXT1 level has 16 * 16 blocks of 8 bytes, or
// 2048 in total. An unknown format is logged and counted at the larger size.
int GetDXTBlockSize(int format) {
  switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_LUMINANCE_LATC1_EXT:
      return 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI_:
    case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT:
      return 16;
    default:
      common->Printf("Unknown internal DXT format %d in GetDXTBlockSize", format);
      return 16;
  }
}

// A name that already ends in .dds is used as it is. Otherwise its leading folders are kept and
// the rest is replaced by a checksum and the length of the whole name: "textures/base/floor"
// becomes "generated/dds/textures/base/", then the checksum, then "b19.dds".
void kyImage::PrecompressedFileName(const char* name, char path[256]) {
  const int length = static_cast<int>(std::strlen(name));
  if (length >= 4 && kyStr::CompareNoCase(name + length - 4, ".dds") == 0) {
    kyStr::Copynz(path, name, 256);
    return;
  }
  kyStr out = "generated/dds/";
  kyStr segment;
  int segments = 0;
  // Folders come from the first 128 characters only; longer names that agree there still differ
  // through the checksum, which covers the full name.
  for (int i = 0; i < length && i < 128; i++) {
    const char c = name[i];
    if (c == '/' || c == '\\' || c == '(') {
      // The fifth separator ends the scan, so at most four folders are made. An opening
      // parenthesis counts as a separator too: "add(a/b" yields the folders "add/a/".
      if (++segments > 4) {
        break;
      }
      // Leading blanks are dropped, characters a file name may not hold become '_', commas go.
      int start = 0;
      while (start < segment.Length() && segment[start] == ' ') {
        start++;
      }
      for (int k = start; k < segment.Length(); k++) {
        const char s = segment[k];
        if (s == ',') {
          continue;
        }
        out += kyStr::IsBadFilenameChar(s) ? '_' : s;
      }
      out += '/';
      segment = "";
      continue;
    }
    // Text after the last separator stays in segment and is never added to the path; the checksum
    // stands for it.
    segment += c;
  }
  char tail[64];
  kyStr::FormatBounded(tail, sizeof(tail), "%ub%d.dds", MD5_BlockChecksum(name, length), length);
  out += tail;
  kyStr::Copynz(path, out.c_str(), 256);
}

// Tests only that the file exists. Its header is not looked at, so CheckPrecompressedImage can
// still refuse a file reported here.
bool kyImage::HasPrecompressedFile() {
  if (!glConfig.hasTextureCompression || !image_useBackgroundLoads.GetBool() || fileSystem->CopyFilesEnabled()) {
    return false;
  }
  char path[256];
  PrecompressedFileName(imgName.c_str(), path);
  return fileSystem->ReadFile(path, nullptr, nullptr) != -1;
}

// Reads the whole file into memory, checks its magic and passes it to UploadDDS. The timestamp is
// stored as soon as the file is found, so it can change even when the result is false.
bool kyImage::CheckPrecompressedImage(bool fullLoad) {
  (void)fullLoad;
  if (!GLRunning() || !glConfig.hasTextureCompression) {
    return false;
  }
  if (!com_makingRC.GetBool() && fileSystem->CopyFilesEnabled()) {
    return false;
  }
  // Bump maps use a precompressed file only when the cvar is exactly 2; other values skip the file
  // before any disk access.
  if (depth == TD_BUMP && image_useNormalCompression.GetInteger() != 2) {
    return false;
  }
  char path[256];
  PrecompressedFileName(imgName.c_str(), path);
  unsigned int fileTime = 0;
  if (fileSystem->ReadFile(path, nullptr, &fileTime) == -1) {
    return false;
  }
  timestamp = fileTime;
  kyFile* file = fileSystem->OpenFileReadDefault(path);
  if (!file) {
    return false;
  }
  const int length = file->Length();
  // Also catches a zero or negative length before it reaches the allocation.
  if (length < 124) {
    fileSystem->CloseFile(file);
    return false;
  }
  unsigned char* data = static_cast<unsigned char*>(Mem_Alloc(length));
  // A read may return less than asked, so later checks and the parser use got, not the file
  // length.
  const int got = file->Read(data, length);
  fileSystem->CloseFile(file);
  bool uploaded = false;
  // Assembled byte by byte, so the little-endian value comes out the same on any host. A read of
  // under four bytes gives 0 and is reported as a wrong magic.
  const uint32_t magic = got >= 4 ? static_cast<uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24)) : 0;
  if (magic != DDS_MAGIC) {
    // Byte 83 is the top byte of the 32-bit pixel format flags at offset 80, so the test below
    // needs 84 bytes to have been read.
    common->Printf("CheckPrecompressedImage( %s ): magic != 'DDS '\n", imgName.c_str());
  } else if (got >= 84 && (data[83] & 0x10) && !glConfig.hasSharedTexturePalette) {
    // Colour-indexed data needs the shared palette.
  } else {
    uploaded = UploadDDS(data, got);
  }
  Mem_Free(data);
  return uploaded;
}

// The conversions below rewrite data in place, so the buffer must be writable and no longer holds
// the file's contents afterwards. If parsing fails, the image's fields are untouched.
bool kyImage::UploadDDS(unsigned char* data, int length) {
  ddsFileInfo_t info;
  const char* reason = nullptr;
  if (!DDS_ParseFile(data, length < 0 ? 0 : static_cast<size_t>(length), &info, &reason)) {
    common->Warning("kyImage::UploadDDS( %s ): %s", imgName.c_str(), reason);
    return false;
  }
  // This overwrites texnum without looking at it, so the image must not own a texture on entry.
  glActiveTable.glGenTextures(1, &texnum);
  if (!texnum) {
    return false;
  }
  precompressedFile = true;
  // The upload size set here is provisional: it is replaced below by the size of the first level
  // that is really sent.
  uploadWidth = roundedWidth = info.width;
  uploadHeight = roundedHeight = info.height;
  uploadDepth = 1;
  type = TT_2D;
  GLenum sourceFormat = 0;
  bool compressed = true;
  // Each conversion keeps the block size, ATI1 and DXT1 at 8 bytes and ATI2 and DXT5 at 16, so
  // level.size and the offsets stay valid after the rewrite.
  enum { NONE, FORCE_FOUR, ATI1, ATI2 } conversion = NONE;
  switch (info.format) {
    case DDS_FORMAT_DXT1: internalFormat = GL_COMPRESSED_RGB_S3TC_DXT1_EXT; break;
    case DDS_FORMAT_DXT1_ALPHA: internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; break;
    case DDS_FORMAT_DXT3: internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; break;
    case DDS_FORMAT_DXT5:
      internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      conversion = FORCE_FOUR;
      break;
    case DDS_FORMAT_RXGB: internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; break;
    case DDS_FORMAT_ATI2:
      // Two-channel data goes to the driver unchanged if it supports 3Dc or LATC, in that order.
      // Only without both are the blocks rewritten as DXT5.
      if (glConfig.has3DcCompression) {
        internalFormat = GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI_;
      } else if (glConfig.hasLatcCompression) {
        internalFormat = GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT;
      } else {
        internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        conversion = ATI2;
      }
      break;
    case DDS_FORMAT_ATI1:
      if (glConfig.hasLatcCompression) {
        internalFormat = GL_COMPRESSED_LUMINANCE_LATC1_EXT;
      } else {
        internalFormat = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        conversion = ATI1;
      }
      break;
    case DDS_FORMAT_BGRA8:
      internalFormat = GL_RGBA8;
      // The source format names the byte order in the file, so GL reorders the channels and no
      // swap is needed here.
      sourceFormat = GL_BGRA_EXT;
      compressed = false;
      break;
    case DDS_FORMAT_COLOR_INDEX8:
      internalFormat = GL_COLOR_INDEX8_EXT;
      sourceFormat = GL_COLOR_INDEX;
      compressed = false;
      break;
    case DDS_FORMAT_BGR8:
      internalFormat = GL_RGB8;
      sourceFormat = GL_BGR_EXT;
      compressed = false;
      break;
    case DDS_FORMAT_ALPHA8:
      internalFormat = GL_ALPHA8;
      sourceFormat = GL_ALPHA;
      compressed = false;
      break;
    default:
      internalFormat = 0;
      break;
  }
  BindDirect();
  if (info.format == DDS_FORMAT_BAD_COMPRESSED || info.format == DDS_FORMAT_BAD_UNCOMPRESSED) {
    common->Warning(info.format == DDS_FORMAT_BAD_COMPRESSED ? "Invalid compressed internal format"
                                                             : "Invalid uncompressed internal format");
    return true;
  }
  ApplyPicmip(uploadWidth, uploadHeight);
  // Levels larger than the picmip target are skipped; when every level is, the smallest one stands
  // in, so the texture is never left without data.
  int first = 0;
  // For a 1024 by 1024 file and a target of 256 by 256, levels 0 and 1 are skipped and first
  // becomes 2.
  while (first < info.numLevels &&
         (info.levels[first].width > uploadWidth || info.levels[first].height > uploadHeight)) {
    first++;
  }
  if (first == info.numLevels) {
    first = info.numLevels - 1;
  }
  // The size recorded is the one sent, not the picmip target: a file with a single 1024 by 1024
  // level and a target of 256 still records 1024.
  uploadWidth = info.levels[first].width;
  uploadHeight = info.levels[first].height;
  for (int i = first; i < info.numLevels; i++) {
    const ddsLevel_t& level = info.levels[i];
    unsigned char* bytes = data + level.offset;
    // GL levels have to start at 0, so file level 2 becomes GL level 0 when first is 2.
    const GLint glLevel = i - first;
    if (compressed) {
      kyDXTCodec codec;
      if (conversion == FORCE_FOUR) {
        kyDXTCodec::ForceFourColorBlocks(bytes, level.width, level.height);
      } else if (conversion == ATI1) {
        codec.ConvertATI1ToDXT1(bytes, level.width, level.height);
      } else if (conversion == ATI2) {
        codec.ConvertATI2ToDXT5(bytes, level.width, level.height);
      }
      // The entry point is an extension and may be null. GL rejects a compressed level whose byte
      // count does not fit its format and dimensions, so level.size must be exact.
      if (glExtTable.glCompressedTexImage2DARB) {
        glExtTable.glCompressedTexImage2DARB(GL_TEXTURE_2D, glLevel, internalFormat, level.width, level.height, 0,
                                             static_cast<GLsizei>(level.size), bytes);
      }
    } else {
      glActiveTable.glTexImage2D(GL_TEXTURE_2D, glLevel, internalFormat, level.width, level.height, 0, sourceFormat,
                                 GL_UNSIGNED_BYTE, bytes);
    }
  }
  CheckInternalFormat(GL_TEXTURE_2D);
  SetImageFilterAndRepeat();
  return true;
}

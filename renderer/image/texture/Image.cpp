// The texture image object: binding, purging, the choice of internal format, picmip, the 2D, 3D
// and cube uploads with their mip chains, loading from the source, filters and repeats, the
// memory estimate and the listing line.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/memory/Heap.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/image/manager/ImageCVars.h"
#include "renderer/image/process/ImageProcess.h"
#include "renderer/image/program/ImageProgram.h"
#include "renderer/image/texture/ImageFormats.h"

extern kyCVar com_purgeAll;

kyCVar image_lodDistance("image_lodDistance", "5000", CVF_FLOAT | CVF_RENDERER | CVF_STATIC,
                         "Distance at wich images don't need full resolution");

namespace {

// The colours of image_colorMipLevels and mip-colour mode 3, one a level: none, then red, green, blue.
void MipLevelColour(int level, unsigned char colour[4]) {
  // The fourth byte is the blend weight that callers pass on as colour[3], so level 0, all zero,
  // has no weight. The colours repeat every three levels: level 4 is red again.
  static const unsigned char table[3][4] = {{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}};
  if (level == 0) {
    std::memset(colour, 0, 4);
    return;
  }
  std::memcpy(colour, table[(level - 1) % 3], 4);
}

// The test for v > 0 is needed, since 0 & -1 is 0 and zero would pass as a power of two.
bool IsPowerOf2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Gives 1 for anything up to 1, leaves a power of two as it is and lifts 300 to 512. Upload2D
// finds bad sizes by comparing the result with the input.
int RoundUpToPowerOf2(int v) {
  int p = 1;
  while (p < v) {
    p <<= 1;
  }
  return p;
}

// Gives the upload a buffer of its own to recolour and free, while the caller's pixels stay
// untouched.
unsigned char* CopyPixels(const unsigned char* pixels, int width, int height) {
  const int bytes = width * height * 4;
  unsigned char* copy = static_cast<unsigned char*>(Mem_Alloc(bytes));
  std::memcpy(copy, pixels, static_cast<size_t>(bytes));
  return copy;
}

}  // namespace

kyImage::kyImage() { download.kind = DOWNLOAD_FILE_READ; }

bool kyImage::GLRunning() const { return renderSystem && renderSystem->IsOpenGLRunning(); }

// ---- binding

void kyImage::Bind() {
  // Until this image has a texture its substitute is bound, and the frame and bind counters are
  // then kept on the substitute.
  if (!texnum && substitute) {
    substitute->Bind();
    return;
  }
  frameUsed = rbState.frameCount;
  bindCount++;
  GL_BindTexture(type, texnum);
  // Asks GL for the highest residency priority; name 0 is no texture object and is left out.
  if (com_purgeAll.GetBool() && texnum) {
    const GLclampf priority = 1.0f;
    glActiveTable.glPrioritizeTextures(1, &texnum, &priority);
  }
}

// Binds on the active unit and keeps that unit's record up to date itself. The upload code relies
// on it, since GL texture calls act on whatever is bound there.
void kyImage::BindDirect() {
  if (!texnum && substitute) {
    substitute->BindDirect();
    return;
  }
  frameUsed = rbState.frameCount;
  bindCount++;
  tmuState_t& unit = rbState.textureUnits[rbState.activeTextureUnit];
  if (unit.currentImage == this) {
    return;
  }
  if (const GLenum target = R_TextureTarget(type)) {
    glActiveTable.glBindTexture(target, texnum);
    unit.currentName[type] = texnum;
  }
  unit.currentImage = this;
}

// When the unit already holds this image the active unit is not changed, so a caller must not
// count on the given unit being the active one afterwards.
void kyImage::BindToUnit(int unit) {
  if (!texnum && substitute) {
    substitute->BindToUnit(unit);
    return;
  }
  if (unit < 0 || unit >= MAX_TEXTURE_UNITS) {
    return;
  }
  if (rbState.textureUnits[unit].currentImage == this) {
    frameUsed = rbState.frameCount;
    bindCount++;
    return;
  }
  GL_SelectTexture(unit);
  BindDirect();
}

void kyImage::UpdateLodDistance(float distanceSquared) {
  // The first call in a frame replaces the old value and later ones keep the smallest: 900, 400,
  // 1600 leaves 400. Distances are squared, so they may only be compared with squares.
  if (lodFrame != rbState.frameCount || distanceSquared < lodDistanceSquared) {
    lodFrame = rbState.frameCount;
    lodDistanceSquared = distanceSquared;
  }
}

// Creating methods call this first, so the old texture name is released before a new one is made.
// An image without a texture may instead have a background read under way, which is called off.
void kyImage::PurgeImage() {
  if (texnum) {
    if (glActiveTable.glDeleteTextures) {
      glActiveTable.glDeleteTextures(1, &texnum);
    }
    texnum = 0;
    defaulted = false;
  } else if (backgroundLoadInProgress) {
    // A read the download thread still runs keeps its buffer until it completes; the completion
    // pass then drops it without an upload.
    backgroundLoadInProgress = false;
    if (download.completed.load(std::memory_order_acquire) || fileSystem->CancelBackgroundDownload(&download)) {
      imageManager->UnlinkPending(this);
    }
  }
  // BindDirect skips the GL call when a unit's currentImage is this object, so remembered bindings
  // must not outlive the deleted name.
  GL_ForgetTextureState();
}

void kyImage::GenerateMipmaps() {
  // Rectangle textures have no mip levels, so they are left out along with hardware lacking the
  // extension.
  if (!glConfig.hasFrameBufferObjects || type == TT_RECT || !glExtTable.glGenerateMipmapEXT) {
    return;
  }
  BindDirect();
  glExtTable.glGenerateMipmapEXT(R_TextureTarget(type));
}

// ---- internal format and picmip

int kyImage::ChooseInternalFormat(const unsigned char* const* buffers, int count, int width, int height,
                                  int textureDepth) const {
  // The flags are gathered over all the buffers together, so the six faces of a cube get one
  // common format. Null buffers are skipped.
  bool allOpaque = true;
  bool allTransparent = true;
  bool coloured = false;
  bool notIntensity = false;
  const size_t texels = static_cast<size_t>(width) * height;
  for (int b = 0; b < count; b++) {
    const unsigned char* p = buffers[b];
    if (!p) {
      continue;
    }
    for (size_t i = 0; i < texels; i++, p += 4) {
      allOpaque &= p[3] == 255;
      allTransparent &= p[3] == 0;
      // Grey needs three equal colour channels, intensity needs alpha equal to them as well: (80,
      // 80, 80, 80) is both, (80, 80, 80, 255) is grey only.
      if (p[0] != p[1] || p[1] != p[2]) {
        coloured = true;
      }
      if (p[0] != p[1] || p[1] != p[2] || p[2] != p[3]) {
        notIntensity = true;
      }
    }
  }
  // A picture that is all opaque or all transparent carries no alpha worth keeping.
  const bool needsAlpha = count > 0 && !allOpaque && !allTransparent;
  const bool compression = glConfig.hasTextureCompression;

  // Normal maps are decided by settings and hardware alone, whatever the pixels hold: palette
  // first, then uncompressed, then the two-channel formats, with DXT5 as the last resort.
  if (textureDepth == TD_BUMP) {
    if (!image_useCompression.GetBool()) {
      return GL_RGBA8;
    }
    const int normal = image_useNormalCompression.GetInteger();
    if (normal == 1 && glConfig.hasSharedTexturePalette) {
      return GL_COLOR_INDEX8_EXT;
    }
    if (normal == 0 || !compression) {
      return GL_RGBA8;
    }
    if (glConfig.has3DcCompression) {
      return GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI_;
    }
    return glConfig.hasLatcCompression ? GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  }
  if (!image_useCompression.GetBool()) {
    // With compression off, specular and diffuse maps pass by their own branches below and end in
    // the 8-bit formats of high quality.
    textureDepth = TD_HIGH_QUALITY;
  }
  if (textureDepth == TD_SPECULAR) {
    if (!compression) {
      return needsAlpha ? GL_RGBA4 : GL_RGB5;
    }
    // Grey specular maps can use the luminance formats, which have no room for colour.
    if (coloured) {
      return needsAlpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    }
    if (glConfig.has3DcCompression && needsAlpha) {
      return GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI_;
    }
    if (glConfig.hasLatcCompression) {
      return needsAlpha ? GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT : GL_COMPRESSED_LUMINANCE_LATC1_EXT;
    }
    return needsAlpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
  }
  if (textureDepth == TD_DIFFUSE) {
    if (compression) {
      return needsAlpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    }
    return needsAlpha ? GL_RGBA4 : GL_RGB5;
  }
  // Forcing both flags keeps the intensity and luminance formats below from being chosen.
  if (!image_useAllFormats.GetBool()) {
    coloured = true;
    notIntensity = true;
  }
  const bool highQuality = textureDepth == TD_HIGH_QUALITY;
  if (needsAlpha) {
    if (!notIntensity) {
      return highQuality || !compression ? GL_INTENSITY8 : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
    if (highQuality) {
      return GL_RGBA8;
    }
    if (compression) {
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    }
    return coloured ? GL_RGBA4 : GL_LUMINANCE8_ALPHA8;
  }
  if (highQuality) {
    return GL_RGB8;
  }
  return compression ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_RGB5;
}

// Changes the two sizes in place. Whatever the settings say, each side ends between 1 and its
// source size, and both are then halved together until they fit the GL limit.
void kyImage::ApplyPicmip(int& width, int& height) const {
  if (image_picMipEnable.GetInteger() == 0 || image_useOfflineCompression.GetBool()) {
    return;
  }
  const int sourceWidth = width;
  const int sourceHeight = height;
  const int editor = image_editorPicMip.GetInteger();
  if (editor > 0) {
    if (allowPicmip) {
      int setting;
      switch (depth) {
        case TD_DIFFUSE: setting = image_diffusePicMip.GetInteger(); break;
        case TD_BUMP: setting = image_bumpPicMip.GetInteger(); break;
        case TD_SPECULAR: setting = image_specularPicMip.GetInteger(); break;
        default: setting = image_picMip.GetInteger(); break;
      }
      // n is the number of halvings, so settings reduce when negative: a setting of -1 with picmip
      // 0 turns 512 into 256. picmipMin caps it: at -2 no more than two halvings are made, and a
      // negative n counts as none.
      int n = -setting - picmip;
      if (n != 0) {
        if (n > -picmipMin) {
          n = -picmipMin;
        }
        if (n < 0) {
          n = 0;
        }
        width >>= n;
        height >>= n;
      }
    }
  } else if (allowPicmip && (depth == TD_DIFFUSE || depth == TD_BUMP || depth == TD_SPECULAR)) {
    // Here the editor setting is zero or negative, so -1 means one halving. The setting for the
    // image's kind and its own picmip play no part.
    int n = -editor;
    if (n > -picmipMin) {
      n = -picmipMin;
    }
    for (int i = 0; i < n; i++) {
      width >>= 1;
      height >>= 1;
    }
    // n is below zero only when picmipMin is positive; the doubling is then cut back to the source
    // size below.
    for (int i = n; i < 0; i++) {
      width <<= 1;
      height <<= 1;
    }
  }
  // Keeps long, thin pictures valid: 256 x 1 halved once gives 128 x 0, which becomes 128 x 1.
  width = width < 1 ? 1 : (width > sourceWidth ? sourceWidth : width);
  height = height < 1 ? 1 : (height > sourceHeight ? sourceHeight : height);
  while (width > glConfig.maxTextureSize || height > glConfig.maxTextureSize) {
    width >>= 1;
    height >>= 1;
  }
}

// ---- uploads

void kyImage::CheckInternalFormat(unsigned target) {
  // Asks about level 0 of the bound texture, so it must run after that level is uploaded. Levels
  // uploaded later already use the adopted format.
  GLint chosen = 0;
  glActiveTable.glGetTexLevelParameteriv(target, 0, GL_TEXTURE_INTERNAL_FORMAT, &chosen);
  if (chosen != internalFormat) {
    // The driver's choice is what the texture holds; the listing and memory report follow it.
    common->Warning("Image '%s' was generated with internal format 0x%x but GL returned 0x%x", imgName.c_str(),
                    static_cast<unsigned>(internalFormat), static_cast<unsigned>(chosen));
    internalFormat = chosen;
  }
}

void kyImage::UploadLevel(const unsigned char* pixels, int width, int height, int level) {
  if (internalFormat == GL_COLOR_INDEX8_EXT) {
    UploadPalettedNormalMap(width, height, pixels, level);
    return;
  }
  glActiveTable.glTexImage2D(GL_TEXTURE_2D, level, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void kyImage::UploadPalettedNormalMap(int width, int height, const unsigned char* pixels, int level) {
  // GL by default expects each row to start on a 4-byte boundary. A level 2 texels wide therefore
  // takes 4 bytes a row, and the cleared allocation leaves the padding at zero.
  const int rowBytes = width < 4 ? 4 : width;
  unsigned char* indices = static_cast<unsigned char*>(Mem_ClearedAlloc(rowBytes * height));
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const unsigned char* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
      unsigned char index;
      // Index 255 is kept for (128, 128, 128). Other texels put the reduced red in the high four
      // bits and the reduced green in the low four; 15 and 15 would also make 255, so that case
      // moves to 254.
      if (p[0] == 128 && p[1] == 128 && p[2] == 128) {
        index = 255;
      } else {
        index = static_cast<unsigned char>((imageManager->originalToCompressed[p[0]] << 4) |
                                           imageManager->originalToCompressed[p[1]]);
        if (index == 255) {
          index = 254;
        }
      }
      indices[y * rowBytes + x] = index;
    }
  }
  if (level == 0 && image_writeNormalTGAPalletized.GetBool()) {
    char path[256];
    PrecompressedFileName(imgName.c_str(), path);
    kyStr name = path;
    name.StripFileExtension();
    name += "_pal.tga";
    imageManager->WritePalettizedTGA(name.c_str(), indices, imageManager->compressedPalette, rowBytes, height, false);
  }
  if (glConfig.hasSharedTexturePalette) {
    glActiveTable.glTexImage2D(GL_TEXTURE_2D, level, GL_COLOR_INDEX8_EXT, width, height, 0, GL_COLOR_INDEX,
                               GL_UNSIGNED_BYTE, indices);
  }
  Mem_Free(indices);
}

// Recolours one level in place before its upload. The debug setting for diffuse maps wins over the
// image's own mip-colour mode, and an unlisted mode leaves the pixels as they are.
void kyImage::FillMipLevel(unsigned char* pixels, int width, int height, int level, const mipColour_t& mip) {
  const int texels = width * height;
  if (depth == TD_DIFFUSE && image_colorMipLevels.GetBool()) {
    unsigned char colour[4];
    MipLevelColour(level, colour);
    R_BlendImageWithColor(pixels, texels, colour, colour[3]);
    return;
  }
  switch (mip.mode) {
    case 1: {
      if (level == 0) {
        return;
      }
      unsigned char colour[4];
      unsigned char factors[4];
      for (int c = 0; c < 4; c++) {
        // The first row is the colour and the second the blend factor of each channel, both scaled
        // from 0..1 to bytes: 0.5 becomes 127.
        colour[c] = static_cast<unsigned char>(mip.colours[0][c] * 255.0f);
        factors[c] = static_cast<unsigned char>(mip.colours[1][c] * 255.0f);
      }
      R_BlendImagePerChannel(pixels, texels, colour, factors);
      return;
    }
    case 2: {
      // Alpha fades down the chain: level 1 gets 255, level 2 191, level 3 127, level 4 63, and
      // level 5 onwards 0.
      float fade = (4.0f - static_cast<float>(level - 1)) * 0.25f;
      fade = fade < 0.0f ? 0.0f : fade;
      R_SetImageAlpha(pixels, texels, level == 0 ? 50 : static_cast<unsigned char>(fade * 255.0f));
      return;
    }
    case 3: {
      unsigned char colour[4];
      MipLevelColour(level, colour);
      R_BlendImageWithColor(pixels, texels, colour, colour[3]);
      return;
    }
    default:
      return;
  }
}

// Uploads level 0 and the chain below it from the scaled picture (which it frees); mipCount -1
// means every level down to 1 x 1.
void kyImage::UploadChain(unsigned char* scaled, int width, int height, int mipCount, bool colorMipLevels) {
  const bool border = repeat == TR_CLAMP_TO_ZERO;
  // The flag is set for R_CreateImage, whose levels get only the debug tint, from level 1 on; the
  // mip colour of the image is used for GenerateImage alone.
  if (!colorMipLevels) {
    FillMipLevel(scaled, width, height, 0, mipColour);
  }
  UploadLevel(scaled, width, height, 0);
  CheckInternalFormat(GL_TEXTURE_2D);
  int level = 0;
  // A side that reaches 1 stays there while the other shrinks: 8 x 2 goes to 4 x 1, 2 x 1 and 1 x
  // 1. A mipCount of 2 uploads levels 0 and 1.
  while ((width > 1 || height > 1) && (mipCount < 0 || level + 1 < mipCount)) {
    // Each level is made from the one above after its recolouring, so tints carry down the chain.
    unsigned char* smaller = R_MipMap(scaled, width, height, border);
    Mem_Free(scaled);
    scaled = smaller;
    width = width > 1 ? width >> 1 : 1;
    height = height > 1 ? height >> 1 : 1;
    level++;
    if (colorMipLevels) {
      if (depth == TD_DIFFUSE && image_colorMipLevels.GetBool()) {
        unsigned char colour[4];
        MipLevelColour(level, colour);
        R_BlendImageWithColor(scaled, width * height, colour, colour[3]);
      }
    } else {
      FillMipLevel(scaled, width, height, level, mipColour);
    }
    UploadLevel(scaled, width, height, level);
  }
  Mem_Free(scaled);
}


// The settings are stored even when GL is not running, so that a later LoadFromSource can pass
// them on again. The pixels remain the caller's.
void kyImage::GenerateImage(const unsigned char* pixels, int width, int height, int filterParm, bool allowPicmipParm,
                            int repeatParm, int depthParm, const mipColour_t& mip) {
  PurgeImage();
  filter = filterParm;
  allowPicmip = allowPicmipParm;
  repeat = repeatParm;
  depth = depthParm;
  mipColour = mip;
  if (GLRunning()) {
    Upload2D(pixels, width, height, 0, -1, true);
  }
}

// Unlike GenerateImage this leaves mipColour alone. A requested format of 0 lets the pixels
// decide, and a mipCount of -1 builds the full chain.
void kyImage::R_CreateImage(const unsigned char* pixels, int width, int height, int filterParm, bool allowPicmipParm,
                            int repeatParm, int depthParm, int requestedFormat, int mipCount) {
  PurgeImage();
  filter = filterParm;
  allowPicmip = allowPicmipParm;
  repeat = repeatParm;
  depth = depthParm;
  if (GLRunning()) {
    Upload2D(pixels, width, height, requestedFormat, mipCount, false);
  }
}

// Keeps the request only if the hardware supports it, else chooses from the pixels. The
// comparisons rely on the S3TC constants being consecutive numbers, and the single formats are
// tested before the ranges because the first match decides.
int kyImage::ResolveRequestedFormat(const unsigned char* pixels, int width, int height, int requested) const {
  const unsigned char* buffers[1] = {pixels};
  const bool usable = requested != 0 &&
                      (requested == GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI_   ? glConfig.has3DcCompression
                       : requested == GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT ? glConfig.hasLatcCompression
                       : requested > GL_COMPRESSED_RGBA_S3TC_DXT5_EXT        ? true
                       : requested >= GL_COMPRESSED_RGB_S3TC_DXT1_EXT        ? glConfig.hasTextureCompression
                       : requested == GL_COLOR_INDEX8_EXT                    ? glConfig.hasSharedTexturePalette
                                                                             : true);
  return usable ? requested : ChooseInternalFormat(buffers, 1, width, height, depth);
}

// GenerateImage (generate set) and R_CreateImage share this: they differ in their error text, the
// size warning, the format request, the mip-level recolouring and the mip count.
void kyImage::Upload2D(const unsigned char* pixels, int width, int height, int requestedFormat, int mipCount,
                       bool generate) {
  roundedWidth = RoundUpToPowerOf2(width);
  roundedHeight = RoundUpToPowerOf2(height);
  if (roundedWidth != width || roundedHeight != height) {
    common->Error(generate ? "kyImage::GenerateImage : not a power of 2 image" : "R_CreateImage: not a power of 2 image");
  }
  int scaledWidth = roundedWidth;
  int scaledHeight = roundedHeight;
  ApplyPicmip(scaledWidth, scaledHeight);
  glActiveTable.glGenTextures(1, &texnum);

  // Chosen from the full-size source, before the normal-map channels are rearranged below.
  internalFormat = ResolveRequestedFormat(pixels, width, height, generate ? 0 : requestedFormat);

  int w = width;
  int h = height;
  unsigned char* scaled;
  // From here scaled is a separate buffer, freed by UploadChain or by the skip-upload exit.
  if (scaledWidth == width && scaledHeight == height) {
    scaled = CopyPixels(pixels, width, height);
  } else {
    // The first halving reads the caller's pixels, which must not be freed; the loop frees its own
    // intermediates. From 512 to 128 takes this step to 256 and one pass of the loop.
    scaled = R_MipMap(pixels, w, h, repeat == TR_CLAMP_TO_ZERO);
    w = w > 1 ? w >> 1 : 1;
    h = h > 1 ? h >> 1 : 1;
    while (w > scaledWidth || h > scaledHeight) {
      unsigned char* smaller = R_MipMap(scaled, w, h, repeat == TR_CLAMP_TO_ZERO);
      Mem_Free(scaled);
      scaled = smaller;
      w = w > 1 ? w >> 1 : 1;
      h = h > 1 ? h >> 1 : 1;
    }
  }
  uploadWidth = w;
  uploadHeight = h;
  uploadDepth = 1;
  type = TT_2D;
  // The border is painted at the final size, so the picmip reduction cannot blend it into the
  // picture.
  if (repeat == TR_CLAMP_TO_ZERO) {
    static const unsigned char black[4] = {0, 0, 0, 255};
    R_FillBorderTexels(scaled, w, h, black);
  } else if (repeat == TR_CLAMP_TO_ZERO_ALPHA) {
    static const unsigned char clear[4] = {255, 255, 255, 0};
    R_FillBorderTexels(scaled, w, h, clear);
  }

  // Only pictures read from files are written out, and only when no source TGA is found under the
  // base path. It comes before the normal-map channels are moved, so the file keeps the usual
  // order.
  if (!generator && !fromParameters &&
      ((depth == TD_BUMP ? image_writeNormalTGA.GetBool() : image_writeTGA.GetBool()) ||
       image_useOfflineCompression.GetBool())) {
    kyStr source = imgName;
    source.SetFileExtension("tga");
    const kyStr osPath = fileSystem->RelativePathToOSPath(source.c_str(), "fs_basepath");
    if (!fileSystem->OSFileExists(osPath.c_str())) {
      char path[256];
      PrecompressedFileName(imgName.c_str(), path);
      kyStr out = path;
      out.ToForwardSlashes();
      out.Replace("/dds/", "/tga/");
      out.SetFileExtension("tga");
      imageManager->WriteTGA(out.c_str(), scaled, w, h, 4, true, false);
    }
  }
  // Leaves before UploadChain, which would otherwise free the buffer.
  if (image_skipUpload.GetBool()) {
    Mem_Free(scaled);
    return;
  }
  // (200, 90, 250, 255) becomes (90, 90, 90, 200). Mode 1 is left out because the palette upload
  // reads X and Y from the first two channels.
  if (depth == TD_BUMP && image_useNormalCompression.GetInteger() != 1) {
    // Compressed normal maps keep X in alpha and Y in the colour channels.
    for (int i = 0; i < w * h; i++) {
      unsigned char* p = scaled + i * 4;
      const unsigned char red = p[0];
      p[0] = p[1];
      p[2] = p[1];
      p[3] = red;
    }
  }
  BindDirect();
  if (generate && (!IsPowerOf2(w) || !IsPowerOf2(h))) {
    common->Warning("Image [%s] size [%dx%d] has a non power of two dimension", imgName.c_str(), w, h);
  }
  // Hands over scaled, which must not be used after this call.
  UploadChain(scaled, w, h, mipCount, !generate);
  SetImageFilterAndRepeat();
  // Must follow SetImageFilterAndRepeat, which sets the same GL value from maxLod and would undo
  // this one. A mipCount of 3 makes level 2 the last.
  if (mipCount >= 0) {
    glActiveTable.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
  }
}

void kyImage::R_Create3DImage(const unsigned char* pixels, int width, int height, int slices, int filterParm,
                              bool allowPicmipParm, int repeatParm, int depthParm) {
  PurgeImage();
  filter = filterParm;
  allowPicmip = allowPicmipParm;
  repeat = repeatParm;
  depth = depthParm;
  if (!GLRunning()) {
    return;
  }
  if (!IsPowerOf2(width) || !IsPowerOf2(height) || !IsPowerOf2(slices)) {
    common->Error("R_Create3DImage: not a power of 2 image");
  }
  glActiveTable.glGenTextures(1, &texnum);
  const unsigned char* buffers[1] = {pixels};
  // The slices are counted as one tall picture so that every texel is examined: a 32 x 32 x 32
  // volume is scanned as 32 x 1024.
  internalFormat = ChooseInternalFormat(buffers, 1, width, height * slices, depth);
  uploadWidth = width;
  uploadHeight = height;
  uploadDepth = slices;
  type = TT_3D;
  BindDirect();
  if (!glExtTable.glTexImage3D) {
    return;
  }
  glExtTable.glTexImage3D(GL_TEXTURE_3D, 0, internalFormat, width, height, slices, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          pixels);
  CheckInternalFormat(GL_TEXTURE_3D);
  const unsigned char* level = pixels;
  unsigned char* owned = nullptr;
  // i is the level to upload next, so after the loop i - 1 is the last one made. A 32-cube ends
  // with i = 6 and levels 0 to 5; 8 x 8 x 32 stops at 1 x 1 x 4, which is level 3.
  int w = width, h = height, d = slices;
  int i = 1;
  for (; w > 1 || h > 1 || d > 1; i++) {
    // A volume that still has slices halves only while its other sides can; the chain ends there.
    if (d > 1 && (w < 2 || h < 2)) {
      break;
    }
    // owned is null on the first pass, so the caller's volume is read but never freed.
    unsigned char* smaller = R_MipMap3D(level, w, h, d, repeat != TR_REPEAT);
    Mem_Free(owned);
    owned = smaller;
    level = smaller;
    w = w > 1 ? w >> 1 : 1;
    h = h > 1 ? h >> 1 : 1;
    d = d > 1 ? d >> 1 : 1;
    glExtTable.glTexImage3D(GL_TEXTURE_3D, i, internalFormat, w, h, d, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
  }
  Mem_Free(owned);
  // This limit survives the call below, which sets the maximum level for 2D textures only.
  glActiveTable.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, i - 1);
  SetImageFilterAndRepeat();
}

// The faces stay the caller's and are taken as squares of equal size. Wrapping is always clamp,
// and without cube map support the settings are kept but no texture is made.
void kyImage::GenerateCubeImage(const unsigned char* const faces[6], int size, int filterParm, bool allowPicmipParm,
                                int depthParm) {
  PurgeImage();
  depth = depthParm;
  filter = filterParm;
  allowPicmip = allowPicmipParm;
  type = TT_CUBIC;
  repeat = TR_CLAMP;
  if (!GLRunning() || !glConfig.hasCubeMaps) {
    return;
  }
  glActiveTable.glGenTextures(1, &texnum);
  internalFormat = ChooseInternalFormat(faces, 6, size, size, depth);
  uploadWidth = size;
  uploadHeight = size;
  uploadDepth = 1;
  BindDirect();
  SetImageFilterAndRepeat();
  unsigned char* levels[6];
  for (int f = 0; f < 6; f++) {
    glActiveTable.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, internalFormat, size, size, 0, GL_RGBA,
                               GL_UNSIGNED_BYTE, faces[f]);
    levels[f] = nullptr;
  }
  CheckInternalFormat(GL_TEXTURE_CUBE_MAP_POSITIVE_X);
  for (int s = size, level = 1; s > 1; level++) {
    for (int f = 0; f < 6; f++) {
      // A null entry means the face has not been reduced yet, so its first reduction reads the
      // caller's data.
      unsigned char* smaller = R_MipMap(levels[f] ? levels[f] : faces[f], s, s, false);
      Mem_Free(levels[f]);
      levels[f] = smaller;
    }
    // Halved only after all six faces have been reduced from the old size; the uploads below then
    // use the new one.
    s >>= 1;
    for (int f = 0; f < 6; f++) {
      glActiveTable.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, level, internalFormat, s, s, 0, GL_RGBA,
                                 GL_UNSIGNED_BYTE, levels[f]);
    }
  }
  for (unsigned char* l : levels) {
    Mem_Free(l);
  }
}

// ---- loading

void kyImage::LoadFromSource(bool checkPrecompressed) {
  // The sources are then tried in a fixed order: the generator, stored parameters, cube files, a
  // precompressed file, and last the image program. The first that applies ends the load.
  if (renderSystem) {
    renderSystem->StopRenderThread();
  }
  if (generator) {
    (*generator)(this);
    return;
  }
  if (fromParameters) {
    FromParameters(uploadWidth, uploadHeight, internalFormat, type, filter, repeat);
    return;
  }
  // Without GL nothing could be uploaded; the file is read when the image is next loaded.
  if (!GLRunning()) {
    return;
  }
  if (cubeFiles != CF_2D) {
    unsigned char* faces[6];
    int size = 0;
    // The file time kept here is what Reload later compares with the files on disk.
    if (!R_LoadCubeImages(imgName.c_str(), cubeFiles, faces, &size, &timestamp)) {
      common->Warning("Couldn't load cube image: %s", imgName.c_str());
      MakeDefault();
      return;
    }
    GenerateCubeImage(faces, size, filter, allowPicmip, depth);
    precompressedFile = false;
    for (unsigned char* f : faces) {
      Mem_Free(f);
    }
    return;
  }
  if (depth != TD_HIGH_QUALITY && checkPrecompressed && CheckPrecompressedImage(true)) {
    return;
  }
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  // The program may change depth: normal-map functions set it to the bump depth, so it must run
  // before GenerateImage picks a format by that value.
  R_LoadImageProgram(imgName.c_str(), &pixels, &width, &height, &timestamp, &depth);
  if (!pixels) {
    common->Warning("Couldn't load image: %s", imgName.c_str());
    MakeDefault();
    return;
  }
  GenerateImage(pixels, width, height, filter, allowPicmip, repeat, depth, mipColour);
  precompressedFile = false;
  Mem_Free(pixels);
}

void kyImage::MakeDefault() {
  unsigned char pixels[16 * 16 * 4];
  for (int i = 0; i < 16 * 16; i++) {
    pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 0;
    pixels[i * 4 + 3] = 255;
  }
  const mipColour_t none = {};
  GenerateImage(pixels, 16, 16, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, none);
  // Set last, because the purge inside GenerateImage can clear the flag.
  defaulted = true;
}

// Allocates a texture without filling it, so its contents are undefined until something is written
// there. The size, format, filter and repeat are stored, which lets LoadFromSource and Reload make
// it again from the fields.
void kyImage::FromParameters(int width, int height, int format, int textureType, int filterParm, int repeatParm) {
  PurgeImage();
  fromParameters = true;
  filter = filterParm;
  repeat = repeatParm;
  depth = TD_HIGH_QUALITY;
  uploadWidth = roundedWidth = width;
  uploadHeight = roundedHeight = height;
  internalFormat = format;
  type = textureType;
  if (type != TT_2D && type != TT_RECT && type != TT_CUBIC) {
    common->FatalError("kyImage::FromParameters : unsupported texture type");
  }
  if (type == TT_CUBIC) {
    repeat = TR_CLAMP;
  }
  if (!GLRunning()) {
    return;
  }
  glActiveTable.glGenTextures(1, &texnum);
  BindDirect();
  // No pixels are passed, yet GL still checks that the source format suits the internal one: depth
  // textures need a depth source, and packed depth-stencil its own 24/8 type.
  GLenum sourceFormat = GL_RGBA;
  GLenum sourceType = GL_UNSIGNED_BYTE;
  if (format == GL_DEPTH_COMPONENT16 || format == GL_DEPTH_COMPONENT24) {
    sourceFormat = GL_DEPTH_COMPONENT;
  } else if (format == GL_DEPTH24_STENCIL8_EXT) {
    sourceFormat = GL_DEPTH_STENCIL_EXT;
    sourceType = GL_UNSIGNED_INT_24_8_EXT;
  }
  if (type == TT_CUBIC) {
    for (int f = 0; f < 6; f++) {
      glActiveTable.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, format, width, height, 0, sourceFormat,
                                 sourceType, nullptr);
    }
  } else {
    const GLenum target = R_TextureTarget(type);
    glActiveTable.glTexImage2D(target, 0, format, width, height, 0, sourceFormat, sourceType, nullptr);
    CheckInternalFormat(target);
  }
  SetImageFilterAndRepeat();
}

void kyImage::Reload(bool checkPrecompressed, bool force) {
  // Generated images have no file to compare, so they are remade on each call, whether forced or
  // not.
  if (generator || fromParameters) {
    common->DPrintf("regenerating %s.\n", imgName.c_str());
    if (generator) {
      (*generator)(this);
    } else {
      FromParameters(uploadWidth, uploadHeight, internalFormat, type, filter, repeat);
    }
    return;
  }
  if (!force) {
    unsigned int current = 0;
    if (cubeFiles != CF_2D) {
      // The null pixel output asks for the file time alone.
      R_LoadCubeImages(imgName.c_str(), cubeFiles, nullptr, nullptr, &current);
    } else {
      R_LoadImageProgram(imgName.c_str(), nullptr, nullptr, nullptr, &current);
    }
    // Nothing is purged unless a file is newer than the one loaded, so the present texture stays
    // in use.
    if (current <= timestamp) {
      return;
    }
  }
  common->DPrintf("reloading %s.\n", imgName.c_str());
  PurgeImage();
  LoadFromSource(checkPrecompressed);
}

// ---- filters and repeats

void kyImage::SetImageFilterAndRepeat() {
  // The calls below act on the bound texture, so the caller must have bound this image to the
  // active unit first.
  if (type == TT_DISABLED) {
    return;
  }
  if (type > TT_RECT || type < 0) {
    common->FatalError("kyImage::SetImageFilterAndRepeat : bad texture type");
  }
  const GLenum target = R_TextureTarget(type);
  GLfloat minFilter = GL_LINEAR;
  GLfloat magFilter = GL_LINEAR;
  switch (filter) {
    case TF_LINEAR: minFilter = magFilter = GL_LINEAR; break;
    case TF_NEAREST: minFilter = magFilter = GL_NEAREST; break;
    case TF_LINEAR_NEAREST:
      minFilter = GL_NEAREST;
      magFilter = GL_LINEAR;
      break;
    // Only this filter follows the image manager's settings; the others are fixed.
    case TF_DEFAULT:
      minFilter = static_cast<GLfloat>(imageManager->textureMinFilter);
      magFilter = static_cast<GLfloat>(imageManager->textureMaxFilter);
      break;
    default:
      common->FatalError("kyImage::SetImageFilterAndRepeat : bad texture filter on '%s'", imgName.c_str());
  }
  glActiveTable.glTexParameterf(target, GL_TEXTURE_MIN_FILTER, minFilter);
  glActiveTable.glTexParameterf(target, GL_TEXTURE_MAG_FILTER, magFilter);
  if (type == TT_2D) {
    glActiveTable.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(minLod));
    glActiveTable.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(maxLod));
  }
  if (glConfig.hasAnisotropicFilter) {
    float value = anisotropy;
    // A negative value means the image has no setting of its own: the default filter then takes
    // the manager's value, and other filters take 1, which is no anisotropy.
    if (value < 0.0f) {
      value = filter == TF_DEFAULT ? imageManager->textureAnisotropy : 1.0f;
    }
    glActiveTable.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, value);
  }
  if (glConfig.hasTextureLodBias) {
    glActiveTable.glTexParameterf(target, GL_TEXTURE_LOD_BIAS_EXT, imageManager->textureLODBias);
  }
  // Rectangle textures cannot repeat in GL. The fallback is stored in repeat, so the listing shows
  // what is really used.
  if (type == TT_RECT && repeat != TR_CLAMP && repeat != TR_CLAMP_TO_BORDER && repeat != TR_CLAMP_TO_ZERO &&
      repeat != TR_CLAMP_TO_ZERO_ALPHA) {
    common->Warning("kyImage::SetImageFilterAndRepeat: unsupported repeat (%d) on rectangle texture '%s', changing to clamp",
                    repeat, imgName.c_str());
    repeat = TR_CLAMP;
    glActiveTable.glTexParameterf(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glActiveTable.glTexParameterf(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return;
  }
  // Indexed by repeat, with the S, T and R directions across; the order must match the repeat
  // names in Print. The two clamp-to-zero modes use plain edge clamping, because Upload2D has
  // already painted their border into the picture.
  static const GLenum wraps[10][3] = {
      {GL_REPEAT, GL_REPEAT, GL_REPEAT},
      {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER, GL_CLAMP_TO_BORDER},
      {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
      {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT},
      {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_REPEAT},
      {GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT, GL_MIRRORED_REPEAT},
      {GL_MIRRORED_REPEAT, GL_REPEAT, GL_REPEAT},
      {GL_REPEAT, GL_MIRRORED_REPEAT, GL_REPEAT},
  };
  if (repeat < 0 || repeat >= 10) {
    common->FatalError("kyImage::SetImageFilterAndRepeat: bad texture repeat on '%s'", imgName.c_str());
  }
  glActiveTable.glTexParameterf(target, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(wraps[repeat][0]));
  glActiveTable.glTexParameterf(target, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(wraps[repeat][1]));
  if (type == TT_3D) {
    glActiveTable.glTexParameterf(target, GL_TEXTURE_WRAP_R, static_cast<GLfloat>(wraps[repeat][2]));
  }
}

// ---- queries

int R_BitsForInternalFormat(int format) {
  const imageFormatInfo_t* info = R_FindImageFormat(format);
  // An unknown format is warned about and counted as 0 bits, so TextureMemorySize reports nothing
  // for it. Format 0 is refused even if the table has an entry for it.
  if (!info || format == 0) {
    common->Warning("R_BitsForInternalFormat: BAD FORMAT:%i", format);
    return 0;
  }
  return info->bits;
}

int kyImage::TextureMemorySize() const {
  if (!IsLoaded()) {
    return 0;
  }
  int texels = uploadWidth * uploadHeight;
  if (type == TT_3D) {
    texels *= uploadDepth;
  } else if (type == TT_CUBIC) {
    texels *= 6;
  }
  const int bytes = texels * R_BitsForInternalFormat(internalFormat) / 8;
  // A full mip chain adds a third: 1 + 1/4 + 1/16 and so on tends to 4/3. A 256 x 256 picture at 4
  // bits a texel takes 32768 bytes, reported as 43690. The third is added whether or not the
  // texture has a chain.
  return bytes * 4 / 3;
}

void kyImage::Print(bool csv) const {
  // In CSV form the separator closes one quoted field and opens the next, so only the first and
  // last quotes are printed on their own.
  const char* sep = csv ? "\",\"" : "";
  if (csv) {
    common->Printf("\"");
  }
  // A precompressed file is shown before a generator when both apply.
  common->Printf("%s", precompressedFile ? "P" : (generator ? "F" : " "));
  switch (type) {
    case TT_2D: common->Printf(" "); break;
    case TT_3D: common->Printf("3"); break;
    case TT_CUBIC: common->Printf("C"); break;
    case TT_RECT: common->Printf("R"); break;
    default: common->Printf("<BAD TYPE:%i>", type); break;
  }
  if (csv) {
    common->Printf("%s%4i\",\"%4i%s", sep, uploadWidth, uploadHeight, sep);
  } else {
    common->Printf("%4i %4i ", uploadWidth, uploadHeight);
  }
  // Indexed by the filter value, so the order must follow the filter constants. The names are
  // padded to one width to keep the columns in line.
  static const char* const filters[4] = {"linr ", "nrst ", "lnst ", "dflt "};
  if (filter >= 0 && filter < 4) {
    common->Printf("%s", filters[filter]);
  } else {
    common->Printf("<BAD FILTER:%i>", filter);
  }
  common->Printf("%s", sep);
  const imageFormatInfo_t* info = R_FindImageFormat(internalFormat);
  if (info) {
    common->Printf("%s", info->listing);
  } else {
    common->Printf("<BAD FORMAT:%i>", internalFormat);
  }
  common->Printf("%s", sep);
  static const char* const repeats[10] = {"rept ", "clmp ", "cbrdr", "zero ", "azro ",
                                          "clmpx", "clmpy", "mirr ", "mirrx", "mirry"};
  if (repeat >= 0 && repeat < 10) {
    common->Printf("%s", repeats[repeat]);
  } else {
    common->Printf("<BAD REPEAT:%i>", repeat);
  }
  common->Printf("%s", sep);
  static const char* const depths[5] = {"spec ", "diff ", "def  ", "bump ", "hiq  "};
  if (depth >= 0 && depth < 5) {
    common->Printf("%s", depths[depth]);
  } else {
    common->Printf("<BAD TEXTURE DEPTH:%i>", depth);
  }
  common->Printf("%s%4i%s", sep, picmip, sep);
  if (csv) {
    common->Printf("%4i", TextureMemorySize() / 1024);
  } else {
    common->Printf("%4i k ", TextureMemorySize() / 1024);
  }
  common->Printf("%s %s%s\n", sep, imgName.c_str(), csv ? "\"" : "");
}

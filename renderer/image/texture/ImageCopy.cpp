// Filling an image from raw pixels, the colour or depth buffer or another image, and reading its
// level 0 back.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "corelib/memory/Heap.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/image/texture/ImageFormats.h"

namespace {

// Smallest power of two not below v: 640 gives 1024, 512 stays 512, and zero or a negative v gives
// 1 because the loop never runs. v must not exceed 2^30, as the next shift would leave the range
// of int.
int RoundUpToPowerOf2(int v) {
  int p = 1;
  while (p < v) {
    p <<= 1;
  }
  return p;
}

// The colour buffer copies read: the window's back buffer, or the bound frame buffer object's
// colour attachment (a frame buffer object has no back buffer to select).
void SelectReadBuffer() {
  // Without frame buffer objects the binding query does not exist, so bound stays 0. That also
  // stands for the window's own buffer and selects GL_BACK.
  GLint bound = 0;
  if (glConfig.hasFrameBufferObjects) {
    glActiveTable.glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  }
  glActiveTable.glReadBuffer(bound ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
}

// Works on whatever texture is bound to target, so BindDirect has to come first. The minifying
// filter must be one without mipmaps: the callers define level 0 only, and GL treats a texture
// with a mipmap filter and missing levels as incomplete.
void LinearClamp(GLenum target) {
  glActiveTable.glTexParameterf(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glActiveTable.glTexParameterf(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glActiveTable.glTexParameterf(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glActiveTable.glTexParameterf(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

// The shape follows from the dimensions alone: a height of six times the width means a cube map,
// anything else a 2D texture. 64 by 384 becomes six 64 by 64 faces. GL copies the pixels during
// the call, so the buffer stays the caller's to free.
void kyImage::UploadScratch(const unsigned char* pixels, int width, int height) {
  if (height == 6 * width) {
    // Six square faces in cube order.
    if (type != TT_CUBIC) {
      type = TT_CUBIC;
      repeat = TR_CLAMP;
      // No real width equals -1, so the size test below fails and every face gets new storage
      // after a change of type.
      uploadWidth = -1;
    }
    if (!texnum) {
      glActiveTable.glGenTextures(1, &texnum);
    }
    BindDirect();
    // For 64 by 64 faces this is 16384 bytes, so face 2 starts at byte 32768. The cast comes first
    // so that the product is computed in size_t rather than int.
    const size_t faceBytes = static_cast<size_t>(width) * width * 4;
    // An unchanged size overwrites the texels in place; glTexSubImage2D needs storage that an
    // earlier call defined at this size.
    if (width == uploadWidth && width == uploadHeight) {
      for (int f = 0; f < 6; f++) {
        glActiveTable.glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, 0, 0, width, width, GL_RGBA,
                                      GL_UNSIGNED_BYTE, pixels + f * faceBytes);
      }
    } else {
      uploadWidth = width;
      uploadHeight = width;
      for (int f = 0; f < 6; f++) {
        glActiveTable.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGB8, width, width, 0, GL_RGBA,
                                   GL_UNSIGNED_BYTE, pixels + f * faceBytes);
      }
    }
    LinearClamp(GL_TEXTURE_CUBE_MAP);
    return;
  }
  if (type != TT_2D) {
    type = TT_2D;
    uploadWidth = -1;
  }
  if (!texnum) {
    glActiveTable.glGenTextures(1, &texnum);
  }
  BindDirect();
  // internalFormat is only read here, and it decides how the caller's buffer is walked: one byte
  // per texel for GL_LUMINANCE8, four for everything else.
  const bool luminance = internalFormat == GL_LUMINANCE8;
  const GLenum source = luminance ? GL_LUMINANCE : GL_RGBA;
  if (width == uploadWidth && height == uploadHeight) {
    glActiveTable.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, source, GL_UNSIGNED_BYTE, pixels);
  } else {
    uploadWidth = width;
    uploadHeight = height;
    glActiveTable.glTexImage2D(GL_TEXTURE_2D, 0, luminance ? GL_LUMINANCE8 : GL_RGBA8, width, height, 0, source,
                               GL_UNSIGNED_BYTE, pixels);
  }
  glActiveTable.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glActiveTable.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // 2D scratch images tile, unlike the cube branch above. CopyFromImage switches them to clamping
  // after its upload.
  glActiveTable.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glActiveTable.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// x and y are the lower-left corner in GL window coordinates. A rectangle texture takes the exact
// size, while a 2D texture is rounded up to powers of two, so a 640 by 480 copy sits in the
// lower-left part of a 1024 by 512 texture and texture coordinates must be scaled to match. Other
// types are ignored.
void kyImage::CopyFramebuffer(int x, int y, int width, int height, bool keepLarger) {
  if (type == TT_RECT) {
    BindDirect();
    if (width != uploadWidth || height != uploadHeight) {
      FromParameters(width, height, GL_RGBA8, TT_RECT, TF_LINEAR, TR_CLAMP);
    }
    glActiveTable.glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, x, y, width, height);
    return;
  }
  if (type != TT_2D) {
    return;
  }
  if (!texnum) {
    glActiveTable.glGenTextures(1, &texnum);
  }
  BindDirect();
  const int pw = RoundUpToPowerOf2(width);
  const int ph = RoundUpToPowerOf2(height);
  // The read buffer must be chosen before the first copy below, since each glCopyTex call takes
  // its colours from it.
  SelectReadBuffer();
  // With keepLarger a 1024 by 1024 texture also serves a 512 by 512 request without new storage,
  // and uploadWidth and uploadHeight keep the larger size.
  const bool reuse = (uploadWidth == pw && uploadHeight == ph) ||
                     (keepLarger && uploadWidth >= pw && uploadHeight >= ph);
  if (!reuse) {
    uploadWidth = pw;
    uploadHeight = ph;
    if (pw == width && ph == height) {
      glActiveTable.glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, x, y, width, height, 0);
    } else {
      // glCopyTexImage2D would define only the copied rectangle, so the full power-of-two storage
      // is made first and zeroed, then the rectangle is copied into it. For 640 by 480 that is
      // 1024 * 512 * 4 = 2097152 bytes, which can be freed at once because GL has taken its own
      // copy.
      unsigned char* zeros = static_cast<unsigned char*>(Mem_ClearedAlloc(pw * ph * 4));
      glActiveTable.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pw, ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros);
      Mem_Free(zeros);
      glActiveTable.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    }
  } else {
    glActiveTable.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
  }
  // The texel past the copied rectangle repeats its last column and row, so filtering at the edge
  // of the used part does not blend in the unused rest.
  if (width < pw) {
    // With 640 columns in a 1024 wide texture, column 640 receives the screen column x + 639. The
    // rows below follow the same pattern.
    glActiveTable.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, width, 0, x + width - 1, y, 1, height);
  }
  if (height < ph) {
    glActiveTable.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, height, x, y + height - 1, width, 1);
  }
  LinearClamp(GL_TEXTURE_2D);
}

// face counts from the positive X face in GL's order: +X, -X, +Y, -Y, +Z, -Z. A full cube takes
// six calls with the same crop size, because a call with another size overwrites all the faces
// captured before it.
void kyImage::CopyFramebufferCubeFace(int x, int y, int width, int height, int face) {
  if (type != TT_CUBIC) {
    return;
  }
  if (face < 0 || face > 5) {
    common->Warning("kyImage::CopyFramebufferCubeFace : bad face %d for %s", face, imgName.c_str());
    return;
  }
  // Cube faces are square: a non-square crop gives its lower-left square.
  const int side = width < height ? width : height;
  // An empty crop leaves before a texture name is made or any GL state changes.
  if (side < 1) {
    return;
  }
  if (!texnum) {
    glActiveTable.glGenTextures(1, &texnum);
    GL_ForgetTextureState();
  }
  BindDirect();
  // A degenerate triangle first, so the drivers that defer rendering finish the frame before the copy.
  glActiveTable.glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; i++) {
    glActiveTable.glVertex3f(1.0f, 1.0f, 1.0f);
  }
  glActiveTable.glEnd();
  SelectReadBuffer();
  // At an unchanged size only the requested face is replaced and the other five keep their
  // contents.
  if (side == uploadWidth && side == uploadHeight) {
    glActiveTable.glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, x, y, side, side);
  } else {
    // A new size defines every face; each starts as this copy.
    uploadWidth = side;
    uploadHeight = side;
    // GL samples a cube map only when its six faces share one size and format, so the others
    // cannot be left at the old size.
    for (int f = 0; f < 6; f++) {
      glActiveTable.glCopyTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGB8, x, y, side, side, 0);
    }
  }
  LinearClamp(GL_TEXTURE_CUBE_MAP);
}

// There is no read buffer to select here: GL takes depth from the bound frame buffer's depth
// buffer, whatever glReadBuffer names.
void kyImage::CopyDepthBuffer(int x, int y, int width, int height) {
  if (type != TT_2D && type != TT_RECT) {
    return;
  }
  if (!texnum) {
    glActiveTable.glGenTextures(1, &texnum);
    GL_ForgetTextureState();
  }
  BindDirect();
  // The internal format tells glCopyTexImage2D which buffer to read, so a colour format is
  // replaced by 24-bit depth. A depth format that is already set is kept.
  if (internalFormat != GL_DEPTH_COMPONENT24 && internalFormat != GL_DEPTH24_STENCIL8_EXT) {
    internalFormat = GL_DEPTH_COMPONENT24;
  }
  const GLenum target = R_TextureTarget(type);
  int w = width;
  int h = height;
  // 800 by 600 becomes 1024 by 1024 for a 2D texture. A rectangle texture keeps its exact size and
  // so takes the single-call path whenever the size changes.
  if (type == TT_2D) {
    w = RoundUpToPowerOf2(width);
    h = RoundUpToPowerOf2(height);
  }
  if (w != uploadWidth || h != uploadHeight) {
    uploadWidth = w;
    uploadHeight = h;
    if (w == width && h == height) {
      glActiveTable.glCopyTexImage2D(target, 0, internalFormat, x, y, width, height, 0);
      return;
    }
    // The null pointer allocates storage with undefined contents. Only the copied rectangle holds
    // depth afterwards; the rest must not be sampled.
    glActiveTable.glTexImage2D(target, 0, internalFormat, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, nullptr);
  }
  glActiveTable.glCopyTexSubImage2D(target, 0, 0, 0, x, y, width, height);
}

// The 2D path goes through client memory: Download reads the source's level 0 as RGBA and
// UploadScratch loads it here. The source is purged at the end, but a source of the wrong type is
// left as it was.
void kyImage::CopyFromImage(kyImage* source) {
  if (type == TT_CUBIC) {
    CopyFromImageCube(source);
    return;
  }
  if (source->type != TT_2D) {
    common->Warning("kyImage::CopyFromImage : Cannot copy from a non 2D image to a 2D image");
    return;
  }
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  // Download allocates the buffer and hands it over, so it is freed here. It also leaves the
  // source bound; UploadScratch binds this image again, which is why the wrap calls below reach
  // the right texture.
  source->Download(&pixels, &width, &height);
  if (pixels) {
    UploadScratch(pixels, width, height);
    Mem_Free(pixels);
    glActiveTable.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glActiveTable.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  source->PurgeImage();
}

// Download refuses cube maps, so the faces are read again from the files behind the source's name.
// A source that was not made from files cannot be copied this way. Both failure returns leave this
// image and the source unchanged.
void kyImage::CopyFromImageCube(kyImage* source) {
  if (source->type != TT_CUBIC) {
    common->Warning("kyImage::CopyFromImageCube : Cannot copy from non cube image to a cube image");
    return;
  }
  unsigned char* faces[6];
  int size = 0;
  if (!R_LoadCubeImages(source->imgName.c_str(), source->cubeFiles, faces, &size, nullptr)) {
    common->Warning("Couldn't load cube image: %s", source->imgName.c_str());
    return;
  }
  if (!texnum) {
    glActiveTable.glGenTextures(1, &texnum);
  }
  BindDirect();
  // Each face was read at its file size; GL takes the size the source was uploaded with.
  const int w = source->uploadWidth;
  const int h = source->uploadHeight;
  for (int f = 0; f < 6; f++) {
    const unsigned char* face = faces[f];
    unsigned char* resized = nullptr;
    if (w != size || h != size) {
      resized = static_cast<unsigned char*>(Mem_Alloc(w * h * 4));
      for (int yy = 0; yy < h; yy++) {
        for (int xx = 0; xx < w; xx++) {
          // Nearest-texel sampling. With size 256 and w and h 128, xx 5 and yy 3 read column 10 of
          // row 6, which is texel 6 * 256 + 10 = 1546. The inner parentheses cut the row to a
          // whole number before it is multiplied by the row length; without them the result could
          // land in the middle of a row.
          std::memcpy(resized + (yy * w + xx) * 4, face + ((yy * size / h) * size + xx * size / w) * 4, 4);
        }
      }
      face = resized;
    }
    glActiveTable.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, face);
    Mem_Free(resized);
    Mem_Free(faces[f]);
  }
  uploadWidth = w;
  uploadHeight = h;
  source->PurgeImage();
}

// On success the caller owns *pixels and releases it with Mem_Free. For an unsupported type the
// outputs are null and zero, so callers test the pointer instead of a return value.
void kyImage::Download(unsigned char** pixels, int* width, int* height) {
  if (type != TT_2D && type != TT_RECT) {
    common->Warning("kyImage::Download : Only 2D images can be downloaded");
    *pixels = nullptr;
    *width = 0;
    *height = 0;
    return;
  }
  BindDirect();
  const GLenum target = R_TextureTarget(type);
  GLint w = 0;
  GLint h = 0;
  // The size comes from GL rather than from uploadWidth, so the buffer matches what glGetTexImage
  // is going to write.
  glActiveTable.glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &w);
  glActiveTable.glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &h);
  *width = w;
  *height = h;
  *pixels = static_cast<unsigned char*>(Mem_Alloc(w * h * 4));
  // GL converts any colour format to four bytes per texel here, which is what the allocation of w
  // * h * 4 counts on.
  glActiveTable.glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, *pixels);
}

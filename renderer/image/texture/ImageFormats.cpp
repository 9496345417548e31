// The internal-format table of the texture image object.
#include "renderer/image/texture/ImageFormats.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// Maps GL internal formats to their storage cost and listing label, and texture type numbers to GL
// targets. Block-compressed formats are averaged per texel: 4 bits means 8 bytes for a 4x4 block.
// The plain values 1 to 4 are legacy component counts, which GL accepts as internal formats.
const imageFormatInfo_t formats[] = {
    {0, 0, "      "},
    {1, 8, "I     "},
    {2, 16, "LA    "},
    {3, 32, "RGB   "},
    {4, 32, "RGBA  "},
    {GL_COLOR_INDEX, 8, "CI    "},
    {GL_ALPHA8, 8, "A     "},
    {GL_LUMINANCE8, 8, "L     "},
    {GL_LUMINANCE8_ALPHA8, 16, "LA    "},
    {GL_INTENSITY8, 8, "I     "},
    {GL_RGB5, 16, "RGB5  "},
    {GL_RGB8, 32, "RGB8  "},
    {GL_RGBA4, 16, "RGBA4 "},
    {GL_RGBA8, 32, "RGBA8 "},
    {GL_COLOR_INDEX8_EXT, 8, "CI8   "},
    {GL_DEPTH_COMPONENT24, 32, "D24   "},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, "DXT1  "},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 4, "DXT1A "},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 8, "DXT3  "},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, "DXT5  "},
    {GL_COMPRESSED_RGB_ARB, 4, "RGBC  "},
    {GL_COMPRESSED_RGBA_ARB, 8, "RGBAC "},
    {GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI_, 8, "ATI2  "},
    {GL_COMPRESSED_LUMINANCE_LATC1_EXT, 4, "LATC1 "},
    {GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, 8, "LATC2 "},
};

}  // namespace

const imageFormatInfo_t* R_FindImageFormat(int format) {
  // Linear scan, first match wins. Format 0 has its own blank entry with 0 bits, so it yields a
  // non-null result.
  for (const imageFormatInfo_t& f : formats) {
    if (f.format == format) {
      return &f;
    }
  }
  return nullptr;
}

unsigned R_TextureTarget(int type) {
  switch (type) {
    // These cases are type numbers, unrelated to the table's formats 1 to 4.
    case 1: return GL_TEXTURE_2D;
    case 2: return GL_TEXTURE_3D;
    case 3: return GL_TEXTURE_CUBE_MAP;
    case 4: return GL_TEXTURE_RECTANGLE;
    default: return 0;
  }
}

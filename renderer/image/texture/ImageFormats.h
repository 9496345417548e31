// The GL internal formats the image code knows: bits per texel and the listing column.
#pragma once

// The two-channel 3Dc format (no GL header of this system names it).
constexpr int GL_COMPRESSED_LUMINANCE_ALPHA_3DC_ATI_ = 0x8837;

struct imageFormatInfo_t {
  int format;
  int bits;
  const char* listing;  // six characters
};

// The entry of a format, or null for one the table does not hold.
const imageFormatInfo_t* R_FindImageFormat(int format);
// The GL target of a texture type; 0 for none.
unsigned R_TextureTarget(int type);

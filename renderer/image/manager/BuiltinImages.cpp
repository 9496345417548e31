// The built-in images (names beginning with '_'), the manager's start-up and shutdown, the texture
// filter state every image applies, the normal-map palette and the usage categories.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/memory/Heap.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/image/manager/ImageCVars.h"
#include "renderer/image/process/ImageProcess.h"
#include "renderer/image/texture/ImageFormats.h"
#include "renderer/terraintexture/VonoTextureCVars.h"

// Makes the engine's built-in textures in code and runs the image manager's life cycle, filter
// settings, normal palette and memory statistics. Init hands ImageFromFunction a name and a static
// generator object; the wrapped function paints a temporary picture and gives it to the image. The
// manager's image list owns the images, while the named members are borrowed pointers that
// Shutdown clears after deleting the list. ChangeTextureFilter and SetNormalPalette walk that same
// list to bring existing images in line with new settings, and the usage functions walk it to add
// up texture memory.
void R_AddImageCommands();
void R_RemoveImageCommands();

namespace {

const mipColour_t noMipColour = {};

// A width x height picture of one texel value.
struct picture_t {
  // The picture owns its pixels until the generator returns, so the image must have taken what it
  // needs by the end of GenerateImage.
  picture_t(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a) : width(w), height(h) {
    data = static_cast<unsigned char*>(Mem_Alloc(w * h * 4));
    for (int i = 0; i < w * h; i++) {
      data[i * 4 + 0] = r;
      data[i * 4 + 1] = g;
      data[i * 4 + 2] = b;
      data[i * 4 + 3] = a;
    }
  }
  ~picture_t() { Mem_Free(data); }
  unsigned char* At(int x, int y) { return data + (static_cast<size_t>(y) * width + x) * 4; }
  void Set(int x, int y, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    unsigned char* p = At(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
  int width;
  int height;
  unsigned char* data;
};

// Shared last step of the 2D generators, with an all-zero mip colour.
void Generate(kyImage* image, picture_t& p, int filter, bool allowPicmip, int repeat, int depth) {
  image->GenerateImage(p.data, p.width, p.height, filter, allowPicmip, repeat, depth, noMipColour);
}

void R_DefaultImage(kyImage* image) {
  // The flag is cleared after the call, so it reads false here whatever MakeDefault left in it.
  image->MakeDefault();
  image->defaulted = false;
}

void R_BlackOpaqueImage(kyImage* image) {
  picture_t p(16, 16, 0, 0, 0, 255);
  Generate(image, p, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT);
}

void R_WhiteImage(kyImage* image) {
  picture_t p(16, 16, 255, 255, 255, 255);
  Generate(image, p, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
}

// Alpha is 127 as well, not opaque.
void R_GrayImage(kyImage* image) {
  picture_t p(16, 16, 127, 127, 127, 127);
  Generate(image, p, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
}

void R_BlackImage(kyImage* image) {
  picture_t p(16, 16, 0, 0, 0, 0);
  Generate(image, p, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
}

// A white square inside a one-texel clear ring. The texture's border colour is clear too, so
// samples beyond the edge fade to nothing instead of repeating white.
void R_BorderClampImage(kyImage* image) {
  picture_t p(32, 32, 255, 255, 255, 255);
  const unsigned char clear[4] = {0, 0, 0, 0};
  for (int i = 0; i < 32; i++) {
    std::memcpy(p.At(i, 0), clear, 4);
    std::memcpy(p.At(i, 31), clear, 4);
    std::memcpy(p.At(0, i), clear, 4);
    std::memcpy(p.At(31, i), clear, 4);
  }
  Generate(image, p, TF_LINEAR, false, TR_CLAMP_TO_BORDER, TD_DEFAULT);
  // The parameter call acts on whatever texture is bound to GL_TEXTURE_2D, so it has to follow
  // Generate, and it needs a running GL.
  if (renderSystem && renderSystem->IsOpenGLRunning()) {
    const GLfloat colour[4] = {0, 0, 0, 0};
    glActiveTable.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, colour);
  }
}

void R_FlatNormalImage(kyImage* image) {
  // With the setting at 1 the texel is (128, 128, 255, 255); otherwise red and alpha trade places,
  // giving (255, 128, 255, 128).
  const bool paletted = image_useNormalCompression.GetInteger() == 1;
  picture_t p(2, 2, paletted ? 128 : 255, 128, 255, paletted ? 255 : 128);
  Generate(image, p, TF_DEFAULT, true, TR_REPEAT, TD_HIGH_QUALITY);
}

void R_SpecularTableImage(kyImage* image) {
  picture_t p(256, 1, 0, 0, 0, 0);
  for (int i = 0; i < 256; i++) {
    // The lower three quarters of the table are 0 and the rest rises as a square: entry 223 gives
    // f = 0.498 and a value of 63, entry 255 gives 255.
    float f = (i / 255.0f - 0.75f) * 4.0f;
    f = f < 0.0f ? 0.0f : f;
    const unsigned char v = static_cast<unsigned char>(f * f * 255.0f);
    p.Set(i, 0, v, v, v, v);
  }
  Generate(image, p, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY);
}

// Column x holds the base x / 255 and row y the exponent. Row 0 is 255 throughout, since a power
// of 0 is 1, even for base 0.
void R_Specular2DTableImage(kyImage* image) {
  picture_t p(256, 256, 0, 0, 0, 0);
  for (int x = 0; x < 256; x++) {
    const float base = x / 255.0f;
    for (int y = 0; y < 256; y++) {
      const int v = static_cast<int>(std::pow(base, static_cast<float>(y)) * 255.0f);
      // A base below 1 only shrinks with larger exponents, so the rest of the column keeps its
      // initial 0. Column 128 reaches 1 at row 8 and stops at row 9.
      if (v == 0) {
        break;
      }
      const unsigned char b = static_cast<unsigned char>(v > 255 ? 255 : v);
      p.Set(x, y, b, b, b, b);
    }
  }
  Generate(image, p, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY);
}

// All four channels carry the index, which lets one generator serve both _ramp and _alphaRamp.
// Nearest filtering keeps the 256 steps distinct.
void R_RampImage(kyImage* image) {
  picture_t p(256, 1, 0, 0, 0, 0);
  for (int i = 0; i < 256; i++) {
    const unsigned char v = static_cast<unsigned char>(i);
    p.Set(i, 0, v, v, v, v);
  }
  Generate(image, p, TF_NEAREST, false, TR_CLAMP, TD_HIGH_QUALITY);
}

// Alpha is 0 in the left texel and 255 in the right, and nearest filtering makes that a hard step
// halfway across.
void R_AlphaNotchImage(kyImage* image) {
  picture_t p(2, 1, 255, 255, 255, 255);
  p.At(0, 0)[3] = 0;
  Generate(image, p, TF_NEAREST, false, TR_CLAMP, TD_HIGH_QUALITY);
}

void R_FogImage(kyImage* image) {
  float steps[256];
  float s = 1.0f;
  // Light left after each step, losing 1.8 percent a time: 1, 0.982, 0.964 and so on.
  for (float& step : steps) {
    step = s;
    s *= 0.982f;
  }
  picture_t p(128, 128, 255, 255, 255, 255);
  for (int y = 0; y < 128; y++) {
    for (int x = 0; x < 128; x++) {
      const float dx = static_cast<float>(x - 64);
      const float dy = static_cast<float>(y - 64);
      // A distance of 63 texels from the centre reaches the last step. Corners lie about 90 texels
      // out and would index 366, hence the limit. At 31 texels the index is 125 and alpha comes to
      // 228.
      int k = static_cast<int>(std::sqrt(dx * dx + dy * dy) / 63.0f * 255.0f);
      k = k < 0 ? 0 : (k > 255 ? 255 : k);
      unsigned char alpha = static_cast<unsigned char>((1.0f - steps[k]) * 255.0f);
      // The last step alone gives alpha 252. Clamped coordinates repeat the edge texels, so these
      // are made fully opaque for everything farther away.
      if (x == 0 || y == 0 || x == 127 || y == 127) {
        alpha = 255;
      }
      p.At(x, y)[3] = alpha;
    }
  }
  Generate(image, p, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY);
}

// Fog amount, 0 to 1, for a line between heights a and e, with the fog's surface at 0 and full
// density from -8 down. For a = 0 and e = -8: total is 8, above 0, ramp 4, so frac is 0.5; deep is
// 8 / 30 = 0.267, and the result is 0.267 + 0.5 * 0.733 = 0.633.
float FogEnterFraction(float a, float e) {
  if (a > 0.0f && e > 0.0f) {
    return 0.0f;
  }
  if (a < -8.0f && e < -8.0f) {
    return 1.0f;
  }
  // The length above the surface, which counts as clear. At most one end is above 0 here, because
  // the first test returned when both were.
  const float above = e > 0.0f ? e : (a >= 0.0f ? a : 0.0f);
  float top = a > e ? a : e;
  float bottom = a < e ? a : e;
  const float total = std::fabs(e - a);
  // Equal heights would divide by zero below. Only -8 to 0 can arrive here, so the result is
  // already 0 to 1; a height of -4 gives 0.5.
  if (total == 0.0f) {
    return -a / 8.0f;
  }
  // The lower end adds fog of its own, reaching full strength at -30 whatever the other end is.
  const float deep = (a < e ? a : e) / -30.0f;
  if (deep >= 1.0f) {
    return 1.0f;
  }
  // Both ends are limited to the band from -8 to 0, where the density changes.
  top = top > 0.0f ? 0.0f : top;
  bottom = bottom < -8.0f ? -8.0f : bottom;
  // Clearness falls from 1 at height 0 to 0 at -8. Its mean over the band times the band's height
  // is the length to count as clear.
  const float ramp = ((top / 8.0f + bottom / 8.0f) * 0.5f + 1.0f) * (top - bottom);
  const float frac = (total - above - ramp) / total;
  return deep + frac * (1.0f - deep);
}

void R_FogEnterImage(kyImage* image) {
  picture_t p(64, 64, 255, 255, 255, 255);
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) {
      // The columns stand for one height and the rows for the other, each from -32 to 31, with the
      // surface at texel 32.
      int alpha = static_cast<int>(FogEnterFraction(static_cast<float>(x - 32), static_cast<float>(y - 32)) * 255.0f);
      alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
      p.At(x, y)[3] = static_cast<unsigned char>(alpha);
    }
  }
  Generate(image, p, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY);
}

void R_NormalCubeMapImage(kyImage* image) {
  const int size = 32;
  unsigned char* faces[6];
  for (int f = 0; f < 6; f++) {
    faces[f] = static_cast<unsigned char*>(Mem_Alloc(size * size * 4));
    for (int y = 0; y < size; y++) {
      for (int x = 0; x < size; x++) {
        const kyVec3 d = R_CubeFaceDirection(f, x, y, size);
        unsigned char* t = faces[f] + (y * size + x) * 4;
        // Maps -1..1 to 1..255 with zero at 128, so both signs have the same range.
        t[0] = static_cast<unsigned char>(d.x * 127.0f + 128.0f);
        t[1] = static_cast<unsigned char>(d.y * 127.0f + 128.0f);
        t[2] = static_cast<unsigned char>(d.z * 127.0f + 128.0f);
        t[3] = 255;
      }
    }
  }
  image->GenerateCubeImage(faces, size, TF_LINEAR, false, TD_HIGH_QUALITY);
  for (unsigned char* f : faces) {
    Mem_Free(f);
  }
}

void R_BlackCubeMapImage(kyImage* image) {
  picture_t p(2, 2, 0, 0, 0, 255);
  // All six faces share one picture, which the destructor frees once.
  const unsigned char* faces[6] = {p.data, p.data, p.data, p.data, p.data, p.data};
  image->GenerateCubeImage(faces, 2, TF_LINEAR, false, TD_HIGH_QUALITY);
}

void R_NoFalloffImage(kyImage* image) {
  picture_t p(64, 16, 255, 255, 255, 255);
  const unsigned char clear[4] = {0, 0, 0, 0};
  R_FillBorderTexels(p.data, 64, 16, clear);
  Generate(image, p, TF_DEFAULT, false, TR_CLAMP_TO_ZERO, TD_HIGH_QUALITY);
}

void R_QuadraticImage(kyImage* image) {
  picture_t p(32, 4, 0, 0, 0, 255);
  for (int x = 0; x < 32; x++) {
    const float a = x - 15.5f;
    // The two middle columns, 15 and 16, get 1, and brightness falls as a square to both sides:
    // column 7 gives 0.5 and a value of 63, and column 0 truncates to 0.
    const float b = 1.0f - (std::fabs(a) - 0.5f) / 16.0f;
    const unsigned char v = static_cast<unsigned char>(b * b * 255.0f);
    for (int y = 0; y < 4; y++) {
      p.Set(x, y, v, v, v, 255);
    }
  }
  Generate(image, p, TF_DEFAULT, false, TR_CLAMP, TD_HIGH_QUALITY);
}

void R_DefaultDetailMaskImage(kyImage* image) {
  // Only the first row shows the detail; the rest stays clear.
  picture_t p(4, 4, 0, 0, 0, 0);
  for (int x = 0; x < 4; x++) {
    p.Set(x, 0, 255, 255, 255, 255);
  }
  Generate(image, p, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY);
}

// Serves both _cinematic and _scratch; only texel (0, 0) is not zero.
void R_ScratchImage(kyImage* image) {
  picture_t p(16, 16, 0, 0, 0, 0);
  p.Set(0, 0, 16, 32, 48, 96);
  Generate(image, p, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY);
}

// Gives a size and format but no pixels; the three cinematic planes Y, U and V are each made this
// way.
void R_LuminanceImage(kyImage* image) { image->FromParameters(16, 16, GL_LUMINANCE8, TT_2D, TF_DEFAULT, TR_REPEAT); }

void R_Scratch2Image(kyImage* image) {
  picture_t p(512, 512, 0, 0, 0, 0);
  p.Set(0, 0, 16, 32, 48, 255);
  Generate(image, p, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY);
}

void R_NoiseImage(kyImage* image) {
  // 32 * 32 * 32 texels of one byte each. The first upload below uses only the start of this
  // buffer, as a small cleared volume.
  unsigned char* buffer = static_cast<unsigned char*>(Mem_ClearedAlloc(32768));
  image->R_Create3DImage(buffer, 4, 4, 4, TF_LINEAR, false, TR_REPEAT, TD_HIGH_QUALITY);
  if (renderSystem && renderSystem->IsOpenGLRunning() && glExtTable.glTexImage3D) {
    // A fixed seed makes the noise the same on every run. The unsigned arithmetic wraps by
    // definition, and the shift leaves 8 of the 15 masked bits.
    uint32_t s = 738;
    for (int i = 0; i < 32768; i++) {
      s = s * 1664525u + 1013904223u;
      buffer[i] = static_cast<unsigned char>((s & 0x7FFF) >> 7);
    }
    // The direct upload below replaces the 4 x 4 x 4 volume, so the image's recorded size and
    // format are changed to match.
    image->uploadWidth = image->uploadHeight = image->uploadDepth = 32;
    image->internalFormat = GL_LUMINANCE8;
    glExtTable.glTexImage3D(GL_TEXTURE_3D, 0, GL_LUMINANCE8, 32, 32, 32, 0, GL_LUMINANCE, GL_BYTE, buffer);
    // Only level 0 is replaced, so the minifying filter must be one that needs no mipmaps.
    glActiveTable.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glActiveTable.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glActiveTable.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glActiveTable.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glActiveTable.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_REPEAT);
  }
  Mem_Free(buffer);
}

const unsigned char diffusionAlpha[16][16] = {
    {192, 11, 183, 125, 26, 145, 44, 244, 8, 168, 139, 38, 174, 27, 141, 43},
    {115, 211, 150, 68, 194, 88, 177, 131, 61, 222, 87, 238, 74, 224, 100, 235},
    {59, 33, 96, 239, 51, 232, 16, 210, 117, 32, 187, 1, 157, 121, 14, 165},
    {248, 128, 217, 2, 163, 105, 154, 81, 247, 149, 97, 205, 52, 182, 209, 84},
    {20, 172, 80, 140, 202, 41, 185, 55, 24, 197, 65, 129, 252, 35, 70, 147},
    {201, 63, 189, 28, 90, 254, 116, 219, 137, 107, 231, 17, 144, 119, 228, 109},
    {46, 245, 103, 229, 134, 13, 67, 162, 6, 170, 47, 178, 76, 193, 4, 167},
    {133, 9, 159, 54, 175, 124, 225, 93, 242, 79, 214, 99, 241, 56, 221, 92},
    {186, 218, 78, 208, 37, 196, 25, 188, 42, 142, 29, 158, 21, 130, 156, 40},
    {102, 31, 148, 111, 234, 85, 151, 120, 207, 113, 254, 86, 184, 212, 69, 236},
    {176, 73, 253, 0, 138, 58, 249, 71, 10, 173, 62, 200, 50, 114, 12, 123},
    {23, 204, 118, 191, 91, 181, 19, 164, 216, 101, 233, 3, 135, 169, 246, 152},
    {223, 60, 143, 48, 240, 34, 220, 82, 132, 36, 146, 106, 227, 30, 95, 49},
    {83, 166, 18, 199, 98, 155, 122, 53, 237, 179, 57, 190, 77, 195, 127, 180},
    {230, 108, 215, 64, 171, 5, 206, 161, 22, 94, 251, 15, 153, 45, 243, 7},
    {72, 136, 39, 250, 104, 226, 75, 112, 198, 126, 66, 213, 110, 203, 89, 160},
};

// The table goes into alpha over white, and the repeat mode tiles it every 16 texels.
void R_DiffusionMaskImage(kyImage* image) {
  picture_t p(16, 16, 255, 255, 255, 255);
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      p.At(x, y)[3] = diffusionAlpha[y][x];
    }
  }
  Generate(image, p, TF_DEFAULT, false, TR_REPEAT, TD_HIGH_QUALITY);
}

// Init passes the addresses of these objects to ImageFromFunction. Static storage keeps them valid
// for as long as the images exist.
kyImageGeneratorFunctorGlobal defaultGenerator(R_DefaultImage);
kyImageGeneratorFunctorGlobal defaultMaterialGenerator(R_BlackOpaqueImage);
kyImageGeneratorFunctorGlobal whiteGenerator(R_WhiteImage);
kyImageGeneratorFunctorGlobal grayGenerator(R_GrayImage);
kyImageGeneratorFunctorGlobal blackGenerator(R_BlackImage);
kyImageGeneratorFunctorGlobal borderClampGenerator(R_BorderClampImage);
kyImageGeneratorFunctorGlobal flatGenerator(R_FlatNormalImage);
kyImageGeneratorFunctorGlobal specularTableGenerator(R_SpecularTableImage);
kyImageGeneratorFunctorGlobal specular2DTableGenerator(R_Specular2DTableImage);
kyImageGeneratorFunctorGlobal rampGenerator(R_RampImage);
kyImageGeneratorFunctorGlobal alphaNotchGenerator(R_AlphaNotchImage);
kyImageGeneratorFunctorGlobal fogGenerator(R_FogImage);
kyImageGeneratorFunctorGlobal fogEnterGenerator(R_FogEnterImage);
kyImageGeneratorFunctorGlobal normalCubeMapGenerator(R_NormalCubeMapImage);
kyImageGeneratorFunctorGlobal blackCubeMapGenerator(R_BlackCubeMapImage);
kyImageGeneratorFunctorGlobal noFalloffGenerator(R_NoFalloffImage);
kyImageGeneratorFunctorGlobal quadraticGenerator(R_QuadraticImage);
kyImageGeneratorFunctorGlobal defaultDetailMaskGenerator(R_DefaultDetailMaskImage);
kyImageGeneratorFunctorGlobal scratchGenerator(R_ScratchImage);
kyImageGeneratorFunctorGlobal luminanceGenerator(R_LuminanceImage);
kyImageGeneratorFunctorGlobal scratch2Generator(R_Scratch2Image);
kyImageGeneratorFunctorGlobal noiseGenerator(R_NoiseImage);
kyImageGeneratorFunctorGlobal diffusionMaskGenerator(R_DiffusionMaskImage);

}  // namespace

namespace {

// A compression change rebuilds every terrain texture's tiles in the other format.
class kyVonoCompressionCallback final : public kyCVarCallback {
public:
  void OnChanged() override {
    if (imageManager) {
      imageManager->ApplyVonoCompressionSetting();
    }
  }
};
kyVonoCompressionCallback vonoCompressionCallback;

}  // namespace

void kyImageManager::Init() {
  ClearNameIndex();
  images.SetGranularity(1024);
  images.Resize(1024);
  numActiveBackgroundImageLoads = 0;
  lastPrintedActiveLoads = 0;
  // Sets the manager's filter values before the first built-in image is made; there are no images
  // to update yet.
  ChangeTextureFilter();

  defaultImage = ImageFromFunction("_default", &defaultGenerator);
  defaultMaterialImage = ImageFromFunction("_defaultMaterial", &defaultMaterialGenerator);
  whiteImage = ImageFromFunction("_white", &whiteGenerator);
  grayImage = ImageFromFunction("_gray", &grayGenerator);
  blackImage = ImageFromFunction("_black", &blackGenerator);
  borderClampImage = ImageFromFunction("_borderClamp", &borderClampGenerator);
  flatNormalMap = ImageFromFunction("_flat", &flatGenerator);
  specularTableImage = ImageFromFunction("_specularTable", &specularTableGenerator);
  specular2DTableImage = ImageFromFunction("_specular2DTable", &specular2DTableGenerator);
  rampImage = ImageFromFunction("_ramp", &rampGenerator);
  alphaRampImage = ImageFromFunction("_alphaRamp", &rampGenerator);
  alphaNotchImage = ImageFromFunction("_alphaNotch", &alphaNotchGenerator);
  fogImage = ImageFromFunction("_fog", &fogGenerator);
  fogEnterImage = ImageFromFunction("_fogEnter", &fogEnterGenerator);
  normalCubeMapImage = ImageFromFunction("_normalCubeMap", &normalCubeMapGenerator);
  blackCubeMapImage = ImageFromFunction("_blackCubeMap", &blackCubeMapGenerator);
  noFalloffImage = ImageFromFunction("_noFalloff", &noFalloffGenerator);
  // No member keeps this one, so it can be reached only through its name; the image list still
  // owns it.
  ImageFromFunction("_quadratic", &quadraticGenerator);

  imageParms_t dither;
  dither.filter = TF_DEFAULT;
  dither.repeat = TR_REPEAT;
  dither.depth = TD_HIGH_QUALITY;
  dither.allowPicmip = false;
  dither.anisotropy = 0.0f;
  // Sixteen files, from dither00.tga to dither15.tga.
  for (int i = 0; i < 16; i++) {
    char name[64];
    kyStr::FormatBounded(name, sizeof(name), "textures/common/dither%02i.tga", i);
    ditherImages[i] = ImageFromFile(name, dither);
  }

  defaultDetailMaskImage = ImageFromFunction("_defaultDetailMask", &defaultDetailMaskGenerator);
  cinematicImage = ImageFromFunction("_cinematic", &scratchGenerator);
  cinematicYImage = ImageFromFunction("_cinematicY", &luminanceGenerator);
  cinematicUImage = ImageFromFunction("_cinematicU", &luminanceGenerator);
  cinematicVImage = ImageFromFunction("_cinematicV", &luminanceGenerator);
  scratchImage = ImageFromFunction("_scratch", &scratchGenerator);
  scratchImage2 = ImageFromFunction("_scratch2", &scratch2Generator);
  // Starts out with the normal cube map's contents.
  scratchCubeMapImage = ImageFromFunction("_scratchCubeMap", &normalCubeMapGenerator);
  noiseImage = ImageFromFunction("_noise", &noiseGenerator);
  diffusionMaskImage = ImageFromFunction("_diffusionMask", &diffusionMaskGenerator);

  // The render and post-process targets are rectangle images given only a size and format here,
  // with no pixels.
  currentRenderImage = ImageFromParameters("_currentRender", 640, 480, GL_RGBA8, TT_RECT, TF_LINEAR, TR_CLAMP);
  currentDepthImage =
      ImageFromParameters("_currentDepth", 640, 480, GL_DEPTH_COMPONENT24, TT_RECT, TF_NEAREST, TR_CLAMP);
  postProcessBuffer0 = ImageFromParameters("_postProcessBuffer_0", 160, 120, GL_RGBA8, TT_RECT, TF_LINEAR, TR_CLAMP);
  postProcessBuffer1 = ImageFromParameters("_postProcessBuffer_1", 160, 120, GL_RGBA8, TT_RECT, TF_LINEAR, TR_CLAMP);

  R_AddImageCommands();
  r_useVonoTextureImageCompression.record->RegisterCallback(&vonoCompressionCallback);
}

void kyImageManager::Shutdown() {
  // Loads in flight are finished before anything is deleted, so that none of them still refers to
  // an image freed below.
  DrainBackgroundLoads();
  R_RemoveImageCommands();
  // Unregistered before the terrain textures go, so that a later change of the setting cannot
  // reach them.
  r_useVonoTextureImageCompression.record->UnregisterCallback(&vonoCompressionCallback);
  DeleteVonoTextures();
  StartBuild();
  for (int i = 0; i < images.Num(); i++) {
    delete images[i];
  }
  images.Clear();
  ClearNameIndex();
  backgroundImageLoads = nullptr;
  numActiveBackgroundImageLoads = 0;
  // These members pointed at images deleted above. A built-in member added to Init needs a place
  // in this list too, or it would keep a dangling pointer.
  for (kyImage** builtin : {&defaultImage, &defaultMaterialImage, &flatNormalMap, &rampImage, &alphaRampImage,
                            &alphaNotchImage, &whiteImage, &grayImage, &blackImage, &normalCubeMapImage,
                            &blackCubeMapImage, &noFalloffImage, &fogImage, &fogEnterImage, &cinematicImage,
                            &cinematicYImage, &cinematicUImage, &cinematicVImage, &scratchImage, &currentRenderImage,
                            &currentDepthImage, &postProcessBuffer0, &postProcessBuffer1, &scratchCubeMapImage,
                            &scratchImage2, &noiseImage, &specularTableImage, &specular2DTableImage,
                            &borderClampImage, &defaultDetailMaskImage, &diffusionMaskImage}) {
    *builtin = nullptr;
  }
  std::memset(ditherImages, 0, sizeof(ditherImages));
}

// ---- texture filters

void kyImageManager::ChangeTextureFilter() {
  // Clearing the flags here stops CheckFilterCvars from applying the same change again on its next
  // call.
  image_filter.ClearModified();
  image_anisotropy.ClearModified();
  image_lodbias.ClearModified();
  // Both tables are indexed by the position of the setting in imageFilterNames, so their rows must
  // keep that list's order and cover its length.
  static const unsigned minFilters[6] = {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR,   GL_NEAREST,
                                         GL_LINEAR,                GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR};
  static const unsigned magFilters[6] = {GL_LINEAR, GL_LINEAR, GL_NEAREST, GL_LINEAR, GL_NEAREST, GL_NEAREST};
  const char* value = image_filter.GetString();
  int row = -1;
  for (int i = 0; i < IMAGE_FILTER_NAMES; i++) {
    if (kyStr::CompareNoCase(value, imageFilterNames[i]) == 0) {
      row = i;
      break;
    }
  }
  // An unknown name falls back to the first row, linear with the nearest mipmap.
  if (row < 0) {
    common->Warning("bad r_textureFilter: '%s'", value);
    row = 0;
  }
  textureMinFilter = minFilters[row];
  textureMaxFilter = magFilters[row];
  textureAnisotropy = image_anisotropy.GetFloat();
  if (textureAnisotropy > glConfig.maxTextureAnisotropy) {
    textureAnisotropy = glConfig.maxTextureAnisotropy;
  }
  // Raised to 1 after the upper limit is applied, so that even a reported maximum of 0 ends at 1,
  // the smallest value GL accepts.
  if (textureAnisotropy < 1.0f) {
    textureAnisotropy = 1.0f;
  }
  textureLODBias = image_lodbias.GetFloat();
  for (int i = 0; i < images.Num(); i++) {
    kyImage* image = images[i];
    if (!image->IsLoaded()) {
      continue;
    }
    // Rectangle images bind their own target: naming GL_TEXTURE_2D for them would change whatever 2D
    // texture is still bound on the unit.
    const unsigned target = R_TextureTarget(image->type);
    if (target == 0) {
      continue;
    }
    image->BindDirect();
    // Images made with a filter of their own keep it; only those with TF_DEFAULT follow the
    // setting.
    if (image->filter == TF_DEFAULT) {
      glActiveTable.glTexParameterf(target, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(textureMinFilter));
      glActiveTable.glTexParameterf(target, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(textureMaxFilter));
    }
    if (glConfig.hasAnisotropicFilter) {
      // A negative anisotropy on the image means that it takes the manager's value.
      glActiveTable.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                    image->anisotropy < 0.0f ? textureAnisotropy : image->anisotropy);
    }
    if (glConfig.hasTextureLodBias) {
      glActiveTable.glTexParameterf(target, GL_TEXTURE_LOD_BIAS_EXT, textureLODBias);
    }
  }
}

void kyImageManager::CheckFilterCvars() {
  if (image_filter.IsModified() || image_anisotropy.IsModified() || image_lodbias.IsModified()) {
    // Re-applying binds every loaded image: this thread must hold the GL context.
    if (renderSystem) {
      renderSystem->StopRenderThread();
    }
    ChangeTextureFilter();
  }
}

// ---- normal-map palette

void kyImageManager::SetNormalPalette() {
  int levels[16];
  // Fills the levels outwards from the middle in mirrored pairs, finer near the centre: k = 1
  // gives 126 and 129, k = 2 gives 123 and 132, and k = 8 gives the ends, 43 and 212.
  for (int k = 1; k <= 8; k++) {
    const float f = k / 8.5f;
    const int c = static_cast<int>((1.0f - std::sqrt(1.0f - f * f)) * 127.0f + 0.5f);
    levels[8 - k] = 127 - c;
    levels[7 + k] = 128 + c;
  }
  for (int i = 0; i < 256; i++) {
    if (i <= levels[0]) {
      originalToCompressed[i] = 0;
    } else if (i >= levels[15]) {
      originalToCompressed[i] = 15;
    } else {
      int w = 1;
      // Stops at the first level not below i. The last level is above i here, so the search cannot
      // run past the table.
      while (levels[w] < i) {
        w++;
      }
      const int a = w - 1;
      // The nearer neighbour wins and a tie goes up: 121 lies midway between 119 and 123 and takes
      // the level of 123.
      originalToCompressed[i] = static_cast<unsigned char>(i - levels[a] >= levels[w] - i ? a + 1 : a);
    }
  }
  for (int r = 0; r < 16; r++) {
    for (int c = 0; c < 16; c++) {
      const float x = (levels[r] - 127.5f) / 128.0f;
      const float y = (levels[c] - 127.5f) / 128.0f;
      // Blue is not stored by the index but rebuilt as the z that makes the normal unit length.
      const float zz = 1.0f - x * x - y * y;
      const float z = std::sqrt(zz > 0.0f ? zz : 0.0f);
      unsigned char* entry = compressedPalette + (16 * r + c) * 3;
      entry[0] = static_cast<unsigned char>(std::floor(x * 127.5f + 0.5f) + 128);
      entry[1] = static_cast<unsigned char>(std::floor(y * 127.5f + 0.5f) + 128);
      // The largest z, just under 1, floors to 127 and is stored as 255, so the sum still fits a
      // byte.
      entry[2] = static_cast<unsigned char>(std::floor(z * 127.5f + 0.5f) + 128);
    }
  }
  // The last entry is given up for the zero vector, so row 15, column 15 does not yield its own
  // normal.
  compressedPalette[255 * 3 + 0] = compressedPalette[255 * 3 + 1] = compressedPalette[255 * 3 + 2] = 128;
  if (glConfig.hasSharedTexturePalette && glExtTable.glColorTableEXT) {
    glExtTable.glColorTableEXT(GL_SHARED_TEXTURE_PALETTE_EXT, GL_RGB, 256, GL_RGB, GL_UNSIGNED_BYTE, compressedPalette);
    glActiveTable.glEnable(GL_SHARED_TEXTURE_PALETTE_EXT);
  }
  for (int i = 0; i < images.Num(); i++) {
    images[i]->Reload(true, true);
  }
}

// ---- usage categories

namespace {

struct imageClass_t {
  const char* pattern;
  // True matches the pattern at the start of the name only, false anywhere in it; both ignore
  // case.
  bool prefix;
  const char* name;
  int oversizeWidth;
  int oversizeHeight;
  float colour[3];
};

// The first match wins, so the specific model folders must stand before plain "models". The last
// row is the fallback and its pattern is never compared.
const imageClass_t imageClasses[12] = {
    {"models/characters", false, "Characters", 512, 512, {1, 0, 0}},
    {"models/weapons", false, "Weapons", 512, 512, {0, 1, 0}},
    {"models/items", false, "Items", 512, 512, {0, 0, 1}},
    {"models/structures", false, "Structures", 512, 512, {1, 1, 0}},
    {"models/vehicles", false, "Vehicles", 512, 512, {0, 1, 1}},
    {"models/mapobjects", false, "Map Objects", 512, 512, {1, 0, 1}},
    {"models", false, "Other model textures", 512, 512, {0.5f, 0, 0}},
    {"textures", false, "World Geometry", 256, 256, {0, 0.5f, 0}},
    {"guis/assets", false, "Guis", 256, 256, {0, 0, 0.5f}},
    {"_", true, "System", 256, 256, {0.5f, 0.5f, 0}},
    {"VONO_", true, "Vono Textures", 256, 256, {0, 0.5f, 0.5f}},
    {"", false, "Other", 256, 256, {1, 1, 1}},
};

}  // namespace

// Returns a row of the table above: "models/weapons/a.tga" gives 1 although "models" would match
// too, "_white" gives 9, and a name without a match gives 11.
int kyImageManager::ClassifyImage(const char* name) {
  for (int i = 0; i < 11; i++) {
    const imageClass_t& c = imageClasses[i];
    if (c.prefix ? kyStr::CompareNoCaseN(name, c.pattern, static_cast<int>(std::strlen(c.pattern))) == 0
                 : kyStr::FindText(name, c.pattern, false) >= 0) {
      return i;
    }
  }
  return 11;
}

const char* R_ImageClassName(int row) { return imageClasses[row].name; }
// The row must be 0 to 11, as ClassifyImage returns it; there is no check.
void R_ImageClassOversize(int row, int& width, int& height) {
  width = imageClasses[row].oversizeWidth;
  height = imageClasses[row].oversizeHeight;
}

// Returns the total size of the counted images and leaves in each category its share of that
// total, from 0 to 1. The thirteenth entry is only reset to its defaults.
float kyImageManager::ComputeImageUsageByCategory(kyList<imageCategory_t>& categories) {
  categories.SetNum(13);
  for (int i = 0; i < 13; i++) {
    categories[i] = imageCategory_t();
    if (i < 12) {
      categories[i].name = imageClasses[i].name;
      std::memcpy(categories[i].colour, imageClasses[i].colour, sizeof(imageClasses[i].colour));
      categories[i].colour[3] = 1.0f;
    }
  }
  const bool usedOnly = cvarSystem->GetCVarInteger("r_showTextureMemory") == 2;
  float total = 0.0f;
  for (int i = 0; i < images.Num(); i++) {
    kyImage* image = images[i];
    if (usedOnly) {
      // In this mode an image counts only if it was bound since the last such call. Resetting the
      // count starts the next interval, so calling twice in a row finds nothing the second time.
      if (image->bindCount == 0) {
        continue;
      }
      image->bindCount = 0;
    }
    const float size = static_cast<float>(image->TextureMemorySize());
    categories[ClassifyImage(image->imgName.c_str())].value += size;
    total += size;
  }
  // With nothing counted the shares stay 0 rather than being divided by zero.
  if (total > 0.0f) {
    for (int i = 0; i < 12; i++) {
      categories[i].value /= total;
    }
  }
  return total;
}

int kyImageManager::SumOfUsedImages() {
  int total = 0;
  for (int i = 0; i < images.Num(); i++) {
    // Counts images whose last use carries the current frame number, so the answer holds only
    // until the frame count moves on.
    if (images[i]->frameUsed == rbState.frameCount) {
      total += images[i]->TextureMemorySize();
    }
  }
  return total;
}

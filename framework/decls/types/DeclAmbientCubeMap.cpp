// Ambient cube maps: reading the declaration and generating its four images.
#include "framework/decls/types/DeclAmbientCubeMap.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/GLTable.h"
#include "corelib/math/Vector.h"
#include "corelib/parse/Parser.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "framework/decls/types/DeclTypeCommon.h"
#include "renderer/RenderSystem.h"
#include "renderer/image/filters/CubeFaceAxis.h"

namespace {

// Turns ambient cube map declarations into images: the text parser fills the light list and
// colours, then CreateImages registers three cube maps and a gradient strip whose generators are
// members of the declaration. A reload of such an image calls its generator, which rebuilds the
// texels from the current fields, so changing a field shows up only after a reload. The cube
// generators share one path: Accumulate sums the lights into static float faces, converts them to
// bytes, and UploadFaces hands those to OpenGL. FreeData resets the fields and detaches the
// images. Since the work faces are shared, each result must be used before another accumulation
// starts.
constexpr int N = zuDeclAmbientCubeMap::CUBE_SIZE;
constexpr int FACE_TEXELS = N * N;
constexpr unsigned GL_RGBA8_FORMAT = 0x8058;
constexpr unsigned GL_RGBA_FORMAT = 0x1908;
constexpr unsigned GL_UNSIGNED_BYTE_TYPE = 0x1401;
constexpr unsigned GL_CUBE_FACE_POSITIVE_X = 0x8515;
// Directions shorter than this are left unscaled, which avoids dividing by a length near zero.
constexpr float MIN_LENGTH = 1.1920929e-07f;

// The generators' working faces, shared by every ambient cube map: generation runs on one thread
// at a time, wherever the image manager reloads images.
struct workFaces_t {
  // Four interleaved values per texel, row by row, so texel (x, y) starts at (y * N + x) * 4. The
  // sizes stay fixed after construction, and Accumulate relies on that when it keeps raw pointers
  // into the vectors.
  std::vector<float> floats[6];
  std::vector<unsigned char> bytes[6];
  workFaces_t() {
    for (int f = 0; f < 6; f++) {
      floats[f].assign(FACE_TEXELS * 4, 0.0f);
      bytes[f].assign(FACE_TEXELS * 4, 0);
    }
  }
};

// Built on first use and kept until exit. The contents are whatever the last Accumulate left, for
// whichever declaration ran it.
workFaces_t& Work() {
  static workFaces_t work;
  return work;
}

// Truncates rather than rounds, so 0.5 gives 127 and only 1.0 or more reaches 255. Clamping
// happens on the int, before the narrowing cast could wrap it.
unsigned char ToByte(float v) {
  const int i = static_cast<int>(v * 255.0f);
  return static_cast<unsigned char>(i < 0 ? 0 : (i > 255 ? 255 : i));
}

// The direction a texel of face f looks along (not normalised).
kyVec3 TexelDirection(int face, int x, int y, int size) {
  kyVec3 p, q, r;
  R_GetCubeFaceAxis(face, p, q, r);
  // Dividing by size - 1 puts the first and last texels exactly on the face's edges: with size 64,
  // x = 0 gives 1 and x = 63 gives -1. The size must therefore be at least 2.
  const float s = 1.0f - 2.0f * static_cast<float>(x) / static_cast<float>(size - 1);
  const float t = 1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(size - 1);
  return p + q * s + r * t;
}

void Read3(kyParser& src, float* v) {
  for (int i = 0; i < 3; i++) v[i] = src.ParseFloat();
}

bool GLRunning() { return renderSystem && renderSystem->IsOpenGLRunning(); }

}  // namespace

void R_AddDiffuseCubeLight(float* faces[6], int size, const float lightDir[3], const float colour[3]) {
  const kyVec3 l(lightDir[0], lightDir[1], lightDir[2]);
  for (int f = 0; f < 6; f++) {
    for (int y = 0; y < size; y++) {
      for (int x = 0; x < size; x++) {
        const kyVec3 d = TexelDirection(f, x, y, size);
        const float dot = l * d;
        // The sign of the dot product doesn't depend on the length of d, so texels facing away are
        // dropped before the square root is paid for.
        if (dot < 0.0f) continue;
        // Only d's length is divided out. The light's own length stays in and acts as intensity: a
        // direction of (0, 0, 2) lights twice as strongly as (0, 0, 1), up to the clamp.
        const float k = dot / d.Length();
        float* texel = faces[f] + (y * size + x) * 4;
        for (int c = 0; c < 3; c++) {
          const float v = texel[c] + colour[c] * k;
          // Saturating after each light means a channel that has reached 1 gains nothing from
          // later positive lights. There is no lower clamp here; ToByte handles negative values.
          texel[c] = v > 1.0f ? 1.0f : v;
        }
      }
    }
  }
}

void R_AddSpecularCubeLight(float* faces[6], int size, const float lightDir[3], const float colour[3], float power) {
  const kyVec3 l(lightDir[0], lightDir[1], lightDir[2]);
  for (int f = 0; f < 6; f++) {
    for (int y = 0; y < size; y++) {
      for (int x = 0; x < size; x++) {
        kyVec3 d = TexelDirection(f, x, y, size);
        const float length = d.Length();
        // Unlike in the diffuse case, the direction has to be normalised before the dot product,
        // because the power would magnify any leftover length.
        if (length >= MIN_LENGTH) d *= 1.0f / length;
        const float dot = l * d;
        if (dot < 0.0f) continue;
        // The power narrows the highlight: at 16, a dot product of 0.9 leaves about 0.19 and 0.5
        // almost nothing. A light direction longer than 1 can push the result past 1, hence the
        // clamp that follows.
        float e = std::pow(dot, power);
        e = e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e);
        float* texel = faces[f] + (y * size + x) * 4;
        for (int c = 0; c < 3; c++) {
          const float v = texel[c] + colour[c] * e;
          texel[c] = v > 1.0f ? 1.0f : v;
        }
      }
    }
  }
}

zuDeclAmbientCubeMap::zuDeclAmbientCubeMap()
    : ambientGenerator(this, &zuDeclAmbientCubeMap::GenerateAmbientCubeMap),
      lightGenerator(this, &zuDeclAmbientCubeMap::GenerateLightCubeMap),
      specularGenerator(this, &zuDeclAmbientCubeMap::GenerateSpecularCubeMap),
      gradientGenerator(this, &zuDeclAmbientCubeMap::GenerateGradientMap) {}

zuDeclAmbientCubeMap::~zuDeclAmbientCubeMap() {
  // An image still linked to a generator of this declaration must not call into it later. The
  // image manager may have freed its images first (the render system stops before the
  // declarations): only images it still holds are looked at.
  for (kyImage* image : {ambientCubeImage, lightCubeImage, specularCubeImage, gradientImage}) {
    if (!image || !imageManager || imageManager->images.FindIndex(image) < 0) continue;
    // Comparing against this object's own generators leaves shared built-in images alone, such as
    // those a defaulted declaration points to.
    if ((image->generator == &ambientGenerator || image->generator == &lightGenerator ||
                  image->generator == &specularGenerator || image->generator == &gradientGenerator)) {
      image->generator = nullptr;
    }
  }
}

//===================== reading and writing =====================

bool zuDeclAmbientCubeMap::ParseAmbientLight(kyParser& src) {
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  // Starts from the struct's defaults, so keys left out of the block keep them: white, direction
  // +Z, both ambient and specular on.
  zuAmbientLight light;
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token.CompareNoCase("color") == 0) {
      Read3(src, light.color);
    } else if (token.CompareNoCase("direction") == 0) {
      Read3(src, light.direction);
    } else if (token.CompareNoCase("brightness") == 0) {
      brightness = src.ParseFloat();  // the declaration's, not the light's
    } else if (token.CompareNoCase("ambient") == 0) {
      light.ambient = src.ParseInt() != 0;
    } else if (token.CompareNoCase("specular") == 0) {
      light.specular = src.ParseInt() != 0;
    } else if (token.CompareNoCase("name") == 0) {
      kyToken name;
      if (!src.ReadToken(&name)) return false;
      light.name = name;
    } else if (token == "}") {
      if (light.name.IsEmpty()) {
        // Uses the count before the append, so an unnamed light gets its own index: the first
        // light in the list becomes Light0.
        light.name = va("Light%i", lights.Num());
      }
      // The light joins the list only at its closing brace; a block that fails or runs out of text
      // adds nothing.
      lights.Append(light);
      return true;
    } else {
      if (kyLib::common) {
        kyLib::common->Warning("zuDeclAmbientCubeMap::ParseAmbientLight: Unknown token %s", token.c_str());
      }
      return false;
    }
  }
  return false;
}

bool zuDeclAmbientCubeMap::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  kyToken token;
  // Skips the declaration's type and name, up to the brace that opens the body.
  src.SkipUntilString("{", &token);
  while (src.ReadToken(&token)) {
    if (token == "}") {
      break;
    }
    if (token.CompareNoCase("ambientLight") == 0) {
      if (!ParseAmbientLight(src)) return false;
    } else if (token.CompareNoCase("indoors") == 0) {
      indoors = true;
    } else if (token.CompareNoCase("envMap") == 0) {
      kyToken name;
      if (!src.ReadToken(&name)) return false;
      envMap = name;
    } else if (token.CompareNoCase("ambientColor") == 0) {
      Read3(src, ambientColor);
    } else if (token.CompareNoCase("minSpecAmbientColor") == 0) {
      Read3(src, minSpecAmbientColor);
    } else if (token.CompareNoCase("minSpecShadowColor") == 0) {
      Read3(src, minSpecShadowColor);
    } else if (token.CompareNoCase("brightness") == 0) {
      brightness = src.ParseFloat();
    } else if (token.CompareNoCase("highLightColor") == 0) {
      Read3(src, highLightColor);
    } else {
      src.Warning("zuDeclAmbientCubeMap::Parse : Unknown token: %s", token.c_str());
      return false;
    }
  }
  // A defaulted declaration borrows the image manager's built-in images instead of creating its
  // own. FreeData recognises these by pointer and must not purge them.
  if (GetState() == DS_DEFAULTED) {
    if (imageManager) {
      ambientCubeImage = lightCubeImage = specularCubeImage = imageManager->normalCubeMapImage;
      envMapImage = imageManager->blackCubeMapImage;
      gradientImage = imageManager->defaultImage;
    }
  } else {
    CreateImages();
  }
  return true;
}

void zuDeclAmbientCubeMap::FreeData() {
  lights.Clear();
  envMap.Clear();
  indoors = false;
  // These resets repeat the member initialisers in the header; change both together, or a reparsed
  // declaration will differ from a new one.
  ambientColor[0] = ambientColor[1] = ambientColor[2] = 0.5f;
  highLightColor[0] = highLightColor[1] = highLightColor[2] = 0.8f;
  brightness = 1.0f;
  for (int i = 0; i < 3; i++) {
    // Clearing the sun means a reparsed declaration builds its light map without one until
    // SetSunParameters is called again.
    sunDirection[i] = sunColor[i] = 0.0f;
  }
  minSpecAmbientColor[0] = minSpecAmbientColor[1] = minSpecAmbientColor[2] = 0.6f;
  minSpecShadowColor[0] = minSpecShadowColor[1] = minSpecShadowColor[2] = 0.5f;
  if (imageManager && imageManager->images.Num() > 0) {
    for (kyImage* image : {ambientCubeImage, lightCubeImage, specularCubeImage}) {
      if (image && image != imageManager->normalCubeMapImage) {
        image->PurgeImage();
        image->generator = nullptr;
      }
    }
    if (gradientImage && gradientImage != imageManager->defaultImage) {
      gradientImage->PurgeImage();
      gradientImage->generator = nullptr;
    }
  }
  // The environment map is only forgotten here, not purged: it comes from a file or is the shared
  // black cube map, and has no generator in this object.
  ambientCubeImage = lightCubeImage = specularCubeImage = envMapImage = gradientImage = nullptr;
}

//===================== images =====================

void zuDeclAmbientCubeMap::CreateImages() {
  // Without OpenGL the declaration still parses, but its image pointers stay as they were, so
  // users have to allow for null.
  if (!GLRunning() || !imageManager) {
    return;
  }
  // Pairs each name pattern with the member that receives the image and the generator that fills
  // it, so one loop can handle the three cube maps.
  struct made_t {
    const char* format;
    kyImage* zuDeclAmbientCubeMap::*field;
    kyImageGeneratorFunctorBase* generator;
  };
  const made_t made[3] = {
      {"_ambientCubeMap_%s", &zuDeclAmbientCubeMap::ambientCubeImage, &ambientGenerator},
      {"_lightCubeMap_%s", &zuDeclAmbientCubeMap::lightCubeImage, &lightGenerator},
      {"_specularCubeMap_%s", &zuDeclAmbientCubeMap::specularCubeImage, &specularGenerator},
  };
  for (const made_t& m : made) {
    kyImage* image = imageManager->ImageFromParameters(va(m.format, GetName()), N, N, GL_RGBA8_FORMAT, TT_CUBIC,
                                                       TF_LINEAR, TR_CLAMP);
    this->*m.field = image;
    if (image) {
      // The generator must be attached before the reload, as the reload is what runs it.
      image->generator = m.generator;
      image->Reload(false, true);
    }
  }
  if (!envMap.IsEmpty()) {
    imageParms_t parms;
    parms.filter = TF_LINEAR;
    parms.repeat = TR_CLAMP;
    parms.cubeFiles = CF_NATIVE;
    envMapImage = imageManager->ImageFromFile(envMap.c_str(), parms);
  } else {
    envMapImage = imageManager->blackCubeMapImage;
  }
  gradientImage = imageManager->ImageFromFunction(va("_gradientMap_%s", GetName()), &gradientGenerator);
  if (gradientImage && !gradientImage->IsLoaded()) {
    gradientImage->Reload(false, true);
  }
}

void zuDeclAmbientCubeMap::Accumulate(int kind) {
  workFaces_t& work = Work();
  float* faces[6];
  for (int f = 0; f < 6; f++) {
    // The light functions add to what is already there, so leftovers from the previous map have to
    // be cleared first.
    std::fill(work.floats[f].begin(), work.floats[f].end(), 0.0f);
    faces[f] = work.floats[f].data();
  }
  for (int i = 0; i < lights.Num(); i++) {
    const zuAmbientLight& l = lights[i];
    if (kind == 2) {
      if (l.specular) R_AddSpecularCubeLight(faces, N, l.direction, l.color, 16.0f);
    } else if (l.ambient) {
      R_AddDiffuseCubeLight(faces, N, l.direction, l.color);
    }
  }
  if (kind == 0) {
    // Averages the ambient map over its 6 * 64 * 64 = 24576 texels, using the float values before
    // they are cut to bytes. t & 3 picks the channel. Only kind 0 refreshes averageColor.
    double sum[4] = {0, 0, 0, 0};
    for (int f = 0; f < 6; f++) {
      for (int t = 0; t < FACE_TEXELS * 4; t++) sum[t & 3] += faces[f][t];
    }
    for (int c = 0; c < 4; c++) averageColor[c] = static_cast<float>(sum[c] / (6.0 * FACE_TEXELS));
  } else if (kind == 1) {
    // The ambient part is cut to a quarter before the sun is added at full strength, leaving
    // headroom below saturation. An ambient sum of 0.8 becomes 0.2, and a sun contribution of 0.5
    // brings it to 0.7, stored as 178.
    for (int f = 0; f < 6; f++) {
      for (float& v : work.floats[f]) v *= 0.25f;
    }
    if (!indoors && (sunColor[0] != 0.0f || sunColor[1] != 0.0f || sunColor[2] != 0.0f)) {
      R_AddDiffuseCubeLight(faces, N, sunDirection, sunColor);
    }
  }
  for (int f = 0; f < 6; f++) {
    for (int t = 0; t < FACE_TEXELS * 4; t++) work.bytes[f][t] = ToByte(work.floats[f][t]);
  }
}

// Each destination face must hold 64 * 64 * 4 = 16384 bytes. The call overwrites the shared work
// faces and, for kind 0, averageColor too.
void zuDeclAmbientCubeMap::ComputeCubeFaces(int kind, unsigned char* faces[6]) {
  Accumulate(kind);
  for (int f = 0; f < 6; f++) std::memcpy(faces[f], Work().bytes[f].data(), FACE_TEXELS * 4);
}

void zuDeclAmbientCubeMap::UploadFaces(kyImage* image, kyImageGeneratorFunctorBase* generator, int kind) {
  // The reload re-creates the empty cube texture without calling back into this generator.
  image->generator = nullptr;
  image->Reload(false, true);
  Accumulate(kind);
  if (!image->IsLoaded()) {
    image->Reload(false, true);
  }
  // glTexImage2D writes to the currently bound texture, so the bind has to come first.
  image->BindDirect();
  if (glActiveTable.glTexImage2D) {
    for (int f = 0; f < 6; f++) {
      // The six face targets are consecutive values, so f selects the face directly and must
      // follow the same order that TexelDirection uses.
      glActiveTable.glTexImage2D(GL_CUBE_FACE_POSITIVE_X + f, 0, GL_RGBA8_FORMAT, N, N, 0, GL_RGBA_FORMAT,
                                 GL_UNSIGNED_BYTE_TYPE, Work().bytes[f].data());
    }
  }
  // Reattached last, so that later reloads regenerate the map; RegenerateImages skips an image
  // with no generator.
  image->generator = generator;
}

// The kind numbers passed here and in the next two generators must match the branches in
// Accumulate.
void zuDeclAmbientCubeMap::GenerateAmbientCubeMap(kyImage* image) { UploadFaces(image, &ambientGenerator, 0); }
void zuDeclAmbientCubeMap::GenerateLightCubeMap(kyImage* image) { UploadFaces(image, &lightGenerator, 1); }
void zuDeclAmbientCubeMap::GenerateSpecularCubeMap(kyImage* image) { UploadFaces(image, &specularGenerator, 2); }

void zuDeclAmbientCubeMap::ComputeGradient(unsigned char strip[GRADIENT_SIZE * 4]) const {
  for (int i = 0; i < GRADIENT_SIZE; i++) {
    // Dividing by 15 makes both ends exact: entry 0 is ambientColor and entry 15 is
    // highLightColor. With the default colours the strip runs from 127 to 204.
    const float t = static_cast<float>(i) / static_cast<float>(GRADIENT_SIZE - 1);
    for (int c = 0; c < 3; c++) {
      strip[i * 4 + c] = ToByte((1.0f - t) * ambientColor[c] + t * highLightColor[c]);
    }
    strip[i * 4 + 3] = 255;
  }
}

void zuDeclAmbientCubeMap::GenerateGradientMap(kyImage* image) {
  unsigned char strip[GRADIENT_SIZE * 4];
  ComputeGradient(strip);
  const mipColour_t noMipColour = {};
  image->GenerateImage(strip, GRADIENT_SIZE, 1, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY, noMipColour);
}

void zuDeclAmbientCubeMap::SetSunParameters(const float direction[3], const float colour[3]) {
  // The sun isn't stored when OpenGL is not running, so the caller has to set it again once it is.
  if (!GLRunning()) {
    return;
  }
  if (indoors) {
    if (kyLib::common) {
      kyLib::common->Warning("zuDeclAmbientCubeMap::SetSunParameters : called on indoors ambient cube map '%s'",
                             GetName());
    }
    return;
  }
  // Stored before the reload, because the light generator reads these fields. The other maps don't
  // use the sun and need no rebuild.
  for (int i = 0; i < 3; i++) {
    sunDirection[i] = direction[i];
    sunColor[i] = colour[i];
  }
  if (lightCubeImage) {
    lightCubeImage->Reload(false, true);
  }
}

// The image manager: one list of every image and a 1024-bucket hash on their normalised names,
// the merging of repeated references' parameters, images from generators and from parameters,
// the image keywords of materials and the file writers.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/GLTable.h"
#include "corelib/image/ImageFile.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Parser.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/image/manager/ImageCVars.h"
#include "renderer/image/program/ImageProgram.h"
#include "renderer/terraintexture/VonoTexture.h"

// Keeps the shared store of images: AllocImage puts a new image in the list and in a bucket chosen
// by its name's hash, and look-ups walk that one bucket. ImageFromFile reuses an image whose
// parameters fit or makes another, and insideLevelLoad decides whether it loads at once or is only
// marked for the pass that ends the level load. R_ParseImageParameters turns material text into
// parameters and a name, then goes through ImageFromFile. Terrain textures live in a separate list
// with their own reference flags. The file writers encode into a heap buffer, pass it to the file
// system and free it.
static kyImageManagerLocal imageManagerLocal;
kyImageManager* imageManager = &imageManagerLocal;

namespace {

// A negative width selects the form with the name alone. With sizes, the format receives width and
// height before the name, the reverse of this function's own parameter order.
void DebugPrint(const char* fmt, const char* name, int w = -1, int h = -1) {
  if (!declManager) {
    return;
  }
  if (w < 0) {
    declManager->DebugPrint(fmt, name);
  } else {
    declManager->DebugPrint(fmt, w, h, name);
  }
}

// A hash of a whole name that names equal but for case share: eight characters at a time, each
// with its 0x20 bit set (which folds A-Z onto a-z, and a few others together, harmlessly).
uint32_t WordHash(const char* text, int length) {
  // The length goes into the seed because the tail is padded: without it "ab" and "ab " would hash
  // alike.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(length);
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t w;
    // Copying through memcpy allows a read from any address, since names need not be aligned to
    // eight bytes.
    std::memcpy(&w, text + i, 8);
    // 'A' (0x41) becomes 0x61, the same as 'a', but '[' (0x5B) also becomes '{' (0x7B). Equal
    // hashes therefore never prove equal names, and look-ups must compare the text as well.
    h = (h ^ (w | 0x2020202020202020ull)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  // Handles the last one to seven characters. A 20-character name takes two full rounds and then a
  // tail of four, whose zero padding turns into 0x20 bytes.
  if (i < length) {
    uint64_t w = 0;
    std::memcpy(&w, text + i, static_cast<size_t>(length - i));
    h = (h ^ (w | 0x2020202020202020ull)) * 0xFF51AFD7ED558CCDull;
  }
  // The multiplications push their mixing towards the high bits. Folding those down matters
  // because the bucket is picked from the lowest ten bits.
  h ^= h >> 29;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

// Hashes the name exactly as given, with no change to slashes or extensions. It equals a
// normalName_t hash only when the name is already in that form, apart from case.
uint32_t R_ImageNameHash(const char* name) { return WordHash(name, static_cast<int>(std::strlen(name))); }

namespace {

// The look-up form of a name: every ".tga" removed (one pass, as a text replace does) and
// backslashes turned forward, with its full hash. Written into a buffer on the caller's stack, so
// a hit allocates nothing.
class normalName_t {
public:
  explicit normalName_t(const char* name) {
    const size_t length = std::strlen(name);
    // Names of up to 255 characters fit the inline buffer with their terminator; longer ones go to
    // the heap.
    char* out = length < sizeof(inline_) ? inline_ : (heap = static_cast<char*>(Mem_Alloc(static_cast<int>(length + 1))));
    text = out;
    std::memcpy(out, name, length + 1);
    int n = static_cast<int>(length);
    if (std::memchr(out, '\\', length)) {
      for (int i = 0; i < n; i++) {
        out[i] = out[i] == '\\' ? '/' : out[i];
      }
    }
    // The search is case-sensitive and matches anywhere: "textures\wall.tga" ends as
    // "textures/wall", while ".TGA" stays. Text joined by a removal is not looked at again, so
    // "a.t.tgaga" becomes "a.tga".
    if (char* write = std::strstr(out, ".tga")) {
      // Whole runs between the occurrences move at once.
      const char* read = write;
      while (*read) {
        if (read[0] == '.' && read[1] == 't' && read[2] == 'g' && read[3] == 'a') {
          read += 4;
          continue;
        }
        const char* next = std::strstr(read, ".tga");
        // A run is never empty: read does not start with ".tga" here and is not at the end of the
        // text. The loop therefore always moves forward.
        const size_t run = next ? static_cast<size_t>(next - read) : std::strlen(read);
        // Source and target may overlap when a run is longer than the gap left by the removed
        // pieces, so this has to be memmove.
        std::memmove(write, read, run);
        write += run;
        read += run;
      }
      *write = '\0';
      n = static_cast<int>(write - out);
    }
    length_ = n;
    full = WordHash(out, n);
  }
  ~normalName_t() { Mem_Free(heap); }
  // A copy would keep text pointing into the first object's buffer, and both would free the same
  // heap block.
  normalName_t(const normalName_t&) = delete;
  normalName_t& operator=(const normalName_t&) = delete;
  // The pointer lives only as long as the key, so a name that must last has to be copied.
  const char* c_str() const { return text; }
  // The same name as the image's, ignoring case.
  bool Names(const kyImage* image) const {
    if (image->imgName.Length() != length_) {
      return false;
    }
    const char* other = image->imgName.c_str();
    // The length check above keeps memcmp within both strings. The exact comparison comes first
    // because it is cheaper, and only a mismatch needs the case-blind one.
    return std::memcmp(other, text, static_cast<size_t>(length_)) == 0 || kyStr::CompareNoCase(other, text) == 0;
  }
  // Hash of the normalised text. Its low ten bits pick the bucket, and the whole value rules out
  // most other names there.
  uint32_t full;

private:
  char inline_[256];
  char* heap = nullptr;
  const char* text;
  int length_;
};

// The null test must stay first, as the later ones read the string. ImageFromFile does not use
// this check, so there "default" is looked up like any other name.
bool IsDefaultName(const char* name) {
  return !name || !name[0] || kyStr::CompareNoCase(name, "default") == 0 || kyStr::CompareNoCase(name, "_default") == 0;
}

}  // namespace

kyImageManager::kyImageManager() { images.SetGranularity(16); }

// Empties only the buckets. The image objects and the images list are left alone, but name
// look-ups find nothing afterwards.
void kyImageManager::ClearNameIndex() {
  for (std::vector<bucketEntry_t>& bucket : imageBuckets) {
    bucket.clear();
  }
}

// Adds an image under this exact name without checking for an existing one. Duplicates are
// allowed, since one file may be needed with different filters or clamping.
kyImage* kyImageManager::AllocImage(const char* name) {
  // The longest accepted name has 255 characters.
  if (std::strlen(name) >= 256) {
    common->Error("kyImageManager::AllocImage: \"%s\" is too long", name);
  }
  kyImage* image = new kyImage;
  images.Append(image);
  image->imgName = name;
  const uint32_t full = R_ImageNameHash(name);
  // The mask keeps the low ten bits: a hash of 0x12345 goes to bucket 0x345, or 837. Inserting at
  // the front means the newest of several same-named images is found first.
  imageBuckets[full & 1023].insert(imageBuckets[full & 1023].begin(), bucketEntry_t{full, image});
  return image;
}

// Finds by name alone, so of several images that differ in parameters it returns the newest. It
// neither loads the image nor marks it as referenced, and an unknown name gives null.
kyImage* kyImageManager::GetImage(const char* name) {
  if (IsDefaultName(name)) {
    DebugPrint("DEFAULTED\n", "");
    return defaultImage;
  }
  const normalName_t key(name);
  for (const bucketEntry_t& entry : imageBuckets[key.full & 1023]) {
    if (entry.nameHash == key.full && key.Names(entry.image)) {
      return entry.image;
    }
  }
  return nullptr;
}

// Returns the image for a name and a set of parameters. A same-named image whose filter, repeat or
// LOD range differs is skipped, and if no candidate is left a further image is created under the
// same name.
kyImage* kyImageManager::ImageFromFile(const char* name, imageParms_t parms) {
  if (!name || !name[0]) {
    DebugPrint("DEFAULTED\n", "");
    return defaultImage;
  }
  const normalName_t key(name);
  for (const bucketEntry_t& entry : imageBuckets[key.full & 1023]) {
    kyImage* image = entry.image;
    if (entry.nameHash != key.full || !key.Names(image)) {
      continue;
    }
    // Built-in images are the same object whatever the parameters.
    if (image->imgName[0] == '_') {
      return image;
    }
    if (image->cubeFiles != parms.cubeFiles) {
      common->Error("Image '%s' has been referenced with conflicting cube map states", name);
    }
    if (std::memcmp(&image->mipColour, &parms.mipColour, sizeof(mipColour_t)) != 0) {
      common->Warning("Image '%s' has been referenced with conflicting mipmap states", name);
      image->mipColour = parms.mipColour;
    }
    // The filter belongs to the image, so sharing it would change how earlier users see it. The
    // search goes on, as a later entry may fit.
    if (image->filter != parms.filter) {
      continue;
    }
    // For native cube maps a different repeat mode does not prevent sharing.
    if (parms.cubeFiles != CF_NATIVE && image->repeat != parms.repeat) {
      continue;
    }
    // The LOD limits are floats, so they match within a tiny tolerance; a minLod of 0 against 0.5
    // still gives two images.
    if (std::fabs(image->minLod - parms.minLod) >= 1.1920929e-7f ||
        std::fabs(image->maxLod - parms.maxLod) >= 1.1920929e-7f) {
      continue;
    }
    // Differing picmip permission or depth is merged into the one image rather than split. The
    // stricter wish wins: picmip stays allowed only if both sides allow it, and the higher depth
    // and anisotropy are taken.
    if (image->allowPicmip != parms.allowPicmip || image->depth != parms.depth) {
      const bool allowPicmip = parms.allowPicmip && image->allowPicmip;
      const int depth = parms.depth > image->depth ? parms.depth : image->depth;
      const float anisotropy = parms.anisotropy > image->anisotropy ? parms.anisotropy : image->anisotropy;
      // Only a merge that changes something goes on. If the image already forbids picmip and the
      // request allows it, with all else equal, the result is what the image has, and the plain
      // hit below handles it.
      if (allowPicmip != image->allowPicmip || depth != image->depth || image->picmip < parms.picmip ||
          anisotropy > image->anisotropy) {
        image->minLod = parms.minLod;
        image->maxLod = parms.maxLod;
        image->allowPicmip = allowPicmip;
        image->picmip = parms.picmip;
        image->picmipMin = parms.picmipMin;
        image->anisotropy = anisotropy;
        image->depth = depth;
        image->levelLoadReferenced = true;
        if (!insideLevelLoad) {
          image->referencedOutsideLevelLoad = true;
          image->LoadFromSource(true);
          DebugPrint("%ix%i %s (reload for mixed references)\n", image->imgName.c_str(), image->uploadWidth,
                     image->uploadHeight);
        }
        return image;
      }
    }
    // A plain hit. During a level load the mark is enough, because EndLevelLoad loads marked
    // images; at other times the caller needs the data now, unless a substitute stands in.
    image->levelLoadReferenced = true;
    if (!insideLevelLoad) {
      image->referencedOutsideLevelLoad = true;
      if (!image->IsLoaded() && !image->substitute) {
        image->LoadFromSource(true);
      }
    }
    return image;
  }

  // The normalised name is stored, not the caller's spelling, so a later request written with
  // backslashes or ".tga" hashes to the same bucket.
  kyImage* image = AllocImage(key.c_str());
  image->allowPicmip = parms.allowPicmip;
  image->depth = parms.depth;
  image->cubeFiles = parms.cubeFiles;
  image->filter = parms.filter;
  image->repeat = parms.repeat;
  image->mipColour = parms.mipColour;
  image->picmip = parms.picmip;
  image->picmipMin = parms.picmipMin;
  image->anisotropy = parms.anisotropy;
  image->minLod = parms.minLod;
  image->maxLod = parms.maxLod;
  image->type = TT_2D;
  image->levelLoadReferenced = true;
  // With a precompressed file at hand, nothing is loaded here: the image is only flagged as
  // partial, which StartBackgroundImageLoad demands before it opens the file.
  if (parms.partialLoad && image->HasPrecompressedFile()) {
    if (image->depth == TD_BUMP) {
      image->substitute = flatNormalMap;
    } else if (image->depth == TD_SPECULAR || image->depth == TD_DIFFUSE || image->depth == TD_DEFAULT ||
               image->depth == TD_HIGH_QUALITY) {
      image->substitute = blackImage;
    }
    image->partialImage = true;
    DebugPrint("%s\n", image->imgName.c_str());
    return image;
  }
  // Loading is put off until EndLevelLoad or LoadPendingImages, both of which look for the mark
  // set above.
  if (insideLevelLoad) {
    DebugPrint("%s\n", image->imgName.c_str());
    return image;
  }
  image->referencedOutsideLevelLoad = true;
  image->LoadFromSource(true);
  DebugPrint("%ix%i %s\n", image->imgName.c_str(), image->uploadWidth, image->uploadHeight);
  return image;
}

// Finds or makes an image whose pixels come from a generator. A null or empty name is fatal here,
// where ImageFromFile would answer with the default image.
kyImage* kyImageManager::ImageFromFunction(const char* name, kyImageGeneratorFunctorBase* generator) {
  if (!name || !name[0]) {
    common->FatalError("kyImageManager::ImageFromFunction: NULL name");
  }
  const normalName_t key(name);
  for (const bucketEntry_t& entry : imageBuckets[key.full & 1023]) {
    kyImage* image = entry.image;
    if (entry.nameHash == key.full && key.Names(image)) {
      // An image that has no generator takes this one, without being rebuilt. One that already has
      // a generator keeps it, and a different one only earns a warning.
      if (!image->generator) {
        image->generator = generator;
      } else if (image->generator != generator) {
        common->DPrintf("WARNING: reused image %s with mixed generators\n", name);
      }
      return image;
    }
  }
  kyImage* image = AllocImage(key.c_str());
  image->referencedOutsideLevelLoad = true;
  image->generator = generator;
  // Loaded at once even during a level load, because the level passes skip images with a
  // generator. The generator has to be set before this call.
  image->LoadFromSource(false);
  return image;
}

kyImage* kyImageManager::ImageFromParameters(const char* name, int width, int height, int format, int type, int filter,
                                             int repeat) {
  if (!name || !name[0]) {
    common->FatalError("kyImageManager::ImageFromParameters: NULL name");
  }
  kyImage* found = nullptr;
  // The name is used as it stands, ignoring only case; slashes and ".tga" are not normalised.
  const uint32_t full = R_ImageNameHash(name);
  for (const bucketEntry_t& entry : imageBuckets[full & 1023]) {
    if (entry.nameHash == full && entry.image->imgName.CompareNoCase(name) == 0) {
      found = entry.image;
      break;
    }
  }
  if (found && found->uploadWidth == width && found->uploadHeight == height && found->internalFormat == format &&
      found->filter == filter && found->repeat == repeat) {
    return found;
  }
  // A found image of another size or format is set up again in place, so pointers to it stay
  // valid. Asking for 1024x1024 after 512x512 returns the same object with new storage.
  kyImage* image = found ? found : AllocImage(name);
  image->FromParameters(width, height, format, type, filter, repeat);
  return image;
}


// Switches off the texture target of the active unit and records that in the cached state. The
// texture object itself stays bound in GL.
void kyImageManager::UnbindCurrentUnit() {
  tmuState_t& unit = rbState.textureUnits[rbState.activeTextureUnit];
  // A unit at or past maxTextureUnits gets no glDisable; for it only the cached type is reset.
  if (rbState.activeTextureUnit < glConfig.maxTextureUnits) {
    switch (unit.textureType) {
      case TT_CUBIC: glActiveTable.glDisable(GL_TEXTURE_CUBE_MAP); break;
      case TT_3D: glActiveTable.glDisable(GL_TEXTURE_3D); break;
      case TT_2D: glActiveTable.glDisable(GL_TEXTURE_2D); break;
      default: break;
    }
  }
  // Must follow the switch, which needs the old type to know which target to disable.
  unit.textureType = TT_DISABLED;
}

// Returns the named image, creating an empty one if needed. An existing image keeps its type
// whatever cubeMap says, and an empty or default name yields defaultImage rather than a new entry.
kyImage* kyImageManager::ImageForCapture(const char* name, bool cubeMap) {
  kyImage* image = GetImage(name);
  if (!image) {
    image = AllocImage(name);
    image->type = cubeMap ? TT_CUBIC : TT_2D;
  }
  return image;
}

// ---- writers

void kyImageManager::LoadImage(const char* name, unsigned char** pic, int* width, int* height,
                               unsigned int* timestamp, bool makePowerOf2) {
  R_LoadImage(name, pic, width, height, timestamp, makePowerOf2);
}

// Takes the address of the pointer so that the caller's copy is cleared too. The buffer must come
// from the Mem_Alloc heap.
void kyImageManager::FreeBuffer(unsigned char** buffer) {
  Mem_Free(*buffer);
  *buffer = nullptr;
}

int kyImageManager::WriteTGABuffer(unsigned char** out, const unsigned char* pixels, int width, int height, int bpp,
                                   bool swapRedBlue, bool bottomUp) {
  return Image_EncodeTGA(out, pixels, width, height, bpp, swapRedBlue, bottomUp);
}

void kyImageManager::WriteTGA(const char* fileName, const unsigned char* pixels, int width, int height, int bpp,
                              bool swapRedBlue, bool bottomUp) {
  unsigned char* buffer = nullptr;
  const int size = WriteTGABuffer(&buffer, pixels, width, height, bpp, swapRedBlue, bottomUp);
  // A size of zero or less means there is nothing to write, so no file is created. Otherwise the
  // encoded buffer belongs to this function, which frees it after writing.
  if (size > 0) {
    fileSystem->WriteFile(fileName, buffer, size, "fs_savepath");
    FreeBuffer(&buffer);
  }
}

void kyImageManager::WritePalettizedTGA(const char* fileName, const unsigned char* indices, const unsigned char* palette,
                                        int width, int height, bool bottomUp) {
  unsigned char* buffer = nullptr;
  const int size = Image_EncodePalettizedTGA(&buffer, indices, palette, width, height, bottomUp);
  if (size > 0) {
    fileSystem->WriteFile(fileName, buffer, size, "fs_savepath");
    FreeBuffer(&buffer);
  }
}

int kyImageManager::WriteBMP(unsigned char** out, const unsigned char* pixels, int width, int height, int bpp) {
  (void)width, (void)height;
  *out = nullptr;
  if (!pixels) {
    common->Warning("WriteBMP: NULL data");
  } else if (bpp != 1 && bpp != 3) {
    common->Warning("WriteBMP: unsupported image depth %i", bpp);
  }
  return 0;
}

void kyImageManager::WriteBMPFile(const char* fileName, const unsigned char* pixels, int width, int height, int bpp) {
  unsigned char* buffer = nullptr;
  const int size = WriteBMP(&buffer, pixels, width, height, bpp);
  // The encoder produces nothing yet: no file is written and no buffer freed.
  if (size > 0 && buffer) {
    fileSystem->WriteFile(fileName, buffer, size, "fs_savepath");
    FreeBuffer(&buffer);
  }
}

// ---- image keywords

kyImage* R_ParseImageParameters(kyParser& parser, imageParms_t* parms) {
  // Works on a copy, so the caller's defaults stay unchanged and can serve the next image.
  imageParms_t p = *parms;
  kyToken token;
  // Keywords are taken until the line ends or a word is not one of them. They may come in any
  // order, and a later one overrides an earlier one of its kind: "linear nearest" ends as
  // TF_NEAREST.
  while (parser.ReadTokenOnLine(&token)) {
    if (!token.CompareNoCase("bumpMap")) {
      p.depth = TD_BUMP;
    } else if (!token.CompareNoCase("diffuseMap")) {
      p.depth = TD_DIFFUSE;
    } else if (!token.CompareNoCase("specularMap")) {
      p.depth = TD_SPECULAR;
    } else if (!token.CompareNoCase("cubeMap")) {
      p.cubeFiles = CF_NATIVE;
    } else if (!token.CompareNoCase("cameraCubeMap")) {
      p.cubeFiles = CF_CAMERA;
    } else if (!token.CompareNoCase("halfSphereMap")) {
      p.cubeFiles = CF_HALFSPHERE;
    } else if (!token.CompareNoCase("nearest")) {
      p.filter = TF_NEAREST;
    } else if (!token.CompareNoCase("linear")) {
      p.filter = TF_LINEAR;
    } else if (!token.CompareNoCase("linearNearest")) {
      p.filter = TF_LINEAR_NEAREST;
    } else if (!token.CompareNoCase("waternormal")) {
      p.mipColour.mode = 2;
    } else if (!token.CompareNoCase("colormipmaps")) {
      p.mipColour.mode = 1;
      // Fills the colour table as two rows of four floats, so the matrix must follow the keyword
      // directly.
      parser.Parse2DMatrix(2, 4, &p.mipColour.colours[0][0]);
    } else if (!token.CompareNoCase("mirror")) {
      p.repeat = TR_MIRROR;
    } else if (!token.CompareNoCase("mirror_x")) {
      p.repeat = TR_MIRROR_X;
    } else if (!token.CompareNoCase("mirror_y")) {
      p.repeat = TR_MIRROR_Y;
    } else if (!token.CompareNoCase("clamp")) {
      p.repeat = TR_CLAMP;
    } else if (!token.CompareNoCase("clamp_x")) {
      p.repeat = TR_CLAMP_Y;
    } else if (!token.CompareNoCase("clamp_y")) {
      p.repeat = TR_CLAMP_X;
    } else if (!token.CompareNoCase("noclamp")) {
      p.repeat = TR_REPEAT;
    } else if (!token.CompareNoCase("zeroclamp")) {
      p.repeat = TR_CLAMP_TO_ZERO;
    } else if (!token.CompareNoCase("alphazeroclamp")) {
      p.repeat = TR_CLAMP_TO_ZERO_ALPHA;
    } else if (!token.CompareNoCase("forceHighQuality")) {
      p.depth = TD_HIGH_QUALITY;
    } else if (!token.CompareNoCase("uncompressed") || !token.CompareNoCase("highquality")) {
      // The keyword is used up even when the setting ignores it; otherwise it would be taken for
      // the start of the image program. forceHighQuality does not consult the setting.
      if (!image_ignoreHighQuality.GetBool()) {
        p.depth = TD_HIGH_QUALITY;
      }
    } else if (!token.CompareNoCase("nopicmip")) {
      p.allowPicmip = false;
    } else if (!token.CompareNoCase("picmip")) {
      // Giving a picmip value also allows picmip again, so order counts: "nopicmip picmip 2"
      // allows it, while "picmip 2 nopicmip" forbids it.
      p.allowPicmip = true;
      p.picmip = parser.ParseInt();
    } else if (!token.CompareNoCase("picmipmin")) {
      p.picmipMin = parser.ParseInt();
    } else if (!token.CompareNoCase("anisotropy")) {
      p.anisotropy = parser.ParseFloat();
    } else if (!token.CompareNoCase("minLod")) {
      p.minLod = parser.ParseFloat();
    } else if (!token.CompareNoCase("maxLod")) {
      p.maxLod = parser.ParseFloat();
    } else if (!token.CompareNoCase("partialLoad")) {
      p.partialLoad = true;
    } else {
      // The first unknown word already belongs to the image program and goes back to the parser.
      // In "linear clamp textures/wall" two keywords are used and textures/wall is left for
      // R_ImageProgramText.
      parser.UnreadToken(&token);
      break;
    }
  }
  const kyStr text = R_ImageProgramText(parser);
  // The text of the whole image program serves as the image's name, so two materials with the same
  // program and matching parameters share one image.
  kyImage* image = imageManager->ImageFromFile(text.c_str(), p);
  if (!image || image->defaulted) {
    common->Warning("Failed to load image program: '%s'", text.c_str());
  }
  return image;
}

// ---- terrain textures

kyVonoTexture* kyImageManager::FindVonoTexture(const char* name) {
  if (IsDefaultName(name)) {
    DebugPrint("DEFAULTED\n", "");
    return nullptr;
  }
  // Brings the name to one form: "Textures\Hill.tga" becomes "textures/hill". It differs from the
  // image key, which keeps its case and loses only ".tga".
  kyStr key = name;
  key.ToForwardSlashes();
  key.StripFileExtension();
  key.ToLower();
  kyVonoTexture* texture = nullptr;
  for (int i = 0; i < vonoTextures.Num() && !texture; i++) {
    if (vonoTextures[i]->name.CompareNoCase(key.c_str()) == 0) {
      texture = vonoTextures[i];
    }
  }
  if (!texture) {
    texture = new kyVonoTexture();
    // A name without a usable file is not remembered, so each later request checks the file again.
    if (!texture->CheckFile(key.c_str())) {
      delete texture;
      return nullptr;
    }
    vonoTextures.Append(texture);
  }
  // A new texture is unloaded too.
  if (texture->unloaded) {
    // Loading uploads the level images from this thread.
    if (renderSystem) {
      renderSystem->StopRenderThread();
    }
    texture->Load();
  } else if (!texture->referenced) {
    // Already loaded, but this is the first request since the level load cleared the reference
    // flag, so only the detail textures are renewed.
    texture->ReloadDetailTextures();
  }
  texture->referenced = true;
  // Every request rewrites this, so the latest one decides whether the texture counts as used
  // outside a level load.
  texture->usedOutsideLevelLoad = !insideLevelLoad;
  return texture;
}

void kyImageManager::ResetVonoTextures() {
  for (int i = 0; i < vonoTextures.Num(); i++) {
    vonoTextures[i]->ResetLevelFades();
  }
}

// Unloads the data but keeps the objects in the list, so pointers stay valid and FindVonoTexture
// loads a texture again when it is next asked for.
void kyImageManager::FreeVonoTextures() {
  for (int i = 0; i < vonoTextures.Num(); i++) {
    vonoTextures[i]->Unload();
  }
}

// Destroys the objects themselves, so every pointer handed out by FindVonoTexture is dead
// afterwards.
void kyImageManager::DeleteVonoTextures() {
  for (int i = 0; i < vonoTextures.Num(); i++) {
    delete vonoTextures[i];
  }
  vonoTextures.Clear();
}

void kyImageManager::BeginLevelLoadVonoTextures(bool purge) {
  for (int i = 0; i < vonoTextures.Num(); i++) {
    if (purge) {
      vonoTextures[i]->Unload();
    }
    // Cleared with or without a purge, because EndLevelLoadVonoTextures relies on it to tell which
    // textures the new level asked for.
    vonoTextures[i]->referenced = false;
  }
}

void kyImageManager::EndLevelLoadVonoTextures(int& purged, int& kept) {
  for (int i = 0; i < vonoTextures.Num(); i++) {
    kyVonoTexture* texture = vonoTextures[i];
    if (texture->referenced || texture->usedOutsideLevelLoad) {
      kept++;
      // Use outside a level load protects a texture through one level change only; it must be
      // requested again to survive the next.
      texture->usedOutsideLevelLoad = false;
    } else {
      texture->Unload();
      purged++;
    }
  }
}

void kyImageManager::VonoTextureChecksum(uint32_t& value) {
  // value carries the seed in and the result out, so the seed is saved before it is overwritten.
  const int32_t seed = static_cast<int32_t>(value);
  uint32_t result = 0;
  bool any = false;
  for (int i = 0; i < vonoTextures.Num(); i++) {
    if (!vonoTextures[i]->unloaded) {
      // OR gives the same result in any list order: 0x0F and 0xF0 make 0xFF either way. Unloaded
      // textures do not count.
      result |= static_cast<uint32_t>(vonoTextures[i]->GetFileChecksum(seed));
      any = true;
    }
  }
  // Peers without a terrain texture all answer the same value.
  value = any ? result : 0x6F6E6F56u;
}

// Goes through every listed texture, unloaded ones included, and leaves it to each to apply the
// setting.
void kyImageManager::ApplyVonoCompressionSetting() {
  // The level images are regenerated from this thread.
  if (renderSystem) {
    renderSystem->StopRenderThread();
  }
  for (int i = 0; i < vonoTextures.Num(); i++) {
    vonoTextures[i]->ApplyCompressionSetting();
  }
}

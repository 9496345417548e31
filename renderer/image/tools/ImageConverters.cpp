// Artist tools that convert image files without rendering: half-sphere pictures and cube maps to
// six cube faces or to the two-file skybox form, and octave noise images from a parameter file.
#include <cstring>

#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/math/Noise.h"
#include "corelib/math/Vector.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/parse/Parser.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/Image.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/image/process/ImageProcess.h"
#include "renderer/image/tools/ImageConverters.h"

// Writes "<base>_top.tga" from face +Z and "<base>_side.tga", a strip of the upper halves of the
// turned side faces (+X, +Y, -X, -Y). The side faces are turned in place.
void R_WriteSkyboxImages(const char* base, int size, unsigned char* faces[6]) {
  char name[1024];
  kyStr::FormatBounded(name, sizeof(name), "%s_top.tga", base);
  imageManager->WriteTGA(name, faces[4], size, size, 4, true, false);
  // A transpose followed by one flip is a quarter turn, and the two flips of face 2 make a half
  // turn. Faces 0 and 1 turn in opposite directions; face 3 already has the orientation the strip
  // needs.
  R_TransposeImage(faces[0], size);
  R_HorizontalFlip(faces[0], size, size);
  R_VerticalFlip(faces[2], size, size);
  R_HorizontalFlip(faces[2], size, size);
  R_TransposeImage(faces[1], size);
  R_VerticalFlip(faces[1], size, size);
  // Face indices run +X, -X, +Y, -Y, so 0, 2, 1, 3 puts the sides in the order +X, +Y, -X, -Y.
  const unsigned char* blocks[4] = {faces[0], faces[2], faces[1], faces[3]};
  // Integer division: an odd size leaves its middle row out. Size 256 gives a strip of 1024 x 128
  // pixels.
  const int half = size / 2;
  const int stripWidth = size * 4;
  // One row is the least allocated, so a size of 1, where half is 0, still asks for a non-empty
  // block.
  unsigned char* strip = static_cast<unsigned char*>(Mem_ClearedAlloc(stripWidth * (half > 0 ? half : 1) * 4));
  for (int b = 0; b < 4; b++) {
    for (int row = 0; row < half; row++) {
      // Block b starts b * size pixels into each strip row. With size 256, row 1 of block 2 lands
      // at pixel 1024 + 512 = 1536, byte 6144.
      std::memcpy(strip + (static_cast<size_t>(row) * stripWidth + b * size) * 4,
                  blocks[b] + static_cast<size_t>(row) * size * 4, static_cast<size_t>(size) * 4);
    }
  }
  kyStr::FormatBounded(name, sizeof(name), "%s_side.tga", base);
  imageManager->WriteTGA(name, strip, stripWidth, half, 4, true, false);
  Mem_Free(strip);
}

namespace {

void FreeFaces(unsigned char* faces[6]) {
  for (int f = 0; f < 6; f++) {
    Mem_Free(faces[f]);
    // Cleared so that the caller's array keeps no pointer to freed pixels.
    faces[f] = nullptr;
  }
}

// The argument as a base name the outputs may be written under; a warning for one that is not.
bool SafeBase(const char* command, const char* name) {
  if (IsSafeRelativePath(name)) {
    return true;
  }
  common->Warning("%s: '%s' is not a safe relative path", command, name);
  return false;
}

}  // namespace

namespace {

// The half-sphere commands' common start: the argument's ".tga" file turned into six faces and the
// argument without its extension as the base name. False (after the usage or a warning) when not.
bool LoadHalfSphereArgument(const kyCmdArgs& args, const char* command, const char* usage, bool warnAsTyped,
                            unsigned char* faces[6], int& size, kyStr& base) {
  if (args.Argc() < 2) {
    common->Printf("%s", usage);
    return false;
  }
  // Checked before any file is touched, because the argument names both the source and the
  // outputs.
  if (!SafeBase(command, args.Argv(1))) {
    return false;
  }
  kyStr source = args.Argv(1);
  // Whatever extension was typed is replaced: "env/sky.png" loads "env/sky.tga" and gives the base
  // "env/sky".
  source.SetFileExtension(".tga");
  base = args.Argv(1);
  base.StripFileExtension();
  // On success the faces belong to the caller, which releases them with FreeFaces.
  if (!R_LoadHalfSphereCubeImage(source.c_str(), faces, &size, nullptr)) {
    common->Warning("Image not found: %s", warnAsTyped ? args.Argv(1) : source.c_str());
    return false;
  }
  return true;
}

}  // namespace

void R_HalfSphereToCube_f(const kyCmdArgs& args) {
  unsigned char* faces[6] = {};
  int size = 0;
  kyStr base;
  if (!LoadHalfSphereArgument(args, "halfSphereToCube", "halfSphereToCube \"filename\" ", false, faces, size, base)) {
    return;
  }
  // Listed in face index order, since the loop below pairs suffix f with face f.
  static const char* const suffixes[6] = {"_cube_px.tga", "_cube_nx.tga", "_cube_py.tga",
                                          "_cube_ny.tga", "_cube_pz.tga", "_cube_nz.tga"};
  for (int f = 0; f < 6; f++) {
    kyStr name = base + suffixes[f];
    imageManager->WriteTGA(name.c_str(), faces[f], size, size, 4, true, false);
  }
  FreeFaces(faces);
}

void R_HalfSphereToSkybox_f(const kyCmdArgs& args) {
  unsigned char* faces[6] = {};
  int size = 0;
  kyStr base;
  if (!LoadHalfSphereArgument(args, "halfSphereToSkybox", "halfsphereToSkybox \"filename\" ", true, faces, size,
                              base)) {
    return;
  }
  // The side faces come back turned, so they are no longer usable as cube faces; here they are
  // only freed afterwards.
  R_WriteSkyboxImages(base.c_str(), size, faces);
  FreeFaces(faces);
}

void R_CubeToSkybox_f(const kyCmdArgs& args) {
  if (args.Argc() < 2) {
    common->Printf("cubeToSkybox \"filename\" ");
    return;
  }
  if (!SafeBase("cubeToSkybox", args.Argv(1))) {
    return;
  }
  unsigned char* faces[6] = {};
  int size = 0;
  // The argument goes to the loader as typed and serves unchanged as the output base, with no
  // extension stripped, unlike in the half-sphere commands.
  if (!R_LoadCubeImages(args.Argv(1), CF_NATIVE, faces, &size, nullptr)) {
    common->Warning("Cubemap not found: %s", args.Argv(1));
    return;
  }
  R_WriteSkyboxImages(args.Argv(1), size, faces);
  FreeFaces(faces);
}

void R_MakePerlin_f(const kyCmdArgs& args) {
  // Exactly one argument is accepted, where the other converters ignore extra ones.
  if (args.Argc() != 2) {
    common->Printf("usage: MakePerlin 'parameter file'\n");
    return;
  }
  kyParser parser(LEXER_PATH_NAMES | LEXER_RAW_BACKSLASHES);
  if (!parser.loadFile(args.Argv(1))) {
    common->Warning("makePerlin: couldn't load %s", args.Argv(1));
    return;
  }
  kyDict parms;
  kyToken key;
  kyToken value;
  // The file is a flat run of key and value tokens. A key without a value ends the command before
  // any image is written.
  while (parser.ReadToken(&key)) {
    if (!parser.ReadToken(&value)) {
      common->Warning("Expected argument for token %s", key.c_str());
      return;
    }
    parms.Set(key.c_str(), value.c_str());
  }
  // Every parameter has a default, so an empty file yields a single 64 x 64 image,
  // "perlin_00.tga".
  const int size = parms.GetInt("size", "64");
  const int frames = parms.GetInt("frames", "1");
  const float timeStep = parms.GetFloat("timestep", "0");
  const char* name = parms.GetString("name", "perlin");
  // The output name comes from the parameter file, not the command line, so it can be checked only
  // after parsing.
  if (!SafeBase("makePerlin", name)) {
    return;
  }
  // The upper bound also keeps the int product below in range: 4096 * 4096 * 4 is 67108864 bytes.
  if (size < 1 || size > 4096) {
    common->Warning("makePerlin: size %i is out of range", size);
    return;
  }
  // One buffer serves all frames; each frame overwrites every pixel before it is written out.
  unsigned char* pixels = static_cast<unsigned char*>(Mem_Alloc(size * size * 4));
  float t = 0.0f;
  // The frame's time is the third noise coordinate, so successive images are slices through one
  // volume. With the default timestep of 0 they all sample the same slice, and a frame count below
  // 1 writes nothing.
  for (int n = 0; n < frames; n++, t += timeStep) {
    const kyPerlin perlin(parms.GetFloat("persist", "0.5"), parms.GetInt("octaves", "8"),
                          parms.GetFloat("frequency", "0.01"));
    for (int r = 0; r < size; r++) {
      for (int c = 0; c < size; c++) {
        const float v = perlin.Noise(kyVec3(static_cast<float>(r), static_cast<float>(c), t));
        // Maps -1 to 0, 0 to 127 and 1 to 254; fractions are cut, so 0.5 gives 190.5 and then 190.
        const unsigned char b = static_cast<unsigned char>(static_cast<int>(v * 127.0f + 127.0f));
        // The same byte fills all four channels, so alpha carries the noise too.
        std::memset(pixels + (static_cast<size_t>(r) * size + c) * 4, b, 4);
      }
    }
    char out[1024];
    // Frame numbers are padded to at least two digits: "perlin_07.tga", but "perlin_100.tga".
    kyStr::FormatBounded(out, sizeof(out), "%s_%02i.tga", name, n);
    imageManager->WriteTGA(out, pixels, size, size, 4, true, false);
  }
  Mem_Free(pixels);
}

// Image-program reading and evaluation: the recursive reader that builds the canonical text and,
// when asked, loads the named files and combines their pixels.
#include "renderer/image/program/ImageProgram.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "corelib/memory/Heap.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/image/process/ImageProcess.h"

namespace {

// The lexer flags of program text: syntax slips are warnings and reading goes on.
constexpr int IMAGE_PROGRAM_LEXER_FLAGS = 0x134;

// One program being read: its canonical text and how deep the functions nest.
struct programRead_t {
  // Null when the caller does not want the canonical text; AppendName and Expect test it before
  // they write.
  kyStr* text;
  // Raised and lowered by Evaluate around each EvaluateFunction call, so it holds the number of
  // functions now open.
  int nesting;
};

// Works on a lower-cased copy, so the token keeps its own spelling and Evaluate can still load the
// file by the name as written. Together with Expect, "addNormals(A.tga, B.tga)" becomes
// "addnormals( a.tga, b.tga)".
void AppendName(programRead_t& read, const kyToken& token) {
  if (!read.text) {
    return;
  }
  kyStr lower = token;
  for (int i = 0; i < lower.Length(); i++) {
    const unsigned char c = static_cast<unsigned char>(lower[i]);
    // The second range shifts the high bytes 0xC0 to 0xDF by the same 32, so 0xC4 becomes 0xE4.
    // The test needs the unsigned copy, as a plain char may be signed and these bytes would then
    // compare as negative.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) {
      lower[i] = static_cast<char>(c + 32);
    }
  }
  // The test is on the whole string, so text the caller had already put there is also parted from
  // the first name by a space.
  if (read.text->Length() > 0) {
    *read.text += " ";
  }
  *read.text += lower;
}

// Expects the punctuation; the parser warns about another token and reading goes on.
void Expect(kyParser& src, programRead_t& read, const char* punctuation) {
  // Punctuation enters the canonical text only when it was really read.
  if (src.ExpectTokenString(punctuation) && read.text) {
    *read.text += punctuation;
  }
}

// Gives 0 at the end of the input or for a token that is no number; such a token is still consumed
// and still added to the text.
float ReadFloat(kyParser& src, programRead_t& read) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    return 0.0f;
  }
  AppendName(read, token);
  return token.type == TOKEN_NUMBER ? token.GetFloatValue() : 0.0f;
}

int ReadInt(kyParser& src, programRead_t& read) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    return 0;
  }
  AppendName(read, token);
  return token.type == TOKEN_NUMBER ? token.GetIntValue() : 0;
}

// Lets "add" tell a number from an image name. Takes an optional minus, digits and at most one
// dot: "-1.5" and ".5" pass, while "-", "1.2.3" and "256.tga" do not.
bool IsNumericText(const char* s) {
  if (*s == '-') s++;
  bool digit = false;
  int dots = 0;
  for (; *s; s++) {
    if (*s == '.') {
      if (++dots > 1) return false;
    } else if (*s >= '0' && *s <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return digit;
}

// The fraction is cut off, not rounded: 254.9 gives 254.
unsigned char Clamp255(float v) { return static_cast<unsigned char>(v < 0.0f ? 0 : v > 255.0f ? 255 : v); }
unsigned char ClampInt(int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct vec3_t {
  float x, y, z;
};

// Maps a byte to a signed component with 128 as zero: 255 gives 1, 1 gives -1, and 0 falls just
// below -1.
vec3_t Decode(const unsigned char* t) {
  return {(t[0] - 128.0f) / 127.0f, (t[1] - 128.0f) / 127.0f, (t[2] - 128.0f) / 127.0f};
}

// The inverse of Decode, with the fraction cut off: 0.5 gives 191.5 and is stored as 191. Nothing
// is clamped, so components must lie within -1 to 1; a result of 256 would wrap to 0. Alpha is not
// written.
void Encode(unsigned char* t, const vec3_t& v) {
  t[0] = static_cast<unsigned char>(static_cast<int>(v.x * 127.0f + 128.0f));
  t[1] = static_cast<unsigned char>(static_cast<int>(v.y * 127.0f + 128.0f));
  t[2] = static_cast<unsigned char>(static_cast<int>(v.z * 127.0f + 128.0f));
}

// A first estimate from the float's bits, improved by one Newton step. The result comes out
// slightly low: for 1 it gives about 0.9983. The bits are moved with memcpy because reading a
// float through an integer pointer breaks the aliasing rules.
float FastInverseSqrt(float s) {
  uint32_t bits;
  std::memcpy(&bits, &s, sizeof(bits));
  bits = 0x5f3759dfu - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, sizeof(y));
  return y * (1.5f - 0.5f * s * y * y);
}

// The length comes out a little under 1, so a flat height map is encoded as (128, 128, 254) and
// not 255. A zero vector stays zero, as the estimate for 0 is finite.
vec3_t FastNormalise(const vec3_t& v) {
  const float y = FastInverseSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x * y, v.y * y, v.z * y};
}

// The exact counterpart of FastNormalise. A vector too short to divide by is returned as it is, so
// a zero sum encodes as (128, 128, 128).
vec3_t Normalise(const vec3_t& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length < 1.1920929e-7f) {
    return v;
  }
  return {v.x / length, v.y / length, v.z / length};
}

// Turns heights into normals in place. The heights are first copied to grey, because each texel
// also needs its right and lower neighbours, and at the edges these wrap to texels already
// overwritten.
void HeightMap(unsigned char* pic, int width, int height, float scale) {
  const int n = width * height;
  int* grey = static_cast<int*>(Mem_Alloc(n * static_cast<int>(sizeof(int))));
  for (int i = 0; i < n; i++) {
    grey[i] = (pic[i * 4] + pic[i * 4 + 1] + pic[i * 4 + 2]) / 3;
  }
  // With scale 4, a height difference of 64 between neighbours gives a slope of 64 * 4 / 256 = 1.
  const float s = scale / 256.0f;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      // The mask wraps to the opposite edge and holds only for power-of-two sizes: at width 256, x
      // = 255 gives 256 & 255 = 0.
      const int x1 = (x + 1) & (width - 1);
      const int y1 = (y + 1) & (height - 1);
      const float h00 = static_cast<float>(grey[y * width + x]);
      const float h10 = static_cast<float>(grey[y * width + x1]);
      const float h01 = static_cast<float>(grey[y1 * width + x]);
      const float h11 = static_cast<float>(grey[y1 * width + x1]);
      // Two normals are averaged: one takes the horizontal step along this row, the other along
      // the row below, and both use the same vertical step.
      const vec3_t a = FastNormalise({(h00 - h10) * s, (h00 - h01) * s, 1.0f});
      const vec3_t b = FastNormalise({(h01 - h11) * s, (h00 - h01) * s, 1.0f});
      unsigned char* t = pic + (y * width + x) * 4;
      Encode(t, FastNormalise({a.x + b.x, a.y + b.y, a.z + b.z}));
      t[3] = 255;
    }
  }
  Mem_Free(grey);
}

// The second image at the first image's size: point-sampled when the sizes differ.
unsigned char* MatchSize(unsigned char* second, int width2, int height2, int width, int height) {
  // Takes over the second buffer: the caller gets back either that buffer or a resized one, in
  // which case the old one is already freed.
  if (width2 == width && height2 == height) {
    return second;
  }
  unsigned char* resized = R_PointSampleImage(second, width2, height2, width, height);
  Mem_Free(second);
  return resized;
}

// Declared ahead because Evaluate and the function readers call each other.
bool Evaluate(kyParser& src, programRead_t& read, unsigned char** pic, int* width, int* height,
              unsigned int* timestamp, int* depth);

// Reads the second image of a two-image function into its own buffer, sized like the first.
bool ReadSecondImage(kyParser& src, programRead_t& read, unsigned char** pic, int width, int height,
                     unsigned int* timestamp, int* depth, unsigned char** second) {
  // The second size is kept in locals, so the caller's width and height stay those of the first
  // image.
  int width2 = 0;
  int height2 = 0;
  *second = nullptr;
  if (!Evaluate(src, read, pic ? second : nullptr, &width2, &height2, timestamp, depth)) {
    // The first image is dropped as well, so the caller has only to return false.
    if (pic && *pic) {
      Mem_Free(*pic);
      *pic = nullptr;
    }
    return false;
  }
  if (pic && *pic && *second) {
    *second = MatchSize(*second, width2, height2, width, height);
  }
  return true;
}

// The order must match functionNames, as Evaluate casts the index of the matching name to this
// type. FN_NONE is both the number of functions and the mark of a plain file name.
enum functionKind_t {
  FN_HEIGHTMAP,
  FN_ADDNORMALS,
  FN_SMOOTHNORMALS,
  FN_PERTURBATENORMALS,
  FN_ADD,
  FN_SCALE,
  FN_INVERTALPHA,
  FN_INVERTCOLOR,
  FN_MAKEINTENSITY,
  FN_MAKEALPHA,
  FN_STRIPALPHA,
  FN_MULALPHA,
  FN_PREMULTIPLYALPHA,
  FN_NONE
};

const char* const functionNames[FN_NONE] = {"heightmap",    "addnormals",   "smoothnormals", "perturbatenormals",
                                            "add",          "scale",        "invertAlpha",   "invertColor",
                                            "makeIntensity", "makeAlpha",   "stripAlpha",    "mulAlpha",
                                            "premultiplyAlpha"};

// Runs after the keyword has been read, and consumes the rest of the call. The result is made in
// the first image's own buffer, which stays in *pic; on failure Evaluate frees whatever is left
// there.
bool EvaluateFunction(functionKind_t kind, kyParser& src, programRead_t& read, unsigned char** pic, int* width,
                      int* height, unsigned int* timestamp, int* depth) {
  // The first image's size is needed for the second image even when the caller does not ask.
  int ownWidth = 0;
  int ownHeight = 0;
  int* w = width ? width : &ownWidth;
  int* h = height ? height : &ownHeight;
  Expect(src, read, "(");
  const bool firstRead = Evaluate(src, read, pic, w, h, timestamp, depth);
  unsigned char* data = pic ? *pic : nullptr;
  // Zero when there are no pixels, so the loops below do nothing and need no test of data.
  const int texels = data ? *w * *h : 0;
  switch (kind) {
    case FN_HEIGHTMAP: {
      Expect(src, read, ",");
      const float scale = ReadFloat(src, read);
      Expect(src, read, ")");
      // Tested only after the scale and the bracket are read, so the parser and the canonical text
      // have passed the whole call even when the file failed.
      if (!firstRead) return false;
      if (data) HeightMap(data, *w, *h, scale);
      if (depth) *depth = 3;
      return true;
    }
    case FN_ADDNORMALS:
    case FN_PERTURBATENORMALS:
    case FN_MULALPHA: {
      if (!firstRead) return false;
      Expect(src, read, ",");
      unsigned char* second = nullptr;
      if (!ReadSecondImage(src, read, pic, *w, *h, timestamp, depth, &second)) return false;
      Expect(src, read, ")");
      if (data && second) {
        for (int i = 0; i < texels; i++) {
          unsigned char* t = data + i * 4;
          const unsigned char* u = second + i * 4;
          if (kind == FN_MULALPHA) {
            // Only alpha changes: 128 times 128 gives 64.25, stored as 64.
            t[3] = Clamp255((t[3] / 255.0f) * (u[3] / 255.0f) * 255.0f);
            continue;
          }
          vec3_t p = Decode(t);
          const vec3_t q = Decode(u);
          vec3_t v;
          if (kind == FN_ADDNORMALS) {
            const float s = p.x * p.x + p.y * p.y + p.z * p.z;
            // s times its inverse root is the approximate length. A first normal that measures
            // short gets its z rebuilt from x and y: x = 0.6 and y = 0 give z = 0.8. Rounding can
            // push zz to zero or below, hence the test before the root.
            if (s * FastInverseSqrt(s) < 1.0f) {
              const float zz = 1.0f - p.x * p.x - p.y * p.y;
              p.z = zz < 1.1920929e-7f ? 0.0f : std::sqrt(zz);
            }
            // Only x and y of the second normal are added: (0, 0, 1) with (0.6, 0, 0.8) gives
            // (0.6, 0, 1), which normalises to about (0.51, 0, 0.86).
            v = Normalise({p.x + q.x, p.y + q.y, p.z});
          } else {
            // Builds axes around the first normal and expresses the second in them. For a flat
            // first normal (0, 0, 1) the axes are (1, 0, 0) and (0, 1, 0), so the second comes
            // through unturned.
            const vec3_t tangent = Normalise({p.z, p.y, -p.x});
            const vec3_t bitangent = {p.y * tangent.z - p.z * tangent.y, p.z * tangent.x - p.x * tangent.z,
                                      p.x * tangent.y - p.y * tangent.x};
            v = Normalise({q.x * tangent.x + q.y * bitangent.x + q.z * p.x,
                           q.x * tangent.y + q.y * bitangent.y + q.z * p.y,
                           q.x * tangent.z + q.y * bitangent.z + q.z * p.z});
          }
          Encode(t, v);
          t[3] = 255;
        }
      }
      Mem_Free(second);
      if (kind != FN_MULALPHA && depth) *depth = 3;
      return true;
    }
    case FN_SMOOTHNORMALS:
      Expect(src, read, ")");
      if (!firstRead) return false;
      if (data) R_ImageSmoothNormals(data, *w, *h);
      if (depth) *depth = 3;
      return true;
    case FN_ADD: {
      if (!firstRead) return false;
      Expect(src, read, ",");
      kyToken token;
      // The token after the comma picks the form: a number starts four channel offsets, anything
      // else a second image. It is put back without being added to the text, since its real reader
      // adds it.
      if (src.ReadToken(&token) && IsNumericText(token.c_str())) {
        src.UnreadToken(&token);
        int offsets[4];
        for (int k = 0; k < 4; k++) {
          if (k > 0) Expect(src, read, ",");
          offsets[k] = ReadInt(src, read);
        }
        Expect(src, read, ")");
        // i & 3 picks the offset of the channel; 250 + 10 is held at 255.
        for (int i = 0; i < texels * 4; i++) data[i] = ClampInt(data[i] + offsets[i & 3]);
        return true;
      }
      src.UnreadToken(&token);
      unsigned char* second = nullptr;
      if (!ReadSecondImage(src, read, pic, *w, *h, timestamp, depth, &second)) return false;
      Expect(src, read, ")");
      if (data && second) {
        for (int i = 0; i < texels * 4; i++) data[i] = ClampInt(data[i] + second[i]);
      }
      Mem_Free(second);
      return true;
    }
    case FN_SCALE: {
      float factors[4];
      for (int k = 0; k < 4; k++) {
        Expect(src, read, ",");
        factors[k] = ReadFloat(src, read);
      }
      Expect(src, read, ")");
      for (int i = 0; i < texels * 4; i++) data[i] = Clamp255(std::trunc(data[i] * factors[i & 3]));
      // The factors are read even when the image failed, and the failure is reported only here.
      return firstRead;
    }
    default: break;
  }
  // The one-image byte operations carry on whatever their argument gave.
  Expect(src, read, ")");
  for (int i = 0; i < texels; i++) {
    unsigned char* t = data + i * 4;
    switch (kind) {
      case FN_INVERTALPHA: t[3] = static_cast<unsigned char>(255 - t[3]); break;
      case FN_INVERTCOLOR:
        for (int k = 0; k < 3; k++) t[k] = static_cast<unsigned char>(255 - t[k]);
        break;
      case FN_MAKEINTENSITY: t[1] = t[2] = t[3] = t[0]; break;
      case FN_MAKEALPHA:
        // Alpha must be computed before the colour it is taken from is set to white.
        t[3] = static_cast<unsigned char>((t[0] + t[1] + t[2]) / 3);
        t[0] = t[1] = t[2] = 255;
        break;
      case FN_STRIPALPHA: t[3] = 255; break;
      case FN_PREMULTIPLYALPHA:
        // Alpha itself stays: colour 200 at alpha 128 gives 100.39, stored as 100.
        for (int k = 0; k < 3; k++) t[k] = Clamp255((t[k] / 255.0f) * (t[3] / 255.0f) * 255.0f);
        break;
      default: break;
    }
  }
  return firstRead;
}

// Reads one name or one function call, recursing for nested arguments. On failure *pic is null, so
// callers have nothing to free.
bool Evaluate(kyParser& src, programRead_t& read, unsigned char** pic, int* width, int* height,
              unsigned int* timestamp, int* depth) {
  if (pic) *pic = nullptr;
  kyToken token;
  if (!src.ReadToken(&token)) {
    return false;
  }
  AppendName(read, token);
  functionKind_t kind = FN_NONE;
  for (int i = 0; i < FN_NONE; i++) {
    if (token.CompareNoCase(functionNames[i]) == 0) {
      kind = static_cast<functionKind_t>(i);
      break;
    }
  }
  if (kind != FN_NONE) {
    // Each nested function is a level of recursion: text may not choose how deep the stack goes.
    if (read.nesting >= MAX_IMAGE_PROGRAM_DEPTH) {
      src.Warning("image program nested deeper than %i functions", MAX_IMAGE_PROGRAM_DEPTH);
      return false;
    }
    read.nesting++;
    const bool made = EvaluateFunction(kind, src, read, pic, width, height, timestamp, depth);
    read.nesting--;
    if (!made && pic && *pic) {
      Mem_Free(*pic);
      *pic = nullptr;
    }
    return made;
  }
  if (!pic && !timestamp) {
    return true;
  }
  unsigned int fileTime = 0;
  R_LoadImage(token.c_str(), pic, width, height, &fileTime, true);
  if (fileTime == static_cast<unsigned int>(-1)) {
    return false;
  }
  // Keeps the newest time over all files of the program, so the caller must set a starting value;
  // R_LoadImageProgram uses 0.
  if (timestamp && fileTime > *timestamp) {
    *timestamp = fileTime;
  }
  return true;
}

}  // namespace

void R_ImageSmoothNormals(unsigned char* pic, int width, int height) {
  const int bytes = width * height * 4;
  unsigned char* copy = static_cast<unsigned char*>(Mem_Alloc(bytes));
  // Neighbours are read from the copy, or texels already smoothed would feed into later ones.
  std::memcpy(copy, pic, static_cast<size_t>(bytes));
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      vec3_t sum = {0, 0, 0};
      for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
          // The masks wrap negative positions too, for power-of-two sizes: -1 & 255 is 255.
          const unsigned char* t = copy + ((((y + dy) & (height - 1)) * width) + ((x + dx) & (width - 1))) * 4;
          if ((t[0] == 0 && t[1] == 0 && t[2] == 0) || (t[0] == 128 && t[1] == 128 && t[2] == 128)) {
            continue;
          }
          const vec3_t v = Decode(t);
          sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
        }
      }
      Encode(pic + (y * width + x) * 4, Normalise(sum));
    }
  }
  Mem_Free(copy);
}

bool R_EvaluateImageProgram(kyParser& parser, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                            int* depth, kyStr* text) {
  programRead_t read = {text, 0};
  return Evaluate(parser, read, pic, width, height, timestamp, depth);
}

void R_LoadImageProgram(const char* text, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                        int* depth) {
  kyParser src(IMAGE_PROGRAM_LEXER_FLAGS);
  if (timestamp) *timestamp = 0;
  if (pic) *pic = nullptr;
  if (!src.LoadMemory(text, static_cast<int>(std::strlen(text)), text)) {
    return;
  }
  if (!R_EvaluateImageProgram(src, pic, width, height, timestamp, depth) && timestamp) {
    *timestamp = static_cast<unsigned int>(-1);  // what the loaders test for a missing file
  }
}

kyStr R_ImageProgramText(kyParser& parser) {
  kyStr text;
  R_EvaluateImageProgram(parser, nullptr, nullptr, nullptr, nullptr, nullptr, &text);
  return text;
}

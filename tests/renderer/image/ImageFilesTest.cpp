// The image file readers over generated files, hostile ones included, and the TGA writers.
#include <gtest/gtest.h>

#include <cstring>

#include "corelib/image/ImageFile.h"
#include "renderer/image/files/ImageFiles.h"
#include "tests/renderer/image/ImageFixtures.h"
#include "tests/renderer/image/ImageTestEnv.h"

using namespace kyImageFixtures;

namespace {

// Holds the result of one load and owns its pixels, which the destructor gives back to the heap.
// Use a fresh object for each load and do not copy one: a second load would overwrite the pointer
// without freeing it, and a copy would free the same block twice. The size of -1 and the timestamp
// of 0 are starting values that the loader is expected to replace.
struct Loaded {
  unsigned char* pic = nullptr;
  int width = -1;
  int height = -1;
  unsigned int timestamp = 0;
  ~Loaded() { Mem_Free(pic); }
  std::vector<unsigned char> Bytes() const {
    return pic ? std::vector<unsigned char>(pic, pic + static_cast<size_t>(width) * height * 4)
               : std::vector<unsigned char>();
  }
};

void Load(const char* name, Loaded& out, bool powerOf2 = false) {
  R_LoadImage(name, &out.pic, &out.width, &out.height, &out.timestamp, powerOf2);
}

// Expected result of an 8-bit grey file: the red byte stands for the texel, is repeated in green
// and blue, and alpha becomes 255.
Picture Grey(const Picture& p) {
  Picture g = p;
  for (size_t i = 0; i < g.rgba.size(); i += 4) {
    g.rgba[i + 1] = g.rgba[i + 2] = g.rgba[i];
    g.rgba[i + 3] = 255;
  }
  return g;
}

// Expected result of formats that store no alpha. The loop starts at byte 3 and steps by 4, so it
// touches alpha alone.
Picture Opaque(const Picture& p) {
  Picture o = p;
  for (size_t i = 3; i < o.rgba.size(); i += 4) {
    o.rgba[i] = 255;
  }
  return o;
}

// Runs of equal texels that cross row ends, so run-length packets do too.
Picture Runs(int width, int height) {
  Picture p = Pattern(width, height);
  for (size_t t = 0; t < p.rgba.size() / 4; t++) {
    const size_t source = (t / 7) * 4;
    std::memcpy(&p.rgba[t * 4], &p.rgba[source], 4);
  }
  return p;
}

// Entry e starts with the byte (21 e + 3) mod 256. As 21 is odd, all 256 entries start with a
// different value, so no two entries share a colour and a wrong index shows up as a wrong texel.
std::vector<unsigned char> Palette() {
  std::vector<unsigned char> palette(768);
  for (int i = 0; i < 768; i++) {
    palette[i] = static_cast<unsigned char>(i * 7 + 3);
  }
  return palette;
}

// A picture drawn from the palette, with the indices that make it.
Picture Indexed(int width, int height, std::vector<unsigned char>& indices) {
  const std::vector<unsigned char> palette = Palette();
  Picture p;
  p.width = width;
  p.height = height;
  indices.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < indices.size(); i++) {
    // Three neighbouring texels share an index, and the next three move on by 37 modulo 256.
    // Texels 18 to 20 get 6 * 37 = 222, which has both top bits set; PCX keeps that bit pattern
    // for run headers, so such an index has to be stored as a run even when it stands alone.
    indices[i] = static_cast<unsigned char>((i / 3) * 37 % 256);
    p.rgba.insert(p.rgba.end(), {palette[indices[i] * 3], palette[indices[i] * 3 + 1], palette[indices[i] * 3 + 2], 255});
  }
  return p;
}

// Expected result of a 16-bit BMP: the top five bits of a colour byte survive and the low three
// read back as 0, so 255 becomes 248 and is not stretched back to 255. Alpha is 255.
Picture FiveBit(const Picture& p) {
  Picture f = Opaque(p);
  for (size_t i = 0; i < f.rgba.size(); i++) {
    if (i % 4 != 3) {
      f.rgba[i] = static_cast<unsigned char>(f.rgba[i] & 0xF8);
    }
  }
  return f;
}

}  // namespace

TEST(ImageFiles, GeneratedFilesDecodeToTheirPictures) {
  kyImageTestEnv env;
  const Picture p = Pattern(5, 3);
  const Picture runs = Runs(9, 4);
  std::vector<unsigned char> indices;
  const Picture indexed = Indexed(7, 5, indices);
  struct Case {
    const char* name;
    std::string file;
    Picture expected;
  };
  TGAOptions bottomUp, topDown, ids, grey, greyAsColour, rle32, rle24, shortRuns;
  topDown.topDown = true;
  ids.bits = 24;
  // The identification field lies between the 18-byte header and the pixels. A reader that did not
  // skip these five bytes would take its first texels from the wrong place.
  ids.idLength = 5;
  grey.type = 3;
  grey.bits = 8;
  // Type 3 with 24 bits checks that the pixel size decides how texels are read: the colours must
  // come through unchanged although the type says grey.
  greyAsColour.type = 3;
  greyAsColour.bits = 24;
  rle32.type = 10;
  rle24.type = 10;
  rle24.bits = 24;
  shortRuns.type = 10;
  shortRuns.runLimit = 3;
  const Case cases[] = {
      {"bottomup.tga", TGA(p, bottomUp), p},
      {"topdown.tga", TGA(p, topDown), p},
      {"ids.tga", TGA(p, ids), Opaque(p)},
      {"grey.tga", TGA(p, grey), Grey(p)},
      {"greycolour.tga", TGA(p, greyAsColour), Opaque(p)},
      {"rle32.tga", TGA(runs, rle32), runs},
      {"rle24.tga", TGA(runs, rle24), Opaque(runs)},
      {"rleshort.tga", TGA(runs, shortRuns), runs},
      {"rlenoise.tga", TGA(p, rle32), p},
      {"palette.bmp", BMP(indexed, 8, indices, Palette()), indexed},
      {"fivebit.bmp", BMP(p, 16), FiveBit(p)},
      {"colour.bmp", BMP(p, 24), Opaque(p)},
      {"alpha.bmp", BMP(p, 32), p},
      {"indexed.pcx", PCX(indexed.width, indexed.height, indices, Palette()), indexed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The timestamp 77 given to the test table has to come back out of the loader, which the check
    // below relies on.
    env.files.Add(c.name, c.file, 77);
    Loaded out;
    Load(c.name, out);
    ASSERT_NE(out.pic, nullptr);
    EXPECT_EQ(out.width, c.expected.width);
    EXPECT_EQ(out.height, c.expected.height);
    EXPECT_EQ(out.timestamp, 77u);
    EXPECT_EQ(out.Bytes(), c.expected.rgba);
  }
  EXPECT_TRUE(env.Warnings().empty());
}

TEST(ImageFiles, RunLengthEqualsRawAcrossRowEnds) {
  kyImageTestEnv env;
  const Picture runs = Runs(13, 6);
  TGAOptions rle;
  rle.type = 10;
  env.files.Add("raw.tga", TGA(runs));
  env.files.Add("rle.tga", TGA(runs, rle));
  // A run that carries on past the last texel is cut there.
  std::string overlong = TGA(runs, rle);
  // 0xFF heads a run packet: the top bit marks a run and the low seven bits give 127 + 1 = 128
  // texels. The four bytes after it are the pixel to repeat.
  overlong += static_cast<char>(0xFF);
  overlong += std::string(4, '\x11');
  env.files.Add("overlong.tga", overlong);
  Loaded raw, coded, cut;
  Load("raw.tga", raw);
  Load("rle.tga", coded);
  Load("overlong.tga", cut);
  EXPECT_EQ(raw.Bytes(), coded.Bytes());
  EXPECT_EQ(raw.Bytes(), cut.Bytes());
}

TEST(ImageFiles, HostileFilesAreRefusedWithAWarning) {
  kyImageTestEnv env;
  const Picture p = Pattern(8, 8);
  std::string huge = TGA(Pattern(1, 1));
  // Bytes 12 and 14 hold width and height. 65535 x 65535 x 4 is 17179344900 bytes, which wraps to
  // -524284 in a signed 32-bit int and would then look smaller than the 100-byte file. The size
  // check has to hold for the true product.
  Put16(huge, 12, 65535);
  Put16(huge, 14, 65535);
  huge.resize(100, '\0');
  std::string hugeRle = huge;
  // Byte 2 is the image type. Type 10 sends the same impossible size through the run-length path,
  // where the pixel data has no fixed length to compare with the file.
  hugeRle[2] = 10;
  TGAOptions rle;
  rle.type = 10;
  std::string truncatedRle = TGA(p, rle);
  truncatedRle.resize(truncatedRle.size() - 9);
  // Keeps the 18 header bytes and adds one run header without its pixel. 0x85 means a run of 5 + 1
  // = 6 texels, and the width is set to 6 below, so the run fits the image and the absent pixel
  // bytes are the one thing wrong.
  std::string runWithoutPixel = TGA(Pattern(1, 1), rle).substr(0, 18) + "\x85";
  Put16(runWithoutPixel, 12, 6);
  std::string colormap = TGA(p);
  colormap[1] = 1;
  std::string paletted = TGA(p);
  // Byte 1, the colour map flag, stays 0 here. Otherwise the file would be refused for its colour
  // map, as in the case above, and the type check would not be reached.
  paletted[2] = 1;
  std::string sixteen = TGA(p);
  sixteen[16] = 16;
  std::string greySixteen = TGA(p);
  // Grey files are not held to the 24 or 32 bit rule, so this one gets past the check that stops
  // the colour file above and is refused by its pixel size, with a different message.
  greySixteen[2] = 3;
  greySixteen[16] = 16;
  std::string sizeLie = BMP(p, 24);
  // Offset 2 holds the file size. The true size is 54 header bytes + 8 * 8 * 3 = 246, the second
  // number in the expected warning.
  Put32(sizeLie, 2, 1 << 20);
  std::string tooTall = BMP(p, 24);
  // Offset 22 holds the height. Nine rows need 54 + 9 * 24 = 270 bytes and the file has 246. The
  // stored file size still matches, so the size comparison passes and the pixel bounds have to
  // catch it.
  Put32(tooTall, 22, 9);
  std::string minHeight = BMP(p, 24);
  // A negative BMP height means rows stored top down, so a reader wants its absolute value.
  // -2147483648 has none in a 32-bit int, which is why it must be refused before it is negated.
  Put32(minHeight, 22, 0x80000000u);
  std::string rle8 = BMP(p, 24);
  // Offset 30 is the compression field, and 1 stands for 8-bit run-length coding. Offset 28,
  // changed for the next case, is the bits per pixel.
  Put32(rle8, 30, 1);
  std::string mono = BMP(p, 24);
  Put16(mono, 28, 4);
  struct Case {
    const char* name;
    std::string file;
    const char* warning;
  };
  const Case cases[] = {
      {"huge.tga", huge, "LoadTGA( huge.tga ): incomplete file"},
      {"hugerle.tga", hugeRle, "LoadTGA( hugerle.tga ): incomplete file"},
      {"truncated.tga", truncatedRle, "LoadTGA( truncated.tga ): incomplete file"},
      {"runwithoutpixel.tga", runWithoutPixel, "LoadTGA( runwithoutpixel.tga ): incomplete file"},
      {"header.tga", std::string(10, '\0'), "LoadTGA( header.tga ): incomplete file"},
      {"colormap.tga", colormap, "LoadTGA( colormap.tga ): colormaps not supported"},
      {"paletted.tga", paletted,
       "LoadTGA( paletted.tga ): Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported"},
      {"sixteen.tga", sixteen, "LoadTGA( sixteen.tga ): Only 32 or 24 bit images supported (no colormaps)"},
      {"greysixteen.tga", greySixteen, "LoadTGA( greysixteen.tga ): illegal pixel_size '16'"},
      {"sizelie.bmp", sizeLie, "LoadBMP: header size does not match file size (1048576 vs. 246) (sizelie.bmp)"},
      {"tootall.bmp", tooTall, "LoadBMP: incomplete file (tootall.bmp)"},
      {"minheight.bmp", minHeight, "LoadBMP: bad image size 8 x -2147483648 (minheight.bmp)"},
      {"rle8.bmp", rle8, "LoadBMP: only uncompressed BMP files supported (rle8.bmp)"},
      {"mono.bmp", mono, "LoadBMP: monochrome and 4-bit BMP files not supported (mono.bmp)"},
      {"os2.bmp", "BA" + BMP(p, 24).substr(2), "LoadBMP: only Windows-style BMP files supported (os2.bmp)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing first makes the count of exactly one warning below belong to this file and not to
    // the cases before it.
    env.ClearPrinted();
    env.files.Add(c.name, c.file);
    Loaded out;
    Load(c.name, out);
    EXPECT_EQ(out.pic, nullptr);
    ASSERT_EQ(env.Warnings().size(), 1u);
    EXPECT_EQ(env.Warnings()[0], c.warning);
  }
}

TEST(ImageFiles, PcxProblemsArePrintedAndGiveNoPixels) {
  kyImageTestEnv env;
  std::vector<unsigned char> indices(4, 1);
  std::string tall = PCX(2, 2, indices, Palette());
  // Offset 10 is the last row, not the height: with a first row of 0, the value 1024 means 1025
  // rows, and the message prints both numbers.
  Put16(tall, 10, 1024);
  // 64 rows of single indices want more bytes than the file holds, its palette included.
  std::string cut = PCX(2, 2, indices, Palette()).substr(0, 128) + std::string(768, '\x01');
  // A last column and row of 63 describe 64 x 64 = 4096 indices. The 768 bytes of 0x01 have their
  // top bits clear, so they are single indices and not runs, and they give out long before that.
  Put16(cut, 8, 63);
  Put16(cut, 10, 63);
  env.files.Add("tall.pcx", tall);
  env.files.Add("cut.pcx", cut);
  Loaded a, b;
  Load("tall.pcx", a);
  EXPECT_EQ(a.pic, nullptr);
  EXPECT_NE(env.Printed().find("Bad pcx file tall.pcx (2 x 1025) (1 x 1024)\n"), std::string::npos);
  Load("cut.pcx", b);
  EXPECT_EQ(b.pic, nullptr);
  EXPECT_NE(env.Printed().find("PCX file cut.pcx was malformed"), std::string::npos);
  // PCX problems go out as ordinary prints, unlike those of the TGA and BMP readers, so the
  // warning list stays empty.
  EXPECT_TRUE(env.Warnings().empty());
}

TEST(ImageFiles, NamesGetTheirExtensionAndLowerCase) {
  kyImageTestEnv env;
  std::vector<unsigned char> indices;
  const Picture indexed = Indexed(2, 2, indices);
  env.files.Add("textures/plain.tga", TGA(Pattern(2, 2)));
  env.files.Add("textures/shout.pcx", PCX(2, 2, indices, Palette()));
  Loaded plain, shout, unknown, tiny;
  Load("textures/plain", plain);
  // The table holds the name in lower case, so this load succeeds only if the whole path is
  // folded, folder and extension included.
  Load("Textures/SHOUT.PCX", shout);
  EXPECT_NE(plain.pic, nullptr);
  ASSERT_NE(shout.pic, nullptr);
  EXPECT_EQ(shout.Bytes(), indexed.rgba);
  env.files.Add("textures/plain.jpg", "not read");
  Load("textures/plain.jpg", unknown);
  EXPECT_EQ(unknown.pic, nullptr);
  // The file exists, yet its extension has no reader here. Loaded starts the timestamp at 0, so
  // 0xFFFFFFFF shows that the loader itself marks the failure.
  EXPECT_EQ(unknown.timestamp, 0xFFFFFFFFu);
  env.files.Add("a.tga", TGA(Pattern(2, 2)));
  Load("a", tiny);  // "a.tga" is only five characters: loads
  EXPECT_NE(tiny.pic, nullptr);
  // Forgets the earlier reads, so that the empty list below proves a bare extension is turned away
  // before any file is opened.
  env.files.reads.clear();
  Loaded none;
  Load(".tga", none);
  EXPECT_TRUE(env.files.reads.empty());
}

TEST(ImageFiles, PowerOfTwoRoundingFollowsRoundDown) {
  kyImageTestEnv env;
  env.files.Add("wide.tga", TGA(Pattern(300, 200)));
  Loaded down, up;
  Load("wide.tga", down, true);
  // The setting picks the direction, not the nearest power: 200 goes down to 128 although 256 is
  // closer, and 300 goes up to 512 further below although 256 is closer.
  EXPECT_EQ(down.width, 256);
  EXPECT_EQ(down.height, 128);
  ASSERT_EQ(env.Warnings().size(), 1u);
  EXPECT_EQ(env.Warnings()[0], "R_LoadImage: not a power of 2 image ('wide.tga', 300x200)");
  env.Set("image_roundDown", "0");
  Load("wide.tga", up, true);
  EXPECT_EQ(up.width, 512);
  EXPECT_EQ(up.height, 256);
  // The list was not cleared in between, so two means one warning per load.
  EXPECT_EQ(env.Warnings().size(), 2u);
}

TEST(ImageFiles, WriteTGABufferLayouts) {
  kyImageTestEnv env;
  const Picture p = Pattern(2, 2);
  unsigned char* out = nullptr;
  // 34 is the 18-byte header plus 2 * 2 * 4 pixel bytes. The first flag swaps red and blue into
  // TGA order; the second marks the rows as bottom up, which leaves byte 17 at 0 instead of 0x20.
  // The caller frees the buffer with Mem_Free.
  ASSERT_EQ(Image_EncodeTGA(&out, p.rgba.data(), 2, 2, 4, true, false), 34);
  EXPECT_EQ(out[2], 2);
  EXPECT_EQ(out[12], 2);
  EXPECT_EQ(out[14], 2);
  EXPECT_EQ(out[16], 32);
  EXPECT_EQ(out[17], 0x20);
  EXPECT_EQ(out[18], p.rgba[2]);  // blue first
  EXPECT_EQ(out[20], p.rgba[0]);
  EXPECT_EQ(out[21], p.rgba[3]);
  Mem_Free(out);
  ASSERT_EQ(Image_EncodeTGA(&out, p.rgba.data(), 2, 2, 4, false, true), 34);
  EXPECT_EQ(out[17], 0);
  EXPECT_EQ(0, std::memcmp(out + 18, p.rgba.data(), 16));
  Mem_Free(out);
  // One channel gives a type 3 file of 18 + 4 * 2 bytes. The swap flag is set, but there is
  // nothing to swap, so the bytes must come out as they went in.
  ASSERT_EQ(Image_EncodeTGA(&out, p.rgba.data(), 4, 2, 1, true, false), 26);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[16], 8);
  EXPECT_EQ(0, std::memcmp(out + 18, p.rgba.data(), 8));
  Mem_Free(out);

  // At this point out still holds the address freed just above, so the null check after this call
  // shows that a failed encode resets the pointer as well as returning 0.
  EXPECT_EQ(Image_EncodeTGA(&out, nullptr, 2, 2, 4, true, false), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Image_EncodeTGA(&out, p.rgba.data(), 2, 2, 2, true, false), 0);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(env.Warnings().size(), 2u);
  EXPECT_EQ(env.Warnings()[0], "WriteTGABuffer: NULL data");
  EXPECT_EQ(env.Warnings()[1], "WriteTGABuffer: unsupported image depth 2");
}

TEST(ImageFiles, WrittenTGAReadsBack) {
  kyImageTestEnv env;
  const Picture p = Pattern(6, 5);
  for (bool bottomUp : {false, true}) {
    for (int bpp : {3, 4}) {
      SCOPED_TRACE(bpp);
      std::vector<unsigned char> packed;
      for (size_t i = 0; i < p.rgba.size(); i += 4) {
        packed.insert(packed.end(), &p.rgba[i], &p.rgba[i] + bpp);
      }
      unsigned char* out = nullptr;
      const int size = Image_EncodeTGA(&out, packed.data(), 6, 5, bpp, true, bottomUp);
      // The string takes its own copy of the encoded bytes, so the buffer can be freed before the
      // file is loaded.
      env.files.Add("back.tga", std::string(reinterpret_cast<char*>(out), static_cast<size_t>(size)));
      Mem_Free(out);
      Loaded back;
      Load("back.tga", back);
      Picture expected = bpp == 3 ? Opaque(p) : p;
      if (bottomUp) {
        // Rows written in the given order under a bottom-up header read back mirrored.
        const Picture unflipped = expected;
        for (int y = 0; y < 5; y++) {
          // A row is 6 * 4 = 24 bytes. Row 0 takes row 4, row 1 takes row 3, and row 2 stays;
          // copying from unflipped keeps rows that are already replaced from being read again.
          std::memcpy(&expected.rgba[static_cast<size_t>(y) * 24], &unflipped.rgba[static_cast<size_t>(4 - y) * 24], 24);
        }
      }
      EXPECT_EQ(back.Bytes(), expected.rgba);
    }
  }
}

TEST(ImageFiles, PalettizedTGALayout) {
  kyImageTestEnv env;
  std::vector<unsigned char> indices(16);
  for (int i = 0; i < 16; i++) {
    indices[i] = static_cast<unsigned char>(i * 9);
  }
  const std::vector<unsigned char> palette = Palette();
  unsigned char* out = nullptr;
  // 802 is 18 header bytes + 256 * 3 palette bytes + 16 indices, so the indices start at 786.
  ASSERT_EQ(Image_EncodePalettizedTGA(&out, indices.data(), palette.data(), 4, 4, false), 802);
  // Bytes 1 and 2 declare a colour map and a colour-mapped image, bytes 5 and 6 its 256 entries
  // with the low byte first, and byte 7 its 24 bits per entry. The palette is stored blue first,
  // as the checks below show.
  const unsigned char header[18] = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 4, 0, 4, 0, 8, 0x20};
  EXPECT_EQ(0, std::memcmp(out, header, 18));
  EXPECT_EQ(out[18], palette[2]);
  EXPECT_EQ(out[19], palette[1]);
  EXPECT_EQ(out[20], palette[0]);
  EXPECT_EQ(out[18 + 255 * 3], palette[255 * 3 + 2]);
  EXPECT_EQ(0, std::memcmp(out + 786, indices.data(), 16));
  Mem_Free(out);
  ASSERT_EQ(Image_EncodePalettizedTGA(&out, indices.data(), palette.data(), 4, 4, true), 802);
  EXPECT_EQ(out[17], 0);
  Mem_Free(out);
}

namespace {

// The position in these lists is the face number, so entry f of either list must name the file
// that ends up in pics[f].
const char* const nativeSuffixes[6] = {"_px", "_nx", "_py", "_ny", "_pz", "_nz"};
const char* const cameraSuffixes[6] = {"_forward", "_back", "_left", "_right", "_up", "_down"};

void AddFaces(kyImageTestFiles& files, const std::string& base, const char* const suffixes[6], int size,
              std::vector<Picture>& faces, int oddFace = -1) {
  faces.clear();
  for (int f = 0; f < 6; f++) {
    faces.push_back(Pattern(size, f == oddFace ? size / 2 : size, false, static_cast<unsigned>(f + 3)));
    // The product is taken modulo 5 before 50 is added, which gives 50, 52, 54, 51, 53, 50. The
    // newest time sits on face 2, so a loader that kept the first or the last face's time would
    // fail. The seed f + 3 gives the faces separate patterns, so swapped faces can be noticed.
    files.Add(base + suffixes[f] + ".tga", TGA(faces.back()), static_cast<unsigned>(50 + f * 7 % 5));
  }
}

}  // namespace

TEST(CubeImages, NativeFacesLoadInOrderWithTheNewestTimestamp) {
  kyImageTestEnv env;
  std::vector<Picture> faces;
  AddFaces(env.files, "env/sky", nativeSuffixes, 4, faces);
  unsigned char* pics[6];
  int size = 0;
  unsigned int timestamp = 0;
  ASSERT_TRUE(R_LoadCubeImages("env/sky", CF_NATIVE, pics, &size, &timestamp));
  EXPECT_EQ(size, 4);
  EXPECT_EQ(timestamp, 54u);
  for (int f = 0; f < 6; f++) {
    // 64 is 4 * 4 texels of 4 bytes. After a successful load the six buffers belong to the caller.
    EXPECT_TRUE(std::equal(pics[f], pics[f] + 64, faces[f].rgba.data())) << f;
    Mem_Free(pics[f]);
  }
  // Without pixels only the timestamps are read.
  EXPECT_TRUE(R_LoadCubeImages("env/sky", CF_NATIVE, nullptr, nullptr, &timestamp));
  EXPECT_EQ(timestamp, 54u);
}

TEST(CubeImages, CameraFacesAreTurnedIntoGLOrientation) {
  kyImageTestEnv env;
  std::vector<Picture> faces;
  AddFaces(env.files, "cam", cameraSuffixes, 4, faces);
  unsigned char* pics[6];
  int size = 0;
  ASSERT_TRUE(R_LoadCubeImages("cam", CF_CAMERA, pics, &size, nullptr));
  auto texel = [&](int f, int x, int y) { return pics[f] + (y * 4 + x) * 4; };
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      EXPECT_TRUE(std::equal(texel(0, x, y), texel(0, x, y) + 4, faces[0].At(y, x)));          // transposed
      // For example, texel (1, 0) of this face is compared with At(3, 2) of its file.
      EXPECT_TRUE(std::equal(texel(1, x, y), texel(1, x, y) + 4, faces[1].At(3 - y, 3 - x)));  // and both mirrors
      EXPECT_TRUE(std::equal(texel(2, x, y), texel(2, x, y) + 4, faces[2].At(x, 3 - y)));
      EXPECT_TRUE(std::equal(texel(3, x, y), texel(3, x, y) + 4, faces[3].At(3 - x, y)));
      EXPECT_TRUE(std::equal(texel(5, x, y), texel(5, x, y) + 4, faces[5].At(y, x)));
    }
  }
  for (unsigned char* p : pics) {
    Mem_Free(p);
  }
}

TEST(CubeImages, MismatchedOrMissingFacesFailAndFreeWhatWasRead) {
  kyImageTestEnv env;
  std::vector<Picture> faces;
  // Face 3 is written 4 x 2, so faces 0 to 2 have been read before the mismatch can be noticed,
  // and their buffers have to be released.
  AddFaces(env.files, "odd", nativeSuffixes, 4, faces, 3);
  AddFaces(env.files, "flat", cameraSuffixes, 4, faces, 0);  // not square: refused before the transpose
  unsigned char* pics[6];
  // Starts at 9 so that the 0 expected below can only come from the failing call.
  unsigned int timestamp = 9;
  EXPECT_FALSE(R_LoadCubeImages("odd", CF_NATIVE, pics, nullptr, &timestamp));
  EXPECT_EQ(timestamp, 0u);
  EXPECT_FALSE(R_LoadCubeImages("flat", CF_CAMERA, pics, nullptr, nullptr));
  for (unsigned char* p : pics) {
    // The array was not initialised above, so the failing call must have written null to all six
    // entries; a caller may then free or test them without tracking how far the load got.
    EXPECT_EQ(p, nullptr);
  }
  ASSERT_EQ(env.Warnings().size(), 2u);
  EXPECT_EQ(env.Warnings()[0], "Mismatched sizes on cube map 'odd'");
  EXPECT_EQ(env.Warnings()[1], "Mismatched sizes on cube map 'flat'");
  EXPECT_FALSE(R_LoadCubeImages("nothing", CF_NATIVE, pics, nullptr, nullptr));
}

TEST(CubeImages, HalfSphereFacesSampleTheSourceByDirection) {
  kyImageTestEnv env;
  // Faces read as image programs are rounded to powers of two: 300 x 100 becomes 512 x 128 here.
  env.Set("image_roundDown", "0");
  env.files.Add("dome.tga", TGA(Pattern(300, 100)), 61);
  unsigned char* pics[6];
  int size = 0;
  unsigned int timestamp = 0;
  ASSERT_TRUE(R_LoadCubeImages("dome", CF_HALFSPHERE, pics, &size, &timestamp));
  EXPECT_EQ(size, 128);  // from the height
  EXPECT_EQ(timestamp, 61u);
  // The top face's centre looks straight up: the source's first row.
  const unsigned char* centre = pics[4] + (64 * 128 + 64) * 4;
  bool inFirstRow = false;
  unsigned char* source = nullptr;
  int w = 0, h = 0;
  // Loads the source again with the same rounding, so that its texels are the 512 x 128 ones the
  // faces were sampled from.
  R_LoadImage("dome", &source, &w, &h, nullptr, true);
  for (int x = 0; x < w; x++) {
    // Straight up, the compass direction is undefined and depends on tiny offsets, so a match in
    // any column of the first row is accepted.
    inFirstRow |= std::equal(centre, centre + 4, source + x * 4);
  }
  EXPECT_TRUE(inFirstRow);
  Mem_Free(source);
  // The lower hemisphere mirrors the upper one: on face +X, (1, t, -s) and (1, t, s) meet one texel.
  for (int x : {0, 17, 90}) {
    const unsigned char* upper = pics[0] + (40 * 128 + x) * 4;
    // Column x pairs with 127 - x: 0 with 127, 17 with 110 and 90 with 37.
    const unsigned char* lower = pics[0] + (40 * 128 + 127 - x) * 4;
    EXPECT_TRUE(std::equal(upper, upper + 4, lower)) << x;
  }
  for (unsigned char* p : pics) {
    Mem_Free(p);
  }
}

TEST(CubeImages, FaceDirectionsPointOutOfTheirFaces) {
  const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; f++) {
    const kyVec3 d = R_CubeFaceDirection(f, 15, 15, 32);
    // Texel 15 of 32 lies just beside the middle of the face, so its direction is close to the
    // axis without equalling it; hence 0.99 and not 1.
    EXPECT_GT(d.x * axes[f][0] + d.y * axes[f][1] + d.z * axes[f][2], 0.99f) << f;
    EXPECT_NEAR(d.Length(), 1.0f, 1e-5f);
  }
  // Face +X: column 0 looks toward +Z, row 0 toward +Y.
  const kyVec3 corner = R_CubeFaceDirection(0, 0, 0, 32);
  // Near the corner the direction approaches (1, 1, 1) scaled to unit length, about 0.577 on each
  // axis, which leaves room above the limit of 0.5.
  EXPECT_GT(corner.z, 0.5f);
  EXPECT_GT(corner.y, 0.5f);
}

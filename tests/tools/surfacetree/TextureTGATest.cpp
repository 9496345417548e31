// Targa sources: the header checks, row order and channels, whole pictures paged once, reloads of
// a changed file, windows of a picture past 4 GB, clipping, refusals, pictures in packs and the
// dynamic-texture source.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tools/surfacetree/SurfaceTreeGL.h"
#include "tests/tools/surfacetree/TGAFiles.h"
#include "tools/surfacetree/ImageManager.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/TextureTGA.h"

using namespace zuSurfaceTree;
using kyTGAFiles::Header;
using kyTGAFiles::PatternValue;
using kyTGAFiles::Picture;

namespace {

// Pages pictures whose pixels are computed from their position, so a swapped row, column or
// channel shows up as a wrong value. SetUp starts GL and the library over one set of files; a test
// then opens a source, prepares it, asks for a rectangle or window, and compares the page buffer,
// the page's place in the picture and the running count of bytes read. The tests also look at
// shared state: the recorded messages, the texture left bound on the current unit and the image
// manager's entry counts. That makes the order of clearing, paging and releasing part of what they
// check. The pixel conversion test needs none of this and runs without the fixture.
class TextureTGATest : public SurfaceTreeGLTest {
protected:
  void SetUp() override {
    // One byte is taken off a complete file: 18 header bytes, 3 id bytes and 4 * 4 * 3 = 48 pixel
    // bytes make 69, and 68 remain. The header is valid, so the length alone is what gets the file
    // refused.
    std::string shortFile = Picture(4, 4, 24, true);
    shortFile.pop_back();
    StartGL({{"pics/top.tga", Picture(16, 8, 24, true)},
             {"pics/bottom.tga", Picture(16, 8, 24, false)},
             {"pics/grey.tga", Picture(5, 3, 8, false)},
             {"pics/alpha.tga", Picture(4, 4, 32, true)},
             {"pics/big512.tga", Picture(512, 512, 24, true)},
             {"pics/wide.tga", Picture(2100, 6, 24, false)},
             {"pics/wideTop24.tga", Picture(2100, 5, 24, true)},
             {"pics/wideTop32.tga", Picture(2100, 5, 32, true)},
             {"pics/wideBottom32.tga", Picture(2100, 5, 32, false)},
             {"pics/wideGrey.tga", Picture(2100, 5, 8, false)},
             {"pics/tallTop24.tga", Picture(7, 2100, 24, true)},
             {"pics/tallBottom24.tga", Picture(7, 2100, 24, false)},
             {"pics/tallBottom32.tga", Picture(7, 2100, 32, false)},
             {"pics/rle.tga", Header(4, 4, 24, 10, true) + std::string(64, 'x')},
             {"pics/colormapped.tga", Header(4, 4, 8, 1, true) + std::string(64, 'x')},
             {"pics/mapType.tga", [] {
                // The header keeps type 2 and 24 bits, which are accepted, and sets just the
                // colour-map byte, so the refusal has to come from the colour-map check and not
                // from the type check.
                std::string h = Header(4, 4, 24, 2, true) + std::string(48, 'x');
                h[1] = 1;
                return h;
              }()},
             {"pics/rgb16.tga", Header(4, 4, 16, 2, true) + std::string(32, 'x')},
             {"pics/grey16.tga", Header(4, 4, 16, 3, true) + std::string(32, 'x')},
             {"pics/short.tga", shortFile},
             {"pics/headerOnly.tga", std::string(10, '\0')}});
  }
  // Prepare has already run when the source is returned, and its result shows in the recorded
  // messages and the source's state. A picture that was refused still gives a non-null source,
  // which lets the tests ask it for pages.
  std::unique_ptr<zuTextureTGA> Source(const char* name) {
    std::unique_ptr<zuTextureTGA> source(new zuTextureTGA(name, 0));
    source->Prepare();
    return source;
  }
  // The page's pixel at page column x, row y against the pattern of the picture (a grey picture's
  // is its first channel's, three times).
  void ExpectPattern(const zuTextureTGA& source, int channels, const char* what, bool grey = false) {
    // A fatal assertion leaves this helper but not the calling test; here it keeps the loops below
    // from reading a null buffer.
    ASSERT_NE(source.GetData(), nullptr) << what;
    // Mismatches are counted and reported once, so a page with shifted rows gives one failure
    // instead of thousands.
    int wrong = 0;
    for (int64_t y = 0; y < source.GetPageHeight(); y++) {
      for (int64_t x = 0; x < source.GetPageWidth(); x++) {
        for (int c = 0; c < channels; c++) {
          // The buffer is indexed by page position with the page's own width as its stride, while
          // the expected value uses the position in the whole picture. For a page starting at
          // 2090, 4 the first pixel is compared with PatternValue(2090, 4, 0), which is 14682 &
          // 0xff = 90.
          const uint8_t got = source.GetData()[(y * source.GetPageWidth() + x) * source.GetPageChannels() + c];
          const uint8_t want = PatternValue(static_cast<int>(source.GetPageX() + x),
                                            static_cast<int>(source.GetPageY() + y), grey ? 0 : c);
          wrong += got != want;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  }
};

}  // namespace

// The printed text is compared whole, including the uneven spacing around the brackets, so
// changing a message's wording or printing a second one fails here. After a refused header, paging
// must return false and leave no data.
TEST_F(TextureTGATest, HeaderChecksPrintTheirMessages) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"pics/colormapped.tga", " ERROR (pics/colormapped.tga): Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n"},
      {"pics/mapType.tga", " ERROR( pics/mapType.tga ): colormaps not supported\n"},
      {"pics/rgb16.tga", " ERROR( pics/rgb16.tga ): Only 32 or 24 bit images supported (no colormaps)\n"},
      {"pics/grey16.tga", " ERROR( pics/grey16.tga ): illegal pixel_size '16'\n"},
      {"pics/short.tga", " ERROR( pics/short.tga ): incomplete file\n"},
      {"pics/headerOnly.tga", " ERROR( pics/headerOnly.tga ): incomplete file\n"},
  };
  for (const auto& c : cases) {
    // Clearing for each case leaves just this file's output to compare.
    recording->Clear();
    std::unique_ptr<zuTextureTGA> source = Source(c.name);
    EXPECT_EQ(recording->printed, c.message);
    EXPECT_FALSE(source->PageInRect(0, 0, 4, 4, 0, 0)) << c.name;
    EXPECT_EQ(source->GetData(), nullptr);
  }
  recording->Clear();
  std::unique_ptr<zuTextureTGA> missing = Source("pics/none.tga");
  // A file that can't be opened is reported as a warning, not as printed text, and leaves the
  // width at 0.
  EXPECT_NE(recording->TakeWarnings().find("zuTextureTGA::Open : Failed to open 'pics/none.tga'"), std::string::npos);
  EXPECT_EQ(missing->GetWidth(), 0);

  // Type 10 is among the types the header message lists as supported, yet its pixels can't be
  // paged. The refusal is a warning, collected after the paging attempt.
  std::unique_ptr<zuTextureTGA> rle = Source("pics/rle.tga");
  EXPECT_FALSE(rle->PageInRect(0, 0, 4, 4, 0, 0));
  EXPECT_EQ(rle->GetData(), nullptr);
  EXPECT_NE(recording->TakeWarnings().find("RLE-encoded TGA files are not supported"), std::string::npos);
}

// Both row orders must give the same page. These files also carry a 3-byte id after the header;
// reading pixels from byte 18 instead of 21 would shift everything by one 24-bit pixel.
TEST_F(TextureTGATest, PagesComeOutTopRowFirstWithThreeOrFourChannels) {
  std::unique_ptr<zuTextureTGA> top = Source("pics/top.tga"), bottom = Source("pics/bottom.tga");
  ASSERT_TRUE(top->PageInRect(0, 0, 16, 8, 0, 0));
  ASSERT_TRUE(bottom->PageInRect(0, 0, 16, 8, 0, 0));
  EXPECT_EQ(top->GetPageChannels(), 3);
  ExpectPattern(*top, 3, "top-left");
  ExpectPattern(*bottom, 3, "bottom-left");

  std::unique_ptr<zuTextureTGA> grey = Source("pics/grey.tga");
  ASSERT_TRUE(grey->PageInRect(0, 0, 5, 3, 0, 0));
  EXPECT_EQ(grey->GetNumChannels(), 1);
  EXPECT_EQ(grey->GetPageChannels(), 3);
  for (int i = 0; i < 5 * 3; i++) {
    // The index walks the 5 x 3 page row by row: i = 7 is column 2, row 1, with the value 2 * 7 +
    // 13 = 27 in all three channels.
    const uint8_t g = PatternValue(i % 5, i / 5, 0);
    EXPECT_EQ(grey->GetData()[i * 3 + 0], g);
    EXPECT_EQ(grey->GetData()[i * 3 + 1], g);
    EXPECT_EQ(grey->GetData()[i * 3 + 2], g);
  }

  std::unique_ptr<zuTextureTGA> alpha = Source("pics/alpha.tga");
  ASSERT_TRUE(alpha->PageInRect(0, 0, 4, 4, 0, 0));
  EXPECT_EQ(alpha->GetPageChannels(), 4);
  ExpectPattern(*alpha, 4, "32-bit");
  // Paging leaves the picture's texture bound, so the width read back from GL is that of the last
  // page made.
  EXPECT_EQ(Bound(GL_TEXTURE_WIDTH), 4);
}

TEST_F(TextureTGATest, ASmallPictureIsPagedWholeOnceForAnyRectangle) {
  std::unique_ptr<zuTextureTGA> source = Source("pics/big512.tga");
  ASSERT_TRUE(source->PageInRect(10, 20, 30, 40, 0, 0));
  EXPECT_TRUE(source->IsWholeImage());
  EXPECT_EQ(source->GetPageWidth(), 512);
  // The count covers pixel bytes and leaves out the header and id: 512 * 512 * 3 = 786432.
  EXPECT_EQ(source->BytesRead(), 512u * 512u * 3u);
  ExpectPattern(*source, 3, "whole");
  ASSERT_TRUE(source->PageInRect(100, 100, 5, 5, 0, 0));
  EXPECT_EQ(source->BytesRead(), 512u * 512u * 3u);  // bound again without reading
  EXPECT_EQ(Bound(GL_TEXTURE_WIDTH), 512);
}

TEST_F(TextureTGATest, LargePicturesPageClippedWindowsAndRefuseOversizedPages) {
  std::unique_ptr<zuTextureTGA> wide = Source("pics/wide.tga");  // 2100 wide: past the maximum 2048
  // The rectangle runs past both edges of the 2100 x 6 picture. From column 2090 there are 10
  // columns left and from row 4 there are 2 rows, giving 10 * 2 * 3 = 60 bytes. The file is stored
  // bottom row first, so picture row 4 is the second row in the file.
  ASSERT_TRUE(wide->PageInRect(2090, 4, 100, 10, 0, 0));
  EXPECT_FALSE(wide->IsWholeImage());
  EXPECT_EQ(wide->GetPageX(), 2090);
  EXPECT_EQ(wide->GetPageWidth(), 10);  // clipped at the right edge
  EXPECT_EQ(wide->GetPageHeight(), 2);  // and at the bottom
  ExpectPattern(*wide, 3, "clipped");
  EXPECT_EQ(wide->BytesRead(), 10u * 2u * 3u);  // only the window's bytes

  recording->Clear();
  EXPECT_FALSE(wide->PageInRect(0, 0, 2100, 6, 0, 0));
  EXPECT_NE(recording->TakeWarnings().find("larger than the maximum image size 2048"), std::string::npos);
  EXPECT_FALSE(wide->PageInRect(3000, 0, 10, 10, 0, 0));
  EXPECT_NE(recording->TakeWarnings().find("lies outside"), std::string::npos);

  // A window wider than the picture is the whole width (and so refused here), never a hang.
  const float tooWide[4] = {-0.5f, 0.0f, 1.5f, 1.0f};
  EXPECT_FALSE(wide->PageInWindow(tooWide, 0, 0));
  recording->Clear();
  // A window shifted by whole units finds the same pixels.
  const float shifted[4] = {-0.75f, 2.0f, -0.625f, 2.5f};  // 0.25 .. 0.375 of 2100, 0 .. 0.5 of 6
  // The window holds left, top, right and bottom as fractions of the picture. Taking whole units
  // off gives 0.25 * 2100 = 525 for the left edge and 0.375 * 2100 = 787.5 for the right; the half
  // pixel is dropped, which leaves a width of 262.
  ASSERT_TRUE(wide->PageInWindow(shifted, 0, 0));
  EXPECT_EQ(wide->GetPageX(), 525);
  EXPECT_EQ(wide->GetPageWidth(), 262);
  EXPECT_EQ(wide->GetPageY(), 0);
  EXPECT_EQ(wide->GetPageHeight(), 3);
  ExpectPattern(*wide, 3, "window");
}

TEST_F(TextureTGATest, WindowsOfEveryPixelSizeAndRowOrderReadTheRightPixels) {
  // Pictures past the maximum image size in one direction, so that every page is a window: row
  // spans of wide pictures (read into their page rows, or through the load buffer for grey) and
  // runs of whole rows of tall ones (straight into the page only in the file's row order). The
  // widths cross the vector steps of the conversion and end inside one.
  const struct {
    const char* name;
    int channels;
    bool grey;
  } pictures[] = {{"pics/wideTop24.tga", 3, false},   {"pics/wide.tga", 3, false},
                  {"pics/wideTop32.tga", 4, false},   {"pics/wideBottom32.tga", 4, false},
                  {"pics/wideGrey.tga", 3, true},     {"pics/tallTop24.tga", 3, false},
                  {"pics/tallBottom24.tga", 3, false}, {"pics/tallBottom32.tga", 4, false}};
  const struct {
    int x, y, w, h;
  } rects[] = {{0, 0, 1, 2}, {3, 1, 16, 4}, {5, 0, 17, 5}, {1, 2, 33, 3}, {2083, 0, 17, 5}, {700, 1, 262, 4}};
  for (const auto& picture : pictures) {
    std::unique_ptr<zuTextureTGA> source = Source(picture.name);
    const bool tall = source->GetHeight() > source->GetWidth();
    // This is the file's pixel size, not the page's: a grey picture is read at 1 byte per pixel
    // although its page has 3 channels.
    const int bytesPerPixel = source->GetNumChannels();
    uint64_t expectedBytes = 0;
    for (const auto& rect : rects) {
      // A tall picture's window is its whole width over rows far down it.
      const int x = tall ? 0 : rect.x, y = tall ? 1000 + rect.x % 1000 : rect.y;
      const int w = tall ? 7 : rect.w, h = tall ? rect.w : rect.h;
      const std::string what = std::string(picture.name) + " at " + std::to_string(x) + ", " + std::to_string(y) +
                               " " + std::to_string(w) + " x " + std::to_string(h);
      // Dropping the page makes each rectangle read from the file again. The byte counter carries
      // on through this, which is why expectedBytes is summed over the rectangles and not reset.
      source->FreeData();
      ASSERT_TRUE(source->PageInRect(x, y, w, h, 0, 0)) << what;
      EXPECT_FALSE(source->IsWholeImage());
      ASSERT_EQ(source->GetPageWidth(), w) << what;
      ASSERT_EQ(source->GetPageHeight(), h) << what;
      EXPECT_EQ(source->GetPageChannels(), picture.channels) << what;
      ExpectPattern(*source, picture.channels, what.c_str(), picture.grey);
      expectedBytes += static_cast<uint64_t>(w) * h * bytesPerPixel;
      EXPECT_EQ(source->BytesRead(), expectedBytes) << what;
    }
  }
}

TEST(TGAPixelConversion, TheVectorPathMatchesThePlainLoopsInPlaceAndApart) {
  // Every row length up to a few vector steps, each layout a page is made in; for equal pixel sizes
  // also converted in place. The byte after the row stays as it was.
  const struct {
    int bytesPerPixel, channels;
  } layouts[] = {{3, 3}, {4, 4}, {1, 3}, {3, 4}, {4, 3}};
  for (const auto& layout : layouts) {
    for (int count = 0; count <= 70; count++) {
      std::vector<uint8_t> in(static_cast<size_t>(count * layout.bytesPerPixel));
      // As 37 is odd, any 256 successive bytes are all different, so a byte taken from a
      // neighbouring pixel or channel can't pass by chance. Adding count changes the data from one
      // length to the next.
      for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<uint8_t>(i * 37 + count);
      std::vector<uint8_t> want(static_cast<size_t>(count * layout.channels) + 1, 0xA5);
      for (int i = 0; i < count; i++) {
        const uint8_t* p = &in[static_cast<size_t>(i * layout.bytesPerPixel)];
        uint8_t* q = &want[static_cast<size_t>(i * layout.channels)];
        const bool grey = layout.bytesPerPixel == 1;
        // Files store blue first and pages red first, so bytes 0 and 2 change places. Grey is
        // repeated three times, and a fourth channel the input lacks becomes 255.
        q[0] = grey ? p[0] : p[2];
        q[1] = grey ? p[0] : p[1];
        q[2] = grey ? p[0] : p[0];
        if (layout.channels == 4) q[3] = layout.bytesPerPixel == 4 ? p[3] : 255;
      }
      for (int widest : {PIXELS_PLAIN, PIXELS_SSSE3}) {
        std::vector<uint8_t> out(want.size(), 0xA5);
        ConvertPixels(in.data(), layout.bytesPerPixel, out.data(), layout.channels, count, widest);
        EXPECT_EQ(out, want) << layout.bytesPerPixel << " to " << layout.channels << ", " << count << " pixels, path "
                             << widest;
        // With unequal sizes the rows would overlap badly: going from 3 to 4 bytes, writing the
        // first pixel would cover the first byte of the second before it is read.
        if (layout.bytesPerPixel == layout.channels) {
          std::vector<uint8_t> same(in);
          same.push_back(0xA5);
          ConvertPixels(same.data(), layout.bytesPerPixel, same.data(), layout.channels, count, widest);
          EXPECT_EQ(same, want) << "in place, " << layout.bytesPerPixel << " bytes, " << count << " pixels, path "
                                << widest;
        }
      }
    }
  }
}

// Equal properties lead to one shared source, and each CreateImageSource call hands out a
// reference that needs its own Release. After the second one, neither the source nor its texture
// may remain registered.
TEST_F(TextureTGATest, APictureOfAPackIsReadThroughTheFileSystem) {
  ASSERT_TRUE(kyLib::fileSystem->FileIsInPAK("pics/top.tga"));
  zuTextureTGA_Properties properties;
  properties.RunPostCreate();
  properties.fileName.Set("pics/top.tga");
  zuImageSource* source = properties.CreateImageSource();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetWidth(), 16);
  // The same properties share the source.
  zuImageSource* again = properties.CreateImageSource();
  EXPECT_EQ(again, source);
  EXPECT_EQ(source->GetRefCount(), 2);
  ASSERT_TRUE(source->PageInRect(0, 0, 16, 8, 0, 0));
  ExpectPattern(*static_cast<zuTextureTGA*>(source), 3, "pack");
  again->Release();
  source->Release();
  EXPECT_EQ(zuImageSourceManager::GetInstance().NumInstances("zuTextureTGA_Properties"), 0);
  EXPECT_EQ(zuImageManager::GetInstance().NumTextureEntries(), 0);
}

TEST_F(TextureTGATest, ANewerFileIsReadAgainAndItsTexturesDropped) {
  // A file outside the pack is used because its contents and its time can be changed while the
  // source is open.
  dir.Write("save/base/pics/loose.tga", Picture(8, 8, 24, true));
  std::unique_ptr<zuTextureTGA> source = Source("pics/loose.tga");
  ASSERT_TRUE(source->PageInRect(0, 0, 8, 8, 0, 0));
  ASSERT_TRUE(source->PageInRect(0, 0, 8, 8, 0, 0));
  // Two requests, one read: 8 * 8 * 3 = 192 bytes.
  EXPECT_EQ(source->BytesRead(), 192u);
  EXPECT_EQ(zuImageManager::GetInstance().NumTextureEntries(), 1);

  dir.Write("save/base/pics/loose.tga", Picture(8, 8, 24, true, [](int x, int y, int c) {
              return static_cast<uint8_t>(255 - PatternValue(x, y, c));
            }));
  struct stat st;
  ASSERT_EQ(stat(dir.Path("save/base/pics/loose.tga").c_str(), &st), 0);
  // The two writes can fall within the same second and the size is unchanged, so the modification
  // time is moved on by 100 seconds to make the file count as newer.
  utimbuf times = {st.st_atime + 100, st.st_mtime + 100};
  ASSERT_EQ(utime(dir.Path("save/base/pics/loose.tga").c_str(), &times), 0);

  // Calling Prepare again is what notices the newer file. It drops the texture and the data at
  // once, and the next page request reads the pixels, bringing the running count to 2 * 192 = 384.
  source->Prepare();
  EXPECT_EQ(zuImageManager::GetInstance().NumTextureEntries(), 0);
  EXPECT_EQ(source->GetData(), nullptr);
  ASSERT_TRUE(source->PageInRect(0, 0, 8, 8, 0, 0));
  EXPECT_EQ(source->BytesRead(), 384u);
  EXPECT_EQ(source->GetData()[0], 255 - PatternValue(0, 0, 0));
}

TEST_F(TextureTGATest, WindowsNearTheEndOfAPicturePast4GBReadTheRightPixels) {
  // 40000 × 36000 × 3 bytes: a sparse file with pixels written only where the windows are.
  const int width = 40000, height = 36000;
  const std::string path = dir.Path("save/base/pics/huge.tga");
  dir.Write("save/base/pics/huge.tga", Header(width, height, 24, 2, true));
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const int64_t pixelStart = 18;
  // Extending the file without writing leaves holes that read as zeros. The size, 4,320,000,000
  // pixel bytes, doesn't fit in 32 bits, hence the cast before the multiplication.
  ASSERT_EQ(ftruncate(fd, pixelStart + static_cast<int64_t>(width) * height * 3), 0);
  const int x0 = 39900, y0 = 35950, w = 64, h = 40;
  for (int y = y0; y < y0 + h; y++) {
    std::string row;
    for (int x = x0; x < x0 + w; x++) {
      row += static_cast<char>(PatternValue(x, y, 2));
      row += static_cast<char>(PatternValue(x, y, 1));
      row += static_cast<char>(PatternValue(x, y, 0));
    }
    // The header has no id, so pixels start at byte 18, and with the top row first row y begins y
    // * width pixels later. The first offset is 4,314,119,718; cut to 32 bits it would be
    // 19,152,422, which lies in a hole and would fail the pattern.
    const int64_t offset = pixelStart + (static_cast<int64_t>(y) * width + x0) * 3;
    ASSERT_EQ(pwrite(fd, row.data(), row.size(), offset), static_cast<ssize_t>(row.size()));
  }
  close(fd);

  std::unique_ptr<zuTextureTGA> source = Source("pics/huge.tga");
  ASSERT_EQ(source->GetWidth(), width);
  ASSERT_TRUE(source->PageInRect(x0, y0, w, h, 0, 0));
  ExpectPattern(*source, 3, "rect past 4 GB");
  // The window lies inside the written block, with at least 8 columns and 4 rows to spare on each
  // side, so rounding the fractions can't reach unwritten pixels. It spans about 32 columns; the
  // width check allows for an edge that rounds to a neighbouring pixel.
  const float window[4] = {static_cast<float>(x0 + 8) / width, static_cast<float>(y0 + 4) / height,
                           static_cast<float>(x0 + 40) / width, static_cast<float>(y0 + 36) / height};
  ASSERT_TRUE(source->PageInWindow(window, 0, 0));
  EXPECT_GT(source->GetPageWidth(), 30);
  ExpectPattern(*source, 3, "window past 4 GB");
  unlink(path.c_str());
}

TEST_F(TextureTGATest, ADynamicTextureServesItsOwnBufferWhole) {
  zuDynamicTexture_Properties properties;
  properties.RunPostCreate();
  zuImageSource* source = properties.CreateImageSource();
  ASSERT_NE(source, nullptr);
  zuDynamicTexture* dynamic = static_cast<zuDynamicTexture*>(source);
  // Until a picture is set there is nothing to page, and the request fails without leaving data.
  EXPECT_FALSE(dynamic->PageInRect(0, 0, 2, 2, 0, 0));
  EXPECT_EQ(dynamic->GetData(), nullptr);

  uint8_t* pixels = new uint8_t[4 * 2 * 4];
  for (int i = 0; i < 32; i++) pixels[i] = static_cast<uint8_t>(i);
  // The source takes over the array, 4 x 2 pixels of 4 channels, and frees it, so the test must
  // not delete it.
  dynamic->SetPicture(pixels, 4, 2, 4);
  ASSERT_TRUE(dynamic->PageInRect(1, 1, 1, 1, 0, 0));
  EXPECT_EQ(dynamic->GetData(), pixels);  // the buffer itself, no copy
  EXPECT_EQ(dynamic->GetPageWidth(), 4);
  EXPECT_TRUE(dynamic->IsWholeImage());
  EXPECT_EQ(Bound(GL_TEXTURE_WIDTH), 4);
  // The buffer belongs to the source, so it isn't entered among the image manager's data, though
  // its texture is.
  EXPECT_EQ(zuImageManager::GetInstance().NumDataEntries(), 0);

  // A clone starts without pixels; sharing the pointer would have both objects freeing one array.
  // Its failed page request adds no texture, so the single entry counted below is the original's.
  std::unique_ptr<zuDynamicTexture> clone(static_cast<zuDynamicTexture*>(dynamic->Clone()));
  EXPECT_EQ(clone->GetPixels(), nullptr);
  EXPECT_FALSE(clone->PageInRect(0, 0, 1, 1, 0, 0));

  EXPECT_EQ(zuImageManager::GetInstance().NumTextureEntries(), 1);
  source->Release();  // the last reference: its textures and pixels go (the leak check sees the pixels)
  EXPECT_EQ(zuImageManager::GetInstance().NumTextureEntries(), 0);
}

// The image cache: the shared load buffer, paged data under its limit with best-fit reuse, source
// textures keyed by their page and uploaded once, slots, formats and the limits' arithmetic.
#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/surfacetree/SurfaceTreeGL.h"
#include "tools/surfacetree/ImageManager.h"
#include "tools/surfacetree/ImageSource.h"

using namespace zuSurfaceTree;

namespace {

// A source whose page the test sets; its data comes from the cache.
class kyTestSource : public zuImageSource {
public:
  kyTestSource(int w = 4, int h = 4, int c = 3) { Page(w, h, c); }
  void Page(int w, int h, int c, int x = 0) {
    SetPage(x, 0, w, h, false);
    pageChannels = c;
  }
  void Fill() {
    data = zuImageManager::GetInstance().AllocImageData(this, PageBytes());
    for (size_t i = 0; i < PageBytes(); i++) {
      data[i] = static_cast<uint8_t>(i * 37);
    }
  }
};

int uploads = 0;
void (*realSubImage)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const GLvoid*) = nullptr;
void CountingSubImage(GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum ty, const GLvoid* p) {
  uploads++;
  realSubImage(t, l, x, y, w, h, f, ty, p);
}

class ImageCacheTest : public SurfaceTreeGLTest {
protected:
  void SetUp() override {
    StartGL({{"pics/unused.txt", "unused"}});
    realSubImage = qgl.gl.glTexSubImage2D;
    qgl.gl.glTexSubImage2D = CountingSubImage;
    uploads = 0;
  }
  void TearDown() override {
    qgl.gl.glTexSubImage2D = realSubImage;
    SurfaceTreeGLTest::TearDown();
  }
  zuImageManager& cache = zuImageManager::GetInstance();
};

}  // namespace

TEST_F(ImageCacheTest, LoadBufferIsSharedUpTo16MBAndOwnAboveIt) {
  uint8_t* shared = cache.GetLoadBuffer(LOAD_BUFFER_SIZE);
  EXPECT_EQ(cache.GetLoadBuffer(100), shared);
  cache.FreeLoadBuffer(LOAD_BUFFER_SIZE, shared);
  EXPECT_EQ(cache.GetLoadBuffer(LOAD_BUFFER_SIZE), shared);  // not freed
  uint8_t* own = cache.GetLoadBuffer(LOAD_BUFFER_SIZE + 1);
  EXPECT_NE(own, shared);
  own[LOAD_BUFFER_SIZE] = 1;
  cache.FreeLoadBuffer(LOAD_BUFFER_SIZE + 1, own);  // freed, or the leak check reports it
}

TEST_F(ImageCacheTest, PagedDataStaysUnderItsLimitAndReusesBuffersByBestFit) {
  st_imageCacheSize.SetInteger(1);
  kyTestSource first(600, 1024, 1), second(600, 1024, 1);  // 600 KB each
  first.Fill();
  ASSERT_NE(first.GetData(), nullptr);
  second.Fill();
  EXPECT_EQ(first.GetData(), nullptr);  // thrown out before the second was allocated
  EXPECT_NE(second.GetData(), nullptr);
  EXPECT_EQ(cache.NumDataEntries(), 1);
  EXPECT_EQ(cache.GetDataBytes(), 600u * 1024u);

  st_imageCacheSize.SetInteger(512);
  kyTestSource a(1000, 1, 1), b(800, 1, 1), c(2000, 1, 1), d(1000, 1, 1);
  a.Fill();
  uint8_t* freed = a.GetData();
  a.FreeData();
  b.Fill();
  EXPECT_EQ(b.GetData(), freed);  // smaller: the freed buffer
  b.FreeData();
  c.Fill();
  EXPECT_NE(c.GetData(), freed);  // larger: a new one
  d.Fill();
  EXPECT_EQ(d.GetData(), freed);  // the same size

  // The oldest data goes first, and a touch makes data the newest.
  kyTestSource e(10, 1, 1);
  e.Fill();
  cache.TouchImageData(&c);
  const std::vector<const zuImageSource*> order = {&second, &d, &e, &c};
  EXPECT_EQ(cache.DataOrder(), order);
}

TEST_F(ImageCacheTest, LimitsAreMegabytesCappedAt2048In64Bits) {
  const struct {
    int value;
    uint64_t bytes;
  } cases[] = {{512, 512ull << 20}, {5000, 2048ull << 20}, {4096, 2048ull << 20}, {-1, 2048ull << 20}, {0, 0}};
  for (const auto& c : cases) {
    st_imageCacheSize.SetInteger(c.value);
    st_imageCacheVidMemSize.SetInteger(c.value);
    EXPECT_EQ(zuImageManager::DataLimit(), c.bytes) << c.value;
    EXPECT_EQ(zuImageManager::TextureLimit(), c.bytes) << c.value;
  }
  st_imageCacheSize.SetInteger(512);
  st_imageCacheVidMemSize.SetInteger(256);
}

TEST_F(ImageCacheTest, APageIsUploadedOnceAndKeyedByRepeatAndTag) {
  kyTestSource source(4, 4, 3);
  source.Fill();
  cache.BindSourceTexture(&source, 0, 0);
  cache.BindSourceTexture(&source, 0, 0);
  EXPECT_EQ(uploads, 1);
  EXPECT_EQ(cache.NumTextureEntries(), 1);
  cache.BindSourceTexture(&source, 1, 0);
  cache.BindSourceTexture(&source, 0, 7);
  EXPECT_EQ(uploads, 3);
  EXPECT_EQ(cache.NumTextureEntries(), 3);
  // Another page of the same source is another entry.
  source.Page(4, 4, 3, 4);
  cache.BindSourceTexture(&source, 0, 0);
  EXPECT_EQ(cache.NumTextureEntries(), 4);

  // A source without data uploads nothing.
  kyTestSource empty(4, 4, 3);
  cache.BindSourceTexture(&empty, 0, 0);
  EXPECT_EQ(uploads, 4);

  // Purging drops the source's entries and its data.
  cache.PurgeSource(&source);
  EXPECT_EQ(cache.NumTextureEntries(), 1);
  EXPECT_EQ(cache.NumDataEntries(), 0);
}

TEST_F(ImageCacheTest, AThrownOutEntryLeavesItsSlotToTheNextOne) {
  st_imageCacheVidMemSize.SetInteger(1);
  std::vector<std::unique_ptr<kyTestSource>> sources;
  for (int i = 0; i < 3; i++) {
    sources.emplace_back(new kyTestSource(400, 256, 4));  // 400 KB a page
    sources.back()->Fill();
    cache.BindSourceTexture(sources.back().get(), 0, 0);
  }
  // The third page would pass 1 MB: the first entry went, and its slot 0 was taken again.
  EXPECT_EQ(cache.TextureSlots(), (std::vector<int>{1, 0}));
  sources.clear();
  st_imageCacheVidMemSize.SetInteger(256);
  EXPECT_EQ(cache.NumTextureEntries(), 0);
}

TEST_F(ImageCacheTest, UploadFormatsFollowTheChannelsAndTheCompressOption) {
  const struct {
    int channels;
    bool compress;
    GLint internalFormat;
  } cases[] = {
      {1, false, GL_LUMINANCE8},
      {3, false, GL_RGB8},
      {4, false, GL_RGBA8},
      {1, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
      {3, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
  };
  for (const auto& c : cases) {
    if (c.compress && !glConfig.hasTextureCompression) {
      continue;
    }
    library.compressTextures = c.compress;
    kyTestSource source(8, 8, c.channels);
    source.Fill();
    cache.BindSourceTexture(&source, 0, 0);
    EXPECT_EQ(Bound(GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat) << c.channels << " " << c.compress;
    EXPECT_EQ(Bound(GL_TEXTURE_WIDTH), 8);
  }
  library.compressTextures = false;
  EXPECT_EQ(qgl.gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

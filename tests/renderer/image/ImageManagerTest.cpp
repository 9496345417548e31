// The image manager on Mesa: one object for equivalent names, merged references, the built-in
// names, image keywords, level loads, precompressed files and their background reads.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "corelib/memory/Heap.h"
#include "corelib/parse/Parser.h"
#include "network/NetworkSystem.h"
#include "renderer/Image.h"
#include "tests/renderer/image/ImageFixtures.h"
#include "tests/renderer/image/ImageGLEnv.h"

using namespace kyImageFixtures;

namespace {

// Drives the image manager with in-memory files: a test adds TGA or DDS data to env.files, asks
// for images by name and checks the returned objects, the GL levels, the warnings and the number
// of reads. Precompressed data comes from DXT and is stored under the path PathOf derives from the
// image name, while Reads shows whether a request went back to the file. Background reads wait for
// RunDownloads, so a test decides when CompleteBackgroundImageLoads can find finished data.
int Reads(const kyImageTestFiles& files, const std::string& path) {
  int n = 0;
  for (const std::string& r : files.reads) {
    n += r == path;
  }
  return n;
}

// A DXT file of the given code, levels from size x size down, each block filled with its level.
std::string DXT(int size, int levels, const char* code, uint32_t pfFlags = 0, int blockBytes = 8) {
  std::string data;
  for (int l = 0, s = size; l < levels; l++, s = s > 1 ? s / 2 : 1) {
    // Blocks cover 4 x 4 texels and the count is rounded up, so the smallest levels still take one
    // block. Five levels from 16 with 8-byte blocks need 128, 32, 8, 8 and 8 bytes, 184 in all.
    data += std::string(static_cast<size_t>((s + 3) / 4) * ((s + 3) / 4) * blockBytes, static_cast<char>(l + 1));
  }
  return DDS(size, size, levels, code, pfFlags, 0, data);
}

// The local buffer has to hold the whole generated path; returning a std::string copies it out
// before the buffer goes.
std::string PathOf(const char* name) {
  char path[256];
  kyImage::PrecompressedFileName(name, path);
  return path;
}

// Answers only the dedicated-server question; the level load test puts it into networkSystem for
// one empty load.
class FakeNetwork : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return true; }
};

}  // namespace

TEST_F(ImageGLTest, EquivalentNamesFindOneImage) {
  env.files.Add("textures/a.tga", TGA(Pattern(4, 4)));
  imageParms_t parms;
  kyImage* a = manager.ImageFromFile("textures/a.tga", parms);
  EXPECT_EQ(manager.ImageFromFile("textures/a", parms), a);
  // Case and backslashes do not count when names are compared.
  EXPECT_EQ(manager.ImageFromFile("TEXTURES\\A", parms), a);
  EXPECT_EQ(manager.ImageFromFile("textures/a.tga.tga", parms), a);  // every ".tga" goes
  // The extension is removed wherever it stands, so "textures.tga/a" also becomes "textures/a".
  EXPECT_EQ(manager.GetImage("textures.tga/a"), a);
  EXPECT_EQ(manager.GetImage("Textures/A.tga"), a);
  EXPECT_TRUE(a->IsLoaded());
  // Only ".tga" in lower case is removed: the capital extension names another image in the same bucket.
  kyImage* capital = manager.ImageFromFile("textures/a.TGA", parms);
  EXPECT_NE(capital, a);
  // Equal hashes mean that the hash alone cannot separate the two images; the name comparison has
  // to.
  EXPECT_EQ(kyStr::FileNameHash("textures/a.TGA", 1024), kyStr::FileNameHash("textures/a", 1024));
  // Only the first request and the capital extension created an image; the other spellings added
  // nothing.
  EXPECT_EQ(manager.images.Num(), 2);
  EXPECT_EQ(manager.GetImage("nothing/here"), nullptr);
}

// The filter is part of what identifies an image, but allowPicmip is not: requests that differ
// only there are merged into one object.
TEST_F(ImageGLTest, FiltersMakeSeparateImagesAndMixedPicmipReloadsOnce) {
  env.files.Add("textures/b.tga", TGA(Pattern(8, 8)));
  imageParms_t linear;
  linear.filter = TF_LINEAR;
  imageParms_t nearest;
  nearest.filter = TF_NEAREST;
  kyImage* first = manager.ImageFromFile("textures/b", linear);
  kyImage* second = manager.ImageFromFile("textures/b", nearest);
  EXPECT_NE(first, second);
  EXPECT_EQ(manager.ImageFromFile("textures/b", linear), first);

  // Counted after both filter variants exist, so the later comparisons see only reads caused by
  // the picmip change.
  const int before = Reads(env.files, "textures/b.tga");
  imageParms_t noPicmip = linear;
  noPicmip.allowPicmip = false;
  // A request that forbids picmip withdraws the permission on the shared image and reads the file
  // once more at full detail.
  EXPECT_EQ(manager.ImageFromFile("textures/b", noPicmip), first);
  EXPECT_FALSE(first->allowPicmip);
  EXPECT_EQ(Reads(env.files, "textures/b.tga"), before + 1);
  // The merge goes one way: a later request that allows picmip neither restores the permission nor
  // causes a read.
  EXPECT_EQ(manager.ImageFromFile("textures/b", linear), first);
  EXPECT_FALSE(first->allowPicmip);
  EXPECT_EQ(Reads(env.files, "textures/b.tga"), before + 1);
}

TEST_F(ImageGLTest, CubeConflictsAndLongNamesStopTheCaller) {
  std::vector<Picture> faces;
  for (const char* s : {"_px", "_nx", "_py", "_ny", "_pz", "_nz"}) {
    env.files.Add(std::string("env/sky") + s + ".tga", TGA(Pattern(4, 4)));
  }
  imageParms_t cube;
  // A native cube is assembled from the six files with the suffixes added above, requested by the
  // base name alone.
  cube.cubeFiles = CF_NATIVE;
  kyImage* sky = manager.ImageFromFile("env/sky", cube);
  EXPECT_EQ(sky->type, TT_CUBIC);
  // The default parameters ask for a plain image under a name already held by a cube, which is an
  // error and not a second image.
  EXPECT_THROW(manager.ImageFromFile("env/sky", imageParms_t()), kyException);
  ASSERT_EQ(kyTestEnv::common.errors.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.errors[0], "Image 'env/sky' has been referenced with conflicting cube map states");

  // Both sides of the length limit are tried: 255 characters are accepted, 256 are refused.
  const std::string longest(255, 'n');
  EXPECT_NE(manager.AllocImage(longest.c_str()), nullptr);
  const std::string tooLong(256, 'n');
  EXPECT_THROW(manager.AllocImage(tooLong.c_str()), kyException);
  // The cube conflict is still recorded in the list, so the newest entry is the one to compare.
  EXPECT_EQ(kyTestEnv::common.errors.back(), "kyImageManager::AllocImage: \"" + tooLong + "\" is too long");
}

TEST_F(ImageGLTest, BuiltInNamesIgnoreParametersAndGeneratorsAttachWithoutRunning) {
  manager.Init();
  imageParms_t odd;
  odd.filter = TF_NEAREST;
  // For a file image these settings would make a separate image or raise a conflict; a built-in
  // name returns its one object regardless.
  odd.cubeFiles = CF_CAMERA;
  EXPECT_EQ(manager.ImageFromFile("_white", odd), manager.whiteImage);
  EXPECT_EQ(manager.GetImage(""), manager.defaultImage);
  EXPECT_EQ(manager.GetImage("_default"), manager.defaultImage);

  env.files.Add("textures/plain.tga", TGA(Pattern(4, 4)));
  kyImage* plain = manager.ImageFromFile("textures/plain", imageParms_t());
  // Static storage lets the lambda count without a capture. The value survives a repeated run of
  // the test, hence the reset on the next line.
  static int calls = 0;
  calls = 0;
  kyImageGeneratorFunctorGlobal counting([](kyImage*) { calls++; });
  // The name already belongs to a loaded file image, so the generator is only stored on it and not
  // called.
  EXPECT_EQ(manager.ImageFromFunction("textures/plain", &counting), plain);
  EXPECT_EQ(plain->generator, &counting);
  EXPECT_EQ(calls, 0);
  // The functor is a local of this test and is gone before TearDown purges the images, so the
  // image must not keep its address.
  plain->generator = nullptr;

  kyImage* render = manager.currentRenderImage;
  EXPECT_EQ(manager.ImageFromParameters("_currentRender", 640, 480, GL_RGBA8, TT_2D, TF_LINEAR, TR_CLAMP), render);
  EXPECT_EQ(render->type, TT_RECT);  // another type alone changes nothing
}

TEST_F(ImageGLTest, ImageKeywordsSetTheParameters) {
  env.files.Add("textures/n.tga", TGA(Pattern(4, 4)));
  const char text[] = "bumpMap clamp_x nopicmip textures/n\nnext";
  // The length leaves out the terminating null. Path names are enabled so that "textures/n" is
  // read as one token.
  kyParser parser(text, static_cast<int>(sizeof(text) - 1), "test", LEXER_PATH_NAMES);
  imageParms_t parms;
  kyImage* image = R_ParseImageParameters(parser, &parms);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetName(), std::string("textures/n"));
  EXPECT_EQ(image->depth, TD_BUMP);
  EXPECT_EQ(image->repeat, TR_CLAMP_Y);  // "clamp_x" names the clamp-y mode
  EXPECT_FALSE(image->allowPicmip);
  kyToken next;
  ASSERT_TRUE(parser.ReadToken(&next));
  // Parsing an image stops at the end of its line, leaving the following token for the caller.
  EXPECT_EQ(next, "next");

  const char missing[] = "diffuseMap textures/none";
  kyParser second(missing, static_cast<int>(sizeof(missing) - 1), "test", LEXER_PATH_NAMES);
  kyImage* defaulted = R_ParseImageParameters(second, &parms);
  // A missing file still yields an image object, marked as defaulted and reported by a warning, in
  // place of a null pointer.
  ASSERT_NE(defaulted, nullptr);
  EXPECT_TRUE(defaulted->defaulted);
  EXPECT_EQ(env.Warnings().back(), "Failed to load image program: 'textures/none'");
}

TEST_F(ImageGLTest, LevelLoadsPurgeKeepAndLoad) {
  for (const char* n : {"textures/a", "textures/b", "textures/c"}) {
    env.files.Add(std::string(n) + ".tga", TGA(Pattern(4, 4)));
  }
  imageParms_t parms;
  manager.BeginLevelLoad();
  kyImage* a = manager.ImageFromFile("textures/a", parms);
  kyImage* b = manager.ImageFromFile("textures/b", parms);
  EXPECT_FALSE(a->IsLoaded());  // references inside a level load only mark
  // Clearing here leaves only the summary of EndLevelLoad in the printed text.
  env.ClearPrinted();
  manager.EndLevelLoad();
  EXPECT_TRUE(a->IsLoaded());
  EXPECT_NE(env.Printed().find("    0 purged from previous\n    0 kept from previous\n    2 new loaded\n"),
            std::string::npos)
      << env.Printed();

  manager.BeginLevelLoad();
  // The second level names b and c but not a, which gives one image purged, one kept and one newly
  // loaded.
  manager.ImageFromFile("textures/b", parms);
  kyImage* c = manager.ImageFromFile("textures/c", parms);
  env.ClearPrinted();
  manager.EndLevelLoad();
  EXPECT_NE(env.Printed().find("    1 purged from previous\n    1 kept from previous\n    1 new loaded\n"),
            std::string::npos)
      << env.Printed();
  // Purging drops the texture, not the object, so the pointer from the first level can still be
  // asked.
  EXPECT_FALSE(a->IsLoaded());
  EXPECT_TRUE(b->IsLoaded());
  EXPECT_TRUE(c->IsLoaded());

  // With com_purgeAll every file image is purged at the start and loaded again at the end.
  env.Set("com_purgeAll", "1");
  manager.BeginLevelLoad();
  // Checked before b is referenced again, to show that the purge happens at the start of the load.
  EXPECT_FALSE(b->IsLoaded());
  manager.ImageFromFile("textures/b", parms);
  manager.EndLevelLoad();
  EXPECT_TRUE(b->IsLoaded());
  env.Set("com_purgeAll", "0");

  // A dedicated server neither purges nor prints.
  FakeNetwork dedicated;
  kyNetworkSystem* saved = networkSystem;
  networkSystem = &dedicated;
  // Nothing is referenced between begin and end, so an ordinary load would purge b; its staying
  // loaded shows that the dedicated path leaves images alone.
  manager.BeginLevelLoad();
  env.ClearPrinted();
  manager.EndLevelLoad();
  // Restored before the checks, since the global must not keep the address of a local object.
  networkSystem = saved;
  EXPECT_EQ(env.Printed(), "");
  EXPECT_TRUE(b->IsLoaded());
}

TEST_F(ImageGLTest, PrecompressedFilesUploadTheirLevels) {
  EXPECT_EQ(PathOf("textures/walls/brick_d").substr(0, 29), "generated/dds/textures/walls/");
  EXPECT_EQ(PathOf("textures/walls/brick_d").substr(PathOf("textures/walls/brick_d").size() - 7), "b22.dds");
  // A name that already ends in the DDS extension is used as it stands, with no generated
  // directory and with its case kept.
  EXPECT_EQ(PathOf("maps/ready.DDS"), "maps/ready.DDS");

  env.files.Add("textures/d.tga", TGA(Pattern(16, 16)));
  // Both a source and a precompressed file exist for this name, and the precompressed one is
  // preferred.
  env.files.Add(PathOf("textures/d"), DXT(16, 5, "DXT1"));
  kyImage* d = manager.ImageFromFile("textures/d", imageParms_t());
  EXPECT_TRUE(d->precompressedFile);
  EXPECT_EQ(d->internalFormat, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
  EXPECT_EQ(Level0(d, GL_TEXTURE_WIDTH), 16);

  // Under picmip the larger levels are skipped: the 8 x 8 level becomes GL level 0.
  env.Set("image_picMip", "-1");
  // No source file is added for this name, so the image can come only from the precompressed data.
  env.files.Add(PathOf("textures/e"), DXT(16, 5, "DXT1", 0x1));
  kyImage* e = manager.ImageFromFile("textures/e", imageParms_t());
  EXPECT_EQ(e->internalFormat, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);  // the alpha-pixels flag
  EXPECT_EQ(e->uploadWidth, 8);
  EXPECT_EQ(Level0(e, GL_TEXTURE_WIDTH), 8);
  GLint compressedSize = 0;
  glActiveTable.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &compressedSize);
  // An 8 x 8 level has four blocks of 8 bytes, 32 in all; the skipped 16 x 16 level would have
  // 128.
  EXPECT_EQ(compressedSize, 4 * 8);
  env.Set("image_picMip", "0");

  // Two-channel files become DXT5 on a driver without LATC.
  glConfig.hasLatcCompression = false;
  env.files.Add(PathOf("textures/f"), DXT(8, 4, "ATI2", 0, 16));
  EXPECT_EQ(manager.ImageFromFile("textures/f", imageParms_t())->internalFormat, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
  // The one-channel format has 8-byte blocks like DXT1, and the two-channel one above has 16-byte
  // blocks like DXT5, so level sizes stay the same after the change of format.
  env.files.Add(PathOf("textures/g"), DXT(8, 4, "ATI1", 0, 8));
  EXPECT_EQ(manager.ImageFromFile("textures/g", imageParms_t())->internalFormat, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
  EXPECT_TRUE(env.Warnings().empty());
}

TEST_F(ImageGLTest, LyingOrShortPrecompressedFilesGiveWayToTheSource) {
  struct Case {
    const char* name;
    std::string dds;
    const char* warning;
  };
  std::string past = DXT(16, 5, "DXT1");
  // The full file has 128 + 184 = 312 bytes. Without its last byte, the final 8-byte level ends
  // one past the data.
  past.resize(past.size() - 1);
  // A null warning marks the case where the file is too short to be considered and is passed over
  // silently.
  const Case cases[] = {
      {"textures/zero", DXT(16, 0, "DXT1") + std::string(128, 'x'), "kyImage::UploadDDS( textures/zero ): mip count below 1"},
      {"textures/past", past, "kyImage::UploadDDS( textures/past ): level past the end of the file"},
      {"textures/short", std::string(123, 'D'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the count of one below refers to this case alone.
    kyTestEnv::common.warnings.clear();
    // The source is 4 x 4 while the DDS files claim 16 x 16, so an upload width of 4 proves which
    // one was used.
    env.files.Add(std::string(c.name) + ".tga", TGA(Pattern(4, 4, true)));
    env.files.Add(PathOf(c.name), c.dds);
    kyImage* image = manager.ImageFromFile(c.name, imageParms_t());
    EXPECT_TRUE(image->IsLoaded());
    EXPECT_FALSE(image->precompressedFile);
    EXPECT_EQ(image->uploadWidth, 4);
    if (c.warning) {
      ASSERT_EQ(env.Warnings().size(), 1u);
      EXPECT_EQ(env.Warnings()[0], c.warning);
    } else {
      EXPECT_TRUE(env.Warnings().empty());
    }
  }
}

TEST_F(ImageGLTest, BackgroundLoadsShowASubstituteUntilTheirReadCompletes) {
  manager.Init();
  env.files.Add(PathOf("textures/late"), DXT(8, 4, "DXT1"));
  env.files.Add(PathOf("textures/later"), DXT(8, 4, "DXT5", 0, 16));
  imageParms_t partial;
  partial.partialLoad = true;
  partial.depth = TD_DIFFUSE;
  kyImage* late = manager.ImageFromFile("textures/late", partial);
  kyImage* later = manager.ImageFromFile("textures/later", partial);
  EXPECT_FALSE(late->IsLoaded());
  EXPECT_EQ(late->substitute, manager.blackImage);
  ASSERT_TRUE(manager.StartBackgroundImageLoad(late));
  ASSERT_TRUE(manager.StartBackgroundImageLoad(later));
  // Starting a load twice reports success but does not queue it again, which the count of two
  // confirms.
  EXPECT_TRUE(manager.StartBackgroundImageLoad(late));  // already running
  EXPECT_EQ(manager.numActiveBackgroundImageLoads, 2);
  manager.CompleteBackgroundImageLoads();  // nothing read yet
  EXPECT_FALSE(late->IsLoaded());
  // This only finishes the reads. The upload to GL is left to CompleteBackgroundImageLoads on the
  // test's own thread.
  env.files.RunDownloads();
  // A pass finishes what completed within the millisecond it began: with the test's clock standing
  // still, both reads finish in one pass.
  manager.CompleteBackgroundImageLoads();
  EXPECT_TRUE(late->IsLoaded());
  EXPECT_TRUE(later->IsLoaded());
  EXPECT_EQ(later->internalFormat, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
  EXPECT_EQ(manager.numActiveBackgroundImageLoads, 0);
  EXPECT_EQ(manager.backgroundImageLoads, nullptr);

  // A file that is not precompressed, and files of 123 and 124 bytes.
  EXPECT_FALSE(manager.StartBackgroundImageLoad(manager.whiteImage));
  EXPECT_EQ(env.Warnings().back(), "kyImageManager::StartBackgroundImageLoad: _white wasn't a precompressed file");
  kyImage* small = manager.AllocImage("textures/small");
  // Set by hand, because an image straight from AllocImage would not count as precompressed and
  // would be refused for that reason first.
  small->partialImage = true;
  env.files.Add(PathOf("textures/small"), std::string(123, 'x'));
  EXPECT_FALSE(manager.StartBackgroundImageLoad(small));
  EXPECT_EQ(env.Warnings().back(), "kyImageManager::StartBackgroundImageLoad: textures/small had a bad file length");
  // Replaces the 123-byte file: 124 bytes is the shortest length for which a load starts.
  env.files.Add(PathOf("textures/small"), std::string(124, 'x'));
  EXPECT_TRUE(manager.StartBackgroundImageLoad(small));
  small->PurgeImage();  // withdrawn before it ran: nothing left behind
  EXPECT_EQ(manager.numActiveBackgroundImageLoads, 0);
  EXPECT_EQ(env.files.Queued(), 0u);
}

TEST_F(ImageGLTest, PurgesDuringReadsLeakNothing) {
  manager.Init();
  env.files.withdraw = false;  // every queued read counts as running
  imageParms_t partial;
  partial.partialLoad = true;
  env.files.Add(PathOf("textures/run"), DXT(8, 4, "DXT1"));
  env.files.Add(PathOf("textures/flight"), DXT(8, 4, "DXT1"));
  kyImage* run = manager.ImageFromFile("textures/run", partial);
  ASSERT_TRUE(manager.StartBackgroundImageLoad(run));
  run->PurgeImage();  // the read runs on: the image stays pending without its mark
  EXPECT_FALSE(run->backgroundLoadInProgress);
  // The load still counts as active after the purge, since its read has not finished.
  EXPECT_EQ(manager.numActiveBackgroundImageLoads, 1);
  env.files.RunDownloads();
  manager.CompleteBackgroundImageLoads();  // dropped without an upload
  EXPECT_FALSE(run->IsLoaded());
  EXPECT_EQ(manager.numActiveBackgroundImageLoads, 0);

  // Shutdown waits for a read still in flight before the image goes.
  kyImage* flight = manager.ImageFromFile("textures/flight", partial);
  ASSERT_TRUE(manager.StartBackgroundImageLoad(flight));
  // The delay lets the purge and shutdown below begin while the read is outstanding. Another
  // thread has to finish it, because this one is held up waiting.
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    env.files.RunDownloads();
  });
  // TearDown calls this pair again, so both also have to work on a manager that is already empty.
  manager.PurgeAllImages();
  manager.Shutdown();
  // Joined before the thread object goes out of scope, as destroying a joinable std::thread ends
  // the program.
  reader.join();
  EXPECT_EQ(manager.images.Num(), 0);
}

TEST_F(ImageGLTest, PicmipPastEveryLevelUploadsTheSmallestAndCubeCopiesKeepTheSourceSize) {
  // A one-level file under a picmip that wants it halved: the level it has is uploaded.
  env.Set("image_picMip", "-1");
  env.files.Add(PathOf("textures/single"), DXT(16, 1, "DXT1"));
  // Halving would call for an 8 x 8 level that the file does not have, so the 16 x 16 level is
  // taken and no source is needed.
  kyImage* single = manager.ImageFromFile("textures/single", imageParms_t());
  EXPECT_TRUE(single->precompressedFile);
  EXPECT_EQ(single->uploadWidth, 16);
  EXPECT_EQ(Level0(single, GL_TEXTURE_WIDTH), 16);
  env.Set("image_picMip", "0");

  // Faces re-read at another size than the source was uploaded with are brought to the source's size.
  for (const char* s : {"_px", "_nx", "_py", "_ny", "_pz", "_nz"}) {
    env.files.Add(std::string("env/room") + s + ".tga", TGA(Pattern(4, 4)));
  }
  imageParms_t cube;
  cube.cubeFiles = CF_NATIVE;
  kyImage* source = manager.ImageFromFile("env/room", cube);
  // Fixes the size of the first upload before the face files are replaced by 8 x 8 ones under the
  // same names.
  ASSERT_EQ(source->uploadWidth, 4);
  for (const char* s : {"_px", "_nx", "_py", "_ny", "_pz", "_nz"}) {
    env.files.Add(std::string("env/room") + s + ".tga", TGA(Pattern(8, 8)));
  }
  kyImage* target = manager.AllocImage("roomCopy");
  target->type = TT_CUBIC;
  // The copy reads the faces again by the source's name and so meets the 8 x 8 files, yet has to
  // end at 4 x 4.
  target->CopyFromImage(source);
  EXPECT_EQ(target->uploadWidth, 4);
  target->BindDirect();
  GLint width = 0;
  // Level0 asks about GL_TEXTURE_2D, so a cube face has to be queried directly after binding.
  glActiveTable.glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 4);
  EXPECT_FALSE(source->IsLoaded());  // a copy purges its source
}

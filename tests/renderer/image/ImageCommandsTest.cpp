// Image copies and read-back on Mesa, the image console commands, the DDS build script run under
// python3 with stand-in compressors, and the artists' converters.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"
#include "renderer/Image.h"
#include "renderer/image/tools/ImageConverters.h"
#include "tests/renderer/image/ImageFixtures.h"
#include "tests/renderer/image/ImageGLEnv.h"
#include "tests/support/ScratchDir.h"

using namespace kyImageFixtures;

namespace {

// Sets `surface` in the constructor, which gtest runs before SetUp. The copy test uses a 1024 by
// 1024 viewport and draws 800 by 600 pixels into it.
class ImageCopyTest : public ImageGLTest {
protected:
  ImageCopyTest() { surface = 1024; }
};

// Looks at the real disk, not at env.files. Directories count as existing, and any failure of stat
// reads as "not there".
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

// A picture six times as high as wide is taken as six square faces stacked from top to bottom: 64
// by 384 gives a cube of 64 by 64 faces. A second upload of that shape must refill the same
// texture object rather than make a new one.
TEST_F(ImageGLTest, UploadScratchMakesACubeThenReplacesItsFaces) {
  const Picture first = Pattern(64, 384, true, 5);
  const Picture second = Pattern(64, 384, true, 9);
  kyImage* image = manager.AllocImage("scratchCube");
  image->UploadScratch(first.rgba.data(), 64, 384);
  EXPECT_EQ(image->type, TT_CUBIC);
  EXPECT_EQ(image->uploadWidth, 64);
  EXPECT_EQ(image->uploadHeight, 64);
  const unsigned name = image->texnum;
  image->UploadScratch(second.rgba.data(), 64, 384);
  EXPECT_EQ(image->texnum, name);
  std::vector<unsigned char> face(64 * 64 * 4);
  image->BindDirect();
  // POSITIVE_X + 2 is the +Y face, the third in the stack, so its pixels start 2 * 64 * 64 into
  // the source picture.
  glActiveTable.glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, face.data());
  // Checks every 97th pixel. As 97 is not a multiple of 64, the samples move across the columns: i
  // = 97 is column 33 of row 1.
  for (int i = 0; i < 64 * 64; i += 97) {
    EXPECT_EQ(face[i * 4], second.rgba[(2 * 64 * 64 + i) * 4]) << i;
    EXPECT_EQ(face[i * 4 + 3], 255);  // stored as RGB8
  }
  // Back to a plain picture of another size: a 2D texture again.
  image->UploadScratch(first.rgba.data(), 32, 16);
  EXPECT_EQ(image->type, TT_2D);
  EXPECT_EQ(Level0(image, GL_TEXTURE_WIDTH), 32);
}

// 800 by 600 is rounded up to powers of two, here 1024 by 1024. Column 800 repeats 799 and row 600
// repeats 599, so linear filtering at the picture's edge blends with the same colour and not with
// the black beyond.
TEST_F(ImageCopyTest, CopyFramebufferRoundsUpAndRepeatsTheLastColumnAndRow) {
  const Picture drawn = Pattern(800, 600, true, 3);
  glActiveTable.glViewport(0, 0, 1024, 1024);
  glActiveTable.glClearColor(0, 0, 0, 1);
  glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
  // With identity matrices, (-1, -1) is the lower left corner of the viewport, the corner from
  // which the copy below starts too.
  glActiveTable.glRasterPos2i(-1, -1);
  glActiveTable.glDrawPixels(800, 600, GL_RGBA, GL_UNSIGNED_BYTE, drawn.rgba.data());
  kyImage* image = manager.AllocImage("copied");
  // The type is set by hand because this image goes straight from AllocImage to the copy, with no
  // load in between.
  image->type = TT_2D;
  image->CopyFramebuffer(0, 0, 800, 600, false);
  EXPECT_EQ(image->uploadWidth, 1024);
  EXPECT_EQ(image->uploadHeight, 1024);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  image->Download(&pixels, &w, &h);
  ASSERT_NE(pixels, nullptr);
  ASSERT_EQ(w, 1024);
  auto at = [&](int x, int y) { return pixels + (static_cast<size_t>(y) * 1024 + x) * 4; };
  for (int y : {0, 300, 599}) {
    // Only three bytes are compared: red, green and blue have to match, alpha is left out.
    EXPECT_TRUE(std::equal(at(800, y), at(800, y) + 3, at(799, y))) << y;
    EXPECT_TRUE(std::equal(at(17, y), at(17, y) + 3, drawn.At(17, y))) << y;
  }
  for (int x : {0, 400, 799}) {
    EXPECT_TRUE(std::equal(at(x, 600), at(x, 600) + 3, at(x, 599))) << x;
  }
  EXPECT_EQ(at(900, 900)[0], 0);  // the rest of the texture is cleared
  // Download allocates the pixels and the caller has to release them, with Mem_Free.
  Mem_Free(pixels);
  // With keepLarger a smaller copy reuses the larger texture.
  image->CopyFramebuffer(0, 0, 640, 480, true);
  EXPECT_EQ(image->uploadWidth, 1024);
  image->CopyFramebuffer(0, 0, 640, 480, false);
  EXPECT_EQ(image->uploadWidth, 1024);
  // Only the height shows that the texture was made anew: 640 still rounds up to 1024, but 480
  // rounds up to 512.
  EXPECT_EQ(image->uploadHeight, 512);
}

// Whether a file is reloaded depends on the timestamp given as the last argument of Add. The
// picture is the same both times; only the step from 100 to 101 triggers the reload. Generated
// images such as _white are rebuilt even when no file has changed.
TEST_F(ImageGLTest, ReloadImagesReloadsOnlyWhatChanged) {
  manager.Init();
  env.files.Add("textures/r.tga", TGA(Pattern(4, 4)), 100);
  manager.ImageFromFile("textures/r", imageParms_t());
  env.ClearPrinted();
  env.Run("reloadImages");
  EXPECT_EQ(env.Printed().find("reloading textures/r."), std::string::npos);
  EXPECT_NE(env.Printed().find("regenerating _white."), std::string::npos);
  env.files.Add("textures/r.tga", TGA(Pattern(4, 4)), 101);
  env.ClearPrinted();
  env.Run("reloadImages");
  EXPECT_NE(env.Printed().find("reloading textures/r."), std::string::npos);
  env.ClearPrinted();
  env.Run("reloadImages everything");
  EXPECT_EQ(env.Printed(), "USAGE: reloadImages <all>\n");
  env.ClearPrinted();
  env.Run("listImages showOverSized");
  EXPECT_EQ(env.Printed(),
            "usage: listImages [ sorted | partial | unloaded | tagged | duplicated | touched | classify | showOverSized ]\n");
  env.ClearPrinted();
  env.Run("listImages sorted");
  EXPECT_NE(env.Printed().find("-------- "), std::string::npos);
  env.ClearPrinted();
  env.Run("listImages export ../outside.lst");
  // The path is refused before anything is written, so a warning is the only result.
  EXPECT_FALSE(env.files.Has("../outside.lst"));
  EXPECT_EQ(env.Warnings().back(), "listImages: '../outside.lst' is not a safe relative path");
}

// Face files are named prefix, side 1 to 6, then "0001.tga". With no files present the command
// stops at side 1 and does not go on to the other five.
TEST_F(ImageGLTest, CombineCubeImagesStopsAtTheFirstMissingFace) {
  manager.Init();
  env.ClearPrinted();
  env.Run("combineCubeImages shots/none");
  EXPECT_EQ(env.Printed(), "reading shots/none10001.tga\nnot found.\n");
  for (int side = 1; side <= 6; side++) {
    // Side 4 is 4 by 2, so all six files exist but one is not square, and no combined file may be
    // written.
    env.files.Add("shots/cam" + std::to_string(side) + "0001.tga", TGA(Pattern(4, side == 4 ? 2 : 4)));
  }
  env.Run("combineCubeImages shots/cam");
  EXPECT_FALSE(env.files.Has("shots/camCM0001.tga"));
  EXPECT_NE(env.Warnings().back().find("must be square and of one size"), std::string::npos);
  env.files.Add("shots/cam40001.tga", TGA(Pattern(4, 4)));
  env.Run("combineCubeImages shots/cam");
  ASSERT_TRUE(env.files.Has("shots/camCM0001.tga"));
  // An 18 byte TGA header, then six 4 by 4 faces stacked to 4 by 24 pixels of 4 bytes: 18 + 384 =
  // 402.
  EXPECT_EQ(env.files.Data("shots/camCM0001.tga").size(), 18u + 4 * 24 * 4);
}

TEST_F(ImageGLTest, BuildScriptRunsUnderPython3WithItsNamesAsLiterals) {
  kyScratchDir dir("imagebuild");
  dir.Write("bin/thecompressonator",
            "#!/usr/bin/env python3\nimport shutil, sys\nshutil.copyfile(sys.argv[4], sys.argv[5])\n");
  chmod(dir.Path("bin/thecompressonator").c_str(), 0755);
  // This one fails and writes nothing, so the outputs found below cannot have come from it.
  dir.Write("bin/nvdxt", "#!/bin/sh\nexit 1\n");
  chmod(dir.Path("bin/nvdxt").c_str(), 0755);
  dir.Write("textures/wall.tga", "wall");
  // The name holds a quote, a space and a command substitution. If the script passed it through a
  // shell, a file called "pwned" would appear, which is checked for below.
  dir.Write("textures/it's $(touch pwned).tga", "quoted");
  std::string log;  // what the script printed
  // FinishBuild puts the script into env.files, so it is copied to the scratch folder before
  // python3 can run it. Returns the exit code, or -1 if the shell did not exit normally.
  auto run = [&]() {
    manager.FinishBuild();
    EXPECT_TRUE(env.files.Has("makedds.py"));
    dir.Write("makedds.py", env.files.Data("makedds.py"));
    const std::string command = "cd '" + dir.root + "' && PATH='" + dir.Path("bin") +
                                "':\"$PATH\" python3 makedds.py > build.log 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(dir.Path("build.log"));
    log.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run(), 0) << log;  // empty lists

  manager.AddDDSConversion("textures/wall.tga", "generated/dds/textures/wall.dds", "DXT1", "-q 3");
  manager.AddDDSConversion("textures/it's $(touch pwned).tga", "generated/dds/textures/it's \"odd\".dds", "DXT5",
                           "-name 'two words'");
  manager.AddDDSConversion("textures/wall.tga", "GENERATED/dds/textures/wall.dds", "DXT5", "");  // same destination
  // Destinations are compared without regard to case: the third entry differs from the first only
  // in "GENERATED" and is dropped, which leaves two.
  EXPECT_EQ(manager.ddsDestinations.Num(), 2);
  EXPECT_EQ(run(), 0) << log;
  EXPECT_TRUE(Exists(dir.Path("generated/dds/textures/wall.dds")));
  EXPECT_TRUE(Exists(dir.Path("generated/dds/textures/it's \"odd\".dds")));
  EXPECT_FALSE(Exists(dir.Path("pwned")));
  EXPECT_FALSE(Exists(dir.Path("textures/pwned")));
  EXPECT_EQ(manager.ddsDestinations.Num(), 0);  // the lists are emptied

  // The path begins with the right folder name but climbs two levels, ending beside the scratch
  // folder. AddDDSConversion takes it; the script itself refuses it and exits with 1.
  manager.AddDDSConversion("textures/wall.tga", "generated/../../escaped.dds", "DXT1", "");
  EXPECT_EQ(run(), 1) << log;
  EXPECT_NE(log.find("Refusing to write outside the generated folder"), std::string::npos);
  EXPECT_FALSE(Exists(dir.root + "/../escaped.dds"));
}

TEST_F(ImageGLTest, ConvertersWriteCubeFacesSkyboxesAndNoise) {
  env.files.Add("sky/dome.tga", TGA(Pattern(16, 8)));
  // The argument says .jpg while the file present is .tga, so the converter replaces the extension
  // before reading.
  R_HalfSphereToCube_f(kyCmdArgs("halfSphereToCube sky/dome.jpg", false));
  for (const char* face : {"px", "nx", "py", "ny", "pz", "nz"}) {
    const std::string name = std::string("sky/dome_cube_") + face + ".tga";
    ASSERT_TRUE(env.files.Has(name)) << name;
    // The 16 by 8 half sphere gives faces of 8 by 8: 18 + 256 = 274 bytes.
    EXPECT_EQ(env.files.Data(name).size(), 18u + 8 * 8 * 4);
  }
  R_HalfSphereToCube_f(kyCmdArgs("halfSphereToCube ../dome.tga", false));
  EXPECT_EQ(env.Warnings().back(), "halfSphereToCube: '../dome.tga' is not a safe relative path");

  for (const char* s : {"_px", "_nx", "_py", "_ny", "_pz", "_nz"}) {
    env.files.Add(std::string("sky/box") + s + ".tga", TGA(Pattern(8, 8)));
  }
  R_CubeToSkybox_f(kyCmdArgs("cubeToSkybox sky/box", false));
  ASSERT_TRUE(env.files.Has("sky/box_top.tga"));
  ASSERT_TRUE(env.files.Has("sky/box_side.tga"));
  const std::string side = env.files.Data("sky/box_side.tga");
  EXPECT_EQ(side.size(), 18u + 32 * 4 * 4);
  // Bytes 12 and 14 of a TGA header are the low bytes of width and height. Both sizes are below
  // 256, so the low byte is enough.
  EXPECT_EQ(static_cast<unsigned char>(side[12]), 32);  // 4 x size wide
  EXPECT_EQ(static_cast<unsigned char>(side[14]), 4);   // size / 2 high

  env.files.Add("noise.txt", "name noise/soft");
  R_MakePerlin_f(kyCmdArgs("makePerlin noise.txt", false));
  ASSERT_TRUE(env.files.Has("noise/soft_00.tga"));
  // The text gives only a name, so the default size applies: 64 by 64 pixels of 4 bytes plus the
  // header make 16402.
  EXPECT_EQ(env.files.Data("noise/soft_00.tga").size(), 18u + 64 * 64 * 4);
  // "size" is the last word and has no value. The parse error must stop the command before it
  // writes any picture, though the name was already read.
  env.files.Add("broken.txt", "name noise/broken size");
  R_MakePerlin_f(kyCmdArgs("makePerlin broken.txt", false));
  EXPECT_FALSE(env.files.Has("noise/broken_00.tga"));
  EXPECT_EQ(env.Warnings().back(), "Expected argument for token size");
}

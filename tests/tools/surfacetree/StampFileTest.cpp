// Stamp files: the written text, what reads back, hostile and truncated files, saves that fail
// without losing the previous file, and the geometry of one stamp.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <memory>
#include <string>

#include "tests/tools/surfacetree/SurfaceTreeEnv.h"
#include "tests/tools/surfacetree/TGAFiles.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/VonoStamp.h"

using namespace zuSurfaceTree;

namespace {

const char* const materials =
    "stampMaterial rock {\n"
    "\tcover image zuTextureTGA_Properties { name \"textures/rock256.tga\" }\n"
    "\tdiffuse image zuTextureTGA_Properties { name \"textures/rock256.tga\" }\n"
    "}\n"
    "stampMaterial noDiffuse { cover image zuTextureTGA_Properties { name \"textures/rock256.tga\" } }\n"
    "stampMaterial unreadable { diffuse image zuTextureTGA_Properties { name \"textures/missing.tga\" } }\n"
    "stampMaterial sourceless { diffuse image zuTextureTGA_Properties { name \"<none>\" } }\n";

// A file system that only counts what it is asked.
class kyCountingFileSystem : public kyFileSystem {
public:
  // Every override counts the call and then fails as if the file did not exist. Only the three
  // calls overridden here are counted.
  kyFile* OpenFileReadDefault(const char*, bool, const char*, bool) override {
    calls++;
    return nullptr;
  }
  // The buffer may be null when a caller wants just the length; otherwise it is cleared, so no
  // caller is left with an unset pointer.
  int ReadFile(const char*, void** buffer, unsigned int*, bool) override {
    calls++;
    if (buffer) *buffer = nullptr;
    return -1;
  }
  bool FileExists(const char*) override {
    calls++;
    return false;
  }
  int calls = 0;
};

// Starts the library over a small set of files: the materials, two pictures, and stamp files that
// are each unusual in one way. The tests name these files by path, and what they save goes to the
// save folder.
class StampFileTest : public SurfaceTreeTest {
protected:
  void SetUp() override {
    StartLibrary({{"vonogen/stamps/test.stamp", materials},
                  {"textures/rock256.tga", kyTGAFiles::Picture(256, 4, 24, true)},
                  {"textures/vonogen/white.tga", kyTGAFiles::Picture(8, 8, 24, true)},
                  {"stamps/capitals.vonostamp",
                   "vonoStampFile version 1 {\n zuVonoStamp {\n  ORIGIN ( 5 6 )\n  Color ( 0.5 0.25 1 0 )\n"
                   "  ANGLE 30\n  Scale 2\n  MATERIAL \"rock\"\n  FLAGS 5\n  unknownKey\n }\n}\n"},
                  {"stamps/version2.vonostamp", "vonoStampFile version 2 {\n}\n"},
                  {"stamps/openOnly.vonostamp", "vonoStampFile version 1 {"},
                  {"stamps/foreign.vonostamp",
                   "vonoStampFile version 1 {\n zuControlPoint { position ( 1 2 3 ) nested { } }\n"
                   " zuVonoStamp { origin ( 1 2 ) material \"rock\" }\n}\n"},
                  {"stamps/noMaterial.vonostamp", "vonoStampFile version 1 {\n zuVonoStamp { origin ( 7 8 ) }\n}\n"},
                  {"stamps/truncated.vonostamp",
                   "vonoStampFile version 1 {\n zuVonoStamp { origin ( 1 2 ) material \"rock\" }\n zuVonoStamp { origin ( 3"},
                  {"stamps/unknownClass.vonostamp", "vonoStampFile version 1 {\n zuNoSuchClass { }\n}\n"}});
  }
  // The tests compare materials by pointer, so looking a name up twice has to give the same
  // declaration.
  const zuDeclStampMaterial* Material(const char* name) {
    return Find<zuDeclStampMaterial>(library.GetStampMaterialType(), name);
  }
  // The caller owns the stamp and either appends it to a stamp file or wraps it in a unique_ptr. A
  // null material name gives a stamp without a material, which a stamp file refuses to save.
  zuVonoStamp* NewStamp(const char* material, kyVec2 origin = kyVec2(512.0f, 512.0f), float angle = 0.0f,
                        float scale = 1.0f) {
    zuVonoStamp* stamp = static_cast<zuVonoStamp*>(zuUtility::CreateClassByName("zuVonoStamp"));
    stamp->origin = origin;
    stamp->angle = angle;
    stamp->scale = scale;
    stamp->material = material ? Material(material) : nullptr;
    return stamp;
  }
  std::string Saved(const char* name) { return SavedFile(name); }
};

}  // namespace

TEST_F(StampFileTest, WritesTheTenLineFormAndReadsItBackEqual) {
  {
    // The constructor tries to load at once, so a new file starts out as not completely loaded.
    // The inner scope destroys this object before the text is read back, so the second object has
    // only the saved file to go by.
    zuVonoStampFile file("stamps/written.vonostamp");
    EXPECT_FALSE(file.LoadedCompletely());  // no such file yet
    zuVonoStamp* stamp = NewStamp("rock", kyVec2(1024.0f, 2048.5f), 45.0f, 1.5f);
    file.stamps.Append(stamp);
    // The caller raises the flag after a change. Save lowers it on success and leaves it up on
    // failure.
    file.modified = true;
    ASSERT_TRUE(file.Save());
    EXPECT_FALSE(file.modified);
  }
  // The numbers take two forms: origin and color are written as short as possible, such as 2048.5,
  // while angle and scale always carry six decimals.
  EXPECT_EQ(Saved("stamps/written.vonostamp"),
            "vonoStampFile version 1 {\n"
            "\tzuVonoStamp {\n"
            "\t\torigin\t\t( 1024 2048.5 )\n"
            "\t\tcolor\t\t( 1 1 1 1 )\n"
            "\t\tangle\t\t45.000000\n"
            "\t\tscale\t\t1.500000\n"
            "\t\tmaterial\t\"rock\"\n"
            "\t\tflags\t\t0\n"
            "\t}\n"
            "}\n");
  zuVonoStampFile back("stamps/written.vonostamp");
  EXPECT_TRUE(back.LoadedCompletely());
  ASSERT_EQ(back.stamps.Num(), 1);
  const zuVonoStamp& s = *back.stamps[0];
  EXPECT_EQ(s.origin, kyVec2(1024.0f, 2048.5f));
  EXPECT_EQ(s.color, kyVec4(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_FLOAT_EQ(s.angle, 45.0f);
  EXPECT_FLOAT_EQ(s.scale, 1.5f);
  EXPECT_EQ(s.material, Material("rock"));
  EXPECT_EQ(s.flags, 0);
}

TEST_F(StampFileTest, UnnamedInAnyCaseTouchesNoFile) {
  kyCountingFileSystem counting;
  kyFileSystem* saved = kyLib::fileSystem;
  // Replaces the global file system for the loop alone. The checks inside are non-fatal, so the
  // line that restores it is reached even when one fails.
  kyLib::fileSystem = &counting;
  for (const char* name : {"unnamed.vonostamp", "UNNAMED.VonoStamp", "Unnamed.VONOSTAMP"}) {
    // The object is also destroyed within the loop, so a file call made by its destructor would be
    // counted too.
    zuVonoStampFile file(name);
    EXPECT_EQ(file.stamps.Num(), 0);
    EXPECT_FALSE(file.LoadedCompletely());
  }
  kyLib::fileSystem = saved;
  EXPECT_EQ(counting.calls, 0);
  EXPECT_EQ(recording->TakeWarnings(), "");
}

TEST_F(StampFileTest, ReadsHostileAndTruncatedFilesWithTheirWarnings) {
  // Completeness and warnings are independent. A foreign block is skipped with its nested braces
  // and the stamp after it is still read, whereas an unknown class ends the load. A file that
  // stops right after the opening brace counts as complete; one that stops inside a stamp does
  // not, and keeps just the stamps before it.
  const struct {
    const char* name;
    bool complete;
    int stamps;
    const char* warning;  // part of the warnings, "" for none at all
  } cases[] = {
      {"stamps/version2.vonostamp", false, 0,
       "'stamps/version2.vonostamp' is the wrong version ( expected 1 but found 2 )"},
      {"stamps/openOnly.vonostamp", true, 0, ""},
      {"stamps/capitals.vonostamp", true, 1, ""},
      {"stamps/foreign.vonostamp", true, 1, "holds a 'zuControlPoint' block, which is no stamp: skipped"},
      {"stamps/noMaterial.vonostamp", true, 1, "a stamp without a material gets the default stamp material"},
      {"stamps/truncated.vonostamp", false, 1, ""},
      {"stamps/unknownClass.vonostamp", false, 0, "Could not create class of type 'zuNoSuchClass'"},
      {"stamps/missing.vonostamp", false, 0, "could not open 'stamps/missing.vonostamp' for reading"},
  };
  for (const auto& c : cases) {
    recording->Clear();
    zuVonoStampFile file(c.name);
    const std::string warnings = recording->TakeWarnings();
    EXPECT_EQ(file.LoadedCompletely(), c.complete) << c.name << "\n" << warnings;
    EXPECT_EQ(file.stamps.Num(), c.stamps) << c.name;
    // An empty text demands silence only for a complete load. For the truncated file, which has no
    // text and is incomplete, the warnings are not compared.
    if (*c.warning) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.name << ": " << warnings;
    } else if (c.complete) {
      EXPECT_EQ(warnings, "") << c.name;
    }
    // Holds for every stamp that was kept, so code that uses a loaded stamp can rely on its
    // material.
    for (int i = 0; i < file.stamps.Num(); i++) {
      EXPECT_NE(file.stamps[i]->material, nullptr) << c.name;
    }
  }

  zuVonoStampFile capitals("stamps/capitals.vonostamp");
  ASSERT_EQ(capitals.stamps.Num(), 1);
  const zuVonoStamp& s = *capitals.stamps[0];
  // Keys match in any case, and the unknown key does not end the load. The last color component
  // stays 0 as written and is not replaced by the default 1.
  EXPECT_EQ(s.origin, kyVec2(5.0f, 6.0f));
  EXPECT_EQ(s.color, kyVec4(0.5f, 0.25f, 1.0f, 0.0f));
  EXPECT_FLOAT_EQ(s.angle, 30.0f);
  EXPECT_FLOAT_EQ(s.scale, 2.0f);
  EXPECT_EQ(s.material, Material("rock"));
  EXPECT_EQ(s.flags, 5);

  // A block without a material keeps its defaults and gets the default material.
  zuVonoStampFile noMaterial("stamps/noMaterial.vonostamp");
  ASSERT_EQ(noMaterial.stamps.Num(), 1);
  EXPECT_EQ(noMaterial.stamps[0]->color, kyVec4(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_FLOAT_EQ(noMaterial.stamps[0]->scale, 1.0f);
  EXPECT_EQ(noMaterial.stamps[0]->material, Material("_default"));
}

TEST_F(StampFileTest, CreatedAndClonedStampsHoldDefinedValues) {
  std::unique_ptr<zuVonoStamp> made(static_cast<zuVonoStamp*>(zuUtility::CreateClassByName("zuVonoStamp")));
  // Checked before anything is assigned, so these are the values that creation by name gives.
  EXPECT_EQ(made->origin, kyVec2(0.0f, 0.0f));
  EXPECT_EQ(made->color, kyVec4(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(made->angle, 0.0f);
  EXPECT_EQ(made->scale, 1.0f);
  EXPECT_EQ(made->flags, 0);
  // These values differ from the defaults above, so an origin, color, angle or scale that Clone
  // failed to copy would show.
  made->origin = kyVec2(3.0f, 4.0f);
  made->color = kyVec4(0.1f, 0.2f, 0.3f, 0.4f);
  made->angle = 12.0f;
  made->scale = 3.0f;
  made->flags = STAMP_RESTORE;
  made->material = Material("rock");
  std::unique_ptr<zuVonoStamp> copy(static_cast<zuVonoStamp*>(made->Clone()));
  EXPECT_EQ(copy->origin, made->origin);
  EXPECT_EQ(copy->color, made->color);
  EXPECT_EQ(copy->angle, made->angle);
  EXPECT_EQ(copy->scale, made->scale);
  EXPECT_EQ(copy->flags, made->flags);
  // The copy refers to the same material declaration; it does not get one of its own.
  EXPECT_EQ(copy->material, made->material);
}

TEST_F(StampFileTest, AFailedSaveLeavesThePreviousFileByteForByte) {
  zuVonoStampFile file("stamps/kept.vonostamp");
  file.stamps.Append(NewStamp("rock"));
  // This successful save provides the bytes that each failed save below must leave alone.
  ASSERT_TRUE(file.Save());
  const std::string before = Saved("stamps/kept.vonostamp");
  ASSERT_NE(before, "");

  // A stamp that cannot be written.
  file.stamps.Append(NewStamp(nullptr));
  file.modified = true;
  EXPECT_FALSE(file.Save());
  EXPECT_TRUE(file.modified);
  EXPECT_EQ(Saved("stamps/kept.vonostamp"), before);
  EXPECT_NE(recording->TakeWarnings().find("failed to save 'stamps/kept.vonostamp'"), std::string::npos);
  // The list holds plain pointers, so RemoveIndex does not free the stamp; it is deleted while
  // index 1 still reaches it. With it gone the stamps can be written again, so the later failures
  // come from the file system alone.
  delete file.stamps[1];
  file.stamps.RemoveIndex(1);

  // A write that fails part way: the file size limit stops it after a few bytes.
  for (int i = 0; i < 50; i++) {
    file.stamps.Append(NewStamp("rock", kyVec2(static_cast<float>(i), 0.0f)));
  }
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. When it is
  // ignored, the write returns an error that Save can report.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
  // limit again. The 51 stamps take about 120 bytes each, some 6 KB in all, so 256 bytes stop the
  // write within the third stamp.
  small.rlim_cur = 256;
  setrlimit(RLIMIT_FSIZE, &small);
  // The result is kept and checked after the limit is lifted, because the limit applies to the
  // whole process, including a test report written to a file.
  const bool partial = file.Save();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(partial);
  EXPECT_TRUE(file.modified);
  EXPECT_EQ(Saved("stamps/kept.vonostamp"), before);

  struct stat st;
  EXPECT_NE(stat(dir.Path("save/base/stamps/kept.vonostamp.tmp").c_str(), &st), 0);  // nothing left behind

  // A folder that cannot be written: its mode refuses others, and a folder in the place of the
  // temporary file refuses root too.
  const std::string folder = dir.Path("save/base/stamps");
  const std::string blocker = folder + "/kept.vonostamp.tmp";
  // The blocker has to be made first, while the folder still accepts new entries.
  ASSERT_EQ(mkdir(blocker.c_str(), 0500), 0);
  chmod(folder.c_str(), 0500);
  const bool unwritable = file.Save();
  // The folder gets its write permission back before rmdir, which needs it to remove the entry.
  chmod(folder.c_str(), 0700);
  rmdir(blocker.c_str());
  EXPECT_FALSE(unwritable);
  EXPECT_TRUE(file.modified);
  EXPECT_EQ(Saved("stamps/kept.vonostamp"), before);
  recording->Clear();
}

TEST_F(StampFileTest, BoundsFollowTheDiffuseWidthAndScale) {
  // 1024 units on 1024 pixels make one pixel per unit. The rock picture is 256 wide, so at scale 1
  // the stamp reaches 128 to each side of 512, from 384 to 640; at scale 2 it reaches 256, from
  // 256 to 768. A width of 64 gives 480 to 544. The picture is only 4 high, yet the bounds are
  // square: the width sets both sides.
  const stampArea_t area = {0.0f, 0.0f, 1024.0f, 1024.0f};
  const struct {
    const char* material;
    float scale;
    float angle;
    int bounds[4];
  } cases[] = {
      {"rock", 1.0f, 0.0f, {384, 384, 640, 640}},
      {"rock", 2.0f, 0.0f, {256, 256, 768, 768}},
      {"rock", 0.0f, 0.0f, {384, 384, 640, 640}},   // 0 or less: unscaled
      {"rock", -3.0f, 0.0f, {384, 384, 640, 640}},
      {"noDiffuse", 1.0f, 0.0f, {480, 480, 544, 544}},   // sized as 64 wide
      {"unreadable", 1.0f, 0.0f, {480, 480, 544, 544}},  // width 0: as 64
      {"sourceless", 1.0f, 0.0f, {480, 480, 544, 544}},  // width -1: as 64
  };
  // A material without a diffuse image reports 64 itself. The 0 and -1 of the other two are passed
  // on as they are, and GetBounds is what turns them into 64.
  EXPECT_EQ(Material("unreadable")->GetDiffuseImageWidth(), 0);
  EXPECT_EQ(Material("sourceless")->GetDiffuseImageWidth(), -1);
  EXPECT_EQ(Material("noDiffuse")->GetDiffuseImageWidth(), 64);
  EXPECT_EQ(Material("rock")->GetDiffuseImageWidth(), 256);
  for (const auto& c : cases) {
    std::unique_ptr<zuVonoStamp> stamp(NewStamp(c.material, kyVec2(512.0f, 512.0f), c.angle, c.scale));
    int bounds[4];
    stamp->GetBounds(area, 1024, bounds);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(bounds[i], c.bounds[i]) << c.material << " scale " << c.scale << " [" << i << "]";
    }
  }
  // Turned by 90 degrees the square covers the same pixels.
  std::unique_ptr<zuVonoStamp> turned(NewStamp("rock", kyVec2(512.0f, 512.0f), 90.0f));
  int bounds[4];
  turned->GetBounds(area, 1024, bounds);
  // The cosine of 90 degrees is not exactly 0 in floating point, so rounding to whole pixels may
  // move an edge by one.
  EXPECT_NEAR(bounds[0], 384, 1);
  EXPECT_NEAR(bounds[2], 640, 1);

  // A target of no pixels makes the matrix singular.
  std::unique_ptr<zuVonoStamp> flat(NewStamp("rock"));
  try {
    // The error arrives as an exception, so a caller with a target that may be empty has to catch
    // it or check the size first.
    flat->GetBounds(area, 0, bounds);
    FAIL() << "no error";
  } catch (const kyException& e) {
    EXPECT_NE(std::string(e.GetError()).find("Invert failed"), std::string::npos);
  }
  recording->Clear();
}

// Font registration, handles and serials, ".font" descriptions and the per-thread size state.
#include <gtest/gtest.h>

#include <string>

#include "renderer/gui/FontManagerLocal.h"
#include "tests/renderer/gui/FontTestSupport.h"
#include "tests/support/TestDoubles.h"

namespace {

using FontManager = kyFontTest;

// Looks for the text as a substring in both the warning list and the printed output. Messages pile
// up in the test environment, so clear it first when an earlier message could match too.
bool Warned(const std::string& text) {
  for (const std::string& w : kyTestEnv::common.warnings) {
    if (w.find(text) != std::string::npos) return true;
  }
  return kyTestEnv::common.printed.find(text) != std::string::npos;
}

TEST_F(FontManager, HandlesAreSharedByNameAndCarryASerialPerRegistration) {
  // A handle holds the slot in its low four bits and a serial above them. The first font gets slot
  // 0, hence the zero from "first & 15" below.
  const int first = fontManagerLocal.RegisterFont("sans");
  ASSERT_GE(first, 0);
  EXPECT_EQ(first & 15, 0);
  // Registering a loaded name returns the same handle and adds a reference, so two FreeFont calls
  // are needed before the handle stops resolving.
  EXPECT_EQ(fontManagerLocal.RegisterFont("SANS"), first) << "names compare without case";
  fontManagerLocal.FreeFont(first);
  EXPECT_NE(fontManagerLocal.FontForHandle(first), nullptr) << "one reference left";
  fontManagerLocal.FreeFont(first);
  EXPECT_EQ(fontManagerLocal.FontForHandle(first), nullptr);
  EXPECT_EQ(files.liveBuffers, 0) << "the face file went back with the last font";

  const int again = fontManagerLocal.RegisterFont("sans");
  EXPECT_EQ(again & 15, first & 15) << "the emptied slot is reused";
  // The serial is what tells the two fonts apart. With the slot number alone, an old handle would
  // resolve to whatever font was loaded there next.
  EXPECT_NE(again, first) << "with a new serial";
  // The stale handle names the same slot: freeing it must leave the new font alone.
  fontManagerLocal.FreeFont(first);
  EXPECT_NE(fontManagerLocal.FontForHandle(again), nullptr);
  fontManagerLocal.FreeFont(again);
  fontManagerLocal.FreeFont(again);  // empty slot: nothing
  EXPECT_EQ(fontManagerLocal.FontForHandle(again), nullptr);
}

TEST_F(FontManager, SixteenFontsAtMostAndRefusedFontsKeepNothing) {
  std::vector<int> handles;
  // One description more than there are slots, so the last registration fails for lack of a slot
  // and not for lack of a file.
  for (int i = 0; i < 17; i++) {
    files.AddFont("f" + std::to_string(i), "file fonts/DejaVuSans.ttf\nfaceIndex 0\nscale 1.5\n");
  }
  for (int i = 0; i < 16; i++) {
    handles.push_back(fontManagerLocal.RegisterFont(("f" + std::to_string(i)).c_str()));
    ASSERT_GE(handles.back(), 0) << i;
  }
  EXPECT_EQ(fontManagerLocal.RegisterFont("f16"), -1);
  EXPECT_EQ(fontManagerLocal.NumSlots(), 16);
  // Face data is shared by fonts that name the same file: sixteen registrations keep one buffer
  // alive, and it is returned when the last of them is freed.
  EXPECT_EQ(files.liveBuffers, 1) << "sixteen fonts share one face file";
  for (int h : handles) fontManagerLocal.FreeFont(h);
  EXPECT_EQ(files.liveBuffers, 0);
}

TEST_F(FontManager, BadDescriptionsAreRefused) {
  struct Case {
    const char* description;
    const char* warning;  // "" when the refusal is silent
  } cases[] = {
      {"file fonts/DejaVuSans.ttf\nsize 12\n", "zuFontManagerLocal::LoadFontFaceFile : Unknown token size"},
      {"faceIndex 0\n", ""},                                  // no face file
      {"file fonts/missing.ttf\n", "Couldn't load font face: fonts/missing.ttf"},
      {"file ../fonts/DejaVuSans.ttf\n", "bad face file name"},  // leaves the data folders
      {"file fonts/DejaVuSans.ttf\nfaceIndex -1\n", "bad face index"},
      {"file fonts/DejaVuSans.ttf\nfaceIndex 3\n", ""},  // no such face in the file
      {"file fonts/notafont.ttf\n", ""},
      {"file \"abc", "line 1: missing trailing quote"},  // a lexer error is a warning here
  };
  // This file exists but holds plain text, so its case gets past loading and fails when the face
  // is opened.
  files.AddFile("fonts/notafont.ttf", "this is no font file");
  for (const Case& c : cases) {
    // Cleared for each case, so a warning left by the case before cannot satisfy this one.
    kyTestEnv::common.Clear();
    // The same name is described anew each time. That works because a refused registration keeps
    // no slot, which the checks below confirm.
    files.AddFont("bad", c.description);
    EXPECT_EQ(fontManagerLocal.RegisterFont("bad"), -1) << c.description;
    if (c.warning[0]) {
      EXPECT_TRUE(Warned(c.warning)) << c.description;
    }
    EXPECT_EQ(files.liveBuffers, 0) << c.description;
    EXPECT_EQ(fontManagerLocal.NumSlots(), 0) << c.description;
  }
  // The font name itself may not climb out of the fonts folder either.
  EXPECT_EQ(fontManagerLocal.RegisterFont("../sans"), -1);
  // A font without its description says which file it looked for, once.
  kyTestEnv::common.Clear();
  EXPECT_EQ(fontManagerLocal.RegisterFont("nosuchfont"), -1);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "Couldn't load font: localization/english/fonts/nosuchfont.font");
}

TEST_F(FontManager, FaceFilesAreCappedBeforeFreeType) {
  // One byte over the limit, the smallest size that must be refused. The buffer count below shows
  // that the refusal holds on to no file data.
  files.AddFile("fonts/huge.ttf", std::string(zuFontManagerLocal::MAX_FACE_FILE_SIZE + 1, 'x'));
  files.AddFont("huge", "file fonts/huge.ttf\n");
  EXPECT_EQ(fontManagerLocal.RegisterFont("huge"), -1);
  EXPECT_TRUE(Warned("more than"));
  EXPECT_EQ(files.liveBuffers, 0);
}

TEST_F(FontManager, DejaVuSansGetsItsUnicodeCharacterMap) {
  const int h = fontManagerLocal.RegisterFont("sans");
  fontRecord_t* font = fontManagerLocal.FontForHandle(h);
  ASSERT_NE(font, nullptr);
  // DejaVu Sans lists (0, 3), (0, 4), (1, 0), (3, 1) and (3, 10); scanning from the last, the
  // full-repertoire (3, 10) map is taken.
  EXPECT_EQ(font->charMapIndex, 4);
  fontManagerLocal.FreeFont(h);
}

TEST_F(FontManager, SizesFollowPointsDotsScaleAndFontScale) {
  files.AddFont("big", "file fonts/DejaVuSans.ttf\nscale 1.5\n");
  const int sans = fontManagerLocal.RegisterFont("sans");
  const int big = fontManagerLocal.RegisterFont("big");
  // A reference to this thread's live state, so each later check through s sees what the calls in
  // between changed.
  fontDrawState_t& s = fontManagerLocal.State();
  // A scale of zero is raised to 0.001, which keeps the scale usable as a divisor.
  fontManagerLocal.SetScale(0, 1);
  EXPECT_FLOAT_EQ(s.scaleX, 0.001f);
  fontManagerLocal.SetScale(2.25f, 1);
  fontManagerLocal.SetFont(sans);
  // Pixel size is points * dpi / 72 * scale, here 12 * 72 / 72 * 2.25 = 27. The y scale of 1 does
  // not enter into it.
  fontManagerLocal.SetFontSize(12, 72);
  EXPECT_EQ(s.pixelSize, 27);
  fontManagerLocal.SetScale(1, 1);
  // 10 * 96 / 72 = 13.33, cut to 13.
  fontManagerLocal.SetFontSize(10, 96);
  EXPECT_EQ(s.pixelSize, 13);
  fontManagerLocal.SetFont(big);
  // The description's own scale multiplies the size as well: 10 * 1.5 = 15.
  fontManagerLocal.SetFontSize(10, 72);
  EXPECT_EQ(s.pixelSize, 15);

  // The height query leaves the thread's font and size as they were.
  const int height = fontManagerLocal.GetFontHeight(sans, 40, 72);
  EXPECT_GT(height, 40);
  EXPECT_LT(height, 60);
  // The query was for "sans" at 40 points while "big" was current at 15 pixels. Both must still be
  // in place afterwards, since text drawing continues from this state.
  EXPECT_EQ(s.font, fontManagerLocal.FontForHandle(big));
  EXPECT_EQ(s.pixelSize, 15);
  EXPECT_EQ(fontManagerLocal.GetFontHeight(-1, 40, 72), -1);
  fontManagerLocal.FreeFont(sans);
  fontManagerLocal.FreeFont(big);
  EXPECT_EQ(s.font, nullptr) << "a freed font is no thread's current font";
}

TEST_F(FontManager, ShutdownReportsLeakedFonts) {
  fontManagerLocal.RegisterFont("sans");
  // Shut down on purpose with one reference still held. The leak is reported by name and count,
  // and the face buffer is released all the same.
  fontManagerLocal.Shutdown();
  EXPECT_TRUE(Warned("Leaking font sans (1 references left)"));
  EXPECT_EQ(files.liveBuffers, 0);
  // Started again because the fixture's TearDown shuts the manager down once more.
  ASSERT_TRUE(fontManagerLocal.Init());
}

}  // namespace

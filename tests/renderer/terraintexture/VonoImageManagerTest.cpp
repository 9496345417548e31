// The image manager's terrain textures: finding by normalised name, level loads that keep the
// referenced ones and unload the rest, the reset, the checksum peers compare.
#include <gtest/gtest.h>

#include "tests/renderer/terraintexture/VonoTestEnv.h"

TEST(VonoImageManager, FindsByNormalisedNameAndRefusesDefaultsAndMissingFiles) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  vonoWriterOptions_t o;
  o.flatLevels = ~0u;
  t.Write("ground", o);
  for (const char* name : {"", "default", "_DEFAULT"}) {
    EXPECT_EQ(t.manager.FindVonoTexture(name), nullptr) << name;
  }
  EXPECT_EQ(t.manager.FindVonoTexture(nullptr), nullptr);
  kyVonoTexture* found = t.manager.FindVonoTexture("Ground.vono");
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(found->unloaded);
  EXPECT_TRUE(found->referenced);
  EXPECT_EQ(t.manager.FindVonoTexture("ground"), found);
  EXPECT_EQ(t.manager.FindVonoTexture("missing"), nullptr);
  EXPECT_EQ(t.manager.vonoTextures.Num(), 1);
}

TEST(VonoImageManager, LevelLoadsKeepReferencedTexturesAndUnloadTheRest) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  vonoWriterOptions_t o;
  o.flatLevels = ~0u;
  t.Write("kept", o);
  t.Write("dropped", o);
  kyVonoTexture* kept = t.manager.FindVonoTexture("kept");
  kyVonoTexture* dropped = t.manager.FindVonoTexture("dropped");
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(dropped, nullptr);
  // Both were asked for outside a level load: the first level load keeps them and forgets that.
  t.manager.BeginLevelLoad();
  t.manager.EndLevelLoad();
  EXPECT_FALSE(kept->unloaded);
  EXPECT_FALSE(dropped->unloaded);
  t.manager.BeginLevelLoad();
  EXPECT_FALSE(kept->referenced);
  EXPECT_EQ(t.manager.FindVonoTexture("kept"), kept);
  t.env.ClearPrinted();
  t.manager.EndLevelLoad();
  EXPECT_FALSE(kept->unloaded);
  EXPECT_TRUE(dropped->unloaded);
  const std::string printed = t.env.Printed();
  EXPECT_NE(printed.find("    1 vonoTextures purged from previous\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("    1 vonoTextures kept from previous\n"), std::string::npos) << printed;
  // Asked for again, an unloaded texture loads again.
  EXPECT_EQ(t.manager.FindVonoTexture("dropped"), dropped);
  EXPECT_FALSE(dropped->unloaded);
  // The reset clears every fade; freeing unloads every texture.
  kept->levels[0].fadeStart = 1234;
  t.manager.ResetVonoTextures();
  EXPECT_EQ(kept->levels[0].fadeStart, 0);
  t.manager.FreeVonoTextures();
  EXPECT_TRUE(kept->unloaded);
  EXPECT_TRUE(dropped->unloaded);
}

TEST(VonoImageManager, ChecksumOrsTheLoadedTexturesOrAnswersTheFixedValue) {
  kyVonoTestEnv t;
  kyVonoWatchdog watchdog;
  uint32_t value = 77;
  t.manager.VonoTextureChecksum(value);
  const uint32_t none = value;
  EXPECT_NE(none, 0u);
  vonoWriterOptions_t o;
  o.flatLevels = ~0u;
  t.Write("a", o);
  o.seed = 9;
  o.compression = 5;
  t.Write("b", o);
  kyVonoTexture* a = t.manager.FindVonoTexture("a");
  kyVonoTexture* b = t.manager.FindVonoTexture("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  value = 77;
  t.manager.VonoTextureChecksum(value);
  EXPECT_EQ(value, static_cast<uint32_t>(a->GetFileChecksum(77)) | static_cast<uint32_t>(b->GetFileChecksum(77)));
  // An unloaded texture does not count.
  b->Unload();
  value = 77;
  t.manager.VonoTextureChecksum(value);
  EXPECT_EQ(value, static_cast<uint32_t>(a->GetFileChecksum(77)));
  a->Unload();
  value = 77;
  t.manager.VonoTextureChecksum(value);
  EXPECT_EQ(value, none);
}

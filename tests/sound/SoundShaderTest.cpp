// Sound shader declarations through the declaration manager: the keyword table, its failures and
// the default shader, the written text, the listing, precaching and the sample listing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corelib/data/Dict.h"
#include "corelib/parse/Parser.h"
#include "framework/commands/CVarSystemLocal.h"
#include "sound/SoundCache.h"
#include "sound/SoundCommands.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "tests/sound/SoundDeclTestEnv.h"
#include "tests/sound/SoundFileTestEnv.h"
#include "tests/sound/TestAudioHardware.h"
#include "tests/support/DeclMemoryFiles.h"

namespace {

using namespace soundFixtures;

// Returns the declaration's text as a std::string. The buffer is one byte longer than
// GetTextLength() so that GetText has room for the terminating null, and the second resize drops
// that byte again, so comparisons see the text alone.
std::string TextOfDecl(kyDecl* decl) {
  std::string text(static_cast<size_t>(decl->GetTextLength()) + 1, '\0');
  decl->GetText(&text[0]);
  text.resize(static_cast<size_t>(decl->GetTextLength()));
  return text;
}

// Fixture that registers four sample files before each test body runs, so shader bodies can name
// them without touching the disk. Their lengths, rates and channel counts feed the numbers
// expected below; changing one means recomputing the durations, sizes and totals in the listing
// tests.
class SoundShader : public SoundDeclTest {
protected:
  SoundShader() {
    decls.AddFile("s/a.wav", Wave(1, 22050, Tone(22050, 1, 22050)));  // 1000 ms, 43 KB
    // 4410 stereo frames are 8820 samples and 17640 bytes. The listings count the samples of both
    // channels, so they show 8820 / 44 = 200 ms and 17640 >> 10 = 17 KB.
    decls.AddFile("s/b.wav", Wave(2, 44100, Tone(4410, 2, 44100)));   // 100 ms
    // 1100 mono samples at 11 a millisecond list as 100 ms, and their 2200 bytes as 2 KB.
    decls.AddFile("s/c.wav", Wave(1, 11025, Tone(1100, 1, 11025)));
    decls.AddFile("s/o.ogg", EncodeOgg(1, 22050, Tone(22050, 1, 22050)));
  }
  std::string Warnings() { return kyTestEnv::common.TakeWarnings(); }
};

// Each row gives a shader body and the fields it must produce. Keywords match in any letter case,
// as PLAYONCE shows, and shakes without a number takes 1 while the name after it still counts as a
// sample. The two mask rows add up to 0x8D and 0x72, which share no bit and together fill 0xFF.
TEST_F(SoundShader, KeywordsSetTheirFieldsAndAddTheirSamples) {
  const struct {
    const char* body;
    int flags;
    int mask;
    float shakes;
    int entries;
  } cases[] = {
      {"looping s/a.wav", SSF_LOOPING, 0, 0, 1},
      {"shakes 0.5 s/a.wav", 0, 0, 0.5f, 1},
      {"shakes s/a.wav", 0, 0, 1, 1},
      {"PLAYONCE no_dups no_flicker global private antiPrivate unclamped s/a.wav",
       SSF_PLAY_ONCE | SSF_NO_DUPS | SSF_NO_FLICKER | SSF_GLOBAL | SSF_PRIVATE_SOUND | SSF_ANTI_PRIVATE_SOUND |
           SSF_UNCLAMPED,
       0, 0, 1},
      {"no_occlusion occlude_once omnidirectional randomize", SSF_NO_OCCLUSION | SSF_OCCLUDE_ONCE | SSF_OMNIDIRECTIONAL | SSF_RANDOMIZE, 0, 0, 0},
      {"mask_left mask_lfe mask_sideright mask_center", 0, 0x1 | 0x8 | 0x80 | 0x4, 0, 0},
      {"mask_right mask_backleft mask_backright mask_sideleft", 0, 0x2 | 0x10 | 0x20 | 0x40, 0, 0},
      {"s/a.wav s/b.wav s/c.wav", 0, 0, 0, 3},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The running number gives each body its own declaration name, k0, k1 and so on, so no case
    // meets the shader of an earlier one.
    kySoundShader* shader = Shader("k" + std::to_string(n++), c.body);
    ASSERT_EQ(shader->GetState(), DS_PARSED) << c.body << Warnings();
    EXPECT_EQ(shader->GetParms()->soundShaderFlags, c.flags) << c.body;
    EXPECT_EQ(shader->GetSpeakerMask(), c.mask) << c.body;
    EXPECT_EQ(shader->GetParms()->shakes, c.shakes) << c.body;
    EXPECT_EQ(shader->GetNumEntries(), c.entries) << c.body;
    // No row sets a distance or a pitch, so these two are the defaults that a parsed shader starts
    // from.
    EXPECT_EQ(shader->GetParms()->maxDistance, 50.0f) << c.body;
    EXPECT_EQ(shader->GetParms()->pitchScale, 1.0f) << c.body;
  }
  kySoundShader* full = Shader("full", "description \"a test\" minDistance 2 maxDistance 30 farDistance 90 volume -6 "
                                       "leadinVolume 3 soundClass 2 lowPriority leadin s/b.wav s/a.wav");
  ASSERT_EQ(full->GetState(), DS_PARSED) << Warnings();
  EXPECT_STREQ(full->GetDescription(), "a test");
  EXPECT_EQ(full->GetMinDistance(), 2.0f);
  EXPECT_EQ(full->GetMaxDistance(), 30.0f);
  EXPECT_EQ(full->GetParms()->farDistance, 90.0f);
  EXPECT_EQ(full->GetParms()->volume, -6.0f);
  EXPECT_EQ(full->GetParms()->soundClass, 2);
  EXPECT_EQ(full->GetLeadinVolume(), 3.0f);
  EXPECT_TRUE(full->IsLowPriority());
  EXPECT_EQ(full->GetNumSounds(), 2);
  EXPECT_STREQ(full->GetSound(0), "s/b.wav");
  EXPECT_STREQ(full->GetSound(1), "s/a.wav");
  // Two samples leave 0 and 1 as the valid indexes; one past the end or below zero still yields a
  // C string, not null.
  EXPECT_STREQ(full->GetSound(2), "");
  EXPECT_STREQ(full->GetSound(-1), "");
  EXPECT_EQ(full->GetLength(), 1002);  // 44100 samples at 44 a millisecond
  EXPECT_FALSE(full->HasDefaultSound());
}

// The keyword stays in force until the next one: wav covers s/a.wav, adpcm covers s/c.wav, and
// s/o.ogg stands before either.
TEST_F(SoundShader, CompressionPicksTheFormatOfTheSamplesAfterIt) {
  kySoundShader* shader = Shader("comp", "s/o.ogg compression wav s/a.wav compression adpcm s/c.wav");
  ASSERT_EQ(shader->GetState(), DS_PARSED) << Warnings();
  EXPECT_EQ(shader->GetEntry(0)->requestedFormat, SOUND_FORMAT_OGG);
  // Unary plus passes a promoted copy of the value, so the macro binds no reference to the field
  // itself.
  EXPECT_EQ(+shader->GetEntry(0)->objectInfo.formatTag, SOUND_FORMAT_OGG);
  EXPECT_EQ(shader->GetEntry(1)->requestedFormat, SOUND_FORMAT_WAV);
  EXPECT_EQ(shader->GetEntry(2)->requestedFormat, SOUND_FORMAT_ADPCM);
  EXPECT_FALSE(shader->UsesOggCompression());
  // Shakes over an Ogg sample warn.
  EXPECT_EQ(Shader("shake", "shakes 2 s/o.ogg")->GetState(), DS_PARSED);
  // The warning alone does not default the shader, which is still DS_PARSED above.
  EXPECT_NE(Warnings().find("sound shader 'test/shake' has shakes and uses OGG file 's/o.ogg'"), std::string::npos);
}

// The .bik name is never registered, only the .theora one, so a parsed shader proves that the name
// was swapped before the file was opened. The sample then carries the new name.
TEST_F(SoundShader, BinkNamesAreLookedUpAsMovies) {
  movieOptions_t o;
  o.width = 32;
  o.height = 32;
  o.frames = 2;
  o.audio = Tone(2205, 1, 22050);
  decls.AddFile("s/intro.theora", EncodeMovie(o));
  kySoundShader* shader = Shader("movie", "compression bink s/intro.bik");
  ASSERT_EQ(shader->GetState(), DS_PARSED) << Warnings();
  const kySoundSample* sample = shader->GetEntry(0);
  EXPECT_EQ(sample->name, "s/intro.theora");
  EXPECT_EQ(+sample->objectInfo.formatTag, SOUND_FORMAT_THEORA);
  // Counted in samples, not bytes: 2205 mono samples of 16 bits would be 4410 bytes.
  EXPECT_EQ(sample->objectSize, 2205);
}

TEST_F(SoundShader, SampleLimitsAndOnDemand) {
  // With the limit at 2 the third name is dropped without defaulting the shader; minSamples 3 in
  // the next body raises the limit for that shader alone.
  s_maxSoundsPerShader.SetInteger(2);
  EXPECT_EQ(Shader("two", "s/a.wav s/b.wav s/c.wav")->GetNumEntries(), 2);
  EXPECT_EQ(Shader("three", "minSamples 3 s/a.wav s/b.wav s/c.wav")->GetNumEntries(), 3);
  kySoundShader* demand = Shader("demand", "onDemand s/c.wav");
  // The keyword has no effect while s_loadSoundsOnDemand is off, so the sample is loaded during
  // the parse.
  EXPECT_FALSE(demand->IsOnDemand());
  EXPECT_FALSE(demand->GetEntry(0)->purged);
  s_loadSoundsOnDemand.SetBool(true);
  // s/later.wav is not among the registered files. Loading it in the parse would default the
  // shader, as s/missing.wav does in the next test, so DS_PARSED shows that the file was left
  // alone.
  kySoundShader* later = Shader("later", "onDemand s/later.wav");
  ASSERT_EQ(later->GetState(), DS_PARSED) << Warnings();
  EXPECT_TRUE(later->IsOnDemand());
  EXPECT_TRUE(later->GetEntry(0)->purged);  // left for the channel that plays it
  EXPECT_TRUE(later->GetEntry(0)->onDemand);
}

TEST_F(SoundShader, FailuresMakeTheShaderDefault) {
  const struct {
    const char* body;
    const char* warning;
  } cases[] = {
      {"soundClass 4 s/a.wav", "SoundClass out of range"},
      {"compression }", "Unknown compression type: \"}\""},
      {"compression mp3 s/a.wav", "Unknown compression type: \"mp3\""},
      {"wobble s/a.wav", "unknown token 'wobble'"},
      {"s/missing.wav", "Couldn't load sound 's/missing.wav', defaulting"},
      {"altSound test/none", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Drops the warnings of earlier cases, so the text taken after the parse belongs to this body
    // only.
    Warnings();
    kySoundShader* shader = Shader("bad" + std::to_string(n++), c.body);
    const std::string warned = Warnings();
    EXPECT_EQ(shader->GetState(), DS_DEFAULTED) << c.body;
    EXPECT_NE(warned.find(c.warning), std::string::npos) << c.body << ": " << warned;
    // A defaulted shader keeps no samples, even where the body named a file that exists, such as
    // s/a.wav.
    EXPECT_EQ(shader->GetNumSounds(), 0) << c.body;
  }
  // A body cut off after its keyword, as a parser over a bare text meets it.
  for (const char* cut : {"leadin", "compression", "soundClass 1 s/a.wav"}) {
    kyParser src(DECL_LEXER_FLAGS);
    ASSERT_TRUE(src.LoadMemory(cut, static_cast<int>(std::strlen(cut)), "cut"));
    // Built directly rather than through the declaration manager, so the result of ParseShader
    // itself can be checked. The third text is complete but for its closing brace, and that too
    // must fail.
    kySoundShader shader;
    EXPECT_FALSE(shader.ParseShader(src)) << cut;
  }
  const std::string warned = Warnings();
  EXPECT_NE(warned.find("Expected sound after leadin"), std::string::npos) << warned;
  EXPECT_NE(warned.find("Missing compression mode after compression"), std::string::npos) << warned;
}

TEST_F(SoundShader, WriteTextAndListGiveTheFields) {
  // Must exist before the shader that names it, because an altSound that cannot be found defaults
  // the shader.
  kySoundShader* alt = Shader("alt", "s/c.wav");
  ASSERT_EQ(alt->GetState(), DS_PARSED);
  kySoundShader* shader = Shader("w", "description \"door\" minDistance 1.5 maxDistance 20 volume -3 shakes 0.25 "
                                      "altSound test/alt looping playonce private no_dups mask_lfe mask_left "
                                      "leadin s/b.wav s/a.wav s/c.wav");
  ASSERT_EQ(shader->GetState(), DS_PARSED) << Warnings();
  EXPECT_EQ(shader->GetAltSound(), alt);
  // Rebuilds the declaration's text from its fields, so it has to run before the text is read. The
  // output follows a fixed order, not the source's: private comes before looping, and mask_left
  // before mask_lfe.
  shader->WriteText();
  EXPECT_EQ(TextOfDecl(shader),
            "\n\nsound test/w\n{\n\tdescription\t\"door\"\n\n\tminDistance\t1.5\n\tmaxDistance\t20\n\tvolume\t\t-3\n"
            "\tshakes\t0.25\n\taltSound\ttest/alt\n\tprivate\n\tlooping\n\tplayOnce\n\tmask_left\n\tmask_lfe\n\n"
            "\tleadin\ts/b.wav\n\ts/a.wav\n\ts/c.wav\n}\n");
  kyTestEnv::common.Clear();
  shader->List();
  // The index is padded to four columns, so 7 becomes three spaces and a 7; the padding expression
  // holds for indexes of up to four digits.
  EXPECT_EQ(kyTestEnv::common.printed, std::to_string(shader->GetIndex()).insert(0, 4 - std::to_string(shader->GetIndex()).size(), ' ') +
                                           ": test/w\n      description: door\n"
                                           "        200ms   17Kb s/b.wav (LEADIN)\n"
                                           "       1002ms   43Kb s/a.wav\n"
                                           "        100ms    2Kb s/c.wav\n");
}

// The two shaders name different samples, so the cache reveals which one was parsed. Only test/pre
// sits under a key starting with snd; test/other sits under model, and s/b.wav must stay out of
// the cache.
TEST_F(SoundShader, CacheFromDictLooksUpTheSndKeys) {
  decls.AddFile("sounds/pre.sndshd", "sound test/pre { s/a.wav }\nsound test/other { s/b.wav }\n");
  declManagerLocal.AddSourceFile("sounds/pre.sndshd")->Load();
  kyDict dict;
  dict.Set("snd_fire", "test/pre");
  dict.Set("sndEmpty", "");
  dict.Set("model", "test/other");
  kySoundShader::CacheFromDict(dict);
  kySoundCache* cache = soundSystemLocal.GetCache();
  bool sawA = false, sawB = false;
  for (int i = 0; i < cache->NumEntities(); i++) {
    // A cache slot can be empty, so the pointer is tested before the name is read.
    if (const kySoundSample* s = cache->EntityAt(i)) {
      sawA = sawA || s->name == "s/a.wav";
      sawB = sawB || s->name == "s/b.wav";
    }
  }
  EXPECT_TRUE(sawA);
  EXPECT_FALSE(sawB);
}

TEST_F(SoundShader, ListSoundsPrintsEverySampleAndTheTotals) {
  Shader("all", "s/a.wav s/b.wav leadin s/c.wav s/o.ogg");
  // Clears what loading the samples printed, since the whole output is compared.
  kyTestEnv::common.Clear();
  env.Run("listSounds\n");
  // Rows follow cache slots, which fill in the order the shader names its files, so slot 3 is
  // s/o.ogg. Its encoded size is read from the cache instead of being fixed here. The memory total
  // adds bytes before shifting: 63940 for the three wave files plus the Ogg size, then >> 10, so
  // it can exceed the sum of the rounded rows.
  EXPECT_EQ(kyTestEnv::common.printed,
            "   22kHz   1002ms    43kB  WAV s/a.wav\n"
            "ST 44kHz    200ms    17kB  WAV s/b.wav\n"
            "   11kHz    100ms     2kB  WAV s/c.wav\n" +
                std::string(kyStr::FormatTemp("   22kHz   1002ms %5dkB  OGG s/o.ogg\n",
                                              soundSystemLocal.GetCache()->EntityAt(3)->objectMemSize >> 10)) +
                "       4 total sounds\n" +
                kyStr::FormatTemp("%8d total samples loaded\n", 22050 + 8820 + 1100 + 22050) +
                kyStr::FormatTemp("%8d kB total memory used\n",
                                  (44100 + 17640 + 2200 + soundSystemLocal.GetCache()->EntityAt(3)->objectMemSize) >> 10));
}

}  // namespace

// The sample cache: names and formats, the loader's checks and its default sound, localized and
// resampled files, ADPCM storage, reloads and the purge at the end of a level load.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/commands/CVarSystemLocal.h"
#include "sound/ADPCM.h"
#include "sound/SoundCache.h"
#include "sound/SoundSystemLocal.h"
#include "sound/StreamingAudioSample.h"
#include "tests/sound/SoundFileTestEnv.h"
#include "tests/sound/TestAudioHardware.h"

namespace {

using namespace soundFixtures;

// Each test puts files into the in-memory file system, asks the cache for them by name and format,
// and checks the fields of the returned sample and the printed text. Settings that affect loading,
// such as the language, the forced rate or ADPCM, are set before the FindSound call, because that
// call does the loading.
class SoundCache : public SoundSystemFileTest {
protected:

  // The bytes a loaded sample hands the back end.
  static std::vector<int16_t> Stored(const kySoundSample* sample) {
    const auto* stored = static_cast<const kyStreamingAudioSample*>(sample->hardwareSample);
    const int16_t* data = reinterpret_cast<const int16_t*>(stored->Data());
    // Size is in bytes, hence the halving. A sample without storage has size 0 and gives an empty
    // vector.
    return std::vector<int16_t>(data, data + stored->Size() / 2);
  }
};

TEST_F(SoundCache, NamesAreFoundWithSlashesAndCaseNormalisedAndPerFormat) {
  files.Add("sound/guns/shot.wav", Wave(1, 22050, Tone(100, 1, 22050)));
  // Backslashes and capitals are normalised before the lookup, so this spelling and the plain one
  // below reach the same entry.
  kySoundSample* first = cache->FindSound("Sound\\Guns\\Shot.WAV", false, SOUND_FORMAT_WAV);
  EXPECT_EQ(first->name, "sound/guns/shot.wav");
  EXPECT_EQ(cache->FindSound("sound/guns/shot.wav", false, SOUND_FORMAT_WAV), first);
  EXPECT_FALSE(first->defaultSound);
  EXPECT_EQ(first->objectSize, 100);

  // The requested format is part of the key. The same name asked for as Ogg makes a second entry,
  // although only a wave file exists.
  kySoundSample* ogg = cache->FindSound("sound/guns/shot.wav", false, SOUND_FORMAT_OGG);
  EXPECT_NE(ogg, first);
  EXPECT_EQ(cache->FindSound("sound/guns/shot.wav", false, SOUND_FORMAT_OGG), ogg);
  // Entries keep the order in which they were first asked for. An index outside the list, below or
  // above, gives null.
  EXPECT_EQ(cache->EntityAt(0), first);
  EXPECT_EQ(cache->EntityAt(1), ogg);
  EXPECT_EQ(cache->EntityAt(cache->NumEntities()), nullptr);
  EXPECT_EQ(cache->EntityAt(-1), nullptr);
}

TEST_F(SoundCache, UnusableFilesGiveTheDefaultSoundWithTheirWarning) {
  const std::vector<int16_t> tone = Tone(64, 1, 44100);
  waveOptions_t eightBit;
  eightBit.bits = 8;
  files.Add("s/8bit.wav", Wave(1, 44100, tone, eightBit));
  files.Add("s/48k.wav", Wave(1, 48000, tone));
  // This file is also 8-bit, so the single warning expected for it shows which check comes first.
  files.Add("s/3ch.wav", Wave(3, 44100, Tone(64, 3, 44100), eightBit));  // the channels are checked first
  files.Add("s/empty.wav", "");
  const struct {
    const char* name;
    const char* warning;
  } cases[] = {
      {"s/missing.wav", "Couldn't load sound 's/missing.wav', defaulting\n"},
      {"s/empty.wav", "Couldn't load sound 's/empty.wav', defaulting\n"},
      {"s/8bit.wav", "kySoundSample: s/8bit.wav is 8bits, expected 16bits. Defaulting\n"},
      {"s/48k.wav", "kySoundCache: s/48k.wav is 48000Hz, expected 11025, 22050 or 44100 Hz. Defaulting\n"},
      {"s/3ch.wav", "kySoundSample: s/3ch.wav has 3 channels, defaulting\n"},
  };
  for (const auto& c : cases) {
    const kySoundSample* sample = cache->FindSound(c.name, false, SOUND_FORMAT_WAV);
    // Warnings returns only the text since its last call; otherwise the second case would also see
    // the first one's warning.
    EXPECT_EQ(Warnings(), c.warning);
    EXPECT_TRUE(sample->defaultSound) << c.name;
    // A defaulted sample counts as loaded, not purged, so users of it need no special case for a
    // bad file.
    EXPECT_FALSE(sample->purged) << c.name;
    EXPECT_EQ(+sample->objectInfo.formatTag, 0) << c.name;
    EXPECT_EQ(+sample->objectInfo.channels, 1) << c.name;
    EXPECT_EQ(+sample->objectInfo.samplesPerSec, 44100u) << c.name;
    // The fields describe 8192 mono samples of two bytes each, 16384 bytes, even though nothing is
    // stored for them, as the checks below show.
    EXPECT_EQ(sample->objectSize, 8192) << c.name;
    EXPECT_EQ(sample->objectMemSize, 16384) << c.name;
    const std::vector<int16_t> beep = Stored(sample);
    ASSERT_EQ(beep.size(), 0u) << "a default sample's size stays 0";
    const auto* stored = static_cast<const kyStreamingAudioSample*>(sample->hardwareSample);
    EXPECT_EQ(reinterpret_cast<const int16_t*>(stored->Data()), nullptr);
  }
}

TEST_F(SoundCache, OggRequestFallsBackToAWaveFileOfTheSameName) {
  files.Add("s/w.wav", Wave(1, 22050, Tone(50, 1, 22050)));
  const kySoundSample* sample = cache->FindSound("s/w.wav", false, SOUND_FORMAT_OGG);
  EXPECT_FALSE(sample->defaultSound);
  // The tag tells what was actually loaded, not what was asked for.
  EXPECT_EQ(+sample->objectInfo.formatTag, SOUND_FORMAT_WAV);
  EXPECT_EQ(sample->objectSize, 50);
}

TEST_F(SoundCache, LocalizedNamesReadTheLanguagesFileElseTheEnglishOne) {
  cvarSystemLocal.SetCVarString("sys_lang", "french", 0);
  // The three files differ in length, so the sample's size alone shows which of them was read: 10,
  // 20 or 30.
  files.Add("localization/english/sounds/hi.wav", Wave(1, 22050, Tone(10, 1, 22050)));
  files.Add("localization/french/sounds/hi.wav", Wave(1, 22050, Tone(20, 1, 22050)));
  files.Add("localization/english/sounds/bye.wav", Wave(1, 22050, Tone(30, 1, 22050)));
  const kySoundSample* hi = cache->FindSound("localization/english/sounds/hi.wav", false, SOUND_FORMAT_WAV);
  // The request keeps naming the English path; the file name records the one that was found for
  // the current language.
  EXPECT_EQ(hi->fileName, "localization/french/sounds/hi.wav");
  EXPECT_EQ(hi->objectSize, 20);
  const kySoundSample* bye = cache->FindSound("localization/english/sounds/bye.wav", false, SOUND_FORMAT_WAV);
  // There is no French file of this name, so the English one is used without becoming a default
  // sound.
  EXPECT_EQ(bye->fileName, "localization/english/sounds/bye.wav");
  EXPECT_EQ(bye->objectSize, 30);
}

TEST_F(SoundCache, Force22kHzKeepsEverySecondFrameOf44kHzFiles) {
  std::vector<int16_t> stereo;
  for (int f = 0; f < 8; f++) {
    // Left and right have opposite signs, so swapped channels or a step of one sample instead of
    // one frame would show in the result.
    stereo.push_back(static_cast<int16_t>(f * 10));
    stereo.push_back(static_cast<int16_t>(-f * 10));
  }
  files.Add("s/st44.wav", Wave(2, 44100, stereo));
  const std::vector<int16_t> low = Tone(40, 1, 22050);
  files.Add("s/m22.wav", Wave(1, 22050, low));
  s_force22kHz.SetBool(true);
  const kySoundSample* st = cache->FindSound("s/st44.wav", false, SOUND_FORMAT_WAV);
  EXPECT_EQ(+st->objectInfo.samplesPerSec, 22050u);
  EXPECT_EQ(+st->objectInfo.avgBytesPerSec, 44100u * 4 / 2);
  // Frames 0, 2, 4 and 6 remain: four frames of two channels are 8 samples, or 16 bytes.
  EXPECT_EQ(st->objectSize, 8);
  EXPECT_EQ(st->objectMemSize, 16);
  EXPECT_EQ(Stored(st), (std::vector<int16_t>{0, 0, 20, -20, 40, -40, 60, -60}));
  // A file already at 22 kHz must come through untouched, with no frames dropped.
  const kySoundSample* m = cache->FindSound("s/m22.wav", false, SOUND_FORMAT_WAV);
  EXPECT_EQ(+m->objectInfo.samplesPerSec, 22050u);
  EXPECT_EQ(Stored(m), low);
}

TEST_F(SoundCache, MonoSamplesAreStoredAsADPCMAndFoundAgainAsWave) {
  // 129 samples are one more than a block of 128, so the last block holds a single sample.
  const std::vector<int16_t> tone = Tone(129, 1, 22050);
  files.Add("s/mono.wav", Wave(1, 22050, tone));
  files.Add("s/st.wav", Wave(2, 22050, Tone(129, 2, 22050)));
  s_useAdpcmCompression.SetBool(true);
  kySoundSample* mono = cache->FindSound("s/mono.wav", false, SOUND_FORMAT_WAV);
  EXPECT_EQ(+mono->objectInfo.formatTag, SOUND_FORMAT_ADPCM);
  // The full block takes 68 bytes and the one with a single sample 5, together 73. The size in
  // samples stays 129.
  EXPECT_EQ(mono->objectMemSize, 73);
  EXPECT_EQ(mono->objectSize, 129);
  std::vector<uint8_t> expected(73);
  ADPCM_Compress(tone.data(), 129, expected.data());
  const auto* stored = static_cast<const kyStreamingAudioSample*>(mono->hardwareSample);
  EXPECT_EQ(std::vector<uint8_t>(stored->Data(), stored->Data() + stored->Size()), expected);
  // The lookup must go by the format asked for. Comparing with the stored tag, now ADPCM, would
  // miss this sample and load it a second time.
  EXPECT_EQ(cache->FindSound("s/mono.wav", false, SOUND_FORMAT_WAV), mono);
  // Only mono is compressed; stereo stays as wave data under the same setting.
  EXPECT_EQ(+cache->FindSound("s/st.wav", false, SOUND_FORMAT_WAV)->objectInfo.formatTag, SOUND_FORMAT_WAV);
}

TEST_F(SoundCache, EndLevelLoadPurgesWhatTheLevelDidNotAskFor) {
  // A level load that asks for nothing still prints its report, with zeros.
  cache->BeginLevelLoad();
  cache->EndLevelLoad();
  EXPECT_EQ(kyTestEnv::common.printed,
            "----- kySoundCache::EndLevelLoad -----\n    0k referenced\n    0k purged\n"
            "----------------------------------------\n");

  // The lengths are chosen so that the totals come out in whole kilobytes: 2048 samples of two
  // bytes are 4 KB.
  files.Add("s/kept.wav", Wave(1, 22050, Tone(2048, 1, 22050)));      // 4 KB
  files.Add("s/dropped.wav", Wave(1, 22050, Tone(6144, 1, 22050)));   // 12 KB
  files.Add("s/global.wav", Wave(1, 22050, Tone(1024, 1, 22050)));    // 2 KB
  kySoundSample* global = cache->FindSound("s/global.wav", false, SOUND_FORMAT_WAV);  // outside any level load
  cache->BeginLevelLoad();
  kySoundSample* kept = cache->FindSound("s/kept.wav", false, SOUND_FORMAT_WAV);
  kySoundSample* dropped = cache->FindSound("s/dropped.wav", false, SOUND_FORMAT_WAV);
  // Both samples were asked for in this level, so nothing is purged yet. The next level asks only
  // for the kept one.
  cache->EndLevelLoad();
  cache->BeginLevelLoad();
  cache->FindSound("s/kept.wav", false, SOUND_FORMAT_WAV);
  kyTestEnv::common.Clear();
  cache->EndLevelLoad();
  // Referenced is the 4 KB kept sample plus the 2 KB global one, which survives though this level
  // did not ask for it. Purged is the 12 KB dropped one.
  EXPECT_EQ(kyTestEnv::common.printed,
            "----- kySoundCache::EndLevelLoad -----\n    6k referenced\n   12k purged\n"
            "----------------------------------------\n");
  EXPECT_FALSE(kept->purged);
  EXPECT_FALSE(global->purged);
  EXPECT_TRUE(dropped->purged);
  // Purging releases the stored data but keeps the entry, so the pointer held here can still be
  // read.
  EXPECT_EQ(dropped->hardwareSample, nullptr);

  // A forced reload reads the files again and clears the level mark, so the next level load purges
  // a sample that nothing asked for since.
  cache->BeginLevelLoad();
  cache->FindSound("s/kept.wav", false, SOUND_FORMAT_WAV);
  // The order matters: the reload comes after the request and wipes the mark that request left.
  // The global sample loses its protection the same way, so both are purged below.
  cache->ReloadSounds(true);
  EXPECT_NE(kyTestEnv::common.printed.find("reloading 's/kept.wav'\n"), std::string::npos);
  kyTestEnv::common.Clear();
  cache->EndLevelLoad();
  EXPECT_TRUE(kept->purged);
  EXPECT_TRUE(global->purged);
}

TEST_F(SoundCache, ReloadReadsOnlyChangedFilesAndDefaultsRemovedOnes) {
  files.Add("s/r.wav", Wave(1, 22050, Tone(10, 1, 22050)), 5);
  kySoundSample* sample = cache->FindSound("s/r.wav", false, SOUND_FORMAT_WAV);
  kyTestEnv::common.Clear();
  // Nothing changed since the load, so the file is not read again and nothing is printed.
  cache->ReloadSounds(false);
  EXPECT_EQ(kyTestEnv::common.printed, "");
  files.Add("s/r.wav", Wave(1, 22050, Tone(30, 1, 22050)), 6);
  cache->ReloadSounds(false);
  EXPECT_EQ(kyTestEnv::common.printed, "reloading 's/r.wav'\n");
  // The sample is refilled in place, so pointers handed out earlier see the new 30 samples.
  EXPECT_EQ(sample->objectSize, 30);
  files.Remove("s/r.wav");
  cache->ReloadSounds(false);
  EXPECT_EQ(Warnings(), "Couldn't load sound 's/r.wav', defaulting\n");
  EXPECT_TRUE(sample->defaultSound);
  // The missing file was already dealt with, so a further reload does not repeat the warning.
  cache->ReloadSounds(false);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(SoundCache, OnDemandSamplesStayPurgedUntilLoaded) {
  files.Add("s/d.wav", Wave(1, 22050, Tone(10, 1, 22050)));
  // Asking on demand only registers the sample; its data is not read.
  kySoundSample* sample = cache->FindSound("s/d.wav", true, SOUND_FORMAT_WAV);
  EXPECT_TRUE(sample->purged);
  EXPECT_TRUE(sample->onDemand);
  // A second on-demand request finds the same entry and still does not load it.
  EXPECT_EQ(cache->FindSound("s/d.wav", true, SOUND_FORMAT_WAV), sample);
  EXPECT_TRUE(sample->purged);
  // An ordinary request for the same name loads the existing entry, so the pointer from the first
  // call becomes usable.
  cache->FindSound("s/d.wav", false, SOUND_FORMAT_WAV);
  EXPECT_FALSE(sample->purged);
  EXPECT_EQ(sample->objectSize, 10);
}

}  // namespace

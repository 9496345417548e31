// The wave file reader: chunks, formats and sizes of wave files, and Ogg Vorbis files decoded at
// load time or handed over compressed.
#include <gtest/gtest.h>

#include <vector>

#include "sound/WaveFile.h"
#include "tests/sound/SoundFileTestEnv.h"

namespace {

using namespace soundFixtures;

// Stores wave and Ogg bytes under names in the fixture's files, opens them through the reader and
// checks the format, the counts and the delivered bytes against the samples they were made from.
// GetNumSamples counts the samples of all channels together, while GetMemorySize counts the bytes
// that Read delivers, which for compressed sound is the size of the Ogg data. The settings that
// choose between decoding, compressed data and build mode are set before the Open they are meant
// to affect.
class WaveFile : public SoundFileTest {
protected:
  // The bytes Read delivers after a successful Open.
  std::string ReadAll(kyWaveFile& wave) {
    // The buffer is sized from the reader's own answer, so a test that knows the right size checks
    // it separately or compares the whole content.
    std::string out(static_cast<size_t>(wave.GetMemorySize()), '\0');
    EXPECT_EQ(wave.Read(&out[0], wave.GetMemorySize(), nullptr), wave.GetMemorySize());
    return out;
  }
  // Takes the samples as they lie in memory, which equals the wave file's little-endian data on a
  // little-endian host.
  static std::string Bytes(const std::vector<int16_t>& samples) {
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  }
};

TEST_F(WaveFile, CanonicalHeaderOpensWithDataAtByte44) {
  const std::vector<int16_t> tone = Tone(100, 2, 22050);
  files.Add("sound/a.wav", Wave(2, 22050, tone));
  kyWaveFile wave;
  waveformatex_t format = {};
  ASSERT_EQ(wave.Open("sound/a.wav", SOUND_FORMAT_WAV, &format), 0);
  // 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header make 44.
  EXPECT_EQ(wave.GetDataOffset(), 44);
  // 100 frames of 2 channels are 200 samples, and at 2 bytes each 400 bytes.
  EXPECT_EQ(wave.GetNumSamples(), 200);
  EXPECT_EQ(wave.GetMemorySize(), 400);
  // The unary plus hands the macro a promoted value instead of a reference to the field.
  EXPECT_EQ(+format.formatTag, 1);
  EXPECT_EQ(+format.channels, 2);
  EXPECT_EQ(+format.samplesPerSec, 22050u);
  EXPECT_EQ(+format.avgBytesPerSec, 88200u);
  EXPECT_EQ(+format.blockAlign, 4);
  EXPECT_EQ(+format.bitsPerSample, 16);
  EXPECT_EQ(ReadAll(wave), Bytes(tone));
}

TEST_F(WaveFile, ChunksAreWalkedBySize) {
  const std::vector<int16_t> tone = Tone(64, 1, 11025);
  waveOptions_t listFirst;
  // Metadata before the format, holding the word "data" that a byte scan would take for the samples.
  listFirst.before = Chunk("LIST", "INFOdata\x08\x00\x00\x00zzzzzzzz odd");
  waveOptions_t extended;
  // Two bytes more than the 16 of the plain format; a reader that assumed 16 would look for the
  // next chunk too early.
  extended.fmtSize = 18;
  waveOptions_t between;
  // Here the word "data" is the content of another chunk, so only a walk by chunk size passes over
  // it.
  between.between = Chunk("fact", std::string(4, '\x40')) + Chunk("LIST", "data");
  for (const waveOptions_t* o : {&listFirst, &extended, &between}) {
    files.Add("sound/b.wav", Wave(1, 11025, tone, *o));
    kyWaveFile wave;
    ASSERT_EQ(wave.Open("sound/b.wav", SOUND_FORMAT_WAV, nullptr), 0);
    EXPECT_EQ(wave.GetNumSamples(), 64);
    EXPECT_EQ(+wave.GetFormat().samplesPerSec, 11025u);
    EXPECT_EQ(ReadAll(wave), Bytes(tone));
  }
}

TEST_F(WaveFile, DataClaimingMoreThanTheFileIsClampedToWholeFrames) {
  std::vector<int16_t> tone = Tone(50, 2, 44100);
  waveOptions_t o;
  // Close to 2^32, and negative if taken as a signed 32-bit number, so the size has to be limited
  // by what the file holds.
  o.statedData = 0xFFFFFFF0;
  std::string bytes = Wave(2, 44100, tone, o);
  bytes.resize(bytes.size() - 2);  // half a stereo frame cut off
  files.Add("sound/long.wav", bytes);
  kyWaveFile wave;
  ASSERT_EQ(wave.Open("sound/long.wav", SOUND_FORMAT_WAV, nullptr), 0);
  // 50 frames of 4 bytes are 200; without the last 2 bytes 198 remain, which hold 49 whole frames,
  // or 196 bytes.
  EXPECT_EQ(wave.GetMemorySize(), 49 * 4);
  EXPECT_EQ(wave.GetNumSamples(), 98);
  // The expected samples lose the incomplete last frame too: 49 x 2 = 98.
  tone.resize(98);
  EXPECT_EQ(ReadAll(wave), Bytes(tone));
}

TEST_F(WaveFile, BadFilesFailAndAreClosed) {
  const std::vector<int16_t> tone = Tone(16, 1, 22050);
  waveOptions_t adpcmTag;
  adpcmTag.formatTag = 2;
  waveOptions_t shortFmt;
  shortFmt.fmtSize = 14;
  std::string noData = Wave(1, 22050, tone);
  // 36 bytes end exactly after the format chunk, so the format is valid and only the samples are
  // absent.
  noData.resize(36);
  std::string notRiff = Wave(1, 22050, tone);
  notRiff[0] = 'X';
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"format tag 2", Wave(1, 22050, tone, adpcmTag)},
      {"fmt of 14 bytes", Wave(1, 22050, tone, shortFmt)},
      {"no data chunk", noData},
      {"not RIFF", notRiff},
      {"header cut", "RIFF\x10\x00"},
  };
  for (const auto& c : cases) {
    files.Add("sound/bad.wav", c.bytes);
    kyWaveFile wave;
    EXPECT_EQ(wave.Open("sound/bad.wav", SOUND_FORMAT_WAV, nullptr), -1) << c.what;
    // Reading nothing still has to fail, which shows that the failed Open left no file open.
    EXPECT_EQ(wave.Read(nullptr, 0, nullptr), -1) << c.what << ": the file stays open";
  }
  kyWaveFile missing;
  EXPECT_EQ(missing.Open("sound/none.wav", SOUND_FORMAT_WAV, nullptr), -1);
  EXPECT_EQ(missing.GetNumSamples(), 0);
}

TEST_F(WaveFile, OggDecodesAtLoadTimeOrStaysCompressed) {
  const std::string ogg = EncodeOgg(2, 44100, Tone(1000, 2, 44100));
  files.Add("sound/st.ogg", ogg);
  s_realTimeDecoding.SetBool(false);
  {
    // The scope ends this reader before the setting changes for the second half.
    kyWaveFile wave;
    waveformatex_t format = {};
    // The extension asked for does not matter: an Ogg request opens the ".ogg" file.
    ASSERT_EQ(wave.Open("sound/st.wav", SOUND_FORMAT_OGG, &format), 0);
    EXPECT_TRUE(wave.IsOgg());
    // 1000 stereo frames decode to 2000 samples, or 4000 bytes of 16-bit sound.
    EXPECT_EQ(wave.GetNumSamples(), 2000);
    EXPECT_EQ(wave.GetMemorySize(), 4000);
    EXPECT_EQ(+format.formatTag, 1);
    EXPECT_EQ(+format.channels, 2);
    EXPECT_EQ(+format.bitsPerSample, 16);
    std::vector<int16_t> pcm(2000);
    EXPECT_EQ(wave.Read(pcm.data(), 4000, nullptr), 4000);
    int loud = 0;
    for (int16_t v : pcm) {
      // The comparison adds 1 for each sample beyond 8000 either way.
      loud += v > 8000 || v < -8000;
    }
    EXPECT_GT(loud, 500);  // the tone, not silence
  }
  s_realTimeDecoding.SetBool(true);
  kyWaveFile wave;
  waveformatex_t format = {};
  ASSERT_EQ(wave.Open("sound/st.ogg", SOUND_FORMAT_OGG, &format), 0);
  // Tag 3 marks sound left compressed. The sample count still describes the decoded sound, but the
  // memory size and the bytes read are those of the Ogg file.
  EXPECT_EQ(+format.formatTag, 3);
  EXPECT_EQ(wave.GetNumSamples(), 2000);
  EXPECT_EQ(wave.GetMemorySize(), static_cast<int>(ogg.size()));
  EXPECT_EQ(ReadAll(wave), ogg);
}

TEST_F(WaveFile, GeneratedOggCopyWinsOverTheNamedFile) {
  files.Add("sound/g.ogg", EncodeOgg(1, 22050, Tone(500, 1, 22050)));
  const std::string generated = EncodeOgg(2, 44100, Tone(700, 2, 44100));
  files.Add("generated/ogg/sound/g.ogg", generated);
  kyWaveFile wave;
  ASSERT_EQ(wave.Open("sound/g.ogg", SOUND_FORMAT_OGG, nullptr), 0);
  // The two files differ in length and channels, so the count tells which was opened: 700 x 2 =
  // 1400 against 500 for the named one.
  EXPECT_EQ(wave.GetNumSamples(), 1400);
  EXPECT_EQ(wave.GetMemorySize(), static_cast<int>(generated.size()));
}

TEST_F(WaveFile, MakingABuildReadsAnOggRequestAsAWaveFile) {
  files.Add("sound/m.wav", Wave(1, 44100, Tone(10, 1, 44100)));
  files.Add("sound/m.ogg", EncodeOgg(1, 44100, Tone(1000, 1, 44100)));
  com_makingBuild.SetBool(true);
  kyWaveFile wave;
  ASSERT_EQ(wave.Open("sound/m.wav", SOUND_FORMAT_OGG, nullptr), 0);
  EXPECT_FALSE(wave.IsOgg());
  // The wave file has 10 samples and the Ogg file 1000, so the count shows which was read.
  EXPECT_EQ(wave.GetNumSamples(), 10);
}

TEST_F(WaveFile, BrokenOggFails) {
  std::string ogg = EncodeOgg(1, 22050, Tone(500, 1, 22050));
  // Starts as a real Ogg stream but stops before the Vorbis headers are complete; the junk file
  // holds no Ogg page at all.
  files.Add("sound/cut.ogg", ogg.substr(0, 60));
  files.Add("sound/junk.ogg", std::string(5000, 'x'));
  for (const char* name : {"sound/cut.ogg", "sound/junk.ogg", "sound/missing.ogg"}) {
    kyWaveFile wave;
    EXPECT_EQ(wave.Open(name, SOUND_FORMAT_OGG, nullptr), -1) << name;
  }
}

}  // namespace

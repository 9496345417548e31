// The sample decoders: PCM and ADPCM from any position, Ogg Vorbis decoding on or seeking, the end
// of a stream, the decoder memory's rule for opening streams, and rebinding to another sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sound/ADPCM.h"
#include "sound/DecoderMemory.h"
#include "sound/SampleDecoderLocal.h"
#include "sound/SoundCache.h"
#include "sound/SoundSystemLocal.h"
#include "sound/StreamingAudioSample.h"
#include "tests/sound/SoundFileTestEnv.h"
#include "tests/sound/TestAudioHardware.h"

namespace {

using namespace soundFixtures;

// Gives each test one decoder on top of the sound system of the base class. A test builds a file
// in memory, loads it through the cache with Load, and compares what Decode returns with the
// source samples or with a separate decode of the same bytes. The base is constructed first and
// destroyed last, so the decoder lives entirely within its lifetime.
class SampleDecoder : public SoundSystemFileTest {
protected:
  SampleDecoder() { decoder = static_cast<kySampleDecoderLocal*>(kySampleDecoder::Alloc()); }
  ~SampleDecoder() override { kySampleDecoder::Free(decoder); }
  kySoundSample* Load(const char* name, const std::string& bytes, int format = SOUND_FORMAT_WAV) {
    files.Add(name, bytes);
    kySoundSample* sample = cache->FindSound(name, false, format);
    EXPECT_FALSE(sample->defaultSound) << name;
    return sample;
  }
  // Offset and count are in 44.1 kHz samples with all channels counted, whatever rate the file
  // has. Without a decoder argument the fixture's own is used, so consecutive calls continue with
  // its state.
  std::vector<float> Decode(kySoundSample* sample, int offset, int count, kySampleDecoder* d = nullptr) {
    // The fill value makes a float the decoder did not write stand out from silence.
    std::vector<float> out(static_cast<size_t>(count), -12345.0f);
    (d ? d : decoder)->Decode(sample, sample->objectInfo, static_cast<kyStreamingAudioSample*>(sample->hardwareSample),
                              offset, count, out.data());
    return out;
  }

  kySampleDecoderLocal* decoder = nullptr;
};

TEST_F(SampleDecoder, PCMFromAnOffsetReadsTheStoredSamplesAtTheRightByte) {
  std::vector<int16_t> ramp(400);
  for (size_t i = 0; i < ramp.size(); i++) {
    ramp[i] = static_cast<int16_t>(i * 3);
  }
  kySoundSample* sample = Load("s/st22.wav", Wave(2, 22050, ramp));
  // 44.1 kHz offset 100 is stored sample 50, byte 100; 64 floats take 32 stored samples, each frame twice.
  const std::vector<float> out = Decode(sample, 100, 64);
  for (int k = 0; k < 16; k++) {
    for (int repeat = 0; repeat < 2; repeat++) {
      // A stored stereo frame becomes left, right, left, right. For k = 1, out[4] and out[6] are
      // ramp[52], out[5] and out[7] are ramp[53].
      EXPECT_EQ(out[4 * k + 2 * repeat], ramp[50 + 2 * k]) << k;
      EXPECT_EQ(out[4 * k + 2 * repeat + 1], ramp[51 + 2 * k]) << k;
    }
  }
  // Past the stored data: what is left, then zeros.
  const std::vector<float> tail = Decode(sample, 2 * 390, 64);
  EXPECT_EQ(tail[0], ramp[390]);
  EXPECT_EQ(tail[19], ramp[399]);
  for (size_t i = 20; i < tail.size(); i++) {
    EXPECT_EQ(tail[i], 0.0f) << i;
  }
  EXPECT_EQ(decoder->GetSample(), sample);
}

TEST_F(SampleDecoder, ADPCMStartsAtTheBlockHoldingThePosition) {
  // Must be set before the load, since the sample is compressed while it is loaded.
  s_useAdpcmCompression.SetBool(true);
  const std::vector<int16_t> tone = Tone(1000, 1, 22050, 440.0);
  kySoundSample* sample = Load("s/m22.wav", Wave(1, 22050, tone));
  ASSERT_EQ(+sample->objectInfo.formatTag, SOUND_FORMAT_ADPCM);
  std::vector<uint8_t> packed(static_cast<size_t>(ADPCM_CompressedSize(1000)));
  ADPCM_Compress(tone.data(), 1000, packed.data());
  // ADPCM loses detail, so the expected values come from decoding the packed blocks and not from
  // the tone itself.
  std::vector<int16_t> reference(1000);
  for (int b = 0; b * 128 < 1000; b++) {
    // The last block is short: 1000 samples are seven blocks of 128 and one of 104.
    ADPCM_DecodeBlock(packed.data() + b * ADPCM_BLOCK_BYTES, reference.data() + b * 128, b * 128 + 128 > 1000 ? 1000 - b * 128 : 128);
  }
  // Stored position 200: block 1 (byte 68), sample 72 within it.
  const std::vector<float> out = Decode(sample, 400, 200);
  // The 100 stored samples run from 200 to 299 and so cross into block 2 at sample 256, which is i
  // = 56.
  for (int i = 0; i < 100; i++) {
    EXPECT_EQ(out[2 * i], reference[200 + i]) << i;
    EXPECT_EQ(out[2 * i + 1], reference[200 + i]) << i;
  }
  // Only the samples left after position 900.
  const std::vector<float> end = Decode(sample, 1800, 400);
  EXPECT_EQ(end[199], reference[999]);
  EXPECT_EQ(end[200], 0.0f);
  EXPECT_EQ(end[399], 0.0f);
  EXPECT_FALSE(decoder->HasFailed());
}

TEST_F(SampleDecoder, OggDecodesOnAtTheNextPositionAndSeeksElsewhere) {
  const std::string ogg = EncodeOgg(1, 22050, Tone(22050 * 5, 1, 22050));
  const std::vector<float> reference = DecodeOggFloats(ogg);
  kySoundSample* sample = Load("s/five.ogg", ogg, SOUND_FORMAT_OGG);
  ASSERT_EQ(+sample->objectInfo.formatTag, SOUND_FORMAT_OGG);
  // The size counts samples at the file's own rate, 110250 for five seconds, not 44.1 kHz ones.
  EXPECT_EQ(sample->objectSize, 22050 * 5);
  // Each stored float twice, scaled to the 16-bit range.
  auto expectStored = [&](const std::vector<float>& out, int storedStart) {
    for (size_t i = 0; i < out.size(); i++) {
      // A failed ASSERT only leaves this lambda, so the later positions are still checked.
      ASSERT_FLOAT_EQ(out[i], reference[static_cast<size_t>(storedStart) + i / 2] * 32768.0f) << i;
    }
  };
  expectStored(Decode(sample, 0, 8192), 0);
  // 8192 floats used up 4096 stored samples, so this call starts just where the last one stopped.
  // The next two need a seek, one forward to 50000 and one back to 10000.
  expectStored(Decode(sample, 8192, 8192), 4096);
  expectStored(Decode(sample, 100000, 8192), 50000);
  expectStored(Decode(sample, 20000, 4096), 10000);
  EXPECT_FALSE(decoder->HasFailed());
}

TEST_F(SampleDecoder, OggEndFillsZerosAndFails) {
  const std::string ogg = EncodeOgg(2, 44100, Tone(1000, 2, 44100));
  kySoundSample* sample = Load("s/short.ogg", ogg, SOUND_FORMAT_OGG);
  const std::vector<float> reference = DecodeOggFloats(ogg);
  // 1000 stereo frames at 44.1 kHz are 2000 floats with no repeats, so the output matches the
  // reference index for index.
  ASSERT_EQ(reference.size(), 2000u);
  const std::vector<float> out = Decode(sample, 0, 4096);
  for (size_t i = 0; i < 2000; i++) {
    ASSERT_FLOAT_EQ(out[i], reference[i] * 32768.0f) << i;
  }
  for (size_t i = 2000; i < out.size(); i++) {
    ASSERT_EQ(out[i], 0.0f) << i;
  }
  EXPECT_TRUE(decoder->HasFailed());
  // The failure sticks: even position 0, which decoded well before, now gives silence.
  const std::vector<float> after = Decode(sample, 0, 16);
  EXPECT_EQ(after, std::vector<float>(16, 0.0f));
}

TEST_F(SampleDecoder, NewStreamWaitsForFreeDecoderMemory) {
  const std::string ogg = EncodeOgg(1, 44100, Tone(44100, 1, 44100));
  kySoundSample* sample = Load("s/wait.ogg", ogg, SOUND_FORMAT_OGG);
  std::vector<void*> hogs;
  // Takes memory in 16 KB pieces until less is free than a new stream requires.
  while (Sound_DecoderMemory().GetFreeBlockMemory() >= kySampleDecoderLocal::MIN_FREE_TO_OPEN) {
    void* block = _decoder_malloc(16 << 10);
    ASSERT_NE(block, nullptr);
    hogs.push_back(block);
  }
  // Being short of memory is not a failure. The decoder stays unbound and silent, so the same
  // request can succeed once memory is free.
  EXPECT_EQ(Decode(sample, 0, 64), std::vector<float>(64, 0.0f));
  EXPECT_FALSE(decoder->HasFailed());
  EXPECT_EQ(decoder->GetSample(), nullptr);
  for (void* block : hogs) {
    _decoder_free(block);
  }
  const std::vector<float> out = Decode(sample, 0, 4096);
  EXPECT_EQ(decoder->GetSample(), sample);
  float loudest = 0;
  for (float v : out) {
    loudest = std::max(loudest, std::fabs(v));
  }
  // The threshold also shows that the output is scaled to the 16-bit range; floats left between -1
  // and 1 would fall far short.
  EXPECT_GT(loudest, 10000.0f);
}

TEST_F(SampleDecoder, AnotherSampleClearsTheDecoderFirst) {
  kySoundSample* ogg = Load("s/a.ogg", EncodeOgg(1, 22050, Tone(5000, 1, 22050)), SOUND_FORMAT_OGG);
  kySoundSample* pcm = Load("s/b.wav", Wave(1, 22050, std::vector<int16_t>(100, 77)));
  Decode(ogg, 0, 256);
  EXPECT_EQ(decoder->GetSample(), ogg);
  EXPECT_EQ(kySampleDecoder::GetNumUsedBlocks(), 1);
  // An open Ogg stream is charged its fixed reservation, which the console command below reports
  // as 256 kB.
  EXPECT_EQ(kySampleDecoder::GetUsedBlockMemory(), OGG_STREAM_RESERVATION);
  kyTestEnv::common.Clear();
  env.Run("listSoundDecoders\n");
  EXPECT_NE(kyTestEnv::common.printed.find("256 kB decoder memory in 1 blocks\n"), std::string::npos)
      << kyTestEnv::common.printed;

  // Decoding a wave sample needs no decoder memory, so switching to it must give the Ogg stream's
  // block back.
  const std::vector<float> out = Decode(pcm, 0, 8);
  EXPECT_EQ(out, std::vector<float>(8, 77.0f));
  EXPECT_EQ(decoder->GetSample(), pcm);
  EXPECT_EQ(kySampleDecoder::GetNumUsedBlocks(), 0);
}

TEST_F(SampleDecoder, MissingDataAndUnknownFormatsAreSilent) {
  kySoundSample* defaulted = cache->FindSound("s/none.wav", false, SOUND_FORMAT_WAV);
  EXPECT_EQ(Decode(defaulted, 0, 32), std::vector<float>(32, 0.0f));
  kySoundSample* pcm = Load("s/c.wav", Wave(1, 44100, std::vector<int16_t>(10, 5)));
  // The format is valid and the sample has data, so the null storage pointer is the only reason
  // for silence here.
  waveformatex_t pcmInfo = pcm->objectInfo;
  std::vector<float> out(8, -1.0f);
  decoder->Decode(pcm, pcmInfo, nullptr, 0, 8, out.data());
  EXPECT_EQ(out, std::vector<float>(8, 0.0f));
  EXPECT_TRUE(decoder->HasFailed());
}

}  // namespace

namespace {

TEST_F(SampleDecoder, MovieSoundAndFramesComeThroughTheDecoder) {
  movieOptions_t o;
  o.width = 64;
  o.height = 48;
  o.frames = 12;
  // 11025 samples at 22050 Hz last half a second, as long as 12 frames at 24 a second.
  o.audio = Tone(11025, 1, 22050);
  const std::string movie = EncodeMovie(o);
  kySoundSample* sample = Load("s/clip.theora", movie, SOUND_FORMAT_THEORA);
  ASSERT_EQ(+sample->objectInfo.formatTag, SOUND_FORMAT_THEORA);
  EXPECT_EQ(sample->objectSize, 11025);
  // The whole movie file stays in memory, video included, while the size above counts only the
  // sound's samples.
  EXPECT_EQ(sample->objectMemSize, static_cast<int>(movie.size()));
  const std::vector<float> reference = DecodeOggFloats(movie);
  const std::vector<float> out = Decode(sample, 2000, 4096);
  for (size_t i = 0; i < out.size(); i++) {
    // Offset 2000 is stored sample 1000, and each stored sample appears twice.
    ASSERT_FLOAT_EQ(out[i], reference[1000 + i / 2] * 32768.0f) << i;
  }
  EXPECT_EQ(kySampleDecoder::GetUsedBlockMemory(), THEORA_STREAM_RESERVATION);
  decoder->SkipVideoTo(sample, sample->objectInfo, 2000);
  const videoFrame_t frame = decoder->GetVideoFrame(0);
  EXPECT_EQ(frame.width, 64);
  EXPECT_EQ(frame.height, 48);
  // The seek to the audio position decoded the video along: the frame is the movie's frame there.
  const std::vector<movieFrame_t> frames = DecodeMovieFrames(movie);
  const std::string y(reinterpret_cast<const char*>(frame.y), 64 * 48);
  // The luma gradient moves with every frame and does not repeat within 12 frames, so an exact
  // match tells which frame is shown.
  const auto shown = std::find_if(frames.begin(), frames.end(), [&](const movieFrame_t& f) { return f.y == y; });
  ASSERT_TRUE(shown != frames.end());
  // Frame times are end times. Position 2000 is 0.045 s, so the limit is 0.087 s: the second
  // frame, ending at 0.083 s, passes and the third, ending at 0.125 s, does not.
  EXPECT_LE(shown->time, 2000 / 44100.0 + 1.0 / 24);

  // A decoder bound to an Ogg Vorbis sample has no frames.
  kySoundSample* ogg = Load("s/v.ogg", EncodeOgg(1, 22050, Tone(4000, 1, 22050)), SOUND_FORMAT_OGG);
  // Decoding the other sample rebinds the decoder, which must drop the movie's picture as well.
  Decode(ogg, 0, 256);
  EXPECT_EQ(decoder->GetVideoFrame(0).y, nullptr);
  EXPECT_EQ(decoder->GetVideoFrame(0).width, 0);
}

}  // namespace

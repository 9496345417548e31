// Decoding PCM, ADPCM and Ogg Vorbis samples into 44.1 kHz floats, the decoder pool, and the start
// and stop of the decoder memory.
#include "sound/SampleDecoderLocal.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <vector>

#include "corelib/containers/List.h"
#include "corelib/memory/BlockAlloc.h"
#include "corelib/simd/SIMD.h"
#include "sound/ADPCM.h"
#include "sound/DecoderLock.h"
#include "sound/DecoderMemory.h"
#include "sound/SoundCache.h"
#include "sound/SoundSystemLocal.h"
#include "sound/StreamingAudioSample.h"
#include "sound/hardware/AudioHardware.h"

namespace {

// Turns the stored data of one sample at a time into 44.1 kHz floats, on decoders built in pooled
// storage. Decode drops the old state when the sample or format changes, then picks a path by
// format under the decoder lock. PCM and ADPCM find their data afresh from the offset on each
// call, while Vorbis and movies keep a stream open and seek only when the offset does not continue
// the last one. A failure sticks until ClearDecoder, and until then Decode writes silence.
kyBlockAlloc<kySampleDecoderLocal, 64> decoderPool;
// The decoders handed out, so that Shutdown can destroy them with their streams.
kyList<kySampleDecoderLocal*> liveDecoders;

// 0 at 44100 Hz, 1 at 22050 Hz, 2 at 11025 Hz; -1 for a rate no decoder plays.
int RateShift(uint32_t rate) {
  // Shifting right turns 44.1 kHz counts into stored ones and shifting left turns them back: at
  // 11025 Hz, 4096 output samples need 4096 >> 2 = 1024 stored ones.
  switch (rate) {
    case 44100:
      return 0;
    case 22050:
      return 1;
    case 11025:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

void kySampleDecoder::Init() { Sound_DecoderMemory().Init(); }

void kySampleDecoder::Shutdown() {
  // The decoders first: their streams give their reservations back into the memory.
  for (kySampleDecoderLocal* decoder : liveDecoders) {
    decoder->~kySampleDecoderLocal();
  }
  // With the list empty, a Free that comes after Shutdown finds no entry and returns before it
  // touches the destroyed decoder.
  liveDecoders.Clear();
  decoderPool.Shutdown();
  Sound_DecoderMemory().Shutdown();
}

kySampleDecoder* kySampleDecoder::Alloc() {
  // The constructor runs in the pool's storage, so Free and Shutdown call the destructor by hand.
  kySampleDecoderLocal* decoder = new (decoderPool.Alloc()) kySampleDecoderLocal;
  liveDecoders.Append(decoder);
  return decoder;
}

void kySampleDecoder::Free(kySampleDecoder* decoder) {
  kySampleDecoderLocal* local = static_cast<kySampleDecoderLocal*>(decoder);
  // Removing the entry doubles as the check that the decoder is still live; null or an unlisted
  // pointer is ignored.
  if (!local || !liveDecoders.Remove(local)) {
    return;
  }
  local->~kySampleDecoderLocal();
  decoderPool.Free(local);
}

int kySampleDecoder::GetNumUsedBlocks() { return Sound_DecoderMemory().GetNumUsedBlocks(); }

int kySampleDecoder::GetUsedBlockMemory() { return Sound_DecoderMemory().GetUsedBlockMemory(); }

kySampleDecoderLocal::kySampleDecoderLocal() : file("decoder") {}

kySampleDecoderLocal::~kySampleDecoderLocal() { ClearDecoder(); }

void kySampleDecoderLocal::Decode(kySoundSample* sample, const waveformatex_t& info, kyStreamingAudioSample* stored,
                                  int sampleOffset, int sampleCount, float* destination) {
  // ClearDecoder takes the decoder lock itself, so it runs before the lock is taken below. A
  // stream that found too little memory to open left lastSample null, so the next call passes here
  // again and retries.
  if (info.formatTag != lastFormat || sample != lastSample) {
    ClearDecoder();
  }
  kyAudioHardware* hardware = soundSystemLocal.GetHardware();
  // Set after the clearing, which zeroes it, and also when nothing gets decoded.
  lastDecodeTime = hardware ? hardware->GetMixTime() : 0;
  if (sampleCount <= 0) {
    return;
  }
  int decoded = 0;
  if (!failed) {
    zuScopedLock lock(Sound_DecoderLock());
    switch (info.formatTag) {
      case SOUND_FORMAT_WAV:
        decoded = DecodePCM(sample, info, stored, sampleOffset, sampleCount, destination);
        break;
      case SOUND_FORMAT_ADPCM:
        decoded = DecodeADPCM(sample, info, stored, sampleOffset, sampleCount, destination);
        break;
      case SOUND_FORMAT_OGG:
      case SOUND_FORMAT_THEORA:
        decoded = DecodeStream(sample, info, stored, sampleOffset, sampleCount, destination);
        break;
      default:
        break;
    }
  }
  // Fills whatever the chosen path did not write, which is the whole buffer after a failure or for
  // an unknown format.
  if (decoded < sampleCount) {
    std::memset(destination + decoded, 0, static_cast<size_t>(sampleCount - decoded) * sizeof(float));
  }
}

int kySampleDecoderLocal::DecodePCM(kySoundSample* sample, const waveformatex_t& info,
                                    kyStreamingAudioSample* stored, int offset, int count, float* destination) {
  lastFormat = SOUND_FORMAT_WAV;
  lastSample = sample;
  const int shift = RateShift(info.samplesPerSec);
  const uint8_t* data = nullptr;
  int length = 0;
  // GetData takes a byte offset, and a stored sample has two bytes: at 22050 Hz, offset 8192 is
  // stored sample 4096, at byte 8192.
  if (shift < 0 || !stored || !stored->GetData(2 * (offset >> shift), &data, &length)) {
    failed = true;
    return 0;
  }
  int n = count >> shift;
  if (n > length / 2) {
    n = length / 2;
  }
  kySIMD::activeProcessor->UpSamplePCMTo44kHz(destination, reinterpret_cast<const short*>(data), n,
                                              static_cast<int>(info.samplesPerSec), info.channels);
  return n << shift;
}

int kySampleDecoderLocal::DecodeADPCM(kySoundSample* sample, const waveformatex_t& info,
                                      kyStreamingAudioSample* stored, int offset, int count, float* destination) {
  lastFormat = SOUND_FORMAT_ADPCM;
  lastSample = sample;
  const int shift = RateShift(info.samplesPerSec);
  if (shift < 0 || !stored || !stored->Data()) {
    failed = true;
    return 0;
  }
  const int pos = offset >> shift;
  // A block can only be decoded from its start, so the offset splits into a block and a place in
  // it. At 22050 Hz, offset 1000 is sample 500: block 3, at byte 204, and 116 samples into it.
  const int inBlock = pos % ADPCM_BLOCK_SAMPLES;
  const uint8_t* data = nullptr;
  int length = 0;
  if (!stored->GetData((pos / ADPCM_BLOCK_SAMPLES) * ADPCM_BLOCK_BYTES, &data, &length)) {
    failed = true;
    return 0;
  }
  // Takes off 4 header bytes per block, a short last block included, and counts two samples for
  // each byte left: 168 bytes are 3 blocks, so 2 * (168 - 12) = 312 samples.
  const int storedSamples = 2 * (length - ADPCM_BLOCK_HEADER * ((length + ADPCM_BLOCK_BYTES - 1) / ADPCM_BLOCK_BYTES));
  int n = count >> shift;
  if (n > storedSamples - inBlock) {
    n = storedSamples - inBlock;
  }
  if (n <= 0) {
    return 0;
  }
  // Staged so that the first wanted sample is 16-byte aligned for the conversion.
  const int needed = n + inBlock;
  staging.resize(static_cast<size_t>(needed) + 16);
  const uintptr_t wanted = reinterpret_cast<uintptr_t>(staging.data() + inBlock);
  // Moves the start by 0 to 7 samples, which the 16 spare ones cover. If the wanted address ends
  // in 6, 10 bytes or 5 samples are added; the outer mask turns 16 into 0 when it is aligned
  // already.
  int16_t* base = staging.data() + ((16 - (wanted & 15)) & 15) / 2;
  for (int done = 0; done < needed; done += ADPCM_BLOCK_SAMPLES) {
    const int samples = needed - done < ADPCM_BLOCK_SAMPLES ? needed - done : ADPCM_BLOCK_SAMPLES;
    ADPCM_DecodeBlock(data + (done / ADPCM_BLOCK_SAMPLES) * ADPCM_BLOCK_BYTES, base + done, samples);
  }
  kySIMD::activeProcessor->UpSamplePCMTo44kHz(destination, base + inBlock, n, static_cast<int>(info.samplesPerSec),
                                              info.channels);
  return n << shift;
}

bool kySampleDecoderLocal::OpenStream(kySoundSample* sample, int format, kyStreamingAudioSample* stored) {
  // Returns before lastSample is set, so the stream counts as not yet opened rather than failed.
  if (Sound_DecoderMemory().GetFreeBlockMemory() < MIN_FREE_TO_OPEN) {
    return false;
  }
  // Set before the opening, since CloseStream clears the movie by lastFormat, even after a failed
  // Open.
  lastFormat = format;
  lastSample = sample;
  if (!stored || !stored->Data()) {
    failed = true;
    return true;
  }
  file.SetData(reinterpret_cast<const char*>(stored->Data()), stored->Size());
  if (format == SOUND_FORMAT_THEORA) {
    failed = !movie.Open(&file);
  } else {
    ogg = new OggVorbis_File;
    if (ov_open_callbacks(&file, ogg, nullptr, 0, Sound_OggCallbacks()) < 0) {
      // A failed ov_open_callbacks has already cleaned up the struct, so only its memory is
      // deleted; the null keeps CloseStream from calling ov_clear on it.
      delete ogg;
      ogg = nullptr;
      failed = true;
    }
  }
  if (!failed) {
    // The block is never written to; holding it makes the stream count in the free memory tested
    // above.
    reservation = _decoder_malloc(format == SOUND_FORMAT_THEORA ? THEORA_STREAM_RESERVATION : OGG_STREAM_RESERVATION);
  }
  return true;
}

int kySampleDecoderLocal::DecodeStream(kySoundSample* sample, const waveformatex_t& info,
                                    kyStreamingAudioSample* stored, int offset, int count, float* destination) {
  const int shift = RateShift(info.samplesPerSec);
  const int channels = info.channels;
  if (shift < 0 || channels < 1) {
    failed = true;
    return 0;
  }
  const bool isMovie = info.formatTag == SOUND_FORMAT_THEORA;
  if (!lastSample && !OpenStream(sample, info.formatTag, stored)) {
    return 0;
  }
  if (failed) {
    return 0;
  }
  const int pos = offset >> shift;
  // Offsets count samples over all channels but seeks go by frames: in stereo, position 4096 is
  // frame 2048. A new stream stands at 0, as does lastSampleOffset after a clear, so playing from
  // the start needs no seek.
  if (pos != lastSampleOffset &&
      (isMovie ? movie.PcmSeek(pos / channels) : ov_pcm_seek(ogg, pos / channels)) != 0) {
    failed = true;
    return 0;
  }
  lastSampleOffset = pos;
  int remaining = count >> shift;
  int done = 0;
  // One read may give fewer frames than asked for, so it repeats until less than a whole frame
  // remains.
  while (remaining >= channels) {
    float** pcm = nullptr;
    int section = 0;
    const long frames =
        isMovie ? movie.ReadFloat(&pcm, remaining / channels) : ov_read_float(ogg, &pcm, remaining / channels, &section);
    // At the end of the data the samples decoded so far are kept, while a negative result drops
    // them all and Decode silences the buffer.
    if (frames == 0) {
      failed = true;
      break;
    }
    if (frames < 0) {
      failed = true;
      return 0;
    }
    const int samples = static_cast<int>(frames) * channels;
    kySIMD::activeProcessor->UpSampleOGGTo44kHz(destination + (done << shift), pcm, samples,
                                                static_cast<int>(info.samplesPerSec), channels);
    remaining -= samples;
    done += samples;
  }
  // Moves on by what was read, so that a call continuing from here does not seek.
  lastSampleOffset += done;
  return done << shift;
}

void kySampleDecoderLocal::CloseStream() {
  if (ogg) {
    ov_clear(ogg);
    delete ogg;
    ogg = nullptr;
  }
  // Relies on lastFormat still naming the open stream, so ClearDecoder must close before it resets
  // the fields.
  if (lastFormat == SOUND_FORMAT_THEORA) {
    movie.Clear();
  }
  _decoder_free(reservation);
  reservation = nullptr;
}

// Also the way out of a failure: the next Decode starts afresh and opens its stream again.
void kySampleDecoderLocal::ClearDecoder() {
  zuScopedLock lock(Sound_DecoderLock());
  CloseStream();
  failed = false;
  lastFormat = SOUND_FORMAT_WAV;
  lastSample = nullptr;
  lastSampleOffset = 0;
  lastDecodeTime = 0;
}

void kySampleDecoderLocal::SkipVideoTo(kySoundSample*, const waveformatex_t& info, int position) {
  if (!failed && lastSample && info.formatTag == SOUND_FORMAT_THEORA) {
    zuScopedLock lock(Sound_DecoderLock());
    movie.SkipVideoTo(position);
  }
}

videoFrame_t kySampleDecoderLocal::GetVideoFrame(int position) {
  // No format is passed in, so it comes from the bound sample; without a movie the frame is all
  // zero.
  if (failed || !lastSample || lastSample->objectInfo.formatTag != SOUND_FORMAT_THEORA) {
    return videoFrame_t{};
  }
  zuScopedLock lock(Sound_DecoderLock());
  return movie.GetVideoFrame(position);
}

// A channel's part of a mixing block: its samples for the block (lead-in, loops, random entries),
// nearest-sample pitch, one gain per speaker from the volume and the direction to the listener,
// and the ramped add into the block.
#include <cmath>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/simd/SIMD.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCVars.h"
#include "sound/SoundCache.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "sound/StreamingAudioSample.h"
#include "sound/hardware/AudioHardwareSoftware.h"

namespace {

constexpr int BLOCK = SOUND_BLOCK_FRAMES;
constexpr float SPEAKER_K = 0.707f;

// Zeros and the count rounded up to whole source samples: a 22 kHz sample decodes in pairs of
// 44.1 kHz values, an 11 kHz one in fours.
int WholeSourceSamples(int count, const kySoundSample* rateOf) {
  const int rate = static_cast<int>(rateOf->objectInfo.samplesPerSec);
  const int shift = rate > 0 ? 22100 / rate : 0;
  const int step = 1 << (shift < 8 ? shift : 8);
  return (count + step - 1) & ~(step - 1);
}

void Zero(float* out, int count) {
  for (int i = 0; i < count; i++) out[i] = 0.0f;
}

// True for a sample that can be decoded now; a purged one says so under s_showPurgedSounds.
bool Playable(const kySoundSample* sample) {
  if (!sample) return false;
  if (sample->purged) {
    if (s_showPurgedSounds.GetBool()) {
      kyLib::common->PrintfNoRefresh("^1Tried to play a purged sample: '%s'\n", sample->name.c_str());
    }
    return false;
  }
  return true;
}

// Nearest-sample pitch of a mono block: out[i] = in[(int)(i * pitch)]. The indexes are worked out
// four at a time, each the same float product truncated as the one-at-a-time form gives.
void Resample(const float* in, float pitch, float* out) {
  typedef float float4_t __attribute__((vector_size(16)));
  typedef int int4_t __attribute__((vector_size(16)));
  const float4_t step = {pitch, pitch, pitch, pitch};
  int4_t at = {0, 1, 2, 3};
  const int4_t four = {4, 4, 4, 4};
  for (int i = 0; i < BLOCK; i += 4, at += four) {
    const int4_t from = __builtin_convertvector(__builtin_convertvector(at, float4_t) * step, int4_t);
    out[i] = in[from[0]];
    out[i + 1] = in[from[1]];
    out[i + 2] = in[from[2]];
    out[i + 3] = in[from[3]];
  }
}

}  // namespace

void kySoundChannel::DecodeInto(kySoundSample* sample, const kySoundSample* rateOf, int offset, int count,
                                float* out) {
  kyAudioSample* stored = sample->hardwareSample;
  if (decoder && stored && stored->IsStreaming()) {
    decoder->SkipVideoTo(sample, sample->objectInfo, previousPlayPosition);
    decoder->Decode(sample, sample->objectInfo, static_cast<kyStreamingAudioSample*>(stored), offset,
                    WholeSourceSamples(count, rateOf), out);
  } else {
    Zero(out, count);
  }
}

void kySoundChannel::GatherSamples(int offset, int count, float* out) {
  if (offset < 0) {
    const int n = -offset < count ? -offset : count;
    Zero(out, n);
    out += n, offset += n, count -= n;
  }
  kySoundSample* sample = leadinSample;
  const int length = sample ? sample->LengthIn44kHzSamples() : 0;
  if (sample && count > 0 && offset < length) {
    const int n = length - offset < count ? length - offset : count;
    DecodeInto(sample, sample, offset, n, out);
    offset += n, out += n, count -= n;
  }
  if ((parms.soundShaderFlags & SSF_LOOPING) && count > 0 && soundShader && sample) {
    kySoundSample* entry = entryIndex >= 0 && entryIndex < soundShader->GetNumEntries()
                               ? soundShader->GetEntry(entryIndex)
                               : nullptr;
    static uint32_t randomState = 0;
    if (Playable(entry)) {
      int past = offset - length;
      while (count > 0) {
        int e = entry->LengthIn44kHzSamples();
        if (e <= 0) break;
        int d = past - loopStart;
        if (d < 0) {
          // The position moved back before the loop start: keep the loop's phase, never decode
          // before the entry.
          d = (d % e + e) % e;
          loopStart = past - d;
        }
        while (d >= e) {
          d %= e;
          loopStart = past - d;
          if (parms.soundShaderFlags & SSF_RANDOMIZE) {
            randomState = randomState * 69069u + 1u;
            const int entries = soundShader->GetNumEntries();
            entryIndex = entries > 0 ? static_cast<int>(randomState & 0x7FFF) % entries : 0;
          }
          entry = soundShader->GetEntry(entryIndex);
          if (!Playable(entry)) {
            e = 0;
            break;
          }
          e = entry->LengthIn44kHzSamples();
          if (e <= 0) break;
        }
        if (e <= 0) break;
        const int m = e - d < count ? e - d : count;
        DecodeInto(entry, sample, d, m, out);
        count -= m, past += m, out += m;
      }
    }
  }
  Zero(out, count);
}

void kySoundChannel::ComputeSpeakerGains(const kySoundWorldLocal& world, int numSpeakers, const kyVec3& position,
                                         float gains[8], float nearRatio) {
  const kyVec3 d = position - world.listenerPos;
  const kyMat3& axis = world.listenerAxis;
  float x = axis[0] * d, y = axis[1] * d, z = axis[2] * d;
  const float len = std::sqrt(x * x + y * y + z * z);
  if (len >= 1.1920929e-7f) {
    x /= len, y /= len, z /= len;
  }
  for (int k = 0; k < 8; k++) gains[k] = 0.0f;
  // Speaker directions in the listener's frame: forward, left.
  static const float dirs[8][2] = {{SPEAKER_K, SPEAKER_K},  {SPEAKER_K, -SPEAKER_K}, {SPEAKER_K, 0.0f}, {0.0f, 0.0f},
                                   {-SPEAKER_K, SPEAKER_K}, {-SPEAKER_K, -SPEAKER_K}, {0.0f, SPEAKER_K}, {0.0f, -SPEAKER_K}};
  auto dotGain = [&](int k, float bias, float floor) {
    const float g = (dirs[k][0] * x + dirs[k][1] * y + bias) / (1.0f + bias);
    return g < floor ? floor : g;
  };
  if (numSpeakers == 6 || numSpeakers == 8) {
    const float bias = numSpeakers == 6 ? s_dotbias6.GetFloat() : s_dotbias8.GetFloat();
    const float floor = numSpeakers == 6 ? s_minVolume6.GetFloat() : s_minVolume8.GetFloat();
    for (int k = 0; k < numSpeakers; k++) {
      if (k != 3) gains[k] = dotGain(k, bias, floor);
    }
    gains[3] = s_subFraction.GetFloat();
  } else if (numSpeakers == 4) {
    const float bias = s_dotbias4.GetFloat(), floor = s_minVolume4.GetFloat();
    for (int k : {0, 1, 4, 5}) gains[k] = dotGain(k, bias, floor);
  } else if (s_earSeperationAlgo.GetInteger() == 1) {
    const float w = s_esa1_maxWindow.GetFloat(), m = s_esa1_minVolume.GetFloat();
    const float q[2] = {(1.0f + y) / 2.0f, (1.0f - y) / 2.0f};
    for (int k = 0; k < 2; k++) gains[k] = q[k] > 1.0f - w ? 1.0f : m + (1.0f - m) * q[k] / (1.0f - w);
  } else {
    const float b = s_dotbias2.GetFloat();
    const float bias = b + (1.0f - nearRatio) * (s_spatializationDecay.GetFloat() - b);
    const float floor = s_minVolume2.GetFloat();
    const float left = (b + y) / (bias + 1.0f), right = (b - y) / (bias + 1.0f);
    gains[0] = left < floor ? floor : left;
    gains[1] = right < floor ? floor : right;
  }
}

void kySoundChannel::ComputeGains(const kySoundEmitterLocal& owner, int numSpeakers, float gains[8]) const {
  const kySoundWorldLocal& world = *owner.soundWorld;
  const int flags = parms.soundShaderFlags;
  const float vol = lastVolume;
  const bool own = (flags & SSF_GLOBAL) || owner.listenerId == world.listenerPrivateId;
  const bool direct = (flags & SSF_NO_OCCLUSION) || !s_useOcclusion.GetBool();
  const bool omni = (leadinSample && leadinSample->objectInfo.channels == 2) || (flags & SSF_OMNIDIRECTIONAL);
  if (own || omni) {
    for (int k = 0; k < 8; k++) gains[k] = vol * s_globalFraction.GetFloat();
    gains[3] = vol * s_subFraction.GetFloat();
  } else {
    const kyVec3 position = (direct ? owner.origin : owner.spatializedOrigin) * 0.0254f;
    const float distance = direct ? owner.directDistance : owner.realDistance;
    const float nearRatio =
        parms.minDistance > 0.0f && distance <= parms.minDistance ? distance / parms.minDistance : 1.0f;
    ComputeSpeakerGains(world, numSpeakers, position, gains, nearRatio);
    for (int k = 0; k < 8; k++) gains[k] *= vol;
  }
  const int mask = soundShader->GetSpeakerMask();
  for (int k = 0; k < 8; k++) {
    if (mask != 0 && !(mask & (1 << k))) gains[k] = 0.0f;
    if (s_clipVolumes.GetBool() && !(flags & SSF_UNCLAMPED) && gains[k] > 1.0f) gains[k] = 1.0f;
  }
}

void kySoundChannel::Mix(kySoundEmitterLocal* owner, int blockPosition, int numSpeakers, float* mixBuffer) {
  if (!soundShader || !owner || !owner->soundWorld) return;
  // A block at the highest pitch, 8, of a stereo sample, and the rounding up to whole source samples.
  alignas(16) static float work[SOUND_MAX_PITCH_SAMPLES + 8];
  // Resampling reads the gathered values into a block of their own: the same values as reading
  // them in place upward for a pitch above 1 and downward below it, and a loop whose reads do not
  // wait on its writes.
  alignas(16) static float block[2 * BLOCK];
  const float p = currentPitch;
  const bool stereo = leadinSample && leadinSample->objectInfo.channels == 2;
  const float* samples = work;
  if (stereo) {
    // Whole frames: an index of 2 * i * pitch can fall on a right value and would cross the
    // channels.
    GatherSamples(playPosition * 2, static_cast<int>(p * 8192 + 0.5f), work);
    if (p != 1.0f) {
      for (int i = 0; i < BLOCK; i++) {
        const int from = 2 * static_cast<int>(i * p);
        block[2 * i] = work[from];
        block[2 * i + 1] = work[from + 1];
      }
      samples = block;
    }
  } else {
    GatherSamples(playPosition, static_cast<int>(p * 4096 + 0.5f), work);
    if (p != 1.0f) {
      Resample(work, p, block);
      samples = block;
    }
  }

  alignas(16) float gains[8];
  ComputeGains(*owner, numSpeakers, gains);
  if (start44kHzTime == blockPosition) {
    for (int k = 0; k < 8; k++) lastV[k] = gains[k];
  }
  kySIMDProcessor* simd = kySIMD::activeProcessor;
  switch (numSpeakers) {
    case 6:
      stereo ? simd->MixSoundSixSpeakerStereo(mixBuffer, samples, BLOCK, lastV, gains)
             : simd->MixSoundSixSpeakerMono(mixBuffer, samples, BLOCK, lastV, gains);
      break;
    case 8:
      stereo ? simd->MixSoundEightSpeakerStereo(mixBuffer, samples, BLOCK, lastV, gains)
             : simd->MixSoundEightSpeakerMono(mixBuffer, samples, BLOCK, lastV, gains);
      break;
    case 4:
      stereo ? simd->MixSoundFourSpeakerStereo(mixBuffer, samples, BLOCK, lastV, gains)
             : simd->MixSoundFourSpeakerMono(mixBuffer, samples, BLOCK, lastV, gains);
      break;
    default:
      stereo ? simd->MixSoundTwoSpeakerStereo(mixBuffer, samples, BLOCK, lastV, gains)
             : simd->MixSoundTwoSpeakerMono(mixBuffer, samples, BLOCK, lastV, gains);
      break;
  }
  for (int k = 0; k < 8; k++) lastV[k] = gains[k];
}

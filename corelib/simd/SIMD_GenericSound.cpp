// The generic processor's sound operations: up-sampling to 44.1 kHz, ramped mixing, conversion to 16-bit samples.
#include "corelib/simd/SIMD_Generic.h"

namespace {

// Repeats each frame of frames source frames `factor` times; read(i, c) gives channel c of frame i.
template <typename Read>
void Repeat(float* dest, int frames, int channels, int factor, Read read) {
  for (int i = 0; i < frames; i++) {
    for (int r = 0; r < factor; r++) {
      for (int c = 0; c < channels; c++) *dest++ = read(i, c);
    }
  }
}

int FactorForRate(int sourceRate) {
  switch (sourceRate) {
    case 11025: return 4;
    case 22050: return 2;
    case 44100: return 1;
    default: return 0;
  }
}

// The ramp step over one block: exactly 1/4096.
constexpr float kRampStep = 1.0f / MIXER_BLOCK_FRAMES;

// Adds one block of a sound into an S-speaker mix. speaker[c] is the volume index of output channel c,
// input[c] its input channel (0 left or mono, 1 right).
template <int S, bool stereo>
void MixBlock(float* mix, const float* samples, const float* startVolumes, const float* endVolumes, const int (&speaker)[S],
              const int (&input)[S]) {
  float v[S];
  float inc[S];
  for (int c = 0; c < S; c++) {
    v[c] = startVolumes[speaker[c]];
    inc[c] = (endVolumes[speaker[c]] - startVolumes[speaker[c]]) * kRampStep;
  }
  for (int i = 0; i < MIXER_BLOCK_FRAMES; i++) {
    float in[2];
    if (stereo) {
      in[0] = samples[2 * i];
      in[1] = samples[2 * i + 1];
    } else {
      in[0] = in[1] = samples[i];
    }
    float* out = mix + i * S;
    for (int c = 0; c < S; c++) {
      out[c] += in[input[c]] * v[c];
      v[c] += inc[c];
    }
  }
}

}  // namespace

void kySIMD_Generic::UpSamplePCMTo44kHz(float* dest, const short* pcm, const int sampleCount, const int sourceRate,
                                        const int numChannels) {
  const int factor = FactorForRate(sourceRate);
  if (factor == 0 || sampleCount <= 0) return;
  if (factor == 1) {
    for (int i = 0; i < sampleCount; i++) dest[i] = pcm[i];
  } else if (numChannels == 1) {
    Repeat(dest, sampleCount, 1, factor, [pcm](int i, int) { return static_cast<float>(pcm[i]); });
  } else {
    Repeat(dest, sampleCount / 2, 2, factor, [pcm](int i, int c) { return static_cast<float>(pcm[2 * i + c]); });
  }
}

void kySIMD_Generic::UpSampleOGGTo44kHz(float* dest, const float* const* ogg, const int sampleCount, const int sourceRate,
                                        const int numChannels) {
  const int factor = FactorForRate(sourceRate);
  if (factor == 0 || sampleCount <= 0) return;
  if (numChannels == 1) {
    Repeat(dest, sampleCount, 1, factor, [ogg](int i, int) { return ogg[0][i] * 32768.0f; });
  } else {
    Repeat(dest, sampleCount / 2, 2, factor, [ogg](int i, int c) { return ogg[c][i] * 32768.0f; });
  }
}

void kySIMD_Generic::MixSoundTwoSpeakerMono(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                            const float* endVolumes) {
  static const int speaker[2] = {0, 1}, input[2] = {0, 0};
  MixBlock<2, false>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundTwoSpeakerStereo(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                              const float* endVolumes) {
  static const int speaker[2] = {0, 1}, input[2] = {0, 1};
  MixBlock<2, true>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundFourSpeakerMono(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                             const float* endVolumes) {
  static const int speaker[4] = {0, 1, 4, 5}, input[4] = {0, 0, 0, 0};
  MixBlock<4, false>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundFourSpeakerStereo(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                               const float* endVolumes) {
  static const int speaker[4] = {0, 1, 4, 5}, input[4] = {0, 1, 0, 1};
  MixBlock<4, true>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundSixSpeakerMono(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                            const float* endVolumes) {
  static const int speaker[6] = {0, 1, 2, 3, 4, 5}, input[6] = {0, 0, 0, 0, 0, 0};
  MixBlock<6, false>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundSixSpeakerStereo(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                              const float* endVolumes) {
  static const int speaker[6] = {0, 1, 2, 3, 4, 5}, input[6] = {0, 1, 0, 0, 0, 1};
  MixBlock<6, true>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundEightSpeakerMono(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                              const float* endVolumes) {
  static const int speaker[8] = {0, 1, 2, 3, 4, 5, 6, 7}, input[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  MixBlock<8, false>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundEightSpeakerStereo(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                                const float* endVolumes) {
  static const int speaker[8] = {0, 1, 2, 3, 4, 5, 6, 7}, input[8] = {0, 1, 0, 0, 0, 1, 0, 1};
  MixBlock<8, true>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}

void kySIMD_Generic::MixedSoundToSamples(short* samples, const float* mixBuffer, const int sampleCount) {
  for (int i = 0; i < sampleCount; i++) {
    const float v = mixBuffer[i];
    if (v <= -32768.0f) {
      samples[i] = -32768;
    } else if (v >= 32767.0f) {
      samples[i] = 32767;
    } else if (v != v) {
      // A NaN has no integer value; silence instead of an undefined conversion.
      samples[i] = 0;
    } else {
      samples[i] = static_cast<short>(static_cast<int>(v));
    }
  }
}

// The generic processor's sound operations: up-sampling to 44.1 kHz, ramped mixing, conversion to 16-bit samples.
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KY_MIX_AVX 1
#endif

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

// The same with the factor and channel count known, which lets the compiler unroll and vectorise.
template <int factor, int channels, typename Read>
void RepeatFixed(float* dest, int frames, Read read) {
  for (int i = 0; i < frames; i++) {
    for (int c = 0; c < channels; c++) {
      const float v = read(i, c);
      for (int r = 0; r < factor; r++) dest[(i * factor + r) * channels + c] = v;
    }
  }
}

// Repeat for the rates and channel counts sounds have (factor 1, 2 or 4; one or two channels).
template <typename Read>
void RepeatFrames(float* dest, int frames, int channels, int factor, Read read) {
  if (channels == 1) {
    if (factor == 1) return RepeatFixed<1, 1>(dest, frames, read);
    if (factor == 2) return RepeatFixed<2, 1>(dest, frames, read);
    if (factor == 4) return RepeatFixed<4, 1>(dest, frames, read);
  } else if (channels == 2) {
    if (factor == 1) return RepeatFixed<1, 2>(dest, frames, read);
    if (factor == 2) return RepeatFixed<2, 2>(dest, frames, read);
    if (factor == 4) return RepeatFixed<4, 2>(dest, frames, read);
  }
  Repeat(dest, frames, channels, factor, read);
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

// Adds one block of a sound into output channels c0 .. c0 + N - 1 of an S-speaker mix. speaker[c] is the
// volume index of output channel c, input[c] its input channel (0 left or mono, 1 right). The lanes of the
// vector are the channels: each channel's sum and ramp are the same single-precision operations as in a
// scalar loop, so vectorising across channels leaves every result bit unchanged.
typedef float lanes2_t __attribute__((vector_size(8)));
typedef float lanes4_t __attribute__((vector_size(16)));
typedef float lanes8_t __attribute__((vector_size(32)));
typedef int mask2_t __attribute__((vector_size(8)));
typedef int mask4_t __attribute__((vector_size(16)));
typedef int mask8_t __attribute__((vector_size(32)));

template <int N>
struct Lanes;
template <>
struct Lanes<2> {
  typedef lanes2_t value_t;
  typedef mask2_t mask_t;
};
template <>
struct Lanes<4> {
  typedef lanes4_t value_t;
  typedef mask4_t mask_t;
};
template <>
struct Lanes<8> {
  typedef lanes8_t value_t;
  typedef mask8_t mask_t;
};

template <typename lanes_t, int W>
inline lanes_t Splat(float x) {
  if constexpr (W == 4) {
    return lanes_t{x, x, x, x};
  } else {
    return lanes_t{x, x};
  }
}

// Channels are taken four at a time (two at the end): without wider registers an eight-lane vector
// would be stored and reloaded every frame, while each four-lane half stays in a register. The sample
// is broadcast, not added to a zero vector, so the product is the scalar loop's exactly (-0.0 included).
template <int N, int S, bool stereo>
void MixLanes(float* mix, const float* samples, const float* startVolumes, const float* endVolumes, const int* speaker, const int* input,
              int c0) {
  constexpr int W = N < 4 ? N : 4;
  constexpr int H = N / W;
  typedef typename Lanes<W>::value_t lanes_t;
  typedef typename Lanes<W>::mask_t mask_t;
  lanes_t v[H], inc[H];
  mask_t right[H];
  for (int h = 0; h < H; h++) {
    for (int c = 0; c < W; c++) {
      const int k = speaker[c0 + h * W + c];
      v[h][c] = startVolumes[k];
      inc[h][c] = (endVolumes[k] - startVolumes[k]) * kRampStep;
      right[h][c] = input[c0 + h * W + c] ? -1 : 0;
    }
  }
  float* out = mix + c0;
  for (int i = 0; i < MIXER_BLOCK_FRAMES; i++, out += S) {
    lanes_t l, r;
    if (stereo) {
      l = Splat<lanes_t, W>(samples[2 * i]);
      r = Splat<lanes_t, W>(samples[2 * i + 1]);
    } else {
      l = Splat<lanes_t, W>(samples[i]);
      r = l;
    }
    for (int h = 0; h < H; h++) {
      lanes_t in = stereo ? (right[h] ? r : l) : l;
      lanes_t m;
      std::memcpy(&m, out + h * W, sizeof(m));
      m = m + in * v[h];
      std::memcpy(out + h * W, &m, sizeof(m));
      v[h] = v[h] + inc[h];
    }
  }
}

template <int S, bool stereo>
void MixBlock(float* mix, const float* samples, const float* startVolumes, const float* endVolumes, const int (&speaker)[S],
              const int (&input)[S]) {
  if (S == 6) {
    MixLanes<4, S, stereo>(mix, samples, startVolumes, endVolumes, speaker, input, 0);
    MixLanes<2, S, stereo>(mix, samples, startVolumes, endVolumes, speaker, input, 4);
  } else {
    MixLanes<(S == 6 ? 2 : S), S, stereo>(mix, samples, startVolumes, endVolumes, speaker, input, 0);
  }
}

#if KY_MIX_AVX
// Eight speakers in one 256-bit register. The ramp v += inc is a chain of dependent additions, so a plain
// loop waits on the adder's latency every frame. Instead each run of kRun frames is guessed as
// a + m * (fl(a + inc) - a), which is exactly the chain while the volume stays inside one binade, and the
// guess is then checked against the chain itself: every fl(guess[m] + inc) must equal guess[m + 1] bit for
// bit. The checks are independent of each other, so they run at the adder's throughput; by induction a
// run that passes holds exactly the chain's values. A run that fails (a power of two crossed, zero
// crossed, a tie, a NaN) is done frame by frame. Multiplications and additions stay separate (no fused
// multiply-add), so every product and sum is the scalar loop's.
constexpr int kRun = 8;
static_assert(MIXER_BLOCK_FRAMES % kRun == 0, "a block is a whole number of runs");

// Frame i's sample in every lane; stereo lanes of the right channel take the right sample.
template <bool stereo>
__attribute__((target("avx"), always_inline)) inline __m256 SampleAt(const float* samples, int i, __m256 rightMask) {
  if (stereo) return _mm256_blendv_ps(_mm256_set1_ps(samples[2 * i]), _mm256_set1_ps(samples[2 * i + 1]), rightMask);
  return _mm256_set1_ps(samples[i]);
}

template <bool stereo>
__attribute__((target("avx"))) void MixEightAVX(float* mix, const float* samples, const float* startVolumes, const float* endVolumes,
                                                const int* input) {
  alignas(32) float start[8], step[8];
  alignas(32) int right[8];
  for (int c = 0; c < 8; c++) {
    start[c] = startVolumes[c];
    step[c] = (endVolumes[c] - startVolumes[c]) * kRampStep;
    right[c] = input[c] ? -1 : 0;
  }
  const __m256 inc = _mm256_load_ps(step);
  const __m256 rightMask = _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(right)));
  __m256 v = _mm256_load_ps(start);
  float* out = mix;
  for (int i0 = 0; i0 < MIXER_BLOCK_FRAMES; i0 += kRun, out += 8 * kRun) {
    __m256 guess[kRun + 1];
    guess[0] = v;
    const __m256 d = _mm256_sub_ps(_mm256_add_ps(v, inc), v);
    for (int m = 1; m <= kRun; m++) guess[m] = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(static_cast<float>(m)), d));
    __m256 wrong = _mm256_setzero_ps();
    for (int m = 0; m < kRun; m++) wrong = _mm256_or_ps(wrong, _mm256_xor_ps(_mm256_add_ps(guess[m], inc), guess[m + 1]));
    if (__builtin_expect(_mm256_testz_si256(_mm256_castps_si256(wrong), _mm256_castps_si256(wrong)), 1)) {
      for (int m = 0; m < kRun; m++) {
        float* o = out + 8 * m;
        _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_mul_ps(SampleAt<stereo>(samples, i0 + m, rightMask), guess[m])));
      }
      v = guess[kRun];
    } else {
      for (int m = 0; m < kRun; m++) {
        float* o = out + 8 * m;
        _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_mul_ps(SampleAt<stereo>(samples, i0 + m, rightMask), v)));
        v = _mm256_add_ps(v, inc);
      }
    }
  }
}

// Two or four speakers: 8 / S frames side by side in one register, each run of kNarrowRun frames
// guessed and checked as above. A frame's lanes hold its speakers' volumes; the guess of frame m of
// the run is a + m * (fl(a + inc) - a) in every lane of the speaker, and a run passes when every
// frame's fl(guess + inc) is the next frame's guess and the first frame's guess is a itself. A run
// that fails is mixed frame by frame along the chain.
constexpr int kNarrowRun = 16;
static_assert(MIXER_BLOCK_FRAMES % kNarrowRun == 0, "a block is a whole number of runs");

// The samples of frames i .. i + 8 / S - 1 in the lanes of their speakers.
template <int S, bool stereo>
__attribute__((target("avx"), always_inline)) inline __m256 NarrowSamples(const float* samples, int i) {
  if (S == 2 && stereo) return _mm256_loadu_ps(samples + 2 * i);
  if (S == 2) {
    const __m128 x = _mm_loadu_ps(samples + i);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(x, x)), _mm_unpackhi_ps(x, x), 1);
  }
  if (stereo) {  // four speakers, left and right in turn
    const __m128 x = _mm_loadu_ps(samples + 2 * i);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_movelh_ps(x, x)), _mm_movehl_ps(x, x), 1);
  }
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(samples[i])), _mm_set1_ps(samples[i + 1]), 1);
}

template <int S, bool stereo>
__attribute__((target("avx"))) void MixNarrowAVX(float* mix, const float* samples, const float* startVolumes, const float* endVolumes,
                                                 const int* speaker, const int* input) {
  constexpr int kFrames = 8 / S;  // frames a register
  constexpr int kVectors = kNarrowRun / kFrames;
  alignas(32) float start[8], step[8], slot[8];
  alignas(32) int first[8];
  for (int l = 0; l < 8; l++) {
    const int k = speaker[l % S];
    start[l] = startVolumes[k];
    step[l] = (endVolumes[k] - startVolumes[k]) * kRampStep;
    slot[l] = static_cast<float>(l / S);
    first[l] = l < S ? -1 : 0;
  }
  const __m256 inc = _mm256_load_ps(step);
  const __m256 frameSlot = _mm256_load_ps(slot);
  const __m256i firstFrame = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 runLength = _mm256_set1_ps(static_cast<float>(kNarrowRun));
  __m256 v = _mm256_load_ps(start);
  for (int i0 = 0; i0 < MIXER_BLOCK_FRAMES; i0 += kNarrowRun) {
    const __m256 d = _mm256_sub_ps(_mm256_add_ps(v, inc), v);
    __m256 guess[kVectors];
    __m256 wrong = _mm256_setzero_ps();
    for (int k = 0; k < kVectors; k++) {
      const __m256 m = _mm256_add_ps(frameSlot, _mm256_set1_ps(static_cast<float>(k * kFrames)));
      guess[k] = _mm256_add_ps(v, _mm256_mul_ps(m, d));
      const __m256 next = _mm256_add_ps(v, _mm256_mul_ps(_mm256_add_ps(m, one), d));
      wrong = _mm256_or_ps(wrong, _mm256_xor_ps(_mm256_add_ps(guess[k], inc), next));
    }
    const __m256i firstWrong = _mm256_castps_si256(_mm256_xor_ps(guess[0], v));
    const __m256i anyWrong = _mm256_castps_si256(wrong);
    float* out = mix + i0 * S;
    if (__builtin_expect(_mm256_testz_si256(anyWrong, anyWrong) && _mm256_testz_si256(firstWrong, firstFrame), 1)) {
      for (int k = 0; k < kVectors; k++) {
        float* o = out + 8 * k;
        _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_mul_ps(NarrowSamples<S, stereo>(samples, i0 + k * kFrames), guess[k])));
      }
      // The volume after the run, as the check's last "next" computed it.
      v = _mm256_add_ps(v, _mm256_mul_ps(runLength, d));
    } else {
      alignas(32) float chain[8];
      _mm256_store_ps(chain, v);
      for (int m = 0; m < kNarrowRun; m++) {
        for (int c = 0; c < S; c++) {
          const float sample = stereo ? samples[2 * (i0 + m) + input[c]] : samples[i0 + m];
          out[m * S + c] += sample * chain[c];
          chain[c] += step[c];
        }
      }
      for (int l = S; l < 8; l++) chain[l] = chain[l % S];
      v = _mm256_load_ps(chain);
    }
  }
}

bool CpuHasAVX() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}
#endif

// Whether the two-, four- and eight-speaker mixers take the 256-bit paths; chosen once from the
// processor.
#if KY_MIX_AVX
bool useWideMixers = CpuHasAVX();
#else
bool useWideMixers = false;
#endif

}  // namespace

bool kySIMD_Generic::UseWideMixers(bool enable) {
  const bool was = useWideMixers;
#if KY_MIX_AVX
  useWideMixers = enable && CpuHasAVX();
#else
  (void)enable;
#endif
  return was;
}

void kySIMD_Generic::UpSamplePCMTo44kHz(float* dest, const short* pcm, const int sampleCount, const int sourceRate,
                                        const int numChannels) {
  const int factor = FactorForRate(sourceRate);
  if (factor == 0 || sampleCount <= 0) return;
  if (factor == 1) {
    for (int i = 0; i < sampleCount; i++) dest[i] = pcm[i];
  } else if (numChannels == 1) {
    RepeatFrames(dest, sampleCount, 1, factor, [pcm](int i, int) { return static_cast<float>(pcm[i]); });
  } else {
    RepeatFrames(dest, sampleCount / 2, 2, factor, [pcm](int i, int c) { return static_cast<float>(pcm[2 * i + c]); });
  }
}

void kySIMD_Generic::UpSampleOGGTo44kHz(float* dest, const float* const* ogg, const int sampleCount, const int sourceRate,
                                        const int numChannels) {
  const int factor = FactorForRate(sourceRate);
  if (factor == 0 || sampleCount <= 0) return;
#if KY_MIX_AVX
  // Mono at 22.05 kHz, the commonest stored sound: four frames scaled at once, each stored twice.
  if (numChannels == 1 && factor == 2) {
    const float* mono = ogg[0];
    const __m128 scale = _mm_set1_ps(32768.0f);
    int i = 0;
    for (; i + 4 <= sampleCount; i += 4) {
      const __m128 v = _mm_mul_ps(_mm_loadu_ps(mono + i), scale);
      _mm_storeu_ps(dest + 2 * i, _mm_unpacklo_ps(v, v));
      _mm_storeu_ps(dest + 2 * i + 4, _mm_unpackhi_ps(v, v));
    }
    for (; i < sampleCount; i++) dest[2 * i] = dest[2 * i + 1] = mono[i] * 32768.0f;
    return;
  }
#endif
  if (numChannels == 1) {
    const float* mono = ogg[0];
    RepeatFrames(dest, sampleCount, 1, factor, [mono](int i, int) { return mono[i] * 32768.0f; });
  } else {
    const float* left = ogg[0];
    const float* right = ogg[1];
    RepeatFrames(dest, sampleCount / 2, 2, factor,
                 [left, right](int i, int c) { return (c == 0 ? left[i] : right[i]) * 32768.0f; });
  }
}

void kySIMD_Generic::MixSoundTwoSpeakerMono(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                            const float* endVolumes) {
  static const int speaker[2] = {0, 1}, input[2] = {0, 0};
#if KY_MIX_AVX
  if (useWideMixers) return MixNarrowAVX<2, false>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
#endif
  MixBlock<2, false>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundTwoSpeakerStereo(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                              const float* endVolumes) {
  static const int speaker[2] = {0, 1}, input[2] = {0, 1};
#if KY_MIX_AVX
  if (useWideMixers) return MixNarrowAVX<2, true>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
#endif
  MixBlock<2, true>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundFourSpeakerMono(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                             const float* endVolumes) {
  static const int speaker[4] = {0, 1, 4, 5}, input[4] = {0, 0, 0, 0};
#if KY_MIX_AVX
  if (useWideMixers) return MixNarrowAVX<4, false>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
#endif
  MixBlock<4, false>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundFourSpeakerStereo(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                               const float* endVolumes) {
  static const int speaker[4] = {0, 1, 4, 5}, input[4] = {0, 1, 0, 1};
#if KY_MIX_AVX
  if (useWideMixers) return MixNarrowAVX<4, true>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
#endif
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
#if KY_MIX_AVX
  if (useWideMixers) return MixEightAVX<false>(mixBuffer, samples, startVolumes, endVolumes, input);
#endif
  MixBlock<8, false>(mixBuffer, samples, startVolumes, endVolumes, speaker, input);
}
void kySIMD_Generic::MixSoundEightSpeakerStereo(float* mixBuffer, const float* samples, const int, const float* startVolumes,
                                                const float* endVolumes) {
  static const int speaker[8] = {0, 1, 2, 3, 4, 5, 6, 7}, input[8] = {0, 1, 0, 0, 0, 1, 0, 1};
#if KY_MIX_AVX
  if (useWideMixers) return MixEightAVX<true>(mixBuffer, samples, startVolumes, endVolumes, input);
#endif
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

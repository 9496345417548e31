// Sample decoders: each playing channel owns one, which turns its sample's stored data (PCM, IMA
// ADPCM, Ogg Vorbis or an Ogg Theora movie) into 44.1 kHz float samples, and hands out a movie's
// video frames in step with its sound.
#pragma once

#include <cstdint>

class kySoundSample;
class kyStreamingAudioSample;
struct waveformatex_t;

// A video frame: Y of width x height bytes, U and V of (width / 2) x (height / 2) bytes, rows top
// first and packed. The planes belong to the movie reader until its next frame; all zero: no frame.
struct videoFrame_t {
  int width;
  int height;
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
};

class kySampleDecoder {
public:
  virtual ~kySampleDecoder() = default;
  // sampleOffset and sampleCount are 44.1 kHz samples over all channels; writes sampleCount floats,
  // zeros after what was decoded. Runs on the mixing thread.
  virtual void Decode(kySoundSample* sample, const waveformatex_t& info, kyStreamingAudioSample* stored,
                      int sampleOffset, int sampleCount, float* destination) = 0;
  virtual void ClearDecoder() = 0;
  // The sample being decoded, or null.
  virtual kySoundSample* GetSample() const = 0;
  // The back end's mix time at the last Decode.
  virtual int GetLastDecodeTime() const = 0;
  virtual bool IsFinished(int time, const waveformatex_t& info) const = 0;
  // Decodes the movie's buffered video up to the audio position (44.1 kHz frames).
  virtual void SkipVideoTo(kySoundSample* sample, const waveformatex_t& info, int position) = 0;
  // The movie frame for a position (44.1 kHz frames); a zeroed frame without one.
  virtual videoFrame_t GetVideoFrame(int position) = 0;

  // The decoder memory and the pool, reserved at the sound system's start-up, released at its shutdown.
  static void Init();
  static void Shutdown();
  // A cleared decoder from the pool; Free clears it and gives it back.
  static kySampleDecoder* Alloc();
  static void Free(kySampleDecoder* decoder);
  static int GetNumUsedBlocks();
  static int GetUsedBlockMemory();
};

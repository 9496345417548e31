// The decoder of every stored form, bound to one sample at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "corelib/host/File.h"
#include "sound/SampleDecoder.h"
#include "sound/TheoraFile.h"

struct OggVorbis_File;

class kySampleDecoderLocal final : public kySampleDecoder {
public:
  kySampleDecoderLocal();
  ~kySampleDecoderLocal() override;
  kySampleDecoderLocal(const kySampleDecoderLocal&) = delete;
  kySampleDecoderLocal& operator=(const kySampleDecoderLocal&) = delete;

  void Decode(kySoundSample* sample, const waveformatex_t& info, kyStreamingAudioSample* stored, int sampleOffset,
              int sampleCount, float* destination) override;
  void ClearDecoder() override;
  kySoundSample* GetSample() const override { return lastSample; }
  int GetLastDecodeTime() const override { return lastDecodeTime; }
  bool IsFinished(int, const waveformatex_t&) const override { return false; }
  void SkipVideoTo(kySoundSample* sample, const waveformatex_t& info, int position) override;
  videoFrame_t GetVideoFrame(int position) override;

  bool HasFailed() const { return failed; }

  // The stream's share of the decoder memory must leave this much free before a stream opens.
  static constexpr int MIN_FREE_TO_OPEN = 0xC0000;

private:
  // Each returns the 44.1 kHz samples written.
  int DecodePCM(kySoundSample* sample, const waveformatex_t& info, kyStreamingAudioSample* stored, int offset,
                int count, float* destination);
  int DecodeADPCM(kySoundSample* sample, const waveformatex_t& info, kyStreamingAudioSample* stored, int offset,
                  int count, float* destination);
  // Ogg Vorbis (format 3) or the sound of a movie (format 4).
  int DecodeStream(kySoundSample* sample, const waveformatex_t& info, kyStreamingAudioSample* stored, int offset,
                   int count, float* destination);
  // Opens the stream over the stored bytes and takes its reservation; false (not failed) when the
  // decoder memory is too full for now.
  bool OpenStream(kySoundSample* sample, int format, kyStreamingAudioSample* stored);
  void CloseStream();

  bool failed = false;
  int lastFormat = 1;
  kySoundSample* lastSample = nullptr;
  int lastSampleOffset = 0;
  int lastDecodeTime = 0;
  kyFile_Memory file;
  OggVorbis_File* ogg = nullptr;
  kyTheoraFile movie;
  void* reservation = nullptr;  // the open stream's share of the decoder memory
  std::vector<int16_t> staging;  // decoded ADPCM blocks
};

// Voice chat: the local player's captured microphone samples become Speex packets for the server
// (or for a local voice test), the packets of other players become one mixed voice signal for the
// audio back end, and the voice activity ducks the game's sound.
#pragma once

#include <atomic>
#include <cstdint>

#include "network/voice/SpeexStream.h"

class kyBitMsg;

constexpr int VOICE_RING_SIZE = 16384;
constexpr int VOICE_MAX_FRAME = 1024;

class zuVoIPManager {
public:
  zuVoIPManager();
  virtual ~zuVoIPManager() = default;

  // Every queue and buffer emptied, every figure at rest.
  void Reset();
  // Off (as Reset, and capture is refused) while a map loads or the server says so.
  void Disable();
  void Enable() { disabled = false; }
  // The transmit encoder's Speex quality; a running server tells its clients.
  virtual void SetQuality(float value);
  float GetQuality() const { return quality; }

  // Mixing thread, under the sound system's mutex: 16-bit mono samples at 22050 Hz.
  void AddCaptureSamples(const int16_t* samples, int count);
  // Mixing thread: adds nothing, fills out with numFrames frames of numChannels values of the
  // received voice (leading zeros where voice starts inside the block). The number of values
  // written, 0 when no voice came.
  int MixVoice(float* out, int numChannels, int numFrames, float scale);

  // The voice target (0 to 3) travels with the packets. Ignored while a voice test runs.
  void StartTransmit(int channel);
  void StopTransmit();
  void StartVoiceTest(int durationMs);
  bool IsVoiceTestRecording() const;
  bool IsVoiceTestPlaying() const { return testPlaying; }
  float GetVoiceTestProgress() const;
  // 1 at rest, s_volume_VoIPScale at full voice activity.
  float GetGameVolumeScale() const;

  // The local player's captured voice is waiting to go to the server.
  virtual bool HasVoiceToSend() const { return transmitStream.HasSendQueue(); }
  // The voice target and the waiting packets, as the client's voice message carries them.
  virtual void WriteVoice(kyBitMsg& msg);
  // A voice block relayed by the server: each packet goes to its speaker's stream (dropped while
  // a test runs or when the speaker is no player). The number of whole packets read.
  virtual int ReadVoice(const kyBitMsg& msg);
  // Listen server: the local player's packets go to the local record's stream, stamped with its
  // number; the packets listed for the local record go to their speakers' streams.
  void SendLocalVoice(zuSpeexStream& localRecord, int localClientNum);
  void ReceiveLocalVoice(zuSpeexStream& localRecord);

  int GetLastCaptureTime() const { return lastCaptureTime; }
  // -1 outside 0 to 31 and for a client never heard.
  int GetClientLastVoiceTime(int clientNum) const;
  int GetTransmitChannel() const { return transmitChannel; }
  bool IsTransmitting() const { return transmitting; }

private:
  // Decodes at least needed samples into the ring, voice lock held.
  void DecodeVoice(int needed);
  void WriteRing(const float* frame, int count);

  float quality = 6.0f;
  int testDuration = 0;
  // The atomic words are written on one of the main and mixing threads and read on the other; the
  // streams, the ring and the decode state are shared under the voice lock.
  std::atomic<int> testEnd{0};
  std::atomic<bool> testPlaying{false};
  std::atomic<bool> transmitting{false};
  int transmitChannel = 0;
  std::atomic<bool> disabled{false};
  std::atomic<int> lastCaptureTime{-1};
  zuSpeexStream transmitStream;
  zuSpeexStream testStream;
  std::atomic<int> lastVoiceTime[SPEEX_MAX_SENDERS];
  zuSpeexStream clientStreams[SPEEX_MAX_SENDERS];
  bool clientActive[SPEEX_MAX_SENDERS];
  float clientLastSample[SPEEX_MAX_SENDERS];
  float voiceRing[VOICE_RING_SIZE];
  float decodeBuffer[VOICE_MAX_FRAME];
  float mixBuffer[VOICE_MAX_FRAME];
  int ringWraps = 0, writeIndex = 0, readWraps = 0, readIndex = 0;
  float captureBuffer[VOICE_MAX_FRAME];
  int captureCount = 0;
  bool wasMixing = false;
  int lastMixTime = 0;
  std::atomic<float> activity{0.0f};
};

extern zuVoIPManager* voipManager;

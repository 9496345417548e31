// The default sound back end: mixed 16-bit blocks written without blocking to an ALSA PCM, and
// the microphone read from a second PCM. The library is loaded at run time, never linked.
#pragma once

#include <cstdint>

#include "corelib/host/CVar.h"
#include "sound/hardware/ForwardingAudioDevice.h"

extern kyCVar s_alsa_pcm;
extern kyCVar s_alsa_mic;
extern kyCVar s_alsa_lib;

class kyAudioHardwareALSA final : public zuAudioHardware_OneDevice<kyAudioHardwareALSA> {
public:
  kyAudioHardwareALSA() = default;
  ~kyAudioHardwareALSA() override;

  bool Initialize() override;
  void Shutdown() override;

  // flush false starts a new block (dropping what is left of the last one); true goes on with the
  // current one. Frames the device took, or the library's negative error code.
  int Write(bool flush);
  // Once a mixing step: prepares a stream that left the prepared and running states, then goes on
  // writing the block.
  void ServiceOutput();
  // Reads what the microphone PCM holds, at most one 4096-frame buffer; whether anything came.
  bool ReadCapture();

  int GetChannels() const { return channels; }
  double GetBlockLengthMs() const { return blockLengthMs; }
  int GetPendingFrames() const { return pendingFrames; }
  const int16_t* GetCaptureData() const { return captureBuffer; }
  int GetCapturedBytes() const { return capturedBytes; }
  bool HasCapturePCM() const { return capturePcm != nullptr; }

  struct entryPoints_t;

private:
  bool LoadLibrary();
  void CloseAll();
  void InitMicrophone();
  void DisableMicrophone();
  bool GiveUp();

  void* pcm = nullptr;
  int channels = 0;
  int pendingFrames = 0;
  void* library = nullptr;
  double blockLengthMs = 0.0;
  void* capturePcm = nullptr;
  int capturedBytes = 0;
  int16_t captureBuffer[4096] = {};
  entryPoints_t* alsa = nullptr;
};

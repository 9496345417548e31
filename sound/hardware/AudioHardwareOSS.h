// The OSS back end: mixed 16-bit blocks written in quarter blocks to an Open Sound System device
// file as the driver's output space allows, and the microphone read from the same device file.
#pragma once

#include <cstdint>

#include "corelib/host/CVar.h"
#include "sound/hardware/ForwardingAudioDevice.h"

extern kyCVar s_noMic;
extern kyCVar s_device;

class kyAudioHardwareOSS final : public zuAudioHardware_OneDevice<kyAudioHardwareOSS> {
public:
  kyAudioHardwareOSS() = default;
  ~kyAudioHardwareOSS() override;

  bool Initialize() override;
  void Shutdown() override;

  // flush false starts a new block (dropping the quarters left of the last one); true goes on
  // with the current one. Quarters written.
  int Write(bool flush);
  // Once a mixing step: asks the driver for its free output space and goes on writing.
  void ServiceOutput();
  // Reads what the microphone offers, at most 8192 bytes; whether anything came.
  bool ReadCapture();

  int GetChannels() const { return channels; }
  int GetRate() const { return rate; }
  double GetBlockLengthMs() const { return blockLengthMs; }
  int GetPendingQuarters() const { return pendingQuarters; }
  int GetFreeQuarters() const { return freeQuarters; }
  bool HasMicrophone() const { return micFd != -1; }
  const int16_t* GetCaptureData() const { return captureBuffer; }
  int GetCapturedBytes() const { return capturedBytes; }

private:
  bool GiveUp();
  void Close(bool banner);
  void CloseMicrophone();
  void InitMicrophone();
  void DisableMicrophone();

  // Descriptor 0 is a device like any other (a process started with standard input closed gets
  // it from open): closed is -1.
  int fd = -1;
  int sampleFormat = 0;
  int channels = 0;
  int rate = 0;
  int pendingQuarters = 0;
  int freeQuarters = 0;
  int micFd = -1;
  int capturedBytes = 0;
  int16_t captureBuffer[4096] = {};
  double blockLengthMs = 0.0;
};

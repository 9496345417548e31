// The voice chat manager: capture to packets, packets to the mixed voice ring, the voice test and
// the voice activity.
#include "network/voice/VoIPManager.h"

#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Sys.h"
#include "corelib/sys/SysLock.h"
#include "network/server/AsyncServer.h"
#include "sound/SoundCVars.h"
#include "sound/SoundSystem.h"

namespace {

// Quality for the voice test's own encoder; SetQuality changes only the transmit stream.
constexpr int TEST_QUALITY = 10;
// Wrapping by mask works only while the ring size is a power of two.
constexpr int RING_MASK = VOICE_RING_SIZE - 1;

int VoiceCaptureRate() { return soundSystem ? soundSystem->GetVoiceCaptureRate() : 22050; }

}  // namespace

zuVoIPManager::zuVoIPManager() {
  Reset();
  testStream.SetEncoderQuality(static_cast<float>(TEST_QUALITY));
}

void zuVoIPManager::Reset() {
  testDuration = 0;
  testEnd = 0;
  testPlaying = false;
  transmitting = false;
  transmitChannel = 0;
  disabled = false;
  lastCaptureTime = -1;
  // Each Clear takes the voice lock, which is not recursive, so these calls must stay ahead of the
  // lock taken below.
  transmitStream.Clear();
  testStream.Clear();
  for (zuSpeexStream& stream : clientStreams) {
    stream.Clear();
  }
  // The mixing thread may be inside MixVoice: the ring and the decode state change under the lock.
  zuScopedLock hold(Speex_VoiceLock());
  for (int i = 0; i < SPEEX_MAX_SENDERS; i++) {
    // -1 stands for never heard, the same answer GetClientLastVoiceTime gives for a number out of
    // range.
    lastVoiceTime[i] = -1;
    clientActive[i] = false;
    clientLastSample[i] = 0.0f;
  }
  std::memset(voiceRing, 0, sizeof(voiceRing));
  ringWraps = writeIndex = readWraps = readIndex = 0;
  captureCount = 0;
  wasMixing = false;
  lastMixTime = 0;
  activity = 0.0f;
}

void zuVoIPManager::Disable() {
  Reset();
  // Set after Reset, which clears the flag. While it is set, AddCaptureSamples drops what it is
  // handed; any later Reset lifts it.
  disabled = true;
}

void zuVoIPManager::SetQuality(float value) {
  quality = value;
  {
    // The mixing thread may be encoding captured samples with this encoder.
    zuScopedLock hold(Speex_VoiceLock());
    transmitStream.SetEncoderQuality(value);
  }
  // The lock is already released here, so the mixing thread is not held up while the server sends.
  if (asyncServer && asyncServer->IsActive()) {
    asyncServer->SendVoiceSetupToAll();
  }
}

// Sends samples to the test stream while a test records, otherwise to the transmit stream. The end
// of a test is noticed here, on the first call after its time is up; that call's samples are
// dropped.
void zuVoIPManager::AddCaptureSamples(const int16_t* samples, int count) {
  zuSpeexStream* target = &transmitStream;
  bool recording = false;
  const int end = testEnd;
  if (end != 0) {
    if (Sys_Milliseconds() < end) {
      target = &testStream;
      recording = true;
    } else {
      testEnd = 0;
      if (soundSystem) {
        soundSystem->StopVoiceCapture();
      }
      testPlaying = true;
      // Recorded packets become received ones in the same stream, where DecodeVoice picks them up
      // for playback.
      testStream.MoveSendQueueTo(testStream, -1);
      return;
    }
  }
  if (disabled || (!transmitting && !recording) || !samples || count <= 0) {
    return;
  }
  const float scale = Sound_DBToScale(s_volume_VoIPOut_dB.GetFloat());
  {
    zuScopedLock hold(Speex_VoiceLock());
    const int size = target->GetEncoderFrameSize();
    for (int i = 0; i < count; i++) {
      // A partial frame waits here between calls. With a frame size of 320, a call with 500
      // samples codes one packet and leaves 180.
      captureBuffer[captureCount++] = samples[i] * scale;
      if (captureCount >= size) {
        target->EncodeFrame(captureBuffer, -1);
        captureCount = 0;
      }
    }
  }
  lastCaptureTime = Sys_Milliseconds();
}

// With 100 places left before the end, a frame of 320 puts 100 there and 220 at the start. The
// caller holds the voice lock.
void zuVoIPManager::WriteRing(const float* frame, int count) {
  const int first = count < VOICE_RING_SIZE - writeIndex ? count : VOICE_RING_SIZE - writeIndex;
  std::memcpy(voiceRing + writeIndex, frame, sizeof(float) * first);
  if (first < count) {
    std::memcpy(voiceRing, frame + first, sizeof(float) * (count - first));
    ringWraps++;
  }
  writeIndex = (writeIndex + count) & RING_MASK;
}

// Decodes whole frames until needed is covered, or sooner if no voice is left. With frames of 320,
// a need of 500 yields 640 samples, and the extra 140 wait in the ring. The caller holds the voice
// lock.
void zuVoIPManager::DecodeVoice(int needed) {
  const int now = Sys_Milliseconds();
  while (needed > 0) {
    const int size = clientStreams[0].GetDecoderFrameSize();
    if (testPlaying) {
      if (!testStream.DecodeNext(mixBuffer)) {
        return;
      }
    } else {
      bool sounded = false;
      for (int i = 0; i < SPEEX_MAX_SENDERS; i++) {
        if (clientStreams[i].DecodeNext(decodeBuffer)) {
          if (!clientActive[i]) {
            // A speaker's first frame is ramped up from zero to avoid a click; with 320 samples,
            // sample 160 is halved.
            for (int j = 0; j < size; j++) {
              decodeBuffer[j] *= static_cast<float>(j) / size;
            }
          }
          clientActive[i] = true;
          clientLastSample[i] = decodeBuffer[size - 1];
        } else if (clientActive[i]) {
          // One frame that fades from the last sample to silence.
          clientActive[i] = false;
          for (int j = 0; j < size; j++) {
            decodeBuffer[j] = clientLastSample[i] * (1.0f - static_cast<float>(j) / size);
          }
        } else {
          continue;
        }
        lastVoiceTime[i] = now;
        for (int j = 0; j < size; j++) {
          // The first speaker overwrites the buffer and later ones add to it, so it needs no
          // clearing between frames.
          mixBuffer[j] = sounded ? mixBuffer[j] + decodeBuffer[j] : decodeBuffer[j];
        }
        sounded = true;
      }
      if (!sounded) {
        return;
      }
    }
    WriteRing(mixBuffer, size);
    needed -= size;
  }
}

// Returns the number of floats written, counting all channels. At a capture rate of 11025 the
// ratio is 4, so 1024 output frames need 256 voice samples, and in stereo each of those is written
// 8 times.
int zuVoIPManager::MixVoice(float* out, int numChannels, int numFrames, float scale) {
  const int now = Sys_Milliseconds();
  const int ratio = 44100 / VoiceCaptureRate();
  const int wanted = numFrames / (ratio > 0 ? ratio : 1);
  // Reset clears the mixing clock with the ring, under the lock.
  zuScopedLock hold(Speex_VoiceLock());
  // Activity moves by 2 per second: a full swing takes 500 ms, and a 20 ms gap moves it by 0.04.
  const float step = (now - lastMixTime) * 0.001f * 2.0f;
  lastMixTime = now;
  // The mask keeps the difference right after the writer has wrapped. Equal indexes mean an empty
  // ring.
  int available = (writeIndex - readIndex) & RING_MASK;
  if (wanted > available) {
    DecodeVoice(wanted - available);
  }
  available = (writeIndex - readIndex) & RING_MASK;
  if (available == 0) {
    // Nothing buffered and nothing decoded: this is also how the playback of a voice test ends.
    testPlaying = false;
    const float rest = activity.load() - step;
    activity = rest > 0.0f ? rest : 0.0f;
    wasMixing = false;
    return 0;
  }
  const float rise = activity.load() + step;
  activity = rise < 1.0f ? rise : 1.0f;
  const int n = wanted < available ? wanted : available;
  const int perSample = ratio * numChannels;
  int written = 0;
  // When voice starts short, silence goes in front so that the voice ends flush with the buffer
  // and the next call can continue it. With 256 wanted, 100 available and 8 floats per sample,
  // that is 1248 zeros, then 800 voice values.
  if (!wasMixing && n < wanted) {
    const int zeros = (wanted - n) * perSample;
    std::memset(out, 0, sizeof(float) * zeros);
    written = zeros;
  }
  for (int i = 0; i < n; i++) {
    const float v = voiceRing[readIndex] * scale;
    if (++readIndex == VOICE_RING_SIZE) {
      readIndex = 0;
      readWraps++;
    }
    for (int k = 0; k < perSample; k++) {
      out[written++] = v;
    }
  }
  wasMixing = true;
  return written;
}

void zuVoIPManager::StartTransmit(int channel) {
  if (IsVoiceTestRecording() || testPlaying) {
    return;
  }
  // WriteVoice sends the channel in 2 bits, so 5 becomes 1.
  transmitChannel = channel & 3;
  transmitting = true;
  if (soundSystem) {
    soundSystem->StartVoiceCapture();
  }
}

void zuVoIPManager::StopTransmit() {
  // A test uses the same capture device, so stopping it here would cut the recording short.
  if (IsVoiceTestRecording() || testPlaying) {
    return;
  }
  transmitting = false;
  if (soundSystem) {
    soundSystem->StopVoiceCapture();
  }
}

void zuVoIPManager::StartVoiceTest(int durationMs) {
  if (IsVoiceTestRecording() || testPlaying) {
    return;
  }
  testStream.Clear();
  transmitting = false;
  if (soundSystem) {
    soundSystem->StopVoiceCapture();
    soundSystem->StartVoiceCapture();
  }
  testDuration = durationMs;
  // Set last: until then AddCaptureSamples drops samples, as transmitting is already off.
  // Transmission does not resume by itself after the test.
  testEnd = Sys_Milliseconds() + durationMs;
}

bool zuVoIPManager::IsVoiceTestRecording() const {
  const int end = testEnd;
  return end != 0 && Sys_Milliseconds() < end;
}

float zuVoIPManager::GetVoiceTestProgress() const {
  if (!IsVoiceTestRecording() || testDuration <= 0) {
    return 0.0f;
  }
  // With a duration of 5000 ms and 2000 ms left, this gives 1 - 0.4 = 0.6. The clock may pass the
  // end after the check above, hence the clamp.
  const float progress = 1.0f - static_cast<float>(testEnd.load() - Sys_Milliseconds()) / testDuration;
  return progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
}

float zuVoIPManager::GetGameVolumeScale() const { return 1.0f + (s_volume_VoIPScale.GetFloat() - 1.0f) * activity; }

void zuVoIPManager::WriteVoice(kyBitMsg& msg) {
  msg.WriteBits(transmitChannel, 2);
  transmitStream.WriteQueuedPackets(msg);
}

// The transmit stream's receive queue is only a landing place: packets are sorted from there to
// their speakers' streams. The result counts dropped packets too.
int zuVoIPManager::ReadVoice(const kyBitMsg& msg) {
  const int before = transmitStream.NumReceived();
  transmitStream.ReadRelayPackets(msg);
  zuScopedLock hold(Speex_VoiceLock());
  const int read = transmitStream.NumReceived() - before;
  const bool testing = IsVoiceTestRecording() || testPlaying;
  while (zuSpeexPacket* packet = transmitStream.PopReceived()) {
    if (testing || packet->clientNum < 0 || packet->clientNum >= SPEEX_MAX_SENDERS) {
      Speex_ReturnPacket(packet);
    } else {
      clientStreams[packet->clientNum].AppendReceived(packet);
    }
  }
  return read;
}

void zuVoIPManager::SendLocalVoice(zuSpeexStream& localRecord, int localClientNum) {
  transmitStream.MoveSendQueueTo(localRecord, localClientNum);
}

void zuVoIPManager::ReceiveLocalVoice(zuSpeexStream& localRecord) {
  zuScopedLock hold(Speex_VoiceLock());
  for (zuSpeexPacket* listed : localRecord.GetRelayList()) {
    if (listed->clientNum < 0 || listed->clientNum >= SPEEX_MAX_SENDERS) {
      continue;
    }
    // A copy is needed because the listed packet may be on other clients' lists as well, and its
    // single link cannot serve several queues.
    zuSpeexPacket* copy = Speex_TakePacket();
    copy->CopyFrom(*listed);
    clientStreams[listed->clientNum].AppendReceived(copy);
  }
  // Skipped packets are released here too, so none lingers on the list.
  localRecord.ReleaseRelayList();
}

int zuVoIPManager::GetClientLastVoiceTime(int clientNum) const {
  return clientNum >= 0 && clientNum < SPEEX_MAX_SENDERS ? lastVoiceTime[clientNum].load() : -1;
}

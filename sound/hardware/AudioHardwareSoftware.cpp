// The software mixer: one 4096-frame float block at a time, one block ahead of the wall clock,
// the queued channels and received voice added in, converted to clamped 16-bit samples.
#include "sound/hardware/AudioHardwareSoftware.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "corelib/host/Sys.h"
#include "corelib/simd/SIMD.h"
#include "network/NetworkSystem.h"
#include "sound/SoundCVars.h"
#include "sound/SoundChannel.h"
#include "sound/SoundSystemLocal.h"

// Turns the playing world and received voice into output blocks, driven by repeated Update calls.
// Mix compares the wall clock's ring block with the last one it mixed and goes on only when they
// agree. A block then passes from the channels' float mix through the voice to the device's 16-bit
// buffer. Submit sends it on, and its position is published for GetMixTime. Initialize must come
// before Update, since it opens the devices and resets their block clock.
zuAudioDevice_Software::zuAudioDevice_Software() { Reset(); }

void zuAudioDevice_Software::Reset() {
  lastBlockIndex = -1;
  lastBlockStart = 0;
  ringWrapCount = 0;
  lastMixPosition.store(0, std::memory_order_relaxed);
}

// With 4096 frames at 44.1 kHz a block lasts about 92.9 ms, so 1000 ms is block 10 and ring index
// 0. A clock of -1 ms floors to block -1, which the last line turns into 9.
int zuAudioDevice_Software::BlockIndexAt(int milliseconds, double blockLengthMs) {
  const int64_t blocks = static_cast<int64_t>(floor(static_cast<double>(milliseconds) / blockLengthMs));
  const int index = static_cast<int>(blocks % SOUND_RING_BLOCKS);
  return index < 0 ? index + SOUND_RING_BLOCKS : index;
}

int zuAudioDevice_Software::ClockMilliseconds() const {
  return clockMilliseconds ? clockMilliseconds() : Sys_Milliseconds();
}

void zuAudioDevice_Software::Mix(kySoundSystemLocal& soundSystem, int flags) {
  if (!IsOpen()) {
    return;
  }
  const int current = GetBlockIndex();
  // The first call takes the clock's block as already mixed, so mixing starts one block ahead.
  if (lastBlockIndex == -1) {
    lastBlockIndex = current;
    if (!IsReady()) {
      return;
    }
  } else if (current != lastBlockIndex || !IsReady()) {
    // Not in step: wait until the clock is inside the last mixed block, so this one is ahead.
    return;
  }

  kySoundWorld* world = soundSystem.GetPlayingSoundWorld();
  const bool silent = soundSystem.IsMuted() || !world || world->IsListenerOutsideWorld();

  lastBlockIndex = (lastBlockIndex + 1) % SOUND_RING_BLOCKS;
  const uint32_t start = static_cast<uint32_t>(lastBlockIndex) * SOUND_BLOCK_FRAMES;
  // Going from block 9 to block 0 takes start from 36864 down to 0, which counts one more turn of
  // the ring.
  if (start < lastBlockStart) {
    ringWrapCount++;
  }
  lastBlockStart = start;
  const uint32_t position = ringWrapCount * SOUND_RING_FRAMES + start;
  // Keeps the position within a signed int for the casts below. This block still uses the high
  // position; the count restarts with the next one.
  if (position > 0x6FFFFFFFu) {
    ringWrapCount = 0;
  }

  const int speakers = GetNumSpeakers();
  const int values = speakers * SOUND_BLOCK_FRAMES;
  kySIMDProcessor* simd = kySIMD::activeProcessor;
  simd->Memset(mixBuffer, 0, values * static_cast<int>(sizeof(float)));

  if ((flags & SOUND_MIX_WORLD) && !silent) {
    world->UpdateChannels(static_cast<int>(position));
    if (kyAudioHardware* hardware = soundSystem.GetHardware()) {
      while (audioMixRequest_t* request = hardware->NextMixRequest(nullptr)) {
        kySoundChannel* channel = request->emitterChannel;
        kySoundEmitterLocal* emitter = request->emitter;
        // Unlinked before mixing, so the loop ends and the channel keeps no pointer to a request
        // that has left the queue.
        hardware->RemoveFromMix(request);
        if (channel) {
          channel->mixRequest = nullptr;
          channel->Mix(emitter, static_cast<int>(position), speakers, mixBuffer);
        }
      }
    }
  }

  if ((flags & SOUND_MIX_VOICE) && networkSystem) {
    alignas(16) float voice[SOUND_BLOCK_FRAMES * SOUND_MAX_SPEAKERS];
    simd->Memset(voice, 0, values * static_cast<int>(sizeof(float)));
    if (networkSystem->MixVoice(voice, speakers, SOUND_BLOCK_FRAMES)) {
      simd->Add(mixBuffer, mixBuffer, voice, values);
    }
  }

  int16_t* out = GetOutputBuffer(start);
  simd->MixedSoundToSamples(out, mixBuffer, values);
  if (speakers == 2 && s_reverse.GetBool()) {
    for (int frame = 0; frame < SOUND_BLOCK_FRAMES; frame++) {
      std::swap(out[frame * 2], out[frame * 2 + 1]);
    }
  }
  Submit();
  lastMixPosition.store(position, std::memory_order_relaxed);
}

bool zuAudioHardware_Software::Initialize() {
  if (!kyAudioHardware::Initialize() || !InitializeDevices()) {
    return false;
  }
  // The devices exist only after InitializeDevices. Game and voice may be the same object; a
  // second Reset changes nothing.
  GetGameDevice()->Reset();
  if (zuAudioDevice_Software* voice = GetVoiceDevice()) {
    voice->Reset();
  }
  return true;
}

void zuAudioHardware_Software::ClearBuffers() {
  GetGameDevice()->Clear();
  if (zuAudioDevice_Software* voice = GetVoiceDevice()) {
    voice->Clear();
  }
}

int zuAudioHardware_Software::Update(kySoundSystemLocal& soundSystem, int timeMs) {
  soundSystem.UpdateVoiceCapture();
  GetGameDevice()->Mix(soundSystem, SOUND_MIX_WORLD | SOUND_MIX_VOICE);
  return Sys_Milliseconds() - timeMs;
}

int zuAudioHardware_Software::GetMixTime() const { return GetClockDevice()->GetLastMixPosition(); }

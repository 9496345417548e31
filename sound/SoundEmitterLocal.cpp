// Emitters and their channels: starting, changing, fading and stopping sounds, the completion
// check of the per-frame update and the per-block volume that queues a channel for mixing.
#include <cmath>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "framework/demo/DemoFile.h"
#include "framework/session/Session.h"
#include "network/NetworkSystem.h"
#include "network/voice/VoIPManager.h"
#include "sound/SoundCVars.h"
#include "sound/SoundCache.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "sound/hardware/AudioHardware.h"

// Plays sound shaders on an emitter's fixed set of channels, which move between a free and an
// active list. Starting a sound merges emitter and shader parameters, fills a free channel and
// activates it. Each mixing block then advances the active channels and queues those loud enough,
// while a separate completion check retires finished ones and clears an emitter whose release was
// deferred. Activation and deactivation are the two places that switch a channel's active flag, so
// flag, lists, decoder and mix request change together. Requests are also written to a demo while
// one is recorded.
extern kyCVar timescale;

namespace {

// Linear volume scale below which a channel counts as inaudible, both when applying distance and
// when deciding whether to queue it.
constexpr float SILENCE = 1.0f / 32768.0f;

bool Matches(const kySoundChannel* channel, int channelNum) {
  return channelNum == 0 || channel->channelNum == channelNum;
}

bool IsDedicated() {
  return networkSystem && networkSystem->IsDedicated();
}

// Accepts null, since a channel may hold no sample. Samples not marked on demand stay loaded.
void PurgeIfOnDemand(kySoundSample* sample) {
  if (sample && sample->onDemand) {
    sample->PurgeSoundSample();
  }
}

}  // namespace

float Sound_DistanceFalloff(const kySoundParms& parms, float distance) {
  float f = 1.0f - (distance - parms.minDistance) / (parms.maxDistance - parms.minDistance);
  f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  return s_quadraticFalloff.GetBool() ? f * f : f;
}

// Leaves the active flag, decoder, hardware channel and mix request alone, so a playing channel
// has to be deactivated first. Deactivation also still needs the shader that is cleared here.
void kySoundChannel::Reset() {
  soundShader = nullptr;
  leadinSample = nullptr;
  channelNum = 0;
  start44kHzTime = 0;
  lastVolume = 0.0f;
  channelFade.Clear();
  playPosition = 0;
  previousPlayPosition = 0;
  entryIndex = 0;
  loopStart = 0;
  currentPitch = 1.0f;
  for (float& gain : lastV) gain = 0.0f;
  parms = {};
}

// The shader has to be set before this call, because it decides whether the channel joins the
// world's low priority list. A second call on an active channel does nothing.
void kySoundChannel::Activate() {
  if (active) return;
  active = true;
  if (soundShader && soundShader->IsLowPriority() && emitter->soundWorld) {
    emitter->soundWorld->AddLowPriorityChannel(this);
  }
  emitter->MoveToActive(this);
  if (!decoder) {
    decoder = kySampleDecoder::Alloc();
  }
}

// Undoes activation and does nothing on an idle channel. Shader and sample stay set: the shader is
// read here to leave the low priority list, and a later StartSound may still purge the sample left
// behind.
void kySoundChannel::Deactivate() {
  if (!active) return;
  active = false;
  if (soundShader && soundShader->IsLowPriority() && emitter->soundWorld) {
    emitter->soundWorld->RemoveLowPriorityChannel(this);
  }
  emitter->MoveToFree(this);
  if (audioChannel) {
    audioChannel->Stop();
  }
  // The hardware was handed this channel when it was queued, so the request is withdrawn before
  // the decoder is freed.
  if (mixRequest) {
    if (kyAudioHardware* hardware = soundSystemLocal.GetHardware()) {
      hardware->RemoveFromMix(mixRequest);
    }
    mixRequest = nullptr;
  }
  if (decoder) {
    kySampleDecoder::Free(decoder);
    decoder = nullptr;
  }
}

// Multiplies linear scales for the shader or lead-in volume, master volume, voice chat, channel
// fade and sound class fade, then applies distance and listener rules. The result is a scale, not
// decibels.
float kySoundChannel::ComputeVolume(kySoundEmitterLocal* owner, int now) {
  const kySoundWorldLocal* world = owner->soundWorld;
  const int flags = parms.soundShaderFlags;
  // Global sounds and those of the listener's own emitter skip the distance test altogether.
  const bool own = (flags & SSF_GLOBAL) || (world && owner->listenerId == world->listenerPrivateId);
  const bool direct = (flags & SSF_NO_OCCLUSION) || !s_useOcclusion.GetBool();
  float base = soundSystemLocal.DBToScale(parms.volume);
  if (soundShader && soundShader->GetLeadinVolume() > 0.0f && leadinSample &&
      now - start44kHzTime < leadinSample->LengthIn44kHzSamples()) {
    base = soundSystemLocal.DBToScale(soundShader->GetLeadinVolume());
  }
  // Voice chat ducks the game's sound while someone talks.
  float result = base * kySoundSystemLocal::masterVolumeScale * voipManager->GetGameVolumeScale() *
                 soundSystemLocal.DBToScale(channelFade.FadeDbAt44kHz(now));
  if (world) {
    result *= soundSystemLocal.DBToScale(world->ClassFadeDbAt(parms.soundClass, now));
  }
  if (!own && result >= SILENCE) {
    // Without occlusion the straight distance counts; otherwise the path length through the
    // portals that Spatialize found.
    const float distance = direct ? owner->directDistance : owner->realDistance;
    // farDistance is a near limit: the sound is silent closer than that. With farDistance 20 and
    // maxDistance 100 it is silent at 15 and at 100, and heard at 60. A farDistance of 0 sets no
    // near limit.
    if (parms.farDistance > distance || distance >= parms.maxDistance) {
      result = 0.0f;
    } else if (distance > parms.minDistance) {
      result *= Sound_DistanceFalloff(parms, distance);
    }
  }
  const bool sameListener = world && owner->listenerId == world->listenerPrivateId;
  if ((flags & SSF_PRIVATE_SOUND) && !sameListener) result = 0.0f;
  if ((flags & SSF_ANTI_PRIVATE_SOUND) && sameListener) result = 0.0f;
  return result;
}

// Advances the play position even while the sound is inaudible, so a sound that becomes audible
// again continues where it would have been.
void kySoundChannel::Update(kySoundEmitterLocal* owner, int now) {
  if (!active || !leadinSample || !soundShader) return;
  if (leadinSample->defaultSound && !s_playDefaultSound.GetBool()) return;
  // StartSound sets lastUpdate44kHz to a start time in the future, so a new channel waits here
  // until that time comes.
  if (now < lastUpdate44kHz) return;
  previousPlayPosition = playPosition;
  // Uses the pitch left by the previous update, so a change of pitch counts from the next step on.
  // 4096 elapsed frames at pitch 1.5 advance the position by 6144.
  playPosition += static_cast<int>((now - lastUpdate44kHz) * currentPitch);
  lastUpdate44kHz = now;
  currentPitch = parms.pitchScale * timescale.GetFloat();
  // The clamp holds after timescale is applied: a pitchScale of 1 at timescale 0.1 plays at 0.5,
  // not 0.1.
  currentPitch = currentPitch < 0.5f ? 0.5f : (currentPitch > 8.0f ? 8.0f : currentPitch);
  const float volume = ComputeVolume(owner, now);
  // Skips mixing only when the previous volume was silent too. A channel that has just fallen
  // silent is thus queued once more, at its new low volume, before it drops out.
  if (volume < SILENCE && lastVolume < SILENCE) return;
  lastVolume = volume;
  if (kyAudioHardware* hardware = soundSystemLocal.GetHardware()) {
    mixRequest = hardware->AddToMix(owner, this);
  }
}

kySoundEmitterLocal::kySoundEmitterLocal() {
  kyAudioHardware* hardware = soundSystemLocal.GetHardware();
  for (kySoundChannel& channel : channels) {
    // Set before anything can activate the channel, as activation and deactivation follow this
    // pointer without a check.
    channel.emitter = this;
    channel.audioChannel = hardware ? hardware->AllocChannel() : nullptr;
    freeChannels.Append(&channel);
  }
  Clear();
}

// Leaves the world's shaking list before the emitter goes away, and deactivates each channel
// before deleting its hardware channel, because deactivation stops that one.
kySoundEmitterLocal::~kySoundEmitterLocal() {
  LeaveShakingList();
  for (int i = SOUND_MAX_CHANNELS - 1; i >= 0; i--) {
    channels[i].Deactivate();
    delete channels[i].audioChannel;
    channels[i].audioChannel = nullptr;
  }
}

// Removing from both lists first keeps a channel from being listed twice. Appending keeps the
// active list in the order the sounds started.
void kySoundEmitterLocal::MoveToActive(kySoundChannel* channel) {
  freeChannels.Remove(channel);
  activeChannels.Remove(channel);
  activeChannels.Append(channel);
}

// Appending makes the free list a queue: StartSound takes from the front, so the channel released
// last is reused last.
void kySoundEmitterLocal::MoveToFree(kySoundChannel* channel) {
  activeChannels.Remove(channel);
  freeChannels.Remove(channel);
  freeChannels.Append(channel);
}

void kySoundEmitterLocal::LeaveShakingList() {
  if (soundWorld) {
    soundWorld->SetShaking(this, false);
  }
}

// Stops all channels and returns the emitter to the ready state. Each channel is deactivated
// before its reset, which would otherwise erase the shader that deactivation needs. World, index
// and listener id are kept.
void kySoundEmitterLocal::Clear() {
  for (kySoundChannel& channel : channels) {
    channel.Deactivate();
    channel.Reset();
  }
  removeStatus = REMOVE_STATUS_READY;
  origin.Zero();
  parms = {};
  playing = false;
  maxDistance = 10.0f;
  lastValidPortalArea = -1;
  spatializedOrigin.Zero();
  realDistance = 0.0f;
  portalPathLength = 0.0f;
  lastListenerArea = -1;
  ampTime = 0;
  amplitude = 0.0f;
  LeaveShakingList();
}

// Only a live emitter can be freed; a second call warns and returns. A deferred free just marks
// the emitter, and CheckForCompletion clears it later, cutting loops that still play.
void kySoundEmitterLocal::Free(bool immediate) {
  kyCommon* common = kyLib::common;
  if (removeStatus != REMOVE_STATUS_ALIVE) {
    common->Warning("kySoundEmitterLocal::Free Tried to free a dead sound emitter");
    return;
  }
  if (s_showStartSound.GetInteger()) {
    common->Printf("FreeSound emitter %d (%s)\n", index, immediate ? " immediate" : "");
  }
  if (soundWorld && soundWorld->writeDemo) {
    soundWorld->writeDemo->WriteInt(DEMO_SOUND);
    soundWorld->writeDemo->WriteInt(SCMD_FREE);
    soundWorld->writeDemo->WriteInt(index);
    soundWorld->writeDemo->WriteInt(immediate ? 1 : 0);
  }
  if (IsDedicated() || immediate) {
    zuScopedLock lock(soundSystemLocal.GetMutex());
    Clear();
  } else {
    removeStatus = REMOVE_STATUS_WAITSAMPLEFINISHED;
  }
}

// Only stores the values. Channels already playing keep the parameters merged when they started;
// the new ones serve the next StartSound, and the new position the next Spatialize.
void kySoundEmitterLocal::UpdateEmitter(const kyVec3& newOrigin, int newListenerId, const kySoundParms* newParms) {
  if (!newParms) {
    kyLib::common->Error("kySoundEmitterLocal::UpdateEmitter: NULL parms");
  }
  if (soundWorld && soundWorld->writeDemo) {
    kyDemoFile* demo = soundWorld->writeDemo;
    demo->WriteInt(DEMO_SOUND);
    demo->WriteInt(SCMD_UPDATE);
    demo->WriteInt(index);
    demo->WriteVec3(newOrigin);
    demo->WriteInt(newListenerId);
    soundWorld->WriteParms(*newParms);
  }
  origin = newOrigin;
  listenerId = newListenerId;
  parms = *newParms;
}

int kySoundEmitterLocal::StartSound(const kySoundShader* shader, int channelNum, int lastChannel, float startFraction,
                                    int flags) {
  if (IsDedicated()) {
    return -1;
  }
  if (lastChannel < channelNum || !shader) {
    return 0;
  }
  kyCommon* common = kyLib::common;
  const bool show = s_showStartSound.GetInteger() != 0;
  if (soundWorld && soundWorld->writeDemo) {
    kyDemoFile* demo = soundWorld->writeDemo;
    demo->WriteInt(DEMO_SOUND);
    demo->WriteInt(SCMD_START);
    demo->WriteInt(index);
    demo->WriteHashString(shader->GetName());
    demo->WriteInt(channelNum);
    demo->WriteInt(lastChannel);
    demo->WriteFloat(startFraction);
    demo->WriteInt(flags);
  }
  // A field the emitter leaves at zero comes from the shader.
  const kySoundParms& sp = *shader->GetParms();
  // For knownArea the unset mark is -1 instead of zero, so an emitter value of 0 overrides the
  // shader.
  kySoundParms chanParms;
  chanParms.minDistance = parms.minDistance != 0.0f ? parms.minDistance : sp.minDistance;
  chanParms.maxDistance = parms.maxDistance != 0.0f ? parms.maxDistance : sp.maxDistance;
  chanParms.farDistance = parms.farDistance != 0.0f ? parms.farDistance : sp.farDistance;
  chanParms.volume = parms.volume != 0.0f ? parms.volume : sp.volume;
  chanParms.shakes = parms.shakes > 0.0f ? parms.shakes : sp.shakes;
  chanParms.pitchScale = parms.pitchScale != 0.0f ? parms.pitchScale : sp.pitchScale;
  chanParms.soundClass = parms.soundClass != 0 ? parms.soundClass : sp.soundClass;
  chanParms.knownArea = parms.knownArea != -1 ? parms.knownArea : sp.knownArea;
  if (chanParms.shakes > 0.0f) {
    shader->CheckShakesAndOgg();
  }
  // Starting 4096 frames ahead, about 93 ms at 44.1 kHz, gives the mixer time before the first
  // block is due.
  int start = soundSystemLocal.GetCurrent44kHzTime() + 4096;
  const int numEntries = shader->GetNumEntries();
  if (numEntries == 0) {
    if (show) common->Printf("no samples in sound shader\n");
    return 0;
  }
  // With 4 entries a fraction of 0.5 picks entry 2. A fraction of 1.0 gives 4, which is out of
  // range and falls back to entry 0.
  int choice = static_cast<int>(numEntries * startFraction);
  if (choice < 0 || choice >= numEntries) {
    choice = 0;
  }
  // Prefers the lead-in of that index and falls back to the entry of the same index when there is
  // none.
  auto firstSample = [shader](int entry) {
    kySoundSample* leadin = entry < shader->GetNumLeadins() ? shader->GetLeadin(entry) : nullptr;
    return leadin ? leadin : shader->GetEntry(entry);
  };
  chanParms.soundShaderFlags = sp.soundShaderFlags | parms.soundShaderFlags | flags;
  // Steps to the next entry when an active channel already plays the candidate. After numEntries
  // steps the choice is back where it began, and the duplicate is accepted.
  if (chanParms.soundShaderFlags & SSF_NO_DUPS) {
    kySoundSample* candidate = firstSample(choice);
    int tried = 0;
    for (kySoundChannel* channel : activeChannels) {
      if (tried >= numEntries) break;
      if (channel->leadinSample == candidate) {
        choice = (choice + 1) % numEntries;
        tried++;
        candidate = firstSample(choice);
      }
    }
  }
  // Looks at this emitter's channels only; the same shader may still play on another emitter.
  if (chanParms.soundShaderFlags & SSF_PLAY_ONCE) {
    for (kySoundChannel* channel : activeChannels) {
      if (channel->soundShader == shader) {
        if (show) common->Printf("PLAY_ONCE not restarting\n");
        return 0;
      }
    }
  }
  int span = lastChannel - channelNum + 1;
  span = span > SOUND_MAX_CHANNELS ? SOUND_MAX_CHANNELS : span;
  zuScopedLock lock(soundSystemLocal.GetMutex());
  int number = channelNum;
  // A single nonzero channel number replaces the sound playing on it. Channel 0 replaces nothing,
  // so its sounds pile up until no channel is free.
  if (span == 1) {
    if (channelNum != 0) {
      for (kySoundChannel* channel : activeChannels) {
        if (channel->soundShader && channel->channelNum == channelNum) {
          if (show) common->Printf("(override %s)", channel->soundShader->GetName());
          if (channel->soundShader->IsOnDemand() && channel->leadinSample) {
            channel->leadinSample->PurgeSoundSample();
          }
          channel->Deactivate();
          // Deactivation has just changed the list being walked, so the loop must end here.
          break;
        }
      }
    }
  } else {
    // A range never interrupts a sound: it takes the first number not in use, or starts nothing.
    // For 3 to 5 with 3 busy, the sound goes to 4. Capping span above keeps the index inside this
    // array.
    bool used[SOUND_MAX_CHANNELS] = {};
    int inactive = 0;
    for (kySoundChannel& channel : channels) {
      if (!channel.active) {
        inactive++;
      } else if (channel.soundShader && channel.channelNum >= channelNum && channel.channelNum < channelNum + span) {
        used[channel.channelNum - channelNum] = true;
      }
    }
    if (inactive == 0) {
      return 0;
    }
    int offset = 0;
    while (offset < span && used[offset]) offset++;
    if (offset == span || channelNum + offset == 0) {
      return 0;
    }
    number = channelNum + offset;
  }
  if (freeChannels.Num() == 0) {
    if (show) common->Printf("no channels available\n");
    return 0;
  }
  kySoundChannel* chan = freeChannels[0];
  if (span == 1) {
    // The channel may still hold the sample of a sound that ended earlier.
    PurgeIfOnDemand(chan->leadinSample);
  }
  if (show) {
    common->Printf("StartSound %ims chan %i (%i,%i,%i,%s) = ", soundWorld ? soundWorld->gameMsec : 0, number, index,
                   channelNum, channelNum + span, shader->GetName());
  }
  chan->Deactivate();
  chan->Reset();
  chan->leadinSample = firstSample(choice);
  if (chan->leadinSample && chan->leadinSample->purged) {
    const int loadStart = Sys_Milliseconds();
    chan->leadinSample->Load();
    if (gameSession) gameSession->AddToCounter(Sys_Milliseconds() - loadStart);
    // Loading may have taken longer than the lead time, so the start is computed again from the
    // present clock.
    start = soundSystemLocal.GetCurrent44kHzTime() + 4096;
  }
  if (show) common->Printf("'%s'\n", chan->leadinSample ? chan->leadinSample->name.c_str() : "");
  chan->start44kHzTime = start;
  chan->parms = chanParms;
  chan->lastUpdate44kHz = start;
  chan->gameStart44kHzTime = soundWorld ? soundWorld->game44kHz : 0;
  chan->soundShader = shader;
  chan->channelNum = number;
  // Comes after the shader is assigned, since activation reads its priority.
  chan->Activate();
  chan->playPosition = 0;
  chan->previousPlayPosition = 0;
  chan->currentPitch = 1.0f;
  if (chanParms.soundShaderFlags & SSF_RANDOMIZE) {
    static uint32_t state = 0;
    state = state * 69069u + 1u;
    // The generator is shared by all emitters and advanced under the mutex. Masking to 15 bits
    // keeps the value from going negative. With 4 entries the first two draws are 1 and 3534,
    // giving entries 1 and 2.
    chan->entryIndex = static_cast<int>(state & 0x7FFF) % numEntries;
  }
  playing = true;
  // Forces Spatialize past its shortcut for sounds occluded once, so the new sound gets a fresh
  // path.
  lastListenerArea = -1;
  if (soundWorld) {
    Spatialize(soundWorld->listenerPos, soundWorld->listenerArea, soundWorld->renderWorld);
  }
  int length = chan->leadinSample ? chan->leadinSample->LengthIn44kHzSamples() : 0;
  // The sample length counts both channels of a stereo sample. 88200 samples become 44100 frames,
  // and the factor below turns those into 1000 ms.
  if (chan->leadinSample && chan->leadinSample->objectInfo.channels == 2) {
    length /= 2;
  }
  return static_cast<int>(length * 0.022675738);
}

// Returns a live pointer, not a copy: writing through it changes the first matching active
// channel, or the emitter's own parameters when none matches. Reusing the channel overwrites what
// it points to.
kySoundParms* kySoundEmitterLocal::GetSoundParms(int channelNum) {
  for (kySoundChannel* channel : activeChannels) {
    if (Matches(channel, channelNum)) {
      return &channel->parms;
    }
  }
  return &parms;
}

// Zero fields, or -1 for knownArea, mean unchanged, so a value cannot be set back to zero this
// way. Flags are only added. Null changes no field, and the emitter's own parameters stay as they
// are.
void kySoundEmitterLocal::ModifySound(int channelNum, const kySoundParms* newParms) {
  if (soundWorld && soundWorld->writeDemo) {
    kyDemoFile* demo = soundWorld->writeDemo;
    demo->WriteInt(DEMO_SOUND);
    demo->WriteInt(SCMD_MODIFY);
    demo->WriteInt(index);
    demo->WriteInt(channelNum);
    soundWorld->WriteParms(newParms ? *newParms : kySoundParms{});
  }
  for (kySoundChannel* channel : activeChannels) {
    if (!Matches(channel, channelNum)) continue;
    kySoundParms& p = channel->parms;
    if (newParms) {
      if (newParms->minDistance != 0.0f) p.minDistance = newParms->minDistance;
      if (newParms->maxDistance != 0.0f) p.maxDistance = newParms->maxDistance;
      if (newParms->farDistance != 0.0f) p.farDistance = newParms->farDistance;
      if (newParms->volume != 0.0f) p.volume = newParms->volume;
      if (newParms->pitchScale != 0.0f) p.pitchScale = newParms->pitchScale;
      if (newParms->soundClass != 0) p.soundClass = newParms->soundClass;
      if (newParms->shakes > 0.0f) p.shakes = newParms->shakes;
      if (newParms->knownArea != -1) p.knownArea = newParms->knownArea;
      p.soundShaderFlags |= newParms->soundShaderFlags;
    }
    if (p.shakes > 0.0f && channel->soundShader) {
      channel->soundShader->CheckShakesAndOgg();
    }
  }
}

void kySoundEmitterLocal::StopSound(int channelNum) {
  if (soundWorld && soundWorld->writeDemo) {
    soundWorld->writeDemo->WriteInt(DEMO_SOUND);
    soundWorld->writeDemo->WriteInt(SCMD_STOP);
    soundWorld->writeDemo->WriteInt(index);
    soundWorld->writeDemo->WriteInt(channelNum);
  }
  zuScopedLock lock(soundSystemLocal.GetMutex());
  // Deactivating takes the channel out of the active list: walk a copy.
  const kyList<kySoundChannel*> active = activeChannels;
  for (kySoundChannel* channel : active) {
    if (!Matches(channel, channelNum)) continue;
    if (s_showStartSound.GetInteger()) {
      kyLib::common->Printf("StopSound emitter %d chan %d (%s)\n", index, static_cast<int>(channel - channels),
                            channel->soundShader ? channel->soundShader->GetName() : "(null)");
    }
    PurgeIfOnDemand(channel->leadinSample);
    channel->Deactivate();
    // Cleared only after deactivation, which reads the shader. With no sample left, a later
    // StartSound on this channel has nothing to purge.
    channel->leadinSample = nullptr;
    channel->soundShader = nullptr;
  }
}

// Affects only sounds playing now; one started later begins with its fade cleared. The fade begins
// the same 4096 frames ahead as a new sound.
void kySoundEmitterLocal::FadeSound(int channelNum, float toDB, float overSeconds) {
  if (soundWorld && soundWorld->writeDemo) {
    kyDemoFile* demo = soundWorld->writeDemo;
    demo->WriteInt(DEMO_SOUND);
    demo->WriteInt(SCMD_FADE);
    demo->WriteInt(index);
    demo->WriteInt(channelNum);
    demo->WriteFloat(toDB);
    demo->WriteFloat(overSeconds);
  }
  const int start = soundSystemLocal.GetCurrent44kHzTime() + 4096;
  const int duration = kySoundSystemLocal::MillisecondsToSamples(static_cast<int>(overSeconds * 1000));
  for (kySoundChannel* channel : activeChannels) {
    if (Matches(channel, channelNum)) channel->channelFade.FadeTo(start, duration, toDB);
  }
}

// Moves both positions together, so the jump does not look like playback between the previous and
// the current one.
void kySoundEmitterLocal::SetChannelOffset(int channelNum, int position) {
  for (kySoundChannel* channel : activeChannels) {
    if (Matches(channel, channelNum)) {
      channel->playPosition = position;
      channel->previousPlayPosition = position;
    }
  }
}

// A constant amplitude of zero or more overrides the measurement. Otherwise the value is computed
// once per sound time and reused by further calls at that same time.
float kySoundEmitterLocal::CurrentAmplitude() {
  if (s_constantAmplitude.GetFloat() >= 0.0f) {
    return s_constantAmplitude.GetFloat();
  }
  if (removeStatus == REMOVE_STATUS_READY || !soundWorld) {
    return 0.0f;
  }
  const int now = soundSystemLocal.GetCurrent44kHzTime();
  if (now != ampTime) {
    amplitude = soundWorld->GetEmitterAmplitude(this, now, nullptr, 0, false);
    ampTime = now;
  }
  return amplitude;
}

videoFrame_t kySoundEmitterLocal::GetVideoFrame() {
  if (playing) {
    for (kySoundChannel& channel : channels) {
      if (!channel.active) continue;
      kySoundSample* sample = channel.decoder ? channel.decoder->GetSample() : nullptr;
      if (sample && sample->objectInfo.channels > 0 && sample->LengthIn44kHzSamples() > 0) {
        const int frames = sample->LengthIn44kHzSamples() / sample->objectInfo.channels;
        // The remainder wraps a loop's ever growing position: at 2300 in a sample of 1000 frames,
        // frame 300 is shown.
        if (frames > 0) return channel.decoder->GetVideoFrame(channel.playPosition % frames);
      }
      // Only the first active channel in array order is asked, even when it has no usable sample.
      break;
    }
  }
  return videoFrame_t{};
}

void kySoundEmitterLocal::CheckForCompletion(int now) {
  bool stillPlaying = false, nonLoopingPlaying = false, shaking = false;
  if (playing && activeChannels.Num() > 0) {
    // Deactivation edits the active list, so the loop walks a copy.
    const kyList<kySoundChannel*> active = activeChannels;
    for (kySoundChannel* channel : active) {
      if (!channel->soundShader) continue;
      kySoundSample* sample = channel->leadinSample;
      if (!sample || sample->purged) {
        channel->Deactivate();
        continue;
      }
      if (!(channel->parms.soundShaderFlags & SSF_LOOPING)) {
        const int frames = sample->objectInfo.channels > 0 ? sample->LengthIn44kHzSamples() / sample->objectInfo.channels
                                                           : sample->LengthIn44kHzSamples();
        // Any one of three signs ends the sound: a stopped hardware channel, a position past the
        // last frame, or a finished decoder. Looping channels skip this test and play until
        // stopped or their sample is purged.
        const bool finished = (channel->audioChannel && channel->audioChannel->IsStopped(now)) ||
                              channel->playPosition >= frames ||
                              (channel->decoder && channel->decoder->IsFinished(now, sample->objectInfo));
        if (finished) {
          channel->Deactivate();
          PurgeIfOnDemand(sample);
          continue;
        }
      }
      // A loop not heard for a while gives its decoder state back; it decodes again when heard.
      if (channel->decoder && now - channel->decoder->GetLastDecodeTime() > 124121) {
        channel->decoder->ClearDecoder();
      }
      stillPlaying = true;
      if (!(channel->soundShader->GetParms()->soundShaderFlags & SSF_LOOPING)) nonLoopingPlaying = true;
      if (channel->parms.shakes > 0.0f) shaking = true;
    }
  }
  if (soundWorld) {
    soundWorld->SetShaking(this, shaking);
  }
  if (!stillPlaying) {
    // Turns off the block updates until the next StartSound.
    playing = false;
  }
  // Completes a deferred Free. Looping sounds do not hold it up and are stopped by the clear.
  if (!nonLoopingPlaying && removeStatus == REMOVE_STATUS_WAITSAMPLEFINISHED) {
    Clear();
  }
}

void kySoundEmitterLocal::UpdateChannels(int now) {
  if (!playing) return;
  // Updating queues channels and never moves them between the lists: no copy per block.
  for (kySoundChannel* channel : activeChannels) {
    channel->Update(this, now);
  }
}

// Cuts whatever is playing, since each channel is deactivated before its hardware channel is
// deleted. With freeOnly, or without hardware, channels are left with a null hardware channel,
// which the rest of this code checks for.
void kySoundEmitterLocal::ReallocHardwareChannels(bool freeOnly) {
  kyAudioHardware* hardware = soundSystemLocal.GetHardware();
  for (kySoundChannel& channel : channels) {
    channel.Deactivate();
    delete channel.audioChannel;
    channel.audioChannel = nullptr;
    if (!freeOnly && hardware) {
      channel.audioChannel = hardware->AllocChannel();
    }
  }
}

// Sound worlds: the emitter table and its recycling, the listener, pause, sound-class fades, the
// per-frame update, shake amplitudes and the sound records of render demos.
#include "sound/SoundWorldLocal.h"

#include <cmath>

#include "corelib/Lib.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "framework/decls/DeclManager.h"
#include "framework/common/CommonAccess.h"
#include "framework/demo/DemoFile.h"
#include "renderer/RenderWorld.h"
#include "sound/SoundCVars.h"
#include "sound/SoundCache.h"
#include "sound/hardware/AudioHardware.h"
#include "sound/SoundSystemLocal.h"

// Keeps one world's table of sound emitters and drives it from game calls or from recorded demo
// commands. Emitters are handed out by index, recycled once their removal status allows it, and
// updated after each listener placement. Sound positions depend on channel start times measured on
// the 44.1 kHz clock, so pausing and game clock jumps work by shifting those start times. The
// mixer shares the emitters and the listener, which is why changes it could observe are made under
// the sound system's mutex. Init must run before an emitter is allocated, because it fills the
// reserved slot 0. Demo records are read back field by field in the order they were written.
kySoundWorldLocal::~kySoundWorldLocal() {
  Shutdown();
}

// Expects an empty emitter table, as Shutdown leaves it: the emitter appended at the end gets
// index 0 only then, and the loops that start at 1 rely on that.
void kySoundWorldLocal::Init(kyRenderWorld* world) {
  writeDemo = nullptr;
  renderWorld = world;
  ResetListener();
  lowPriorityChannels.Clear();
  gameMsec = 0;
  game44kHz = 0;
  // -1 marks the world as running; Pause replaces it with the clock value at which the world
  // stopped.
  pause44kHz = -1;
  for (kySoundFade& fade : soundClassFade) {
    fade.Clear();
  }
  // Index 0 is reserved: it is never handed out, so 0 can mean "no emitter" in demos and saves.
  emitters.Append(new kySoundEmitterLocal);
  localSound = nullptr;
}

// Can run twice, as it does when the destructor follows an explicit call: the second pass finds
// empty lists and a world that is no longer the playing one.
void kySoundWorldLocal::Shutdown() {
  // Detaching comes first. Once SetPlayingSoundWorld returns, no mixing step uses this world, so
  // the emitters below can be deleted without holding the mutex.
  if (soundSystemLocal.GetPlayingSoundWorld() == this) {
    soundSystemLocal.SetPlayingSoundWorld(nullptr);
  }
  AboutToClear();
  for (int i = 0; i < emitters.Num(); i++) {
    delete emitters[i];
    emitters[i] = nullptr;
  }
  emitters.Clear();
  shakingEmitters.Clear();
  lowPriorityChannels.Clear();
  localSound = nullptr;
}

// Resets the emitters in place instead of deleting them, so table indices and emitter pointers
// stay valid. Slot 0 is cleared along with the rest.
void kySoundWorldLocal::ClearAllSoundEmitters() {
  zuScopedLock lock(soundSystemLocal.GetMutex());
  AboutToClear();
  for (kySoundEmitterLocal* emitter : emitters) {
    emitter->Clear();
  }
  // Forgetting the local emitter makes the next PlayShaderDirectly call allocate one instead of
  // using an emitter that was just cleared.
  localSound = nullptr;
}

void kySoundWorldLocal::StopAllSounds() {
  for (kySoundEmitterLocal* emitter : emitters) {
    emitter->StopSound(0);
  }
}

// Takes the lowest slot whose emitter is ready for reuse and appends a new one only when there is
// none, so the table grows no larger than the peak number in use. The search starts at 1 to pass
// over the reserved slot. With slots 1 and 2 alive and 3 ready, the result is index 3; with all
// three alive, it is a new index 4.
kySoundEmitterLocal* kySoundWorldLocal::AllocLocalSoundEmitter() {
  kySoundEmitterLocal* emitter = nullptr;
  int index = 1;
  for (; index < emitters.Num(); index++) {
    if (emitters[index]->removeStatus == REMOVE_STATUS_READY) {
      emitter = emitters[index];
      if (s_showStartSound.GetInteger()) {
        kyLib::common->Printf("sound: recycling sound def %d\n", index);
      }
      break;
    }
  }
  if (!emitter) {
    emitter = new kySoundEmitterLocal;
    {
      // Growing the table needs the mutex because a mixing step may be walking it at the same
      // moment.
      zuScopedLock lock(soundSystemLocal.GetMutex());
      index = emitters.Append(emitter);
    }
    if (s_showStartSound.GetInteger()) {
      kyLib::common->Printf("sound: appended new sound def %d\n", index);
    }
  }
  {
    zuScopedLock lock(soundSystemLocal.GetMutex());
    emitter->Clear();
  }
  // Set after Clear, so that nothing Clear resets can undo them.
  emitter->index = index;
  emitter->removeStatus = REMOVE_STATUS_ALIVE;
  emitter->soundWorld = this;
  return emitter;
}

kySoundEmitter* kySoundWorldLocal::AllocSoundEmitter() {
  kySoundEmitterLocal* emitter = AllocLocalSoundEmitter();
  if (s_showStartSound.GetInteger()) {
    kyLib::common->Printf("AllocSoundEmitter = %i\n", emitter->index);
  }
  // Recording the index lets playback build the emitter in the same slot, which the later commands
  // for it refer to by number.
  if (writeDemo) {
    writeDemo->WriteInt(DEMO_SOUND);
    writeDemo->WriteInt(SCMD_ALLOC_EMITTER);
    writeDemo->WriteInt(emitter->index);
  }
  return emitter;
}

// Zero and negative indices mean "no emitter" and give null, while an index past the end is an
// error. An index equal to the table size is already past the end.
kySoundEmitter* kySoundWorldLocal::EmitterForIndex(int index) {
  if (index <= 0) {
    return nullptr;
  }
  if (index >= emitters.Num()) {
    kyLib::common->Error("kySoundWorldLocal::EmitterForIndex: %i > %i", index, emitters.Num());
  }
  return emitters[index];
}

void kySoundWorldLocal::ReallocHardwareChannels(bool freeOnly) {
  for (kySoundEmitterLocal* emitter : emitters) {
    if (emitter) emitter->ReallocHardwareChannels(freeOnly);
  }
}

// A valid s_singleEmitter limits the update to that one emitter; zero, a negative value or an
// index beyond the table updates them all except the reserved slot.
void kySoundWorldLocal::UpdateChannels(int current44kHz) {
  const int single = s_singleEmitter.GetInteger();
  if (single > 0 && single < emitters.Num()) {
    emitters[single]->UpdateChannels(current44kHz);
    return;
  }
  for (int i = 1; i < emitters.Num(); i++) {
    if (emitters[i]) {
      emitters[i]->UpdateChannels(current44kHz);
    }
  }
}

// Does nothing while the world is paused or the back end is not initialised, so the stored game
// time stands still too. The first call after a long gap may therefore see a jump in game time and
// take the shift below.
void kySoundWorldLocal::PlaceListener(const kyVec3& origin, const kyMat3& axis, int listenerId, int gameTime) {
  if (!soundSystemLocal.IsHardwareInitialized() || IsPaused()) {
    return;
  }
  if (writeDemo) {
    writeDemo->WriteInt(DEMO_SOUND);
    writeDemo->WriteInt(SCMD_PLACE_LISTENER);
    writeDemo->WriteVec3(origin);
    writeDemo->WriteMat3(axis);
    writeDemo->WriteInt(listenerId);
    writeDemo->WriteInt(gameTime);
  }
  const int now = soundSystemLocal.GetCurrent44kHzTime();
  // Without a render world the listener counts as being in area 0, which still lets the foreground
  // update run.
  const int area = renderWorld ? renderWorld->PointInArea(origin) : 0;
  {
    // The mixer reads the listener and the channels' start times while it mixes this world.
    zuScopedLock lock(soundSystemLocal.GetMutex());
    // A game clock that jumped forward (a load, a long hitch) moves the playing sounds with it, so
    // they go on as if the jumped time had passed for them.
    if (gameMsec + 500 < gameTime) {
      // The difference is negative, so start times move into the past and the sounds skip ahead.
      // With gameMsec at 1000 and gameTime at 3000, the shift is -2000 * 0.001 * 44100 = -88200
      // frames, two seconds. A gap of exactly 500 ms causes no shift.
      const int shift = static_cast<int>((gameMsec - gameTime) * 0.001 * 44100);
      for (kySoundEmitterLocal* emitter : emitters) {
        if (!emitter) continue;
        for (kySoundChannel& channel : emitter->channels) {
          if (channel.active) channel.start44kHzTime += shift;
        }
      }
    }
    // Must follow the jump test, which compares the new time with the previous one.
    gameMsec = gameTime;
    game44kHz = static_cast<int>(gameTime * 0.001 * 44100);
    listenerPrivateId = listenerId;
    listenerQU = origin;
    // Converts inches to metres for distance work, while listenerQU keeps the position in world
    // units: 100 units become 2.54 m.
    listenerPos = origin * 0.0254f;
    listenerAxis = axis;
    listenerArea = area;
  }
  // A negative area means the position lies in no area of the render world. The listener has been
  // stored by now, but emitters are not spatialized against it.
  if (area < 0) {
    return;
  }
  ForegroundUpdate(now);
}

void kySoundWorldLocal::ForegroundUpdate(int current44kHz) {
  if (!soundSystemLocal.IsHardwareInitialized()) {
    return;
  }
  // The clock starts before the lock is taken, so the reported time includes waiting for the
  // mixer.
  const int start = Sys_Milliseconds();
  {
    zuScopedLock lock(soundSystemLocal.GetMutex());
    for (int i = 1; i < emitters.Num(); i++) {
      kySoundEmitterLocal* emitter = emitters[i];
      // Emitters that are ready for reuse belong to nobody and are skipped until
      // AllocLocalSoundEmitter takes them again.
      if (emitter->removeStatus >= REMOVE_STATUS_READY) {
        continue;
      }
      emitter->CheckForCompletion(current44kHz);
      // Tested after the completion check, so the flag is read in the state that check leaves it
      // in.
      if (emitter->playing) {
        emitter->Spatialize(listenerPos, listenerArea, renderWorld);
        if (s_drawSounds.GetInteger() != 0 && renderWorld) {
          DrawEmitter(*emitter, current44kHz);
        }
      }
    }
  }
  Com_AddSoundMsec(Sys_Milliseconds() - start);
}

// Modes below 2 draw audible emitters only; higher modes add inaudible ones as blue boxes. Modes 3
// and 4 also list channels, with 4 keeping just the recently started ones. ForegroundUpdate calls
// this with a render world present, which the code here relies on.
void kySoundWorldLocal::DrawEmitter(const kySoundEmitterLocal& emitter, int current44kHz) {
  const int mode = s_drawSounds.GetInteger();
  const float reach = emitter.maxDistance;
  const bool audible = reach > emitter.realDistance;
  if (!audible && mode < 2) return;
  const kyVec3& origin = emitter.origin;
  auto colour = [](const float* c) { return kyVec4(c[0], c[1], c[2], c[3]); };
  if (audible) {
    // Brightness grows as the listener gets closer: a real distance of 10 against a reach of 40
    // gives 0.75.
    const float c = 1.0f - emitter.realDistance / reach;
    renderWorld->DebugBounds(kyVec4(c, c, c, 0.25f), kyBounds(kyVec3(-10, -10, -10), kyVec3(10, 10, 10)), origin,
                             mat3_identity, 0);
    if (mode <= 2 && emitter.spatializedOrigin != origin) {
      renderWorld->DebugArrow(colour(colorRed), origin, emitter.spatializedOrigin, 4, 0);
    }
  } else {
    renderWorld->DebugBounds(colour(colorBlue), kyBounds(kyVec3(-10, -10, -10), kyVec3(10, 10, 10)), origin,
                             mat3_identity, 0);
  }
  const float scale = s_drawSoundScale.GetFloat();
  float height = -80.0f * scale;
  kyStr text;
  // Each call draws the current text and moves up one row, so the index appears 80 * scale below
  // the origin, the first channel at the origin and later ones above it.
  auto line = [&]() {
    renderWorld->DrawText(text.c_str(), origin + kyVec3(0, 0, height), scale, colour(colorRed), listenerAxis, 1, 0);
    height += 80.0f * scale;
  };
  text.Format("%i", emitter.index);
  line();
  for (const kySoundChannel& channel : emitter.channels) {
    if (!channel.active) continue;
    // 88200 frames are two seconds at 44.1 kHz, so mode 4 shows a channel only for its first two
    // seconds.
    if (!(mode == 3 || (mode == 4 && current44kHz - channel.start44kHzTime < 88200))) continue;
    // Channel distances are in metres and are turned back into world units for drawing, about
    // 39.37 units to the metre.
    const float minUnits = channel.parms.minDistance * 39.37f, maxUnits = channel.parms.maxDistance * 39.37f;
    renderWorld->DebugCircle(colour(colorGreen), origin, kyVec3(0, 0, 1), minUnits, 16, 2000);
    renderWorld->DebugCircle(colour(colorRed), origin, kyVec3(0, 0, 1), maxUnits, 16, 2000);
    renderWorld->DebugArrow(colour(colorYellow), origin + kyVec3(minUnits, 0, 0), origin + kyVec3(maxUnits, 0, 0), 16,
                            2000);
    text.Format("%s (%i/%i %i/%i)%s", channel.soundShader ? channel.soundShader->GetName() : "",
                static_cast<int>(emitter.realDistance), static_cast<int>(emitter.directDistance),
                static_cast<int>(channel.parms.minDistance), static_cast<int>(channel.parms.maxDistance),
                channel.leadinSample && channel.leadinSample->defaultSound ? "(DEFAULTED)" : "");
    line();
  }
}

void kySoundWorldLocal::FadeSoundClasses(int soundClass, float toDB, float overSeconds) {
  // The cast turns negative numbers into very large ones, so a single comparison rejects both -1
  // and 4.
  if (static_cast<unsigned>(soundClass) > 3) {
    kyLib::common->Error("kySoundWorldLocal::FadeSoundClasses: bad soundClass %i", soundClass);
  }
  // The fade begins 4096 frames ahead of the current clock, about 93 ms. A duration of 1.5 seconds
  // becomes 1500 ms and then 1500 * 44 = 66000 frames.
  soundClassFade[soundClass].FadeTo(soundSystemLocal.GetCurrent44kHzTime() + 4096,
                                     kySoundSystemLocal::MillisecondsToSamples(static_cast<int>(overSeconds * 1000)), toDB);
}

// Plays through one emitter per world, created on first use and reused afterwards. A nonzero
// channel is stopped before the new sound starts, so a null shader serves to silence that channel;
// lengthMs is then left untouched.
void kySoundWorldLocal::PlayShaderDirectly(const kySoundShader* shader, int channel, int* lengthMs) {
  if (localSound && channel != 0) {
    localSound->StopSound(channel);
  }
  if (!shader) {
    return;
  }
  if (!localSound) {
    localSound = AllocLocalSoundEmitter();
  }
  static uint32_t state = 0;
  // A linear congruential step whose low 15 bits become a fraction from 0 up to but not including
  // 1; 16384 gives 0.5. The state is static, so all sound worlds draw from one sequence.
  state = state * 69069u + 1u;
  const float fraction = static_cast<float>(state & 0x7FFF) * (1.0f / 32768.0f);
  const int length = localSound->StartSound(shader, channel, channel, fraction, SSF_GLOBAL);
  if (lengthMs) {
    *lengthMs = length;
  }
  ForegroundUpdate(soundSystemLocal.GetCurrent44kHzTime());
}

// Mixes a 512-value window of the matching channels and turns its peak-to-peak range into an
// amplitude. With a position, channels are weighted by volume and distance, and by shake strength
// if shakesOnly is set; with null they count equally at full weight. A channelNum of 0 matches
// every channel.
float kySoundWorldLocal::GetEmitterAmplitude(kySoundEmitterLocal* emitter, int current44kHz, const kyVec3* position,
                                             int channelNum, bool shakesOnly) {
  if (!emitter->playing) {
    return 0.0f;
  }
  const float distance = position ? (emitter->origin - *position).Length() * 0.0254f : 1.0f;
  float sum[512];
  bool contributed = false;
  for (kySoundChannel& channel : emitter->channels) {
    if (!channel.active || (channelNum != 0 && channel.channelNum != channelNum)) continue;
    if (shakesOnly && channel.parms.shakes <= 0.0f) continue;
    float weight = 1.0f;
    bool squareWave = false;
    if (position) {
      weight = soundSystemLocal.DBToScale(channel.parms.volume);
      if (shakesOnly) weight *= channel.parms.shakes;
      if (!(channel.parms.soundShaderFlags & SSF_GLOBAL)) {
        // A channel that is not global counts from farDistance up to, but not including,
        // maxDistance. Up to minDistance it keeps its full weight, and beyond that the falloff
        // applies.
        if (channel.parms.farDistance > distance || distance >= channel.parms.maxDistance) continue;
        if (distance > channel.parms.minDistance) weight *= Sound_DistanceFalloff(channel.parms, distance);
      }
      if (weight <= 0.0f) continue;
    } else {
      // Without a position, a no-flicker channel is replaced by a full-scale alternating wave, so
      // its amplitude stays constant whatever the sample contains.
      squareWave = (channel.parms.soundShaderFlags & SSF_NO_FLICKER) != 0;
    }
    // Room for the decoder's rounding up to whole source samples.
    float values[512 + 8] = {};
    if (squareWave) {
      for (int i = 0; i < 512; i++) values[i] = (i & 1) ? 32767.0f : -32767.0f;
    } else {
      int offset = current44kHz - channel.start44kHzTime;
      const bool looping = (channel.parms.soundShaderFlags & SSF_LOOPING) != 0;
      // A looping channel is measured on the shader's first entry, any other on its lead-in
      // sample.
      kySoundSample* sample = looping && channel.soundShader && channel.soundShader->GetNumEntries() > 0
                                  ? channel.soundShader->GetEntry(0)
                                  : channel.leadinSample;
      const int16_t* amplitudes = sample && sample->hardwareSample ? sample->hardwareSample->GetAmplitudeData() : nullptr;
      if (amplitudes) {
        const int length = sample->LengthIn44kHzSamples();
        // Wraps the running time into the loop. With a length of 44100, an offset of 50000 becomes
        // 5900, which falls in block 5900 / 512 = 11.
        if (looping && length > 0) offset %= length;
        if (offset >= 0 && offset < length) {
          const int block = offset / 512;
          // The amplitude table holds two values per 512-frame block. Alternating them across the
          // window reproduces the block's range without decoding: block 11 uses entries 22 and 23.
          // An offset outside the sample leaves the window silent.
          for (int i = 0; i < 512; i++) values[i] = amplitudes[block * 2 + (i & 1)];
        }
      } else {
        channel.GatherSamples(offset, 512, values);
      }
    }
    for (int i = 0; i < 512; i++) {
      // The sum array starts uninitialised, so the first contributing channel assigns and later
      // ones add.
      sum[i] = contributed ? sum[i] + weight * values[i] : weight * values[i];
    }
    contributed = true;
  }
  if (!contributed) {
    return 0.0f;
  }
  float lo = 32767.0f, hi = -32767.0f;
  for (float v : sum) {
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  // The arctangent is divided by 45 degrees in radians, so a range of 32767 gives 1.0. A
  // full-scale square wave spans 65534 and gives atan(2) / 0.785, about 1.41.
  return static_cast<float>(atan((hi - lo) / 32767.0f) / (45 * 0.01745329238474369));
}

// Adds up the shake-weighted amplitudes of the registered emitters at the given position, without
// an upper limit. A zero or positive s_constantAmplitude turns this off and yields 0.
float kySoundWorldLocal::CurrentShakeAmplitude(int unused, const kyVec3& position) {
  (void)unused;
  if (s_constantAmplitude.GetFloat() >= 0.0f) {
    return 0.0f;
  }
  const int now = soundSystemLocal.GetCurrent44kHzTime();
  float amplitude = 0.0f;
  for (kySoundEmitterLocal* emitter : shakingEmitters) {
    amplitude += GetEmitterAmplitude(emitter, now, &position, 0, true);
  }
  return amplitude;
}

void kySoundWorldLocal::SetShaking(kySoundEmitterLocal* emitter, bool shaking) {
  // Removing first keeps at most one entry per emitter, so repeated calls cannot make
  // CurrentShakeAmplitude count it twice.
  shakingEmitters.Remove(emitter);
  if (shaking) {
    shakingEmitters.Append(emitter);
  }
}

void kySoundWorldLocal::AddLowPriorityChannel(kySoundChannel* channel) {
  lowPriorityChannels.Append(channel);
  // New channels go to the end, so entry 0 is the oldest and gives way when the limit is passed.
  // With a limit of 8, adding a ninth channel deactivates the first; with a limit of 0, a channel
  // added to an empty list is itself deactivated.
  if (lowPriorityChannels.Num() > s_maxLowPrioritySounds.GetInteger()) {
    lowPriorityChannels[0]->Deactivate();
  }
}

void kySoundWorldLocal::RemoveLowPriorityChannel(kySoundChannel* channel) {
  lowPriorityChannels.Remove(channel);
}

// Only notes the clock; UnPause does the correction. A second call is refused, since overwriting
// the first time would lose part of the pause.
void kySoundWorldLocal::Pause() {
  if (IsPaused()) {
    kyLib::common->Warning("kySoundWorldLocal::Pause: already paused");
    return;
  }
  pause44kHz = soundSystemLocal.GetCurrent44kHzTime();
}

void kySoundWorldLocal::UnPause() {
  if (!IsPaused()) {
    kyLib::common->Warning("kySoundWorldLocal::UnPause: not paused");
    return;
  }
  // Moving start times forward by the length of the pause resumes each sound where it stopped.
  // Paused at 100000 and resumed at 144100, a channel started at 90000 moves to 134100 and is
  // still 10000 frames in.
  const int offset = soundSystemLocal.GetCurrent44kHzTime() - pause44kHz;
  zuScopedLock lock(soundSystemLocal.GetMutex());
  for (kySoundEmitterLocal* emitter : emitters) {
    if (!emitter) continue;
    for (kySoundChannel& channel : emitter->channels) {
      if (channel.active) channel.start44kHzTime += offset;
    }
  }
  pause44kHz = -1;
}

void kySoundWorldLocal::ResetListener() {
  zuScopedLock lock(soundSystemLocal.GetMutex());
  portalEdges.Clear();
  listenerAxis = mat3_identity;
  listenerPos.Zero();
  listenerQU.Zero();
  listenerPrivateId = 0;
  listenerArea = 0;
}

// Null ends the recording. Otherwise a snapshot of the world goes in first, so that the commands
// that follow act on the same emitters during playback.
void kySoundWorldLocal::StartWritingDemo(kyDemoFile* demo) {
  writeDemo = demo;
  if (!demo) return;
  demo->WriteInt(DEMO_SOUND);
  demo->WriteInt(SCMD_STATE);
  WriteState(demo->GetFile());
}

// Needs an active writeDemo. ReadParms must take the fields in this same order and with these
// types; the two change together.
void kySoundWorldLocal::WriteParms(const kySoundParms& p) {
  writeDemo->WriteFloat(p.minDistance);
  writeDemo->WriteFloat(p.maxDistance);
  writeDemo->WriteFloat(p.farDistance);
  writeDemo->WriteFloat(p.volume);
  writeDemo->WriteFloat(p.shakes);
  writeDemo->WriteInt(p.soundShaderFlags);
  writeDemo->WriteFloat(p.pitchScale);
  writeDemo->WriteInt(p.soundClass);
}

namespace {

void ReadParms(kyDemoFile* demo, kySoundParms& p) {
  demo->ReadFloat(p.minDistance);
  demo->ReadFloat(p.maxDistance);
  demo->ReadFloat(p.farDistance);
  demo->ReadFloat(p.volume);
  demo->ReadFloat(p.shakes);
  demo->ReadInt(p.soundShaderFlags);
  demo->ReadFloat(p.pitchScale);
  demo->ReadInt(p.soundClass);
}

}  // namespace

kySoundEmitterLocal* kySoundWorldLocal::DemoEmitter(int index) {
  // A demo is outside input: index 0 is the reserved emitter and nothing lies outside the table.
  if (index < 1 || index >= emitters.Num()) {
    kyLib::common->Error("kySoundWorldLocal::ProcessDemoCommand: bad emitter number");
  }
  return emitters[index];
}

// Reads the command number and then its fields. The DEMO_SOUND tag written ahead of a command is
// not read here, so the caller must already have consumed it.
void kySoundWorldLocal::ProcessDemoCommand(kyDemoFile* demo) {
  int command = -1;
  if (!demo || !demo->ReadInt(command)) {
    return;
  }
  kyCommon* common = kyLib::common;
  // The render system owns the demo report switch.
  const bool show = cvarSystem && cvarSystem->GetCVarBool("r_showDemo");
  int index = 0;
  switch (command) {
    case SCMD_STATE:
      if (show) common->Printf("SCMD_STATE\n");
      {
        zuScopedLock lock(soundSystemLocal.GetMutex());
        ReadState(demo->GetFile());
      }
      // UnPause takes the mutex itself, so it runs after the scoped lock around ReadState has been
      // released.
      UnPause();
      break;
    case SCMD_PLACE_LISTENER: {
      kyVec3 origin;
      kyMat3 axis;
      int listenerId = 0, gameTime = 0;
      demo->ReadVec3(origin);
      demo->ReadMat3(axis);
      demo->ReadInt(listenerId);
      demo->ReadInt(gameTime);
      if (show) common->Printf("SCMD_PLACE_LISTENER\n");
      PlaceListener(origin, axis, listenerId, gameTime);
      break;
    }
    case SCMD_ALLOC_EMITTER: {
      demo->ReadInt(index);
      if (show) common->Printf("SCMD_ALLOC_EMITTER: %i\n", index);
      // Unlike DemoEmitter, this accepts an index equal to the table size, which means the
      // recording appended an emitter at that point. With 5 entries, 5 appends, 3 reuses a slot
      // and 6 is an error.
      if (index < 1 || index > emitters.Num()) {
        common->Error("kySoundWorldLocal::ProcessDemoCommand: bad emitter number");
      }
      if (index == emitters.Num()) {
        emitters.Append(new kySoundEmitterLocal);
      }
      kySoundEmitterLocal* emitter = emitters[index];
      {
        zuScopedLock lock(soundSystemLocal.GetMutex());
        emitter->Clear();
      }
      emitter->removeStatus = REMOVE_STATUS_ALIVE;
      emitter->soundWorld = this;
      emitter->index = index;
      break;
    }
    case SCMD_FREE: {
      int immediate = 0;
      demo->ReadInt(index);
      demo->ReadInt(immediate);
      if (show) common->Printf("SCMD_FREE: %i\n", index);
      DemoEmitter(index)->Free(immediate != 0);
      break;
    }
    case SCMD_UPDATE: {
      kyVec3 origin;
      int listenerId = 0;
      kySoundParms parms = {};
      demo->ReadInt(index);
      demo->ReadVec3(origin);
      demo->ReadInt(listenerId);
      ReadParms(demo, parms);
      // The area is not part of the record, so ReadParms leaves it alone and it is filled in here.
      parms.knownArea = 0;
      if (show) common->Printf("SCMD_UPDATE: %i\n", index);
      DemoEmitter(index)->UpdateEmitter(origin, listenerId, &parms);
      break;
    }
    case SCMD_START: {
      demo->ReadInt(index);
      const char* name = demo->ReadHashString();
      // Copied before the remaining fields are read, so the lookup below does not depend on the
      // pointer the demo file returned.
      const kyStr shaderName = name ? name : "";
      int channel = 0, lastChannel = 0, flags = 0;
      float fraction = 0.0f;
      demo->ReadInt(channel);
      demo->ReadInt(lastChannel);
      demo->ReadFloat(fraction);
      demo->ReadInt(flags);
      kySoundEmitterLocal* emitter = DemoEmitter(index);
      const kySoundShader* shader = static_cast<const kySoundShader*>(
          declManager->FindType(declManager->GetDeclTypeHandles().sound, shaderName.c_str(), true));
      if (show) common->Printf("SCMD_START: %s\n", shader ? shader->GetName() : "");
      emitter->StartSound(shader, channel, lastChannel, fraction, flags);
      break;
    }
    case SCMD_MODIFY: {
      int channel = 0;
      kySoundParms parms = {};
      demo->ReadInt(index);
      demo->ReadInt(channel);
      ReadParms(demo, parms);
      parms.knownArea = -1;
      if (show) common->Printf("SCMD_MODIFY: %i\n", index);
      DemoEmitter(index)->ModifySound(channel, &parms);
      break;
    }
    case SCMD_STOP: {
      int channel = 0;
      demo->ReadInt(index);
      demo->ReadInt(channel);
      if (show) common->Printf("SCMD_STOP: %i\n", index);
      DemoEmitter(index)->StopSound(channel);
      break;
    }
    case SCMD_FADE: {
      int channel = 0;
      float to = 0.0f, over = 0.0f;
      demo->ReadInt(index);
      demo->ReadInt(channel);
      demo->ReadFloat(to);
      demo->ReadFloat(over);
      if (show) common->Printf("SCMD_FADE: %i\n", index);
      DemoEmitter(index)->FadeSound(channel, to, over);
      break;
    }
    default:
      break;
  }
}

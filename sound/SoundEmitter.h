// A sound emitter of a sound world: the game module moves it and plays sound shaders on its
// numbered channels; material expressions read how loud it plays now.
#pragma once

#include "sound/SampleDecoder.h"

class kyVec3;
class kySoundShader;
struct kySoundParms;

class kySoundEmitter {
public:
  virtual ~kySoundEmitter() = default;
  // Its index in its sound world.
  virtual int Index() const = 0;
  // The operations below, in the order the game module calls them, do nothing in an emitter
  // that lacks them.
  // Immediately, or once no sound that does not loop still plays.
  virtual void Free(bool immediate) { (void)immediate; }
  virtual void UpdateEmitter(const kyVec3& origin, int listenerId, const kySoundParms* parms) {
    (void)origin, (void)listenerId, (void)parms;
  }
  // The length in milliseconds; 0 when nothing started, -1 on a dedicated server.
  virtual int StartSound(const kySoundShader* shader, int channel, int lastChannel, float startFraction, int flags) {
    (void)shader, (void)channel, (void)lastChannel, (void)startFraction, (void)flags;
    return 0;
  }
  virtual kySoundParms* GetSoundParms(int channel) {
    (void)channel;
    return nullptr;
  }
  virtual void ModifySound(int channel, const kySoundParms* parms) { (void)channel, (void)parms; }
  // Channel 0 means every channel.
  virtual void StopSound(int channel) { (void)channel; }
  virtual void FadeSound(int channel, float toDB, float overSeconds) { (void)channel, (void)toDB, (void)overSeconds; }
  virtual bool CurrentlyPlaying() const { return false; }
  // The amplitude of what the emitter plays at this moment; 0 when it is silent.
  virtual float CurrentAmplitude() = 0;
  virtual videoFrame_t GetVideoFrame() { return videoFrame_t{}; }
  // Puts every channel of that number at a position in 44.1 kHz frames.
  virtual void SetChannelOffset(int channel, int position) { (void)channel, (void)position; }
};

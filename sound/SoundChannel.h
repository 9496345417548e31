// One channel of an emitter: the shader and sample it plays, its merged parameters and fade, its
// position in the sample, its decoder, its back-end voice and its place in the queue of the next
// block.
#pragma once

#include "sound/SoundShader.h"

class kyAudioChannel;
class kyAudioChannelSoftware;
class kySampleDecoder;
class kySoundEmitterLocal;
class kySoundSample;
struct audioMixRequest_t;

// The share of a sound's volume left at a distance (metres) between its minimum and maximum
// distances: linear, or quadratic under s_quadraticFalloff.
float Sound_DistanceFalloff(const kySoundParms& parms, float distance);

// A volume fade in dB over 44.1 kHz time; all zero means 0 dB at any time.
struct kySoundFade {
  int fadeStart44kHz;
  int fadeEnd44kHz;
  float fadeStartVolume;
  float fadeEndVolume;

  void Clear() { fadeStart44kHz = fadeEnd44kHz = 0, fadeStartVolume = fadeEndVolume = 0.0f; }
  float FadeDbAt44kHz(int time) const {
    if (time >= fadeEnd44kHz) return fadeEndVolume;
    if (time <= fadeStart44kHz) return fadeStartVolume;
    return fadeStartVolume + static_cast<float>(time - fadeStart44kHz) * (fadeEndVolume - fadeStartVolume) /
                                 static_cast<float>(fadeEnd44kHz - fadeStart44kHz);
  }
  // A new fade from the value at start; a repeated identical request leaves the running one alone.
  void FadeTo(int start, int duration, float toDB) {
    if (fadeEndVolume == toDB && fadeEnd44kHz - fadeStart44kHz == duration) return;
    fadeStartVolume = FadeDbAt44kHz(start);
    fadeStart44kHz = start;
    fadeEnd44kHz = start + duration;
    fadeEndVolume = toDB;
  }
};

class kySoundChannel {
public:
  // Joins the emitter's active list and takes a decoder; nothing when already active.
  void Activate();
  // Joins the end of the free list, stops the voice, drops a queued request and the decoder.
  void Deactivate();
  // The linear volume now: level, master volume, fades, distance falloff and privacy.
  float ComputeVolume(kySoundEmitterLocal* emitter, int current44kHz);
  // Advances the play position and queues the channel for the next block while audible.
  void Update(kySoundEmitterLocal* emitter, int current44kHz);
  // Adds the channel's contribution to one block of the interleaved mix buffer. Mixing a channel
  // into the speakers is not built yet: a channel adds nothing.
  void Mix(kyAudioChannelSoftware* voice, kySoundEmitterLocal* emitter, int current44kHz, int numSpeakers,
           float* mixBuffer) {
    (void)voice, (void)emitter, (void)current44kHz, (void)numSpeakers, (void)mixBuffer;
  }
  // Everything but the voice, the decoder and the list membership back to idle.
  void Reset();

  bool active = false;
  int start44kHzTime = 0;
  int gameStart44kHzTime = 0;
  kySoundParms parms = {};
  kySoundSample* leadinSample = nullptr;
  int channelNum = 0;
  const kySoundShader* soundShader = nullptr;
  kySampleDecoder* decoder = nullptr;
  float lastVolume = 0.0f;
  float lastV[8] = {};
  float currentPitch = 1.0f;
  int lastUpdate44kHz = 0;
  int playPosition = 0;
  int previousPlayPosition = 0;
  int entryIndex = 0;
  int loopStart = 0;
  kySoundFade channelFade = {};
  kySoundEmitterLocal* emitter = nullptr;
  kyAudioChannel* audioChannel = nullptr;     // owned
  audioMixRequest_t* mixRequest = nullptr;    // the queued request, null when none
};

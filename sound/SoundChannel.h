// One channel of an emitter: the shader and sample it plays, its merged parameters and fade, its
// position in the sample, its decoder, its back-end voice and its place in the queue of the next
// block.
#pragma once

#include "sound/SoundShader.h"

class kyAudioChannel;
class kySampleDecoder;
class kySoundEmitterLocal;
class kySoundSample;
class kySoundWorldLocal;
class kyVec3;
struct audioMixRequest_t;

// The working buffer of a channel's block: 4096 stereo frames at the highest pitch, 8.
constexpr int SOUND_MAX_PITCH_SAMPLES = 65536;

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
  // Writes count values of the channel from a 44.1 kHz offset (interleaved for a stereo sample):
  // silence before the start, the first sample, then, when looping, the entries from the loop
  // start on. The decoder may write up to three values past count, rounding up to whole source
  // samples.
  void GatherSamples(int offset, int count, float* out);
  // Adds the channel's block at its pitch, with gains ramping from the last block's, into the
  // interleaved mix buffer of numSpeakers speakers.
  void Mix(kySoundEmitterLocal* emitter, int blockPosition, int numSpeakers, float* mixBuffer);
  // The gain per speaker of a source at a position (metres) relative to the world's listener;
  // nearRatio below 1 inside the sound's minimum distance widens the two-speaker image.
  static void ComputeSpeakerGains(const kySoundWorldLocal& world, int numSpeakers, const kyVec3& position,
                                  float gains[8], float nearRatio);
  // The block's eight gains: volume, panning or the unpanned share, speaker mask and clipping.
  void ComputeGains(const kySoundEmitterLocal& emitter, int numSpeakers, float gains[8]) const;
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

private:
  // count values of a sample from an offset, decoded in whole source samples of rateOf's rate.
  void DecodeInto(kySoundSample* sample, const kySoundSample* rateOf, int offset, int count, float* out);
};

// One numbered channel of an emitter as the mixer sees it: its back-end voice and its place in
// the queue of the next block. Sample playback on channels is not built yet, so a channel adds
// nothing to a block.
#pragma once

class kyAudioChannel;
class kyAudioChannelSoftware;
class kySoundEmitterLocal;
struct audioMixRequest_t;

class kySoundChannel {
public:
  // Adds the channel's contribution to one block of the interleaved mix buffer.
  void Mix(kyAudioChannelSoftware* voice, kySoundEmitterLocal* emitter, int current44kHz, int numSpeakers,
           float* mixBuffer) {
    (void)voice, (void)emitter, (void)current44kHz, (void)numSpeakers, (void)mixBuffer;
  }

  kyAudioChannel* audioChannel = nullptr;     // owned
  audioMixRequest_t* mixRequest = nullptr;    // the queued request, null when none
};

// The script of the fake sound library the back-end tests load in place of the real one: each
// entry point answers what the test put here and counts its calls.
#pragma once

#include <cstddef>

struct fakeAsoundScript_t {
  int openPlaybackError;  // snd_pcm_open's answer for playback (0: a handle)
  int openCaptureError;
  int channelErrors[9];  // snd_pcm_hw_params_set_channels's answer by count
  int rateError;
  unsigned playbackChannels;  // the count last set on the playback handle
  // snd_pcm_writei answers these in turn, then takes every frame it is given.
  long writeResults[8];
  int numWriteResults;
  int writeCalls;
  unsigned long lastWriteFrames;
  int state;  // snd_pcm_state's answer
  int prepareError;
  int prepareCalls;
  long availCapture;   // snd_pcm_avail_update's answer
  long readResult;     // snd_pcm_readi's answer; 0 means all frames asked for
  int readCalls;
  unsigned long lastReadFrames;
  int closeCalls;
};

extern "C" fakeAsoundScript_t* fakeAsoundScript();

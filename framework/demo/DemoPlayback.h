// The parts of render-demo playback that need no world: how many demo frames a session frame
// plays, the timed demo's result line and compressing a recorded demo.
#pragma once

#include "corelib/text/Str.h"

// What one playback step reads.
struct demoFramePlan_t {
  int demoFrameTic;  // the tic the step counts as played
  int skipFrames;    // frames beyond the first that may be played to catch up
  bool read;         // false when no demo frame is due yet
};

// A demo frame spans two tics. demoFrameTic -1 marks the first step. When every frame must be
// shown (frame capture, timing, a single frame) the step plays exactly one frame; otherwise it
// catches up by at most four extra frames and counts from the latched tic rounded down to even.
demoFramePlan_t Demo_PlanFrames(int frameTic, int demoFrameTic, bool everyFrame);

// "N frames rendered in S seconds = F fps\n" for a timed demo.
kyStr Demo_TimingLine(int framesPlayed, int elapsedMsec);

// Codes "demos/<name>" (default extension ".demo") with the adaptive Huffman coder into the same
// name plus ".huff" under the save path, which the demo reader then reads through the coder.
// Returns false, with a printed reason, for an unknown scheme or an unreadable input.
bool Demo_CompressFile(const char* scheme, const char* name);

// The images one engine frame of frame capture writes, numbers firstImage .. lastImage: the
// copies of this frame that fill the gap on the 30-per-second video timeline, then the frame's own.
struct demoCaptureStep_t {
  int firstImage;
  int lastImage;
};

// Advances the capture clock by one engine frame of aviDemoTics tics (clamped to 1..60) and moves
// captureFileNumber to the frame's own image.
demoCaptureStep_t Demo_CaptureStep(float& captureFrameClock, int& captureFileNumber, int aviDemoTics);

// Writes "demos/<short>/<short>.roqParam", the parameter file of the external video encoder, for
// the images captured so far; false when it cannot be written.
bool Demo_WriteCaptureParams(const char* shortName, float captureFrameClock);

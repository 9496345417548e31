// An image sequence: a stage's list of frames flipped through at a fixed rate, the back end
// binding the current and the next frame with the fraction between them.
#pragma once

#include "corelib/containers/List.h"

class kyImage;

class kyImageSequence {
public:
  kyImageSequence() { images.SetGranularity(16); }
  void AddImage(kyImage* image) { images.Append(image); }
  void SetRate(float framesPerSecond) { rate = framesPerSecond; }
  void Clear() { images.Clear(); }
  // Writes imgSequenceCur, imgSequenceNext and imgSequenceBlend for the time of the last rendered
  // scene; without frames both images are the black image.
  void BindFrames() const;

  kyList<kyImage*> images;
  float rate = 30.0f;
};

// The time in seconds of the scene rendered last, which image sequences animate by; written by the
// scene rendering, read by the back end.
void R_SetLastSceneTime(float seconds);
float R_LastSceneTime();

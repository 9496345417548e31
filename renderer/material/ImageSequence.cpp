// Image sequences: the frames bound for the time of the last rendered scene.
#include "renderer/material/ImageSequence.h"

#include <atomic>
#include <cmath>

#include "renderer/Image.h"
#include "renderer/programs/DeclRenderBinding.h"

namespace {

std::atomic<float> lastSceneTime{0.0f};

void BindImage(const char* name, kyImage* image) {
  if (zuDeclRenderBinding* binding = R_FindRenderBinding(name)) {
    binding->currentValue.texture.image = image;
  }
}

}  // namespace

void R_SetLastSceneTime(float seconds) { lastSceneTime.store(seconds, std::memory_order_relaxed); }
float R_LastSceneTime() { return lastSceneTime.load(std::memory_order_relaxed); }

void kyImageSequence::BindFrames() const {
  const int n = images.Num();
  if (n == 0) {
    kyImage* black = imageManager ? imageManager->blackImage : nullptr;
    BindImage("imgSequenceCur", black);
    BindImage("imgSequenceNext", black);
    return;
  }
  const double f = static_cast<double>(R_LastSceneTime()) * rate;
  // A modulo into [0, n) keeps the index valid for any time, a negative one too.
  const double whole = std::floor(f);
  int i = static_cast<int>(std::fmod(std::trunc(f), static_cast<double>(n)));
  if (i < 0) i += n;
  BindImage("imgSequenceCur", images[i]);
  BindImage("imgSequenceNext", images[(i + 1) % n]);
  if (zuDeclRenderBinding* blend = R_FindRenderBinding("imgSequenceBlend")) {
    const float b = static_cast<float>(f - whole);
    for (float& v : blend->currentValue.vector) v = b;
  }
}

// Quality bisection of the tile encoder and its error measure.
#include "renderer/terraintexture/DCTQualitySearch.h"

#include <cstdlib>

namespace {

// Weights 1, 2, 1 over 4, rounded, so white stays 255.
int Luma(const uint8_t* p) { return (p[0] + 2 * p[1] + p[2] + 2) >> 2; }
// Grey maps to 514 >> 2 = 128. The range is 1 to 256, so the result needs an int.
int ChromaU(const uint8_t* p) { return (2 * p[0] - 2 * p[2] + 514) >> 2; }
int ChromaV(const uint8_t* p) { return (2 * p[1] - p[0] - p[2] + 514) >> 2; }

}  // namespace

void R_MeasureYCoCgError(const uint8_t* a, const uint8_t* b, int width, int height, int* luma, int* chroma,
                         int* alpha) {
  int worst[3] = {0, 0, 0};
  // An empty or negative size yields no pixels and three zero errors. The cast makes the
  // multiplication use long.
  const long pixels = width > 0 && height > 0 ? static_cast<long>(width) * height : 0;
  for (long i = 0; i < pixels; i++, a += 4, b += 4) {
    const int l = std::abs(Luma(a) - Luma(b));
    // Both chroma differences are added, so 5 in one and 9 in the other count as 14.
    const int c = std::abs(ChromaU(a) - ChromaU(b)) + std::abs(ChromaV(a) - ChromaV(b));
    const int al = std::abs(a[3] - b[3]);
    // Keeps the worst pixel, not an average; a single bad pixel can fail a channel.
    worst[0] = l > worst[0] ? l : worst[0];
    worst[1] = c > worst[1] ? c : worst[1];
    worst[2] = al > worst[2] ? al : worst[2];
  }
  *luma = worst[0];
  *chroma = worst[1];
  *alpha = worst[2];
}

kyDCTQualitySearch::kyDCTQualitySearch()
    : initial{50, 50, 50}, maximum{100, 100, 100}, threshold{12, 24, 40}, passes{} {}

// These values are also the lower bounds of the search, which never goes below them.
void kyDCTQualitySearch::SetInitialQuality(int luma, int chroma, int alpha) {
  initial[0] = luma;
  initial[1] = chroma;
  initial[2] = alpha;
}

void kyDCTQualitySearch::SetMaxQuality(int luma, int chroma, int alpha) {
  maximum[0] = luma;
  maximum[1] = chroma;
  maximum[2] = alpha;
}

// Limits are inclusive: an error equal to its threshold passes.
void kyDCTQualitySearch::SetErrorThresholds(int luma, int chroma, int alpha) {
  threshold[0] = luma;
  threshold[1] = chroma;
  threshold[2] = alpha;
}

int kyDCTQualitySearch::Search(bool withAlpha, const uint8_t* rgba, int width, int height, uint8_t* out,
                               uint8_t* scratch, int* luma, int* chroma, int* alpha, int sizeLimit) {
  int q[3], low[3], high[3], chosen[3];
  for (int c = 0; c < 3; c++) {
    q[c] = low[c] = initial[c];
    high[c] = maximum[c];
    // A channel that meets its threshold in no pass ends at its maximum.
    chosen[c] = maximum[c];
  }
  for (int pass = 0; pass < NUM_PASSES; pass++) {
    dctSearchPass_t& log = passes[pass];
    int size = 0;
    encoder.SetQuality(q[0], q[1], q[2]);
    // The decoder needs the encoder's qualities to undo the same quantisation.
    decoder.SetQuality(q[0], q[1], q[2]);
    if (withAlpha) {
      encoder.EncodeYCoCgA_SSE2(rgba, out, width, height, &size);
      decoder.DecodeYCoCgA_SSE2(out, scratch, width, height, size);
    } else {
      encoder.EncodeYCoCg_SSE2(rgba, out, width, height, &size);
      decoder.DecodeYCoCg_SSE2(out, scratch, width, height, size);
    }
    int error[3];
    R_MeasureYCoCgError(rgba, scratch, width, height, &error[0], &error[1], &error[2]);
    // Reaching the limit exactly counts as too large, and 0 switches the check off. It marks all
    // three channels as met, which pushes their qualities down.
    const bool tooLarge = !withAlpha && sizeLimit > 0 && size >= sizeLimit;
    log.size = size;
    for (int c = 0; c < 3; c++) {
      log.quality[c] = q[c];
      log.error[c] = error[c];
      log.met[c] = threshold[c] >= error[c] || tooLarge;
      if (log.met[c]) {
        // Only measured qualities are kept: the bisection's next step is untested.
        chosen[c] = q[c] < chosen[c] ? q[c] : chosen[c];
        high[c] = q[c];
        // The halved step rounds up. From 50 with a maximum of 100, a miss adds 51 >> 1 = 25; a
        // hit at 75 then subtracts 26 >> 1 = 13, giving 62.
        q[c] -= (q[c] - low[c] + 1) >> 1;
      } else {
        low[c] = q[c];
        q[c] += (high[c] - q[c] + 1) >> 1;
      }
    }
  }
  // out still holds the last trial, which need not use the chosen qualities, so the image is
  // encoded again. scratch keeps the last trial's decoded pixels.
  int size = 0;
  encoder.SetQuality(chosen[0], chosen[1], chosen[2]);
  if (withAlpha) {
    encoder.EncodeYCoCgA_SSE2(rgba, out, width, height, &size);
  } else {
    encoder.EncodeYCoCg_SSE2(rgba, out, width, height, &size);
  }
  *luma = chosen[0];
  *chroma = chosen[1];
  *alpha = chosen[2];
  return size;
}

int kyDCTQualitySearch::EncodeYCoCgA(const uint8_t* rgba, int width, int height, uint8_t* out, uint8_t* scratch,
                                     int* luma, int* chroma, int* alpha) {
  return Search(true, rgba, width, height, out, scratch, luma, chroma, alpha, 0);
}

int kyDCTQualitySearch::EncodeYCoCg(const uint8_t* rgba, int width, int height, uint8_t* out, uint8_t* scratch,
                                    int* luma, int* chroma, int* alpha, int sizeLimit) {
  return Search(false, rgba, width, height, out, scratch, luma, chroma, alpha, sizeLimit);
}

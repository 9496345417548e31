// The tile encoder's quality search: bisects the three qualities of a tile so that its decoded
// pixels stay within per-channel error limits at the lowest qualities found, optionally under a
// size limit. Tools only; nothing on the engine's run-time path searches.
#pragma once

#include <cstdint>

#include "renderer/terraintexture/DCTCodec.h"

// One bisection pass: the qualities it coded with, the coded size and the measured errors.
struct dctSearchPass_t {
  int32_t quality[3];
  int32_t size;
  int32_t error[3];
  bool met[3];  // the channel's condition held, so the next pass lowers its quality
};

// Owns an encoder and a decoder; one thread at a time.
class kyDCTQualitySearch {
public:
  kyDCTQualitySearch();

  // The lowest qualities the search may return (and where it starts): 50 each by default.
  void SetInitialQuality(int luma, int chroma, int alpha);
  // The highest qualities it tries: 100 each.
  void SetMaxQuality(int luma, int chroma, int alpha);
  // The largest error each channel may keep (R_MeasureYCoCgError): 12, 24 and 40.
  void SetErrorThresholds(int luma, int chroma, int alpha);

  // Eight bisection passes of encode, decode into scratch (W x H x 4 bytes) and measure, then the
  // final colour-and-alpha encoding into out (DCT_MaxCodedBytes bytes). Each channel gets the
  // lowest quality whose pass met its threshold, or its maximum when none did. Returns the bytes
  // written and the qualities they were coded with.
  int EncodeYCoCgA(const uint8_t* rgba, int width, int height, uint8_t* out, uint8_t* scratch, int* luma,
                   int* chroma, int* alpha);
  // The same for the colour layout; a pass whose size reaches sizeLimit (when above 0) counts as
  // met for all three channels, so a size limit lowers them all.
  int EncodeYCoCg(const uint8_t* rgba, int width, int height, uint8_t* out, uint8_t* scratch, int* luma, int* chroma,
                  int* alpha, int sizeLimit);

  // The eight passes of the last search, for tools that report how a tile's qualities were found.
  const dctSearchPass_t* LastPasses() const { return passes; }
  static const int NUM_PASSES = 8;

private:
  int Search(bool withAlpha, const uint8_t* rgba, int width, int height, uint8_t* out, uint8_t* scratch, int* luma,
             int* chroma, int* alpha, int sizeLimit);

  int32_t initial[3];
  int32_t maximum[3];
  int32_t threshold[3];
  kyDCTCodec encoder;
  kyDCTDecoder decoder;
  dctSearchPass_t passes[NUM_PASSES];
};

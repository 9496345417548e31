// Wave files the back ends wrote, read back: their format and samples, and what a tone in them
// measures (zero crossings, peak).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct waveFile_t {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;
};

// The wave file's format and its 16-bit samples, found by their chunks.
inline waveFile_t ReadWave(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  waveFile_t wave;
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    uint32_t size = u32(at + 4);
    if (id == "fmt ") {
      wave.channels = static_cast<uint8_t>(bytes[at + 10]);
      wave.rate = static_cast<int>(u32(at + 12));
    } else if (id == "data") {
      // The length is written at close; a file still open holds everything after the header.
      size = static_cast<uint32_t>(std::min<size_t>(size, bytes.size() - at - 8));
      wave.samples.resize(size / 2);
      memcpy(wave.samples.data(), bytes.data() + at + 8, wave.samples.size() * 2);
      break;
    }
    at += 8 + size;
  }
  return wave;
}

// Sign changes of one speaker's samples.
inline int ZeroCrossings(const std::vector<int16_t>& samples, int channels, int speaker) {
  int crossings = 0;
  for (size_t i = static_cast<size_t>(speaker) + static_cast<size_t>(channels); i < samples.size(); i += channels) {
    if ((samples[i] >= 0) != (samples[i - static_cast<size_t>(channels)] >= 0)) {
      crossings++;
    }
  }
  return crossings;
}

inline int Peak(const std::vector<int16_t>& samples, int channels, int speaker) {
  int peak = 0;
  for (size_t i = static_cast<size_t>(speaker); i < samples.size(); i += channels) {
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  }
  return peak;
}

// Sound files made for the tests: wave files written byte by byte, tones, Ogg Vorbis files encoded
// with the Vorbis encoder, and a file system in memory that reports time stamps.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "corelib/host/FileSystem.h"
#include "tests/support/MemoryFileSystem.h"

namespace soundFixtures {

inline void PutLE(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; i++) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// A sine of the frequency at amplitude 0.5, the same in every channel, interleaved.
inline std::vector<int16_t> Tone(int frames, int channels, int rate, double hz = 1000.0) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
  for (int f = 0; f < frames; f++) {
    const int16_t v = static_cast<int16_t>(std::lround(16383.0 * std::sin(2.0 * M_PI * hz * f / rate)));
    for (int c = 0; c < channels; c++) {
      samples[static_cast<size_t>(f) * channels + c] = v;
    }
  }
  return samples;
}

struct waveOptions_t {
  int formatTag = 1;
  int bits = 16;
  int fmtSize = 16;        // 18 for an extended format chunk
  std::string before;      // whole chunks between "WAVE" and "fmt "
  std::string between;     // whole chunks between "fmt " and "data"
  int64_t statedData = -1; // the data size the header claims; -1: the real size
};

inline std::string Chunk(const char* id, const std::string& body) {
  std::string out(id, 4);
  PutLE(out, static_cast<uint32_t>(body.size()), 4);
  out += body;
  if (body.size() & 1) {
    out.push_back('\0');
  }
  return out;
}

inline std::string Wave(int channels, int rate, const std::vector<int16_t>& samples, const waveOptions_t& o = {}) {
  std::string fmt;
  PutLE(fmt, static_cast<uint32_t>(o.formatTag), 2);
  PutLE(fmt, static_cast<uint32_t>(channels), 2);
  PutLE(fmt, static_cast<uint32_t>(rate), 4);
  PutLE(fmt, static_cast<uint32_t>(rate * channels * o.bits / 8), 4);
  PutLE(fmt, static_cast<uint32_t>(channels * o.bits / 8), 2);
  PutLE(fmt, static_cast<uint32_t>(o.bits), 2);
  fmt.resize(static_cast<size_t>(o.fmtSize), '\0');
  std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  std::string body = "WAVE" + o.before + Chunk("fmt ", fmt) + o.between + "data";
  PutLE(body, static_cast<uint32_t>(o.statedData < 0 ? static_cast<int64_t>(data.size()) : o.statedData), 4);
  body += data;
  std::string out = "RIFF";
  PutLE(out, static_cast<uint32_t>(body.size()), 4);
  return out + body;
}

// One page of an encoded stream with the time it ends at; -2 for the first header page, -1 for the others.
struct oggPage_t {
  double time;
  std::string bytes;
};
std::string PageBytes(const ogg_page& page);
// The pages of a Vorbis stream of the samples (interleaved 16-bit).
std::vector<oggPage_t> EncodeVorbisPages(int channels, int rate, float quality, const std::vector<int16_t>& samples,
                                         int serial);
// An Ogg Vorbis file of the samples, encoded at quality 0.4.
std::string EncodeOgg(int channels, int rate, const std::vector<int16_t>& samples);
// Opens the Vorbis file library over a file in memory, seekable or read as a stream as it comes
// (which also serves a movie: the library passes over its video pages).
struct oggMemoryReader_t {
  const std::string* bytes;
  size_t position;
};
bool OpenOggMemory(oggMemoryReader_t& reader, OggVorbis_File& vf, bool seekable);
// The floats a plain decode of the whole file gives, interleaved.
std::vector<float> DecodeOggFloats(const std::string& file);

struct movieOptions_t {
  unsigned width = 320;
  unsigned height = 240;
  unsigned picX = 0;  // the visible picture's place in the coded frame
  unsigned picY = 0;
  int frames = 24;
  int fps = 24;
  int pixelFormat = 0;  // 0 4:2:0, 1 4:4:4
  int channels = 1;
  int rate = 22050;
  std::vector<int16_t> audio;  // interleaved
};
// An Ogg file of a Theora video and a Vorbis audio stream, pages ordered by time.
std::string EncodeMovie(const movieOptions_t& options);

// One decoded frame, cropped to the visible picture: Y, then U and V at half size.
struct movieFrame_t {
  double time;
  std::string y, u, v;
};
std::vector<movieFrame_t> DecodeMovieFrames(const std::string& file);

// The memory file system with time stamps (1 unless set) and file lengths through ReadFile.
class kySoundTestFiles : public kyMemoryFileSystem {
public:
  void Add(const std::string& path, const std::string& bytes, unsigned int stamp = 1) {
    AddFile(path, bytes);
    stamps[path] = stamp;
  }
  void Remove(const std::string& path) {
    Add(path, "");
    removed[path] = true;
  }
  int ReadFile(const char* path, void** buffer, unsigned int* timestamp, bool) override {
    kyFile* f = removed[path] ? nullptr : OpenFileReadDefault(path, true, nullptr, true);
    if (timestamp) {
      *timestamp = f ? stamps[path] : static_cast<unsigned int>(-1);
    }
    if (buffer) {
      *buffer = nullptr;
    }
    if (!f) {
      return -1;
    }
    const int length = f->Length();
    delete f;
    return length;
  }
  kyFile* OpenFileReadDefault(const char* path, bool copy, const char* dir, bool ref) override {
    return removed[path] ? nullptr : kyMemoryFileSystem::OpenFileReadDefault(path, copy, dir, ref);
  }
  std::map<std::string, unsigned int> stamps;
  std::map<std::string, bool> removed;
};

}  // namespace soundFixtures

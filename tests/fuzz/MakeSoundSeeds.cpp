// Writes the seeds of the sound file fuzz entries into the folder named on the command line:
// fuzz_wave/ (wave files of every layout the reader meets), fuzz_ogg/ (Ogg Vorbis files) and
// fuzz_theora/ (movies of several sizes and chroma layouts), each encoded from our own tones.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sound/SoundFixtures.h"

using namespace soundFixtures;

namespace {

// A stream that failed to open stays failed through the write, so a single test at the end covers
// both cases.
bool Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 1;
  }
  const std::string dir = argv[1];
  // With -p, folders that already exist are no error, so the seeds can be written again into the
  // same place.
  if (std::system(("mkdir -p '" + dir + "/fuzz_wave' '" + dir + "/fuzz_ogg' '" + dir + "/fuzz_theora'").c_str()) != 0) {
    return 1;
  }
  // Several layouts below share these samples. Where the rate passed to Wave differs from 22050,
  // only the stated rate changes, not the samples.
  const std::vector<int16_t> mono = Tone(600, 1, 22050);
  waveOptions_t listFirst;
  listFirst.before = Chunk("LIST", "INFOdata\x04\x00\x00\x00zzzz");
  waveOptions_t extended;
  extended.fmtSize = 18;
  waveOptions_t eightBit;
  eightBit.bits = 8;
  waveOptions_t overlong;
  // This states 2147483632 bytes of data, far beyond what the 600 samples take and only 15 below
  // the largest signed 32-bit value.
  overlong.statedData = 0x7FFFFFF0;
  std::string cut = Wave(2, 44100, Tone(100, 2, 44100));
  // A stereo frame of 16-bit samples takes 4 bytes, so dropping 3 leaves one byte of the last
  // frame. The header was written before the cut and still states the full size.
  cut.resize(cut.size() - 3);
  const struct {
    const char* name;
    std::string bytes;
  } waves[] = {
      {"mono22", Wave(1, 22050, mono)},
      {"stereo44", Wave(2, 44100, Tone(300, 2, 44100))},
      {"list_first", Wave(1, 11025, mono, listFirst)},
      {"extended_fmt", Wave(1, 22050, mono, extended)},
      {"eight_bit", Wave(1, 44100, mono, eightBit)},
      {"three_channels", Wave(3, 44100, Tone(50, 3, 44100))},
      {"overlong_data", Wave(1, 44100, mono, overlong)},
      {"cut_frame", cut},
  };
  bool ok = true;
  for (const auto& w : waves) {
    // Write stands left of the && so that it runs even after an earlier failure; the other way
    // round, one failed seed would skip all later ones.
    ok = Write(dir + "/fuzz_wave/" + w.name + ".wav", w.bytes) && ok;
  }
  const std::string ogg = EncodeOgg(1, 22050, Tone(4000, 1, 22050));
  ok = Write(dir + "/fuzz_ogg/mono22.ogg", ogg) && ok;
  ok = Write(dir + "/fuzz_ogg/stereo44.ogg", EncodeOgg(2, 44100, Tone(1000, 2, 44100))) && ok;
  ok = Write(dir + "/fuzz_ogg/cut.ogg", ogg.substr(0, ogg.size() / 2)) && ok;

  movieOptions_t small;
  small.width = 32;
  small.height = 32;
  small.frames = 4;
  small.audio = Tone(3000, 1, 22050);
  // Starts as a copy of small, so the frame count stays 4. Theora codes frames in steps of 16
  // pixels, which 17 by 9 does not fit: a picture of that size at (5, 3) ends at (22, 12), inside
  // a 32 by 16 frame.
  movieOptions_t odd = small;
  odd.width = 17;
  odd.height = 9;
  odd.picX = 5;
  odd.picY = 3;
  odd.channels = 2;
  odd.rate = 44100;
  // The copied tone is mono at 22050, so it is replaced to match the new channel count and rate.
  odd.audio = Tone(2000, 2, 44100);
  movieOptions_t full = small;
  full.pixelFormat = 1;
  const std::string movie = EncodeMovie(small);
  ok = Write(dir + "/fuzz_theora/small.theora", movie) && ok;
  ok = Write(dir + "/fuzz_theora/odd.theora", EncodeMovie(odd)) && ok;
  ok = Write(dir + "/fuzz_theora/full_chroma.theora", EncodeMovie(full)) && ok;
  ok = Write(dir + "/fuzz_theora/cut.theora", movie.substr(0, movie.size() * 2 / 3)) && ok;
  return ok ? 0 : 1;
}

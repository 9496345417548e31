// Fuzz entry for movies: the bytes are opened by the movie reader and read as sound, seeked, and
// stepped through as video frames, whose planes must be as large as the reader says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corelib/host/File.h"
#include "sound/TheoraFile.h"
#include "tests/support/TestDoubles.h"

namespace {

unsigned Touch(const uint8_t* plane, int bytes) {
  return bytes > 0 ? plane[0] + plane[bytes - 1] : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  kyTestEnv::Reset();
  kyFile_Memory file("f.theora", reinterpret_cast<const char*>(data), static_cast<int>(size));
  kyTheoraFile movie;
  if (!movie.Open(&file)) {
    return 0;
  }
  unsigned sum = 0;
  float** pcm = nullptr;
  for (int i = 0; i < 64 && movie.ReadFloat(&pcm, 1024) > 0; i++) {
  }
  movie.PcmSeek(movie.GetPcmLength() / 2);
  for (int i = 0; i < 32; i++) {
    movie.SkipVideoTo(i * 2000);
    const videoFrame_t frame = movie.GetVideoFrame(i * 2000);
    if (frame.y) {
      if (frame.width * frame.height != movie.GetPlaneBytes(0)) {
        abort();
      }
      sum += Touch(frame.y, movie.GetPlaneBytes(0)) + Touch(frame.u, movie.GetPlaneBytes(1)) +
             Touch(frame.v, movie.GetPlaneBytes(2));
    }
    if (movie.ReadFloat(&pcm, 512) < 0) {
      break;
    }
  }
  return static_cast<int>(sum & 0);
}

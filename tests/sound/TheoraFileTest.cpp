// The movie reader: its planes, its sound against a plain Vorbis decode, its frames against a
// plain Theora decode, seeking, stepping the video, and the refusal of other chroma layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corelib/host/File.h"
#include "sound/TheoraFile.h"
#include "tests/sound/SoundFixtures.h"

namespace {

using namespace soundFixtures;

// Encodes small movies and sounds in memory, runs them through the reader and compares the result
// with separate decodes of the same bytes. Open must succeed before the sound or the frames are
// compared; ReadAll then drains the sound from wherever the last seek left it, and Plane copies
// picture memory into a string so that it compares by content. The reader works on a file it is
// handed by pointer, so that file has to outlive its use.
class TheoraFile : public ::testing::Test {
protected:
  static const std::string& Movie() {
    // Encoded on the first call and then shared, so the tests must treat it as constant. Two
    // seconds of mono sound go with 48 frames, which at 24 a second also last two seconds.
    static const std::string movie = [] {
      movieOptions_t o;
      o.audio = Tone(22050 * 2, 1, 22050);
      o.frames = 48;
      return EncodeMovie(o);
    }();
    return movie;
  }
  bool Open(const std::string& bytes) {
    file.reset(new kyFile_Memory("movie", bytes.data(), static_cast<int>(bytes.size())));
    return reader.Open(file.get());
  }
  // Reads every frame from the present position.
  std::vector<float> ReadAll() {
    std::vector<float> out;
    for (;;) {
      float** pcm = nullptr;
      // A call may deliver fewer frames than asked for, so the loop goes on until 0 marks the end.
      // A negative result is recorded as a failure and also ends the loop, which keeps an error
      // from spinning forever.
      const int n = reader.ReadFloat(&pcm, 1000);
      if (n <= 0) {
        EXPECT_EQ(n, 0);
        return out;
      }
      for (int f = 0; f < n; f++) {
        for (int c = 0; c < reader.GetChannels(); c++) {
          // The reader returns one array per channel; the output is interleaved, the layout the
          // reference decode is compared in.
          out.push_back(pcm[c][f]);
        }
      }
    }
  }
  static std::string Plane(const uint8_t* p, int bytes) { return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(bytes)); }

  // Declared before the reader, so it is destroyed after it.
  std::unique_ptr<kyFile_Memory> file;
  kyTheoraFile reader;
};

TEST_F(TheoraFile, OpensWithPlanesOfItsPictureAndItsAudioFormat) {
  ASSERT_TRUE(Open(Movie()));
  EXPECT_TRUE(reader.HasVideo());
  // 320 x 240 = 76800 bytes of luma, and 160 x 120 = 19200 for each chroma plane, halved in both
  // directions.
  EXPECT_EQ(reader.GetPlaneBytes(0), 76800);
  EXPECT_EQ(reader.GetPlaneBytes(1), 19200);
  EXPECT_EQ(reader.GetPlaneBytes(2), 19200);
  EXPECT_EQ(reader.GetChannels(), 1);
  EXPECT_EQ(reader.GetRate(), 22050);
  EXPECT_EQ(reader.GetPcmLength(), 44100);
}

TEST_F(TheoraFile, SoundEqualsAPlainVorbisDecodeFromAnySeek) {
  const std::vector<float> reference = DecodeOggFloats(Movie());
  ASSERT_EQ(reference.size(), 44100u);
  ASSERT_TRUE(Open(Movie()));
  EXPECT_EQ(reader.PcmSeek(0), 0);
  EXPECT_EQ(ReadAll(), reference);
  // The previous read ran to the end, so this also seeks backwards from there. With one channel,
  // frame 30000 is also element 30000 of the reference, leaving 14100 to read.
  EXPECT_EQ(reader.PcmSeek(30000), 0);
  EXPECT_EQ(ReadAll(), std::vector<float>(reference.begin() + 30000, reference.end()));
  // The values just outside the range: one before the start and one past the length of 44100.
  for (int64_t bad : {int64_t(-1), int64_t(44101)}) {
    EXPECT_EQ(reader.PcmSeek(bad), kyTheoraFile::RESULT_EINVAL);
  }
}

// A memory file that notes the lowest byte read from it.
class kyWatchedFile : public kyFile_Memory {
public:
  explicit kyWatchedFile(const std::string& bytes)
      : kyFile_Memory("watched", bytes.data(), static_cast<int>(bytes.size())) {}
  int Read(void* buffer, int len) override {
    // The position is taken before the read, which moves it on.
    lowestRead = std::min(lowestRead, static_cast<int64_t>(Tell()));
    return kyFile_Memory::Read(buffer, len);
  }
  int64_t lowestRead = INT64_MAX;
};

// Seven seconds of sound alone: a seek finds its page by bisection, never reading the file from its
// start, and the frames after it are those of a plain decode.
TEST_F(TheoraFile, SeeksBisectTheFileAndLandOnTheFrame) {
  // A tone under noise, so that the file has many pages.
  std::vector<int16_t> samples = Tone(22050 * 7, 1, 22050, 440.0);
  // A fixed seed and wrapping unsigned arithmetic give the same noise, and so the same file, on
  // every run.
  uint32_t noise = 1;
  for (int16_t& s : samples) {
    noise = noise * 1664525u + 1013904223u;
    // The scaling leaves room for the sum: at most 8191 + 16383 = 24574, well inside 16 bits.
    s = static_cast<int16_t>(s / 4 + static_cast<int16_t>(noise >> 16) / 2);
  }
  const std::string ogg = EncodeOgg(1, 22050, samples);
  const std::vector<float> reference = DecodeOggFloats(ogg);
  ASSERT_EQ(reference.size(), 22050u * 7);
  kyWatchedFile watched(ogg);
  ASSERT_TRUE(reader.Open(&watched));
  EXPECT_FALSE(reader.HasVideo());
  EXPECT_EQ(reader.GetPcmLength(), 22050 * 7);
  // The order mixes long jumps, steps back, the very start and a place 300 frames before the end.
  const int64_t frames[] = {150000, 0, 1, 70001, 2047, 22050 * 7 - 300, 90000, 89999};
  for (int64_t frame : frames) {
    // Reset for each seek, so that earlier reads, such as those of Open, do not count.
    watched.lowestRead = INT64_MAX;
    ASSERT_EQ(reader.PcmSeek(frame), 0) << frame;
    // Frame 90000 of 154350 lies about 58% into the sound, so a bisection has no need of the first
    // third of the file. Earlier targets, 89999 among them, are checked only for their samples.
    if (frame >= 90000) {
      EXPECT_GT(watched.lowestRead, static_cast<int64_t>(ogg.size()) / 3) << frame;
    }
    std::vector<float> got;
    while (got.size() < 2000) {
      float** pcm = nullptr;
      const int n = reader.ReadFloat(&pcm, 2000);
      if (n <= 0) {
        break;
      }
      got.insert(got.end(), pcm[0], pcm[0] + n);
    }
    // Only 300 frames remain after the target near the end, so fewer than 2000 are wanted there.
    // The resize below also drops what the last call delivered beyond the wanted count.
    const size_t wanted = std::min<size_t>(2000, reference.size() - static_cast<size_t>(frame));
    got.resize(std::min(got.size(), wanted));
    EXPECT_EQ(got, std::vector<float>(reference.begin() + frame, reference.begin() + frame + static_cast<int64_t>(wanted)))
        << frame;
  }
  // The watched file is local to this test while the reader belongs to the fixture and lives
  // longer, so the reader lets go of it here.
  reader.Clear();
}

TEST_F(TheoraFile, FramesEqualAPlainTheoraDecodeAndStepOneAtATime) {
  const std::vector<movieFrame_t> reference = DecodeMovieFrames(Movie());
  ASSERT_EQ(reference.size(), 48u);
  ASSERT_TRUE(Open(Movie()));
  // Frame k shows from k / 24 s; a position of 44100 / 24 frames a frame.
  videoFrame_t frame = reader.GetVideoFrame(0);
  EXPECT_EQ(frame.width, 320);
  EXPECT_EQ(frame.height, 240);
  // Compared inside EXPECT_TRUE, so a mismatch does not print whole planes.
  EXPECT_TRUE(Plane(frame.y, 76800) == reference[0].y);
  EXPECT_TRUE(Plane(frame.u, 19200) == reference[0].u);
  EXPECT_TRUE(Plane(frame.v, 19200) == reference[0].v);
  // A later position decodes one frame a call.
  frame = reader.GetVideoFrame(44100 / 2);
  // Positions count 44100 a second even though this movie's sound runs at 22050. Position 22050 is
  // therefore half a second, where frame 12 is due, yet the first call moves only from frame 0 to
  // frame 1.
  EXPECT_TRUE(Plane(frame.y, 76800) == reference[1].y);
  frame = reader.GetVideoFrame(44100 / 2);
  EXPECT_TRUE(Plane(frame.y, 76800) == reference[2].y);
  // An earlier position gives the same frame again.
  frame = reader.GetVideoFrame(0);
  EXPECT_TRUE(Plane(frame.y, 76800) == reference[2].y);
  // Skipping decodes the buffered frames up to 20 ms before the position.
  reader.SkipVideoTo(44100 / 2);
  frame = reader.GetVideoFrame(0);
  // If no reference frame matches, find_if returns the end and shown becomes 48, which fails the
  // upper limit below.
  const int shown = static_cast<int>(std::find_if(reference.begin(), reference.end(),
                                                  [&](const movieFrame_t& f) { return f.y == Plane(frame.y, 76800); }) -
                                     reference.begin());
  // Frame 2 was already showing and frame 12 is the one due at the position. How far the skip gets
  // between them depends on what is buffered, so only the range is checked.
  EXPECT_GE(shown, 2);
  EXPECT_LE(shown, 12);
  // Past the end: a zeroed frame.
  for (int i = 0; i < 60; i++) {
    frame = reader.GetVideoFrame(44100 * 10);
  }
  EXPECT_EQ(frame.y, nullptr);
  EXPECT_EQ(frame.width, 0);
}

TEST_F(TheoraFile, OddSizedPictureIsCopiedFromItsOffset) {
  movieOptions_t o;
  o.width = 97;
  o.height = 61;
  o.picX = 6;
  o.picY = 3;
  o.frames = 4;
  o.audio = Tone(4000, 2, 44100);
  o.channels = 2;
  o.rate = 44100;
  const std::string movie = EncodeMovie(o);
  const std::vector<movieFrame_t> reference = DecodeMovieFrames(movie);
  ASSERT_TRUE(Open(movie));
  EXPECT_EQ(reader.GetPlaneBytes(0), 97 * 61);
  // Odd sizes round down in the chroma planes: 97 / 2 = 48 and 61 / 2 = 30.
  EXPECT_EQ(reader.GetPlaneBytes(1), 48 * 30);
  const videoFrame_t frame = reader.GetVideoFrame(0);
  EXPECT_EQ(frame.width, 97);
  EXPECT_EQ(frame.height, 61);
  EXPECT_TRUE(Plane(frame.y, 97 * 61) == reference[0].y);
  EXPECT_TRUE(Plane(frame.u, 48 * 30) == reference[0].u);
  EXPECT_TRUE(Plane(frame.v, 48 * 30) == reference[0].v);
  // The sound is read after a video frame was fetched and without a seek, so this also shows that
  // fetching the picture loses no samples.
  EXPECT_EQ(ReadAll(), DecodeOggFloats(movie));
}

TEST_F(TheoraFile, BadMoviesFailToOpen) {
  movieOptions_t full;
  full.pixelFormat = 1;
  full.frames = 2;
  full.width = 64;
  full.height = 48;
  full.audio = Tone(1000, 1, 22050);
  const std::string movie = Movie();
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"4:4:4 chroma", EncodeMovie(full)},
      {"not Ogg", std::string(8000, 'z')},
      {"headers cut", movie.substr(0, 200)},
      {"empty", ""},
  };
  // One reader serves all the cases, so each Open also follows an earlier failed one.
  for (const auto& c : cases) {
    EXPECT_FALSE(Open(c.bytes)) << c.what;
    EXPECT_EQ(reader.GetVideoFrame(0).y, nullptr) << c.what;
    float** pcm = nullptr;
    // An unopened reader reports an error, not the 0 that would mean the end of the sound.
    EXPECT_EQ(reader.ReadFloat(&pcm, 10), kyTheoraFile::RESULT_EINVAL) << c.what;
  }
}

}  // namespace

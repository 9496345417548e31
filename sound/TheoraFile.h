// The movie reader: an Ogg file of one Theora video and one Vorbis audio stream, read from an
// engine file through one page reader that serves the audio to a decoder and hands out video
// frames in step with it. Every operation runs under the decoder lock.
#pragma once

#include <cstdint>

#include "sound/SampleDecoder.h"

class kyFile;
struct kyTheoraState;

class kyTheoraFile {
public:
  // The Vorbis file library's result codes (its OV_ values).
  enum {
    RESULT_FALSE = -1,
    RESULT_EOF = -2,
    RESULT_HOLE = -3,
    RESULT_EREAD = -128,
    RESULT_EFAULT = -129,
    RESULT_EINVAL = -131,
    RESULT_ENOTVORBIS = -132,
    RESULT_EBADHEADER = -133,
    RESULT_EBADPACKET = -136,
    RESULT_EBADLINK = -137,
  };

  kyTheoraFile();
  ~kyTheoraFile();
  kyTheoraFile(const kyTheoraFile&) = delete;
  kyTheoraFile& operator=(const kyTheoraFile&) = delete;

  // Reads the headers and the audio length; false with everything cleared. The file is not owned.
  // A movie whose chroma is not 4:2:0 is refused.
  bool Open(kyFile* file);
  void Clear();
  // Frames (at most maxFrames) now available as one float buffer per channel, 0 at the end of the
  // audio, or a negative code.
  int ReadFloat(float*** channels, int maxFrames);
  // 0, or a negative code (RESULT_EINVAL for a frame outside the audio, leaving the reader as it was).
  int PcmSeek(int64_t frame);
  // Decodes buffered video up to 20 ms before the audio position (44.1 kHz frames); reads no page.
  void SkipVideoTo(int position);
  // The frame for a position (44.1 kHz frames), decoding at most one new frame; zeroed at the end.
  videoFrame_t GetVideoFrame(int position);

  int GetChannels() const;
  int GetRate() const;
  int64_t GetPcmLength() const { return pcmLength; }
  bool HasVideo() const { return theoraHeaders > 0; }
  int GetPlaneBytes(int plane) const;

private:
  int GetData();
  int GetNextPage(void* page, int64_t boundary);
  void SeekHelper(int64_t position);
  // The offset of the last page that starts before the present offset, or a negative code.
  int64_t GetPrevPage(void* page);
  int FetchHeaders();
  void ComputePcmLengths();
  // Back to the first data page with fresh decoders: audio frame 0, no video frame decoded.
  int Restart();
  // Starts both streams at a page boundary and finds the audio frame of the first packet after it.
  int RawSeek(int64_t position);
  // Bisects the file for the last audio page before the frame and starts there: 0 with pcmOffset
  // at or before the frame, or a negative code.
  int PcmSeekPage(int64_t frame);
  // Fresh decoders for a new place in the file: no audio frame held, no video frame decoded.
  int RestartDecoders();
  int FetchAndProcessPacket();
  int MakeDecodeReady();
  // Files a page read for one side into the stream it belongs to; whether it was audio.
  bool FilePage(void* page);
  enum { PACKET_NONE = 0, PACKET_DECODED, PACKET_HEADER };
  // Takes one packet of the video stream and decodes it unless it is a header.
  int DecodeVideoPacket();
  double LastFrameTime() const;
  // Decodes buffered video packets while the last frame ends before the time.
  void DecodeVideoUntil(double seconds);
  // How far the video may trail the audio before buffered frames are dropped.
  static constexpr double VIDEO_LAG_SECONDS = 0.02;
  void CopyVideoFrame();

  kyFile* file = nullptr;
  int64_t offset = 0;
  int64_t end = 0;
  int vorbisHeaders = 0;
  int theoraHeaders = 0;
  int64_t pcmStart = 0;
  int64_t pcmLength = 0;
  int64_t pcmOffset = -1;
  int readyState = 0;
  int64_t videoGranule = -1;
  kyTheoraState* state;  // the libraries' records
  uint8_t* planeY = nullptr;
  uint8_t* planeU = nullptr;
  uint8_t* planeV = nullptr;
  int width = 0;
  int height = 0;
};

// Ogg Theora movies with Vorbis sound made with the Debian encoders, and the frames a plain
// Theora decode of them gives.
#include <theora/theoradec.h>
#include <theora/theoraenc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/sound/SoundFixtures.h"

namespace soundFixtures {

namespace {

// One finished Ogg page waiting to be interleaved. The time decides its place in the file and the
// order number, handed out as pages are made, breaks ties. Header pages carry the negative times
// -2 and -1, so they sort ahead of the video frames.
struct timedPage_t {
  double time;
  int order;
  std::string bytes;
};

}  // namespace

// Encodes all the video pages first, then the audio pages, and only at the end sorts both into one
// file by time. The frames are computed from the frame number, so equal options give equal
// pictures.
std::string EncodeMovie(const movieOptions_t& o) {
  th_info ti;
  th_info_init(&ti);
  // Theora codes whole 16 by 16 blocks, so the frame is the picture plus its offset rounded up to
  // a multiple of 16: width 64 at offset 0 stays 64, at offset 4 it becomes 80.
  ti.frame_width = (o.width + o.picX + 15) & ~15u;
  ti.frame_height = (o.height + o.picY + 15) & ~15u;
  ti.pic_width = o.width;
  ti.pic_height = o.height;
  ti.pic_x = o.picX;
  ti.pic_y = o.picY;
  ti.fps_numerator = static_cast<ogg_uint32_t>(o.fps);
  ti.fps_denominator = 1;
  ti.aspect_numerator = 1;
  ti.aspect_denominator = 1;
  ti.colorspace = TH_CS_UNSPECIFIED;
  ti.pixel_fmt = o.pixelFormat == 1 ? TH_PF_444 : TH_PF_420;
  // A bitrate of 0 leaves the quality setting in charge of the size.
  ti.target_bitrate = 0;
  ti.quality = 48;
  th_enc_ctx* enc = th_encode_alloc(&ti);
  if (!enc) {
    std::abort();
  }
  th_comment tc;
  th_comment_init(&tc);
  ogg_stream_state video;
  ogg_stream_init(&video, 100);

  std::vector<timedPage_t> pages;
  int order = 0;
  ogg_packet packet;
  ogg_page page;
  // The first header of each stream on a page of its own, the video's first; then the other headers.
  th_encode_flushheader(enc, &tc, &packet);
  ogg_stream_packetin(&video, &packet);
  // Flushing closes the page after this one packet; Ogg wants the identification header alone on a
  // stream's first page.
  ogg_stream_flush(&video, &page);
  pages.push_back({-2, order++, PageBytes(page)});
  while (th_encode_flushheader(enc, &tc, &packet) > 0) {
    ogg_stream_packetin(&video, &packet);
  }
  // The remaining headers may need several pages. Flushing until nothing is left also makes the
  // first frame start on a fresh page.
  while (ogg_stream_flush(&video, &page) != 0) {
    pages.push_back({-1, order++, PageBytes(page)});
  }

  // Frames: a gradient moving a step a frame, chroma changing with the frame number.
  std::vector<unsigned char> y(ti.frame_width * ti.frame_height), u(ti.frame_width * ti.frame_height / 4),
      v(ti.frame_width * ti.frame_height / 4);
  const int chromaW = o.pixelFormat == 1 ? static_cast<int>(ti.frame_width) : static_cast<int>(ti.frame_width / 2);
  const int chromaH = o.pixelFormat == 1 ? static_cast<int>(ti.frame_height) : static_cast<int>(ti.frame_height / 2);
  // The quarter size above already fits 4:2:0, so this only grows the planes for 4:4:4, where the
  // chroma is as large as the luma.
  u.resize(static_cast<size_t>(chromaW * chromaH));
  v.resize(static_cast<size_t>(chromaW * chromaH));
  for (int f = 0; f < o.frames; f++) {
    for (unsigned r = 0; r < ti.frame_height; r++) {
      for (unsigned c = 0; c < ti.frame_width; c++) {
        // The sum wraps at 256, and with 8 a frame the luma repeats after 32 frames; only within
        // such a run does it identify a frame.
        y[r * ti.frame_width + c] = static_cast<unsigned char>((c * 2 + r + f * 8) & 0xFF);
      }
    }
    std::fill(u.begin(), u.end(), static_cast<unsigned char>(64 + f * 5));
    std::fill(v.begin(), v.end(), static_cast<unsigned char>(192 - f * 5));
    th_ycbcr_buffer buffer;
    buffer[0] = {static_cast<int>(ti.frame_width), static_cast<int>(ti.frame_height), static_cast<int>(ti.frame_width), y.data()};
    buffer[1] = {chromaW, chromaH, chromaW, u.data()};
    buffer[2] = {chromaW, chromaH, chromaW, v.data()};
    th_encode_ycbcr_in(enc, buffer);
    // The flag on the last frame makes the encoder mark its final packet as the end of the stream.
    while (th_encode_packetout(enc, f == o.frames - 1, &packet) > 0) {
      ogg_stream_packetin(&video, &packet);
    }
    while (ogg_stream_pageout(&video, &page) != 0) {
      // A page's time is that of the last frame finished on it. The page points into the stream's
      // buffers, so its bytes are copied before the next libogg call.
      pages.push_back({th_granule_time(enc, ogg_page_granulepos(&page)), order++, PageBytes(page)});
    }
  }
  while (ogg_stream_flush(&video, &page) != 0) {
    pages.push_back({th_granule_time(enc, ogg_page_granulepos(&page)), order++, PageBytes(page)});
  }

  for (const oggPage_t& p : EncodeVorbisPages(o.channels, o.rate, 0.3f, o.audio, 200)) {
    pages.push_back({p.time, order++, p.bytes});
  }
  // Order numbers are unique and the audio got the later ones, so at an equal time the video page
  // goes first.
  std::stable_sort(pages.begin(), pages.end(), [](const timedPage_t& a, const timedPage_t& b) {
    return a.time != b.time ? a.time < b.time : a.order < b.order;
  });
  std::string out;
  for (const timedPage_t& p : pages) {
    out += p.bytes;
  }
  ogg_stream_clear(&video);
  th_comment_clear(&tc);
  th_info_clear(&ti);
  th_encode_free(enc);
  return out;
}

// Takes the first Theora stream in the file, ignores the pages of other streams, and returns each
// decoded frame cropped to its picture area.
std::vector<movieFrame_t> DecodeMovieFrames(const std::string& file) {
  std::vector<movieFrame_t> frames;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // The whole file goes in at once, so the page loop needs no refill and ends when no further page
  // comes out.
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  std::memcpy(buffer, file.data(), file.size());
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  th_info ti;
  th_comment tc;
  th_setup_info* setup = nullptr;
  th_info_init(&ti);
  th_comment_init(&tc);
  ogg_stream_state stream;
  bool haveStream = false;
  th_dec_ctx* dec = nullptr;
  ogg_page page;
  ogg_packet packet;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (!haveStream) {
      if (!ogg_page_bos(&page)) {
        continue;
      }
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      ogg_stream_pagein(&stream, &page);
      // Peeking leaves the packet queued, so the loop below still hands this first header to the
      // header parser.
      if (ogg_stream_packetpeek(&stream, &packet) == 1 && th_packet_isheader(&packet) &&
          (packet.packet[0] & 0xFF) == 0x80 && std::memcmp(packet.packet + 1, "theora", 6) == 0) {
        haveStream = true;
      } else {
        ogg_stream_clear(&stream);
        continue;
      }
    } else if (ogg_page_serialno(&page) == stream.serialno) {
      ogg_stream_pagein(&stream, &page);
    } else {
      continue;
    }
    while (ogg_stream_packetout(&stream, &packet) == 1) {
      if (!dec) {
        if (th_decode_headerin(&ti, &tc, &setup, &packet) > 0) {
          continue;
        }
        // The first packet that is not a header is already a frame. The decoder is made here and
        // the same packet goes on to be decoded.
        dec = th_decode_alloc(&ti, setup);
      }
      ogg_int64_t granule = 0;
      // A repeated frame returns a positive code, not an error, so it is still added to the
      // result.
      if (th_decode_packetin(dec, &packet, &granule) < 0) {
        continue;
      }
      th_ycbcr_buffer ycbcr;
      th_decode_ycbcr_out(dec, ycbcr);
      movieFrame_t frame;
      // This is the time the frame ends, not when it starts: at 24 frames a second the first one
      // has 1/24.
      frame.time = th_granule_time(dec, granule);
      const int w = static_cast<int>(ti.pic_width), h = static_cast<int>(ti.pic_height);
      for (int r = 0; r < h; r++) {
        frame.y.append(reinterpret_cast<char*>(ycbcr[0].data + (ti.pic_y + r) * ycbcr[0].stride + ti.pic_x), w);
      }
      for (int p = 1; p < 3; p++) {
        std::string& plane = p == 1 ? frame.u : frame.v;
        for (int r = 0; r < h / 2; r++) {
          // Offsets and sizes are halved for 4:2:0 chroma: a 64 by 48 picture gives 32 by 24 bytes
          // in each plane.
          plane.append(reinterpret_cast<char*>(ycbcr[p].data + (ti.pic_y / 2 + r) * ycbcr[p].stride + ti.pic_x / 2), w / 2);
        }
      }
      frames.push_back(frame);
    }
  }
  if (dec) {
    th_decode_free(dec);
  }
  th_setup_free(setup);
  // The stream was only left initialised if a Theora stream was found; rejected ones were cleared
  // in the loop.
  if (haveStream) {
    ogg_stream_clear(&stream);
  }
  th_comment_clear(&tc);
  th_info_clear(&ti);
  ogg_sync_clear(&sync);
  return frames;
}

}  // namespace soundFixtures

// The Ogg Vorbis fixtures, encoded with the Debian Vorbis encoder.
#include "tests/sound/SoundFixtures.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cstdlib>
#include <cstring>

namespace soundFixtures {

namespace {

// Serves the Vorbis library's reads from the string and advances the position. It returns bytes,
// not items; the two agree because the library asks for items of size 1. At the end of the string
// it returns 0, which the library takes as end of file.
size_t ReadMemory(void* dest, size_t size, size_t count, void* source) {
  oggMemoryReader_t* r = static_cast<oggMemoryReader_t*>(source);
  size_t n = size * count;
  // Written as a subtraction so that a huge request cannot overflow a sum. It relies on position
  // never passing the size, which SeekMemory's range check keeps true.
  if (n > r->bytes->size() - r->position) {
    n = r->bytes->size() - r->position;
  }
  std::memcpy(dest, r->bytes->data() + r->position, n);
  r->position += n;
  return n;
}

// Whence follows fseek: 0 start, 1 current position, otherwise the end. With 100 bytes and
// position 40, offset -10 from the end gives 90, while -50 from the current position gives -10 and
// fails, leaving the position alone. Seeking exactly to the end is allowed.
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  oggMemoryReader_t* r = static_cast<oggMemoryReader_t*>(source);
  const ogg_int64_t base = whence == 0 ? 0 : whence == 1 ? static_cast<ogg_int64_t>(r->position)
                                                         : static_cast<ogg_int64_t>(r->bytes->size());
  if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(r->bytes->size())) {
    return -1;
  }
  r->position = static_cast<size_t>(base + offset);
  return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<oggMemoryReader_t*>(source)->position); }

}  // namespace

// Copies header and body, because an ogg_page only points into memory of the stream that made it,
// which the next call on that stream may reuse.
std::string PageBytes(const ogg_page& page) {
  return std::string(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len)) +
         std::string(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// Without a seek callback the library treats the source as a plain stream. There is no close
// callback, so reader and string stay the caller's and must outlive vf, which keeps the reader's
// address.
bool OpenOggMemory(oggMemoryReader_t& reader, OggVorbis_File& vf, bool seekable) {
  const ov_callbacks callbacks = {ReadMemory, seekable ? SeekMemory : nullptr, nullptr, seekable ? TellMemory : nullptr};
  return ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) >= 0;
}

std::vector<oggPage_t> EncodeVorbisPages(int channels, int rate, float quality, const std::vector<int16_t>& samples,
                                         int serial) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    std::abort();
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  std::vector<oggPage_t> pages;
  ogg_page page;
  // Captures page by reference, so it must run right after the flush or pageout that filled it.
  auto take = [&](double time) { pages.push_back({time, PageBytes(page)}); };
  // The first header alone on the first page, the other two on pages of their own.
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  while (ogg_stream_flush(&os, &page) != 0) {
    take(-2);
  }
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  // Flushing here makes the audio packets begin on a fresh page, as Vorbis in Ogg requires.
  while (ogg_stream_flush(&os, &page) != 0) {
    take(-1);
  }
  // The granule position counts the frames complete at the page's end: 11025 at a rate of 22050 is
  // 0.5 seconds.
  auto pageTime = [&] { return static_cast<double>(ogg_page_granulepos(&page)) / rate; };
  const int frames = static_cast<int>(samples.size()) / channels;
  // The condition is <= so that one last pass writes zero frames, which tells the encoder the
  // stream has ended. 2500 frames go in as 1024, 1024, 452 and 0; no samples at all still gives
  // the closing pass.
  for (int done = 0; done <= frames;) {
    const int n = frames - done < 1024 ? frames - done : 1024;
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, n);
      for (int f = 0; f < n; f++) {
        for (int c = 0; c < channels; c++) {
          buffer[c][f] = samples[static_cast<size_t>(done + f) * channels + c] / 32768.0f;
        }
      }
    }
    vorbis_analysis_wrote(&vd, n);
    done += n > 0 ? n : 1;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          take(pageTime());
        }
      }
    }
  }
  // Pageout holds packets back until a page is worth sending, so whatever remains is forced out
  // here.
  while (ogg_stream_flush(&os, &page) != 0) {
    take(pageTime());
  }
  ogg_stream_clear(&os);
  // The block goes before the dsp state it was made from, and vi last because the dsp state points
  // to it.
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return pages;
}

std::string EncodeOgg(int channels, int rate, const std::vector<int16_t>& samples) {
  std::string out;
  for (const oggPage_t& page : EncodeVorbisPages(channels, rate, 0.4f, samples, 1234)) {
    out += page.bytes;
  }
  return out;
}

// Returns an empty vector if the file does not open.
std::vector<float> DecodeOggFloats(const std::string& file) {
  std::vector<float> out;
  OggVorbis_File vf;
  oggMemoryReader_t reader = {&file, 0};
  if (!OpenOggMemory(reader, vf, false)) {
    return out;
  }
  const int channels = ov_info(&vf, -1)->channels;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    // Zero is the end of the stream and a negative value an error; both stop the decode and keep
    // what came before.
    if (n <= 0) {
      break;
    }
    for (long f = 0; f < n; f++) {
      for (int c = 0; c < channels; c++) {
        // The library hands out one array per channel, so the samples are interleaved here, before
        // the next read replaces them.
        out.push_back(pcm[c][f]);
      }
    }
  }
  ov_clear(&vf);
  return out;
}

}  // namespace soundFixtures

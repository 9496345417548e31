// The movie reader over the Ogg, Vorbis and Theora libraries. The audio side reads pages for its
// own stream and files the video pages it passes into the video stream; the video side does the
// same for audio pages, so each takes what the other buffered.
#include "sound/TheoraFile.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <cstring>

#include "corelib/host/File.h"
#include "corelib/memory/Heap.h"

// Decodes one movie file into float audio and 4:2:0 pictures. Open reads the headers, measures the
// audio and rewinds; afterwards ReadFloat and GetVideoFrame take packets from two Ogg streams that
// share a single file position. readyState climbs from 0 (cleared) through 2 (headers read) and 3
// (streams ready) to 4 (decoders ready). PcmSeek lands on a page by bisection, tracks packets up
// to the frame and then brings the video along. pcmOffset is the next audio frame and videoGranule
// the last picture decoded, each -1 when unknown.
struct kyTheoraState {
  ogg_sync_state sync;
  ogg_stream_state vorbisStream;
  ogg_stream_state theoraStream;
  vorbis_info vorbisInfo;
  vorbis_comment vorbisComment;
  vorbis_dsp_state vorbisDsp;
  vorbis_block vorbisBlock;
  th_info theoraInfo;
  th_comment theoraComment;
  th_setup_info* theoraSetup;
  th_dec_ctx* theoraDec;
  bool open;  // the sync and the info and comment records are initialised
  bool synthesis;  // vorbisDsp and vorbisBlock are initialised
};

namespace {

constexpr int CHUNK_BYTES = 4096;
// The largest picture a movie may have: its planes are allocated from the header's sizes.
constexpr uint64_t MAX_PICTURE_PIXELS = 16u << 20;

}  // namespace

static_assert(kyTheoraFile::RESULT_EINVAL == OV_EINVAL && kyTheoraFile::RESULT_EOF == OV_EOF &&
                  kyTheoraFile::RESULT_EBADHEADER == OV_EBADHEADER && kyTheoraFile::RESULT_EREAD == OV_EREAD,
              "the reader answers with the Vorbis file library's codes");

kyTheoraFile::kyTheoraFile() : state(new kyTheoraState) { std::memset(state, 0, sizeof(*state)); }

kyTheoraFile::~kyTheoraFile() {
  Clear();
  delete state;
}

int kyTheoraFile::GetChannels() const { return vorbisHeaders ? state->vorbisInfo.channels : 0; }

int kyTheoraFile::GetRate() const { return vorbisHeaders ? static_cast<int>(state->vorbisInfo.rate) : 0; }

int kyTheoraFile::GetPlaneBytes(int plane) const { return plane == 0 ? width * height : (width / 2) * (height / 2); }

// offset counts bytes handed out as pages or skipped, so it can lag behind the file's own
// position. The reset drops bytes buffered from the old place, which would otherwise be parsed as
// if they lay at the new one.
void kyTheoraFile::SeekHelper(int64_t position) {
  file->Seek(static_cast<long>(position), FS_SEEK_SET);
  offset = position;
  ogg_sync_reset(&state->sync);
}

int kyTheoraFile::GetData() {
  char* buffer = ogg_sync_buffer(&state->sync, CHUNK_BYTES);
  if (!buffer) {
    return -1;
  }
  const int n = file->Read(buffer, CHUNK_BYTES);
  if (n < 0) {
    return -1;
  }
  ogg_sync_wrote(&state->sync, n);
  return n;
}

// Returns the file offset at which the page starts, or a negative code, and leaves offset just
// past the page. A negative boundary searches to the end of the file, 0 uses only buffered bytes,
// and a positive one limits how far from offset the page may start. From offset 1000 with 50 stray
// bytes before a page of 300, the result is 1050 and offset becomes 1350.
int kyTheoraFile::GetNextPage(void* pageOut, int64_t boundary) {
  ogg_page* page = static_cast<ogg_page*>(pageOut);
  if (boundary > 0) {
    boundary += offset;
  }
  for (;;) {
    if (boundary > 0 && offset >= boundary) {
      return RESULT_FALSE;
    }
    const long more = ogg_sync_pageseek(&state->sync, page);
    if (more < 0) {
      offset -= more;
    } else if (more == 0) {
      if (boundary == 0) {
        return RESULT_FALSE;
      }
      const int got = GetData();
      if (got == 0) {
        return RESULT_EOF;
      }
      if (got < 0) {
        return RESULT_EREAD;
      }
    } else {
      const int64_t at = offset;
      offset += more;
      // Offsets stay far below 2^31: the files are engine files with int lengths.
      return static_cast<int>(at);
    }
  }
}

// Works in two passes: the opening pages tell which streams exist, then pages are read until each
// stream found has its three headers. The first Theora and the first Vorbis stream are kept; an
// absent one stays at 0 and is not waited for.
int kyTheoraFile::FetchHeaders() {
  ogg_page page;
  ogg_packet packet;
  for (;;) {
    const int r = GetNextPage(&page, CHUNK_BYTES);
    if (r == RESULT_EREAD) {
      return RESULT_EREAD;
    }
    if (r < 0) {
      return RESULT_ENOTVORBIS;
    }
    if (!ogg_page_bos(&page)) {
      break;
    }
    // Each opening page is tried in a stream of its own. On a match the struct is copied into
    // state, which takes over its memory, so the continue must skip the clear below.
    ogg_stream_state scratch;
    ogg_stream_init(&scratch, ogg_page_serialno(&page));
    ogg_stream_pagein(&scratch, &page);
    if (ogg_stream_packetout(&scratch, &packet) == 1) {
      if (!theoraHeaders &&
          th_decode_headerin(&state->theoraInfo, &state->theoraComment, &state->theoraSetup, &packet) > 0) {
        state->theoraStream = scratch;
        theoraHeaders = 1;
        continue;
      }
      if (!vorbisHeaders && vorbis_synthesis_headerin(&state->vorbisInfo, &state->vorbisComment, &packet) >= 0) {
        state->vorbisStream = scratch;
        vorbisHeaders = 1;
        continue;
      }
    }
    ogg_stream_clear(&scratch);
  }
  readyState = 3;
  // page still holds the first page that opened no stream, so it is filed before another is read.
  // Both streams may be offered it, as ogg_stream_pagein refuses a foreign serial number.
  for (;;) {
    const bool theoraWants = theoraHeaders && theoraHeaders < 3;
    const bool vorbisWants = vorbisHeaders && vorbisHeaders < 3;
    if (!theoraWants && !vorbisWants) {
      return 0;
    }
    if (theoraHeaders) {
      ogg_stream_pagein(&state->theoraStream, &page);
    }
    if (vorbisHeaders) {
      ogg_stream_pagein(&state->vorbisStream, &page);
    }
    while (theoraHeaders && theoraHeaders < 3) {
      const int got = ogg_stream_packetout(&state->theoraStream, &packet);
      if (got == 0) {
        break;
      }
      // A gap or a data packet in place of a header is fatal: th_decode_headerin answers 0 for
      // video data, while the Vorbis call below answers 0 for success.
      if (got < 0 ||
          th_decode_headerin(&state->theoraInfo, &state->theoraComment, &state->theoraSetup, &packet) <= 0) {
        readyState = 2;
        return RESULT_EBADHEADER;
      }
      theoraHeaders++;
    }
    while (vorbisHeaders && vorbisHeaders < 3) {
      const int got = ogg_stream_packetout(&state->vorbisStream, &packet);
      if (got == 0) {
        break;
      }
      if (got < 0 || vorbis_synthesis_headerin(&state->vorbisInfo, &state->vorbisComment, &packet) < 0) {
        readyState = 2;
        return RESULT_EBADHEADER;
      }
      vorbisHeaders++;
    }
    if ((!theoraHeaders || theoraHeaders == 3) && (!vorbisHeaders || vorbisHeaders == 3)) {
      return 0;
    }
    if (GetNextPage(&page, CHUNK_BYTES) < 0) {
      readyState = 2;
      return RESULT_EBADHEADER;
    }
  }
}

// Clears first, so it can be called again on an open reader, and every failure leaves the reader
// cleared. The kyFile is not closed here or in Clear.
bool kyTheoraFile::Open(kyFile* f) {
  Clear();
  file = f;
  if (!file) {
    return false;
  }
  ogg_sync_init(&state->sync);
  vorbis_info_init(&state->vorbisInfo);
  vorbis_comment_init(&state->vorbisComment);
  th_info_init(&state->theoraInfo);
  th_comment_init(&state->theoraComment);
  state->open = true;
  SeekHelper(0);
  if (FetchHeaders() != 0) {
    Clear();
    return false;
  }
  // The pixel count is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 and pass the limit
  // of 16777216.
  if (theoraHeaders) {
    const th_info& info = state->theoraInfo;
    // The planes handed out are 4:2:0; the picture's size comes from outside data.
    if (info.pixel_fmt != TH_PF_420 || info.pic_width == 0 || info.pic_height == 0 ||
        static_cast<uint64_t>(info.pic_width) * info.pic_height > MAX_PICTURE_PIXELS) {
      Clear();
      return false;
    }
  }
  readyState = 2;
  file->Seek(0, FS_SEEK_END);
  end = file->Tell();
  // The search needs end and moves the file position, so it stands between the Tell and Restart.
  ComputePcmLengths();
  if (Restart() != 0) {
    Clear();
    return false;
  }
  if (theoraHeaders) {
    width = static_cast<int>(state->theoraInfo.pic_width);
    height = static_cast<int>(state->theoraInfo.pic_height);
    planeY = static_cast<uint8_t*>(Mem_ClearedAlloc(GetPlaneBytes(0)));
    planeU = static_cast<uint8_t*>(Mem_ClearedAlloc(GetPlaneBytes(1) > 0 ? GetPlaneBytes(1) : 1));
    planeV = static_cast<uint8_t*>(Mem_ClearedAlloc(GetPlaneBytes(2) > 0 ? GetPlaneBytes(2) : 1));
  }
  return true;
}

// Finds the granule at which the audio starts and the number of frames from there to the last
// known position. Other methods subtract pcmStart from granules so that frames count from 0.
void kyTheoraFile::ComputePcmLengths() {
  pcmStart = 0;
  pcmLength = 0;
  if (!vorbisHeaders) {
    return;
  }
  // The first audio page with a position: its granule less the frames of the packets up to it (the
  // header packets, met again from byte 0, have no block size).
  ogg_stream_state scratch;
  ogg_stream_init(&scratch, state->vorbisStream.serialno);
  SeekHelper(0);
  ogg_page page;
  ogg_packet packet;
  int64_t accumulated = 0;
  long last = -1;
  bool found = false;
  while (!found && GetNextPage(&page, -1) >= 0) {
    if (ogg_page_serialno(&page) != scratch.serialno) {
      continue;
    }
    ogg_stream_pagein(&scratch, &page);
    while (ogg_stream_packetout(&scratch, &packet) > 0) {
      const long size = vorbis_packet_blocksize(&state->vorbisInfo, &packet);
      if (size < 0) {
        continue;
      }
      if (last != -1) {
        // A packet completes a quarter of the sum of its own and the previous block size, and the
        // first completes none. Blocks of 256, 2048 and 2048 give 576 + 1024 = 1600 frames, so a
        // page granule of 49600 means a start of 48000.
        accumulated += (last + size) >> 2;
      }
      last = size;
    }
    if (last != -1 && ogg_page_granulepos(&page) != -1) {
      pcmStart = ogg_page_granulepos(&page) - accumulated;
      found = true;
    }
  }
  ogg_stream_clear(&scratch);
  if (pcmStart < 0) {
    pcmStart = 0;
  }
  // The last audio page with a position, searched in windows growing back from the end.
  for (int64_t window = 16 * CHUNK_BYTES;; window *= 2) {
    // A file of 100000 bytes is searched from 34464 and, if no audio position turns up, once more
    // from 0, where the search ends.
    const int64_t from = end - window > 0 ? end - window : 0;
    SeekHelper(from);
    int64_t granule = -1;
    while (GetNextPage(&page, -1) >= 0) {
      if (ogg_page_serialno(&page) == state->vorbisStream.serialno && ogg_page_granulepos(&page) != -1) {
        granule = ogg_page_granulepos(&page);
      }
    }
    if (granule != -1) {
      pcmLength = granule - pcmStart > 0 ? granule - pcmStart : 0;
      return;
    }
    if (from == 0) {
      return;
    }
  }
}

// Empties both streams and puts the decoders back to their starting state; seeking and setting
// pcmOffset are left to the caller. The Theora decoder is replaced by a new one, and the call made
// through Open first creates it.
int kyTheoraFile::RestartDecoders() {
  pcmOffset = -1;
  if (vorbisHeaders) {
    ogg_stream_reset(&state->vorbisStream);
    if (state->synthesis) {
      vorbis_synthesis_restart(&state->vorbisDsp);
    }
  }
  if (theoraHeaders) {
    ogg_stream_reset(&state->theoraStream);
    if (state->theoraDec) {
      th_decode_free(state->theoraDec);
    }
    state->theoraDec = th_decode_alloc(&state->theoraInfo, state->theoraSetup);
    if (!state->theoraDec) {
      return RESULT_EBADLINK;
    }
    videoGranule = -1;
  }
  return 0;
}

int kyTheoraFile::Restart() {
  const int restarted = RestartDecoders();
  if (restarted != 0) {
    return restarted;
  }
  // From the first byte: header packets met again are skipped by both decoders.
  SeekHelper(0);
  pcmOffset = 0;
  if (readyState < 3) {
    readyState = 3;
  }
  return MakeDecodeReady();
}

// Steps back from offset in chunks and scans forward each time, keeping the last page that starts
// before it: from 10000 the scans begin at 5904, 1808 and 0. On success offset lies past the found
// page.
int64_t kyTheoraFile::GetPrevPage(void* pageOut) {
  ogg_page* page = static_cast<ogg_page*>(pageOut);
  const int64_t before = offset;
  int64_t found = -1;
  for (int64_t from = before; found < 0 && from > 0;) {
    from = from > CHUNK_BYTES ? from - CHUNK_BYTES : 0;
    SeekHelper(from);
    while (offset < before) {
      const int r = GetNextPage(page, before - offset);
      if (r == RESULT_EREAD) {
        return RESULT_EREAD;
      }
      if (r < 0) {
        break;
      }
      found = r;
    }
  }
  if (found < 0) {
    return RESULT_EFAULT;
  }
  // Read again because the scan may have gone on past the page and moved the buffer it points
  // into.
  SeekHelper(found);
  return GetNextPage(page, CHUNK_BYTES) == found ? found : static_cast<int64_t>(RESULT_EFAULT);
}

// Goes to a byte position and works out which frame is next there. Audio pages go into the real
// stream, which keeps their packets for decoding, and into a scratch stream whose packets the
// counting uses up.
int kyTheoraFile::RawSeek(int64_t position) {
  if (readyState <= 1 || position < 0 || position > end) {
    return RESULT_EINVAL;
  }
  const int restarted = RestartDecoders();
  if (restarted != 0) {
    return restarted;
  }
  SeekHelper(position);
  if (readyState < 3) {
    readyState = 3;
  }
  const int ready = MakeDecodeReady();
  if (ready != 0) {
    return ready;
  }
  // The packets of the pages after the position are counted until one tells its frame; the frames
  // of the packets before it are taken off that.
  ogg_stream_state scratch;
  ogg_stream_init(&scratch, state->vorbisStream.serialno);
  ogg_page page;
  ogg_packet packet;
  long lastBlock = 0;
  int64_t accumulated = 0;
  for (;;) {
    if (ogg_stream_packetout(&scratch, &packet) > 0) {
      const long thisBlock = vorbis_packet_blocksize(&state->vorbisInfo, &packet);
      if (thisBlock >= 0 && lastBlock != 0) {
        accumulated += (lastBlock + thisBlock) >> 2;
      }
      if (packet.granulepos != -1) {
        const int64_t at = packet.granulepos - pcmStart;
        // With pcmStart 0, three packets of block size 2048 and a granule of 10000 on the third,
        // accumulated is 2048 and the next frame is 7952.
        pcmOffset = (at > 0 ? at : 0) - accumulated;
        break;
      }
      lastBlock = thisBlock > 0 ? thisBlock : lastBlock;
      continue;
    }
    const int r = GetNextPage(&page, -1);
    if (r < 0) {
      pcmOffset = pcmLength;
      break;
    }
    if (FilePage(&page)) {
      ogg_stream_pagein(&scratch, &page);
    }
  }
  ogg_stream_clear(&scratch);
  return 0;
}

// Leaves the audio stream at a packet whose position is known and not after the frame. The search
// keeps begin at 0 or just past a page earlier than the target, and endAt at the file's end or the
// start of a page at or after it, and narrows them until they meet.
int kyTheoraFile::PcmSeekPage(int64_t frame) {
  if (readyState <= 1 || frame < 0 || frame > pcmLength) {
    return RESULT_EINVAL;
  }
  const int serial = state->vorbisStream.serialno;
  const int64_t target = frame + pcmStart;
  int64_t begin = 0;
  int64_t best = 0;
  int64_t beginTime = pcmStart;
  int64_t endAt = end;
  int64_t endTime = pcmStart + pcmLength;
  ogg_page page;
  while (begin < endAt) {
    // A guess from the frames' share of the bytes, a page's worth early.
    int64_t bisect = begin;
    if (endAt - begin >= CHUNK_BYTES) {
      // With begin 0, endAt 1000000 and the target halfway in time, the guess is 500000 - 4096 =
      // 495904. Equal times would divide by zero, hence the fixed half.
      const double share = endTime > beginTime ? static_cast<double>(target - beginTime) / (endTime - beginTime) : 0.5;
      bisect = begin + static_cast<int64_t>(share * static_cast<double>(endAt - begin)) - CHUNK_BYTES;
      if (bisect <= begin) {
        bisect = begin + 1;
      }
    }
    SeekHelper(bisect);
    for (bool pass = true; pass;) {
      // The test keeps the boundary positive, since GetNextPage takes 0 and negative values as
      // other kinds of search.
      const int r = offset < endAt ? GetNextPage(&page, endAt - offset) : RESULT_FALSE;
      if (r == RESULT_EREAD) {
        pcmOffset = -1;
        return RESULT_EREAD;
      }
      if (r < 0) {
        // No page starts between the guess and the end: step the guess back, or the search ends.
        if (bisect <= begin + 1) {
          endAt = begin;
          break;
        }
        bisect = bisect - CHUNK_BYTES > begin ? bisect - CHUNK_BYTES : begin + 1;
        SeekHelper(bisect);
        continue;
      }
      if (ogg_page_serialno(&page) != serial || ogg_page_granulepos(&page) == -1) {
        continue;
      }
      const int64_t granule = ogg_page_granulepos(&page);
      if (granule < target) {
        best = r;
        begin = offset;
        beginTime = granule;
        // Near enough is walked packet by packet; farther starts a new guess.
        pass = target - granule <= 44100;
        // Marks that the scan now runs from begin, so a next page at or past the target, or no
        // page at all, ends the whole search.
        bisect = begin;
      } else if (bisect <= begin + 1) {
        endAt = begin;
        pass = false;
      } else {
        endAt = r;
        endTime = granule;
        pass = false;
      }
    }
  }

  SeekHelper(best);
  pcmOffset = -1;
  for (;;) {
    const int r = GetNextPage(&page, -1);
    if (r == RESULT_EREAD) {
      return RESULT_EREAD;
    }
    if (r < 0) {
      return RESULT_EOF;
    }
    if (ogg_page_serialno(&page) == serial) {
      break;
    }
  }
  const int restarted = RestartDecoders();
  if (restarted != 0) {
    return restarted;
  }
  ogg_stream_pagein(&state->vorbisStream, &page);
  for (;;) {
    ogg_packet packet;
    // Peeking leaves the packet that tells its position in the stream for PcmSeek; those before it
    // are dropped.
    const int got = ogg_stream_packetpeek(&state->vorbisStream, &packet);
    if (got == 0) {
      // The page only ends a packet begun before it: start from an earlier page that begins one.
      SeekHelper(best);
      for (;;) {
        const int64_t prev = GetPrevPage(&page);
        if (prev < 0) {
          return static_cast<int>(prev);
        }
        if (ogg_page_granulepos(&page) != -1 || !ogg_page_continued(&page)) {
          return RawSeek(prev);
        }
        // GetPrevPage left offset past the page, so without this step it would find the same page
        // again.
        SeekHelper(prev);
      }
    }
    if (got < 0) {
      return RESULT_EBADPACKET;
    }
    if (packet.granulepos != -1) {
      const int64_t at = packet.granulepos - pcmStart;
      pcmOffset = at > 0 ? at : 0;
      return pcmOffset <= frame && frame <= pcmLength ? 0 : RESULT_EFAULT;
    }
    ogg_stream_packetout(&state->vorbisStream, nullptr);
  }
}

// Does nothing at state 4 and needs at least 3. The Vorbis synthesis is set up once per open file;
// later seeks only restart it.
int kyTheoraFile::MakeDecodeReady() {
  if (readyState == 4) {
    return 0;
  }
  if (readyState < 3) {
    return RESULT_EFAULT;
  }
  if (vorbisHeaders && !state->synthesis) {
    if (vorbis_synthesis_init(&state->vorbisDsp, &state->vorbisInfo) != 0) {
      return RESULT_EBADLINK;
    }
    vorbis_block_init(&state->vorbisDsp, &state->vorbisBlock);
    state->synthesis = true;
  }
  readyState = 4;
  return 0;
}

// Returns true for an audio page only. A video page is filed too but answers false, so callers
// waiting for video compare the serial number themselves; a page of another stream is dropped.
bool kyTheoraFile::FilePage(void* pageIn) {
  ogg_page* page = static_cast<ogg_page*>(pageIn);
  const int serial = ogg_page_serialno(page);
  if (vorbisHeaders && serial == state->vorbisStream.serialno) {
    ogg_stream_pagein(&state->vorbisStream, page);
    return true;
  }
  if (theoraHeaders && serial == state->theoraStream.serialno) {
    ogg_stream_pagein(&state->theoraStream, page);
  }
  return false;
}

// Decodes one audio packet, reading pages as needed, and returns 1, or a negative code for a gap,
// a failure or the end. The caller must first have read out the frames of the previous packet.
int kyTheoraFile::FetchAndProcessPacket() {
  for (;;) {
    if (readyState == 4) {
      ogg_packet packet;
      const int got = ogg_stream_packetout(&state->vorbisStream, &packet);
      if (got < 0) {
        return RESULT_HOLE;
      }
      if (got > 0) {
        // Packets that are not audio, such as headers met again after a restart, fail here and are
        // skipped.
        if (vorbis_synthesis(&state->vorbisBlock, &packet) == 0) {
          if (vorbis_synthesis_pcmout(&state->vorbisDsp, nullptr) > 0) {
            return RESULT_EFAULT;
          }
          vorbis_synthesis_blockin(&state->vorbisDsp, &state->vorbisBlock);
          // A packet that tells its frame puts the held frames right before it.
          if (packet.granulepos != -1 && !packet.e_o_s) {
            // The last packet is left out because its granule may cut the audio short of the
            // frames decoded. Granule 5000 with pcmStart 0 and 1024 frames held gives 3976.
            const int64_t at = packet.granulepos - pcmStart;
            pcmOffset = (at > 0 ? at : 0) - vorbis_synthesis_pcmout(&state->vorbisDsp, nullptr);
          }
          return 1;
        }
        continue;
      }
    }
    ogg_page page;
    bool audio = false;
    while (!audio) {
      const int r = GetNextPage(&page, -1);
      if (r < 0) {
        return r == RESULT_EREAD ? RESULT_EREAD : RESULT_EOF;
      }
      audio = FilePage(&page);
    }
    if (readyState < 4 && MakeDecodeReady() != 0) {
      return RESULT_EBADLINK;
    }
  }
}

// Returns the frames delivered, 0 at the end or without audio, or a negative code. The pointers
// lead into the decoder's own buffers and hold until the next packet is decoded. Surplus frames
// wait: with 1024 held and maxFrames 600, two calls give 600 and 424.
int kyTheoraFile::ReadFloat(float*** channels, int maxFrames) {
  if (readyState <= 1) {
    return RESULT_EINVAL;
  }
  if (!vorbisHeaders || maxFrames <= 0) {
    return 0;
  }
  for (;;) {
    if (readyState == 4) {
      float** pcm = nullptr;
      const int available = vorbis_synthesis_pcmout(&state->vorbisDsp, &pcm);
      if (available > 0) {
        const int n = available < maxFrames ? available : maxFrames;
        vorbis_synthesis_read(&state->vorbisDsp, n);
        pcmOffset += n;
        *channels = pcm;
        return n;
      }
    }
    const int r = FetchAndProcessPacket();
    if (r == RESULT_EOF) {
      return 0;
    }
    if (r < 0) {
      return r;
    }
  }
}

int kyTheoraFile::PcmSeek(int64_t frame) {
  const int found = PcmSeekPage(frame);
  if (found < 0) {
    // A refused frame number has moved nothing, so the known position is kept.
    if (found != RESULT_EINVAL) {
      pcmOffset = -1;
    }
    return found;
  }
  if (readyState < 4 && MakeDecodeReady() != 0) {
    return RESULT_EFAULT;
  }
  // The packets before the one that holds the frame are only tracked, not decoded; the last long
  // block's worth before the frame is decoded so that its overlap is whole.
  const long longest = vorbis_info_blocksize(&state->vorbisInfo, 1);
  long lastBlock = 0;
  for (;;) {
    ogg_packet packet;
    const int got = ogg_stream_packetpeek(&state->vorbisStream, &packet);
    if (got < 0) {
      break;
    }
    if (got == 0) {
      ogg_page page;
      bool audio = false;
      while (!audio && GetNextPage(&page, -1) >= 0) {
        audio = FilePage(&page);
      }
      if (!audio) {
        break;
      }
      continue;
    }
    const long thisBlock = vorbis_packet_blocksize(&state->vorbisInfo, &packet);
    if (thisBlock < 0) {
      ogg_stream_packetout(&state->vorbisStream, nullptr);
      continue;
    }
    if (lastBlock != 0) {
      pcmOffset += (lastBlock + thisBlock) >> 2;
    }
    // With blocks of 2048 and frame 10000, tracking stops once pcmOffset reaches 8976.
    if (pcmOffset + ((longest + thisBlock) >> 2) >= frame) {
      break;
    }
    ogg_stream_packetout(&state->vorbisStream, nullptr);
    // The peeked packet stays readable after it is taken out, until another page goes into the
    // stream.
    vorbis_synthesis_trackonly(&state->vorbisBlock, &packet);
    vorbis_synthesis_blockin(&state->vorbisDsp, &state->vorbisBlock);
    if (packet.granulepos >= 0) {
      const int64_t at = packet.granulepos - pcmStart;
      pcmOffset = at > 0 ? at : 0;
    }
    lastBlock = thisBlock;
  }
  // Decoded and dropped up to the frame.
  while (pcmOffset < frame) {
    const int64_t wanted = frame - pcmOffset;
    const int available = vorbis_synthesis_pcmout(&state->vorbisDsp, nullptr);
    const int n = available < wanted ? available : static_cast<int>(wanted);
    vorbis_synthesis_read(&state->vorbisDsp, n);
    pcmOffset += n;
    // At a failure or the end the position jumps to pcmLength, which PcmSeekPage has checked is
    // not below frame, so the loop ends.
    if (n < wanted && FetchAndProcessPacket() <= 0) {
      pcmOffset = pcmLength;
    }
  }
  // The video decodes what is buffered at the new place up to the audio, as before every audio
  // decode, reading up to its first page there.
  if (theoraHeaders) {
    ogg_packet packet;
    ogg_page page;
    while (ogg_stream_packetpeek(&state->theoraStream, &packet) == 0) {
      bool video = false;
      while (!video) {
        if (GetNextPage(&page, -1) < 0) {
          return 0;
        }
        video = !FilePage(&page) && ogg_page_serialno(&page) == state->theoraStream.serialno;
      }
    }
    DecodeVideoUntil(static_cast<double>(frame) / state->vorbisInfo.rate - VIDEO_LAG_SECONDS);
  }
  return 0;
}

// Uses only packets already filed and reads no page, so it leaves the file position alone and
// stops early when the stream runs dry.
void kyTheoraFile::DecodeVideoUntil(double seconds) {
  while (LastFrameTime() < seconds && DecodeVideoPacket() != PACKET_NONE) {
  }
}

int kyTheoraFile::DecodeVideoPacket() {
  if (!theoraHeaders || !state->theoraDec) {
    return PACKET_NONE;
  }
  ogg_packet packet;
  const int got = ogg_stream_packetout(&state->theoraStream, &packet);
  if (got == 0) {
    return PACKET_NONE;
  }
  if (got < 0) {
    // A gap counts as decoded, so that callers go on to the packet behind it.
    return PACKET_DECODED;
  }
  if (th_packet_isheader(&packet)) {
    return PACKET_HEADER;
  }
  ogg_int64_t granule = -1;
  if (th_decode_packetin(state->theoraDec, &packet, &granule) >= 0) {
    videoGranule = granule;
  }
  return PACKET_DECODED;
}

// th_granule_time gives the time at which a frame ends: at 25 pictures a second the first ends at
// 0.04.
double kyTheoraFile::LastFrameTime() const {
  return videoGranule < 0 || !state->theoraDec ? -1.0 : th_granule_time(state->theoraDec, videoGranule);
}

// Positions count 44100 to the second whatever the file's rate, so 88200 is 2 seconds.
void kyTheoraFile::SkipVideoTo(int position) { DecodeVideoUntil(position / 44100.0 - VIDEO_LAG_SECONDS); }

// Decodes at most one new picture per call, so a lagging video catches up over several calls; a
// picture that still covers the time is copied again. The frame is empty when nothing has been
// decoded yet or the file ends during the search. Its planes belong to this object and a later
// call overwrites them.
videoFrame_t kyTheoraFile::GetVideoFrame(int position) {
  if (!theoraHeaders || !state->theoraDec) {
    return videoFrame_t{};
  }
  const double target = position / 44100.0;
  bool pageRead = false;
  while (target > LastFrameTime()) {
    const int64_t before = videoGranule;
    const int decoded = DecodeVideoPacket();
    if (decoded == PACKET_DECODED) {
      if (videoGranule != before && LastFrameTime() >= 0) {
        break;
      }
      continue;
    }
    if (decoded == PACKET_HEADER) {
      // Headers met again after a restart at byte 0 are not the frames this call waits for.
      pageRead = false;
      continue;
    }
    // A page was read and still gave no whole packet, so the previous picture is shown again.
    if (pageRead) {
      break;
    }
    ogg_page page;
    for (bool video = false; !video;) {
      if (GetNextPage(&page, -1) < 0) {
        return videoFrame_t{};
      }
      video = !FilePage(&page) && ogg_page_serialno(&page) == state->theoraStream.serialno;
    }
    pageRead = true;
  }
  if (videoGranule < 0) {
    return videoFrame_t{};
  }
  CopyVideoFrame();
  return videoFrame_t{width, height, planeY, planeU, planeV};
}

// Copies the visible picture out of the decoder's planes, through their own strides and sizes.
void kyTheoraFile::CopyVideoFrame() {
  th_ycbcr_buffer buffer;
  if (th_decode_ycbcr_out(state->theoraDec, buffer) != 0) {
    return;
  }
  const th_info& info = state->theoraInfo;
  const struct {
    uint8_t* to;
    int w, h, x, y;
  } planes[3] = {
      {planeY, width, height, static_cast<int>(info.pic_x), static_cast<int>(info.pic_y)},
      {planeU, width / 2, height / 2, static_cast<int>(info.pic_x / 2), static_cast<int>(info.pic_y / 2)},
      {planeV, width / 2, height / 2, static_cast<int>(info.pic_x / 2), static_cast<int>(info.pic_y / 2)},
  };
  for (int p = 0; p < 3; p++) {
    const th_img_plane& from = buffer[p];
    // Cut to what the decoder's plane holds: with y 8, h 236 and a plane of 240 rows, 232 are
    // copied. A negative count skips the loop.
    const int rows = planes[p].y + planes[p].h <= from.height ? planes[p].h : from.height - planes[p].y;
    const int columns = planes[p].x + planes[p].w <= from.width ? planes[p].w : from.width - planes[p].x;
    for (int row = 0; row < rows && columns > 0; row++) {
      std::memcpy(planes[p].to + static_cast<size_t>(row) * planes[p].w,
                  from.data + static_cast<ptrdiff_t>(planes[p].y + row) * from.stride + planes[p].x,
                  static_cast<size_t>(columns));
    }
  }
}

// May run on a fresh or already cleared reader, where the zeroed flags and pointers skip the
// library calls. Decoders go before the setup and info records they use, and the header counters
// are reset last because they tell which streams own memory.
void kyTheoraFile::Clear() {
  offset = 0;
  end = 0;
  if (state->theoraDec) {
    th_decode_free(state->theoraDec);
  }
  if (state->theoraSetup) {
    th_setup_free(state->theoraSetup);
  }
  if (theoraHeaders) {
    ogg_stream_clear(&state->theoraStream);
  }
  if (state->synthesis) {
    vorbis_block_clear(&state->vorbisBlock);
    vorbis_dsp_clear(&state->vorbisDsp);
  }
  if (vorbisHeaders) {
    ogg_stream_clear(&state->vorbisStream);
  }
  if (state->open) {
    th_comment_clear(&state->theoraComment);
    th_info_clear(&state->theoraInfo);
    vorbis_comment_clear(&state->vorbisComment);
    vorbis_info_clear(&state->vorbisInfo);
    ogg_sync_clear(&state->sync);
  }
  std::memset(state, 0, sizeof(*state));
  theoraHeaders = 0;
  vorbisHeaders = 0;
  videoGranule = -1;
  pcmStart = pcmLength = 0;
  pcmOffset = -1;
  readyState = 0;
  Mem_Free(planeY);
  Mem_Free(planeU);
  Mem_Free(planeV);
  planeY = planeU = planeV = nullptr;
  width = height = 0;
}

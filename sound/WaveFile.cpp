// Wave files are read by walking their RIFF chunks; Ogg Vorbis files are decoded at load time or
// handed over compressed for decoding while they play.
#include "sound/WaveFile.h"

#include <vorbis/vorbisfile.h>

#include <climits>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "sound/DecoderLock.h"
#include "sound/SoundCVars.h"
#include "sound/TheoraFile.h"

namespace {

// Assembles the value byte by byte, so the result doesn't depend on the host's byte order or on
// the alignment of p. The casts come before the shifts because a top byte of 0x80 or more shifted
// left by 24 would not fit a signed int. The bytes 44 AC 00 00 give 44100.
uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr int RIFF_HEADER_BYTES = 12;
constexpr int CHUNK_HEADER_BYTES = 8;
constexpr int FMT_BYTES = 16;

}  // namespace

kyWaveFile::~kyWaveFile() {
  Close();
  format = {};
}

int kyWaveFile::Open(const char* name, int requestedFormat, waveformatex_t* out) {
  if (!name) {
    return -1;
  }
  // While com_makingBuild is set, a request for OGG falls through to the wave path below, which
  // opens the name with its extension unchanged.
  const bool ogg = requestedFormat == SOUND_FORMAT_OGG && !cvarSystem->GetCVarBool("com_makingBuild");
  if (ogg || requestedFormat == SOUND_FORMAT_THEORA) {
    kyStr path = name;
    path.SetFileExtension(ogg ? ".ogg" : ".theora");
    if ((ogg ? OpenOGG(path.c_str()) : OpenTheora(path.c_str())) != 0) {
      return -1;
    }
    if (out) {
      *out = format;
    }
    return 0;
  }

  format = {};
  numSamples = 0;
  file = fileSystem->OpenFileReadDefault(name);
  if (!file) {
    return -1;
  }
  if (file->Length() < 1 || ReadMMIO() != 0) {
    Close();
    return -1;
  }
  timestamp = file->Timestamp();
  memSize = static_cast<int>(dataSize);
  // Counts 16-bit samples over all channels, not frames: 1000 bytes of stereo data are 500
  // samples, or 250 frames.
  numSamples = static_cast<int>(dataSize / 2);
  if (out) {
    *out = format;
  }
  return 0;
}

// Walks the chunks by their sizes (each padded to an even size) for "fmt " and "data", so that a
// chunk before the format and a "data" inside a metadata chunk are both stepped over. The data size
// is clamped to the bytes the file holds, in whole sample frames.
int kyWaveFile::ReadMMIO() {
  format = {};
  uint8_t header[RIFF_HEADER_BYTES];
  if (file->Read(header, RIFF_HEADER_BYTES) != RIFF_HEADER_BYTES || std::memcmp(header, "RIFF", 4) != 0 ||
      std::memcmp(header + 8, "WAVE", 4) != 0) {
    return -1;
  }
  const int64_t fileLength = file->Length();
  int64_t position = RIFF_HEADER_BYTES;
  bool haveFormat = false;
  bool haveData = false;
  int64_t dataStart = 0;
  uint32_t statedSize = 0;
  // Ends as soon as both chunks are found, in either order. Running out of file first is a
  // failure.
  while (!(haveFormat && haveData)) {
    uint8_t chunk[CHUNK_HEADER_BYTES];
    // Seeks for every header, since reading a format body leaves the file somewhere other than the
    // next chunk.
    if (position + CHUNK_HEADER_BYTES > fileLength || file->Seek(static_cast<long>(position), FS_SEEK_SET) != 0 ||
        file->Read(chunk, CHUNK_HEADER_BYTES) != CHUNK_HEADER_BYTES) {
      return -1;
    }
    const uint32_t size = ReadLE32(chunk + 4);
    const int64_t body = position + CHUNK_HEADER_BYTES;
    if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[FMT_BYTES];
      // A format chunk longer than 16 bytes is accepted. Its extra bytes are not read, and the
      // step to the next chunk passes over them.
      if (size < FMT_BYTES || file->Read(fmt, FMT_BYTES) != FMT_BYTES) {
        return -1;
      }
      format.formatTag = ReadLE16(fmt);
      format.channels = ReadLE16(fmt + 2);
      format.samplesPerSec = ReadLE32(fmt + 4);
      format.avgBytesPerSec = ReadLE32(fmt + 8);
      format.blockAlign = ReadLE16(fmt + 12);
      format.bitsPerSample = ReadLE16(fmt + 14);
      format.extraSize = 0;
      if (format.formatTag != SOUND_FORMAT_WAV) {
        return -1;
      }
      haveFormat = true;
    } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
      haveData = true;
      // Only the place and stated size are noted here. The clamping needs the channel count, and
      // the format may come after the data.
      dataStart = body;
      statedSize = size;
    }
    // Rounds the size up to even: 5 becomes 6, while 4 stays 4. Widening to 64 bits first keeps a
    // size of 0xFFFFFFFF from wrapping to 0.
    position = body + ((static_cast<int64_t>(size) + 1) & ~int64_t(1));
  }
  // Two bytes per 16-bit sample and channel. The fallback of 2 keeps the remainder below from
  // dividing by zero when the header states no channels.
  const int64_t frameBytes = format.channels > 0 ? 2 * static_cast<int64_t>(format.channels) : 2;
  int64_t held = fileLength - dataStart;
  if (held > statedSize) {
    held = statedSize;
  }
  // Drops a trailing partial frame: with stereo's 4-byte frames, 1003 held bytes become 1000.
  dataSize = static_cast<uint32_t>(held - held % frameBytes);
  dataOffset = static_cast<int>(dataStart);
  // Leaves the file at the first data byte, so that the first Read delivers samples.
  return file->Seek(dataOffset, FS_SEEK_SET) == 0 ? 0 : -1;
}

// openedPath tells the caller which of the two names was opened, so that the same file can be
// opened again later.
kyFile* kyWaveFile::OpenGeneratedOrNamed(const char* name, kyStr& openedPath) {
  openedPath = kyStr::FormatTemp("generated/ogg/%s", name);
  kyFile* opened = fileSystem->OpenFileReadDefault(openedPath.c_str());
  if (!opened) {
    openedPath = name;
    opened = fileSystem->OpenFileReadDefault(name);
  }
  return opened;
}

int kyWaveFile::ReopenCompressed(const kyStr& path) {
  file = fileSystem->OpenFileReadDefault(path.c_str());
  if (!file) {
    return -1;
  }
  memSize = file->Length();
  return 0;
}

int kyWaveFile::OpenOGG(const char* name) {
  kyStr path;
  file = OpenGeneratedOrNamed(name, path);
  if (!file) {
    return -1;
  }
  zuScopedLock lock(Sound_DecoderLock());
  OggVorbis_File* state = new OggVorbis_File;
  const bool opened = ov_open_callbacks(file, state, nullptr, 0, Sound_OggCallbacks()) >= 0;
  const vorbis_info* info = opened ? ov_info(state, -1) : nullptr;
  // Without stream info the channel count stays 0. The test for usable then stops at its first
  // condition, before it divides by the count.
  const int channels = info ? info->channels : 0;
  const long rate = info ? info->rate : 0;
  const ogg_int64_t frames = opened ? ov_pcm_total(state, -1) : -1;
  // A header's counts are outside data: the samples over all channels, and twice that in bytes,
  // must fit the sample's int sizes.
  const bool usable = channels >= 1 && frames >= 0 && frames <= (INT_MAX / 2) / channels;
  // The decoder state is kept only for decoding at load time. With real-time decoding it has
  // served its purpose once the format and length are known.
  if (!usable || s_realTimeDecoding.GetBool()) {
    if (opened) {
      ov_clear(state);
    }
    delete state;
    state = nullptr;
  }
  if (!usable) {
    fileSystem->CloseFile(file);
    file = nullptr;
    return -1;
  }
  timestamp = file->Timestamp();
  format = {};
  format.samplesPerSec = static_cast<uint32_t>(rate);
  format.channels = static_cast<uint16_t>(channels);
  format.bitsPerSample = 16;
  // The limit above makes this fit: stereo allows at most 536870911 frames, giving 1073741822
  // samples and 2147483644 decoded bytes.
  numSamples = static_cast<int>(frames * channels);

  // Reading the headers moved the file position, so the compressed file is closed and opened
  // afresh to be delivered from its first byte.
  if (!state) {
    fileSystem->CloseFile(file);
    file = nullptr;
    format.formatTag = SOUND_FORMAT_OGG;
    if (ReopenCompressed(path) != 0) {
      return -1;
    }
  } else {
    ogg = state;
    format.formatTag = SOUND_FORMAT_WAV;
    memSize = numSamples * 2;
  }
  isOgg = true;
  return 0;
}

int kyWaveFile::OpenTheora(const char* name) {
  kyStr path;
  file = OpenGeneratedOrNamed(name, path);
  if (!file) {
    return -1;
  }
  zuScopedLock lock(Sound_DecoderLock());
  kyTheoraFile movie;
  const int64_t frames = movie.Open(file) ? movie.GetPcmLength() : -1;
  const int channels = movie.GetChannels();
  // The sample count over all channels, and twice that in bytes, must fit the sample's int sizes.
  if (frames < 0 || (channels > 0 && frames > (INT_MAX / 2) / channels)) {
    // The movie reader is cleared before the file it reads through is closed, here and on the
    // successful path below.
    movie.Clear();
    fileSystem->CloseFile(file);
    file = nullptr;
    return -1;
  }
  timestamp = file->Timestamp();
  format = {};
  format.samplesPerSec = static_cast<uint32_t>(movie.GetRate());
  format.channels = static_cast<uint16_t>(channels);
  format.bitsPerSample = 16;
  numSamples = static_cast<int>(frames * channels);
  movie.Clear();
  fileSystem->CloseFile(file);
  file = nullptr;
  // Without real-time decoding a movie delivers nothing: its sound is not decoded at load time.
  memSize = 0;
  // When this is off, Open still succeeds and reports the format and sample count, but no file is
  // left open and Read returns -1.
  if (s_realTimeDecoding.GetBool()) {
    format.formatTag = SOUND_FORMAT_THEORA;
    if (ReopenCompressed(path) != 0) {
      return -1;
    }
  }
  isTheora = true;
  return 0;
}

int kyWaveFile::Read(void* buffer, int length, int* bytesRead) {
  int count = -1;
  // The decoder is tested first because file is also set while it exists. Reading the file
  // directly would return compressed bytes and move the position the decoder relies on.
  if (ogg) {
    count = ReadOGG(static_cast<uint8_t*>(buffer), length);
  } else if (file && buffer) {
    count = file->Read(buffer, length);
  }
  if (bytesRead) {
    *bytesRead = count;
  }
  return count;
}

int kyWaveFile::ReadOGG(uint8_t* buffer, int length) {
  zuScopedLock lock(Sound_DecoderLock());
  int total = 0;
  while (total < length) {
    const int piece = length - total < 4096 ? length - total : 4096;
    int section = 0;
    // Asks for little-endian, 16-bit, signed samples. One call may return less than requested,
    // hence the loop until the buffer is full or the stream ends.
    const long got = ov_read(ogg, reinterpret_cast<char*>(buffer + total), piece, 0, 2, 1, &section);
    if (got < 0) {
      // An error discards the count of bytes decoded by earlier passes, although they are already
      // in the buffer.
      return -1;
    }
    if (got == 0) {
      break;
    }
    total += static_cast<int>(got);
  }
  return total;
}

int kyWaveFile::CloseOGG() {
  if (!ogg) {
    return -1;
  }
  {
    // The decoder is released under the lock and before the file is closed, because it reads
    // through that file.
    zuScopedLock lock(Sound_DecoderLock());
    ov_clear(ogg);
    delete ogg;
  }
  fileSystem->CloseFile(file);
  file = nullptr;
  ogg = nullptr;
  return 0;
}

int kyWaveFile::Seek(int offset) {
  if (ogg) {
    kyLib::common->FatalError("kyWaveFile::Seek: cannot seek on an OGG file\n");
  }
  if (!file) {
    return -1;
  }
  // Offsets count from the start of the sample data: with dataOffset 44, offset 100 is byte 144 of
  // the file. Nothing is moved when the file is already there.
  if (file->Tell() != dataOffset + offset) {
    file->Seek(dataOffset + offset, FS_SEEK_SET);
  }
  return 0;
}

// Format, sizes, timestamp and the type flags outlast the close, so their getters still answer
// afterwards. Calling it again with nothing open returns 0.
int kyWaveFile::Close() {
  if (ogg) {
    return CloseOGG();
  }
  if (file) {
    fileSystem->CloseFile(file);
    file = nullptr;
  }
  return 0;
}

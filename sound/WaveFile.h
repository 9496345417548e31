// Opens a sound file in the form a sample asks for (a RIFF wave file of 16-bit PCM, an Ogg Vorbis
// file or an Ogg Theora movie), reports its format and sizes and delivers its bytes.
#pragma once

#include <cstdint>

#include "sound/SoundCache.h"

class kyFile;
class kyTheoraFile;
struct OggVorbis_File;

class kyWaveFile {
public:
  kyWaveFile() = default;
  ~kyWaveFile();
  kyWaveFile(const kyWaveFile&) = delete;
  kyWaveFile& operator=(const kyWaveFile&) = delete;

  // 0, or -1 with the file closed. requestedFormat is the sample's (1 wave, 2 ADPCM, 3 OGG, 4 THEORA);
  // format (may be null) receives the format of what Read delivers.
  int Open(const char* name, int requestedFormat, waveformatex_t* format);
  // Reads up to length bytes of what the file delivers: PCM of a wave file or of an Ogg file decoded
  // at load time, else the compressed file. The bytes read, or -1; bytesRead (may be null) gets them too.
  int Read(void* buffer, int length, int* bytesRead);
  // Moves to a byte offset of a wave file's data; -1 without a file.
  int Seek(int offset);
  int Close();

  const waveformatex_t& GetFormat() const { return format; }
  int GetNumSamples() const { return numSamples; }  // 16-bit samples over all channels, after decoding
  int GetMemorySize() const { return memSize; }      // the bytes Read delivers
  int GetDataOffset() const { return dataOffset; }
  unsigned int GetTimestamp() const { return timestamp; }
  bool IsOgg() const { return isOgg; }
  bool IsTheora() const { return isTheora; }

private:
  int ReadMMIO();
  int OpenOGG(const char* name);
  int OpenTheora(const char* name);
  int ReadOGG(uint8_t* buffer, int length);
  int CloseOGG();
  // The "generated/ogg/" copy of the name, else the name; null when neither exists.
  kyFile* OpenGeneratedOrNamed(const char* name, kyStr& openedPath);
  // The bytes of the file, for handing a compressed file over as it stands.
  int ReopenCompressed(const kyStr& path);

  waveformatex_t format = {};
  kyFile* file = nullptr;
  uint32_t dataSize = 0;
  int numSamples = 0;
  int memSize = 0;
  int dataOffset = 0;
  unsigned int timestamp = 0;
  OggVorbis_File* ogg = nullptr;
  bool isOgg = false;
  bool isTheora = false;
};

// The one lock of the sound decoders: every decode, and every opening, reading and closing of an
// Ogg Vorbis or Theora stream, runs under it, because the streams share the decoder memory, which
// has no lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vorbis/vorbisfile.h>

#include "corelib/sys/SysLock.h"

zuSysMutex& Sound_DecoderLock();

// The Vorbis file library's reads of engine files (kyFile, passed as the data source). The file's
// owner closes it, so the close callback does nothing.
size_t fs_readOGG(void* dest, size_t size, size_t count, void* file);
int fs_seekOGG(void* file, int64_t offset, int whence);
int fs_closeOGG(void* file);
long fs_tellOGG(void* file);
// The four above as the library takes them.
ov_callbacks Sound_OggCallbacks();

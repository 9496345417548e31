// Streaming samples keep their bytes in the sound cache's data memory.
#include "sound/StreamingAudioSample.h"

#include "corelib/simd/SIMD.h"
#include "sound/SoundCache.h"

// Load and MakeDefault purge first, so an object owns at most one block from the allocator, and a
// failed allocation leaves it empty with size 0. GetData hands out pointers into that block, which
// hold only until the next Purge, Load or MakeDefault.
kyStreamingAudioSample::~kyStreamingAudioSample() { Purge(); }

void kyStreamingAudioSample::Load(kySoundSample*, const int16_t* samples, int bytes) {
  Purge();
  if (!samples || bytes <= 0) {
    return;
  }
  data = SoundCache_DataAllocator().Alloc(bytes);
  if (!data) {
    return;
  }
  size = bytes;
  kySIMD::activeProcessor->Memcpy(data, samples, bytes);
}

void kyStreamingAudioSample::Purge() {
  if (data) {
    SoundCache_DataAllocator().Free(data);
  }
  data = nullptr;
  size = 0;
}

void kyStreamingAudioSample::MakeDefault(kySoundSample* sample) {
  Purge();
  const int bytes = sample && sample->objectMemSize > 16384 ? sample->objectMemSize : 16384;
  data = SoundCache_DataAllocator().Alloc(bytes);
  if (!data) {
    return;
  }
  int16_t* values = reinterpret_cast<int16_t*>(data);
  for (int i = 0; i < bytes / 2; i++) {
    values[i] = i < 8192 ? 16384 : 0;
  }
}

bool kyStreamingAudioSample::GetData(int offset, const uint8_t** pointer, int* length) const {
  offset &= ~1;
  // An offset equal to the size passes and gives length 0. With 100 bytes stored, offset 5 becomes
  // 4 and leaves 96.
  if (!data || size == 0 || offset < 0 || offset > size) {
    return false;
  }
  *pointer = data + offset;
  const int left = size - offset;
  *length = left < MAX_READ_BYTES ? left : MAX_READ_BYTES;
  return true;
}

// The renderer's helpers handed to code outside it (the particle effects reach them through one
// global pointer): frame memory, cleared aligned blocks and object deletion. No data of its own.
#pragma once

#include <cstddef>

class woOwnedObject;

class zuRenderSystemUtilities {
public:
  // 16-byte-aligned memory valid until the end of the frame (a fatal error past its capacity).
  virtual void* FrameAlloc(int bytes);
  // Rewinds the frame memory.
  virtual void ResetFrameData();
  // Destroys the object through its virtual destructor; null does nothing.
  virtual void DeleteObject(woOwnedObject* object);
  // A 16-byte-aligned block of zero bytes; released with FreeAligned.
  virtual void* AllocClearedAligned(int bytes);
  virtual void FreeAligned(void* pointer);

protected:
  ~zuRenderSystemUtilities() = default;
};

extern zuRenderSystemUtilities* renderSystemUtilities;

// The plug-ins' wide-string allocator of 16-bit characters, for fixtures that stand where the editor
// host stands: one for the whole process, as a host keeps its own while its plug-ins live.
#pragma once

#include "corelib/text/WStrAllocator.h"

inline kyToolWStrAllocator* TestToolWideTextAllocator() {
  static kyToolWStrAllocator* const allocator = [] {
    kyToolWStrAllocator* a = new kyToolWStrAllocator;
    a->Init();
    return a;
  }();
  return allocator;
}

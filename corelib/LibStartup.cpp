// The top of the library frame: the ordered start-up and shutdown of the library's parts. It sits
// above every part it starts; nothing in the library calls it.
#include "corelib/Lib.h"

#include "corelib/data/Dict.h"
#include "corelib/host/Sys.h"
#include "corelib/math/Math.h"
#include "corelib/math/Random.h"
#include "corelib/memory/Heap.h"
#include "corelib/memory/ListNodePool.h"
#include "corelib/memory/PoolAllocator.h"
#include "corelib/simd/SIMD.h"
#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"

// Later steps use earlier ones; a module that adopted its host's allocators and dictionary pools
// before this creates none of them here.
void kyLib::Init() {
  Swap_Init();
  Mem_Init();
  kyStr::InitStringAllocator();
  kyWStr::InitStringAllocator();
  kySIMD::Init();
  kyMath::Init();
  kyDict::Init();
  kyRandom::shared.SetSeed(sys ? sys->Milliseconds() : 0);
}

// The dictionary pools are not freed here: the host frees them (kyDict::Shutdown) just before.
void kyLib::ShutDown() {
  kyStr::ShutdownStringAllocator();
  kyWStr::ShutdownStringAllocator();
  kySIMD::Shutdown();
  zuDynamicBlockManagerBase::ShutdownAll();
  listNodePool.Shutdown();
  Mem_DeleteHeap();
}

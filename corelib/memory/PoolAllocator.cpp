// The pools behind the registered block managers, and the registry of the managers.
#include "corelib/memory/PoolAllocator.h"

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"

// Hands out fixed-size records from blocks of slots and keeps the registry of the managers that
// own such pools. Each slot has a link in front of its record, so a record's address leads back to
// its slot by one pointer's width. The pool does not store its record size or slots per block; the
// same pair has to come with each call, or the link at a block's end is looked for in the wrong
// place. Managers join and leave the registry one by one, and the bulk shutdown, compaction and
// report walk it.
const char* const zuPoolAllocator_DefaultIdentifier = "zuPoolAllocator";
const char* const zuPoolAllocator_kyToken = "kyToken";

namespace {

constexpr int LINK = static_cast<int>(sizeof(char*));

inline char*& Link(char* p) { return *reinterpret_cast<char**>(p); }

kyList<zuDynamicBlockManagerBase*>* registry = nullptr;

}  // namespace

// With 8-byte pointers and 24-byte records a slot is 32 bytes, and 64 slots make a block of 2048
// bytes plus 8 for the link to the next block. A new block is made when the free list is empty, so
// the pop below finds a slot.
void* zuPool::Alloc(int recordSize, int perBlock) {
  int slotSize = recordSize + LINK;
  if (!freeList) {
    char* block = new char[static_cast<size_t>(perBlock) * slotSize + LINK];
    Link(block + static_cast<size_t>(perBlock) * slotSize) = blocks;
    blocks = block;
    for (int i = 0; i < perBlock; i++) {
      char* slot = block + static_cast<size_t>(i) * slotSize;
      Link(slot) = freeList;
      freeList = slot;
    }
    total += perBlock;
  }
  char* slot = freeList;
  freeList = Link(slot);
  Link(slot) = nullptr;
  inUse++;
  return slot + LINK;
}

// The address must come from Alloc of the same pool: the slot is found by stepping back over its
// link, and nothing checks that it belongs here. The freed slot goes to the front and is the next
// one handed out.
void zuPool::Free(void* memory) {
  if (!memory) {
    return;
  }
  char* slot = static_cast<char*>(memory) - LINK;
  Link(slot) = freeList;
  freeList = slot;
  inUse--;
  releaseCount++;
}

size_t zuPool::Compact(int recordSize, int perBlock) {
  int slotSize = recordSize + LINK;
  size_t blockBytes = static_cast<size_t>(perBlock) * slotSize;
  int blockCount = 0;
  for (char* b = blocks; b; b = Link(b + blockBytes)) {
    blockCount++;
  }
  if (blockCount == 0) {
    return 0;
  }
  // one entry per pool block that can be given back
  char* local[64];
  char** freeBlocks = blockCount <= 64 ? local : static_cast<char**>(Mem_AllocAligned(blockCount * LINK, 16));
  int numFree = 0;
  // A block can go when each of its slots is found on the free list. The search walks that list
  // for each slot, so the cost grows with slots times free records.
  for (char* b = blocks; b; b = Link(b + blockBytes)) {
    bool allFree = true;
    for (int i = 0; i < perBlock && allFree; i++) {
      char* slot = b + static_cast<size_t>(i) * slotSize;
      bool found = false;
      for (char* f = freeList; f; f = Link(f)) {
        if (f == slot) {
          found = true;
          break;
        }
      }
      allFree = found;
    }
    if (!allFree) {
      continue;
    }
    // unlink every slot of the block from the free list
    char** prev = &freeList;
    // The slots have to leave the free list before their block is deleted, or a later Alloc would
    // return freed memory.
    while (*prev) {
      char* s = *prev;
      if (s >= b && s < b + blockBytes) {
        *prev = Link(s);
      } else {
        prev = &Link(s);
      }
    }
    freeBlocks[numFree++] = b;
  }
  for (int i = 0; i < numFree; i++) {
    char** prev = &blocks;
    // The predecessor is searched afresh for each block, since earlier rounds have changed the
    // chain. The link is read out of the block's own last bytes, so this comes before the delete.
    while (*prev && *prev != freeBlocks[i]) {
      prev = &Link(*prev + blockBytes);
    }
    if (*prev) {
      *prev = Link(freeBlocks[i] + blockBytes);
    }
    delete[] freeBlocks[i];
  }
  if (freeBlocks != local) {
    Mem_FreeAligned(freeBlocks);
  }
  // Clamped at 0, because the counter is unsigned and would wrap.
  releaseCount = releaseCount > static_cast<uint32_t>(numFree) ? releaseCount - numFree : 0;
  total -= numFree * perBlock;
  return static_cast<size_t>(numFree) * perBlock * recordSize;
}

void zuPool::Clear(int recordSize, int perBlock) {
  size_t blockBytes = static_cast<size_t>(perBlock) * (recordSize + LINK);
  char* b = blocks;
  while (b) {
    // The link lies inside the block, so it is read before the block is deleted.
    char* nextBlock = Link(b + blockBytes);
    delete[] b;
    b = nextBlock;
  }
  blocks = nullptr;
  freeList = nullptr;
  total = 0;
  inUse = 0;
}

kyList<zuDynamicBlockManagerBase*>& zuDynamicBlockManagerBase::GetManagers() {
  if (!registry) {
    registry = new kyList<zuDynamicBlockManagerBase*>(16);
  }
  return *registry;
}

bool zuDynamicBlockManagerBase::ShutdownIsFinal() {
#ifdef KY_TOOL_BUILD
  return true;
#else
  return false;
#endif
}

void zuDynamicBlockManagerBase::Register() { GetManagers().Append(this); }

void zuDynamicBlockManagerBase::Unregister() {
  if (!registry) {
    return;
  }
  kyList<zuDynamicBlockManagerBase*>& list = *registry;
  // A manager absent from the list is left alone, so a second call changes nothing.
  int index = list.FindIndex(this);
  if (index >= 0) {
    list.RemoveIndex(index);
  }
}

// The list itself goes too: a module that carries its own copy of the library and is unloaded
// after the shutdown would otherwise leave it behind.
void zuDynamicBlockManagerBase::ShutdownAll() {
  if (!registry) {
    return;
  }
  kyList<zuDynamicBlockManagerBase*>& list = *registry;
  // The front entry is taken each time, because Shutdown can shorten the list while this loop
  // runs; an advancing index would skip managers.
  while (list.Num() > 0) {
    zuDynamicBlockManagerBase* m = list[0];
    m->Shutdown();
    // a manager that failed to leave the list must not stall the loop
    if (list.Num() > 0 && list[0] == m) {
      list.RemoveIndex(0);
    }
  }
  delete registry;
  registry = nullptr;
}

void zuDynamicBlockManagerBase::CompactAll() {
  kyList<zuDynamicBlockManagerBase*>& list = GetManagers();
  for (int i = 0; i < list.Num(); i++) {
    list[i]->Compact();
  }
}

void zuDynamicBlockManagerBase::PrintPoolInfo(const char* name, const zuPool* pool, int recordSize) {
  int total = pool ? pool->total : 0;
  int inUse = pool ? pool->inUse : 0;
  kyLib::Printf("\n%s\n", name);
  kyLib::Printf("===================\n");
  kyLib::Printf("Base Block Memory %i bytes free, %i bytes total\n", (total - inUse) * recordSize, total * recordSize);
}

void zuDynamicBlockManagerBase::PrintUsage(const kyCmdArgs& args) {
  bool detailed = args.Argc() >= 2 && kyStr::CompareNoCase(args.Argv(1), "all") == 0;
  kyList<zuDynamicBlockManagerBase*>& list = GetManagers();
  size_t total = 0;
  size_t freeBytes = 0;
  for (int i = 0; i < list.Num(); i++) {
    if (detailed) {
      list[i]->PrintInfo();
    }
    list[i]->AccumulateMemory(total, freeBytes);
  }
  kyLib::common->Printf("\n%i allocators with a total of %i bytes (%i bytes free)\n", list.Num(), static_cast<int>(total),
                        static_cast<int>(freeBytes));
}

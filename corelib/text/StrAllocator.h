// kyStrAllocator: the shared allocator of every kyStr's heap text in a module, a locked
// variable-size block allocator of characters. Modules hand it to each other so strings may be
// freed by either side.
#pragma once

#include "corelib/memory/DynamicBlockAlloc.h"

constexpr int STR_ALLOC_BASE_BLOCK_SIZE = 1 << 18;
constexpr int STR_ALLOC_MIN_BLOCK_SIZE = 128;

class kyStrAllocator : public kyDynamicBlockAlloc<char, STR_ALLOC_BASE_BLOCK_SIZE, STR_ALLOC_MIN_BLOCK_SIZE> {};

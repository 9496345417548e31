// The library's global pool of two-word singly linked list nodes; the library shutdown empties it.
#pragma once

#include "corelib/memory/BlockAlloc.h"

struct kyListNode {
  void* data;
  kyListNode* next;
};
static_assert(sizeof(kyListNode) == 2 * sizeof(void*), "a list node is two words");

using kyListNodePool = kyBlockAlloc<kyListNode, 64>;

// Shared by every user of the library; one thread at a time, it takes no lock.
extern kyListNodePool listNodePool;

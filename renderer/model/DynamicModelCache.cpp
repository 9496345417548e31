// The dynamic model cache's list operations and its budget.
#include "renderer/model/DynamicModelCache.h"

#include "corelib/host/CVar.h"

// Keeps a doubly linked list in order of use, newest at the head, with a running byte total.
// Insert and Touch put a node at the head, Remove takes one out, and EvictOne drops the tail while
// the total is over this budget. Remove, Clear and EvictOne delete nodes, so a pointer kept from
// Insert is dead after them.
kyCVar r_dynamicModelCacheMegs("r_dynamicModelCacheMegs", "64", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                               "Number of megabytes to cache dynamic model instantiations in.");

void dynamicModelCache_t::Clear() {
  while (head) {
    dynamicModelCacheNode_t* next = head->next;
    delete head;
    head = next;
  }
  tail = nullptr;
  totalSize = 0;
}

dynamicModelCacheNode_t* dynamicModelCache_t::Insert(kyRenderModel* value, int32_t size) {
  dynamicModelCacheNode_t* node = new dynamicModelCacheNode_t{size, value, nullptr, nullptr};
  PushFront(node);
  totalSize += size;
  return node;
}

void dynamicModelCache_t::Touch(dynamicModelCacheNode_t* node, kyRenderModel* value, int32_t size) {
  // Only the difference counts: a node going from 100 to 250 bytes raises the total by 150.
  totalSize += size - node->size;
  node->size = size;
  node->value = value;
  if (node != head) {
    Unlink(node);
    PushFront(node);
  }
}

void dynamicModelCache_t::Remove(dynamicModelCacheNode_t* node) {
  Unlink(node);
  totalSize -= node->size;
  delete node;
}

void dynamicModelCache_t::PushFront(dynamicModelCacheNode_t* node) {
  node->prev = nullptr;
  node->next = head;
  if (head) {
    head->prev = node;
  } else {
    tail = node;
  }
  head = node;
}

kyRenderModel* dynamicModelCache_t::EvictOne() {
  // The shift turns megabytes into bytes, 64 into 67108864, and a total equal to the budget evicts
  // nothing.
  const uint64_t budget = static_cast<uint64_t>(static_cast<uint32_t>(r_dynamicModelCacheMegs.GetInteger())) << 20;
  if (!tail || static_cast<uint64_t>(static_cast<uint32_t>(totalSize)) <= budget) return nullptr;
  // Read first, because Remove deletes the node.
  kyRenderModel* value = tail->value;
  Remove(tail);
  return value;
}

void dynamicModelCache_t::Unlink(dynamicModelCacheNode_t* node) {
  if (node->prev) {
    node->prev->next = node->next;
  } else {
    head = node->next;
  }
  if (node->next) {
    node->next->prev = node->prev;
  } else {
    tail = node->prev;
  }
  node->next = node->prev = nullptr;
}

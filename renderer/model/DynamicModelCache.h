// A least-recently-used list of instantiated dynamic models, each with its byte size, held to a
// budget of r_dynamicModelCacheMegs megabytes. The cache never frees the models it hands out.
#pragma once

#include <cstdint>

class kyCVar;
class kyRenderModel;

extern kyCVar r_dynamicModelCacheMegs;

struct dynamicModelCacheNode_t {
  int32_t size;
  kyRenderModel* value;
  dynamicModelCacheNode_t* next;  // toward the least recently used end
  dynamicModelCacheNode_t* prev;  // toward the most recently used end
};

class dynamicModelCache_t {
public:
  dynamicModelCache_t() = default;
  ~dynamicModelCache_t() { Clear(); }
  dynamicModelCache_t(const dynamicModelCache_t&) = delete;
  dynamicModelCache_t& operator=(const dynamicModelCache_t&) = delete;

  // Deletes every node (not the values).
  void Clear();
  // A new node at the head.
  dynamicModelCacheNode_t* Insert(kyRenderModel* value, int32_t size);
  // Gives the node a new value and size and makes it the most recently used.
  void Touch(dynamicModelCacheNode_t* node, kyRenderModel* value, int32_t size);
  // Unlinks and deletes the node.
  void Remove(dynamicModelCacheNode_t* node);
  // Links a detached node at the head.
  void PushFront(dynamicModelCacheNode_t* node);
  // Over budget: removes the least recently used node and returns its value for the caller to
  // free; otherwise null.
  kyRenderModel* EvictOne();

  dynamicModelCacheNode_t* Head() const { return head; }
  dynamicModelCacheNode_t* Tail() const { return tail; }
  int32_t TotalSize() const { return totalSize; }

private:
  void Unlink(dynamicModelCacheNode_t* node);

  dynamicModelCacheNode_t* head = nullptr;
  dynamicModelCacheNode_t* tail = nullptr;
  int32_t totalSize = 0;
};

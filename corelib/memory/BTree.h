// A B+ tree keyed by size: the ordered index of free blocks in the variable-size block allocator.
#pragma once

#include <cstring>

#include "corelib/memory/BlockAlloc.h"

// Leaves hold objects and lie in ascending key order; an inner node's key is the largest key below it.
template <class objType, class keyType>
struct kyBTreeNode {
  keyType key;
  objType* object;  // leaves only; null in inner nodes
  kyBTreeNode* parent;
  kyBTreeNode* next;
  kyBTreeNode* prev;
  int numChildren;
  kyBTreeNode* firstChild;
  kyBTreeNode* lastChild;
};

// Inner nodes other than the root hold 2 to maxChildren children. Objects must not be null.
template <class objType, class keyType, int maxChildren = 4>
class kyBTree {
public:
  typedef kyBTreeNode<objType, keyType> node_t;

  kyBTree() = default;
  ~kyBTree() { Shutdown(); }
  kyBTree(const kyBTree&) = delete;
  kyBTree& operator=(const kyBTree&) = delete;

  // Takes the root node from the node pool.
  void Init() { root = AllocNode(); }
  // Returns every node to the node pool and frees the pool.
  void Shutdown() {
    nodeAllocator.Shutdown();
    root = nullptr;
    firstLeaf = lastLeaf = nullptr;
  }

  // Files object under key; among equal keys the new leaf goes left of the existing ones.
  node_t* Add(objType* object, keyType key);
  void Remove(node_t* leaf);
  // The leftmost leaf whose key is at least key, or null.
  node_t* FindSmallestLargerEqual(keyType key) const;
  // Gives leaf a new object and key in place when the leaf already stands where Remove and Add
  // would put it (after every smaller key, before every equal or larger one); otherwise changes
  // nothing and returns false. The leaf order, and so every search, is the same as after Remove and
  // Add; only the inner nodes' shape may differ.
  __attribute__((always_inline)) bool ReplaceInPlace(node_t* leaf, objType* object, keyType key);
  // Gives leaf a new object and key that the caller knows keep the leaf order as it is (say, a smaller
  // key for the first leaf or a larger one for the last).
  __attribute__((always_inline)) void Rekey(node_t* leaf, objType* object, keyType key) {
    leaf->key = key;
    leaf->object = object;
    for (node_t* node = leaf; node->parent && node->parent->lastChild == node; node = node->parent) {
      node->parent->key = key;
    }
  }

  node_t* GetRoot() const { return root; }
  // The leftmost leaf (the smallest key, the newest of equals) and the rightmost one, or null.
  node_t* GetFirstLeaf() const { return firstLeaf; }
  node_t* GetLastLeaf() const { return lastLeaf; }
  int GetNodeCount() const { return nodeAllocator.GetAllocCount(); }

private:
  node_t* AllocNode() {
    node_t* node = nodeAllocator.Alloc();
    std::memset(static_cast<void*>(node), 0, sizeof(*node));
    return node;
  }
  void FreeNode(node_t* node) { nodeAllocator.Free(node); }
  void SplitNode(node_t* node);
  node_t* MergeNodes(node_t* node1, node_t* node2);
  // The leaf after leaf in key order (sibling next, child firstChild) or before it (prev, lastChild), or null.
  static node_t* NeighbourLeaf(const node_t* leaf, node_t* node_t::*sibling, node_t* node_t::*child);

  node_t* root = nullptr;
  node_t* firstLeaf = nullptr;
  node_t* lastLeaf = nullptr;
  // Used under the owner's lock; the pool takes none of its own.
  kyBlockAlloc<node_t, 128> nodeAllocator;
};

template <class objType, class keyType, int maxChildren>
kyBTreeNode<objType, keyType>* kyBTree<objType, keyType, maxChildren>::Add(objType* object, keyType key) {
  if (!root) {
    Init();
  }
  node_t* leaf = AllocNode();
  leaf->key = key;
  leaf->object = object;
  // The new leaf goes left of equal keys: it is the first at an equal key, the last only past all.
  if (!firstLeaf || !(firstLeaf->key < key)) {
    firstLeaf = leaf;
  }
  if (!lastLeaf || lastLeaf->key < key) {
    lastLeaf = leaf;
  }

  if (root->numChildren >= maxChildren) {
    node_t* newRoot = AllocNode();
    newRoot->key = root->key;
    newRoot->firstChild = root;
    newRoot->lastChild = root;
    newRoot->numChildren = 1;
    root->parent = newRoot;
    SplitNode(root);
    root = newRoot;
  }

  if (!root->firstChild) {
    root->firstChild = root->lastChild = leaf;
    root->numChildren = 1;
    root->key = key;
    leaf->parent = root;
    return leaf;
  }

  node_t* node = root;
  for (;;) {
    if (key > node->key) {
      node->key = key;
    }
    node_t* child = node->firstChild;
    while (child->next && child->key < key) {
      child = child->next;
    }
    if (child->object) {
      if (child->key < key) {
        // child is then the last child
        leaf->prev = child;
        leaf->next = child->next;
        if (child->next) {
          child->next->prev = leaf;
        } else {
          node->lastChild = leaf;
        }
        child->next = leaf;
      } else {
        leaf->next = child;
        leaf->prev = child->prev;
        if (child->prev) {
          child->prev->next = leaf;
        } else {
          node->firstChild = leaf;
        }
        child->prev = leaf;
      }
      leaf->parent = node;
      node->numChildren++;
      return leaf;
    }
    if (child->numChildren >= maxChildren) {
      SplitNode(child);
      if (key <= child->prev->key) {
        child = child->prev;
      }
    }
    node = child;
  }
}

template <class objType, class keyType, int maxChildren>
void kyBTree<objType, keyType, maxChildren>::Remove(node_t* leaf) {
  if (leaf == firstLeaf) {
    firstLeaf = NeighbourLeaf(leaf, &node_t::next, &node_t::firstChild);
  }
  if (leaf == lastLeaf) {
    lastLeaf = NeighbourLeaf(leaf, &node_t::prev, &node_t::lastChild);
  }
  node_t* parent = leaf->parent;
  if (leaf->prev) {
    leaf->prev->next = leaf->next;
  } else {
    parent->firstChild = leaf->next;
  }
  if (leaf->next) {
    leaf->next->prev = leaf->prev;
  } else {
    parent->lastChild = leaf->prev;
  }
  parent->numChildren--;

  for (; parent != root && parent->numChildren <= 1; parent = parent->parent) {
    if (parent->next) {
      parent = MergeNodes(parent, parent->next);
    } else if (parent->prev) {
      parent = MergeNodes(parent->prev, parent);
    }
    if (parent->lastChild && parent->key > parent->lastChild->key) {
      parent->key = parent->lastChild->key;
    }
    if (parent->numChildren > maxChildren) {
      SplitNode(parent);
      break;
    }
  }
  for (; parent; parent = parent->parent) {
    if (parent->lastChild && parent->key > parent->lastChild->key) {
      parent->key = parent->lastChild->key;
    }
  }

  FreeNode(leaf);

  if (root->numChildren == 1 && !root->firstChild->object) {
    node_t* oldRoot = root;
    root->firstChild->parent = nullptr;
    root = root->firstChild;
    FreeNode(oldRoot);
  }
}

template <class objType, class keyType, int maxChildren>
kyBTreeNode<objType, keyType>* kyBTree<objType, keyType, maxChildren>::FindSmallestLargerEqual(keyType key) const {
  if (!firstLeaf || !(firstLeaf->key < key)) {
    return firstLeaf;
  }
  node_t* node = root->firstChild;
  while (node) {
    while (node->next && node->key < key) {
      node = node->next;
    }
    if (node->object) {
      return node->key >= key ? node : nullptr;
    }
    node = node->firstChild;
  }
  return nullptr;
}

template <class objType, class keyType, int maxChildren>
inline bool kyBTree<objType, keyType, maxChildren>::ReplaceInPlace(node_t* leaf, objType* object, keyType key) {
  if (key <= leaf->key) {
    // The leaf after is at least the old key, so only the one before can be out of order; an
    // inner node's key is the largest below it, so the nearest left subtree's key is that leaf's.
    const node_t* node = leaf == firstLeaf ? root : leaf;
    while (!node->prev && node->parent) {
      node = node->parent;
    }
    if (node->prev && !(node->prev->key < key)) {
      return false;
    }
  } else {
    const node_t* node = leaf == lastLeaf ? root : leaf;
    while (!node->next && node->parent) {
      node = node->parent;
    }
    if (node->next) {
      const node_t* after = node->next;
      while (!after->object) {
        after = after->firstChild;
      }
      if (after->key < key) {
        return false;
      }
    }
  }
  Rekey(leaf, object, key);
  return true;
}

template <class objType, class keyType, int maxChildren>
kyBTreeNode<objType, keyType>* kyBTree<objType, keyType, maxChildren>::NeighbourLeaf(const node_t* leaf, node_t* node_t::*sibling,
                                                                                  node_t* node_t::*child) {
  const node_t* node = leaf;
  while (!(node->*sibling) && node->parent) {
    node = node->parent;
  }
  node_t* beside = node->*sibling;
  while (beside && !beside->object) {
    beside = beside->*child;
  }
  return beside;
}

// The new node takes the first half of node's children and becomes node's previous sibling.
template <class objType, class keyType, int maxChildren>
void kyBTree<objType, keyType, maxChildren>::SplitNode(node_t* node) {
  node_t* newNode = AllocNode();
  newNode->parent = node->parent;

  int take = node->numChildren / 2;
  node_t* child = node->firstChild;
  node_t* last = nullptr;
  for (int i = 0; i < take; i++) {
    child->parent = newNode;
    last = child;
    child = child->next;
  }
  newNode->firstChild = node->firstChild;
  newNode->lastChild = last;
  newNode->numChildren = take;
  newNode->key = last->key;
  last->next = nullptr;
  child->prev = nullptr;
  node->firstChild = child;
  node->numChildren -= take;

  newNode->prev = node->prev;
  newNode->next = node;
  if (node->prev) {
    node->prev->next = newNode;
  } else {
    node->parent->firstChild = newNode;
  }
  node->prev = newNode;
  node->parent->numChildren++;
}

// Moves node1's children to the front of its next sibling node2, drops node1 and returns node2.
template <class objType, class keyType, int maxChildren>
kyBTreeNode<objType, keyType>* kyBTree<objType, keyType, maxChildren>::MergeNodes(node_t* node1, node_t* node2) {
  if (node1->firstChild) {
    for (node_t* child = node1->firstChild; child; child = child->next) {
      child->parent = node2;
    }
    node1->lastChild->next = node2->firstChild;
    if (node2->firstChild) {
      node2->firstChild->prev = node1->lastChild;
    } else {
      node2->lastChild = node1->lastChild;
    }
    node2->firstChild = node1->firstChild;
    node2->numChildren += node1->numChildren;
  }
  node_t* parent = node1->parent;
  if (node1->prev) {
    node1->prev->next = node2;
  } else {
    parent->firstChild = node2;
  }
  node2->prev = node1->prev;
  parent->numChildren--;
  FreeNode(node1);
  return node2;
}

// Consistency checks of the free tree and the block list, shared by the allocator tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "corelib/memory/BTree.h"
#include "corelib/memory/DynamicBlockAlloc.h"

// Walks a subtree: returns its largest key and the depth of its leaves, and records each fault found.
template <class obj, class key>
void CheckBTreeNode(const kyBTreeNode<obj, key>* node, bool isRoot, int depth, int& leafDepth, key& lastLeafKey,
                    bool& haveLeaf, int& leaves, std::string& faults) {
  // A node that holds an object is a leaf and ends the recursion. Everything below this branch
  // deals with inner nodes, including a root without children.
  if (node->object) {
    // leafDepth starts at -1, so the first leaf visited fixes the depth that each later leaf must
    // match. A leaf at depth 2 after one at depth 3 is a fault.
    if (leafDepth < 0) {
      leafDepth = depth;
    } else if (leafDepth != depth) {
      faults += "leaves at different depths; ";
    }
    // Equal keys are allowed: leaves 10, 10, 12 pass, while 10, 9 fail. haveLeaf keeps the first
    // leaf from being compared with the initial key, which belongs to no leaf.
    if (haveLeaf && node->key < lastLeafKey) {
      faults += "leaves out of order; ";
    }
    haveLeaf = true;
    lastLeafKey = node->key;
    leaves++;
    return;
  }
  int count = 0;
  const kyBTreeNode<obj, key>* prev = nullptr;
  for (const kyBTreeNode<obj, key>* c = node->firstChild; c; c = c->next) {
    if (c->parent != node) faults += "wrong parent; ";
    if (c->prev != prev) faults += "broken sibling links; ";
    prev = c;
    count++;
    // Children are visited from first to last, so leaves arrive in tree order and lastLeafKey also
    // compares neighbours that sit under different parents.
    CheckBTreeNode(c, false, depth + 1, leafDepth, lastLeafKey, haveLeaf, leaves, faults);
  }
  // Without children prev is still null, so lastChild must be null too.
  if (prev != node->lastChild) faults += "wrong last child; ";
  if (count != node->numChildren) faults += "wrong child count; ";
  if (count > 4) faults += "more than 4 children; ";
  if (!isRoot && count < 2) faults += "inner node with fewer than 2 children; ";
  // A root may be empty or hold one leaf, but one inner child would only add a needless level.
  if (isRoot && count == 1 && !node->firstChild->object) faults += "root with a single inner child; ";
  // Comparing with the last child is enough: the leaves are checked for ascending order and the
  // same rule holds one level down, so the last child's key is the largest below.
  if (count > 0 && node->key != node->lastChild->key) faults += "inner key is not the largest key below it; ";
}

// Returns an empty string for a valid tree, so callers can join several results and compare with
// "". leafCount is written only when there is a root.
template <class obj, class key>
std::string CheckBTree(const kyBTreeNode<obj, key>* root, int* leafCount = nullptr) {
  std::string faults;
  if (!root) {
    return "no root";
  }
  if (root->object) faults += "root holds an object; ";
  if (root->parent) faults += "root has a parent; ";
  int leafDepth = -1, leaves = 0;
  key last{};
  bool haveLeaf = false;
  CheckBTreeNode(root, true, 0, leafDepth, last, haveLeaf, leaves, faults);
  if (leafCount) *leafCount = leaves;
  return faults;
}

// The tree's remembered end leaves against its leftmost and rightmost leaves.
template <class obj, class key, int maxChildren>
std::string CheckBTreeEnds(const kyBTree<obj, key, maxChildren>& tree) {
  // In an empty tree both descents go from the childless root to null, so the remembered end
  // leaves must be null as well.
  const kyBTreeNode<obj, key>* first = tree.GetRoot();
  const kyBTreeNode<obj, key>* last = first;
  while (first && !first->object) {
    first = first->firstChild;
  }
  while (last && !last->object) {
    last = last->lastChild;
  }
  std::string faults;
  if (tree.GetFirstLeaf() != first) faults += "wrong first leaf; ";
  if (tree.GetLastLeaf() != last) faults += "wrong last leaf; ";
  return faults;
}

// Checks the block list against the counters: sizes, adjacency, merged free neighbours, each free
// block filed once (a tree leaf or a front list entry of its arena), and each arena's blocks one
// stretch of the list, in the order of the arenas.
template <class Alloc>
std::string CheckDynamicAlloc(const Alloc& a) {
  using block_t = typename Alloc::block_t;
  using arena_t = typename Alloc::arena_t;
  std::string faults;
  int baseBlocks = 0, baseBytes = 0, freeBlocks = 0, freeBytes = 0, usedBlocks = 0, usedBytes = 0;
  int frontBlocks[Alloc::ARENAS] = {}, treeBlocks[Alloc::ARENAS] = {}, arenaBlocks[Alloc::ARENAS] = {};
  int lastArena = -1;
  const block_t* prev = nullptr;
  for (const block_t* b = a.GetFirstBlock(); b; b = b->next) {
    if (b->prev != prev) faults += "broken block links; ";
    if (b->GetSize() % 16 != 0) faults += "block size not a multiple of 16; ";
    // Return at once, because the arena number indexes the per-arena counters below.
    if (b->arena < 0 || b->arena >= Alloc::ARENAS) {
      return faults + "block of no arena; ";
    }
    const arena_t& arena = a.GetArena(b->arena);
    // A change of arena must go to a higher number not seen before: 0, 0, 2 passes, but 0, 2, 0
    // fails at the last block. The test of prev keeps the first block from looking up arena -1.
    if (b->arena != lastArena) {
      if (b->arena < lastArena || arenaBlocks[b->arena] != 0) faults += "arena stretches out of order; ";
      if (arena.GetFirstBlock() != b) faults += "arena's first block; ";
      if (prev && a.GetArena(lastArena).GetLastBlock() != prev) faults += "arena's last block; ";
      lastArena = b->arena;
    }
    arenaBlocks[b->arena]++;
    if (b->IsBaseBlock()) {
      baseBlocks++;
    } else {
      // Within a base block, each block starts right after the header and payload of the one
      // before. Base blocks are exempt, as they are separate pieces of memory and free blocks must
      // not merge across them.
      const unsigned char* expected = reinterpret_cast<const unsigned char*>(prev) + Alloc::HEADER_SIZE + prev->GetSize();
      if (reinterpret_cast<const unsigned char*>(b) != expected) faults += "block does not follow its neighbour; ";
      if (prev->IsFree() && b->IsFree()) faults += "two touching free blocks; ";
      if (prev->arena != b->arena) faults += "base block spans arenas; ";
    }
    // Headers count towards the base block bytes but not towards the free and used bytes. A base
    // block of 262144 bytes split for one 16-byte block thus has 262144 - 2 * HEADER_SIZE - 16
    // free bytes.
    baseBytes += b->GetSize() + Alloc::HEADER_SIZE;
    if (b->IsFree()) {
      freeBlocks++;
      freeBytes += b->GetSize();
      // The leaf is looked at only for blocks outside the front. A block whose leaf does not match
      // is left out of treeBlocks, so the leaf count below may report it too.
      if (arena.IsInFront(b)) {
        frontBlocks[b->arena]++;
      } else if (b->node->object != b || b->node->key != b->GetSize()) {
        faults += "free block's leaf does not match; ";
      } else {
        treeBlocks[b->arena]++;
      }
    } else {
      usedBlocks++;
      usedBytes += b->GetSize();
    }
    prev = b;
  }
  // The loop checks an arena's last block when the next arena begins, so the final stretch needs
  // its check here.
  if (prev && a.GetArena(lastArena).GetLastBlock() != prev) faults += "arena's last block; ";
  if (baseBlocks != a.GetNumBaseBlocks()) faults += "base block count; ";
  if (baseBytes != a.GetBaseBlockMemory()) faults += "base block bytes; ";
  if (freeBlocks != a.GetNumFreeBlocks()) faults += "free block count; ";
  if (freeBytes != a.GetFreeBlockMemory()) faults += "free block bytes; ";
  if (usedBlocks != a.GetNumUsedBlocks()) faults += "used block count; ";
  if (usedBytes != a.GetUsedBlockMemory()) faults += "used block bytes; ";
  for (int i = 0; i < Alloc::ARENAS; i++) {
    const arena_t& arena = a.GetArena(i);
    if ((arenaBlocks[i] == 0) != (arena.GetFirstBlock() == nullptr)) faults += "arena's blocks missing from the list; ";
    int leaves = 0;
    // An arena may have no tree root yet, which CheckBTree would report as a fault. Its leaf count
    // stays 0 and must still match the walk.
    if (arena.GetFreeTree().GetRoot()) {
      faults += CheckBTree(arena.GetFreeTree().GetRoot(), &leaves);
    }
    faults += CheckBTreeEnds(arena.GetFreeTree());
    if (leaves != treeBlocks[i]) faults += "leaf count differs from the arena's tree blocks; ";
    // The size front: each class lists free front blocks of its own size only, and is marked while it
    // lists any.
    int listed = 0;
    for (int c = 0; c < Alloc::FRONT_CLASSES; c++) {
      const block_t* prevEntry = nullptr;
      for (const block_t* e = arena.GetFrontList(c); e; e = arena_t::GetFrontNext(e)) {
        if (arena.GetFrontPrev(e) != prevEntry) faults += "broken front links; ";
        // Class c holds blocks of exactly c * 16 bytes, so class 7 lists only 112-byte blocks.
        if (e->GetSize() != c * 16 || !arena.IsInFront(e) || e->arena != i) faults += "front entry does not match; ";
        prevEntry = e;
        listed++;
      }
      if (arena.IsFrontClassMarked(c) != (arena.GetFrontList(c) != nullptr)) faults += "front bitmap differs from its lists; ";
    }
    // Catches a block that says it is in the front but stands in no list, which the walk over the
    // lists alone would not see.
    if (listed != frontBlocks[i]) faults += "front lists differ from the front blocks; ";
  }
  return faults;
}

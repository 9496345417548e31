// Adaptive Huffman coding with blocks of equal-weight nodes in one ordered list; each update moves
// a node to the end of its block before its weight grows.
#include "framework/compressors/Compressor_Huffman.h"

#include <cstring>

void kyCompressor_Huffman::Init(kyFile* f, bool compress_, int wordLength_) {
  (void)wordLength_;
  file = f;
  compress = compress_;
  bitPos = bytesAvailable = windowsRead = 0;
  // Only what the last run took is cleared again: the rest is still clear from the first Init.
  // Short streams (one declaration's tokens) would otherwise pay for clearing every node.
  const int clearNodes = everInitialised ? nodesUsed : MAX_NODES;
  const int clearSlots = everInitialised ? slotsUsed : MAX_NODES;
  everInitialised = true;
  nodesUsed = slotsUsed = 0;
  compressedSize = plainSize = 0;
  std::memset(symbolNode, 0, sizeof(symbolNode));
  freeSlots = nullptr;
  std::memset(nodes, 0, sizeof(huffmanNode_t) * static_cast<size_t>(clearNodes));
  std::memset(slots, 0, sizeof(leaderSlot_t) * static_cast<size_t>(clearSlots));

  huffmanNode_t* nyt = &nodes[nodesUsed++];
  nyt->symbol = NYT;
  nyt->weight = 0;
  root = listHead = nyt;
  listTail = compress ? nullptr : nyt;
  symbolNode[NYT] = nyt;
}

kyCompressor_Huffman::leaderSlot_t* kyCompressor_Huffman::AllocLeaderSlot() {
  if (freeSlots) {
    leaderSlot_t* slot = freeSlots;
    freeSlots = slot->nextFree;
    slot->nextFree = nullptr;
    return slot;
  }
  return &slots[slotsUsed++];
}

void kyCompressor_Huffman::FreeLeaderSlot(leaderSlot_t* slot) {
  slot->node = nullptr;
  slot->nextFree = freeSlots;
  freeSlots = slot;
}

void kyCompressor_Huffman::SwapInTree(huffmanNode_t* a, huffmanNode_t* b) {
  huffmanNode_t* pa = a->parent;
  huffmanNode_t* pb = b->parent;
  if (pa) {
    if (pa->child[0] == a) {
      pa->child[0] = b;
    } else {
      pa->child[1] = b;
    }
  } else {
    root = b;
  }
  if (pb) {
    if (pb->child[0] == b) {
      pb->child[0] = a;
    } else {
      pb->child[1] = a;
    }
  } else {
    root = a;
  }
  a->parent = pb;
  b->parent = pa;
}

void kyCompressor_Huffman::SwapInList(huffmanNode_t* a, huffmanNode_t* b) {
  huffmanNode_t* t = a->next;
  a->next = b->next;
  b->next = t;
  t = a->prev;
  a->prev = b->prev;
  b->prev = t;
  if (a->next == a) {
    a->next = b;
  }
  if (b->next == b) {
    b->next = a;
  }
  if (a->prev == a) {
    a->prev = b;
  }
  if (b->prev == b) {
    b->prev = a;
  }
  if (a->next) {
    a->next->prev = a;
  }
  if (b->next) {
    b->next->prev = b;
  }
  if (a->prev) {
    a->prev->next = a;
  }
  if (b->prev) {
    b->prev->next = b;
  }
}

// The weights grow from node up to the root. Each node first moves to the end of its block (the
// leader's place), then leaves the block; the parent's increment follows, and only once every
// ancestor is done does each node, from the root's child down, trade list places with its parent when
// the parent ended up right before it. This is the order of the recursive form, kept in a stack.
void kyCompressor_Huffman::IncrementWeight(huffmanNode_t* node) {
  huffmanNode_t* path[MAX_NODES];
  int depth = 0;
  for (; node && depth < MAX_NODES; node = node->parent) {
    const int weight = node->weight;
    if (node->next && node->next->weight == weight) {
      huffmanNode_t* leader = node->head->node;
      if (leader != node->parent) {
        SwapInTree(leader, node);
      }
      SwapInList(leader, node);
    }
    huffmanNode_t* const next = node->next;
    huffmanNode_t* const prev = node->prev;
    leaderSlot_t* const slot = node->head;
    const bool joinsNext = next && next->weight == weight + 1;
    node->weight = weight + 1;
    if (prev && prev->weight == weight) {
      // The block keeps its other members; its last one is now prev.
      slot->node = prev;
      if (joinsNext) {
        node->head = next->head;
      } else {
        node->head = AllocLeaderSlot();
        node->head->node = node;
      }
    } else if (joinsNext) {
      FreeLeaderSlot(slot);
      node->head = next->head;
    } else {
      // Alone before and after: freeing the slot and taking one again would give back this slot.
      slot->node = node;
    }
    path[depth++] = node;
  }
  for (int i = depth - 2; i >= 0; i--) {
    huffmanNode_t* n = path[i];
    if (n->prev == n->parent) {
      SwapInList(n, n->parent);
      if (n->head->node == n) {
        n->head->node = n->parent;
      }
    }
  }
}

void kyCompressor_Huffman::UpdateModel(int symbol) {
  if (!symbolNode[symbol]) {
    huffmanNode_t* leaf = &nodes[nodesUsed++];
    huffmanNode_t* inner = &nodes[nodesUsed++];

    inner->symbol = INTERNAL;
    inner->weight = 1;
    inner->next = listHead->next;
    if (listHead->next) {
      listHead->next->prev = inner;
    }
    inner->prev = listHead;
    listHead->next = inner;
    if (inner->next && inner->next->weight == 1) {
      inner->head = inner->next->head;
    } else {
      inner->head = AllocLeaderSlot();
      inner->head->node = inner;
    }

    leaf->symbol = symbol;
    leaf->weight = 1;
    leaf->child[0] = leaf->child[1] = nullptr;
    leaf->next = listHead->next;
    listHead->next->prev = leaf;
    leaf->prev = listHead;
    listHead->next = leaf;
    leaf->head = inner->head;

    huffmanNode_t* nyt = symbolNode[NYT];
    inner->parent = nyt->parent;
    if (nyt->parent) {
      if (nyt->parent->child[0] == nyt) {
        nyt->parent->child[0] = inner;
      } else {
        nyt->parent->child[1] = inner;
      }
    } else {
      root = inner;
    }
    inner->child[0] = nyt;
    inner->child[1] = leaf;
    nyt->parent = inner;
    leaf->parent = inner;

    symbolNode[symbol] = leaf;
    IncrementWeight(inner->parent);
  } else {
    IncrementWeight(symbolNode[symbol]);
  }
}

void kyCompressor_Huffman::PutBit(int bit) {
  if ((bitPos & 7) == 0) {
    seq[bitPos >> 3] = 0;
  }
  seq[bitPos >> 3] |= static_cast<uint8_t>(bit << (bitPos & 7));
  bitPos++;
}

int kyCompressor_Huffman::GetBit() {
  if ((bitPos >> 19) != windowsRead) {
    const int got = file ? file->Read(seq, BUFFER_SIZE) : 0;
    if (got > 0) {
      bytesAvailable += got;
    }
    windowsRead++;
  }
  const int bit = (seq[(bitPos >> 3) & (BUFFER_SIZE - 1)] >> (bitPos & 7)) & 1;
  bitPos++;
  return bit;
}

int kyCompressor_Huffman::DecodeSymbol() {
  // A walk takes at most one bit a tree level and 8 more after the escape.
  constexpr int MAX_SYMBOL_BITS = MAX_NODES + 8;
  const huffmanNode_t* node = root;
  if (((bitPos + MAX_SYMBOL_BITS) >> 19) == windowsRead) {
    int pos = bitPos;
    while (node && node->symbol == INTERNAL) {
      // The bit picks the child by index: compressed bits are too random for a branch.
      node = node->child[(seq[(pos >> 3) & (BUFFER_SIZE - 1)] >> (pos & 7)) & 1];
      pos++;
    }
    bitPos = pos;
  } else {
    while (node && node->symbol == INTERNAL) {
      node = node->child[GetBit()];
    }
  }
  if (!node) {
    return 0;
  }
  if (node->symbol != NYT) {
    return node->symbol;
  }
  int ch = 0;
  for (int i = 0; i < 8; i++) {
    ch = (ch << 1) | GetBit();
  }
  return ch;
}

void kyCompressor_Huffman::SendPath(const huffmanNode_t* node) {
  // The path is found leaf to root and sent root first; the tree is at most 257 levels deep.
  int bits[MAX_NODES];
  int count = 0;
  for (; node->parent && count < MAX_NODES; node = node->parent) {
    bits[count++] = node->parent->child[1] == node ? 1 : 0;
  }
  while (count > 0) {
    PutBit(bits[--count]);
  }
}

void kyCompressor_Huffman::SendSymbol(int symbol) {
  if (!symbolNode[symbol]) {
    SendPath(symbolNode[NYT]);
    for (int i = 7; i >= 0; i--) {
      PutBit((symbol >> i) & 1);
    }
  } else {
    SendPath(symbolNode[symbol]);
  }
}

int kyCompressor_Huffman::Write(const void* data, int length) {
  if (!compress || length <= 0) {
    return 0;
  }
  const uint8_t* in = static_cast<const uint8_t*>(data);
  for (int i = 0; i < length; i++) {
    SendSymbol(in[i]);
    UpdateModel(in[i]);
    if ((bitPos >> 3) > BUFFER_SIZE / 2) {
      const int whole = bitPos >> 3;
      if (file) {
        file->Write(seq, whole);
      }
      compressedSize += whole;
      seq[0] = seq[whole];
      bitPos &= 7;
    }
  }
  plainSize += length;
  return length;
}

void kyCompressor_Huffman::FinishCompress() {
  if (!compress) {
    return;
  }
  bitPos += 7;
  const int whole = bitPos >> 3;
  if (whole > 0) {
    if (file) {
      file->Write(seq, whole);
    }
    compressedSize += whole;
  }
}

int kyCompressor_Huffman::Read(void* data, int length) {
  if (compress || length <= 0) {
    return 0;
  }
  uint8_t* out = static_cast<uint8_t*>(data);
  if (bitPos == 0) {
    const int got = file ? file->Read(seq, BUFFER_SIZE) : 0;
    bytesAvailable = got > 0 ? got : 0;
    windowsRead = 0;
  }
  int produced = 0;
  while (produced < length && (bitPos >> 3) <= bytesAvailable) {
    const int ch = DecodeSymbol();
    out[produced++] = static_cast<uint8_t>(ch);
    UpdateModel(ch);
  }
  compressedSize = bitPos >> 3;
  plainSize += produced;
  return produced;
}

float kyCompressor_Huffman::GetCompressionRatio() const {
  return plainSize > 0 ? (plainSize - compressedSize) * 100.0f / plainSize : 0.0f;
}

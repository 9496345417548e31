// Adaptive Huffman coding with blocks of equal-weight nodes in one ordered list; each update moves
// a node to the end of its block before its weight grows.
#include "framework/compressors/Compressor_Huffman.h"

#include <cstring>

void kyCompressor_Huffman::Init(kyFile* f, bool compress_, int wordLength_) {
  (void)wordLength_;
  file = f;
  compress = compress_;
  bitPos = bytesAvailable = windowsRead = 0;
  nodesUsed = slotsUsed = 0;
  compressedSize = plainSize = 0;
  std::memset(symbolNode, 0, sizeof(symbolNode));
  freeSlots = nullptr;
  std::memset(nodes, 0, sizeof(nodes));
  std::memset(slots, 0, sizeof(slots));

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
    if (pa->left == a) {
      pa->left = b;
    } else {
      pa->right = b;
    }
  } else {
    root = b;
  }
  if (pb) {
    if (pb->left == b) {
      pb->left = a;
    } else {
      pb->right = a;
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

void kyCompressor_Huffman::IncrementWeight(huffmanNode_t* node) {
  if (!node) {
    return;
  }
  if (node->next && node->next->weight == node->weight) {
    huffmanNode_t* leader = node->head->node;
    if (leader != node->parent) {
      SwapInTree(leader, node);
    }
    SwapInList(leader, node);
  }
  if (node->prev && node->prev->weight == node->weight) {
    node->head->node = node->prev;
  } else {
    FreeLeaderSlot(node->head);
    node->head = nullptr;
  }
  node->weight++;
  if (node->next && node->next->weight == node->weight) {
    node->head = node->next->head;
  } else {
    node->head = AllocLeaderSlot();
    node->head->node = node;
  }
  if (node->parent) {
    IncrementWeight(node->parent);
    if (node->prev == node->parent) {
      SwapInList(node, node->parent);
      if (node->head->node == node) {
        node->head->node = node->parent;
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
    leaf->left = leaf->right = nullptr;
    leaf->next = listHead->next;
    listHead->next->prev = leaf;
    leaf->prev = listHead;
    listHead->next = leaf;
    leaf->head = inner->head;

    huffmanNode_t* nyt = symbolNode[NYT];
    inner->parent = nyt->parent;
    if (nyt->parent) {
      if (nyt->parent->left == nyt) {
        nyt->parent->left = inner;
      } else {
        nyt->parent->right = inner;
      }
    } else {
      root = inner;
    }
    inner->left = nyt;
    inner->right = leaf;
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

void kyCompressor_Huffman::SendPath(const huffmanNode_t* node) {
  // The path is found leaf to root and sent root first; the tree is at most 257 levels deep.
  int bits[MAX_NODES];
  int count = 0;
  for (; node->parent && count < MAX_NODES; node = node->parent) {
    bits[count++] = node->parent->right == node ? 1 : 0;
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
    const huffmanNode_t* node = root;
    while (node && node->symbol == INTERNAL) {
      node = GetBit() ? node->right : node->left;
    }
    int ch;
    if (!node) {
      ch = 0;
    } else if (node->symbol == NYT) {
      ch = 0;
      for (int i = 0; i < 8; i++) {
        ch = (ch << 1) | GetBit();
      }
    } else {
      ch = node->symbol;
    }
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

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
  for (index_t& n : symbolNode) {
    n = NONE;
  }
  freeSlots = NONE;
  for (int i = 0; i < clearNodes; i++) {
    nodes[i] = {{NONE, NONE}, NONE, NONE, NONE, NONE, 0};
    symbols[i] = INTERNAL;
  }
  for (int i = 0; i < clearSlots; i++) {
    slots[i] = {NONE, NONE};
  }

  nodes[MAX_NODES] = {{NONE, NONE}, NONE, NONE, NONE, NONE, NONE_WEIGHT};
  symbols[MAX_NODES] = INTERNAL;
  const index_t nyt = TakeNode();
  Symbol(nyt) = NYT;
  root = listHead = nyt;
  listTail = compress ? NONE : nyt;
  symbolNode[NYT] = nyt;
  if (!compress) {
    FillTable(root, 0, 0);
  }
}

kyCompressor_Huffman::index_t kyCompressor_Huffman::AllocLeaderSlot() {
  if (freeSlots != NONE) {
    const index_t slot = freeSlots;
    freeSlots = slots[slot].nextFree;
    slots[slot].nextFree = NONE;
    return slot;
  }
  return static_cast<index_t>(slotsUsed++);
}

void kyCompressor_Huffman::FreeLeaderSlot(index_t slot) {
  slots[slot].node = NONE;
  slots[slot].nextFree = freeSlots;
  freeSlots = slot;
}

void kyCompressor_Huffman::SwapInTree(index_t a, index_t b) {
  const index_t pa = Node(a).parent;
  const index_t pb = Node(b).parent;
  int codeA = 0;
  int codeB = 0;
  const int lengthA = compress ? TABLE_BITS + 1 : PlaceCode(a, &codeA);
  const int lengthB = compress ? TABLE_BITS + 1 : PlaceCode(b, &codeB);
  const int sideA = pa != NONE && Node(pa).child[0] != a;
  const int sideB = pb != NONE && Node(pb).child[0] != b;
  if (pa != NONE) {
    Node(pa).child[sideA] = b;
  } else {
    root = b;
  }
  if (pb != NONE) {
    // Read again: for siblings the first change moved b into the other side.
    Node(pb).child[Node(pb).child[0] == b ? 0 : 1] = a;
  } else {
    root = a;
  }
  Node(a).parent = pb;
  Node(b).parent = pa;
  // Siblings trade places twice, leaving the tree as it was: each place is filled from what it
  // holds now.
  if (lengthA <= TABLE_BITS) {
    FillTable(pa != NONE ? Node(pa).child[sideA] : root, codeA, lengthA);
  }
  if (lengthB <= TABLE_BITS) {
    FillTable(pb != NONE ? Node(pb).child[sideB] : root, codeB, lengthB);
  }
}

void kyCompressor_Huffman::SwapInList(index_t a, index_t b) {
  huffmanNode_t& na = Node(a);
  huffmanNode_t& nb = Node(b);
  index_t t = na.next;
  na.next = nb.next;
  nb.next = t;
  t = na.prev;
  na.prev = nb.prev;
  nb.prev = t;
  if (na.next == a) {
    na.next = b;
  }
  if (nb.next == b) {
    nb.next = a;
  }
  if (na.prev == a) {
    na.prev = b;
  }
  if (nb.prev == b) {
    nb.prev = a;
  }
  if (na.next != NONE) {
    Node(na.next).prev = a;
  }
  if (nb.next != NONE) {
    Node(nb.next).prev = b;
  }
  if (na.prev != NONE) {
    Node(na.prev).next = a;
  }
  if (nb.prev != NONE) {
    Node(nb.prev).next = b;
  }
}

// The weights grow from node up to the root. Each node first moves to the end of its block (the
// leader's place), then leaves the block; the parent's increment follows, and only once every
// ancestor is done does each node, from the root's child down, trade list places with its parent when
// the parent ended up right before it. This is the order of the recursive form, kept in a stack.
void kyCompressor_Huffman::IncrementWeight(index_t node) {
  index_t path[MAX_NODES];
  Climb(node, path, 0);
}

void kyCompressor_Huffman::Climb(index_t node, index_t* path, int depth) {
  for (; node != NONE && depth < MAX_NODES; node = Node(node).parent) {
    huffmanNode_t& n = Node(node);
    const uint32_t weight = n.weight;
    if (n.next != NONE && Node(n.next).weight == weight) {
      const index_t leader = slots[n.head].node;
      if (leader != n.parent) {
        SwapInTree(leader, node);
      }
      SwapInList(leader, node);
    }
    const index_t next = n.next;
    const index_t prev = n.prev;
    const index_t slot = n.head;
    const bool joinsNext = next != NONE && Node(next).weight == weight + 1;
    n.weight = weight + 1;
    if (prev != NONE && Node(prev).weight == weight) {
      // The block keeps its other members; its last one is now prev.
      slots[slot].node = prev;
      if (joinsNext) {
        n.head = Node(next).head;
      } else {
        n.head = AllocLeaderSlot();
        slots[n.head].node = node;
      }
    } else if (joinsNext) {
      FreeLeaderSlot(slot);
      n.head = Node(next).head;
    } else {
      // Alone before and after: freeing the slot and taking one again would give back this slot.
      slots[slot].node = node;
    }
    path[depth++] = node;
  }
  TradeWithParents(path, depth);
}

void kyCompressor_Huffman::TradeWithParents(const index_t* path, int depth) {
  for (int i = depth - 2; i >= 0; i--) {
    const index_t n = path[i];
    const index_t parent = Node(n).parent;
    if (Node(n).prev == parent) {
      SwapInList(n, parent);
      if (slots[Node(n).head].node == n) {
        slots[Node(n).head].node = parent;
      }
    }
  }
}

inline bool kyCompressor_Huffman::CountUp(index_t node, bool* trade) {
  huffmanNode_t& n = Node(node);
  const uint32_t weight = n.weight;
  // Same weight ahead: a swap; one more ahead: the node joins that block; same weight behind: the
  // block keeps a member.
  if (Node(n.next).weight - weight <= 1u || Node(n.prev).weight == weight) {
    return false;
  }
  n.weight = weight + 1;
  slots[n.head].node = node;
  *trade |= n.prev == n.parent;
  return true;
}

// Nearly every step of an update finds the node alone in its block before and after its increment:
// nothing moves and only the weight grows. Those steps need no parent link, as the path is known,
// so they do not wait on one another. The first step that moves something or changes blocks hands
// the rest of the climb to the general form.
void kyCompressor_Huffman::IncrementPath(index_t* path, int count) {
  bool trade = false;
  for (int i = 0; i < count; i++) {
    if (!CountUp(path[i], &trade)) {
      Climb(path[i], path, i);
      return;
    }
  }
  if (trade) {
    TradeWithParents(path, count);
  }
}

void kyCompressor_Huffman::UpdateModel(int symbol) {
  if (symbolNode[symbol] != NONE) {
    IncrementWeight(symbolNode[symbol]);
    return;
  }
  const index_t leaf = TakeNode();
  const index_t inner = TakeNode();
  huffmanNode_t& l = Node(leaf);
  huffmanNode_t& in = Node(inner);
  huffmanNode_t& head = Node(listHead);

  Symbol(inner) = INTERNAL;
  in.weight = 1;
  in.next = head.next;
  if (head.next != NONE) {
    Node(head.next).prev = inner;
  }
  in.prev = listHead;
  head.next = inner;
  if (in.next != NONE && Node(in.next).weight == 1) {
    in.head = Node(in.next).head;
  } else {
    in.head = AllocLeaderSlot();
    slots[in.head].node = inner;
  }

  Symbol(leaf) = static_cast<int16_t>(symbol);
  l.weight = 1;
  l.child[0] = l.child[1] = NONE;
  l.next = head.next;
  Node(head.next).prev = leaf;
  l.prev = listHead;
  head.next = leaf;
  l.head = in.head;

  const index_t nyt = symbolNode[NYT];
  huffmanNode_t& e = Node(nyt);
  int code = 0;
  const int length = compress ? TABLE_BITS + 1 : PlaceCode(nyt, &code);
  in.parent = e.parent;
  if (e.parent != NONE) {
    huffmanNode_t& p = Node(e.parent);
    p.child[p.child[0] == nyt ? 0 : 1] = inner;
  } else {
    root = inner;
  }
  in.child[0] = nyt;
  in.child[1] = leaf;
  e.parent = inner;
  l.parent = inner;

  symbolNode[symbol] = leaf;
  if (length <= TABLE_BITS) {
    FillTable(inner, code, length);
  }
  if (in.parent != NONE) {
    IncrementWeight(in.parent);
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

void kyCompressor_Huffman::FillTable(index_t node, int code, int length) {
  places[(1 << length) | code] = node;
  if (Symbol(node) == INTERNAL && length < TABLE_BITS) {
    FillTable(Node(node).child[0], code, length + 1);
    FillTable(Node(node).child[1], code | (1 << length), length + 1);
    return;
  }
  // Every pattern whose first length bits are the code reaches the node.
  const uint32_t entry = node | (static_cast<uint32_t>(length) << 16) | (static_cast<uint32_t>(Symbol(node)) << 20);
  for (int i = code; i < (1 << TABLE_BITS); i += 1 << length) {
    table[i] = entry;
  }
}

int kyCompressor_Huffman::PlaceCode(index_t node, int* code) const {
  int length = 0;
  int bits = 0;
  for (; Node(node).parent != NONE; node = Node(node).parent) {
    if (length == TABLE_BITS) {
      return TABLE_BITS + 1;
    }
    // Gathered from the bottom up, each bit shifting the deeper ones up: the root's bit ends lowest,
    // as it is in the table's patterns.
    bits = (bits << 1) | (Node(Node(node).parent).child[1] == node);
    length++;
  }
  *code = bits;
  return length;
}

void kyCompressor_Huffman::IncrementPlaces(uint32_t window, int known) {
  bool trade = false;
  for (unsigned level = 1u << known; level != 0; level >>= 1) {
    const index_t id = places[level | (window & (level - 1))];
    if (!CountUp(id, &trade)) {
      index_t path[MAX_NODES];
      int done = 0;
      for (unsigned below = 1u << known; below > level; below >>= 1) {
        path[done++] = places[below | (window & (below - 1))];
      }
      Climb(id, path, done);
      return;
    }
  }
  if (trade) {
    index_t path[TABLE_BITS + 1];
    int count = 0;
    for (unsigned level = 1u << known; level != 0; level >>= 1) {
      path[count++] = places[level | (window & (level - 1))];
    }
    TradeWithParents(path, count);
  }
}

int kyCompressor_Huffman::DecodeBelowTable(int& bit, uint32_t window, index_t node, int known) {
  int pos = bit;
  // Leaf first, then its ancestors up to the root.
  index_t path[MAX_NODES + 1];
  int count = 1;
  if (Symbol(node) == INTERNAL) {
    // Longer than the table: walk on, and keep the nodes below the table's levels.
    index_t below[MAX_NODES];
    int walked = 0;
    while (Symbol(node) == INTERNAL && walked < MAX_NODES) {
      below[walked++] = node;
      // The bit picks the child by index: compressed bits are too random for a branch.
      node = Node(node).child[(seq[(pos >> 3) & (BUFFER_SIZE - 1)] >> (pos & 7)) & 1];
      pos++;
    }
    while (walked > 0) {
      path[count++] = below[--walked];
    }
  }
  const int symbol = Symbol(node);
  if (symbol == NYT) {
    // The byte's 8 bits follow, the first taken the most significant.
    int ch = 0;
    for (int i = 0; i < 8; i++, pos++) {
      ch = (ch << 1) | ((seq[(pos >> 3) & (BUFFER_SIZE - 1)] >> (pos & 7)) & 1);
    }
    bit = pos;
    UpdateModel(ch);
    return ch;
  }
  bit = pos;
  path[0] = node;
  for (int j = known - 1; j >= 0; j--) {
    path[count++] = places[(1 << j) | (window & ((1u << j) - 1))];
  }
  IncrementPath(path, count);
  return symbol;
}

int kyCompressor_Huffman::DecodeSymbol() {
  index_t node = root;
  while (node != NONE && Symbol(node) == INTERNAL) {
    node = Node(node).child[GetBit()];
  }
  if (node == NONE) {
    return 0;
  }
  if (Symbol(node) != NYT) {
    return Symbol(node);
  }
  int ch = 0;
  for (int i = 0; i < 8; i++) {
    ch = (ch << 1) | GetBit();
  }
  return ch;
}

int kyCompressor_Huffman::SendPath(index_t node, index_t* path) {
  // The path is found leaf to root and sent root first; the tree is at most 257 levels deep.
  uint8_t bits[MAX_NODES];
  int count = 0;
  int sent = 0;
  for (;;) {
    path[count++] = node;
    const index_t parent = Node(node).parent;
    if (parent == NONE || count == MAX_NODES) {
      break;
    }
    bits[sent++] = Node(parent).child[1] == node ? 1 : 0;
    node = parent;
  }
  while (sent > 0) {
    PutBit(bits[--sent]);
  }
  return count;
}

int kyCompressor_Huffman::Write(const void* data, int length) {
  if (!compress || length <= 0) {
    return 0;
  }
  const uint8_t* in = static_cast<const uint8_t*>(data);
  index_t path[MAX_NODES];
  for (int i = 0; i < length; i++) {
    const index_t leaf = symbolNode[in[i]];
    if (leaf != NONE) {
      // The path just sent is the one the update climbs.
      IncrementPath(path, SendPath(leaf, path));
    } else {
      SendPath(symbolNode[NYT], path);
      for (int b = 7; b >= 0; b--) {
        PutBit((in[i] >> b) & 1);
      }
      UpdateModel(in[i]);
    }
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
  // A symbol takes at most one bit a tree level and 8 more after the escape.
  constexpr int MAX_SYMBOL_BITS = MAX_NODES + 8;
  int produced = 0;
  // The bit position stays in a register while symbols decode from the buffer.
  int pos = bitPos;
  while (produced < length && (pos >> 3) <= bytesAvailable) {
    if (((pos + MAX_SYMBOL_BITS) >> 19) == windowsRead) {
      // No refill can fall inside the symbol's bits: they come straight from the buffer.
      uint32_t window;
      std::memcpy(&window, seq + ((pos >> 3) & (BUFFER_SIZE - 1)), sizeof(window));
      window >>= pos & 7;
      const uint32_t entry = table[window & ((1 << TABLE_BITS) - 1)];
      const index_t node = static_cast<index_t>(entry);
      const int known = (entry >> 16) & 15;
      pos += known;
      const int symbol = static_cast<int>(entry >> 20);
      if (symbol < NYT) {
        out[produced++] = static_cast<uint8_t>(symbol);
        IncrementPlaces(window, known);
      } else {
        out[produced++] = static_cast<uint8_t>(DecodeBelowTable(pos, window, node, known));
      }
    } else {
      bitPos = pos;
      const int ch = DecodeSymbol();
      out[produced++] = static_cast<uint8_t>(ch);
      UpdateModel(ch);
      pos = bitPos;
    }
  }
  bitPos = pos;
  compressedSize = bitPos >> 3;
  plainSize += produced;
  return produced;
}

float kyCompressor_Huffman::GetCompressionRatio() const {
  return plainSize > 0 ? (plainSize - compressedSize) * 100.0f / plainSize : 0.0f;
}

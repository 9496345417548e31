// Adaptive Huffman coding with blocks of equal-weight nodes in one ordered list; each update moves
// a node to the end of its block before its weight grows.
#include "framework/compressors/Compressor_Huffman.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "corelib/Lib.h"

namespace {

// Each byte with its bits in reverse order.
struct reversedBytes_t {
  uint8_t of[256];
  constexpr reversedBytes_t() : of() {
    for (int i = 0; i < 256; i++) {
      int r = 0;
      for (int b = 0; b < 8; b++) {
        r |= ((i >> b) & 1) << (7 - b);
      }
      of[i] = static_cast<uint8_t>(r);
    }
  }
};
constexpr reversedBytes_t reversedBytes;

}  // namespace

int kyCompressor_Huffman::EscapedByte(int pos) const {
  // The stream's bits run from each byte's lowest; the escaped byte's first bit is its highest.
  return reversedBytes.of[PeekBits(pos) & 0xFF];
}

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
    nodes[i] = {{NONE, NONE}, NONE, NONE, NONE, NONE, INTERNAL, 0, 0, 0, 0, {0, 0}};
  }
  for (int i = 0; i < clearSlots; i++) {
    slots[i] = {NONE, NONE};
  }

  nodes[MAX_NODES] = {{NONE, NONE}, NONE, NONE, NONE, NONE, INTERNAL, 0, 0, NONE_WEIGHT, 0, {0, 0}};
  const index_t nyt = TakeNode();
  Symbol(nyt) = NYT;
  root = listHead = nyt;
  listTail = compress ? NONE : nyt;
  symbolNode[NYT] = nyt;
  tableKept = false;
  youngActive = !compress;
  prefixAt = -1;
  youngStale = false;
  if (youngActive) {
    ForgetLabels();
    // The stream starts at the empty prefix, whose tree is built only if the stream leaves the
    // known moves there.
    if (prefixStates.empty()) {
      prefixStates.push_back({-1, -1, -1, 0, 0, 0});
      prefixFirst.push_back(NO_MOVE);
    }
    prefixAt = 0;
    youngStale = true;
  }
}

kyCompressor_Huffman::kyCompressor_Huffman() { std::fill(byteLabel, byteLabel + 256, YOUNG_NONE); }

void kyCompressor_Huffman::ForgetLabels() {
  for (int i = 0; i < labels; i++) {
    byteLabel[labelByte[i]] = YOUNG_NONE;
  }
  labels = 0;
}

void kyCompressor_Huffman::InitYoung() {
  youngTree_t& y = young;
  // A label's position is read only once the stream holds it, so only the escape's is set.
  y.count = 1;
  y.root = 0;
  y.climbs = 0;
  y.symbolPos[NYT] = 0;
  y.nodes[0] = {{YOUNG_NONE, YOUNG_NONE}, YOUNG_NONE, NYT};
  y.climb[0] = 0;
  y.weights[0] = NONE_WEIGHT;
  y.weights[1] = 0;
  y.leader[0] = 0;
}

int kyCompressor_Huffman::AddYoung(int symbol) {
  youngTree_t& y = young;
  // The escape's place becomes the new inner node, so the parent's link to it stands; in the list the
  // escape is followed by the leaf, then the inner node.
  const int k = y.count - 1;
  const uint16_t parent = y.nodes[k].parent;
  const uint16_t inner = static_cast<uint16_t>(k);
  const uint16_t leaf = static_cast<uint16_t>(k + 1);
  const uint16_t nyt = static_cast<uint16_t>(k + 2);
  uint32_t* const weight = y.weights + 1;
  y.count += 2;
  y.nodes[inner] = {{nyt, leaf}, parent, INTERNAL};
  y.nodes[leaf] = {{YOUNG_NONE, YOUNG_NONE}, inner, static_cast<int16_t>(symbol)};
  y.nodes[nyt] = {{YOUNG_NONE, YOUNG_NONE}, inner, NYT};
  y.climb[inner] = y.climb[leaf] = y.climb[nyt] = 0;
  weight[inner] = 1;
  weight[leaf] = 1;
  weight[nyt] = 0;
  if (weight[k - 1] != 1) {
    y.leader[1] = inner;
  }
  y.leader[0] = nyt;
  y.symbolPos[symbol] = leaf;
  y.symbolPos[NYT] = nyt;
  return parent;
}

inline void kyCompressor_Huffman::SwapYoung(int a, int b) {
  youngTree_t& y = young;
  youngNode_t& na = y.nodes[a];
  youngNode_t& nb = y.nodes[b];
  // The parents stay with the places; what hangs below them and which symbol they hold move.
  std::swap(na.child, nb.child);
  std::swap(na.symbol, nb.symbol);
  std::swap(y.climb[a], y.climb[b]);
  for (int at : {a, b}) {
    const youngNode_t& n = y.nodes[at];
    if (n.symbol == INTERNAL) {
      y.nodes[n.child[0]].parent = static_cast<uint16_t>(at);
      y.nodes[n.child[1]].parent = static_cast<uint16_t>(at);
    } else {
      y.symbolPos[n.symbol] = static_cast<uint16_t>(at);
    }
  }
}

void kyCompressor_Huffman::SwapYoungWithParent(int at, int parentAt) {
  youngTree_t& y = young;
  youngNode_t child = y.nodes[at];
  youngNode_t parent = y.nodes[parentAt];
  const int side = parent.child[0] == at ? 0 : 1;
  parent.child[side] = static_cast<uint16_t>(parentAt);
  child.parent = static_cast<uint16_t>(at);
  y.nodes[parentAt] = child;
  y.nodes[at] = parent;
  std::swap(y.climb[at], y.climb[parentAt]);
  y.nodes[parent.child[side ^ 1]].parent = static_cast<uint16_t>(at);
  if (parent.parent == YOUNG_NONE) {
    y.root = static_cast<uint16_t>(at);
  } else {
    youngNode_t& up = y.nodes[parent.parent];
    up.child[up.child[0] == parentAt ? 0 : 1] = static_cast<uint16_t>(at);
  }
  if (child.symbol == INTERNAL) {
    y.nodes[child.child[0]].parent = static_cast<uint16_t>(parentAt);
    y.nodes[child.child[1]].parent = static_cast<uint16_t>(parentAt);
  } else {
    y.symbolPos[child.symbol] = static_cast<uint16_t>(parentAt);
  }
}

inline void kyCompressor_Huffman::IncrementYoung(int at) {
  youngTree_t& y = young;
  uint32_t* const weight = y.weights + 1;
  const uint16_t climb = ++y.climbs;
  // The escape node is never counted up, so a place after the node is always in the tree.
  do {
    const uint32_t w = weight[at];
    KY_ASSERT(w + 1 < static_cast<uint32_t>(YOUNG_WEIGHTS));
    if (weight[at - 1] == w) {
      // The node moves to its block's first place, the leader's.
      const int leader = y.leader[w];
      if (leader != y.nodes[at].parent) {
        SwapYoung(leader, at);
      } else {
        SwapYoungWithParent(at, leader);
      }
      at = leader;
    }
    // Weights never grow with the position: the node leaves its block and joins the end of the one
    // above.
    weight[at] = w + 1;
    if (weight[at - 1] != w + 1) {
      y.leader[w + 1] = static_cast<uint16_t>(at);
    }
    if (weight[at + 1] == w) {
      y.leader[w] = static_cast<uint16_t>(at + 1);
    }
    y.climb[at] = climb;
    at = y.nodes[at].parent;
  } while (at != YOUNG_NONE);
  // A node whose parent ended up right before it in the list (the position after it) trades places
  // with it. Weights fall with the position, so the two weigh the same: only the escape's sibling,
  // and only when the climb passed through it (see TradeWithParents).
  const int nyt = y.count - 1;
  const uint16_t parent = y.nodes[nyt].parent;
  if (parent == YOUNG_NONE) {
    return;
  }
  // A new inner node takes the escape as its left child, and trades never move it to the right.
  KY_ASSERT(y.nodes[parent].child[0] == nyt);
  const uint16_t sibling = y.nodes[parent].child[1];
  if (parent == sibling + 1 && y.climb[sibling] == climb) {
    SwapYoungWithParent(sibling, parent);
  }
}

// An escape's new leaf climbs from above its new parent; another label from its leaf.
inline void kyCompressor_Huffman::CountYoung(int label) {
  const int at = label == (young.count - 1) / 2 ? AddYoung(label) : young.symbolPos[label];
  if (at != YOUNG_NONE) {
    IncrementYoung(at);
  }
}

void kyCompressor_Huffman::LinkYoung() {
  const youngTree_t& y = young;
  const uint32_t* const weight = y.weights + 1;
  auto link = [](uint16_t n) { return n == YOUNG_NONE ? NONE : static_cast<index_t>(n * NODE_SIZE); };
  nodesUsed = y.count;
  slotsUsed = 0;
  freeSlots = NONE;
  for (int k = 0; k < y.count; k++) {
    const youngNode_t& n = y.nodes[k];
    huffmanNode_t& to = Node(link(static_cast<uint16_t>(k)));
    to.child[0] = link(n.child[0]);
    to.child[1] = link(n.child[1]);
    to.parent = link(n.parent);
    to.next = k > 0 ? link(static_cast<uint16_t>(k - 1)) : NONE;
    to.prev = k + 1 < y.count ? link(static_cast<uint16_t>(k + 1)) : NONE;
    to.symbol = static_cast<int16_t>(n.symbol < NYT ? labelByte[n.symbol] : n.symbol);
    to.key = weight[k];
    to.budget = 0;
    // A block's first position is its leader.
    if (weight[k - 1] != weight[k]) {
      slots[slotsUsed].node = link(static_cast<uint16_t>(k));
      slots[slotsUsed].nextFree = NONE;
      slotsUsed++;
    }
    to.head = static_cast<index_t>(slotsUsed - 1);
  }
  for (int s = 0; s < 256; s++) {
    symbolNode[s] = byteLabel[s] == YOUNG_NONE ? NONE : link(y.symbolPos[byteLabel[s]]);
  }
  symbolNode[NYT] = link(y.symbolPos[NYT]);
  root = link(y.root);
  listTail = link(0);
  listHead = link(static_cast<uint16_t>(y.count - 1));
  youngActive = false;
  prefixAt = -1;
}

namespace {

// A kept young tree: its counts, then its arrays cut to the positions, labels and weights in use.
struct keptTreeHeader_t {
  int32_t count;
  uint16_t root;
  uint16_t climbs;
  uint16_t labels;
  uint16_t leaders;
};
static_assert(sizeof(keptTreeHeader_t) == 12, "no padding between header and arrays");

template <typename T>
void Put(std::vector<uint8_t>& to, const T* from, size_t n) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(from);
  to.insert(to.end(), bytes, bytes + sizeof(T) * n);
}

template <typename T>
const uint8_t* Take(const uint8_t* from, T* to, size_t n) {
  std::memcpy(to, from, sizeof(T) * n);
  return from + sizeof(T) * n;
}

}  // namespace

void kyCompressor_Huffman::KeepPrefixTree(int state) {
  const youngTree_t& y = young;
  const size_t n = static_cast<size_t>(y.count);
  // No weight passes the root's; the leaves hold the labels.
  const keptTreeHeader_t header = {y.count, y.root, y.climbs, static_cast<uint16_t>((y.count - 1) / 2),
                                   static_cast<uint16_t>(y.weights[y.root + 1] + 1)};
  const size_t bytes = sizeof(header) + n * (sizeof(youngNode_t) + sizeof(uint16_t) + sizeof(uint32_t)) +
                       sizeof(uint32_t) + (header.labels + 1u + header.leaders) * sizeof(uint16_t);
  if (prefixStates[state].tree >= 0 || prefixTrees.size() + bytes > PREFIX_TREE_BYTES) {
    return;
  }
  prefixStates[state].tree = static_cast<int32_t>(prefixTrees.size());
  Put(prefixTrees, &header, 1);
  Put(prefixTrees, y.nodes, n);
  Put(prefixTrees, y.climb, n);
  Put(prefixTrees, y.weights, n + 1);
  Put(prefixTrees, y.symbolPos, header.labels);
  Put(prefixTrees, y.symbolPos + NYT, 1);
  Put(prefixTrees, y.leader, header.leaders);
}

void kyCompressor_Huffman::RebuildPrefixTree() {
  // The labels from the nearest kept tree (or the empty one) down to the stream's state.
  uint16_t since[PREFIX_DEPTH];
  int count = 0;
  int at = prefixAt;
  while (prefixStates[at].tree < 0 && prefixStates[at].parent >= 0) {
    since[count++] = prefixStates[at].label;
    at = prefixStates[at].parent;
  }
  youngTree_t& y = young;
  if (prefixStates[at].tree < 0) {
    InitYoung();
  } else {
    const uint8_t* from = prefixTrees.data() + prefixStates[at].tree;
    keptTreeHeader_t header;
    from = Take(from, &header, 1);
    const size_t n = static_cast<size_t>(header.count);
    y.count = header.count;
    y.root = header.root;
    y.climbs = header.climbs;
    from = Take(from, y.nodes, n);
    from = Take(from, y.climb, n);
    from = Take(from, y.weights, n + 1);
    from = Take(from, y.symbolPos, header.labels);
    from = Take(from, y.symbolPos + NYT, 1);
    Take(from, y.leader, header.leaders);
  }
  // The same updates the decoding steps made.
  while (count > 0) {
    CountYoung(since[--count]);
  }
  youngStale = false;
  // Streams that left the known moves here before are likely to do so again.
  KeepPrefixTree(prefixAt);
}

int kyCompressor_Huffman::DecodeYoungRun(int pos, uint8_t*& outRef, const uint8_t* end, int fastEnd) {
  uint8_t* out = outRef;
  while (out < end && pos < fastEnd) {
    if (youngStale) {
      pos = WalkPrefix(pos, out, end, fastEnd);
      if (out == end || pos >= fastEnd) {
        break;
      }
      RebuildPrefixTree();
    }
    youngStep_t step;
    const int from = pos;
    pos = DecodeYoung(pos, out++, &step);
    if (prefixAt >= 0) {
      RecordStep(from, step);
    }
  }
  outRef = out;
  return pos;
}

int kyCompressor_Huffman::WalkPrefix(int pos, uint8_t*& outRef, const uint8_t* end, int fastEnd) {
  const prefixMove_t* const first = prefixFirst.data();
  const prefixMove_t* const moves = prefixMoves.data();
  uint8_t* out = outRef;
  int at = prefixAt;
  while (out < end && pos < fastEnd) {
    const uint64_t bits = PeekBits(pos);
    const prefixMove_t* move = &first[at];
    if (((static_cast<uint32_t>(bits) ^ move->code) & CodeMask(move->length)) != 0 || move->to < 0) {
      move = nullptr;
      for (int m = first[at].next; m >= 0; m = moves[m].next) {
        if (((static_cast<uint32_t>(bits) ^ moves[m].code) & CodeMask(moves[m].length)) == 0) {
          move = &moves[m];
          break;
        }
      }
      if (!move) {
        break;
      }
    }
    int ch;
    if (!move->escape) {
      ch = labelByte[move->label];
      pos += move->length;
    } else {
      ch = reversedBytes.of[(bits >> move->length) & 0xFF];
      if (byteLabel[ch] != YOUNG_NONE) {
        break;  // an escape to a byte the stream holds: the tree decides
      }
      Label(ch);
      pos += move->length + 8;
    }
    *out++ = static_cast<uint8_t>(ch);
    at = move->to;
  }
  outRef = out;
  prefixAt = at;
  return pos;
}

void kyCompressor_Huffman::RecordStep(int from, const youngStep_t& step) {
  prefixState_t& state = prefixStates[prefixAt];
  const int depth = state.depth + 1;
  if (!step.recordable || step.length > 32 || depth > PREFIX_DEPTH || state.moves >= PREFIX_MOVES ||
      prefixStates.size() >= static_cast<size_t>(PREFIX_STATES)) {
    prefixAt = -1;
    return;
  }
  const int to = static_cast<int>(prefixStates.size());
  const prefixMove_t move = {static_cast<uint32_t>(PeekBits(from)) & CodeMask(step.length), to, -1,
                             static_cast<uint16_t>(step.label), static_cast<uint8_t>(step.length),
                             static_cast<uint8_t>(step.escape)};
  if (state.moves == 0) {
    prefixFirst[prefixAt] = move;
  } else {
    const int index = static_cast<int>(prefixMoves.size());
    prefixMoves.push_back(move);
    if (state.lastMove >= 0) {
      prefixMoves[state.lastMove].next = index;
    } else {
      prefixFirst[prefixAt].next = index;
    }
    state.lastMove = index;
  }
  state.moves++;
  prefixStates.push_back({prefixAt, -1, -1, static_cast<uint16_t>(step.label), static_cast<uint16_t>(depth), 0});
  prefixFirst.push_back(NO_MOVE);
  prefixAt = to;
  if (depth % PREFIX_TREE_EVERY == 0) {
    KeepPrefixTree(to);
  }
}

void kyCompressor_Huffman::KeepTableAndBudgets() {
  if (youngStale) {
    RebuildPrefixTree();
  }
  if (youngActive) {
    LinkYoung();
  }
  // Every place of the table's levels is written, so no node keeps a stale one.
  FillTable(root, 0, 0);
  tableKept = true;
  for (int i = 0; i < nodesUsed; i++) {
    Refresh(static_cast<index_t>(i * NODE_SIZE));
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
  const int lengthA = tableKept ? PlaceCode(a, &codeA) : TABLE_BITS + 1;
  const int lengthB = tableKept ? PlaceCode(b, &codeB) : TABLE_BITS + 1;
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

void kyCompressor_Huffman::ClimbAfterFailedStep(index_t* path, int depth) {
  const index_t node = path[depth];
  Step(node);
  Climb(Node(node).parent, path, depth + 1);
}

void kyCompressor_Huffman::Climb(index_t node, index_t* path, int depth) {
  for (; node != NONE && depth < MAX_NODES; node = Node(node).parent) {
    if (!CountUp(node)) {
      Step(node);
    }
    path[depth++] = node;
  }
  TradeWithParents(path, depth);
}

void kyCompressor_Huffman::Step(index_t node) {
  huffmanNode_t& n = Node(node);
  const uint32_t weight = Weight(node);
  if (n.next != NONE && Weight(n.next) == weight) {
    const index_t leader = slots[n.head].node;
    if (leader != n.parent) {
      SwapInTree(leader, node);
    }
    SwapInList(leader, node);
    // The leader's budget stands at zero (same weight behind it), and the nodes next to either only
    // see one of two equal weights in the other's place: no budget around the leader needs counting.
  }
  const index_t next = n.next;
  const index_t prev = n.prev;
  const index_t slot = n.head;
  const bool joinsNext = next != NONE && Weight(next) == weight + 1;
  SetWeight(node, weight + 1);
  if (prev != NONE && Weight(prev) == weight) {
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
  // The node's budget is counted again before any of the climb's later quick steps can read it.
  // The node behind it only sees the weight ahead grow, which leaves its budget standing; so does
  // the node ahead, unless the node joined its block and now stands behind it at its weight.
  Refresh(node);
  if (joinsNext) {
    Refresh(next);
  }
}

// The list stays ordered by weight, so a parent can stand right before its child only when the two
// weigh the same: the child's sibling weighs nothing and is the escape node. Only the escape node's
// sibling can trade, and only when the path passes through it.
void kyCompressor_Huffman::TradeWithParents(const index_t* path, int depth) {
  const index_t nyt = symbolNode[NYT];
  const index_t parent = Node(nyt).parent;
#ifndef NDEBUG
  for (int i = depth - 2; i >= 0; i--) {
    KY_ASSERT(Node(path[i]).prev != Node(path[i]).parent || Node(path[i]).parent == parent);
  }
#endif
  if (parent == NONE) {
    return;
  }
  const index_t sibling = Node(parent).child[Node(parent).child[0] == nyt ? 1 : 0];
  if (Node(sibling).prev != parent) {
    return;
  }
  for (int i = depth - 2; i >= 0; i--) {
    if (path[i] == sibling) {
      SwapInList(sibling, parent);
      if (slots[Node(sibling).head].node == sibling) {
        slots[Node(sibling).head].node = parent;
      }
      RefreshAround(sibling);
      RefreshAround(parent);
      return;
    }
  }
}

void kyCompressor_Huffman::RefreshAround(index_t node) {
  Refresh(node);
  Refresh(Node(node).prev);
  Refresh(Node(node).next);
}

// Nearly every step of an update only counts up (see huffmanNode_t). Those steps need no parent
// link, as the path is known, so they do not wait on one another. The first step whose budget is
// spent hands the rest of the climb to the general form.
void kyCompressor_Huffman::IncrementPath(index_t* path, int count) {
  for (int i = 0; i < count; i++) {
    if (!CountUp(path[i])) {
      ClimbAfterFailedStep(path, i);
      return;
    }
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
  SetWeight(inner, 1);
  in.next = head.next;
  if (head.next != NONE) {
    Node(head.next).prev = inner;
  }
  in.prev = listHead;
  head.next = inner;
  if (in.next != NONE && Weight(in.next) == 1) {
    in.head = Node(in.next).head;
  } else {
    in.head = AllocLeaderSlot();
    slots[in.head].node = inner;
  }

  Symbol(leaf) = static_cast<int16_t>(symbol);
  SetWeight(leaf, 1);
  l.child[0] = l.child[1] = NONE;
  l.next = head.next;
  Node(head.next).prev = leaf;
  l.prev = listHead;
  head.next = leaf;
  l.head = in.head;

  const index_t nyt = symbolNode[NYT];
  huffmanNode_t& e = Node(nyt);
  int code = 0;
  const int length = tableKept ? PlaceCode(nyt, &code) : TABLE_BITS + 1;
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
  // Before the climb, whose quick steps may reach the new nodes' neighbours.
  RefreshAround(leaf);
  RefreshAround(inner);
  RefreshAround(nyt);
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
  for (int i = code; i < (1 << TABLE_BITS); i += 1 << length) {
    paths[i][length] = node;
  }
  Node(node).placeLength = static_cast<uint8_t>(length);
  Node(node).placeCode = static_cast<uint8_t>(code);
  if (Symbol(node) == INTERNAL && length < TABLE_BITS) {
    FillTable(Node(node).child[0], code, length + 1);
    FillTable(Node(node).child[1], code | (1 << length), length + 1);
    return;
  }
  // Every pattern whose first length bits are the code reaches the node, and no place lies under it:
  // the entry's length tells which of the pattern's path entries still name places.
  const uint32_t entry = node | (static_cast<uint32_t>(length) << 16) | (static_cast<uint32_t>(Symbol(node)) << 20);
  for (int i = code; i < (1 << TABLE_BITS); i += 1 << length) {
    table[i] = entry;
  }
}

// Every change of a place in the table's levels refills it and the places under it, so a node in
// those levels was last put at the place it holds. Path entries past a pattern's leaf are left from
// earlier trees: a place counts only within the length of the pattern's table entry.
int kyCompressor_Huffman::PlaceCode(index_t node, int* code) const {
  const huffmanNode_t& n = Node(node);
  const bool placed = n.placeLength <= ((table[n.placeCode] >> 16) & 15) && paths[n.placeCode][n.placeLength] == node;
  const int length = placed ? n.placeLength : TABLE_BITS + 1;
#ifndef NDEBUG
  int climbed = 0;
  KY_ASSERT(ClimbPlaceCode(node, &climbed) == length && (length > TABLE_BITS || climbed == n.placeCode));
#endif
  *code = n.placeCode;
  return length;
}

int kyCompressor_Huffman::ClimbPlaceCode(index_t node, int* code) const {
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

void kyCompressor_Huffman::CheckBudget(index_t node) const {
  const huffmanNode_t& n = Node(node);
  const uint32_t weight = Weight(node);
  KY_ASSERT(n.budget == 0 || (Weight(n.next) - weight > 1u && Weight(n.prev) != weight && n.prev != n.parent &&
                              slots[n.head].node == node));
  (void)n;
  (void)weight;
}

bool kyCompressor_Huffman::CountUpAfterRefresh(index_t node) {
  Refresh(node);
  uint32_t& budget = Node(node).budget;
  if (budget == 0) {
    return false;
  }
  budget--;
  return true;
}

void kyCompressor_Huffman::ClimbFromPattern(const index_t* p, int known, int j) {
  index_t path[MAX_NODES];
  int done = 0;
  for (int k = known; k > j; k--) {
    path[done++] = p[k];
  }
  path[done] = p[j];
  ClimbAfterFailedStep(path, done);
}

inline void kyCompressor_Huffman::IncrementPlaces(uint32_t window, int known) {
  const index_t* p = paths[window & ((1 << TABLE_BITS) - 1)];
  // One step a level, unrolled: the code's length picks the first.
  static_assert(TABLE_BITS == 8, "one case a level of the table");
  switch (known) {
#define STEP_AT(level)                   \
  case level:                            \
    if (!CountUp(p[level])) {            \
      ClimbFromPattern(p, known, level); \
      return;                            \
    }                                    \
    [[fallthrough]];
    STEP_AT(8)
    STEP_AT(7)
    STEP_AT(6)
    STEP_AT(5)
    STEP_AT(4)
    STEP_AT(3)
    STEP_AT(2)
    STEP_AT(1)
#undef STEP_AT
    default:
      if (!CountUp(p[0])) {
        ClimbFromPattern(p, known, 0);
      }
  }
}

int kyCompressor_Huffman::DecodeBelowTable(int pos, uint32_t window, index_t node, int known, uint8_t* out) {
  // The nodes below the table's levels, from the table's node down.
  index_t below[MAX_NODES];
  int walked = 0;
  if (Symbol(node) == INTERNAL) {
    // Longer than the table: walk on, taking the bits PEEK_BITS at a time.
    uint64_t bits = PeekBits(pos);
    int left = PEEK_BITS;
    while (Symbol(node) == INTERNAL && walked < MAX_NODES) {
      if (left == 0) {
        bits = PeekBits(pos);
        left = PEEK_BITS;
      }
      below[walked++] = node;
      // The bit picks the child by index: compressed bits are too random for a branch.
      node = Node(node).child[bits & 1];
      bits >>= 1;
      left--;
      pos++;
    }
  }
  const int symbol = Symbol(node);
  if (symbol == NYT) {
    const int ch = EscapedByte(pos);
    pos += 8;
    *out = static_cast<uint8_t>(ch);
    UpdateModel(ch);
    return pos;
  }
  *out = static_cast<uint8_t>(symbol);
  // The leaf, the nodes walked from the bottom up, then the table's levels above the table's node.
  const index_t* p = paths[window & ((1 << TABLE_BITS) - 1)];
  int done = 0;
  if (CountUp(node)) {
    done++;
    int i = walked - 1;
    while (i >= 0 && CountUp(below[i])) {
      i--;
      done++;
    }
    if (i < 0) {
      int j = known - 1;
      while (j >= 0 && CountUp(p[j])) {
        j--;
      }
      if (j < 0) {
        return pos;
      }
      done = 1 + walked + (known - 1 - j);
    }
  }
  index_t path[MAX_NODES + 1];
  int count = 0;
  path[count++] = node;
  while (walked > 0) {
    path[count++] = below[--walked];
  }
  for (int j = known - 1; j >= 0; j--) {
    path[count++] = p[j];
  }
  ClimbAfterFailedStep(path, done);
  return pos;
}

int kyCompressor_Huffman::DecodeYoung(int pos, uint8_t* out, youngStep_t* step) {
  const youngTree_t& y = young;
  uint16_t node = y.root;
  const int from = pos;
  // Every walk takes its first bits before it starts, so that the refill inside is the rare case.
  uint64_t bits = PeekBits(pos);
  int left = PEEK_BITS;
  while (y.nodes[node].symbol == INTERNAL) {
    if (left == 0) {
      bits = PeekBits(pos);
      left = PEEK_BITS;
    }
    node = y.nodes[node].child[bits & 1];
    bits >>= 1;
    left--;
    pos++;
  }
  step->length = pos - from;
  step->escape = false;
  step->recordable = true;
  int label = y.nodes[node].symbol;
  if (label == NYT) {
    const int ch = EscapedByte(pos);
    pos += 8;
    *out = static_cast<uint8_t>(ch);
    label = byteLabel[ch];
    if (label != YOUNG_NONE) {
      // An escape for a byte the tree holds updates the leaf's path.
      step->recordable = false;
    } else {
      // A new byte takes the next label.
      label = labels;
      Label(ch);
      step->escape = true;
    }
  } else {
    *out = labelByte[label];
  }
  step->label = label;
  CountYoung(label);
  return pos;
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
  if (bitPos == 0) {
    const int got = file ? file->Read(seq, BUFFER_SIZE) : 0;
    bytesAvailable = got > 0 ? got : 0;
    windowsRead = 0;
  }
  // A symbol takes at most one bit a tree level and 8 more after the escape.
  constexpr int MAX_SYMBOL_BITS = MAX_NODES + 8;
  uint8_t* const start = static_cast<uint8_t*>(data);
  uint8_t* const end = start + length;
  uint8_t* out = start;
  // The bit position stays in a register while symbols decode from the buffer.
  int pos = bitPos;
  for (;;) {
    // Symbols that start before fastEnd lie in the window read and start within the bytes read;
    // only a refill changes it.
    const int fastEnd = static_cast<int>(std::min<int64_t>(
        {(static_cast<int64_t>(windowsRead) + 1) * (BUFFER_SIZE * 8) - MAX_SYMBOL_BITS,
         (static_cast<int64_t>(bytesAvailable) + 1) * 8, INT32_MAX}));
    // The young tree is walked bit by bit until the stream is long enough for the table.
    if (!tableKept) {
      const int youngLeft = std::max(0, TABLE_FROM_BYTES - plainSize);
      uint8_t* const youngEnd = youngLeft < end - start ? start + youngLeft : end;
      pos = DecodeYoungRun(pos, out, youngEnd, fastEnd);
      if (out == youngEnd && out < end) {
        KeepTableAndBudgets();
      }
    }
    while (out < end && pos < fastEnd) {
      // No refill can fall inside the symbol's bits: they come straight from the buffer.
      uint32_t window;
      std::memcpy(&window, seq + ((pos >> 3) & (BUFFER_SIZE - 1)), sizeof(window));
      window >>= pos & 7;
      const uint32_t entry = table[window & ((1 << TABLE_BITS) - 1)];
      const int known = (entry >> 16) & 15;
      const int symbol = static_cast<int>(entry >> 20);
      if (symbol < NYT) {
        pos += known;
        *out++ = static_cast<uint8_t>(symbol);
        IncrementPlaces(window, known);
      } else {
        pos = DecodeBelowTable(pos + known, window, static_cast<index_t>(entry), known, out++);
      }
    }
    if (out == end || (pos >> 3) > bytesAvailable) {
      break;
    }
    // The bit-at-a-time walk works on the list form.
    if (youngActive) {
      KeepTableAndBudgets();
    }
    bitPos = pos;
    const int ch = DecodeSymbol();
    *out++ = static_cast<uint8_t>(ch);
    UpdateModel(ch);
    pos = bitPos;
  }
  bitPos = pos;
  compressedSize = bitPos >> 3;
  const int produced = static_cast<int>(out - start);
  plainSize += produced;
  return produced;
}

float kyCompressor_Huffman::GetCompressionRatio() const {
  return plainSize > 0 ? (plainSize - compressedSize) * 100.0f / plainSize : 0.0f;
}

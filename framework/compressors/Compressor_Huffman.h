// One-pass adaptive Huffman coder of bytes: both sides grow the same tree from an empty model, so
// the stream carries no table.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/compressors/Compressor.h"

class kyCompressor_Huffman : public kyCompressor_None {
public:
  static constexpr int BUFFER_SIZE = 65536;
  static constexpr int MAX_NODES = 768;
  static constexpr int NYT = 256;       // symbol of the escape node
  static constexpr int INTERNAL = 257;  // symbol of an internal node

  kyCompressor_Huffman();

  void Init(kyFile* f, bool compress, int wordLength) override;
  void FinishCompress() override;
  float GetCompressionRatio() const override;
  int GetBitCount() const override { return bitPos; }

  int Write(const void* inData, int inLength) override;
  int Read(void* outData, int outLength) override;

private:
  // Nodes are named by their byte offset in the pool and leader slots by their index, so that the
  // whole tree stays in the first-level cache and a link is an address without a multiplication.
  using index_t = uint16_t;
  static constexpr int NODE_SIZE = 32;
  // A missing link names the node past the pool, whose weight no count reaches within 2^32 - 2
  // bytes.
  static constexpr index_t NONE = MAX_NODES * NODE_SIZE;
  static constexpr uint32_t NONE_WEIGHT = 0xFFFFFFFFu;

  // A leader slot names the last node of a block of equal-weight nodes; free slots chain.
  struct leaderSlot_t {
    index_t node;
    index_t nextFree;
  };
  // Nearly every update step finds the node alone in its block before and after its increment, so
  // that nothing moves: the node's weight only grows. A node keeps how many such steps it may still
  // take (budget), counted from its list neighbours when anything around it last changed; a step of
  // a neighbour never shortens it, as a neighbour that only counts up stays clear of the node's
  // weight. The weight is key - budget, so such a step is one decrement.
  struct huffmanNode_t {
    index_t child[2];  // left (bit 0) and right (bit 1)
    index_t parent;
    index_t next;
    index_t prev;
    index_t head;  // the leader slot of the node's block
    int16_t symbol;  // byte of a leaf, NYT or INTERNAL
    // Where the table last put the node, its length and code; still its place when the table's path
    // there names it.
    uint8_t placeLength;
    uint8_t placeCode;
    uint32_t key;  // weight + budget; weights are only compared for equality, so they wrap
    uint32_t budget;
    uint32_t unused2[2];
  };
  static_assert(sizeof(huffmanNode_t) == NODE_SIZE, "two nodes a cache line");

  // Decoding: codes of up to TABLE_BITS bits decode with one look-up of the next TABLE_BITS bits;
  // longer ones continue from the node the look-up reached. Every change of the tree's top
  // TABLE_BITS levels rewrites the entries under the place that changed.
  static constexpr int TABLE_BITS = 8;
  // A young tree changes its top levels and moves its nodes with nearly every symbol, so the table
  // and the budgets cost more than they save until the model settles: the first TABLE_FROM_BYTES
  // bytes of a stream decode by walking the young tree (youngTree_t), and both are built when the
  // stream reaches that length. Short streams (one declaration's tokens) never pay for them.
  static constexpr int TABLE_FROM_BYTES = 2048;

  // The young tree of a decoder, kept by list position: positions run from the heaviest node (0, the
  // root) to the escape node (the last), the reverse of the list's order, so that new nodes join at
  // the end. A node is the record at its position; trading places moves records, and a parent's link
  // to a position stays valid when the node there changes. A block's leader (its last node in the
  // list) is its first position, kept for each weight. It is the same tree the list form grows,
  // without leader slots or budgets; the list form takes it over when the stream needs the table or
  // the bit-at-a-time walk. Its leaves hold labels, not bytes: a byte's label is the number of
  // distinct bytes the stream held before it (see prefixState_t).
  static constexpr int YOUNG_NODES = 2 * 256 + 1;
  // No young weight passes the number of bytes the young phase decodes.
  static constexpr int YOUNG_WEIGHTS = TABLE_FROM_BYTES + 2;
  struct youngNode_t {
    uint16_t child[2];
    uint16_t parent;
    int16_t symbol;
  };
  static_assert(sizeof(youngNode_t) == 8, "a position's record is found with a shift");
  struct youngTree_t {
    int count = 0;
    uint16_t root = 0;
    uint16_t climbs = 0;
    uint16_t symbolPos[257] = {};
    youngNode_t nodes[YOUNG_NODES];
    uint16_t climb[YOUNG_NODES];  // the last climb that counted the node at each position up
    // The weight at each position from weights[1] on; weights[0] stands before the root, heavier
    // than any node, so that no look at the place ahead needs a bound.
    uint32_t weights[YOUNG_NODES + 1];
    uint16_t leader[YOUNG_WEIGHTS];  // the first position of each weight's block, while it has one
  };
  static constexpr uint16_t YOUNG_NONE = 0xFFFF;
  void InitYoung();
  // The escape's update in the young tree: a leaf for symbol and its parent take the escape's place.
  // Returns the position the rest of the update climbs from (YOUNG_NONE for none).
  int AddYoung(int symbol);
  // The young tree's update from the node at position at up to the root.
  void IncrementYoung(int at);
  // The whole update for a decoded label: a label the tree lacks (the next one) joins it first.
  void CountYoung(int label);
  // The nodes at a and b, of one weight and neither the other's ancestor, trade places in the tree and
  // the list.
  void SwapYoung(int a, int b);
  // The node at and its parent, of one weight, trade list places only; the tree keeps its shape.
  void SwapYoungWithParent(int at, int parentAt);
  // Hands the young tree to the list form (nodes, list, leader slots) and ends the young phase.
  void LinkYoung();

  // Streams of one kind often follow one pattern: one declaration's token stream repeats the
  // header and most indexes of the next, with a few indexes of its own. The update never looks at
  // a symbol's value, only at which leaf it reaches, so two streams whose bytes repeat in the same
  // order (the same labels) grow the same labelled tree and code each symbol with the same bits,
  // but for the byte after an escape. The decoder keeps what earlier streams showed of those
  // trees as an automaton over label sequences: a state is a stream prefix, each move out of it
  // the bits of a code its tree had and the label they decode to (an escape's move takes any byte
  // the stream has not held). A stream follows the known moves without a tree, and rebuilds the
  // tree only where it leaves them: from the nearest kept tree above, replaying the labels since.
  struct prefixMove_t {
    uint32_t code;  // the code's bits in read order, the first lowest
    int32_t to;  // -1 for no move
    int32_t next;  // the state's next move in prefixMoves, -1 for none
    uint16_t label;
    uint8_t length;
    uint8_t escape;  // the code is the escape's and the byte after it is new to the stream
  };
  static_assert(sizeof(prefixMove_t) == 16, "four moves a cache line");
  static uint32_t CodeMask(int length) { return static_cast<uint32_t>((uint64_t{1} << length) - 1); }
  // What the walk does not read: a state's first move is in prefixFirst, the others chain from it in
  // prefixMoves in the order they were found.
  struct prefixState_t {
    int32_t parent;
    int32_t lastMove;  // the last of the chain, -1 while there is none
    int32_t tree;  // offset of the tree kept at this state in prefixTrees, -1 for none
    uint16_t label;  // the label of the move into the state
    uint16_t depth;  // the symbols of the prefix
    uint16_t moves;
  };
  static_assert(sizeof(prefixState_t) == 20, "states stay small");
  static constexpr prefixMove_t NO_MOVE = {0, -1, -1, 0, 0, 0};
  // Bounds on what the automaton keeps, so that a coder that sees many unlike streams stays small:
  // prefixes past PREFIX_DEPTH symbols, codes past 32 bits and states past PREFIX_MOVES moves
  // decode by the tree only. A tree is kept every PREFIX_TREE_EVERY symbols along a prefix and
  // where a stream left the known moves, while prefixTrees has room.
  static constexpr int PREFIX_DEPTH = 256;
  static constexpr int PREFIX_STATES = 1 << 16;
  static constexpr int PREFIX_MOVES = 64;
  static constexpr int PREFIX_TREE_EVERY = 16;
  static constexpr size_t PREFIX_TREE_BYTES = 2u << 20;
  // What one young decode step found, for the automaton: the code's length in bits and the label,
  // or recordable false when the step cannot be a move (an escape to a byte the stream holds).
  struct youngStep_t {
    int length;
    int label;
    bool escape;
    bool recordable;
  };
  // Follows the stream into a new state after a step decoded by the tree; leaves the automaton
  // (prefixAt -1) where it keeps no more.
  void RecordStep(int from, const youngStep_t& step);
  // The young phase's symbols from pos into out up to end, each starting before fastEnd: by the known
  // moves while they last, then by the tree. Kept out of Read, whose table loop is the long
  // streams' hot path.
  __attribute__((noinline)) int DecodeYoungRun(int pos, uint8_t*& out, const uint8_t* end, int fastEnd);
  // Follows the known moves from the stream's state while they match, from pos into out up to
  // end, each symbol starting before fastEnd; returns the position past them.
  int WalkPrefix(int pos, uint8_t*& out, const uint8_t* end, int fastEnd);
  // Rebuilds the young tree of the stream's state, which the stream reached by known moves.
  void RebuildPrefixTree();
  void KeepPrefixTree(int state);
  // The stream's labels start over.
  void ForgetLabels();
  // Gives ch, new to the stream, the next label.
  void Label(int ch) {
    byteLabel[ch] = static_cast<uint16_t>(labels);
    labelByte[labels++] = static_cast<uint8_t>(ch);
  }

  // The coded bytes, with room for an eight-byte peek at the last one.
  uint8_t seq[BUFFER_SIZE + 8] = {};
  int bitPos = 0;
  int bytesAvailable = 0;
  int windowsRead = 0;
  int nodesUsed = 0;
  int slotsUsed = 0;
  bool everInitialised = false;
  // The decoder keeps table and paths in step with the tree.
  bool tableKept = false;
  // The decoder's model lives in young (the list form is stale) until LinkYoung.
  bool youngActive = false;
  int compressedSize = 0;
  int plainSize = 0;
  index_t root = NONE;
  index_t listHead = NONE;
  index_t listTail = NONE;
  index_t symbolNode[257] = {};
  index_t freeSlots = NONE;
  huffmanNode_t nodes[MAX_NODES + 1];
  leaderSlot_t slots[MAX_NODES];
  // The node reached in the low 16 bits, the bits its code (or the first TABLE_BITS of it) takes in
  // the next 4, its symbol above.
  uint32_t table[1 << TABLE_BITS];
  // The node at each place of the tree's top TABLE_BITS levels along every pattern: paths[p][j] is
  // the node the first j bits of pattern p reach, for j up to the length of table[p]; the entries
  // past it are stale. A decoded code's ancestors come from here without climbing parent links.
  index_t paths[1 << TABLE_BITS][TABLE_BITS + 1];

  youngTree_t young;

  // The stream's labels: each byte's (YOUNG_NONE while the stream has not held it) and each
  // label's byte.
  uint16_t byteLabel[256];
  uint8_t labelByte[256];
  int labels = 0;
  std::vector<prefixState_t> prefixStates;
  std::vector<prefixMove_t> prefixFirst;
  std::vector<prefixMove_t> prefixMoves;
  std::vector<uint8_t> prefixTrees;
  // The stream's state, -1 once it left the automaton; while youngStale the young tree is not yet
  // that state's.
  int prefixAt = -1;
  bool youngStale = false;

  huffmanNode_t& Node(index_t n) { return *reinterpret_cast<huffmanNode_t*>(reinterpret_cast<char*>(nodes) + n); }
  const huffmanNode_t& Node(index_t n) const {
    return *reinterpret_cast<const huffmanNode_t*>(reinterpret_cast<const char*>(nodes) + n);
  }
  int16_t& Symbol(index_t n) { return Node(n).symbol; }
  int Symbol(index_t n) const { return Node(n).symbol; }
  uint32_t Weight(index_t n) const { return Node(n).key - Node(n).budget; }
  void SetWeight(index_t n, uint32_t w) { Node(n).key = w + Node(n).budget; }
  index_t TakeNode() { return static_cast<index_t>(nodesUsed++ * NODE_SIZE); }

  void PutBit(int bit);
  int GetBit();
  // The bit-at-a-time walk, used where a refill can fall inside the symbol's bits.
  int DecodeSymbol();
  // The update after a code within the table: its leaf and ancestors are the pattern's path, the
  // leaf's at the code's length.
  void IncrementPlaces(uint32_t window, int known);
  // Decodes what the table does not finish (a longer code, the escape) from pos, which stands past
  // the table's known bits, into out, updates the model and returns the position past the symbol.
  int DecodeBelowTable(int pos, uint32_t window, index_t node, int known, uint8_t* out);
  void FillTable(index_t node, int code, int length);
  // Builds the table and counts every node's budget: the decoder's stream has grown long enough.
  void KeepTableAndBudgets();
  // The code of the place node holds in the tree, in read order; its length, or TABLE_BITS + 1 when
  // the place lies below the table.
  int PlaceCode(index_t node, int* code) const;
  // The same found by climbing the parent links (checks PlaceCode in debug builds).
  int ClimbPlaceCode(index_t node, int* code) const;
  // Sends the bits of node's path from the root; path receives its nodes, node first, and the count
  // is returned.
  int SendPath(index_t node, index_t* path);
  void UpdateModel(int symbol);
  void IncrementWeight(index_t node);
  // The next PEEK_BITS bits (at least) from pos, the first lowest (the stream stands away from a
  // refill).
  static constexpr int PEEK_BITS = 56;
  uint64_t PeekBits(int pos) const {
    uint64_t bits;
    std::memcpy(&bits, seq + ((pos >> 3) & (BUFFER_SIZE - 1)), sizeof(bits));
    return bits >> (pos & 7);
  }
  // The byte after an escape code at pos (the stream stands away from a refill).
  int EscapedByte(int pos) const;
  // Decodes one symbol from pos by walking the young tree from its root (the stream stands away
  // from a refill), updates it and returns the position past the symbol; step receives what it
  // found.
  int DecodeYoung(int pos, uint8_t* out, youngStep_t* step);
  // One step of the quick update: the node only counts up. False, with nothing done, when it may
  // have to move, change blocks or trade with its parent.
  bool CountUp(index_t node) {
    uint32_t& budget = Node(node).budget;
#ifndef NDEBUG
    CheckBudget(node);
#endif
    // Decremented first, so that the step is one read-modify-write; a spent budget stays at zero.
    if (__builtin_expect(budget-- != 0, 1)) {
      return true;
    }
    budget = 0;
    return CountUpAfterRefresh(node);
  }
  // Asserts that a node with budget left may take the quick step: nothing ahead within one of its
  // weight, nothing behind at its weight, its parent not right behind it, its leader slot its own.
  void CheckBudget(index_t node) const;
  // The neighbours may have counted up since the budget was set.
  __attribute__((noinline)) bool CountUpAfterRefresh(index_t node);
  // Climbs from the node at level j of pattern p's path, those below it up to level known done.
  __attribute__((noinline)) void ClimbFromPattern(const index_t* p, int known, int j);
  // Counts node's budget again from its neighbours, keeping its weight; NONE is left alone.
  void Refresh(index_t node) {
    if (node == NONE) {
      return;
    }
    huffmanNode_t& n = Node(node);
    const uint32_t weight = Weight(node);
    uint32_t budget = 0;
    // Same weight behind, or the parent right behind (a trade), stops at once; otherwise the node
    // counts up until it comes within one of the node ahead.
    if (n.prev != n.parent && Weight(n.prev) != weight) {
      const uint32_t gap = Weight(n.next) - weight;
      budget = gap > 1 ? gap - 1 : 0;
    }
    n.budget = budget;
    n.key = weight + budget;
  }
  // Refreshes node and both its list neighbours.
  void RefreshAround(index_t node);
  // The update of a decoded leaf whose path (leaf to root) is known.
  void IncrementPath(index_t* path, int count);
  // The update from node up, each node taking the quick step when it can; path holds the depth
  // nodes already stepped through below it.
  void Climb(index_t node, index_t* path, int depth);
  // The same from path[depth], whose quick step has just found its budget spent (asking again
  // would count the budget again to the same zero): its general step, then the climb above it.
  void ClimbAfterFailedStep(index_t* path, int depth);
  void TradeWithParents(const index_t* path, int depth);
  // The general update step of one node: it moves to the end of its block, counts up and leaves
  // or joins blocks as its weight says.
  void Step(index_t node);
  void SwapInTree(index_t a, index_t b);
  void SwapInList(index_t a, index_t b);
  index_t AllocLeaderSlot();
  void FreeLeaderSlot(index_t slot);
};

// One-pass adaptive Huffman coder of bytes: both sides grow the same tree from an empty model, so
// the stream carries no table.
#pragma once

#include <cstdint>

#include "framework/compressors/Compressor.h"

class kyCompressor_Huffman : public kyCompressor_None {
public:
  static constexpr int BUFFER_SIZE = 65536;
  static constexpr int MAX_NODES = 768;
  static constexpr int NYT = 256;       // symbol of the escape node
  static constexpr int INTERNAL = 257;  // symbol of an internal node

  kyCompressor_Huffman() = default;

  void Init(kyFile* f, bool compress, int wordLength) override;
  void FinishCompress() override;
  float GetCompressionRatio() const override;
  int GetBitCount() const override { return bitPos; }

  int Write(const void* inData, int inLength) override;
  int Read(void* outData, int outLength) override;

private:
  // Nodes are named by their byte offset in the pool and leader slots by their index, so that a node
  // takes 16 bytes, the whole tree stays in the first-level cache and a link is an address without a
  // multiplication.
  using index_t = uint16_t;
  static constexpr int NODE_SIZE = 16;
  // A missing link names the node past the pool, whose weight no count reaches within 2^32 - 2
  // bytes: the quick update steps read a neighbour's weight without testing the link first.
  static constexpr index_t NONE = MAX_NODES * NODE_SIZE;
  static constexpr uint32_t NONE_WEIGHT = 0xFFFFFFFFu;

  // A leader slot names the last node of a block of equal-weight nodes; free slots chain.
  struct leaderSlot_t {
    index_t node;
    index_t nextFree;
  };
  struct huffmanNode_t {
    index_t child[2];  // left (bit 0) and right (bit 1)
    index_t parent;
    index_t next;
    index_t prev;
    index_t head;  // the leader slot of the node's block
    uint32_t weight;  // only compared for equality, so counts wrap rather than overflow
  };
  static_assert(sizeof(huffmanNode_t) == NODE_SIZE, "a node is a quarter of a cache line");

  // Decoding: codes of up to TABLE_BITS bits decode with one look-up of the next TABLE_BITS bits;
  // longer ones continue from the node the look-up reached. Every change of the tree's top
  // TABLE_BITS levels rewrites the entries under the place that changed.
  static constexpr int TABLE_BITS = 8;

  // The coded bytes, with room for a four-byte peek at the last one.
  uint8_t seq[BUFFER_SIZE + 4] = {};
  int bitPos = 0;
  int bytesAvailable = 0;
  int windowsRead = 0;
  int nodesUsed = 0;
  int slotsUsed = 0;
  bool everInitialised = false;
  int compressedSize = 0;
  int plainSize = 0;
  index_t root = NONE;
  index_t listHead = NONE;
  index_t listTail = NONE;
  index_t symbolNode[257] = {};
  index_t freeSlots = NONE;
  huffmanNode_t nodes[MAX_NODES + 1];
  int16_t symbols[MAX_NODES + 1];  // byte of a leaf, NYT or INTERNAL
  leaderSlot_t slots[MAX_NODES];
  // The node reached in the low 16 bits, the bits its code (or the first TABLE_BITS of it) takes in
  // the next 4, its symbol above.
  uint32_t table[1 << TABLE_BITS];
  // The node at each place of the tree's top TABLE_BITS levels: the place reached by the first j
  // bits of pattern p is index (1 << j) | (p & ((1 << j) - 1)). A decoded code's ancestors come
  // from here without climbing parent links.
  index_t places[2 << TABLE_BITS];

  huffmanNode_t& Node(index_t n) { return *reinterpret_cast<huffmanNode_t*>(reinterpret_cast<char*>(nodes) + n); }
  const huffmanNode_t& Node(index_t n) const {
    return *reinterpret_cast<const huffmanNode_t*>(reinterpret_cast<const char*>(nodes) + n);
  }
  int16_t& Symbol(index_t n) { return symbols[n / NODE_SIZE]; }
  int Symbol(index_t n) const { return symbols[n / NODE_SIZE]; }
  index_t TakeNode() { return static_cast<index_t>(nodesUsed++ * NODE_SIZE); }

  void PutBit(int bit);
  int GetBit();
  // The bit-at-a-time walk, used where a refill can fall inside the symbol's bits.
  int DecodeSymbol();
  // The update after a code within the table: its leaf and ancestors are the places its first bits
  // reach, the leaf's at the code's length.
  void IncrementPlaces(uint32_t window, int known);
  // Decodes what the table does not finish (a longer code, the escape) from bit, which stands past
  // the table's known bits, updates the model and moves bit past the symbol.
  int DecodeBelowTable(int& bit, uint32_t window, index_t node, int known);
  void FillTable(index_t node, int code, int length);
  // The code of the place node holds in the tree, in read order; its length, or TABLE_BITS + 1 when
  // the place lies below the table.
  int PlaceCode(index_t node, int* code) const;
  // Sends the bits of node's path from the root; path receives its nodes, node first, and the count
  // is returned.
  int SendPath(index_t node, index_t* path);
  void UpdateModel(int symbol);
  void IncrementWeight(index_t node);
  // One step of the quick update: the node only counts up, noting in trade whether its parent
  // stands right before it. False, with nothing done, when the node must move or change blocks.
  bool CountUp(index_t node, bool* trade);
  // The update of a decoded leaf whose path (leaf to root) is known.
  void IncrementPath(index_t* path, int count);
  // The update from node up; path holds the depth nodes already stepped through below it.
  void Climb(index_t node, index_t* path, int depth);
  void TradeWithParents(const index_t* path, int depth);
  void SwapInTree(index_t a, index_t b);
  void SwapInList(index_t a, index_t b);
  index_t AllocLeaderSlot();
  void FreeLeaderSlot(index_t slot);
};

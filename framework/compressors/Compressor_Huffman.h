// One-pass adaptive Huffman coder of bytes: both sides grow the same tree from an empty model, so
// the stream carries no table.
#pragma once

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
  struct huffmanNode_t;
  // A leader slot names the last node of a block of equal-weight nodes; free slots chain.
  struct leaderSlot_t {
    huffmanNode_t* node;
    leaderSlot_t* nextFree;
  };
  struct huffmanNode_t {
    huffmanNode_t* child[2];  // left (bit 0) and right (bit 1)
    huffmanNode_t* parent;
    huffmanNode_t* next;
    huffmanNode_t* prev;
    leaderSlot_t* head;
    int weight;
    int symbol;
  };

  uint8_t seq[BUFFER_SIZE];
  int bitPos = 0;
  int bytesAvailable = 0;
  int windowsRead = 0;
  int nodesUsed = 0;
  int slotsUsed = 0;
  bool everInitialised = false;
  int compressedSize = 0;
  int plainSize = 0;
  huffmanNode_t* root = nullptr;
  huffmanNode_t* listHead = nullptr;
  huffmanNode_t* listTail = nullptr;
  huffmanNode_t* symbolNode[257] = {};
  leaderSlot_t* freeSlots = nullptr;
  huffmanNode_t nodes[MAX_NODES];
  leaderSlot_t slots[MAX_NODES];

  void PutBit(int bit);
  int GetBit();
  // The bits of one symbol's walk, taken straight from the buffer when no refill can fall inside it.
  int DecodeSymbol();
  void SendPath(const huffmanNode_t* node);
  void SendSymbol(int symbol);
  void UpdateModel(int symbol);
  void IncrementWeight(huffmanNode_t* node);
  void SwapInTree(huffmanNode_t* a, huffmanNode_t* b);
  static void SwapInList(huffmanNode_t* a, huffmanNode_t* b);
  leaderSlot_t* AllocLeaderSlot();
  void FreeLeaderSlot(leaderSlot_t* slot);
};

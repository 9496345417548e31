// The protocol's three fixed Huffman coders and the byte frequencies they are built over. Each table gives byte 0 its
// measured count and spreads the rest of the measured total over the other 255 values, falling off
// as 1 / (value + 4): every value keeps a code and none is longer than about a dozen bits, so a
// coded block never grows by much more than half. Both ends build the same tables.
#include <cstdint>

#include "framework/compressors/Compressor_FixedHuffman.h"
#include "network/AsyncNetwork.h"

namespace {

struct frequencyTable_t {
  int counts[256];
};

frequencyTable_t MakeTable(int64_t zeroCount, int64_t total) {
  frequencyTable_t table{};
  int64_t weights[256] = {};
  int64_t weightSum = 0;
  for (int i = 1; i < 256; i++) {
    weights[i] = 1000000000 / (i + 4);
    weightSum += weights[i];
  }
  const int64_t rest = total - zeroCount;
  int64_t given = 0;
  for (int i = 1; i < 256; i++) {
    int64_t c = rest * weights[i] / weightSum;
    table.counts[i] = static_cast<int>(c < 1 ? 1 : c);
    given += table.counts[i];
  }
  // What the divisions left over goes to the second most frequent value.
  table.counts[1] += static_cast<int>(rest - given);
  table.counts[0] = static_cast<int>(zeroCount);
  return table;
}

frequencyTable_t messageTable = MakeTable(6806369, 17271545);
frequencyTable_t entityTable = MakeTable(10027828, 75731302);
frequencyTable_t usercmdTable = MakeTable(3818969, 24279080);

kyCompressor_FixedHuffman* messageCompressor = nullptr;
kyCompressor_FixedHuffman* entityCompressor = nullptr;
kyCompressor_FixedHuffman* usercmdCompressor = nullptr;

}  // namespace

const int* kyAsyncNetwork::MessageFrequencies() { return messageTable.counts; }
const int* kyAsyncNetwork::EntityFrequencies() { return entityTable.counts; }
const int* kyAsyncNetwork::UsercmdFrequencies() { return usercmdTable.counts; }

kyCompressor_FixedHuffman* kyAsyncNetwork::GetMessageCompressor() { return messageCompressor; }
kyCompressor_FixedHuffman* kyAsyncNetwork::GetEntityCompressor() { return entityCompressor; }
kyCompressor_FixedHuffman* kyAsyncNetwork::GetUsercmdCompressor() { return usercmdCompressor; }

void kyAsyncNetwork::CreateCompressors() {
  FreeCompressors();
  messageCompressor = static_cast<kyCompressor_FixedHuffman*>(kyCompressor::AllocFixedHuffman(messageTable.counts));
  entityCompressor = static_cast<kyCompressor_FixedHuffman*>(kyCompressor::AllocFixedHuffman(entityTable.counts));
  usercmdCompressor = static_cast<kyCompressor_FixedHuffman*>(kyCompressor::AllocFixedHuffman(usercmdTable.counts));
}

void kyAsyncNetwork::FreeCompressors() {
  delete messageCompressor;
  delete entityCompressor;
  delete usercmdCompressor;
  messageCompressor = entityCompressor = usercmdCompressor = nullptr;
}

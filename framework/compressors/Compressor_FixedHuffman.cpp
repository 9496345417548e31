// Fixed-table Huffman coding for short messages, and the console command that builds a table from
// a sample file.
#include "framework/compressors/Compressor_FixedHuffman.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"

// Turns 256 byte counts into one Huffman tree, which yields the code words for writing and a
// 12-bit lookup table for reading. Data takes one of two routes over these tables: a stream
// through a 1024-byte buffer, begun by Init, run by Write or Read and closed by FinishCompress
// when writing, or whole blocks in memory that leave the stream's state alone. New counts need
// ResetFrequencies, then BuildFrequencies, then Init, because only the reset marks the built code
// as stale. The command at the end follows that order on a file, decodes its own output as a test
// and prints the counts.
kyCompressor_FixedHuffman::kyCompressor_FixedHuffman(int* frequencies_) : frequencies(frequencies_) {
  std::memset(codes, 0, sizeof(codes));
  std::memset(buffer, 0, sizeof(buffer));
  if (frequencies) {
    BuildTree();
  }
}

kyCompressor_FixedHuffman::~kyCompressor_FixedHuffman() { FreeTree(root); }

void kyCompressor_FixedHuffman::FreeTree(node_t* node) {
  // Iterative so that a 255-level tree needs no deep recursion.
  node_t* stack[512];
  int n = 0;
  if (node) {
    stack[n++] = node;
  }
  while (n > 0) {
    node_t* cur = stack[--n];
    if (cur->left) {
      stack[n++] = cur->left;
    }
    if (cur->right) {
      stack[n++] = cur->right;
    }
    // Both children are on the stack by now, so the node's links are no longer needed.
    delete cur;
  }
}

namespace {

// Inserts before the first node whose frequency is at least the new one's.
template <typename Node>
void InsertOrdered(Node*& list, Node* node) {
  // Working on the link rather than the node makes the empty list and the front no special case.
  // Among equal frequencies the newest node comes first; this tie order shapes the codes, so coder
  // and decoder must share it as well as the table.
  Node** link = &list;
  while (*link && (*link)->frequency < node->frequency) {
    link = &(*link)->next;
  }
  node->next = *link;
  *link = node;
}

}  // namespace

void kyCompressor_FixedHuffman::BuildTree() {
  node_t* list = nullptr;
  for (int i = 0; i < 256; i++) {
    node_t* leaf = new node_t{i, frequencies[i], nullptr, nullptr, nullptr};
    InsertOrdered(list, leaf);
  }
  // Each round replaces two nodes by one, so 255 rounds leave a single node of the 256 leaves, the
  // root. The lighter of the pair becomes the left child.
  for (int i = 0; i < 255; i++) {
    node_t* a = list;
    node_t* b = a->next;
    list = b->next;
    // The sum is 64 bits wide, as several counts near the int limit would overflow 32.
    node_t* inner = new node_t{-1, a->frequency + b->frequency, nullptr, a, b};
    InsertOrdered(list, inner);
  }

  std::memset(codes, 0, sizeof(codes));
  struct step_t {
    node_t* node;
    int depth;
    // Eight words hold 256 bits, enough for the longest possible code of 255.
    uint32_t bits[8];
  };
  // Depth-first walk with an explicit stack of paths.
  static thread_local step_t stack[512];
  int n = 0;
  stack[n] = step_t{list, 0, {}};
  n++;
  while (n > 0) {
    // Taken by value, because the pushes below overwrite this stack slot.
    const step_t cur = stack[--n];
    if (cur.node->symbol >= 0) {
      code_t& c = codes[cur.node->symbol];
      std::memcpy(c.bits, cur.bits, sizeof(c.bits));
      c.length = cur.depth;
      continue;
    }
    step_t right = cur;
    right.node = cur.node->right;
    right.depth = cur.depth + 1;
    // Going right sets the bit for this level: at depth 33 that is bit 1 of word 1. Going left
    // needs no change, as bits from the current depth on are still zero.
    right.bits[cur.depth >> 5] |= 1u << (cur.depth & 31);
    stack[n++] = right;
    step_t left = cur;
    left.node = cur.node->left;
    left.depth = cur.depth + 1;
    stack[n++] = left;
  }

  maxLength = 0;
  for (int i = 0; i < 256; i++) {
    // Only the lowest 32 bits are kept, so users of shortCodes must check maxLength first.
    shortCodes[i] = codes[i].bits[0];
    shortLengths[i] = static_cast<uint8_t>(codes[i].length);  // 256 leaves: at most 255 deep
    maxLength = codes[i].length > maxLength ? codes[i].length : maxLength;
  }

  // Frees the tree of an earlier build; on the first build root is null and nothing happens.
  FreeTree(root);
  root = list;
  built = true;
  // Must come after root is replaced: it walks the new tree and overwrites the peekNode pointers
  // that still lead into the freed one.
  BuildPeekTable();
}

void kyCompressor_FixedHuffman::BuildPeekTable() {
  for (int pattern = 0; pattern < (1 << PEEK_BITS); pattern++) {
    // Bit k of the pattern is the k-th bit read, as the stream packs them.
    const node_t* node = root;
    int used = 0;
    // Stops at a leaf or after 12 bits. A 3-bit code read as 1, 0, 1 therefore fills all 512
    // patterns whose low three bits are 101, each with length 3.
    while (node->symbol < 0 && used < PEEK_BITS) {
      node = ((pattern >> used) & 1) ? node->right : node->left;
      used++;
    }
    const bool whole = node->symbol >= 0;
    // A longer code stores 12 | 0x80 = 0x8C and a symbol of 0 that must not be used; decoding goes
    // on from peekNode instead.
    peek[pattern] =
        peek_t{static_cast<uint8_t>(whole ? node->symbol : 0), static_cast<uint8_t>(used | (whole ? 0 : 0x80))};
    peekNode[pattern] = node;
  }
}

void kyCompressor_FixedHuffman::PrepareCode() {
  if (!frequencies) {
    kyLib::common->Error("kyCompressor_FixedHuffman::Init: no huffman frequency table set");
  }
  // Costs one test once the code stands, so the block calls can make this check every time.
  if (!built) {
    BuildTree();
  }
}

void kyCompressor_FixedHuffman::Init(kyFile* f, bool compress_, int wordLength_) {
  (void)wordLength_;
  PrepareCode();
  plainTotal = codedTotal = 0;
  std::memset(buffer, 0, sizeof(buffer));
  // A bufferLength of 0 makes the first WriteBits set up the buffer and the first ReadBit fill it.
  bufferLength = bitPos = 0;
  inputExhausted = false;
  plainRead = 0;
  compressing = compress_;
  compress = compress_;
  file = f;
}

void kyCompressor_FixedHuffman::WriteBits(uint32_t value, int numBits) {
  // Flushes before the bits could reach the buffer's end, so the loop below needs no bounds check.
  // With bitPos 8170 and 32 more bits, 1021 whole bytes go out and bitPos becomes 2.
  if (bitPos + numBits >= bufferLength * 8) {
    const int n = bitPos >> 3;
    // The byte in progress is saved before the buffer is cleared and becomes the first byte of the
    // new one, keeping its bits already set.
    const uint8_t partial = buffer[n < BUFFER_SIZE ? n : BUFFER_SIZE - 1];
    if (n > 0) {
      const int written = file ? file->Write(buffer, n) : 0;
      if (written < n) {
        kyLib::common->Error("kyCompressor_FixedHuffman::WriteBits: short write %d %d", n, written);
      }
      codedTotal += n;
    }
    std::memset(buffer, 0, sizeof(buffer));
    bufferLength = BUFFER_SIZE;
    bitPos -= 8 * n;
    buffer[0] = partial;
  }
  while (numBits > 0) {
    const int offset = bitPos & 7;
    // Fills up the current byte first: 5 bits at offset 6 are split into 2 and then 3.
    const int put = (8 - offset) < numBits ? (8 - offset) : numBits;
    buffer[bitPos >> 3] |= static_cast<uint8_t>((value & ((1u << put) - 1)) << offset);
    value = put < 32 ? value >> put : 0;
    numBits -= put;
    bitPos += put;
  }
}

int kyCompressor_FixedHuffman::Write(const void* data, int length) {
  if (!compressing || length <= 0) {
    return 0;
  }
  // Counts whole bytes only, so bits still waiting in an unfinished byte show up in a later call's
  // result.
  const int before = codedTotal + (bitPos >> 3);
  plainTotal += length;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  for (int i = 0; i < length; i++) {
    const code_t& c = codes[in[i]];
    // A 40-bit code goes out as one full word and then 8 bits.
    const int words = c.length >> 5;
    for (int j = 0; j < words; j++) {
      WriteBits(c.bits[j], 32);
    }
    if (c.length & 31) {
      WriteBits(c.bits[words], c.length & 31);
    }
  }
  return codedTotal + (bitPos >> 3) - before;
}

void kyCompressor_FixedHuffman::FinishCompress() {
  if (!compressing) {
    return;
  }
  // Rounds up, so 13 bits take 2 bytes and the unused high bits stay zero.
  const int n = (bitPos + 7) >> 3;
  const int written = (file && n > 0) ? file->Write(buffer, n) : 0;
  if (written < n) {
    kyLib::common->Error("kyCompressor_FixedHuffman::FinishCompress: short write %d %d", n, written);
  }
  codedTotal += n;
  std::memset(buffer, 0, sizeof(buffer));
  // The next Write starts a new block on a byte boundary. The totals are kept, so the ratio covers
  // all blocks since Init.
  bufferLength = bitPos = 0;
}

int kyCompressor_FixedHuffman::ReadBit() {
  // True when every loaded bit is used, and also right after Init, when both sides are 0.
  if (bitPos == bufferLength * 8) {
    const int got = file ? file->Read(buffer, BUFFER_SIZE) : 0;
    if (got <= 0) {
      // Coded input comes from peers and demo files: running out is the caller's to handle (drop
      // the packet, stop the demo), never an error that could stop a server.
      inputExhausted = true;
      return -1;
    }
    // When reading, codedTotal counts bytes loaded, not bytes used; Read and GetBitCount subtract
    // what is still unread.
    codedTotal += got;
    bufferLength = got;
    bitPos = 0;
  }
  const int bit = (buffer[bitPos >> 3] >> (bitPos & 7)) & 1;
  bitPos++;
  return bit;
}

// The caller must pass a position inside the data, as the first byte is read unchecked. Three
// bytes are enough: a shift of at most 7 plus 12 bits is 19.
uint32_t kyCompressor_FixedHuffman::PeekPattern(const uint8_t* data, int length, int64_t pos) {
  const int64_t byte = pos >> 3;
  uint32_t window = data[byte];
  if (byte + 1 < length) {
    window |= static_cast<uint32_t>(data[byte + 1]) << 8;
  }
  if (byte + 2 < length) {
    window |= static_cast<uint32_t>(data[byte + 2]) << 16;
  }
  return (window >> (pos & 7)) & ((1u << PEEK_BITS) - 1);
}

int kyCompressor_FixedHuffman::DecodeSymbol() {
  const node_t* node = root;
  if (bitPos + PEEK_BITS <= bufferLength * 8) {
    // Every peeked bit is in the buffer, so the bits a code takes are the ones the walk would take,
    // and no refill can be due inside it.
    const uint32_t pattern = PeekPattern(buffer, bufferLength, bitPos);
    const peek_t& e = peek[pattern];
    // For a long code Length drops the flag and gives 12, the bits already walked to reach
    // peekNode.
    bitPos += e.Length();
    if (e.Whole()) {
      return e.symbol;
    }
    node = peekNode[pattern];
  }
  // Also handles the end of the buffer, starting from the root there and refilling through ReadBit
  // as needed.
  while (node->symbol < 0) {
    const int bit = ReadBit();
    if (bit < 0) {
      return -1;
    }
    node = bit ? node->right : node->left;
  }
  return node->symbol;
}

int kyCompressor_FixedHuffman::Read(void* data, int length) {
  if (compressing || length <= 0 || !root) {
    return 0;
  }
  if (inputExhausted) {
    return -1;
  }
  // Bytes used so far: with 1024 loaded and bitPos at 100, this is 1024 - (1024 - 12) = 12.
  const int before = codedTotal - (bufferLength - (bitPos >> 3));
  uint8_t* out = static_cast<uint8_t*>(data);
  int i = 0;
  while (i < length) {
    // Whole codes that lie in the buffer, with the position kept in a register.
    int pos = bitPos;
    const int dataEnd = bufferLength * 8;
    bool longCode = false;
    // The limit of 8 bytes keeps the copy below inside the buffer array, even where its end holds
    // no data.
    while (i < length && pos < dataEnd && (pos >> 3) + 8 <= BUFFER_SIZE && !longCode) {
      // Bits past the buffer's data may be peeked but are never taken: a code is, being a prefix
      // code, the same whatever follows it, and it is taken only when it ends inside the data.
      uint64_t window;
      // Puts the first byte in the lowest bits on a little-endian machine, which the bit order of
      // the codes relies on.
      std::memcpy(&window, buffer + (pos >> 3), sizeof(window));
      window >>= pos & 7;
      // The last position with 12 bits left in the window: starting at 5 it is 52, which leaves
      // bits 52 to 63.
      const int windowEnd = pos + 64 - (pos & 7) - PEEK_BITS;
      while (i < length && pos <= windowEnd) {
        const peek_t& e = peek[window & ((1u << PEEK_BITS) - 1)];
        // Nothing has been taken yet at this point, so DecodeSymbol can start the same code again
        // from its first bit.
        if (!e.Whole() || pos + e.Length() > dataEnd) {
          longCode = true;
          break;
        }
        out[i++] = e.symbol;
        pos += e.bits;
        window >>= e.bits;
      }
    }
    bitPos = pos;
    if (i == length) {
      break;
    }
    // A long code, the buffer's last bits or a refill: one symbol the general way.
    const int symbol = DecodeSymbol();
    if (symbol < 0) {
      plainRead += i;
      return -1;
    }
    out[i++] = static_cast<uint8_t>(symbol);
  }
  plainRead += length;
  return codedTotal - (bufferLength - (bitPos >> 3)) - before;
}

int kyCompressor_FixedHuffman::CodedSize(const uint8_t* data, int length) {
  PrepareCode();
  // 64 bits, since a long input with codes of up to 255 bits could pass the range of int.
  int64_t bits = 0;
  for (int i = 0; i < length; i++) {
    bits += shortLengths[data[i]];
  }
  return static_cast<int>((bits + 7) >> 3);
}

void kyCompressor_FixedHuffman::EncodeBlock(const uint8_t* data, int length, uint8_t* out) {
  PrepareCode();
  // Bits gather in a 64-bit word and leave it 32 at a time, so a piece of up to 32 bits always fits.
  uint64_t pending = 0;
  int count = 0;
  auto flush32 = [&]() {
    for (int k = 0; k < 4; k++) {
      *out++ = static_cast<uint8_t>(pending >> (8 * k));
    }
    // Dropping the 32 bits written brings count back below 32, which every put depends on.
    pending >>= 32;
    count -= 32;
  };
  auto put = [&](uint32_t bits, int numBits) {
    // Needs no mask, because code words are zero above their length.
    pending |= static_cast<uint64_t>(bits) << count;
    count += numBits;
    if (count >= 32) {
      flush32();
    }
  };
  int i = 0;
  // At worst 31 + 16 + 16 = 63 bits are pending, so one flush per pair is enough. An odd last byte
  // falls through to the next loop.
  if (maxLength <= 16) {
    // Two codes of at most 16 bits fit beside fewer than 32 pending bits.
    for (; i + 1 < length; i += 2) {
      pending |= static_cast<uint64_t>(shortCodes[data[i]]) << count;
      count += shortLengths[data[i]];
      pending |= static_cast<uint64_t>(shortCodes[data[i + 1]]) << count;
      count += shortLengths[data[i + 1]];
      if (count >= 32) {
        flush32();
      }
    }
  }
  if (maxLength <= 32) {
    for (; i < length; i++) {
      put(shortCodes[data[i]], shortLengths[data[i]]);
    }
  }
  // Only runs when some code is longer than 32 bits and the short words are therefore cut off.
  for (; i < length; i++) {
    const code_t& c = codes[data[i]];
    const int words = c.length >> 5;
    for (int j = 0; j < words; j++) {
      put(c.bits[j], 32);
    }
    if (c.length & 31) {
      put(c.bits[words], c.length & 31);
    }
  }
  // Writes the last 1 to 31 bits, a partial byte padded with zeros, so the total matches
  // CodedSize.
  for (; count > 0; count -= 8) {
    *out++ = static_cast<uint8_t>(pending);
    pending >>= 8;
  }
}

int kyCompressor_FixedHuffman::DecodeBlock(const uint8_t* in, int inLength, uint8_t* out, int outLength) {
  PrepareCode();
  const int64_t end = static_cast<int64_t>(inLength) * 8;
  int64_t pos = 0;
  auto bitAt = [in](int64_t p) { return (in[p >> 3] >> (p & 7)) & 1; };
  int i = 0;
  while (i < outLength) {
    // Short codes straight from a 64-bit window while eight whole bytes of input remain: every
    // peeked bit is then input, and the position stays in a register.
    if ((pos >> 3) + 8 <= inLength) {
      uint64_t window;
      std::memcpy(&window, in + (pos >> 3), sizeof(window));
      window >>= pos & 7;
      int available = 64 - static_cast<int>(pos & 7);
      bool longCode = false;
      // At least 57 bits are available on entry, so each window yields a symbol unless it starts
      // with a long code.
      while (i < outLength && available >= PEEK_BITS) {
        const peek_t& e = peek[window & ((1u << PEEK_BITS) - 1)];
        if (!e.Whole()) {
          longCode = true;
          break;
        }
        out[i++] = e.symbol;
        pos += e.bits;
        window >>= e.bits;
        available -= e.bits;
      }
      // The window ran low or the output is full; the outer loop decides which.
      if (!longCode) {
        continue;
      }
    }
    // A long code or the last bytes: one symbol through the peek table and the tree.
    const node_t* node = root;
    if (pos + PEEK_BITS <= end) {
      const uint32_t pattern = PeekPattern(in, inLength, pos);
      const peek_t& e = peek[pattern];
      pos += e.Length();
      if (e.Whole()) {
        out[i++] = e.symbol;
        continue;
      }
      node = peekNode[pattern];
    }
    // Covers the rest of a long code and the final bits of input, testing the end before each bit.
    while (node->symbol < 0) {
      if (pos >= end) {
        return -1;
      }
      node = bitAt(pos++) ? node->right : node->left;
    }
    out[i++] = static_cast<uint8_t>(node->symbol);
  }
  return static_cast<int>(pos);
}

float kyCompressor_FixedHuffman::GetCompressionRatio() const {
  // The share saved in percent: 1000 bytes coded into 600 give 40, and output larger than the
  // input gives a negative value.
  return plainTotal > 0 ? (plainTotal - codedTotal) * 100.0f / plainTotal : 0.0f;
}

// Bits loaded less bits unread, which after a Read is the exact length of the codes taken.
int kyCompressor_FixedHuffman::GetBitCount() const { return codedTotal * 8 - (bufferLength * 8 - bitPos); }

void kyCompressor_FixedHuffman::BuildFrequencies(const uint8_t* data, int length) {
  for (int i = 0; i < length; i++) {
    // Caught at the int maximum, before another increment could overflow.
    if (++frequencies[data[i]] == 2147483647) {
      kyLib::common->Error("kyCompressor_FixedHuffman::BuildFrequencies: overflow");
    }
  }
}

void kyCompressor_FixedHuffman::ResetFrequencies() {
  for (int i = 0; i < 256; i++) {
    // Starting at 1 also keeps the tree flat: equal ones pair into twos that queue behind the
    // remaining ones, giving 8-bit codes. Equal zeros would pair into another zero at the front
    // and grow a chain of up to 255 levels.
    frequencies[i] = 1;
  }
  built = false;
}

namespace {

constexpr int FREQUENCY_WORK_SIZE = 8388608;

// Frees the work buffer, the compressor, the table and the open files when the command ends,
// also when one of its errors abandons it.
struct buildFrequenciesState_t {
  int* table = nullptr;
  kyCompressor_FixedHuffman* compressor = nullptr;
  uint8_t* work = nullptr;
  kyFile* files[2] = {};

  ~buildFrequenciesState_t() {
    for (kyFile*& f : files) {
      if (f) {
        kyLib::fileSystem->CloseFile(f);
      }
    }
    Mem_Free(work);
    // The compressor only borrows the table, so it goes first.
    delete compressor;
    delete[] table;
  }
  void Close(int i) {
    if (files[i]) {
      kyLib::fileSystem->CloseFile(files[i]);
      // Clearing the slot prevents a second close in the destructor and lets the test below reuse
      // it.
      files[i] = nullptr;
    }
  }
};

}  // namespace

void kyCompressor::BuildFrequencies(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    kyLib::common->Printf("usage: %s filename\n", args.Argv(0));
    return;
  }
  const char* name = args.Argv(1);
  buildFrequenciesState_t st;
  st.files[0] = kyLib::fileSystem->OpenFileReadDefault(name);
  if (!st.files[0]) {
    kyLib::common->Printf("failed to open %s\n", name);
    return;
  }
  kyFile* source = st.files[0];

  st.table = new int[256];
  // Filled before the compressor exists, as its constructor already builds a code from the table.
  for (int i = 0; i < 256; i++) {
    st.table[i] = 1;
  }
  st.compressor = new kyCompressor_FixedHuffman(st.table);
  // Marks that first code stale, so Init below rebuilds it from the counted bytes.
  st.compressor->ResetFrequencies();
  st.work = static_cast<uint8_t*>(Mem_Alloc(FREQUENCY_WORK_SIZE));

  source->Seek(0, FS_SEEK_END);
  const int sourceLength = source->Length();
  source->Seek(0, FS_SEEK_SET);

  for (int done = 0; done < sourceLength;) {
    // A file of 20000000 bytes gives pieces of 8388608, 8388608 and 3222784.
    const int piece = sourceLength - done < FREQUENCY_WORK_SIZE ? sourceLength - done : FREQUENCY_WORK_SIZE;
    if (source->Read(st.work, piece) != piece) {
      kyLib::common->Error("short read in kyCompressor::BuildFrequencies");
    }
    st.compressor->BuildFrequencies(st.work, piece);
    done += piece;
  }

  kyStr compressedName(name);
  compressedName += ".compressed";
  st.files[1] = kyLib::fileSystem->OpenFileWrite(compressedName.c_str(), "fs_savepath");
  if (!st.files[1]) {
    kyLib::common->Printf("failed to open %s\n", compressedName.c_str());
    return;
  }
  kyFile* compressed = st.files[1];
  st.compressor->Init(compressed, true, -1);
  source->Seek(0, FS_SEEK_SET);
  for (int done = 0; done < sourceLength;) {
    const int piece = sourceLength - done < FREQUENCY_WORK_SIZE ? sourceLength - done : FREQUENCY_WORK_SIZE;
    if (source->Read(st.work, piece) != piece) {
      kyLib::common->Error("short read in kyCompressor::BuildFrequencies");
    }
    const int start = compressed->Tell();
    kyLib::common->Printf("write block size %d at %d\n", piece, start);
    // The plain length goes straight to the file ahead of its block. This keeps its place only
    // because FinishCompress has emptied the coder's buffer after the previous block.
    compressed->WriteInt(piece);
    st.compressor->Write(st.work, piece);
    st.compressor->FinishCompress();
    kyLib::common->Printf("%d bytes written to compressed stream\n", compressed->Tell() - start);
    done += piece;
  }
  // Read now, because the Init calls of the test decode set the totals back to zero.
  const int ratio = static_cast<int>(st.compressor->GetCompressionRatio());
  st.Close(0);
  st.Close(1);

  kyStr decompressedName(name);
  decompressedName += ".decompressed";
  st.files[0] = kyLib::fileSystem->OpenFileWrite(decompressedName.c_str(), "fs_savepath");
  st.files[1] = kyLib::fileSystem->OpenFileReadDefault(compressedName.c_str());
  if (st.files[0] && st.files[1]) {
    kyFile* decompressed = st.files[0];
    compressed = st.files[1];
    for (int total = 0; total < sourceLength;) {
      int length = 0;
      compressed->ReadInt(length);
      // A length the test file cannot hold ends the test rather than overrunning the work buffer.
      if (length <= 0 || length > FREQUENCY_WORK_SIZE) {
        break;
      }
      int pos = compressed->Tell();
      // A fresh Init for each block drops what the decoder had buffered beyond the previous one.
      st.compressor->Init(compressed, false, -1);
      st.compressor->Read(st.work, length);
      const int written = decompressed->Write(st.work, length);
      if (written != length) {
        kyLib::common->Error("short write on test decompress %d %d", length, written);
      }
      const int bits = st.compressor->GetBitCount();
      // The decoder reads ahead up to 1024 bytes at a time, so the file position says nothing
      // about the block's end. It is worked out from the bits used: 8001 bits from position 4 end
      // at 4 + 1001 = 1005.
      pos += (bits + 7) / 8;
      kyLib::common->Printf("seek to %d\n", pos);
      compressed->Seek(pos, FS_SEEK_SET);
      total += length;
    }
  }
  st.Close(0);
  st.Close(1);

  kyLib::common->Printf("// compression ratio = %d%%\n", ratio);
  kyLib::common->Printf("static int huffmanFrequencies[] = {\n");
  for (int i = 0; i < 256; i += 8) {
    kyLib::common->Printf("\t0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x,\n", st.table[i],
                          st.table[i + 1], st.table[i + 2], st.table[i + 3], st.table[i + 4], st.table[i + 5],
                          st.table[i + 6], st.table[i + 7]);
  }
  kyLib::common->Printf("};\n");
}

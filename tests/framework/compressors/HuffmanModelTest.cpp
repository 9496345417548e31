// The adaptive Huffman coder against a reference model written the way the format describes the
// update: one node at a time, recursively, with leader slots kept by allocation and release. Equal
// coded bytes over long inputs mean both grew the same tree after every byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "tests/framework/compressors/CompressorTestUtil.h"

namespace {

class ReferenceHuffman {
public:
  ReferenceHuffman() {
    Node* nyt = NewNode();
    nyt->symbol = 256;
    root = listHead = nyt;
    symbolNode[256] = nyt;
  }

  // The coded bytes of plain from an empty model, the last byte completed with zero bits. The bytes
  // at the positions in escapes are sent as escapes even where the tree holds them, as only
  // damaged or made-up streams do; the decoder then counts up the byte's leaf.
  Bytes Code(const Bytes& plain, const std::vector<size_t>& escapes = {}) {
    for (size_t i = 0; i < plain.size(); i++) {
      const uint8_t b = plain[i];
      if (!symbolNode[b] || std::find(escapes.begin(), escapes.end(), i) != escapes.end()) {
        SendPath(symbolNode[256]);
        for (int i = 7; i >= 0; i--) {
          PutBit((b >> i) & 1);
        }
      } else {
        SendPath(symbolNode[b]);
      }
      Update(b);
    }
    return out;
  }

  // Decodes bits one at a time from an empty model, as many symbols as begin before bit limit.
  Bytes Decode(const Bytes& coded, size_t limit) {
    Bytes plain;
    size_t bit = 0;
    auto take = [&]() { return (coded[bit / 8] >> (bit % 8)) & 1; };
    while (bit < limit) {
      const Node* node = root;
      while (node->symbol == 257) {
        node = take() ? node->right : node->left;
        bit++;
      }
      int symbol = node->symbol;
      if (symbol == 256) {
        symbol = 0;
        for (int i = 0; i < 8; i++, bit++) {
          symbol = (symbol << 1) | take();
        }
      }
      plain.push_back(static_cast<uint8_t>(symbol));
      Update(symbol);
    }
    return plain;
  }

private:
  struct Slot;
  struct Node {
    Node* left = nullptr;
    Node* right = nullptr;
    Node* parent = nullptr;
    Node* next = nullptr;
    Node* prev = nullptr;
    Slot* slot = nullptr;
    int weight = 0;
    int symbol = 257;
  };
  struct Slot {
    Node* node = nullptr;
  };

  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> freeSlots;
  Node* root = nullptr;
  Node* listHead = nullptr;
  Node* symbolNode[257] = {};
  Bytes out;
  int bitCount = 0;

  Node* NewNode() {
    nodes.push_back(std::make_unique<Node>());
    return nodes.back().get();
  }
  Slot* NewSlot(Node* leader) {
    Slot* s;
    if (!freeSlots.empty()) {
      s = freeSlots.back();
      freeSlots.pop_back();
    } else {
      slots.push_back(std::make_unique<Slot>());
      s = slots.back().get();
    }
    s->node = leader;
    return s;
  }

  void PutBit(int bit) {
    if (bitCount % 8 == 0) {
      out.push_back(0);
    }
    out.back() = static_cast<uint8_t>(out.back() | (bit << (bitCount % 8)));
    bitCount++;
  }
  void SendPath(const Node* node) {
    std::vector<int> bits;
    for (; node->parent; node = node->parent) {
      bits.push_back(node->parent->right == node ? 1 : 0);
    }
    for (size_t i = bits.size(); i-- > 0;) {
      PutBit(bits[i]);
    }
  }

  void SwapInTree(Node* a, Node* b) {
    Node* pa = a->parent;
    Node* pb = b->parent;
    if (pa) {
      (pa->left == a ? pa->left : pa->right) = b;
    } else {
      root = b;
    }
    if (pb) {
      (pb->left == b ? pb->left : pb->right) = a;
    } else {
      root = a;
    }
    a->parent = pb;
    b->parent = pa;
  }
  static void SwapInList(Node* a, Node* b) {
    std::swap(a->next, b->next);
    std::swap(a->prev, b->prev);
    if (a->next == a) a->next = b;
    if (b->next == b) b->next = a;
    if (a->prev == a) a->prev = b;
    if (b->prev == b) b->prev = a;
    if (a->next) a->next->prev = a;
    if (b->next) b->next->prev = b;
    if (a->prev) a->prev->next = a;
    if (b->prev) b->prev->next = b;
  }

  void Increment(Node* node) {
    if (!node) {
      return;
    }
    if (node->next && node->next->weight == node->weight) {
      Node* leader = node->slot->node;
      if (leader != node->parent) {
        SwapInTree(leader, node);
      }
      SwapInList(leader, node);
    }
    if (node->prev && node->prev->weight == node->weight) {
      node->slot->node = node->prev;
    } else {
      node->slot->node = nullptr;
      freeSlots.push_back(node->slot);
    }
    node->weight++;
    node->slot = node->next && node->next->weight == node->weight ? node->next->slot : NewSlot(node);
    if (node->parent) {
      Increment(node->parent);
      if (node->prev == node->parent) {
        SwapInList(node, node->parent);
        if (node->slot->node == node) {
          node->slot->node = node->parent;
        }
      }
    }
  }

  void Update(int symbol) {
    if (symbolNode[symbol]) {
      Increment(symbolNode[symbol]);
      return;
    }
    Node* leaf = NewNode();
    Node* inner = NewNode();
    inner->weight = 1;
    inner->next = listHead->next;
    if (inner->next) {
      inner->next->prev = inner;
    }
    inner->prev = listHead;
    listHead->next = inner;
    inner->slot = inner->next && inner->next->weight == 1 ? inner->next->slot : NewSlot(inner);
    leaf->symbol = symbol;
    leaf->weight = 1;
    leaf->next = inner;
    inner->prev = leaf;
    leaf->prev = listHead;
    listHead->next = leaf;
    leaf->slot = inner->slot;
    Node* nyt = symbolNode[256];
    inner->parent = nyt->parent;
    if (nyt->parent) {
      (nyt->parent->left == nyt ? nyt->parent->left : nyt->parent->right) = inner;
    } else {
      root = inner;
    }
    inner->left = nyt;
    inner->right = leaf;
    nyt->parent = leaf->parent = inner;
    symbolNode[symbol] = leaf;
    Increment(inner->parent);
  }
};

Bytes Generated(size_t size, uint32_t seed, int kind) {
  std::mt19937 rng(seed);
  Bytes d(size);
  for (size_t i = 0; i < size; i++) {
    switch (kind) {
      case 0: d[i] = static_cast<uint8_t>(rng()); break;                           // uniform
      case 1: d[i] = static_cast<uint8_t>(__builtin_ctz(rng() | 0x800000u)); break;  // geometric
      case 2: d[i] = static_cast<uint8_t>((i / 700) % 9); break;                    // long runs
      case 3: d[i] = static_cast<uint8_t>(i % 256); break;                          // round robin
      default: d[i] = static_cast<uint8_t>((rng() % 5) * (rng() % 3)); break;       // few, skewed
    }
  }
  return d;
}

}  // namespace

TEST(CompressorHuffman, CodesExactlyAsTheOneNodeAtATimeModel) {
  struct Case {
    const char* name;
    Bytes plain;
  };
  const Case cases[] = {
      {"demo-like", DemoLikeData(200000, 21)},
      {"uniform", Generated(150000, 1, 0)},
      {"geometric", Generated(150000, 2, 1)},
      {"runs", Generated(100000, 3, 2)},
      {"round robin", Generated(70000, 4, 3)},
      {"skewed", Generated(100000, 5, 4)},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  Bytes mixed = DemoLikeData(60000, 22);
  const Bytes uniform = Generated(60000, 6, 0);
  mixed.insert(mixed.end(), uniform.begin(), uniform.end());
  all.push_back({"demo then uniform", mixed});
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocHuffman());
  for (const Case& k : all) {
    const Bytes expected = ReferenceHuffman().Code(k.plain);
    const Bytes coded = Compress(c.get(), k.plain, 8, 4093);
    // The first differing byte tells where the trees parted.
    const auto diff = std::mismatch(coded.begin(), coded.end(), expected.begin(), expected.end());
    ASSERT_EQ(diff.first - coded.begin(), static_cast<long>(expected.size())) << k.name << ": coded bytes differ";
    ASSERT_EQ(coded.size(), expected.size()) << k.name;
    // Reads split anywhere, across the 64 KiB decoding windows, give the plain bytes back.
    EXPECT_EQ(Decompress(c.get(), coded, static_cast<int>(k.plain.size()), 8, 1237), k.plain) << k.name;
  }
}

// Any bits are a stream: each decodes to some bytes, through whatever trees those bytes grow, and the
// decoder's table of the top levels must follow every change the bit-at-a-time walk would see.
TEST(CompressorHuffman, ArbitraryBitsDecodeAsTheBitAtATimeWalk) {
  struct Case {
    const char* name;
    Bytes coded;
  };
  std::mt19937 rng(99);
  Bytes random(150000);
  for (uint8_t& b : random) {
    b = static_cast<uint8_t>(rng());
  }
  // Mostly zero bits keep taking the left branch: the escape's side, so new symbols and a deep tree.
  Bytes sparse(100000);
  for (uint8_t& b : sparse) {
    b = static_cast<uint8_t>(rng() % 16 == 0 ? 1u << (rng() % 8) : 0);
  }
  // A valid stream with its middle overwritten: the trees part after the damage.
  const Bytes plain = DemoLikeData(150000, 23);
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocHuffman());
  Bytes damaged = Compress(c.get(), plain);
  for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64; i++) {
    damaged[i] = static_cast<uint8_t>(rng());
  }
  const Case cases[] = {{"random", random}, {"sparse", sparse}, {"damaged", damaged}};
  for (const Case& k : cases) {
    // Stop well before the end, so that no symbol reads past the coded bytes.
    const Bytes expected = ReferenceHuffman().Decode(k.coded, (k.coded.size() - 200) * 8);
    ASSERT_GT(expected.size(), 1000u) << k.name;
    for (int split : {0, 4099}) {
      const Bytes got = Decompress(c.get(), k.coded, static_cast<int>(expected.size()), 8, split);
      const auto diff = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
      EXPECT_EQ(diff.first - got.begin(), static_cast<long>(expected.size())) << k.name << " split " << split;
    }
  }
}

// Short streams (a declaration's tokens) decode by walking a young tree; the decoder builds its table
// once a stream is about 2 KiB long. One coder object runs every stream in turn, so a stream that
// ended with the table kept is followed by ones that start without it, and reads split on both sides
// of the switch.
TEST(CompressorHuffman, ShortAndLongStreamsDecodeAlikeThroughOneCoder) {
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocHuffman());
  const int lengths[] = {1, 2, 130, 600, 2047, 2048, 2049, 5000, 126, 40000, 300};
  uint32_t seed = 40;
  for (int length : lengths) {
    for (int kind : {1, 4}) {
      const Bytes plain = kind == 1 ? Generated(length, seed++, 1) : DemoLikeData(length, seed++);
      const Bytes expected = ReferenceHuffman().Code(plain);
      ASSERT_EQ(Compress(c.get(), plain), expected) << "length " << length;
      for (int split : {0, 7, 1023, 2047}) {
        EXPECT_EQ(Decompress(c.get(), expected, length, 8, split), plain) << "length " << length << " split " << split;
      }
    }
  }
}

// Streams that begin alike (declaration token streams share their header) start from the model the
// decoder kept after an earlier stream's first bytes, when their first bits are that stream's;
// streams that part from them anywhere, even within those bytes, decode from an empty model.
TEST(CompressorHuffman, StreamsThatBeginAlikeDecodeAsFromAnEmptyModel) {
  std::mt19937 rng(77);
  const Bytes header = DemoLikeData(40, 5);
  std::vector<Bytes> streams;
  for (int i = 0; i < 120; i++) {
    Bytes s = header;
    const Bytes tail = Generated(static_cast<size_t>(rng() % 300), static_cast<uint32_t>(i), i % 5);
    s.insert(s.end(), tail.begin(), tail.end());
    if (i % 10 == 3) {
      s[rng() % 40] ^= static_cast<uint8_t>(1 + rng() % 255);  // parts from the others inside the header
    }
    if (i % 10 == 7) {
      s.resize(32 + rng() % 9);  // about the length the decoder keeps
    }
    streams.push_back(s);
  }
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocHuffman());
  for (size_t i = 0; i < streams.size(); i++) {
    const Bytes coded = ReferenceHuffman().Code(streams[i]);
    ASSERT_EQ(Compress(c.get(), streams[i]), coded) << i;
    EXPECT_EQ(Decompress(c.get(), coded, static_cast<int>(streams[i].size())), streams[i]) << i;
  }
  // Arbitrary bits, decoded twice: the second time from the kept model.
  Bytes random(400);
  for (uint8_t& b : random) {
    b = static_cast<uint8_t>(rng());
  }
  const Bytes expected = ReferenceHuffman().Decode(random, 200 * 8);
  ASSERT_GT(expected.size(), 32u);
  for (int pass = 0; pass < 2; pass++) {
    EXPECT_EQ(Decompress(c.get(), random, static_cast<int>(expected.size())), expected) << "pass " << pass;
  }
}

// The update never looks at a byte's value, only at which leaf it reaches: streams whose bytes repeat
// in the same order code alike but for the bytes after their escapes, and the decoder follows what
// it learnt from earlier ones. Each stream here is a byte-for-byte relabelling of one base, some
// parting from it (with a byte new to the stream or one it holds) at places around where the
// decoder keeps trees, some cut short, some past the prefixes it follows or the table's length,
// some sending a byte the tree holds as an escape where the base brought a new byte.
TEST(CompressorHuffman, StreamsOfOnePatternDecodeWhateverTheirBytes) {
  const Bytes base = DemoLikeData(2600, 12);
  // Where the base brings a byte it has not held before.
  std::vector<size_t> firsts;
  bool held[256] = {};
  for (size_t i = 0; i < base.size(); i++) {
    if (!held[base[i]]) {
      held[base[i]] = true;
      firsts.push_back(i);
    }
  }
  ASSERT_GT(firsts.size(), 8u);
  struct Case {
    size_t length;
    size_t partAt;  // SIZE_MAX for none
    bool partWithHeld;
    size_t escapeAt;  // a held byte sent as an escape, SIZE_MAX for none
  };
  const size_t none = SIZE_MAX;
  const Case cases[] = {
      {600, none, false, none},   {600, none, false, none},   {1, none, false, none},
      {17, none, false, none},    {255, none, false, none},   {256, none, false, none},
      {257, none, false, none},   {2600, none, false, none},  {600, 0, false, none},
      {600, 5, true, none},       {600, 15, false, none},     {600, 16, true, none},
      {600, 17, false, none},     {600, 40, true, none},      {600, 200, false, none},
      {600, 255, true, none},     {600, 300, false, none},    {600, 16, false, none},
      {600, 40, false, none},     {600, none, false, firsts[3]}, {600, none, false, firsts[7]},
      {600, none, false, firsts[3]},
  };
  std::mt19937 rng(5);
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocHuffman());
  for (int round = 0; round < 3; round++) {
    for (size_t k = 0; k < std::size(cases); k++) {
      const Case& t = cases[k];
      // A relabelling of every byte value.
      uint8_t relabel[256];
      for (int b = 0; b < 256; b++) {
        relabel[b] = static_cast<uint8_t>(b);
      }
      std::shuffle(relabel, relabel + 256, rng);
      Bytes plain(t.length);
      for (size_t i = 0; i < t.length; i++) {
        plain[i] = relabel[base[i]];
      }
      if (t.partAt != none) {
        // A byte the stream holds, or one it has not held so far.
        const uint8_t held0 = plain[0];
        uint8_t fresh = 0;
        while (std::find(plain.begin(), plain.begin() + static_cast<long>(t.partAt), fresh) !=
                   plain.begin() + static_cast<long>(t.partAt) ||
               fresh == plain[t.partAt]) {
          fresh++;
        }
        plain[t.partAt] = t.partWithHeld && t.partAt > 0 && held0 != plain[t.partAt] ? held0 : fresh;
      }
      std::vector<size_t> escapes;
      if (t.escapeAt != none) {
        // The byte held the longest, where the base brings a new one.
        plain[t.escapeAt] = plain[0];
        escapes.push_back(t.escapeAt);
      }
      const Bytes coded = ReferenceHuffman().Code(plain, escapes);
      if (escapes.empty()) {
        ASSERT_EQ(Compress(c.get(), plain), coded) << "case " << k;
      }
      for (int split : {0, 7, 300}) {
        EXPECT_EQ(Decompress(c.get(), coded, static_cast<int>(plain.size()), 8, split), plain)
            << "round " << round << " case " << k << " split " << split;
      }
    }
  }
}

// What the decoder keeps of earlier streams is bounded: after many unlike streams (more prefixes
// and kept trees than it holds) streams of one pattern still decode, through trees rebuilt from
// further up or by the tree alone.
TEST(CompressorHuffman, ManyUnlikeStreamsLeaveDecodingAlike) {
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocHuffman());
  std::mt19937 rng(8);
  auto check = [&c](const Bytes& plain, const char* what, int i) {
    const Bytes coded = ReferenceHuffman().Code(plain);
    ASSERT_EQ(Decompress(c.get(), coded, static_cast<int>(plain.size())), plain) << what << " " << i;
  };
  const Bytes base = DemoLikeData(400, 3);
  for (int i = 0; i < 320; i++) {
    Bytes plain(300);
    for (uint8_t& b : plain) {
      b = static_cast<uint8_t>(rng());
    }
    check(plain, "unlike", i);
    if (i % 40 == 0) {
      // One of a pattern's streams among them, parting at a place of its own.
      Bytes part = base;
      part[50 + i % 300] ^= 0x5A;
      check(part, "parting", i);
    }
  }
  for (int i = 0; i < 40; i++) {
    Bytes plain = base;
    plain[static_cast<size_t>(i) * 9 % plain.size()] ^= static_cast<uint8_t>(1 + i);
    check(plain, "pattern", i);
  }
}

// Declaration token streams as the binary declaration files hold them: one header, a count and
// 16-bit indexes into a shared token cache, most of them the tokens every declaration uses and a
// few the declaration's own, numbered on across the streams. One coder decodes them in turn, from
// the kept model of the header or (where the count differs) from an empty one, some long enough
// for the table.
TEST(CompressorHuffman, DeclarationTokenStreamsDecodeAsTheReferenceModel) {
  const Bytes header = DemoLikeData(32, 9);
  const uint16_t common[] = {0, 3, 2, 9, 5, 6, 7, 8, 9, 10, 11, 12, 13, 4, 14, 15, 16, 17, 17, 18, 10, 11, 19, 13};
  std::mt19937 rng(31);
  uint16_t fresh = 20;
  std::unique_ptr<kyCompressor> c(kyCompressor::AllocHuffman());
  for (int d = 0; d < 300; d++) {
    std::vector<uint16_t> indexes(std::begin(common), std::end(common));
    // The declaration's own tokens: its name first, the others among the common ones.
    for (int own = 0; own < 3; own++) {
      indexes.insert(indexes.begin() + (own == 0 ? 0 : 1 + rng() % (indexes.size() - 1)), fresh++);
    }
    if (d % 50 == 49) {
      // A long declaration: the stream passes the table's length.
      for (int i = 0; i < 1500; i++) {
        indexes.push_back(static_cast<uint16_t>(rng() % fresh));
      }
    } else if (d % 7 == 3) {
      indexes.resize(indexes.size() - 1 - rng() % 5);
    }
    Bytes plain = header;
    const uint32_t count = static_cast<uint32_t>(indexes.size());
    for (int b = 0; b < 4; b++) {
      plain.push_back(static_cast<uint8_t>(count >> (8 * b)));
    }
    for (uint16_t index : indexes) {
      plain.push_back(static_cast<uint8_t>(index));
      plain.push_back(static_cast<uint8_t>(index >> 8));
    }
    const Bytes coded = ReferenceHuffman().Code(plain);
    ASSERT_EQ(Compress(c.get(), plain), coded) << "declaration " << d;
    ASSERT_EQ(Decompress(c.get(), coded, static_cast<int>(plain.size())), plain) << "declaration " << d;
  }
}

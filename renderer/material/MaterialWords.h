// Keyword tests of the material reader: a token against one word, case aside, decided as
// kyStr::CompareNoCase decides it but turning nearly every other word away without a call, and the
// keyword sets found by one hash of the token, since each token of a material would otherwise be
// tried against dozens of keywords in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "corelib/text/Str.h"

// The token is the literal word: its first N - 1 characters match and the next one ends it.
template <size_t N>
inline bool TokenIs(const kyStr& token, const char (&word)[N]) {
  constexpr int n = static_cast<int>(N - 1);
  return token.Length() >= n && token.c_str()[n] == '\0' && kyStr::EqualNoCaseN(token.c_str(), word, n);
}

// The token is the one-character text c (a brace), as == decides it, without a call.
inline bool TokenIsChar(const kyStr& token, char c) { return token.c_str()[0] == c && token.c_str()[1] == '\0'; }

// The token's text is exactly the given one, as == decides it, compared in line.
inline bool TokenEquals(const kyStr& token, const char* text) {
  for (const char* a = token.c_str();; a++, text++) {
    if (*a != *text) {
      return false;
    }
    if (*a == '\0') {
      return true;
    }
  }
}

// The same for a word of a table, compared in line: most words differ from the token within their
// first letters.
inline bool TextIsWord(const char* text, const char* word) {
  for (;; text++, word++) {
    const char a = kyStr::ToLower(*text);
    if (a != kyStr::ToLower(*word)) {
      return false;
    }
    if (a == '\0') {
      return true;
    }
  }
}

// A fixed set of keywords, each with a number of the caller's, found case aside by an open hash of
// the text. A word given twice keeps its first number, as the first test of a chain would win.
// The text is lowered eight characters at a time into zero-padded words, which are hashed and
// compared whole with the keyword's, lowered the same way: a test of each character, twice, would
// cost more than the rest of the look-up.
class materialWordTable {
public:
  struct word_t {
    const char* word;
    int32_t id;
  };

  materialWordTable() = default;
  materialWordTable(std::initializer_list<word_t> words) {
    for (const word_t& w : words) {
      Add(w.word, w.id);
    }
  }

  // Adds a word that lives as long as the table (a literal); sets are far smaller than the table,
  // and no word is longer than MAX_WORD characters.
  void Add(const char* word, int32_t id) {
    const size_t length = std::strlen(word);
    if (length > MAX_WORD) {
      std::abort();  // a keyword table of the source is wrong: no text could ever find the word
    }
    uint64_t lowered[CHUNKS] = {};
    std::memcpy(lowered, word, length);
    const uint32_t hash = LowerAndHash(lowered, length);
    if (static_cast<int>(length) > longest) {
      longest = static_cast<int>(length);
    }
    uint32_t slot = hash & (SLOTS - 1);
    for (; slots[slot].length >= 0; slot = (slot + 1) & (SLOTS - 1)) {
      if (Matches(slot, hash, lowered, length)) {
        return;
      }
    }
    slots[slot] = {hash, id, static_cast<int32_t>(length)};
    std::memcpy(words[slot], lowered, sizeof(lowered));
  }

  // The number of the word the text is, or -1. The text ends at its first zero byte, as for the
  // word compares.
  int Find(const char* text) const {
    const size_t length = strnlen(text, static_cast<size_t>(longest) + 1);
    if (length > static_cast<size_t>(longest)) {
      return -1;
    }
    uint64_t lowered[CHUNKS] = {};
    std::memcpy(lowered, text, length);
    const uint32_t hash = LowerAndHash(lowered, length);
    for (uint32_t slot = hash & (SLOTS - 1); slots[slot].length >= 0; slot = (slot + 1) & (SLOTS - 1)) {
      if (Matches(slot, hash, lowered, length)) {
        return slots[slot].id;
      }
    }
    return -1;
  }

private:
  // At least twice the largest set, so that probes stay short.
  static constexpr uint32_t SLOTS = 256;
  static constexpr size_t MAX_WORD = 40;
  static constexpr size_t CHUNKS = (MAX_WORD + 7) / 8;

  // kyStr::ToLower on each of eight characters: 'A'-'Z' gain 0x20, every other byte (those past
  // 0x7f among them) stays as it is.
  static uint64_t Lower(uint64_t x) {
    constexpr uint64_t ONES = 0x0101010101010101ull;
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    const uint64_t low7 = x & ~HIGH;
    const uint64_t fromA = low7 + (0x80 - 'A') * ONES;  // high bit: at least 'A'
    const uint64_t pastZ = low7 + (0x7f - 'Z') * ONES;  // high bit: past 'Z'
    const uint64_t upper = fromA & ~pastZ & ~x & HIGH;
    return x | (upper >> 2);
  }

  // Lowers the chunks that hold the text and hashes them.
  static uint32_t LowerAndHash(uint64_t (&lowered)[CHUNKS], size_t length) {
    uint64_t hash = 0x84222325cbf29ce4ull;
    for (size_t i = 0; i * 8 < length; i++) {
      lowered[i] = Lower(lowered[i]);
      hash = (hash ^ lowered[i]) * 0x9e3779b97f4a7c15ull;
    }
    return static_cast<uint32_t>(hash ^ (hash >> 32));
  }

  bool Matches(uint32_t slot, uint32_t hash, const uint64_t (&lowered)[CHUNKS], size_t length) const {
    if (slots[slot].hash != hash || slots[slot].length != static_cast<int32_t>(length)) {
      return false;
    }
    for (size_t i = 0; i * 8 < length; i++) {
      if (words[slot][i] != lowered[i]) {
        return false;
      }
    }
    return true;
  }

  struct slot_t {
    uint32_t hash = 0;
    int32_t id = -1;
    int32_t length = -1;  // -1: free
  };
  slot_t slots[SLOTS];
  uint64_t words[SLOTS][CHUNKS] = {};
  int longest = 0;
};

// The texture-matrix operations, in a stage or a textureMatrix block.
enum textureMatrixOp_t {
  TMO_SCROLL,
  TMO_TRANSLATE,
  TMO_SCALE,
  TMO_CENTERSCALE,
  TMO_SHEAR,
  TMO_ROTATE,
  TMO_MATRIX,
  TMO_IDENTITY
};
inline constexpr materialWordTable::word_t TEXTURE_MATRIX_OP_WORDS[] = {
    {"scroll", TMO_SCROLL}, {"translate", TMO_TRANSLATE}, {"scale", TMO_SCALE},   {"centerScale", TMO_CENTERSCALE},
    {"shear", TMO_SHEAR},   {"rotate", TMO_ROTATE},       {"matrix", TMO_MATRIX}, {"identity", TMO_IDENTITY},
};

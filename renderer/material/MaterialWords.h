// Keyword tests of the material reader: a token against one word, case aside, decided as
// kyStr::CompareNoCase decides it but turning nearly every other word away without a call, and the
// keyword sets found by one hash of the token, since each token of a material would otherwise be
// tried against dozens of keywords in turn.
#pragma once

#include <cstddef>
#include <cstdint>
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

  // Adds a word that lives as long as the table (a literal); sets are far smaller than the table.
  void Add(const char* word, int32_t id) {
    int length = 0;
    const uint32_t hash = Hash(word, length);
    if (length > longest) {
      longest = length;
    }
    uint32_t slot = hash & (SLOTS - 1);
    for (; slots[slot].word; slot = (slot + 1) & (SLOTS - 1)) {
      if (slots[slot].hash == hash && TextIsWord(word, slots[slot].word)) {
        return;
      }
    }
    slots[slot] = {word, id, hash};
  }

  // The number of the word the text is, or -1. The text ends at its first zero byte, as for the
  // word compares.
  int Find(const char* text) const {
    uint32_t hash = FNV_BASIS;
    int length = 0;
    for (; text[length] != '\0'; length++) {
      if (length >= longest) {
        return -1;
      }
      hash = (hash ^ static_cast<uint8_t>(kyStr::ToLower(text[length]))) * FNV_PRIME;
    }
    for (uint32_t slot = hash & (SLOTS - 1); slots[slot].word; slot = (slot + 1) & (SLOTS - 1)) {
      if (slots[slot].hash == hash && TextIsWord(text, slots[slot].word)) {
        return slots[slot].id;
      }
    }
    return -1;
  }

private:
  // At least twice the largest set, so that probes stay short.
  static constexpr uint32_t SLOTS = 256;
  static constexpr uint32_t FNV_BASIS = 2166136261u;
  static constexpr uint32_t FNV_PRIME = 16777619u;

  static uint32_t Hash(const char* text, int& length) {
    uint32_t hash = FNV_BASIS;
    for (length = 0; text[length] != '\0'; length++) {
      hash = (hash ^ static_cast<uint8_t>(kyStr::ToLower(text[length]))) * FNV_PRIME;
    }
    return hash;
  }

  struct slot_t {
    const char* word = nullptr;
    int32_t id = -1;
    uint32_t hash = 0;
  };
  slot_t slots[SLOTS];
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

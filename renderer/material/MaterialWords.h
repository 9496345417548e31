// Keyword tests of the material reader: a token against one word, case aside, decided as
// kyStr::CompareNoCase decides it but turning nearly every other word away without a call, since
// each token of a material is tried against dozens of keywords.
#pragma once

#include <cstddef>

#include "corelib/text/Str.h"

// The token is the literal word: its first N - 1 characters match and the next one ends it.
template <size_t N>
inline bool TokenIs(const kyStr& token, const char (&word)[N]) {
  constexpr int n = static_cast<int>(N - 1);
  return token.Length() >= n && token.c_str()[n] == '\0' && kyStr::EqualNoCaseN(token.c_str(), word, n);
}

// The same for a word of a table, compared in line: most words differ from the token within
// their first letters.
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

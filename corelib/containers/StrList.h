// kyStrList: the list of strings of the file system and the tools; a list of kyStr growing one
// element at a time, with no members of its own.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

class kyStrList : public kyListGranularityOne<kyStr> {
public:
  // Sorts by kyStr::CompareNoCase, keeping the order of equal names.
  void SortNoCase() {
    if (num > 1) {
      std::stable_sort(list, list + num, [](const kyStr& a, const kyStr& b) { return a.CompareNoCase(b.c_str()) < 0; });
    }
  }
  // Sorts by kyStr::ComparePath: names inside deeper folders before plain names that differ at the same place.
  void SortPaths() {
    if (num > 1) {
      std::stable_sort(list, list + num, [](const kyStr& a, const kyStr& b) { return a.ComparePath(b.c_str()) < 0; });
    }
  }
  // The first position whose text equals text ignoring case, or -1.
  int FindNoCase(const char* text) const {
    for (int i = 0; i < num; i++) {
      if (list[i].CompareNoCase(text) == 0) {
        return i;
      }
    }
    return -1;
  }
};

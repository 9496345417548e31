// A registry of object creators by name, for filters made by name for one operation: names are
// kept lower-cased so that look-ups ignore case, and a name is registered once.
#pragma once

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"

template <class Base>
class zuTypeFactory {
public:
  using creator_t = Base* (*)();

  // False when the name (in any case) is taken; the first creator stays.
  bool RegisterType(const char* name, creator_t creator) {
    const kyStr key = Lowered(name);
    if (Find(key) >= 0) return false;
    hash.Add(key.Hash(), names.Num());
    names.Append(key);
    creators.Append(creator);
    return true;
  }
  // A new object the caller deletes, or null after a warning for a name never registered.
  Base* CreateType(const char* name) const {
    const int i = Find(Lowered(name));
    if (i < 0) {
      common->Warning("Factory::CreateType: Unknown type %s", name ? name : "");
      return nullptr;
    }
    return creators[i]();
  }
  int Num() const { return names.Num(); }
  const char* Name(int i) const { return names[i].c_str(); }

private:
  // ASCII capitals and the Latin-1 capitals 0xC0-0xDF.
  static kyStr Lowered(const char* name) {
    kyStr key(name ? name : "");
    for (int i = 0; i < key.Length(); i++) {
      const unsigned char c = static_cast<unsigned char>(key[i]);
      if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) key[i] = static_cast<char>(c + 0x20);
    }
    return key;
  }
  int Find(const kyStr& key) const {
    for (int i = hash.First(key.Hash()); i >= 0; i = hash.Next(i)) {
      if (names[i] == key) return i;
    }
    return -1;
  }

  kyList<creator_t> creators{16};
  kyList<kyStr> names{16};
  kyHashIndex hash{1024, 16};
};

// The safe-relative-path rule, component by component rather than by searching for "..".
#include "framework/filesystem/SafePath.h"

#include <cstring>

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsSafeRelativePath(const char* path) { return path && IsSafeRelativePath(path, std::strlen(path)); }

bool IsSafeRelativePath(const char* path, size_t length) {
  if (!path || length == 0 || IsSeparator(path[0])) {
    return false;
  }
  const char* p = path;
  const char* last = path + length;
  for (;;) {
    const char* end = p;
    while (end < last && !IsSeparator(*end)) {
      if (*end == ':') {
        return false;
      }
      end++;
    }
    if (end == p) {
      return false;  // an empty component: "a//b" or a trailing separator
    }
    if (end - p == 2 && p[0] == '.' && p[1] == '.') {
      return false;
    }
    if (end == last) {
      return true;
    }
    p = end + 1;
  }
}

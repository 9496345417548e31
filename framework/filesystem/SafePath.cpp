// The safe-relative-path rule, component by component rather than by searching for "..".
#include "framework/filesystem/SafePath.h"

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsSafeRelativePath(const char* path) {
  if (!path || !path[0] || IsSeparator(path[0])) {
    return false;
  }
  const char* p = path;
  for (;;) {
    const char* end = p;
    while (*end && !IsSeparator(*end)) {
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
    if (!*end) {
      return true;
    }
    p = end + 1;
  }
}

// The safe-relative-path rule, component by component rather than by searching for "..".
#include "framework/filesystem/SafePath.h"

#include <cstring>


bool IsSafeRelativePath(const char* path) { return path && IsSafeRelativePath(path, std::strlen(path)); }

namespace {

// 1 for a separator, 2 for a colon, 0 for every other character.
struct pathClasses_t {
  unsigned char of[256];
  constexpr pathClasses_t() : of{} {
    of[static_cast<unsigned char>('/')] = 1;
    of[static_cast<unsigned char>('\\')] = 1;
    of[static_cast<unsigned char>(':')] = 2;
  }
};
constexpr pathClasses_t classes;

}  // namespace

bool IsSafeRelativePath(const char* path, size_t length) {
  if (!path || length == 0) {
    return false;
  }
  size_t start = 0;  // of the component being read
  for (size_t i = 0;; i++) {
    unsigned char kind = i == length ? 1 : classes.of[static_cast<unsigned char>(path[i])];
    if (kind == 0) {
      continue;
    }
    if (kind == 2) {
      return false;
    }
    size_t n = i - start;
    if (n == 0) {
      return false;  // an empty component: a leading separator, "a//b" or a trailing separator
    }
    if (n == 2 && path[start] == '.' && path[start + 1] == '.') {
      return false;
    }
    if (i == length) {
      return true;
    }
    start = i + 1;
  }
}

// The one rule that decides whether a relative path stays inside the folder it is joined to.
#pragma once

#include <cstddef>

// True when the path is relative and cannot leave its folder: not empty, not absolute, no drive
// or stream colon anywhere, no ".." component and no empty component ("a//b", a trailing "/").
// Every writer, remover, lister and pack reader of the file system asks this one question.
bool IsSafeRelativePath(const char* path);
// The same over the first length characters of a text.
bool IsSafeRelativePath(const char* path, size_t length);

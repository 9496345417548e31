// kyStr's path and file-name operations: slashes, parent folders, extensions, folders and names,
// file-name characters and the file-name hash.
#include <cstring>

#include "corelib/text/Str.h"

namespace {

// Edits and splits path text by scanning for separators and dots, with both slash kinds accepted
// as separators. Most operations find the last separator through LastSeparator and then cut,
// remove or copy around it. They differ in which dot ends a name: StripFileExtension takes the
// last one after the last separator, while ExtractFileBase, FileNameKey and FileNameHash stop at
// the first one they meet. The Extract functions leave this string alone unless it is also the
// destination.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Position of the last separator in text[0 .. end), or -1.
int LastSeparator(const char* text, int end) {
  for (int i = end - 1; i >= 0; i--) {
    if (IsSeparator(text[i])) {
      return i;
    }
  }
  return -1;
}

}  // namespace

void kyStr::ToForwardSlashes() { ReplaceChar('\\', '/'); }

void kyStr::ToBackSlashes() { ReplaceChar('/', '\\'); }

// Works in place: out never passes i, so unread text is not overwritten. The looks ahead end at
// the terminator at the latest, because each is made only after the character before it matched.
void kyStr::ResolveParentFolders() {
  int out = 0;
  int i = 0;
  while (i < length) {
    if (data[i] == '.' && IsSeparator(data[i + 1])) {
      // A "./" step.
      i += 2;
      continue;
    }
    if (data[i] == '.' && data[i + 1] == '.' && IsSeparator(data[i + 2])) {
      // A "../" step folds into the last folder written, unless that is itself a "../".
      bool foldable = out >= 2 && IsSeparator(data[out - 1]) &&
                      (out == 2 || !(data[out - 2] == '.' && data[out - 3] == '.'));
      if (foldable) {
        // "a/b/../c" has "a/b/" written when the step is met; the search stops before the final
        // slash, finds the one at 1 and sets out to 2, giving "a/c". A "../" with no folder before
        // it is kept.
        int p = LastSeparator(data, out - 1);
        out = p + 1;
        i += 3;
        continue;
      }
      // The three characters are copied together; otherwise the second dot and its slash would be
      // taken for a "./" step on the next pass.
      data[out++] = data[i++];
      data[out++] = data[i++];
      data[out++] = data[i++];
      continue;
    }
    data[out++] = data[i++];
  }
  length = out;
  data[length] = '\0';
}

void kyStr::NormalizeFileName() {
  ToLower();
  ToForwardSlashes();
  StripFileExtension();
}

// Returns the character that ended the key, '.' or '\0', so the caller can tell whether something
// was left off. text must not point into out, which is emptied first.
char kyStr::FileNameKey(const char* text, kyStr& out) {
  out.Assign("");
  if (!text) {
    return '\0';
  }
  const char* p = text;
  for (; *p && *p != '.'; p++) {
    out.Append(*p == '\\' ? '/' : ToLower(*p));
  }
  return *p;
}

void kyStr::StripFileExtension() {
  for (int i = length - 1; i >= 0; i--) {
    // Stopping at a separator keeps dots in folder names: "a.b/c" is left unchanged.
    if (IsSeparator(data[i])) {
      return;
    }
    if (data[i] == '.') {
      CapLength(i);
      return;
    }
  }
}

void kyStr::StripAllExtensions() {
  int p = FindChar('.');
  if (p >= 0) {
    CapLength(p);
  }
}

void kyStr::DefaultFileExtension(const char* extension) {
  if (FindChar('.') >= 0 || !extension) {
    return;
  }
  if (extension[0] != '.') {
    Append('.');
  }
  Append(extension);
}

void kyStr::SetFileExtension(const char* extension) {
  StripFileExtension();
  if (!extension) {
    return;
  }
  if (extension[0] != '.') {
    Append('.');
  }
  Append(extension);
}

bool kyStr::CheckExtension(const char* name, const char* extension) {
  if (!name || !extension || !*extension) {
    return false;
  }
  size_t nameLength = std::strlen(name);
  size_t extLength = std::strlen(extension);
  // The name must be longer than the extension, or tail[-1] would lie before its start. The
  // extension is given without its dot.
  if (nameLength <= extLength) {
    return false;
  }
  const char* tail = name + nameLength - extLength;
  return tail[-1] == '.' && CompareNoCase(tail, extension) == 0;
}

void kyStr::ExtractFileExtension(kyStr& dest) const {
  // The last '.' before the last character: a trailing '.' has no extension after it.
  int p = -1;
  for (int i = length - 2; i >= 0; i--) {
    if (data[i] == '.') {
      p = i;
      break;
    }
  }
  if (p < 0) {
    dest.Assign("");
  } else {
    // Copied first because dest may be this same string.
    kyStr copy(data + p + 1);
    dest = copy;
  }
}

void kyStr::StripFilename() {
  int p = LastSeparator(data, length);
  // The separator goes too: "a/b/c" becomes "a/b", where ExtractFilePath gives "a/b/". Without a
  // separator nothing is left.
  CapLength(p < 0 ? 0 : p);
}

void kyStr::StripPath() {
  int p = LastSeparator(data, length);
  if (p >= 0) {
    Remove(0, p + 1);
  }
}

void kyStr::ExtractFilePath(kyStr& dest) const {
  int p = LastSeparator(data, length);
  kyStr copy(data, 0, p + 1);
  dest = copy;
}

void kyStr::ExtractFileName(kyStr& dest) const {
  // The last separator before the last character, so "a/b/" names "b/".
  int p = length > 0 ? LastSeparator(data, length - 1) : -1;
  kyStr copy(data + p + 1);
  dest = copy;
}

void kyStr::ExtractFileBase(kyStr& dest) const {
  int p = length > 0 ? LastSeparator(data, length - 1) : -1;
  int start = p + 1;
  int end = start;
  // Ends at the first dot of the name, so "a/b.tar.gz" gives "b".
  while (end < length && data[end] != '.') {
    end++;
  }
  kyStr copy(data, start, end);
  dest = copy;
}

const char* kyStr::GetFileNamePart(const char* text) {
  if (!text) {
    return text;
  }
  int p = LastSeparator(text, static_cast<int>(std::strlen(text)));
  // Points into the caller's text, so it is valid only as long as that text is. With no separator
  // p is -1 and the whole text is returned.
  return text + p + 1;
}

void kyStr::StripFilenameText(char* text) {
  if (!text) {
    return;
  }
  int p = LastSeparator(text, static_cast<int>(std::strlen(text)));
  text[p < 0 ? 0 : p] = '\0';
}

void kyStr::AppendPath(const char* text) {
  if (!text || !*text) {
    return;
  }
  if (length > 0 && !IsSeparator(data[length - 1])) {
    Append('/');
  }
  if (*text == '/') {
    text++;
  }
  kyStr part(text);  // the text may be part of this string
  part.ToForwardSlashes();
  Append(part);
}

void kyStr::DefaultPath(const char* basePath) {
  if ((length > 0 && IsSeparator(data[0])) || !basePath) {
    return;
  }
  // No separator is put between the two, so basePath has to bring its own.
  Insert(basePath, 0);
}

bool kyStr::IsBadFilenameChar(char c) {
  static const char badChars[] = ":;&()|<>*?[]~+@!\\/ \t'\"";
  // strchr would also find the terminator of the list, hence the separate test for '\0'.
  return c != '\0' && std::strchr(badChars, c) != nullptr;
}

void kyStr::CleanFilename(char* text) {
  if (!text) {
    return;
  }
  const char* in = text;
  while (*in == '.') {
    in++;
  }
  char* out = text;
  for (; *in; in++) {
    // The result is never longer than the input, so it is written over it: "../a b" becomes "ab".
    if (!IsBadFilenameChar(*in)) {
      *out++ = *in;
    }
  }
  *out = '\0';
}

int kyStr::FileNameHash(const char* text, int size) {
  unsigned int hash = 0;
  for (int i = 0; text && text[i] && text[i] != '.'; i++) {
    char c = text[i] == '\\' ? '/' : ToLower(text[i]);
    hash += static_cast<unsigned int>(static_cast<signed char>(c)) * static_cast<unsigned int>(i + 119);
  }
  // The mask picks a bucket, so size must be a power of two. "ab" sums to 97 * 119 + 98 * 120 =
  // 23303, which is bucket 775 of 1024.
  return static_cast<int>(hash & static_cast<unsigned int>(size - 1));
}

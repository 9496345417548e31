// kyStr: storage and ownership, assignment and building, trimming, searching, comparing, the
// fixed-buffer helpers, the shared allocator's hand-over and the string-memory report.
#include "corelib/text/Str.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "corelib/Lib.h"
#include "corelib/text/StrAllocator.h"

namespace {

// Stores, edits, searches and compares zero-terminated text whose length is kept beside it. Text
// that outgrows its buffer goes through Reallocate, which rounds the size up and either resizes
// the block in place or takes a new one from AllocText; FreeText gives a block back to the
// allocator generation that issued it. The allocator pointer, its ownership flag and the list of
// retired generations are shared by all strings, and the first block requested starts an allocator
// if none is set. Editing methods work directly on data and must leave length and the closing zero
// in step.
kyStrAllocator* stringAllocator = nullptr;
// True only for an allocator made by InitStringAllocator. One handed in through SetStringAllocator
// is never retired or deleted here.
bool stringAllocatorOwn = false;

// Earlier generations of the own allocator that were shut down while strings still held blocks of
// them. Their memory stays reserved until the last of those blocks is returned, so no later
// allocator can ever hand out one of their addresses: the generation a block belongs to is the
// allocator whose blocks hold it, never a guess from the address alone.
struct RetiredAllocator {
  kyStrAllocator* allocator;
  RetiredAllocator* next;
};
RetiredAllocator* retiredAllocators = nullptr;

// The retired generation whose block text is, or null.
RetiredAllocator** FindRetired(const char* text) {
  // The walk keeps the address of the link, not the node, so the caller can unlink the generation
  // through the result. Only the exact start of a block matches.
  for (RetiredAllocator** r = &retiredAllocators; *r; r = &(*r)->next) {
    for (const auto* block = (*r)->allocator->GetFirstBlock(); block; block = block->next) {
      if (block->GetMemory() == text) {
        return r;
      }
    }
  }
  return nullptr;
}

// Ends a generation: at once when no string holds its blocks, else when the last one is returned.
void RetireAllocator(kyStrAllocator* a) {
  if (a->GetNumUsedBlocks() == 0) {
    a->Shutdown();
    delete a;
    return;
  }
  // The list now owns the allocator; FreeTextOfAnyGeneration deletes both when the used count
  // reaches zero.
  retiredAllocators = new RetiredAllocator{a, retiredAllocators};
}

// Runs during static destruction. Strings destroyed after it can still return their blocks,
// because a generation with used blocks is retired instead of deleted.
struct StringAllocatorCleanup {
  ~StringAllocatorCleanup() { kyStr::ShutdownStringAllocator(); }
} stringAllocatorCleanup;

// Rounds up to a whole number of granules, at least one: with a granularity of 32, 0 and 32 give
// 32, and 33 gives 64.
int RoundUpToGranularity(int size) {
  if (size < 1) {
    size = 1;
  }
  long long r = (static_cast<long long>(size) + kyStr::ALLOC_GRANULARITY - 1) / kyStr::ALLOC_GRANULARITY *
                kyStr::ALLOC_GRANULARITY;
  return static_cast<int>(r);
}

// Reached when a text is needed while no allocator is set, which includes the time after a
// shutdown.
__attribute__((noinline)) kyStrAllocator* StartStringAllocator() {
  kyStr::InitStringAllocator();
  return stringAllocator;
}

__attribute__((noinline, noreturn)) void NoStringMemory(int bytes) {
  kyLib::Error("kyStr: no string memory for %d bytes", bytes);
}

// Every heap text goes through this pair.
inline char* AllocText(int bytes) {
  // Callers use the result without a null check, since a failed allocation ends in NoStringMemory.
  kyStrAllocator* a = stringAllocator;
  if (!a) {
    a = StartStringAllocator();
  }
  char* text = a->Alloc(bytes);
  if (!text) {
    NoStringMemory(bytes);
  }
  return text;
}

// True when text belongs to the current allocator rather than to a retired generation. The walk
// happens only while a generation is retired (after an allocator shutdown with strings alive).
bool CurrentAllocatorHolds(const char* text) { return !retiredAllocators || !FindRetired(text); }

__attribute__((noinline)) void FreeTextOfAnyGeneration(char* text) {
  if (retiredAllocators) {
    // Retired generations are searched first: the current allocator must not be given a block that
    // one of them issued.
    if (RetiredAllocator** r = FindRetired(text)) {
      RetiredAllocator* retired = *r;
      retired->allocator->Free(text);  // a block already free is left to the allocator's own check
      // That was the last block out, so the generation ends here. The node is unlinked through r
      // before it is deleted.
      if (retired->allocator->GetNumUsedBlocks() == 0) {
        *r = retired->next;
        retired->allocator->Shutdown();
        delete retired->allocator;
        delete retired;
      }
      return;
    }
  }
  // With no allocator the block cannot be the current one's: a block of an ended generation that
  // held no live strings never reaches here.
  if (stringAllocator) {
    stringAllocator->Free(text);
  }
}

inline void FreeText(char* text) {
  // With nothing retired there is no list to walk, so the common case stays short.
  if (!retiredAllocators && stringAllocator) {
    stringAllocator->Free(text);
    return;
  }
  FreeTextOfAnyGeneration(text);
}

int Sign(int d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Folds ASCII capitals and backslashes, so "A\B" and "a/b" compare as equal paths.
char FoldPath(char c) {
  if (c >= 'A' && c <= 'Z') {
    return static_cast<char>(c + ('a' - 'A'));
  }
  return c == '\\' ? '/' : c;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Allocator hand-over

void kyStr::InitStringAllocator() {
  if (stringAllocator) {
    return;
  }
  stringAllocator = new kyStrAllocator;
  stringAllocator->Init();
  stringAllocatorOwn = true;
}

kyStrAllocator* kyStr::GetStringAllocator() { return stringAllocator; }

// The given allocator stays the caller's to shut down. After null, the next text that needs a
// block starts an own allocator.
void kyStr::SetStringAllocator(kyStrAllocator* allocator) {
  if (stringAllocator && stringAllocatorOwn) {
    RetireAllocator(stringAllocator);
  }
  stringAllocator = allocator;
  stringAllocatorOwn = false;
}

void kyStr::ShutdownStringAllocator() {
  if (stringAllocator && stringAllocatorOwn) {
    kyStrAllocator* a = stringAllocator;
    // The globals are cleared before the allocator is retired, so the pointer never refers to a
    // deleted one.
    stringAllocator = nullptr;
    stringAllocatorOwn = false;
    RetireAllocator(a);
  }
}

void kyStr::FreeEmptyStringBlocks() {
  if (stringAllocator) {
    stringAllocator->ReleaseEmptyBaseBlocks();
  }
}

void kyStr::ShowMemoryUsage_f() {
  if (!stringAllocator) {
    kyLib::Printf("%6d KB string memory (%d KB free in %d blocks, %d empty base blocks)\n", 0, 0, 0, 0);
    return;
  }
  kyLib::Printf("%6d KB string memory (%d KB free in %d blocks, %d empty base blocks)\n",
                stringAllocator->GetBaseBlockMemory() >> 10, stringAllocator->GetFreeBlockMemory() >> 10,
                stringAllocator->GetNumFreeBlocks(), stringAllocator->CountEmptyBaseBlocks());
}

// ---------------------------------------------------------------------------------------------
// Construction and ownership

kyStr::kyStr(const char* text, int start, int end) {
  Init();
  if (!text) {
    return;
  }
  int l = static_cast<int>(std::strlen(text));
  // The range includes start and excludes end, both clamped to the text: "abcdef" with 2 and 4
  // gives "cd", with 4 and 99 gives "ef".
  if (end > l) {
    end = l;
  }
  if (start > l) {
    start = l;
  } else if (start < 0) {
    start = 0;
  }
  if (end <= start) {
    return;
  }
  Append(text + start, end - start);
}

kyStr::kyStr(char c) {
  Init();
  Append(c);
}

kyStr::kyStr(int i) {
  Init();
  char text[32];
  std::snprintf(text, sizeof(text), "%d", i);
  Assign(text);
}

kyStr::kyStr(unsigned int u) {
  Init();
  char text[32];
  std::snprintf(text, sizeof(text), "%u", u);
  Assign(text);
}

kyStr::kyStr(float f) {
  Init();
  // The largest float prints 39 digits, a point and six decimals; with a sign that is 47
  // characters, so 64 bytes are enough.
  char text[64];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(f));
  Assign(text);
  // "1.500000" reads as "1.5", "3.000000" as "3".
  StripTrailingChar('0');
  // The point must go after the zeros, because it shields those in front of it: "100.000000"
  // becomes "100." and then "100".
  StripTrailingChar('.');
}

kyStr::kyStr(bool b) {
  Init();
  Assign(b ? "true" : "false");
}

kyStr::kyStr(kyStr&& text) noexcept {
  // The assignment below looks at what this string owns, so the members must be set first.
  Init();
  *this = std::move(text);
}

kyStr& kyStr::operator=(kyStr&& text) noexcept {
  if (this == &text) {
    return *this;
  }
  // An allocator block changes hands without a copy. Text held in any other memory is copied,
  // since that memory cannot be passed on.
  if (text.OwnsBlock()) {
    FreeData();
    data = text.data;
    length = text.length;
    allocated = text.allocated;
    // The source must forget the block, or both strings would return it.
    text.Init();
  } else {
    AssignText(text.data, text.length);
  }
  return *this;
}

kyStr& kyStr::operator=(const kyStr& text) {
  if (this != &text) {
    AssignText(text.data, text.length);
  }
  return *this;
}

void kyStr::ReleaseBlock(char* block) { FreeText(block); }

// Overwrites the members without freeing anything, so the string must not own a block yet. The
// text needs no closing zero of its own.
void kyStr::InitHeapText(const char* text, int l) {
  int size = RoundUpToGranularity(l + 1);
  char* block = AllocText(size);
  std::memcpy(block, text, static_cast<size_t>(l));
  block[l] = '\0';
  data = block;
  allocated = size;
  length = l;
}

// Does nothing for a string that owns no block; its data and length then stay as they were.
void kyStr::FreeData() {
  if (OwnsBlock()) {
    FreeText(data);
    Init();
  }
}

void kyStr::Clear() {
  FreeData();
  // Needed even when FreeData had nothing to return, so that a string on a caller's buffer lets go
  // of it too.
  Init();
}

namespace {

// Text too large for a normal base block gets a base block of its own at each growth, with a copy:
// past that size a growth takes half the capacity again, so a text built a character at a time is
// copied a few dozen times instead of once every 32 characters.
int GrowLargeText(int capacity, int newSize) {
  // Computed in 64 bits so that adding half the capacity cannot overflow. The mask requires the
  // granularity to be a power of two. With 32, a capacity of 1024 gives 1536.
  int64_t grown = (static_cast<int64_t>(capacity) + capacity / 2 + kyStr::ALLOC_GRANULARITY - 1) &
                  ~static_cast<int64_t>(kyStr::ALLOC_GRANULARITY - 1);
  // The larger step applies only if it exceeds the need and stays within the block limit;
  // otherwise the exact need is used.
  return grown > newSize && grown <= kyStrAllocator::MAX_BLOCK_BYTES ? static_cast<int>(grown) : newSize;
}

}  // namespace

// The size counts the closing zero. Without keepText the string comes back empty. Data may move,
// so pointers into the old text must be renewed afterwards.
void kyStr::Reallocate(int size, bool keepText) {
  int newSize = RoundUpToGranularity(size);
  if (keepText && newSize > STR_ALLOC_BASE_BLOCK_SIZE - kyStrAllocator::HEADER_SIZE) {
    newSize = GrowLargeText(Capacity(), newSize);
  }
  // A smaller size cuts the text, leaving one byte for the closing zero.
  int keep = length < newSize ? length : newSize - 1;
  // Resize works only on blocks of the current allocator. A block of a retired generation is
  // copied into a new one below and then returned to its own allocator.
  if (keepText && OwnsBlock() && stringAllocator && CurrentAllocatorHolds(data)) {
    // Growing an own block may take the free space right behind it instead of copying.
    char* grown = stringAllocator->Resize(data, newSize);
    if (!grown) {
      kyLib::Error("kyStr: no string memory for %d bytes", newSize);
    }
    data = grown;
    allocated = newSize;
    length = keep;
    data[length] = '\0';
    return;
  }
  // The new block is taken while the old one is still held, so the old text can be read for the
  // copy.
  char* newBuffer = AllocText(newSize);
  if (keepText) {
    // The copy stops at a zero byte but the length stays: the gap is filled so the text is defined.
    size_t copied = strnlen(data, static_cast<size_t>(keep));
    std::memcpy(newBuffer, data, copied);
    std::memset(newBuffer + copied, 0, static_cast<size_t>(keep) + 1 - copied);
    length = keep;
  } else {
    newBuffer[0] = '\0';
    length = 0;
  }
  // A buffer the string does not own is simply left behind; from here on the text lives in an
  // allocator block.
  if (OwnsBlock()) {
    FreeText(data);
  }
  data = newBuffer;
  allocated = newSize;
}

void kyStr::ReallocateFromHeap(int size, bool keepText) {
  int newSize = RoundUpToGranularity(size);
  char* newBuffer = new char[newSize];
  int keep = keepText ? (length < newSize ? length : newSize - 1) : 0;
  std::memcpy(newBuffer, data, static_cast<size_t>(keep));
  newBuffer[keep] = '\0';
  length = keep;
  // The old block goes back only now, after its text has been copied out.
  FreeData();
  // Set again because FreeData runs Init when it returns a block.
  length = keep;
  data = newBuffer;
  // Not an allocator block: the string must never hand it to the string allocator.
  allocated = -newSize;
}

void kyStr::UseExternalBuffer(char* buffer, int size) {
  // A bad buffer only warns; the string keeps its text and storage.
  if (!buffer || size < 1) {
    kyLib::Warning("kyStr::UseExternalBuffer: bad buffer size %d", size);
    return;
  }
  FreeData();
  data = buffer;
  // The negative sign marks memory the string does not own. The caller must keep the buffer alive
  // while the string uses it; text that outgrows it moves to an allocator block.
  allocated = -size;
  length = 0;
  data[0] = '\0';
}

void kyStr::SetLengthFromText() {
  // Recounts the length after data was written directly. The scan stops one short of the capacity,
  // so ten characters without a zero in a buffer of 10 are cut to nine.
  int cap = Capacity();
  int l = 0;
  while (l < cap - 1 && data[l]) {
    l++;
  }
  data[l] = '\0';
  length = l;
}

// Only shortens: a value at or above the current length changes nothing, and a negative one
// empties the text.
void kyStr::CapLength(int newLength) {
  if (newLength < 0) {
    newLength = 0;
  }
  if (newLength < length) {
    length = newLength;
    data[length] = '\0';
  }
}

// ---------------------------------------------------------------------------------------------
// Assignment and building

void kyStr::Assign(const char* text) {
  if (!text) {
    EnsureAlloced(1, false);
    data[0] = '\0';
    length = 0;
    return;
  }
  if (text == data) {
    return;
  }
  if (text > data && text <= data + length) {
    // A tail of the own text: move it to the front.
    int offset = static_cast<int>(text - data);
    // The extra byte carries the closing zero along. Assigning the part of "abcdef" from offset 2
    // moves five bytes and leaves "cdef" with length 4.
    std::memmove(data, text, static_cast<size_t>(length - offset) + 1);
    length -= offset;
    return;
  }
  AssignText(text, static_cast<int>(std::strlen(text)));
}

void kyStr::AssignText(const char* text, int l) {
  // The old text is not kept, since it is about to be overwritten. A piece of the own text always
  // fits already, so the block is not replaced under it.
  if (l + 1 > Capacity()) {
    Reallocate(l + 1, false);
  }
  std::memmove(data, text, static_cast<size_t>(l));
  data[l] = '\0';
  length = l;
}

void kyStr::Append(const char* text, int n) {
  // Takes at most n characters and stops earlier at a zero byte; null or a count below 1 adds
  // nothing.
  if (text && n > 0) {
    AppendText(text, static_cast<int>(strnlen(text, static_cast<size_t>(n))));
  }
}

void kyStr::AppendTextGrowing(const char* text, int l) {
  // The text may be part of this string: keep its offset across the reallocation.
  long long offset = -1;
  if (text >= data && text < data + Capacity()) {
    offset = text - data;
  }
  Reallocate(length + l + 1, true);
  // Reallocate may have freed the old block, so an inner source is found again from its offset.
  // Appending "abc" to itself reads from offset 0 of the new data and gives "abcabc".
  const char* src = offset >= 0 ? data + offset : text;
  std::memmove(data + length, src, static_cast<size_t>(l));
  length += l;
  data[length] = '\0';
}

void kyStr::AppendRepeated(int count, char c) {
  if (count <= 0) {
    return;
  }
  // One byte beyond the new characters is for the closing zero.
  EnsureAlloced(length + count + 1);
  std::memset(data + length, c, static_cast<size_t>(count));
  length += count;
  data[length] = '\0';
}

void kyStr::Insert(char c, int index) {
  if (index < 0) {
    index = 0;
  } else if (index > length) {
    index = length;
  }
  // Room for the new character and the closing zero.
  EnsureAlloced(length + 2);
  // The move includes the closing zero, so it need not be written again: inserting 'c' at 2 in
  // "abd" shifts "d" and the zero, giving "abcd".
  std::memmove(data + index + 1, data + index, static_cast<size_t>(length - index) + 1);
  data[index] = c;
  length++;
}

void kyStr::Insert(const char* text, int index) {
  if (!text || !*text) {
    return;
  }
  if (index < 0) {
    index = 0;
  } else if (index > length) {
    index = length;
  }
  kyStr copy(text);  // the text may be part of this string
  int l = copy.length;
  EnsureAlloced(length + l + 1);
  std::memmove(data + index + l, data + index, static_cast<size_t>(length - index) + 1);
  std::memcpy(data + index, copy.data, static_cast<size_t>(l));
  length += l;
}

kyStr& kyStr::operator+=(int i) {
  char text[32];
  std::snprintf(text, sizeof(text), "%d", i);
  Append(text);
  return *this;
}

kyStr& kyStr::operator+=(float f) {
  // Goes through the float constructor, so trailing zeros are dropped: 1.5 adds "1.5".
  Append(kyStr(f));
  return *this;
}

kyStr operator+(const kyStr& a, const kyStr& b) {
  kyStr result(a);
  result.Append(b);
  return result;
}

kyStr operator+(const kyStr& a, const char* b) {
  kyStr result(a);
  result.Append(b);
  return result;
}

kyStr operator+(const char* a, const kyStr& b) {
  kyStr result(a);
  result.Append(b);
  return result;
}

kyStr operator+(const kyStr& a, char b) {
  kyStr result(a);
  result.Append(b);
  return result;
}

kyStr kyStr::Mid(int start, int count) const {
  kyStr result;
  Mid(start, count, result);
  return result;
}

const char* kyStr::Mid(int start, int count, kyStr& result) const {
  // A negative start becomes 0 without shortening the count: -2 and 3 on "abcdef" give "abc".
  if (start < 0) {
    start = 0;
  }
  if (length == 0 || count <= 0 || start >= length) {
    // Nothing selected: the result is emptied, and the null return tells the caller so. Otherwise
    // the returned pointer is the result's own text.
    result.Assign("");
    return nullptr;
  }
  // Compared by subtraction, as start + count could overflow for a huge count.
  if (count > length - start) {
    count = length - start;
  }
  // Emptying the result would destroy the source when both are the same string, so a copy is read
  // instead.
  if (&result == this) {
    kyStr copy(*this);
    result.Assign("");
    result.Append(copy.data + start, count);
  } else {
    result.Assign("");
    result.Append(data + start, count);
  }
  return result.data;
}

kyStr kyStr::Right(int count) const {
  if (count >= length) {
    return *this;
  }
  // A negative count ends up here too, and Mid returns an empty string for it.
  return Mid(length - count, count);
}

void kyStr::Remove(int start, int count) {
  if (start < 0) {
    start = 0;
  }
  if (length == 0 || count == 0 || start >= length) {
    return;
  }
  // A negative count means "to the end"; any count is clamped to the text.
  if (count < 0 || count > length - start) {
    count = length - start;
  }
  // Shifts the rest down together with its closing zero: removing 2 characters at 1 from "abcdef"
  // moves "def" and leaves "adef".
  std::memmove(data + start, data + start + count, static_cast<size_t>(length - start - count) + 1);
  length -= count;
}

// ---------------------------------------------------------------------------------------------
// Trimming

void kyStr::StripLeadingChar(char c) {
  if (!c) {
    return;
  }
  // Counted first and removed in one go, so the remaining text is moved once.
  int n = 0;
  while (n < length && data[n] == c) {
    n++;
  }
  Remove(0, n);
}

void kyStr::StripTrailingChar(char c) {
  if (!c) {
    return;
  }
  while (length > 0 && data[length - 1] == c) {
    length--;
  }
  data[length] = '\0';
}

void kyStr::StripLeadingText(const char* text) {
  if (!text || !*text) {
    return;
  }
  int l = static_cast<int>(std::strlen(text));
  // Repeats until the start no longer matches: stripping "ab" from "ababc" leaves "c".
  while (length >= l && std::strncmp(data, text, static_cast<size_t>(l)) == 0) {
    Remove(0, l);
  }
}

void kyStr::StripTrailingText(const char* text) {
  if (!text || !*text) {
    return;
  }
  int l = static_cast<int>(std::strlen(text));
  while (length >= l && std::strncmp(data + length - l, text, static_cast<size_t>(l)) == 0) {
    length -= l;
    data[length] = '\0';
  }
}

// Removes at most one occurrence and reports whether it did; null or empty text gives false.
bool kyStr::StripLeadingOnce(const char* text) {
  if (!text || !*text) {
    return false;
  }
  int l = static_cast<int>(std::strlen(text));
  if (length >= l && std::strncmp(data, text, static_cast<size_t>(l)) == 0) {
    Remove(0, l);
    return true;
  }
  return false;
}

bool kyStr::StripTrailingOnce(const char* text) {
  if (!text || !*text) {
    return false;
  }
  int l = static_cast<int>(std::strlen(text));
  if (length >= l && std::strncmp(data + length - l, text, static_cast<size_t>(l)) == 0) {
    length -= l;
    data[length] = '\0';
    return true;
  }
  return false;
}

void kyStr::StripLeadingWhitespace() {
  if (length == 0 || static_cast<unsigned char>(data[0]) > ' ') {
    return;
  }
  int n = 0;
  // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 letters, do not count as blanks.
  // Control characters do.
  while (n < length && static_cast<unsigned char>(data[n]) <= ' ') {
    n++;
  }
  if (n < length) {
    Remove(0, n);
  }
}

void kyStr::StripTrailingWhitespace() {
  while (length > 0 && static_cast<unsigned char>(data[length - 1]) <= ' ') {
    length--;
  }
  data[length] = '\0';
}

void kyStr::StripQuotes() {
  if (length == 0 || data[0] != '"') {
    return;
  }
  // The length check keeps a lone quote from being taken as both the opening and the closing one.
  // A text with only an opening quote loses just that.
  if (length >= 2 && data[length - 1] == '"') {
    length--;
    data[length] = '\0';
  }
  Remove(0, 1);
}

int kyStr::RemoveChar(char c, int start) {
  if (start < 0) {
    start = 0;
  }
  // Compacts in place: the write position never passes the read position. Removing 'a' from
  // "banana" starting at 2 keeps "ba" and both later 'n's, giving "bann".
  int out = start;
  for (int i = start; i < length; i++) {
    if (data[i] != c) {
      data[out++] = data[i];
    }
  }
  if (out < length) {
    length = out;
    data[length] = '\0';
  }
  return length;
}

void kyStr::ReplaceChar(char oldChar, char newChar) {
  for (int i = 0; i < length; i++) {
    if (data[i] == oldChar) {
      data[i] = newChar;
    }
  }
}

void kyStr::ToLower() {
  for (int i = 0; i < length; i++) {
    data[i] = ToLower(data[i]);
  }
}

void kyStr::ToUpper() {
  for (int i = 0; i < length; i++) {
    data[i] = ToUpper(data[i]);
  }
}

// ---------------------------------------------------------------------------------------------
// Searching

int kyStr::FindChar(const char* text, char c, int start, int end) {
  if (!text) {
    return -1;
  }
  int l = static_cast<int>(std::strlen(text));
  // Here end is the last index looked at, and -1 means the whole text. FindText instead treats end
  // as exclusive.
  if (end == -1 || end > l - 1) {
    end = l - 1;
  }
  if (start < 0) {
    start = 0;
  }
  for (int i = start; i <= end; i++) {
    if (text[i] == c) {
      return i;
    }
  }
  return -1;
}

int kyStr::FindLastChar(char c, int end) const {
  // The scan may begin on the closing zero, so looking for a zero character finds index length
  // when end is -1.
  if (end == -1 || end > length) {
    end = length;
  }
  for (int i = end; i >= 0; i--) {
    if (data[i] == c) {
      return i;
    }
  }
  return -1;
}

namespace {

// Reads l characters at text without checking for its end; callers must keep the window inside the
// string.
bool MatchAt(const char* text, const char* find, int l, bool caseSensitive) {
  for (int j = 0; j < l; j++) {
    char a = text[j], b = find[j];
    if (!caseSensitive) {
      a = kyStr::ToUpper(a);
      b = kyStr::ToUpper(b);
    }
    if (a != b) {
      return false;
    }
  }
  return true;
}

}  // namespace

int kyStr::FindText(const char* text, const char* find, bool caseSensitive, int start, int end) {
  if (!text || !find) {
    return -1;
  }
  int textLength = static_cast<int>(std::strlen(text));
  if (end == -1 || end > textLength) {
    end = textLength;
  }
  if (start < 0) {
    start = 0;
  }
  int l = static_cast<int>(std::strlen(find));
  // The whole match must end before end. In "abcabc" with start 2 and end 5, "bc" at 4 is not
  // found, because the last position tried is 3.
  for (int p = start; p <= end - l; p++) {
    if (MatchAt(text + p, find, l, caseSensitive)) {
      return p;
    }
  }
  return -1;
}

int kyStr::FindLastText(const char* find, bool caseSensitive, int end) const {
  if (!find) {
    return -1;
  }
  int l = static_cast<int>(std::strlen(find));
  // Here end is the highest position where a match may begin: in "abcabc" with end 3, "bc" is
  // found at 1. A search text longer than the string makes p negative and gives -1.
  int p = (end == -1 || end > length) ? length : end;
  // The text must fit before the end of the string.
  if (p > length - l) {
    p = length - l;
  }
  for (; p >= 0; p--) {
    if (MatchAt(data + p, find, l, caseSensitive)) {
      return p;
    }
  }
  return -1;
}

int kyStr::CountChar(const char* text, char c) {
  int count = 0;
  if (text) {
    for (; *text; text++) {
      if (*text == c) {
        count++;
      }
    }
  }
  return count;
}

bool kyStr::HasLower(const char* text) {
  if (text) {
    for (; *text; text++) {
      // Only ASCII letters count, whatever the locale.
      if (*text >= 'a' && *text <= 'z') {
        return true;
      }
    }
  }
  return false;
}

bool kyStr::HasUpper(const char* text) {
  if (text) {
    for (; *text; text++) {
      if (*text >= 'A' && *text <= 'Z') {
        return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Comparing

int kyStr::Compare(const char* a, const char* b) { return CompareN(a, b, -1); }

int kyStr::CompareN(const char* a, const char* b, int n) {
  // Null sorts before any text, and two nulls are equal.
  if (!a || !b) {
    return Sign((a ? 1 : 0) - (b ? 1 : 0));
  }
  // A count of -1 moves away from zero, so the loop ends at a difference or at the closing zero.
  for (; n != 0; n--) {
    // Signed bytes put values from 0x80 up before ASCII: 0xC3 counts as -61 and sorts ahead of 'a'
    // at 97.
    signed char c1 = static_cast<signed char>(*a++);
    signed char c2 = static_cast<signed char>(*b++);
    if (c1 != c2) {
      return Sign(c1 - c2);
    }
    if (!c1) {
      break;
    }
  }
  return 0;
}

int kyStr::CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, -1); }

int kyStr::CompareNoCaseN(const char* a, const char* b, int n) {
  if (!a || !b) {
    return Sign((a ? 1 : 0) - (b ? 1 : 0));
  }
  for (; n != 0; n--) {
    // Both sides are folded before the difference is taken, so "ABC" against "abd" is decided by
    // 'c' and 'd' and gives -1.
    signed char c1 = static_cast<signed char>(ToLower(*a++));
    signed char c2 = static_cast<signed char>(ToLower(*b++));
    if (c1 != c2) {
      return Sign(c1 - c2);
    }
    if (!c1) {
      break;
    }
  }
  return 0;
}

int kyStr::ComparePath(const char* a, const char* b) { return ComparePathN(a, b, -1); }

int kyStr::ComparePathN(const char* a, const char* b, int n) {
  if (!a || !b) {
    return Sign((a ? 1 : 0) - (b ? 1 : 0));
  }
  for (; n != 0; n--) {
    char c1 = FoldPath(*a++);
    char c2 = FoldPath(*b++);
    int d = static_cast<signed char>(c1) - static_cast<signed char>(c2);
    if (d) {
      // The pointers have already advanced, so the look ahead starts one back, at the differing
      // character. It runs to a separator or the closing zero regardless of n, so both texts must
      // be terminated.
      const char* p1 = a - 1;
      while (*p1 && !IsSeparator(*p1)) {
        p1++;
      }
      const char* p2 = b - 1;
      while (*p2 && !IsSeparator(*p2)) {
        p2++;
      }
      bool sep1 = *p1 != '\0';
      bool sep2 = *p2 != '\0';
      // A path with a folder still ahead sorts before one that is down to its file name:
      // "base/z/a" comes before "base/b" although 'z' is greater than 'b'.
      if (sep1 && !sep2) {
        return -1;
      }
      if (!sep1 && sep2) {
        return 1;
      }
      return d < 0 ? -1 : 1;
    }
    if (!c1) {
      break;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Fixed-size buffers and hashing

void kyStr::Copynz(char* dest, const char* src, int destSize) {
  // Null source or a size below 1 only warns and leaves dest as it was.
  if (!src) {
    kyLib::Warning("kyStr::Copynz: NULL src");
    return;
  }
  if (destSize < 1) {
    kyLib::Warning("kyStr::Copynz: destsize < 1");
    return;
  }
  // Longer text is cut, as "abcdef" into 4 bytes gives "abc"; for shorter text strncpy fills the
  // rest with zeros.
  std::strncpy(dest, src, static_cast<size_t>(destSize) - 1);
  dest[destSize - 1] = '\0';
}

void kyStr::Append(char* dest, int destSize, const char* src) {
  // Never look past the buffer for the end of its text.
  int l = 0;
  while (l < destSize && dest[l]) {
    l++;
  }
  // No zero within destSize means there is no valid end to append at.
  if (l >= destSize) {
    kyLib::Error("kyStr::Append: already overflowed");
  }
  // The space left includes the closing zero: "abcde" in 8 bytes leaves 3, so adding "xyz" gives
  // "abcdexy".
  Copynz(dest + l, src, destSize - l);
}

// Sum of each character (as a signed byte) times its position + 119, in wrapping arithmetic.
// ---------------------------------------------------------------------------------------------
// Self-test

void kyStr::Test() {
  // Ten bytes hold the nine digits of the first text exactly, while the second is one character
  // too long. The results are printed, not checked.
  char buffer[10];
  kyLib::Printf("kyStr::Test\n");
  int i = FormatBounded(buffer, sizeof(buffer), "%s", "876543210");
  kyLib::Printf("%d %s\n", i, buffer);
  i = FormatBounded(buffer, sizeof(buffer), "%s", "0123456789");
  kyLib::Printf("%d %s\n", i, buffer);
}

// Tests of kyStr's storage rules, building, trimming, searching, comparing and fixed-buffer helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "corelib/text/StrAllocator.h"
#include "tests/support/TestDoubles.h"

namespace {

// AllocatedField is negative while the text sits in a buffer that did not come from the allocator,
// and its magnitude is that buffer's size. Allocator blocks report a positive size.
constexpr int INLINE_FIELD = -kyStr::INLINE_SIZE;

}  // namespace

TEST(Str, NewStringIsEmptyInInlineBuffer) {
  kyStr s;
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.AllocatedField(), INLINE_FIELD);
  EXPECT_TRUE(s.IsInline());
  EXPECT_STREQ(s.c_str(), "");
}

// 19 characters and the terminator take 20 bytes. The next character needs 21, and the block is
// rounded up to 32.
TEST(Str, StaysInlineThrough19CharactersAndMovesToA32ByteBlockAt20) {
  kyStr s(std::string(19, 'a').c_str());
  EXPECT_TRUE(s.IsInline());
  EXPECT_EQ(s.AllocatedField(), INLINE_FIELD);
  s.Append('b');
  EXPECT_FALSE(s.IsInline());
  EXPECT_EQ(s.AllocatedField(), 32);
  EXPECT_EQ(s.Length(), 20);
  EXPECT_EQ(std::string(s.c_str()), std::string(19, 'a') + "b");
}

TEST(Str, AppendingOneCharacterAtATimeReallocatesOnlyAt20And32) {
  kyStr s;
  std::vector<int> grewAt;
  std::vector<int> capacities;
  int last = s.AllocatedField();
  for (int i = 0; i < 40; i++) {
    s.Append(static_cast<char>('a' + i % 26));
    // The field changes only when the storage does. A 32-byte block holds 31 characters and the
    // terminator, so the 32nd character forces the step to 64.
    if (s.AllocatedField() != last) {
      last = s.AllocatedField();
      grewAt.push_back(s.Length());
      capacities.push_back(last);
    }
  }
  EXPECT_EQ(grewAt, (std::vector<int>{20, 32}));
  EXPECT_EQ(capacities, (std::vector<int>{32, 64}));
}

TEST(Str, ShortAssignmentKeepsTheBlockAndClearReturnsIt) {
  kyStr s(std::string(100, 'x').c_str());
  // 101 bytes with the terminator, rounded up to a multiple of 32, give 128.
  EXPECT_EQ(s.AllocatedField(), 128);
  s = "short";
  // Assignment reuses a block that is large enough, so a string refilled often does not go back to
  // the allocator each time. Clear is the way to give the memory back.
  EXPECT_EQ(s.AllocatedField(), 128);
  EXPECT_STREQ(s.c_str(), "short");
  s.Clear();
  EXPECT_EQ(s.AllocatedField(), INLINE_FIELD);
  EXPECT_TRUE(s.IsInline());
  EXPECT_EQ(s.Length(), 0);
}

TEST(Str, AssignFromOwnTextAndFromNull) {
  kyStr s("abcdefgh");
  // The source lies inside the string's own storage, and source and destination overlap, so the
  // copy must allow for that.
  s.Assign(s.c_str() + 3);
  EXPECT_STREQ(s.c_str(), "defgh");
  EXPECT_EQ(s.Length(), 5);
  s.Assign(s.c_str());
  EXPECT_STREQ(s.c_str(), "defgh");
  s.Assign(nullptr);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(s.Length(), 0);
}

TEST(Str, AppendingItsOwnTextSurvivesTheReallocation) {
  kyStr s("0123456789012345");
  // 16 characters doubled need 33 bytes, so the string leaves its inline buffer while the source
  // still points into it. The old storage has to stay readable until the text is copied.
  s.Append(s.c_str());
  EXPECT_STREQ(s.c_str(), "01234567890123450123456789012345");
  s.Append(s.c_str() + 30, 2);
  EXPECT_EQ(std::string(s.c_str()), "0123456789012345012345678901234545");
  // Inserting the text into itself at the front both grows the block and shifts the source: 34
  // characters become 68.
  s.Insert(s.c_str(), 0);
  EXPECT_EQ(s.Length(), 68);
}

TEST(Str, CopiesAndMovesOwnTheirText) {
  kyStr a(std::string(50, 'q').c_str());
  kyStr b(a);
  EXPECT_NE(a.c_str(), b.c_str());
  EXPECT_EQ(a, b);
  const char* block = a.c_str();
  kyStr c(std::move(a));
  // A move takes over the block, which the unchanged address proves. The source must go back to
  // its inline buffer, or two strings would free the same block.
  EXPECT_EQ(c.c_str(), block);
  EXPECT_TRUE(a.IsInline());
  EXPECT_EQ(a.Length(), 0);
  kyStr inlineText("hi");
  // Inline text lives inside the object, so a move cannot take it over by pointer and has to copy
  // it.
  kyStr d(std::move(inlineText));
  EXPECT_STREQ(d.c_str(), "hi");
  EXPECT_TRUE(d.IsInline());
}

TEST(Str, UseExternalBufferTerminatesAndIsLeftToItsOwnerWhenOutgrown) {
  // The buffer has the inline size on purpose: size alone then cannot tell the two apart, and
  // ownership must be decided in another way.
  char buffer[kyStr::INLINE_SIZE];
  std::memset(buffer, 'x', sizeof(buffer));
  kyStr s;
  s.UseExternalBuffer(buffer, sizeof(buffer));
  // The buffer was filled with 'x', so this zero can only come from UseExternalBuffer.
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(s.AllocatedField(), -static_cast<int>(sizeof(buffer)));
  s = "in the buffer";
  EXPECT_EQ(s.c_str(), buffer);
  // Outgrowing it moves to an allocator block; the buffer (same size as the inline one) is never freed.
  s.Append(" and now far beyond it");
  EXPECT_NE(s.c_str(), buffer);
  EXPECT_STREQ(s.c_str(), "in the buffer and now far beyond it");
  EXPECT_GE(s.AllocatedField(), 0);
}

TEST(Str, UseExternalBufferRefusesAnEmptyBuffer) {
  char buffer[4];
  kyStr s("abc");
  s.UseExternalBuffer(buffer, 0);
  EXPECT_STREQ(s.c_str(), "abc");
  // ASSERT ends the test here, so warnings[0] is never read from an empty list.
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "kyStr::UseExternalBuffer: bad buffer size 0");
}

TEST(Str, StringOutlivingItsAllocatorIsNotFreedIntoALaterOne) {
  // Shutting down and starting again gives the test a fresh allocator with no blocks from earlier
  // tests in its counts.
  kyStr::ShutdownStringAllocator();
  kyStr::InitStringAllocator();
  kyStr* early = new kyStr(std::string(40, 'e').c_str());
  kyStr::ShutdownStringAllocator();
  // Made on demand after the shutdown, as a static object's destructor at exit would.
  kyStr* late = new kyStr(std::string(40, 'l').c_str());
  kyStrAllocator* lateAllocator = kyStr::GetStringAllocator();
  ASSERT_NE(lateAllocator, nullptr);
  EXPECT_EQ(lateAllocator->GetNumUsedBlocks(), 1);
  // The block belongs to the allocator that was shut down, so freeing it must not lower the count
  // of the later one, which still holds the text of late.
  early->FreeData();
  EXPECT_TRUE(early->IsInline());
  EXPECT_EQ(lateAllocator->GetNumUsedBlocks(), 1);
  delete early;
  delete late;
  EXPECT_EQ(lateAllocator->GetNumUsedBlocks(), 0);
  kyStr::ShutdownStringAllocator();
  // The allocator is shared by the whole process, so the test leaves a working one behind for
  // those that follow.
  kyStr::InitStringAllocator();
}

TEST(Str, StringOutlivingARecreatedAllocatorKeepsItsBlockAndFreesItIntoItsOwnGeneration) {
  // Ownership once went by address: a block of the shut-down allocator was handed to the new one,
  // which could have given that address to another string.
  kyStr::ShutdownStringAllocator();
  kyStr::InitStringAllocator();
  const std::string e(40, 'e'), n(40, 'n');
  kyStr* early = new kyStr(e.c_str());
  kyStr::ShutdownStringAllocator();
  kyStr::InitStringAllocator();
  kyStrAllocator* current = kyStr::GetStringAllocator();
  kyStr* next = new kyStr(n.c_str());
  // Only next is counted, as the block of early belongs to the previous generation.
  EXPECT_EQ(current->GetNumUsedBlocks(), 1);
  EXPECT_STREQ(early->c_str(), e.c_str()) << "the old generation's memory stays while a string holds it";
  *early += std::string(100, 'g').c_str();  // grows into the current allocator
  // Growing gave the old block back to its own generation and took a new one here, so the count
  // rises by one and falls again when early is deleted.
  EXPECT_EQ(current->GetNumUsedBlocks(), 2);
  delete early;
  EXPECT_EQ(current->GetNumUsedBlocks(), 1);
  EXPECT_STREQ(next->c_str(), n.c_str());
  delete next;
  EXPECT_EQ(current->GetNumUsedBlocks(), 0);
}

TEST(Str, StringOutlivingTheAllocatorGoesBackInline) {
  kyStr::ShutdownStringAllocator();
  kyStr* s = new kyStr(std::string(40, 'z').c_str());
  // No InitStringAllocator call comes before this: building a string too long for the inline
  // buffer created the allocator.
  ASSERT_NE(kyStr::GetStringAllocator(), nullptr);
  kyStr::ShutdownStringAllocator();
  EXPECT_EQ(kyStr::GetStringAllocator(), nullptr);
  // No allocator is current at this point, and releasing the block must neither need one nor
  // create one.
  s->FreeData();
  EXPECT_TRUE(s->IsInline());
  EXPECT_EQ(s->AllocatedField(), INLINE_FIELD);
  delete s;
  kyStr::InitStringAllocator();
}

TEST(Str, AdoptedAllocatorIsNotShutDownByTheAdopter) {
  kyStrAllocator host;
  host.Init();
  kyStr::SetStringAllocator(&host);
  {
    kyStr s(std::string(64, 'h').c_str());
    EXPECT_EQ(host.GetNumUsedBlocks(), 1);
    // Shutdown applies only to an allocator kyStr made itself. The adopted one stays current, so s
    // can still give its block back at the end of the scope.
    kyStr::ShutdownStringAllocator();
    EXPECT_EQ(kyStr::GetStringAllocator(), &host);
  }
  EXPECT_EQ(host.GetNumUsedBlocks(), 0);
  // The adopted allocator is a local object, so kyStr has to let go of it before it is shut down
  // and destroyed.
  kyStr::SetStringAllocator(nullptr);
  kyStr::InitStringAllocator();
  host.Shutdown();
}

TEST(Str, MidRemoveAndInsertClampToTheText) {
  kyStr s("abcdef");
  struct MidCase {
    int start, count;
    const char* expected;
  };
  // Starting at 4 only two characters are left, so a count of 10 gives "ef". A start equal to the
  // length is allowed and gives empty text.
  const MidCase mids[] = {{4, 10, "ef"}, {6, 1, ""}, {0, 0, ""}, {1, 3, "bcd"}, {0, 6, "abcdef"}};
  for (const MidCase& c : mids) {
    EXPECT_STREQ(s.Mid(c.start, c.count).c_str(), c.expected) << c.start << "," << c.count;
  }
  kyStr out("junk");
  // With nothing to copy this overload returns null, but it still empties out, so a caller never
  // sees the old text.
  EXPECT_EQ(s.Mid(6, 1, out), nullptr);
  EXPECT_STREQ(out.c_str(), "");
  EXPECT_STREQ(s.Mid(2, 2, out), "cd");

  struct RemoveCase {
    int start, count;
    const char* expected;
  };
  // A negative start is moved to 0 without shortening the count, so {-5, 2} removes "ab". A
  // negative count removes everything from the start position on, and a start at the end changes
  // nothing.
  const RemoveCase removes[] = {{2, 100, "ab"}, {-5, 2, "cdef"}, {1, -1, "a"}, {6, 1, "abcdef"},
                                {0, 6, ""},     {2, 0, "abcdef"}, {0, 7, ""}};
  for (const RemoveCase& c : removes) {
    kyStr r("abcdef");
    r.Remove(c.start, c.count);
    EXPECT_STREQ(r.c_str(), c.expected) << c.start << "," << c.count;
    EXPECT_EQ(r.Length(), static_cast<int>(std::strlen(c.expected)));
  }

  kyStr ins("ac");
  ins.Insert('b', 1);
  // Positions outside the text are moved to its nearest end: -3 inserts at the front and 99 at the
  // back.
  ins.Insert('<', -3);
  ins.Insert('>', 99);
  EXPECT_STREQ(ins.c_str(), "<abc>");
}

TEST(Str, Trimming) {
  struct Case {
    const char* name;
    void (*op)(kyStr&);
    const char* input;
    const char* expected;
  };
  // Text made only of spaces is left alone by the leading trim but emptied by the trailing one.
  // The versions for a character or a text repeat until nothing matches: "ababc" loses "ab" twice.
  // StripQuotes acts only when the text starts with a quote. Bytes such as \xE9 are neither
  // whitespace nor letters here.
  const Case cases[] = {
      {"leading ws of spaces", [](kyStr& s) { s.StripLeadingWhitespace(); }, "   ", "   "},
      {"leading ws", [](kyStr& s) { s.StripLeadingWhitespace(); }, " \t x ", "x "},
      {"trailing ws of spaces", [](kyStr& s) { s.StripTrailingWhitespace(); }, "   ", ""},
      {"trailing ws high bytes stay", [](kyStr& s) { s.StripTrailingWhitespace(); }, "a\xE9 \n", "a\xE9"},
      {"leading char", [](kyStr& s) { s.StripLeadingChar('/'); }, "//a/", "a/"},
      {"trailing char", [](kyStr& s) { s.StripTrailingChar('/'); }, "/a//", "/a"},
      {"leading text", [](kyStr& s) { s.StripLeadingText("ab"); }, "ababc", "c"},
      {"trailing text", [](kyStr& s) { s.StripTrailingText("ab"); }, "cabab", "c"},
      {"quotes", [](kyStr& s) { s.StripQuotes(); }, "\"quoted\"", "quoted"},
      {"lone quote", [](kyStr& s) { s.StripQuotes(); }, "\"", ""},
      {"open quote", [](kyStr& s) { s.StripQuotes(); }, "\"open", "open"},
      {"no quote", [](kyStr& s) { s.StripQuotes(); }, "a\"", "a\""},
      {"remove char", [](kyStr& s) { s.RemoveChar('a'); }, "banana", "bnn"},
      {"remove char only", [](kyStr& s) { s.RemoveChar('a'); }, "aaa", ""},
      {"remove char from", [](kyStr& s) { s.RemoveChar('a', 2); }, "aaba", "aab"},
      {"replace char", [](kyStr& s) { s.ReplaceChar('\\', '/'); }, "a\\b\\c", "a/b/c"},
      {"lower", [](kyStr& s) { s.ToLower(); }, "AbC\xC9", "abc\xC9"},
  };
  for (const Case& c : cases) {
    kyStr s(c.input);
    c.op(s);
    EXPECT_STREQ(s.c_str(), c.expected) << c.name;
    EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(c.expected))) << c.name;
  }
  kyStr name("name.tga");
  // The Once versions compare with case, remove at most one match and return whether they did. An
  // empty prefix counts as no match.
  EXPECT_FALSE(name.StripTrailingOnce(".TGA"));
  EXPECT_TRUE(name.StripTrailingOnce(".tga"));
  EXPECT_STREQ(name.c_str(), "name");
  EXPECT_FALSE(name.StripLeadingOnce(""));
  EXPECT_TRUE(name.StripLeadingOnce("na"));
  EXPECT_STREQ(name.c_str(), "me");
}

TEST(Str, Searching) {
  EXPECT_EQ(kyStr::FindText("say hello", "Hello", false), 4);
  EXPECT_EQ(kyStr::FindText("say hello", "Hello", true), -1);
  // Empty text is found at the start position itself, so the result is 2 and not 0.
  EXPECT_EQ(kyStr::FindText("abc", "", true, 2), 2);
  EXPECT_EQ(kyStr::FindText("abcabc", "bc", true, 2), 4);
  // The text must end by the end position.
  EXPECT_EQ(kyStr::FindText("abcabc", "bc", true, 0, 3), 1);
  // "bc" takes positions 1 and 2, so the end must be at least 3. With an end of 2 its last
  // character falls outside.
  EXPECT_EQ(kyStr::FindText("abcabc", "bc", true, 0, 2), -1);
  EXPECT_EQ(kyStr::FindText("abcabc", "bc", true, 2, 4), -1);
  EXPECT_EQ(kyStr::FindText("ab", "abc"), -1);
  EXPECT_EQ(kyStr::FindChar("abcabc", 'c', 3), 5);
  EXPECT_EQ(kyStr::FindChar("abcabc", 'c', 3, 4), -1);
  // An end beyond the text is held to the text's length.
  EXPECT_EQ(kyStr::FindChar("abc", 'c', 0, 50), 2);
  kyStr s("a/b/c");
  EXPECT_EQ(s.FindLastChar('/'), 3);
  EXPECT_EQ(s.FindLastChar('/', 2), 1);
  EXPECT_EQ(s.FindLastChar('x'), -1);
  kyStr t("abcABCabc");
  EXPECT_EQ(t.FindLastText("abc"), 6);
  // "ABC" takes positions 3 to 5 and is still found with a bound of 5, while the "abc" at 6 lies
  // beyond it. The search below ignores case and so finds the same place, not the "abc" at 0.
  EXPECT_EQ(t.FindLastText("ABC", true, 5), 3);
  EXPECT_EQ(t.FindLastText("abc", false, 5), 3);
  EXPECT_EQ(t.FindLastText("abcd"), -1);
  EXPECT_EQ(kyStr::CountChar("a.b.c", '.'), 2);
  EXPECT_TRUE(kyStr::HasLower("ABc"));
  EXPECT_FALSE(kyStr::HasLower("AB1"));
  EXPECT_FALSE(kyStr::HasUpper(nullptr));
  EXPECT_TRUE(kyStr::HasUpper("aB"));
}

TEST(Str, Comparing) {
  struct Case {
    int (*cmp)(const char*, const char*);
    const char* a;
    const char* b;
    int expected;
  };
  // Results are exactly -1, 0 or 1, not just a sign. ComparePath puts a separator before any
  // letter, and a path that still has folders to go before one that has reached its file name:
  // "a/c/d" comes before "a/b", although 'b' is less than 'c'.
  const Case cases[] = {
      {kyStr::Compare, "abc", "abd", -1},
      {kyStr::Compare, "abd", "abc", 1},
      {kyStr::Compare, "abc", "abc", 0},
      {kyStr::Compare, "ab", "abc", -1},
      {kyStr::Compare, "\x80", "a", -1},  // bytes from 128 up are negative
      {kyStr::CompareNoCase, "ABC", "abc", 0},
      {kyStr::CompareNoCase, "a", "B", -1},
      {kyStr::CompareNoCase, "_", "a", -1},  // '_' < 'a' once both are lower case
      {kyStr::ComparePath, "Textures\\A.tga", "textures/a.TGA", 0},
      {kyStr::ComparePath, "a/b/c", "a/bz", -1},
      {kyStr::ComparePath, "a/b", "a/c/d", 1},
      {kyStr::ComparePath, "a/b", "a/c", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(kyStr::CompareN("abcX", "abcY", 3), 0);
  EXPECT_EQ(kyStr::CompareN("abcX", "abcY", 4), -1);
  // Comparing no characters finds no difference, whatever the texts are.
  EXPECT_EQ(kyStr::CompareN("x", "y", 0), 0);
  EXPECT_EQ(kyStr::CompareNoCaseN("ABCx", "abcY", 3), 0);
  EXPECT_EQ(kyStr::ComparePathN("a/bX", "A\\bY", 3), 0);
}

TEST(Str, CopynzCutsAndZeroFills) {
  char buffer[8];
  // Filling with 'x' shows that the whole rest of the buffer is set to zero, not only the byte
  // after the text.
  std::memset(buffer, 'x', sizeof(buffer));
  kyStr::Copynz(buffer, "abcdefghij", sizeof(buffer));
  EXPECT_STREQ(buffer, "abcdefg");
  std::memset(buffer, 'x', sizeof(buffer));
  kyStr::Copynz(buffer, "ab", sizeof(buffer));
  // Both strings are built with an explicit length, because a plain comparison would stop at the
  // first zero.
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("ab\0\0\0\0\0\0", 8));

  // Both bad calls only warn, and the earlier "ab" has to survive them.
  kyStr::Copynz(buffer, nullptr, sizeof(buffer));
  kyStr::Copynz(buffer, "a", 0);
  EXPECT_EQ(kyTestEnv::common.warnings, (std::vector<std::string>{"kyStr::Copynz: NULL src", "kyStr::Copynz: destsize < 1"}));
  EXPECT_STREQ(buffer, "ab");
}

TEST(Str, AppendToFixedBuffer) {
  char buffer[8] = "abc";
  // The size is that of the whole buffer, not the room left: "abc" already fills 4 bytes, so
  // nothing is added and nothing is raised. A size of 6 leaves room for two more characters.
  kyStr::Append(buffer, 4, "def");
  EXPECT_STREQ(buffer, "abc");
  kyStr::Append(buffer, 6, "def");
  EXPECT_STREQ(buffer, "abcde");
  try {
    // The buffer now holds five characters, more than a size of 3 allows. That means it was
    // overrun before the call, so an exception is raised instead of a cut.
    kyStr::Append(buffer, 3, "x");
    FAIL() << "no error raised";
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "kyStr::Append: already overflowed");
  }
  // An unterminated buffer is not read past its size.
  char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_THROW(kyStr::Append(full, sizeof(full), "q"), kyException);
}

TEST(Str, NumbersAndOperators) {
  EXPECT_STREQ(kyStr(-42).c_str(), "-42");
  EXPECT_STREQ(kyStr(1.5f).c_str(), "1.5");
  EXPECT_STREQ(kyStr(3.0f).c_str(), "3");
  kyStr s("a");
  s += 7;
  s += 'b';
  s += "cd";
  EXPECT_STREQ(s.c_str(), "a7bcd");
  EXPECT_STREQ(("<" + s + ">").c_str(), "<a7bcd>");
  EXPECT_TRUE(s == "a7bcd");
  EXPECT_TRUE(s != "a7bc");
  // The end position is not included: 2 to 4 takes the characters at 2 and 3.
  kyStr part("abcdef", 2, 4);
  EXPECT_STREQ(part.c_str(), "cd");
}

TEST(Str, HashesFoldCaseOnlyWhenAsked) {
  EXPECT_EQ(kyStr::Hash(""), 0);
  EXPECT_EQ(kyStr::Hash("ab"), 'a' * 119 + 'b' * 120);
  EXPECT_NE(kyStr::Hash("AB"), kyStr::Hash("ab"));
  EXPECT_EQ(kyStr::HashNoCase("AB"), kyStr::Hash("ab"));
}

namespace {

// The hash as the format states it, one character at a time.
int ModelHash(const std::string& text, bool noCase) {
  // The sum is kept unsigned because long texts overflow 32 bits, which wraps for unsigned values
  // but is undefined for signed ones.
  uint32_t hash = 0;
  for (size_t i = 0; i < text.size(); i++) {
    // Going through signed char makes bytes from 128 up negative on every platform. The byte 0xFF
    // at position 0 adds -1 * 119.
    int c = static_cast<signed char>(text[i]);
    if (noCase && c >= 'A' && c <= 'Z') {
      c += 32;
    }
    hash += static_cast<uint32_t>(c) * static_cast<uint32_t>(i + 119);
  }
  return static_cast<int>(hash);
}

// Random texts without zero bytes, a third of them capitals so case folding is exercised.
std::string RandomText(std::mt19937& rng, size_t length) {
  std::string text(length, 'x');
  for (char& c : text) {
    // A zero byte would end the text early for the overloads that take no length, and they would
    // then hash less than the model does.
    c = rng() % 3 == 0 ? static_cast<char>('A' + rng() % 26) : static_cast<char>(1 + rng() % 255);
  }
  return text;
}

}  // namespace

TEST(Str, HashesOfEveryLengthMatchTheCharacterByCharacterSum) {
  // The fixed seed makes the texts the same on every run, so a failure can be repeated.
  std::mt19937 rng(15);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 80; n++) {
    lengths.push_back(n);
  }
  // Past the lengths summed sixteen at a time and the largest weights of the vector path.
  for (size_t n : {255u, 1023u, 15999u, 16000u, 16001u, 40000u}) {
    lengths.push_back(n);
  }
  for (size_t n : lengths) {
    for (int round = 0; round < 8; round++) {
      // Every load must stay inside the text: the copy ends at the text's last character.
      std::vector<char> exact;
      const std::string text = RandomText(rng, n);
      exact.assign(text.begin(), text.end());
      const char* p = exact.data();
      ASSERT_EQ(kyStr::Hash(p, static_cast<int>(n)), ModelHash(text, false)) << "length " << n;
      ASSERT_EQ(kyStr::HashNoCase(p, static_cast<int>(n)), ModelHash(text, true)) << "length " << n;
      // This overload finds the length itself and must agree with the one that is given it.
      ASSERT_EQ(kyStr::Hash(text.c_str()), ModelHash(text, false)) << "length " << n;
      ASSERT_EQ(kyStr::HashNoCase(text.c_str()), ModelHash(text, true)) << "length " << n;
      ASSERT_EQ(kyStr(text.c_str()).HashNoCase(), ModelHash(text, true)) << "length " << n;
    }
  }
  EXPECT_EQ(kyStr::Hash(nullptr), 0);
}

TEST(Str, EqualityOverAKnownLengthMatchesTheComparisons) {
  std::mt19937 rng(7);
  for (size_t n = 0; n <= 40; n++) {
    for (int round = 0; round < 200; round++) {
      std::string a = RandomText(rng, n);
      std::string b = a;
      // Even rounds compare equal texts and odd rounds change one character, so both answers are
      // exercised.
      if (n > 0 && round % 2) {
        // One character changed: to its other case, to a neighbour, or to any byte.
        size_t at = rng() % n;
        switch (round % 3) {
          case 0: b[at] = static_cast<char>(b[at] ^ 0x20); break;
          case 1: b[at] = static_cast<char>(b[at] + 1); break;
          default: b[at] = static_cast<char>(1 + rng() % 255); break;
        }
      }
      const int l = static_cast<int>(n);
      // The expected answer comes from Compare, not from the round, as the random replacement may
      // pick the byte that was already there.
      ASSERT_EQ(kyStr::EqualN(a.data(), b.data(), l), kyStr::Compare(a.c_str(), b.c_str()) == 0) << a << " / " << b;
      ASSERT_EQ(kyStr::EqualNoCaseN(a.data(), b.data(), l), kyStr::CompareNoCase(a.c_str(), b.c_str()) == 0)
          << a << " / " << b;
    }
  }
  // Bytes from 128 up are no letters: 0xC1 and 0xE1 differ by the case bit but stay different.
  EXPECT_FALSE(kyStr::EqualNoCaseN("\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1", "\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1", 8));
  // The eight pairs compared, such as '@' with '`' and '[' with '{', differ by the case bit just
  // like letters but lie right outside the letter ranges. The ninth character is beyond the length
  // given.
  EXPECT_FALSE(kyStr::EqualNoCaseN("@[`{@[`{Z", "`{@[`{@[z", 8));
  EXPECT_TRUE(kyStr::EqualNoCaseN("Spawnarg_Target_Origin", "spawnARG_target_ORIGIN", 22));
}

TEST(Str, SelfTestPrintsTheBoundedResults) {
  kyStr::Test();
  // The first line is a text that fits, with its length of 9. The second is one that was cut to
  // nine characters and so returns -1.
  EXPECT_EQ(kyTestEnv::common.printed, "kyStr::Test\n9 876543210\n-1 012345678\n");
}

TEST(Str, MemoryReportAndReleaseOfEmptyBaseBlocks) {
  // An allocator of its own keeps strings held elsewhere out of the reported numbers.
  kyStrAllocator own;
  own.Init();
  kyStr::SetStringAllocator(&own);
  kyStr* s = new kyStr(std::string(100, 'm').c_str());
  kyStr::ShowMemoryUsage_f();
  delete s;
  kyStr::ShowMemoryUsage_f();
  kyStr::FreeEmptyStringBlocks();
  kyStr::ShowMemoryUsage_f();
  // The first report is made while the text is alive. Deleting it leaves the base block empty but
  // still held, and only FreeEmptyStringBlocks brings the total to 0.
  EXPECT_EQ(kyTestEnv::common.printed,
            "   256 KB string memory (255 KB free in 1 blocks, 0 empty base blocks)\n"
            "   256 KB string memory (255 KB free in 1 blocks, 1 empty base blocks)\n"
            "     0 KB string memory (0 KB free in 0 blocks, 0 empty base blocks)\n");
  kyStr::SetStringAllocator(nullptr);
  kyStr::InitStringAllocator();
  own.Shutdown();
}

TEST(Str, LongTextsCostASmallMultipleOfTheirLengthAndGiveItBackWhenFreed) {
  kyStrAllocator own;
  own.Init();
  kyStr::SetStringAllocator(&own);
  const int base = STR_ALLOC_BASE_BLOCK_SIZE;
  {
    kyStr small(std::string(100, 's').c_str());  // keeps the first base block in use
    // The same string of 100 characters outlives both lengths, so the second round starts from
    // what the first one left behind and would show memory that was not returned.
    for (int length : {1 << 20, 16 << 20}) {
      {
        kyStr s;
        int capacity = s.Capacity();
        int memory = own.GetBaseBlockMemory();
        int growths = 0;
        for (int i = 0; i < length; i++) {
          s.Append('b');
          if (s.Capacity() != capacity) {
            // While the text is copied, the old block and the new one are both held.
            const int64_t peak = static_cast<int64_t>(memory) + s.Capacity() + kyStrAllocator::HEADER_SIZE;
            ASSERT_LE(peak, 3LL * length + base) << "growing to " << i + 1 << " characters";
            capacity = s.Capacity();
            memory = own.GetBaseBlockMemory();
            growths++;
          }
        }
        EXPECT_EQ(s.Length(), length);
        EXPECT_EQ(s[length - 1], 'b');
        // 32-byte steps up to a base block's size, then a few dozen.
        EXPECT_LT(growths, base / kyStr::ALLOC_GRANULARITY + 32) << length;
      }
      // Only base blocks of the normal size stay: the first, and the one the text filled on its way
      // to a base block's size.
      EXPECT_EQ(own.GetBaseBlockMemory(), 2 * base) << "a freed " << length << "-character text gives its memory back";
      EXPECT_EQ(own.GetNumBaseBlocks(), 2);
    }
  }
  kyStr::SetStringAllocator(nullptr);
  kyStr::InitStringAllocator();
  own.Shutdown();
}

TEST(Str, StringsBuiltOnSeveralThreadsShareTheAllocatorSafely) {
  // Each thread keeps a window of live strings of mixed lengths, so allocations and frees of the
  // shared allocator interleave across threads; every text must come back intact.
  auto work = [](int seed, bool* ok) {
    // The strings are destroyed when the thread's function returns, so their last blocks are also
    // freed while other threads may still be allocating.
    std::vector<kyStr> live(32);
    for (int i = 0; i < 3000; i++) {
      // Lengths run from 0 to 299, so the strings switch between the inline buffer and blocks of
      // many sizes. The seed shifts the sequence so that the threads are not in step.
      int length = (seed * 31 + i * 17) % 300;
      // Each slot comes round again after 32 turns, so a text stays alive while many others are
      // made and freed.
      kyStr& s = live[static_cast<size_t>(i) % live.size()];
      s.Clear();
      s.AppendRepeated(length, static_cast<char>('a' + seed));
      // The check for a nonzero length comes first because an empty string has no last character
      // to read.
      if (s.Length() != length || (length && s[length - 1] != 'a' + seed)) {
        *ok = false;
      }
    }
  };
  bool ok[4] = {true, true, true, true};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    // Each thread writes only to its own element of ok, so the flags need no lock, and they are
    // read only after every thread has been joined.
    threads.emplace_back(work, t, &ok[t]);
  }
  for (std::thread& t : threads) {
    t.join();
  }
  for (bool b : ok) {
    EXPECT_TRUE(b);
  }
}

// Tests of kyStr's path, file-name and colour-escape operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "corelib/text/Str.h"

// Path operations are run from tables of an input and its expected text, first those that edit the
// string in place, then those that extract a part into another string. The static helpers on plain
// character buffers, the file-name hash and the colour escapes follow with direct checks. Several
// operations that look alike differ on trailing separators, on dots in folder names and on missing
// parts, and the expected texts fix those differences. A changed row therefore means changed
// behaviour for callers.
TEST(StrPath, InPlaceOperations) {
  struct Case {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    void (*op)(kyStr&);
    const char* input;
    const char* expected;
  };
  // In "a/../../b" the first ".." takes away "a" and the second has nothing left to remove, so it
  // stays. A ".." at the very end, with no separator after it, is kept too. StripFileExtension
  // does not look past the last folder separator, but StripAllExtensions cuts at the first dot
  // anywhere, and DefaultFileExtension accepts a folder's dot as an extension.
  const Case cases[] = {
      {"forward", [](kyStr& s) { s.ToForwardSlashes(); }, "a\\b\\c", "a/b/c"},
      {"back", [](kyStr& s) { s.ToBackSlashes(); }, "a/b\\c", "a\\b\\c"},
      {"parents", [](kyStr& s) { s.ResolveParentFolders(); }, "a/b/../c", "a/c"},
      {"parents twice", [](kyStr& s) { s.ResolveParentFolders(); }, "x/y/../../z", "z"},
      {"parents past start", [](kyStr& s) { s.ResolveParentFolders(); }, "a/../../b", "../b"},
      {"leading parents stay", [](kyStr& s) { s.ResolveParentFolders(); }, "../../a", "../../a"},
      {"dot step", [](kyStr& s) { s.ResolveParentFolders(); }, "a/./b", "a/b"},
      {"trailing dots", [](kyStr& s) { s.ResolveParentFolders(); }, "a/..", "a/.."},
      {"parents back slash", [](kyStr& s) { s.ResolveParentFolders(); }, "a\\b\\..\\c", "a\\c"},
      {"normalize", [](kyStr& s) { s.NormalizeFileName(); }, "Maps\\Town.MAP", "maps/town"},
      {"strip ext", [](kyStr& s) { s.StripFileExtension(); }, "maps/c.d.e", "maps/c.d"},
      {"strip ext stops at folder", [](kyStr& s) { s.StripFileExtension(); }, "maps/a.b/c", "maps/a.b/c"},
      {"strip all ext", [](kyStr& s) { s.StripAllExtensions(); }, "maps/a.b/c", "maps/a"},
      {"default ext folder dot", [](kyStr& s) { s.DefaultFileExtension("tga"); }, "dir.old/file", "dir.old/file"},
      {"default ext", [](kyStr& s) { s.DefaultFileExtension("tga"); }, "file", "file.tga"},
      {"default ext dotted", [](kyStr& s) { s.DefaultFileExtension(".tga"); }, "file", "file.tga"},
      {"set ext", [](kyStr& s) { s.SetFileExtension("cfg"); }, "a/b.txt", "a/b.cfg"},
      {"set ext dotted", [](kyStr& s) { s.SetFileExtension(".cfg"); }, "a/b", "a/b.cfg"},
      {"strip filename", [](kyStr& s) { s.StripFilename(); }, "a/b/c.txt", "a/b"},
      {"strip filename trailing sep", [](kyStr& s) { s.StripFilename(); }, "a/b/", "a/b"},
      {"strip filename no sep", [](kyStr& s) { s.StripFilename(); }, "c.txt", ""},
      {"strip path", [](kyStr& s) { s.StripPath(); }, "a\\b/c.txt", "c.txt"},
      {"strip path trailing sep", [](kyStr& s) { s.StripPath(); }, "a/b/", ""},
      {"append path", [](kyStr& s) { s.AppendPath("/b\\c"); }, "a", "a/b/c"},
      {"append path after sep", [](kyStr& s) { s.AppendPath("b"); }, "a/", "a/b"},
      {"append path to empty", [](kyStr& s) { s.AppendPath("/b"); }, "", "b"},
      {"append empty path", [](kyStr& s) { s.AppendPath(""); }, "a", "a"},
      {"default path", [](kyStr& s) { s.DefaultPath("base/"); }, "file", "base/file"},
      {"default path absolute", [](kyStr& s) { s.DefaultPath("base/"); }, "/file", "/file"},
  };
  for (const Case& c : cases) {
    kyStr s(c.input);
    c.op(s);
    EXPECT_STREQ(s.c_str(), c.expected) << c.name;
    // The length is compared apart from the text, as an edit that moves the terminator but leaves
    // the stored length would pass the text check alone.
    EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(c.expected))) << c.name;
  }
}

TEST(StrPath, Extractions) {
  struct Case {
    const char* name;
    void (kyStr::*op)(kyStr&) const;
    const char* input;
    const char* expected;
  };
  // The extension is whatever follows the last dot, even one in a folder name, so "a.b/c" gives
  // "b/c". ExtractFileName keeps a trailing separator ("b/"), unlike StripPath, which leaves
  // nothing. ExtractFileBase stops at the first dot of the name, so ".hidden" has an empty base.
  const Case cases[] = {
      {"ext trailing dot", &kyStr::ExtractFileExtension, "abc.", ""},
      {"ext none", &kyStr::ExtractFileExtension, "abc", ""},
      {"ext only", &kyStr::ExtractFileExtension, ".tga", "tga"},
      {"ext folder dot counts", &kyStr::ExtractFileExtension, "a.b/c", "b/c"},
      {"path", &kyStr::ExtractFilePath, "a/b\\c.txt", "a/b\\"},
      {"path none", &kyStr::ExtractFilePath, "c.txt", ""},
      {"name", &kyStr::ExtractFileName, "a/b/c.txt", "c.txt"},
      {"name trailing sep", &kyStr::ExtractFileName, "a/b/", "b/"},
      {"name no sep", &kyStr::ExtractFileName, "c.txt", "c.txt"},
      {"base", &kyStr::ExtractFileBase, "dir/name.ext.gz", "name"},
      {"base hidden", &kyStr::ExtractFileBase, "dir/.hidden", ""},
  };
  for (const Case& c : cases) {
    kyStr s(c.input);
    // The old text shows whether an empty result is really written: a function that returned early
    // would leave "previous".
    kyStr out("previous");
    (s.*c.op)(out);
    EXPECT_STREQ(out.c_str(), c.expected) << c.name;
    EXPECT_STREQ(s.c_str(), c.input) << c.name;
  }
  // Extracting into the string itself reads the source before writing.
  kyStr self("a/b/c.txt");
  self.ExtractFileName(self);
  EXPECT_STREQ(self.c_str(), "c.txt");
}

TEST(StrPath, PlainTextHelpers) {
  // The extension is passed without its dot, and the name must have a dot before it; case is
  // ignored.
  EXPECT_TRUE(kyStr::CheckExtension("file.tga", "tga"));
  EXPECT_TRUE(kyStr::CheckExtension("file.tga", "TGA"));
  EXPECT_FALSE(kyStr::CheckExtension("file.tga", ".tga"));
  EXPECT_FALSE(kyStr::CheckExtension("tga", "tga"));
  EXPECT_FALSE(kyStr::CheckExtension("filetga", "tga"));
  EXPECT_FALSE(kyStr::CheckExtension("file.tga", ""));

  EXPECT_STREQ(kyStr::GetFileNamePart("a/b\\c"), "c");
  EXPECT_STREQ(kyStr::GetFileNamePart("a/b/"), "");
  EXPECT_STREQ(kyStr::GetFileNamePart("c"), "c");

  char text[16] = "a/b/";
  // Each call cuts at the last separator: "a/b/" to "a/b", then to "a". With no separator left the
  // text becomes empty.
  kyStr::StripFilenameText(text);
  EXPECT_STREQ(text, "a/b");
  kyStr::StripFilenameText(text);
  EXPECT_STREQ(text, "a");
  kyStr::StripFilenameText(text);
  EXPECT_STREQ(text, "");

  // Leading dots go along with the forbidden characters, while the dot before the extension stays.
  char clean[32] = "..my:file?.txt";
  kyStr::CleanFilename(clean);
  EXPECT_STREQ(clean, "myfile.txt");
  char slashes[8] = "a/b";
  kyStr::CleanFilename(slashes);
  EXPECT_STREQ(slashes, "ab");

  const char bad[] = ":;&()|<>*?[]~+@!\\/ \t'\"";
  int count = 0;
  // Going through all 255 nonzero byte values also covers those that are negative as char. The
  // count of 22 and the loop over the 22 listed characters together prove that exactly these are
  // refused.
  for (int c = 1; c < 256; c++) {
    count += kyStr::IsBadFilenameChar(static_cast<char>(c)) ? 1 : 0;
  }
  EXPECT_EQ(count, 22);
  for (const char* p = bad; *p; p++) {
    EXPECT_TRUE(kyStr::IsBadFilenameChar(*p)) << *p;
  }

  kyStr key("junk");
  // The return value is the character that ended the key: '.' when an extension was cut off, zero
  // when the name ran to its end.
  EXPECT_EQ(kyStr::FileNameKey("Dir\\File.Ext", key), '.');
  EXPECT_STREQ(key.c_str(), "dir/file");
  EXPECT_EQ(kyStr::FileNameKey("noext", key), '\0');
  EXPECT_STREQ(key.c_str(), "noext");
}

TEST(StrPath, FileNameHashIgnoresCaseSlashesAndExtension) {
  EXPECT_EQ(kyStr::FileNameHash("Textures\\A.tga", 1024), kyStr::FileNameHash("textures/a.jpg", 1024));
  EXPECT_EQ(kyStr::FileNameHash("", 1024), 0);
  // Characters are weighted by position, starting at 119: 97 * 119 + 98 * 120 = 23303. A table of
  // 16 keeps the low four bits, which gives 7.
  EXPECT_EQ(kyStr::FileNameHash("ab", 1 << 20), 'a' * 119 + 'b' * 120);
  EXPECT_EQ(kyStr::FileNameHash("ab", 16), ('a' * 119 + 'b' * 120) & 15);
  EXPECT_NE(kyStr::FileNameHash("ab", 1 << 20), kyStr::FileNameHash("ba", 1 << 20));
}

TEST(StrColor, TableAndEscapes) {
  const kyStrColor& orange = kyStr::ColorForChar('A');
  EXPECT_FLOAT_EQ(orange.r, 1.0f);
  EXPECT_FLOAT_EQ(orange.g, 0.6f);
  EXPECT_FLOAT_EQ(orange.b, 0.1f);
  EXPECT_FLOAT_EQ(orange.a, 1.0f);
  // Addresses are compared, so the functions must return references to shared table entries, not
  // copies. 'a' and 'A' are 32 apart and the table repeats every 32 entries, so both reach the
  // same one.
  EXPECT_EQ(&kyStr::ColorForChar('a'), &kyStr::ColorForChar('A'));
  EXPECT_EQ(&kyStr::ColorForIndex(33), &kyStr::ColorForIndex(1));
  EXPECT_EQ(&kyStr::ColorForChar('9'), &kyStr::ColorForIndex(9));
  EXPECT_FLOAT_EQ(kyStr::ColorForIndex(9).r, 0.15f);
  EXPECT_FLOAT_EQ(kyStr::ColorForChar('O').b, 0.5f);
  // The escape character is '0' plus the index: 10 gives ':'. Index 63 wraps to 31 and gives 'O'.
  EXPECT_STREQ(kyStr::ColorEscapeForIndex(10), "^:");
  EXPECT_STREQ(kyStr::ColorEscapeForIndex(31 + 32), "^O");

  // "^^" counts as an escape and is removed whole, which leaves the '2' as text. A caret at the
  // end or before a space is ordinary text.
  char text[32] = "^1Red ^^2x^";
  EXPECT_STREQ(kyStr::RemoveColors(text), "Red 2x^");
  char spaced[8] = "^ a";
  EXPECT_STREQ(kyStr::RemoveColors(spaced), "^ a");
  EXPECT_EQ(kyStr::LengthWithoutColors("^1ab"), 2);
  EXPECT_EQ(kyStr::LengthWithoutColors("ab^"), 3);
  EXPECT_EQ(kyStr::LengthWithoutColors(nullptr), 0);

  kyStr s("^1Red ^2x");
  s.RemoveColors();
  EXPECT_STREQ(s.c_str(), "Red x");
  EXPECT_EQ(s.Length(), 5);

  // Of escapes that directly follow each other only the last has an effect and stays. The space
  // after ^4 separates it from ^5, so ^4 is kept.
  kyStr runs("^1^2^3text^4 ^5^6");
  runs.StripRedundantColors();
  EXPECT_STREQ(runs.c_str(), "^3text^4 ^6");

  EXPECT_EQ(kyStr::CompareNoCaseNoColor("^1Hello", "hello"), 0);
  EXPECT_EQ(kyStr::CompareNoCaseNoColor("^1a^2b", "AB^3"), 0);
  EXPECT_EQ(kyStr::CompareNoCaseNoColor("^1a", "b"), -1);
}

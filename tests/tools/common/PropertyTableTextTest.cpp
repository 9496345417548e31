// The "propertyTable" text block: the bytes written, what reads back, and malformed blocks.
#include <gtest/gtest.h>

#include <string>

#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "tests/support/TestDoubles.h"
#include "tests/tools/common/SampleEditable.h"

namespace {

// Returns the bytes of one written table. The outcome goes to result only when the caller passes a
// pointer, so most tests can compare the text directly.
std::string Write(const zuUtility::zuEditable& object, bool* result = nullptr) {
  kyFile_Memory file("table");
  const bool ok = object.WritePropertyTable(&file);
  if (result) *result = ok;
  // The text utilities are a shared instance and this file is a local, so it is forgotten before
  // it goes out of scope and its address can serve another file.
  zuTextUtilities::GetInstance()->ForgetFile(&file);
  // A file that received nothing may have no buffer, and a std::string must not be built from
  // null.
  return std::string(file.GetDataPtr() ? file.GetDataPtr() : "", file.Length());
}

// Takes the keyword itself, so ReadPropertyTable starts at the opening brace. Text that does not
// begin with the keyword is false before the object is touched.
bool Read(zuUtility::zuEditable& object, const std::string& text) {
  kyLexer lexer(text.c_str(), static_cast<int>(text.size()), "table");
  if (!lexer.ExpectTokenString("propertyTable")) return false;
  return object.ReadPropertyTable(lexer);
}

}  // namespace

TEST(PropertyTableText, WritesLoweredNamesAndEveryTypeAndReadsThemBack) {
  kySampleEditable object;
  object.count.Set(-3);
  object.scale.Set(0.5f);
  object.enabled.Set(true);
  object.label.Set("two words");
  object.size.Set(kyVec2(1024.0f, 1024.0f));
  object.origin.Set(kyVec3(0.5f, -1.25f, 3.0f));
  object.parms.Set(kyVec4(1.0f, 2.0f, 3.0f, 4.0f));
  object.tint.Set(zuColor3{0.25f, 0.5f, 1.0f});
  object.hidden.Set("not written");
  // The lines follow the order in which the sample's constructor adds its properties. "Count"
  // appears as "count", true as 1, and 3.0 as 3 without a fraction. The hidden label is set but
  // absent, because its descriptor carries PIF_NO_WRITE.
  const std::string expected =
      "propertyTable {\n"
      "\t\"count\"\t\t-3\n"
      "\t\"scale\"\t\t0.5\n"
      "\t\"enabled\"\t\t1\n"
      "\t\"label\"\t\t\"two words\"\n"
      "\t\"size\"\t\t( 1024 1024 )\n"
      "\t\"origin\"\t\t( 0.5 -1.25 3 )\n"
      "\t\"parms\"\t\t( 1 2 3 4 )\n"
      "\t\"tint\"\t\t( 0.25 0.5 1 )\n"
      "}\n";
  EXPECT_EQ(Write(object), expected);

  kySampleEditable copy;
  // Reading into a fresh object and writing that again must give the same bytes, which covers
  // every written type in one comparison.
  ASSERT_TRUE(Read(copy, expected + "\n"));
  EXPECT_EQ(Write(copy), expected);
  EXPECT_EQ(copy.size.Get(), kyVec2(1024.0f, 1024.0f));
}

TEST(PropertyTableText, ReadingFindsNamesInAnyCaseAndTakesOneTokenAsAString) {
  kySampleEditable object;
  ASSERT_TRUE(Read(object, "propertyTable { \"COUNT\" 7 \"Label\" word \"hidden\" \"read\" }"));
  EXPECT_EQ(object.count.Get(), 7);
  EXPECT_EQ(object.label.Get(), "word");
  EXPECT_EQ(object.hidden.Get(), "read") << "the no-write bit does not stop reading";
}

TEST(PropertyTableText, AnObjectWithoutPropertiesWritesNothing) {
  // No AddProperty call is made, so the table is empty. That counts as success and leaves no
  // bytes, not even a pair of braces.
  struct Bare : zuUtility::zuEditable {} bare;
  bool ok = false;
  EXPECT_EQ(Write(bare, &ok), "");
  EXPECT_TRUE(ok);
}

TEST(PropertyTableText, AnEqualValueTellsNobodyAndAReadOnlyValueIsDropped) {
  kySampleEditable object;
  // Set before the callback is added, so this change is not counted and the block's 7 meets an
  // equal value.
  object.count.Set(7);
  int told = 0;
  object.count.AddChangeCallback(
      zuFunctions::zuCallableCaller2<void, const int&, const int&>([&](const int&, const int&) { told++; }));
  // The refused 9 does not fail the read: the block still returns true and scale keeps its initial
  // 0.
  object.scale.SetFlags(zuProperties::PVF_READONLY);
  ASSERT_TRUE(Read(object, "propertyTable { \"count\" 7 \"scale\" 9 }"));
  EXPECT_EQ(told, 0);
  EXPECT_EQ(object.scale.Get(), 0.0f);
  ASSERT_TRUE(Read(object, "propertyTable { \"count\" 8 }"));
  EXPECT_EQ(told, 1);
}

TEST(PropertyTableText, AnUnknownNameIsReportedTwiceAndItsLineSkipped) {
  kySampleEditable object;
  kyTestEnv::common.TakeWarnings();
  // The line break after 3 matters: skipping drops the rest of the unknown name's line, and count
  // is found again on the next one.
  ASSERT_TRUE(Read(object, "propertyTable {\n\"Unknown\" 1 2 3\n\"count\" 4\n}\n"));
  EXPECT_EQ(object.count.Get(), 4);
  // The first message comes from the table lookup, with the name lowered; the second from the
  // reader, with the name as spelled and its place in the file.
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(),
            "Property 'unknown' of type '<<INVALID TYPE>>' not found\n"
            "file table, line 2: Couldn't find property 'Unknown'\n");
}

TEST(PropertyTableText, AStringThatTheFormCannotCarryIsRefusedBeforeAnythingIsWritten) {
  for (const char* text : {"say \"hi\"", "two\nlines"}) {
    kySampleEditable object;
    // Label is the fourth property, so an empty result shows that the texts are checked before
    // even the count line goes out.
    object.label.Set(text);
    kyTestEnv::common.TakeWarnings();
    bool ok = true;
    EXPECT_EQ(Write(object, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(kyTestEnv::common.TakeWarnings(),
              "zuEditable::WritePropertyTable: the text of property 'label' holds a double quote or a line break "
              "and cannot be written\n");
  }
}

TEST(PropertyTableText, MalformedBlocksReadToFalseWithoutThrowing) {
  struct Case {
    const char* text;
    int countAfter;
  };
  // Each text breaks the form in one place. A fresh object starts with count 0, so a 5 afterwards
  // shows that values are set as they are read and not taken back when the block fails later.
  const Case cases[] = {
      {"propertyTable count 1 }", 0},                 // no "{"
      {"propertyTable { count 1 }", 0},               // a name that is not quoted
      {"propertyTable { \"count\" 5", 5},             // the end before "}": earlier values stay
      {"propertyTable { \"count\"", 0},               // the end inside a value
      {"propertyTable { \"size\" ( 1 2", 0},          // a truncated list
      {"propertyTable { \"size\" 1 2 }", 0},          // a list without parentheses
      {"propertyTable { \"origin\" ( 1 x 3 ) }", 0},  // a word inside a list
      {"propertyTable { \"label\"", 0},               // no string token left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    kySampleEditable object;
    EXPECT_FALSE(Read(object, c.text));
    EXPECT_EQ(object.count.Get(), c.countAfter);
  }
  // Drops the messages these blocks caused, so that they do not turn up in a later test's
  // comparison.
  kyTestEnv::common.TakeWarnings();
}

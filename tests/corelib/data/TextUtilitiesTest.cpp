// The indented text writer: levels belong to the file object, unbalanced calls warn, text is
// written unchanged in one piece.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "corelib/data/Dict.h"
#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "tests/support/TestDoubles.h"

namespace {

std::string Bytes(kyFile_Memory& f) { return std::string(f.GetDataPtr(), f.Length()); }

}  // namespace

TEST(TextUtilities, IndentBelongsToTheFile) {
  zuTextUtilities* w = zuTextUtilities::GetInstance();
  EXPECT_EQ(w, zuTextUtilities::GetInstance());
  kyFile_Memory f("a.txt"), other("b.txt");
  w->Write(&f, "top\n", true);
  w->Indent(&f);
  w->Indent(&f);
  EXPECT_EQ(w->Write(&f, "two 100%s\n", true), 12);
  w->Write(&f, "none\n", false);
  w->Write(&other, "other\n", true);
  w->Write(&f, nullptr, true);
  w->Write(&f, nullptr, false);
  w->Unindent(&f);
  w->Unindent(&f);
  w->Write(&f, "back\n", true);
  EXPECT_EQ(Bytes(f), "top\n\t\ttwo 100%s\nnone\n\t\tback\n");
  EXPECT_EQ(Bytes(other), "other\n");
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
  w->CloseFile(&f);
}

TEST(TextUtilities, UnbalancedCallsWarnAndChangeNothing) {
  zuTextUtilities* w = zuTextUtilities::GetInstance();
  // Files are known by address and writers never close their entries: a static object has an
  // address no earlier file of this program had.
  static kyFile_Memory f("c.txt");
  w->Unindent(&f);  // registers the file at level 0 silently
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
  w->Unindent(&f);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "zuTextUtilities::Unindent: mismatched unindent!");
  EXPECT_EQ(w->GetIndentLevel(&f), 0);

  w->Indent(&f);
  w->CloseFile(&f);
  w->Write(&f, "x\n", true);
  EXPECT_EQ(Bytes(f), "x\n");
  w->CloseFile(&f);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 2u);
  EXPECT_EQ(kyTestEnv::common.warnings[1], "zuTextUtilities::CloseFile: Unknown file");
}

TEST(TextUtilities, DictionaryInsideABlockIsIndentedOneDeeper) {
  kyDict::Init();
  zuTextUtilities* w = zuTextUtilities::GetInstance();
  kyFile_Memory f("user.dat");
  kyDict d;
  d.Set("name", "bob");
  w->Write(&f, "userInfo {\n", true);
  w->Indent(&f);
  w->Write(&f, "properties ", true);
  d.WriteToTextFile(&f, false);
  w->Unindent(&f);
  w->Write(&f, "}\n", true);
  EXPECT_EQ(Bytes(f), "userInfo {\n\tproperties {\n\t\t\"name\"\t\"bob\"\n\t}\n}\n");
  EXPECT_EQ(w->GetIndentLevel(&f), 0);
  w->CloseFile(&f);
}

TEST(TextUtilities, FinishedFilesLeaveNoEntryForALaterFileAtTheSameAddress) {
  kyDict::Init();
  zuTextUtilities* w = zuTextUtilities::GetInstance();
  kyDict d;
  d.Set("a", "1");
  // The dictionary writer finishes a file nobody had indented: its entry goes with it.
  alignas(kyFile_Memory) unsigned char storage[sizeof(kyFile_Memory)];
  kyFile_Memory* first = new (storage) kyFile_Memory("first.dict");
  d.WriteToTextFile(first, true);
  EXPECT_FALSE(w->IsRegistered(first));
  first->~kyFile_Memory();
  kyFile_Memory* second = new (storage) kyFile_Memory("second.dict");
  w->Unindent(second);  // a new file: registered silently at level 0, nothing inherited
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
  // A file that is closed by its owner is forgotten without a warning, registered or not.
  w->Indent(second);
  w->ForgetFile(second);
  w->ForgetFile(second);
  EXPECT_FALSE(w->IsRegistered(second));
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
  second->~kyFile_Memory();

  // Handed a file in the middle of a block, the writer leaves the outer writer's entry alone.
  kyFile_Memory outer("user.dat");
  w->Indent(&outer);
  d.WriteToTextFile(&outer, true);
  EXPECT_EQ(w->GetIndentLevel(&outer), 1);
  w->CloseFile(&outer);
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
}

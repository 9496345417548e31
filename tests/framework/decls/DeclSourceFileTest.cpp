// Declaration files: folders, cutting files into declarations, the reader's warnings, parsing on
// first use, and saving declarations back into their files.
#include <sys/stat.h>

#include "tests/framework/decls/DeclTestEnv.h"

// Writes small declaration files into a scratch folder, starts the manager over them and checks
// both the records it keeps and the bytes it later puts back on disk. Reading a file only cuts it
// into texts; a lookup through Value() is what parses one, so the tests inspect states and parse
// counts before or after that call on purpose. Saving relies on the offset and length remembered
// for each text, which is why the exact cut positions matter. Files have to exist before Start()
// or a Reload() to be seen.
TEST_F(DeclTest, FilesAreCutIntoDeclarationsThatParseOnFirstUse) {
  files->Write("values/a.val", "value one { 1 { nested } }\n\n// about two\nvalue two { 2 }\n");
  files->Write("values/sub/b.val", "value three { 3 }\n");
  files->Write("values/.hidden/c.val", "value hidden { 4 }\n");
  files->Write("values/x.y/d.val", "value dotted { 5 }\n");
  Start();
  EXPECT_EQ(declManager->GetNumDecls(ValueType()), 3);
  EXPECT_EQ(kyTestValueDecl::parses, 0);
  // Fetching by index with false does not parse: after this call and the lookup of "one" below,
  // the parse count is 1, not 2.
  kyDecl* two = declManager->DeclByIndex(ValueType(), 1, false);
  // The kept text starts right after the previous declaration's closing brace.
  EXPECT_EQ(TextOf(two), "\n\n// about two\nvalue two { 2 }");
  EXPECT_EQ(two->GetLineNum(), 1);
  EXPECT_EQ(two->GetSourceOffset(), 26);
  EXPECT_STREQ(two->GetFileName(), "values/a.val");
  EXPECT_EQ(Value("one")->Joined(), "1 { nested }");
  EXPECT_EQ(kyTestValueDecl::parses, 1);
  EXPECT_EQ(Value("three")->Joined(), "3");
  // Neither file was read: one folder's name starts with a dot, the other's has a dot inside it.
  // That agrees with the count of 3 above.
  EXPECT_EQ(Value("hidden"), nullptr);
  EXPECT_EQ(Value("dotted"), nullptr);
}

TEST_F(DeclTest, TheReaderWarnsAndGoesOnWithTheNextDeclaration) {
  files->Write("values/a.val",
               "value first { 1 }\n"
               "stray { skipped }\n"
               "value second { 2 }\n"
               "value first { again }\n"
               "{ orphan }\n"
               "value noBrace here\n"
               "value third { 3 }\n");
  // The files are read in name order here, so "second" from a.val is the one that stays and this
  // one is reported as the duplicate. "open" lacks its closing brace and leaves no record at all.
  files->Write("values/b.val", "value second { other file }\nvalue open {\n");
  Start();
  const std::string warnings = Warnings();
  for (const char* expected : {"file values/a.val, line 2: Missing decl name, found stray",
                               "file values/a.val, line 4: value 'first' previously defined at values/a.val:1",
                               "file values/a.val, line 5: Missing decl name",
                               "file values/a.val, line 6: Expecting '{' but found 'here'",
                               "value 'second' previously defined at values/a.val:2",
                               "Unexpected end of file in value 'open'"}) {
    EXPECT_NE(warnings.find(expected), std::string::npos) << expected << "\n" << warnings;
  }
  // For a repeated name the earlier text wins, so the body is "1" and not "again".
  EXPECT_EQ(Value("first")->Joined(), "1");
  EXPECT_EQ(Value("second")->Joined(), "2");
  EXPECT_EQ(Value("third")->Joined(), "3");
  EXPECT_EQ(Value("open"), nullptr);
}

TEST_F(DeclTest, ReloadedFilesReplaceTextsReparseWhatIsInUseAndDefaultWhatIsGone) {
  files->Write("values/a.val", "value kept { 1 }\nvalue gone { 2 }\nvalue idle { 3 }\n");
  Value("early", true);  // before the manager starts: nothing
  Start();
  kyTestValueDecl* early = Value("early", true);
  EXPECT_EQ(early->GetState(), DS_DEFAULTED);
  kyTestValueDecl* kept = Value("kept");
  kyTestValueDecl* gone = Value("gone");
  // "gone" is dropped, "idle" changes without ever having been looked up, and "early" gets a text
  // for the first time. These are three different paths through the reload that follows.
  files->Write("values/a.val", "value kept { 10 }\nvalue idle { 30 }\nvalue early { 40 }\n");
  declManager->Reload(true);
  EXPECT_EQ(kept->GetState(), DS_PARSED);
  EXPECT_EQ(kept->Joined(), "10");
  EXPECT_EQ(gone->GetState(), DS_DEFAULTED);
  // A declaration that vanished from its file keeps its record, placed at the end of the new
  // contents: 18 + 18 + 19 = 55 characters.
  EXPECT_EQ(gone->GetSourceOffset(), static_cast<int>(files->Read("values/a.val").size()));  // the end of the file
  EXPECT_EQ(early->Joined(), "40");  // asked for before its text existed: parsed at once
  // The record is fetched directly because Value() would parse it and hide what is being checked:
  // a reload leaves unused declarations unparsed.
  EXPECT_EQ(declManagerLocal.FindDeclRecord(ValueType(), "idle", false)->GetState(), DS_UNPARSED);
}

TEST_F(DeclTest, NewDeclarationsAreSavedIntoTheirFile) {
  files->Write("values/a.val", "value one { 1 }\nvalue two { 2 }\n");
  Start();
  // The name is stored as "made", in lower case and without its extension, and the backslash in
  // the path becomes a forward slash. The next call shows that "made" is the same declaration, and
  // the path given there does not move it to another file.
  kyDecl* made = declManager->CreateNewDecl(ValueType(), "Made.Val", "values\\new.val");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(declManager->CreateNewDecl(ValueType(), "made", "values/other.val"), made);
  EXPECT_EQ(TextOf(made), "value made { default }");
  EXPECT_EQ(made->GetState(), DS_PARSED);
  // Discards what was printed so far, so that the search below sees only the output of the save.
  Printed();
  EXPECT_TRUE(made->ReplaceSourceFileText());
  EXPECT_NE(Printed().find("Writing 'made' to 'values/new.val'...\n"), std::string::npos);
  EXPECT_EQ(files->Read("values/new.val"), "value made { default }");

  // A declaration in the middle grows; the ones after it move.
  kyDecl* one = Value("one");
  kyDecl* two = Value("two");
  // The text grows from 15 to 19 characters, so the start of "two" has to move from 15 to 19. If
  // it did not, the second save below would cut into the end of "one".
  one->SetText("value one { 1 1 1 }");
  EXPECT_TRUE(one->ReplaceSourceFileText());
  EXPECT_EQ(files->Read("values/a.val"), "value one { 1 1 1 }\nvalue two { 2 }\n");
  // The leading newline is part of this declaration's text, since a text starts right after the
  // previous closing brace. Without it the two declarations would end up on one line.
  two->SetText("\nvalue two { 22 }");
  EXPECT_TRUE(two->ReplaceSourceFileText());
  EXPECT_EQ(files->Read("values/a.val"), "value one { 1 1 1 }\nvalue two { 22 }\n");
}

TEST_F(DeclTest, SavingNeverDestroysAFile) {
  files->Write("values/a.val", "value one { 1 }\n");
  files->Write("values/foreign.txt", "notes of somebody else\n");
  Start();
  kyDecl* one = Value("one");

  // Changed outside the engine since it was read.
  files->Write("values/a.val", "value one { 1 }\nvalue edited { 2 }\n");
  // The edit exists only in memory at this point. The save has to notice that the disk no longer
  // holds what was read, or "edited" would be lost.
  one->SetText("value one { 5 }");
  EXPECT_FALSE(one->ReplaceSourceFileText());
  EXPECT_NE(Warnings().find("The file values/a.val has been modified outside of the engine."), std::string::npos);
  EXPECT_EQ(files->Read("values/a.val"), "value one { 1 }\nvalue edited { 2 }\n");

  // A file the manager never read is not overwritten by a new declaration.
  kyDecl* made = declManager->CreateNewDecl(ValueType(), "made", "values/foreign.txt");
  EXPECT_FALSE(made->ReplaceSourceFileText());
  EXPECT_NE(Warnings().find("The file values/foreign.txt has been modified outside of the engine."), std::string::npos);
  EXPECT_EQ(files->Read("values/foreign.txt"), "notes of somebody else\n");

  // A save that cannot be written (the temporary file's name is taken by a folder) reports the
  // failure and leaves the old file whole.
  declManager->Reload(true);
  ASSERT_EQ(mkdir(files->Path("values/a.val.tmp").c_str(), 0755), 0);
  one->SetText("value one { 6 }");
  EXPECT_FALSE(one->ReplaceSourceFileText());
  EXPECT_NE(Warnings().find("Couldn't open values/a.val for writing."), std::string::npos);
  EXPECT_EQ(files->Read("values/a.val"), "value one { 1 }\nvalue edited { 2 }\n");
  // Frees the temporary name. The text set above is still pending, so the same save can be
  // repeated without calling SetText again.
  rmdir(files->Path("values/a.val.tmp").c_str());
  // The manager's idea of the file did not change, so the next save goes through.
  EXPECT_TRUE(one->ReplaceSourceFileText());
  EXPECT_EQ(files->Read("values/a.val"), "value one { 6 }\nvalue edited { 2 }\n");

  // Made by the lookup itself because no file defines it, so there is no source text to replace.
  kyTestValueDecl* implicit = Value("implicit", true);
  EXPECT_FALSE(implicit->ReplaceSourceFileText());
  EXPECT_NE(Warnings().find("Can't save implicit declaration implicit."), std::string::npos);
}

TEST_F(DeclTest, UnregisteringAFolderDefaultsItsDeclarations) {
  files->Write("values/a.val", "value one { 1 }\n");
  files->Write("values/sub/b.val", "value two { 2 }\n");
  Start();
  kyTestValueDecl* one = Value("one");
  kyTestValueDecl* two = Value("two");
  // Start() registered the same folder and extension already, so this is the second registration
  // and it takes two removals to undo.
  declManager->RegisterDeclFolder("values", ".val");
  declManager->UnregisterDeclFolder("values", ".val");
  EXPECT_EQ(one->GetState(), DS_PARSED);  // registered twice: still there
  declManager->UnregisterDeclFolder("values", ".val");
  EXPECT_EQ(one->GetState(), DS_DEFAULTED);
  EXPECT_EQ(two->GetState(), DS_DEFAULTED);
  EXPECT_STREQ(one->GetFileName(), "*invalid*");
  // The record outlives its folder: a lookup that may not make defaults still returns the same
  // object, so the pointers taken earlier remain usable.
  EXPECT_EQ(Value("one"), one);
}

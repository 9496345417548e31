// The declaration manager's core: type handles, lookups and defaults, records by index, level
// loads, type registration counts and the checksum.
#include <functional>
#include <thread>
#include <vector>

#include "corelib/data/Dict.h"
#include "tests/framework/decls/DeclTestEnv.h"

// Drives the manager through real starts and stops on small text files, with a test type named
// value registered after the engine's twenty. Lookups move a record from unparsed to parsed or
// defaulted, and the tests follow that state, the record's address and its source through level
// loads, reloads and the removal of types and folders. Most go through declManager; some use
// declManagerLocal to reach records, source files and folders without a parsing lookup. Text files
// are written before Start or before a forced Reload, since that is when they are read.
int kyTestValueDecl::parses = 0;
zuDeclInfo declTestValueInfo("value", 0x41);

TEST_F(DeclTest, TwentyTypesRegisterInTableOrderAndTheHandleRecordNamesThem) {
  Start();
  EXPECT_EQ(declManager->GetNumDeclTypes(), 21);  // the test's type comes last
  for (int i = 0; i < DECL_NUM_ENGINE_TYPES; i++) {
    EXPECT_STREQ(declManager->GetDeclNameFromType(i), DECL_TYPE_NAMES[i]);
  }
  const declTypeHandles_t* seen[2] = {};
  // Both threads ask at once for handles that this run has not yet handed out, and both must get
  // the same record. The results are written before the joins and read after them, so the test
  // itself has no race.
  std::thread a([&] { seen[0] = &declManager->GetDeclTypeHandles(); });
  std::thread b([&] { seen[1] = &declManager->GetDeclTypeHandles(); });
  a.join();
  b.join();
  ASSERT_EQ(seen[0], seen[1]);
  const declTypeHandles_t& h = *seen[0];
  EXPECT_EQ(h.table, 0);
  EXPECT_EQ(h.material, 1);
  EXPECT_EQ(h.effect, 5);
  EXPECT_EQ(h.articulatedFigure, 6);  // before effect in the record, after it in the handles
  EXPECT_EQ(h.template_, 15);
  EXPECT_EQ(h.locString, 18);
  EXPECT_EQ(h.modelExport, 19);
  EXPECT_EQ(declManager->GetDeclTypeHandle("LOCSTRING"), 18);
  EXPECT_EQ(declManager->GetDeclTypeByName("skin"), declManager->GetDeclType(2));
  // Unknown names and handles are answered quietly here with -1, "Unknown", false or null, unlike
  // DeclByIndex, GetNumDecls and CreateNewDecl, which raise an error for a bad type.
  EXPECT_EQ(declManager->GetDeclTypeHandle("nothing"), -1);
  EXPECT_STREQ(declManager->GetDeclNameFromType(99), "Unknown");
  EXPECT_FALSE(declManager->IsValidType(-1));
  EXPECT_EQ(declManager->FindType(99, "x", true), nullptr);
  kyDeclTypeInterface* table = declManager->GetDeclType(0);
  EXPECT_TRUE(table->InfoFlag0() && table->InfoFlag2() && table->InfoFlag6());
  EXPECT_FALSE(table->InfoFlag1() || table->InfoFlag3() || table->InfoFlag4());
  EXPECT_TRUE(declManager->GetDeclType(18)->InfoFlag2());  // locString is always written in binary form
}

// An answer of -1 given too early must not stick. The record keeps its address while its contents
// follow the types: -1 before Start, 1 for material after it, -1 again after Stop. The getter is
// called before each such reading, so the order of calls here matters.
TEST_F(DeclTest, HandlesAskedForBeforeTheTypesAreRegisteredAreAnsweredAgainAfterwards) {
  const declTypeHandles_t& early = declManager->GetDeclTypeHandles();
  EXPECT_EQ(early.material, -1) << "no type registered yet";
  Start();
  const declTypeHandles_t& h = declManager->GetDeclTypeHandles();
  EXPECT_EQ(&h, &early) << "a kept reference stays good";
  EXPECT_EQ(h.material, 1);
  Stop();
  EXPECT_EQ(declManager->GetDeclTypeHandles().renderBinding, -1) << "the types went with the shutdown";
  Start();
  EXPECT_EQ(declManager->GetDeclTypeHandles().renderBinding, 14);
  EXPECT_EQ(early.renderBinding, 14);
}

TEST_F(DeclTest, FindTypeCanonicalisesNamesAndMakesDefaultsOnlyWhenAsked) {
  files->Write("values/a.val", "value Textures\\Wall.TGA { 1 2 }\n");
  Start();
  kyTestValueDecl* wall = Value("textures/wall");
  ASSERT_NE(wall, nullptr);
  // Both spellings reduce to textures/wall: case is folded, backslashes turn into slashes and the
  // extension is dropped, whichever it is. They must therefore give the same object, not an equal
  // one.
  EXPECT_EQ(Value("TEXTURES\\WALL.jpg"), wall);
  EXPECT_EQ(Value("Textures/WALL"), wall);  // no dot nor backslash: only the case to ignore
  EXPECT_STREQ(wall->GetName(), "textures/wall");
  EXPECT_EQ(wall->GetState(), DS_PARSED);
  EXPECT_EQ(wall->Joined(), "1 2");

  const int count = declManager->GetNumDecls(ValueType());
  EXPECT_EQ(Value("missing"), nullptr);
  // The count shows that a failed lookup without a default leaves no record behind, while the one
  // below adds exactly one.
  EXPECT_EQ(declManager->GetNumDecls(ValueType()), count);
  kyTestValueDecl* made = Value("missing", true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetState(), DS_DEFAULTED);
  EXPECT_EQ(made->Joined(), "default");
  EXPECT_EQ(declManager->GetNumDecls(ValueType()), count + 1);

  // An empty name is only worth a warning when a default is wanted. Without one the result is a
  // silent null; with one the record gets the name _emptyname.
  EXPECT_EQ(Value(""), nullptr);
  EXPECT_EQ(Warnings(), "");
  kyTestValueDecl* empty = Value("", true);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty->GetName(), "_emptyname");
  EXPECT_EQ(Warnings(),
            "kyDeclManager::FindType: supplied an empty name for type 'value' while expecting a default to be created\n");
}

TEST_F(DeclTest, CanonicalNamesAndTheNameHash) {
  struct Case {
    const char* given;
    const char* canonical;
  } cases[] = {{"Textures\\Base\\Wall.TGA", "textures/base/wall"}, {"a.b/c", "a"}, {"plain", "plain"}, {"", ""},
               {".hidden", ""}};
  for (const Case& c : cases) {
    char out[1024];
    kyDeclManagerLocal::MakeCanonicalName(c.given, out, sizeof(out));
    EXPECT_STREQ(out, c.canonical) << c.given;
  }
  std::string longName(2000, 'x');
  char out[1024];
  kyDeclManagerLocal::MakeCanonicalName(longName.c_str(), out, sizeof(out));
  // 2000 characters are cut to 1023, which leaves the last byte of the buffer for the terminator.
  EXPECT_EQ(strlen(out), 1023u);
  // (0 + 119) * 'a' + (1 + 119) * 'b', masked.
  EXPECT_EQ(kyDeclManagerLocal::NameHash("aB"), (119 * 'a' + 120 * 'b') & 1023);
}

TEST_F(DeclTest, DeclByIndexRangeAndBadTypes) {
  files->Write("values/a.val", "value one { 1 }\nvalue two { fail }\n");
  Start();
  const int type = ValueType();
  ASSERT_EQ(declManager->GetNumDecls(type), 2);
  // The two ends differ: a negative index returns null, while an index at or past the count
  // throws, as checked below.
  EXPECT_EQ(declManager->DeclByIndex(type, -1), nullptr);
  kyDecl* unparsed = declManager->DeclByIndex(type, 0, false);
  EXPECT_EQ(unparsed->GetState(), DS_UNPARSED);
  EXPECT_FALSE(unparsed->EverReferenced());
  kyDecl* two = declManager->DeclByIndex(type, 1, true);
  EXPECT_EQ(two->GetState(), DS_DEFAULTED);
  EXPECT_FALSE(two->EverReferenced());  // a defaulted record is not marked here
  EXPECT_NE(Warnings().find("kyDeclLocal::ParseLocal Failed to Parse decl 'two' in file 'values/a.val' line 1"),
            std::string::npos);
  // The error is caught by hand so that its text can be compared; ADD_FAILURE is reached only if
  // nothing was thrown.
  try {
    declManager->DeclByIndex(type, 2);
    ADD_FAILURE() << "no error";
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "kyDeclManager::DeclByIndex: 'value' out of range '2'");
  }
  // A bad type ends in the fatal error of the test environment, a different exception from the one
  // for a bad index. The lambdas delay each call until it runs inside the try.
  struct Bad {
    std::function<void()> call;
    const char* message;
  } bad[] = {{[] { declManager->DeclByIndex(40, 0); }, "kyDeclManager::DeclByIndex: bad type: 40"},
             {[] { declManager->GetNumDecls(-2); }, "kyDeclManager::GetNumDecls: bad type: -2"},
             {[] { declManager->CreateNewDecl(40, "x", "values/x.val"); }, "kyDeclManager::CreateNewDecl: bad type: 40"}};
  for (const Bad& b : bad) {
    try {
      b.call();
      ADD_FAILURE() << b.message;
    } catch (const kyTestFatalError& e) {
      EXPECT_EQ(e.text, b.message);
    }
  }
}

// menu is parsed outside any level load and level inside one, so the next BeginLevelLoad releases
// only level. Releasing resets the contents to defaults but keeps the object, so pointers held
// elsewhere stay good, and the next lookup parses the text again at the same address.
TEST_F(DeclTest, LevelLoadsReleaseWhatTheLevelParsedAndKeepTheRest) {
  files->Write("values/a.val", "value menu { 1 }\nvalue level { 2 }\n");
  Start();
  kyTestValueDecl* menu = Value("menu");
  declManager->BeginLevelLoad();
  kyTestValueDecl* level = Value("level");
  declManager->EndLevelLoad();
  declManager->BeginLevelLoad();
  EXPECT_EQ(menu->GetState(), DS_PARSED);
  EXPECT_EQ(level->GetState(), DS_UNPARSED);
  EXPECT_TRUE(level->tokens == std::vector<std::string>{"default"});  // still a usable object
  EXPECT_EQ(Value("level"), level);
  EXPECT_EQ(level->Joined(), "2");
  declManager->EndLevelLoad();
}

// Start registers valueType once and this test does so again, so it takes two calls to
// UnregisterDeclType before the type goes. A second type object of the same class gets its own
// handle.
TEST_F(DeclTest, TypesCountTheirRegistrationsAndKeepOtherHandles) {
  files->Write("values/a.val", "value one { 1 }\n");
  Start();
  const int type = ValueType();
  kyTestValueType second;
  declManager->RegisterDeclType(&second);
  EXPECT_EQ(second.GetTypeHandle(), type + 1);
  declManager->RegisterDeclType(&valueType);
  EXPECT_EQ(valueType.GetTypeHandle(), type);
  declManager->UnregisterDeclType(&valueType);
  ASSERT_TRUE(declManager->IsValidType(type));
  EXPECT_NE(Value("one"), nullptr);
  declManager->UnregisterDeclType(&valueType);
  EXPECT_FALSE(declManager->IsValidType(type));
  // The emptied slot stays in the table, so the count does not shrink and the handle of second
  // does not move down.
  EXPECT_EQ(declManager->GetNumDeclTypes(), type + 2);
  EXPECT_EQ(second.GetTypeHandle(), type + 1);
  EXPECT_TRUE(declManager->IsValidType(type + 1));
  EXPECT_STREQ(declManager->GetDeclNameFromType(type), "Unknown");
}

TEST_F(DeclTest, ChecksumFollowsSourceTextsOnly) {
  files->Write("values/a.val", "value one { 1 }\nvalue two { 2 }\n");
  Start();
  const int32_t first = declManager->GetChecksum();
  // A made default has no source text, so neither it nor rereading unchanged files may alter the
  // sum.
  Value("madeup", true);
  declManager->Reload(true);
  EXPECT_EQ(declManager->GetChecksum(), first);
  // Only the digit changes, from 2 to 3, and the length stays the same, so the checksum has to
  // depend on the characters themselves.
  files->Write("values/a.val", "value one { 1 }\nvalue two { 3 }\n");
  declManager->Reload(true);
  EXPECT_NE(declManager->GetChecksum(), first);
}

namespace {

// The callbacks are plain functions that receive nothing but the record, so they log here. The log
// is shared, and the test clears it before each step it checks.
std::vector<std::string> told;
void First(const kyDecl* decl) { told.push_back(std::string("first ") + decl->GetName()); }
void Second(const kyDecl* decl) { told.push_back(std::string("second ") + decl->GetName()); }

}  // namespace

TEST_F(DeclTest, ReloadCallbacksHearEveryParseOnceEach) {
  files->Write("values/a.val", "value one { 1 }\nvalue two { fail }\nvalue idle { 3 }\n");
  Start();
  told.clear();
  valueType.AddReloadCallback(First);  // nothing parsed yet: nothing to tell
  EXPECT_TRUE(told.empty());
  Value("one");
  Value("two");
  EXPECT_EQ(told, (std::vector<std::string>{"first one", "first two"}));  // also after a failed parse
  told.clear();
  valueType.AddReloadCallback(Second);
  valueType.AddReloadCallback(First);  // not added twice, but told again of what is parsed
  // Adding a callback tells it at once of every record already parsed, two included although its
  // parse failed; idle is unparsed and is not told. Adding First again repeats that report for
  // First alone.
  EXPECT_EQ(told, (std::vector<std::string>{"second one", "second two", "first one", "first two"}));
  told.clear();
  Value("idle");
  // One call each proves that the second adding of First did not enter it twice.
  EXPECT_EQ(told, (std::vector<std::string>{"first idle", "second idle"}));
  told.clear();
  valueType.RemoveReloadCallback(First);
  // The second removal finds nothing to remove and must leave Second in place.
  valueType.RemoveReloadCallback(First);
  Value("made", true);  // made default without a text: no parse to tell of
  Value("one")->ParseLocal();
  EXPECT_EQ(told, (std::vector<std::string>{"second one"}));
  valueType.RemoveReloadCallback(Second);
}

// Keys that begin with the type's name are taken, whatever follows it, so skin_alt and skin2 are
// looked up. A value that names no skin is announced but adds no record.
TEST_F(DeclTest, PrecacheFromADictionaryFindsWithoutMakingDefaults) {
  files->Write("skins/a.skin", "skin skins/red { }\n");
  decl_show.SetInteger(1);
  Start();
  const int skin = declManager->GetDeclTypeHandles().skin;
  const int before = declManager->GetNumDecls(skin);
  kyDict dict;
  dict.Set("skin", "");
  dict.Set("skin_alt", "skins/red");
  dict.Set("skin2", "skins/missing");
  dict.Set("other", "skins/red");
  Printed();
  declManager->CallAllTypes(dict);
  const std::string printed = Printed();
  EXPECT_NE(printed.find("Precaching skin skins/red\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Precaching skin skins/missing\n"), std::string::npos) << printed;
  EXPECT_EQ(declManager->GetNumDecls(skin), before);
  // Fetched as a bare record, because a lookup through FindType would parse it and hide whether
  // the precaching had done so.
  EXPECT_EQ(declManagerLocal.FindDeclRecord(skin, "skins/red", false)->GetState(), DS_PARSED);
}

TEST_F(DeclTest, TraceLevelsAndLongTypeNames) {
  zuDeclInfo longName(std::string(300, 't').c_str(), 0);
  // The name is cut to 255 characters.
  EXPECT_EQ(strlen(longName.name), 255u);
  files->Write("values/a.val", "value one { 1 }\nvalue two { 2 }\n");
  Start();
  struct Case {
    // Level 1 prints parses and level 2 also prints references, even during a level load. Level 3
    // prints what 1 does but is silent while a level loads, and 4, tried here outside a level,
    // prints what 2 does.
    int show;
    bool inLevel;
    bool parse, reference;
  } cases[] = {{0, false, false, false}, {1, false, true, false}, {2, true, true, true},
               {3, true, false, false}, {3, false, true, false}, {4, false, true, true}};
  for (const Case& c : cases) {
    // Tracing is off while the record is put back to unparsed, so this step adds no lines of its
    // own.
    decl_show.SetInteger(0);
    declManagerLocal.FindDeclRecord(ValueType(), "one", true)->Invalidate();  // unparsed again
    decl_show.SetInteger(c.show);
    if (c.inLevel) {
      declManager->BeginLevelLoad();
    }
    Printed();
    Value("one");
    // The first lookup parses the record and the second finds it already parsed, so both ways
    // through the lookup run under each setting.
    Value("one");
    const std::string out = Printed();
    if (c.inLevel) {
      declManager->EndLevelLoad();
    }
    EXPECT_EQ(out.find("parsing value one\n") != std::string::npos, c.parse) << c.show << out;
    EXPECT_EQ(out.find("referencing value one\n") != std::string::npos, c.reference) << c.show << out;
  }
  decl_show.SetInteger(0);
}

// Records, files and folders past the size where their indexes grow (2048 of each) are still found
// by name without regard to case, also after a folder is dropped and the indexes are filled again.
TEST_F(DeclTest, ManyRecordsFilesAndFoldersAreFoundByNameAcrossIndexGrowth) {
  // Both numbers lie above 2048, so each index has to grow at least once while it is being filled.
  constexpr int RECORDS = 3000;
  constexpr int MANY = 2100;
  std::string many;
  for (int i = 0; i < RECORDS; i++) {
    many += "value Set/V" + std::to_string(i) + " { " + std::to_string(i) + " }\n";
  }
  files->Write("values/many.val", many);
  for (int i = 0; i < 3; i++) {
    files->Write("values/d" + std::to_string(i) + "/f.val", "value file" + std::to_string(i) + " { " + std::to_string(i) + " }\n");
  }
  Start();
  EXPECT_EQ(declManager->GetNumDecls(ValueType()), RECORDS + 3);
  for (int i = 0; i < RECORDS; i += 7) {
    // The names were written as Set/V and are asked for as SET/v, so a match also depends on case
    // being ignored after the growth.
    kyTestValueDecl* v = Value(("SET/v" + std::to_string(i)).c_str());
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(v->Joined(), std::to_string(i));
  }
  // Files and folders the manager knows without reading them.
  std::vector<kyDeclSourceFile*> added;
  std::vector<kyDeclFolder*> folders;
  for (int i = 0; i < MANY; i++) {
    added.push_back(declManagerLocal.AddSourceFile(("values/x/f" + std::to_string(i) + ".val").c_str()));
    folders.push_back(declManagerLocal.FindOrAddFolder(("values/x" + std::to_string(i)).c_str(), ".val"));
  }
  for (int i = 0; i < MANY; i++) {
    // Comparing addresses, not just checking for null, shows that FindOrAddFolder returns the
    // known folder instead of adding a second one under another spelling.
    ASSERT_EQ(declManagerLocal.FindSourceFile(("Values/X/F" + std::to_string(i) + ".val").c_str()), added[i]) << i;
    ASSERT_EQ(declManagerLocal.FindOrAddFolder(("VALUES/x" + std::to_string(i)).c_str(), ".VAL"), folders[i]) << i;
  }

  declManager->UnregisterDeclFolder("values/d1", ".val");
  EXPECT_EQ(declManagerLocal.FindSourceFile("values/d1/f.val"), nullptr);
  // The record outlives its file. It has lost its text, so the lookup returns it in the defaulted
  // state instead of null.
  EXPECT_EQ(Value("file1")->GetState(), DS_DEFAULTED);
  // The picks lie near both ends and on either side of the old limit of 2048.
  for (int i : {0, 5, 2047, 2099}) {
    ASSERT_EQ(declManagerLocal.FindSourceFile(("values/x/f" + std::to_string(i) + ".val").c_str()), added[i]) << i;
    ASSERT_EQ(declManagerLocal.FindOrAddFolder(("values/x" + std::to_string(i)).c_str(), ".val"), folders[i]) << i;
  }
  // The dropped folder is registered afresh; a known one is not added again.
  const int count = declManagerLocal.folders.Num();
  declManager->RegisterDeclFolder("values/d1", ".val");
  declManager->RegisterDeclFolder("VALUES/d2", ".val");
  EXPECT_EQ(declManagerLocal.folders.Num(), count + 1);
  // Registering the folder reads its file again, and the record that had been defaulted gets its
  // text back.
  EXPECT_EQ(Value("file1")->Joined(), "1");
  EXPECT_EQ(Warnings(), "");
}

// Dropping one type unlinks its records from files that hold other types too; the records left
// stay in their file and follow its next reload.
TEST_F(DeclTest, UnregisteringATypeKeepsTheOtherRecordsOfItsFiles) {
  std::string mixed;
  for (int i = 0; i < 40; i++) {
    // Values and tables alternate, so dropping the value type must take out every other record of
    // the file's list and keep the rest linked.
    mixed += "value v" + std::to_string(i) + " { " + std::to_string(i) + " }\n";
    mixed += "table t" + std::to_string(i) + " { { " + std::to_string(i) + " } }\n";
  }
  files->Write("values/mixed.val", mixed);
  Start();
  const int tableType = declManager->GetDeclTypeHandles().table;
  ASSERT_NE(declManager->FindType(tableType, "t5", false), nullptr);
  declManager->UnregisterDeclType(&valueType);
  EXPECT_FALSE(declManager->IsValidType(ValueType()));
  const kyDecl* t5 = declManager->FindType(tableType, "t5", false);
  ASSERT_NE(t5, nullptr);
  EXPECT_STREQ(t5->GetFileName(), "values/mixed.val");

  // Drops the warnings gathered so far, so that the search below sees only those of the reload.
  Warnings();
  files->Write("values/mixed.val", "table t5 { { 55 } }\n" + mixed);
  declManager->Reload(true);
  EXPECT_EQ(declManager->FindType(tableType, "t5", false)->GetLineNum(), 1);
  EXPECT_STREQ(declManager->FindType(tableType, "t39", false)->GetFileName(), "values/mixed.val");
  EXPECT_NE(Warnings().find("table 't5' previously defined at values/mixed.val:1"), std::string::npos);
}

// Pack descriptions ("addon.conf", "pakmeta.conf"), the addon list, the metadata listing across
// packs and the scheduling of addon packs for the next restart.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "corelib/data/Dict.h"
#include "framework/filesystem/Pack.h"
#include "framework/filesystem/PackDescription.h"
#include "tests/framework/filesystem/FileSystemFixture.h"

namespace {

// Holds copies of what the parser returned, so the description can be deleted before anything is
// compared. When parsing fails, the two lists stay empty.
struct Parsed {
  bool ok;
  std::vector<int> depends;
  std::vector<std::string> names;  // metadata_name of the "map" blocks
  std::string printed;
};

// Output is taken once before the parse, to drop older text, and once right after it, so printed
// holds only what this parse wrote.
Parsed Parse(kyFrameworkTestEnv& env, const std::string& text, bool metadataOnly) {
  env.Take();
  Parsed p = {};
  pakDescription_t* d = ParsePackDescription(text.c_str(), static_cast<int>(text.size()), metadataOnly);
  p.printed = env.Take();
  p.ok = d != nullptr;
  if (d) {
    for (int i = 0; i < d->depends.Num(); i++) {
      p.depends.push_back(d->depends[i]);
    }
    // MetaData can return null, for a description without blocks of that type; names then stays
    // empty.
    if (const std::vector<kyDict*>* maps = d->MetaData("map")) {
      for (const kyDict* dict : *maps) {
        p.names.push_back(dict->GetString("metadata_name"));
      }
    }
    // The parser hands the description over to its caller, so it is deleted here once its values
    // are copied.
    delete d;
  }
  return p;
}

// Builds the text of an addon.conf. A dependency of 0x12 becomes the line "0x12" inside the
// braces, quotes included, because the parser refuses an unquoted checksum. With no dependencies
// the block is empty but still there, as an addon.conf without addonDef is dropped.
std::string AddonConf(const std::vector<unsigned int>& depends, const std::string& blocks = "") {
  std::string text = "// an addon\naddonDef {\n";
  // The longest line is a tab, two quotes, 0x, eight digits and a newline, 14 characters, so it
  // fits.
  char one[32];
  for (unsigned int c : depends) {
    std::snprintf(one, sizeof(one), "\t\"0x%x\"\n", c);
    text += one;
  }
  return text + "}\n" + blocks;
}

class AddonTest : public FileSystemTest {
protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    EngineWarnings();
  }
};

// The first case shows the checksum rules: case and a leading 0x make no difference, reading stops
// at the first character that is no hex digit ("ABCDEFxyz" gives 0xabcdef), and a repeated
// dependency is kept twice. "xyz" has no digit to start with and fails. Text before addonDef is
// skipped. With metadataOnly set, addonDef is not required, so even an empty text parses.
TEST_F(AddonTest, DescriptionsParseOrAreDroppedWholeWithAWarning) {
  struct Case {
    const char* what;
    std::string text;
    bool metadataOnly;
    bool ok;
    std::vector<int> depends;
    std::vector<std::string> names;
    const char* warning;  // part of the printed text; "" for none
  } cases[] = {
      {"both checksum forms and cases", "junk addonDef { \"0x1A2b\" \"1a2B\" \"ABCDEFxyz\" } map \"m1\" { \"a\" \"1\" }",
       false, true, {0x1a2b, 0x1a2b, 0xabcdef}, {"m1"}, ""},
      {"an empty dependency block", "addonDef { } map \"m1\" { } map \"m2\" { \"k\" \"v\" }", false, true, {}, {"m1", "m2"},
       ""},
      {"metadata only", "map \"m1\" { } team \"red\" { }", true, true, {}, {"m1"}, ""},
      {"empty metadata", "", true, true, {}, {}, ""},
      {"no addonDef", "map \"m1\" { }", false, false, {}, {}, "ParseAddonDef: no addonDef"},
      {"nothing after addonDef", "addonDef", false, false, {}, {}, "Expected {"},
      {"an unquoted checksum", "addonDef { 1234 }", false, false, {}, {}, "Expected quoted string, but found '1234'"},
      {"a checksum that is no number", "addonDef { \"xyz\" }", false, false, {}, {}, "Could not parse checksum 'xyz'"},
      {"the end inside the block", "addonDef { \"12\"", false, false, {}, {}, ""},
      {"a block without a name", "map { }", true, false, {}, {}, "Expected metaData name"},
      {"a key given twice", "map \"m\" { \"a\" \"1\" \"a\" \"2\" }", true, false, {}, {}, "Failed to parse metaData info"},
      {"a body naming itself", "map \"m\" { \"metadata_name\" \"x\" }", true, false, {}, {},
       "'metadata_name' already defined"},
      // malformed tokens warn instead of unwinding out of the pack loading
      {"a body without its brace", "map \"m\" \"a\" \"1\" }", true, false, {}, {}, "<addon.conf>, line 1"},
      {"a string without its closing quote", "map \"m\" { \"a\" \"1 }", true, false, {}, {}, "<addon.conf>"},
      {"a body cut short", "map \"m\" { \"a\"", true, false, {}, {}, "Unexpected end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p = Parse(env, c.text, c.metadataOnly);
    EXPECT_EQ(p.ok, c.ok);
    EXPECT_EQ(p.depends, c.depends);
    EXPECT_EQ(p.names, c.names);
    // An empty warning is a check of its own: nothing at all may have been printed. That covers
    // the good cases and also the text that ends inside the dependency block, which fails without
    // a word.
    if (c.warning[0]) {
      EXPECT_NE(p.printed.find(c.warning), std::string::npos) << p.printed;
    } else {
      EXPECT_EQ(p.printed, "");
    }
  }
}

// Covers which description a pack gets: addon.conf wins over pakmeta.conf when both are present.
// It also shows that a pack counts as an addon for having an addon.conf, even one that does not
// parse.
TEST_F(AddonTest, PacksReadOneDescriptionAndABrokenOneLeavesAnAddonWithout) {
  ASSERT_TRUE(WriteTestPack(Base("both.pk4"), {{"addon.conf", AddonConf({}, "map \"from_addon\" { }")},
                                               {"pakmeta.conf", "map \"from_meta\" { }"}}));
  ASSERT_TRUE(WriteTestPack(Base("meta.pk4"), {{"pakmeta.conf", "map \"meta_only\" { }"}}));
  ASSERT_TRUE(WriteTestPack(Base("broken.pk4"), {{"addon.conf", "addonDef { \"unclosed }"}, {"x.txt", "x"}}));
  Start();
  std::string out = env.Take();
  EXPECT_NE(out.find("file <addon.conf>, line 1:"), std::string::npos) << out;
  std::map<std::string, const pakFile_t*> packs;
  // Both lists are walked, so the packs are found whether they are being searched or waiting as
  // addons.
  for (const searchListNode_t* lists : {fileSystemLocal.GetSearchList(), fileSystemLocal.GetAddonList()}) {
    for (const searchListNode_t* node = lists; node; node = node->next) {
      // Nodes without a pack also occur on these lists and are passed over.
      if (node->pack) {
        packs[kyStr::GetFileNamePart(node->pack->osPath.c_str())] = node->pack;
      }
    }
  }
  // Has to stop the test on failure: looking up an absent name in the map would insert a null
  // pointer, and the lines below follow it.
  ASSERT_EQ(packs.size(), 3u);
  EXPECT_TRUE(packs["both.pk4"]->isAddon);
  ASSERT_NE(packs["both.pk4"]->description, nullptr);
  EXPECT_NE(packs["both.pk4"]->description->MetaData("map"), nullptr);
  EXPECT_EQ(packs["both.pk4"]->description->MetaData("map")->at(0)->GetString("metadata_name"), std::string("from_addon"));
  EXPECT_FALSE(packs["meta.pk4"]->isAddon);
  ASSERT_NE(packs["meta.pk4"]->description, nullptr);
  EXPECT_TRUE(packs["broken.pk4"]->isAddon);
  EXPECT_EQ(packs["broken.pk4"]->description, nullptr);
}

// An addon with a map that depends on a second addon; an ordinary pack with metadata.
class AddonListTest : public FileSystemTest {
protected:
  // The order of writing matters. zdep.pk4 comes first because its checksum, known only once the
  // pack exists, goes into the addon.conf of zaddon.pk4. The second dependency, 0x12345678,
  // matches none of the packs here. "maps/a" is described by both zaddon.pk4 and pak000.pk4, so
  // the listing has to choose between them.
  void SetUp() override {
    FileSystemTest::SetUp();
    ASSERT_TRUE(WriteTestPack(Base("zdep.pk4"), {{"addon.conf", AddonConf({})}, {"dep.txt", "dep"}}));
    dep = PackChecksumOf(Base("zdep.pk4"));
    ASSERT_TRUE(WriteTestPack(Base("zaddon.pk4"),
                              {{"addon.conf", AddonConf({dep, 0x12345678u}, "map \"maps/a\" { \"title\" \"addon a\" }\n"
                                                                          "map \"maps/b\" { \"title\" \"addon b\" }")},
                               {"maps/b.world", "b"}}));
    addon = PackChecksumOf(Base("zaddon.pk4"));
    ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"pakmeta.conf", "map \"maps/a\" { \"title\" \"base a\" }\n"
                                                                    "Map \"maps/c\" { }"},
                                                   {"maps/a.world", "a"}}));
    Start(false);
  }
  // Turns each entry into text such as "maps/b=addon b (addon list)". The strings are copied out
  // before the list goes back through FreePakMetaData, which the caller of ListPakMetaData has to
  // call.
  std::vector<std::string> List(const char* type, std::vector<std::string>* paths = nullptr) {
    kyList<pakMetaData_t>* list = fileSystemLocal.ListPakMetaData(type);
    EXPECT_NE(list, nullptr);
    std::vector<std::string> out;
    for (int i = 0; list && i < list->Num(); i++) {
      const pakMetaData_t& m = (*list)[i];
      out.push_back(std::string(m.dict->GetString("metadata_name")) + "=" + m.dict->GetString("title") +
                    (m.fromAddonList ? " (addon list)" : ""));
      if (paths) {
        paths->push_back(m.pakPath.c_str());
      }
    }
    fileSystemLocal.FreePakMetaData(list);
    return out;
  }
  unsigned int dep = 0;
  unsigned int addon = 0;
};

TEST_F(AddonListTest, AddonsWaitOnTheAddonListAndTheirMetadataIsListedWithTheOthers) {
  std::string out = env.Take();
  for (const char* pack : {"zaddon.pk4", "zdep.pk4"}) {
    char line[512];
    std::snprintf(line, sizeof(line), "Addon pk4 %s with checksum 0x%x is on addon list\n", Base(pack).c_str(),
                  PackChecksumOf(Base(pack)));
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
  EXPECT_EQ(Read("dep.txt"), "<none>");
  EXPECT_EQ(Read("maps/a.world"), "a");

  // the addon list first; the ordinary pack merged last replaces "maps/a" where it first stood
  std::vector<std::string> paths;
  EXPECT_EQ(List("map", &paths), (std::vector<std::string>{"maps/a=base a", "maps/b=addon b (addon list)"}));
  EXPECT_EQ(paths, (std::vector<std::string>{Base("pak000.pk4"), Base("zaddon.pk4")}));
  // The type is compared with its case: "Map" finds only the block written with a capital letter,
  // and "map" above does not return that block.
  EXPECT_EQ(List("Map"), std::vector<std::string>{"maps/c="});
  EXPECT_EQ(List("team"), std::vector<std::string>{});
}

// CheckMapFile answers 0 for a map found nowhere, 1 for one that can be loaded now, and 2 for one
// in a waiting addon. The answer 2 also marks that addon for the next restart.
TEST_F(AddonListTest, AMapInAnAddonIsScheduledOnceAndSearchedWithItsDependenciesAfterARestart) {
  EXPECT_EQ(fileSystemLocal.CheckMapFile("maps/none.world"), 0);
  EXPECT_EQ(fileSystemLocal.CheckMapFile("maps/a.world"), 1);
  EXPECT_FALSE(fileSystemLocal.IsAddonPakReferenced(Base("zaddon.pk4").c_str()));
  EXPECT_EQ(fileSystemLocal.CheckMapFile("maps/b.world"), 2);
  // The repeated question must not schedule the addon again; the restart below reports 1 addon
  // file, not 2.
  EXPECT_EQ(fileSystemLocal.CheckMapFile("maps/b.world"), 2);
  EXPECT_TRUE(fileSystemLocal.IsAddonPakReferenced(Base("zaddon.pk4").c_str()));
  // Marking by CheckMapFile stops at the addon itself. Its dependencies are resolved during the
  // restart, which then searches zdep.pk4 too.
  EXPECT_FALSE(fileSystemLocal.IsAddonPakReferenced(Base("zdep.pk4").c_str()));
  env.Take();

  fileSystemLocal.Restart();
  std::string out = env.Take();
  EXPECT_NE(out.find("restarting filesystem with 1 addon pak file(s) to include\n"), std::string::npos) << out;
  char line[1024];
  std::snprintf(line, sizeof(line), "Addon pk4 %s 0x%x depends on pak %s 0x%x, will be searched\n",
                Base("zaddon.pk4").c_str(), addon, Base("zdep.pk4").c_str(), dep);
  EXPECT_NE(out.find(line), std::string::npos) << out;
  // A dependency that no pack satisfies is reported, but the addon is searched all the same, as
  // the answer for maps/b.world below shows.
  std::snprintf(line, sizeof(line), "Addon pk4 %s 0x%x depends on unknown pak 0x12345678\n", Base("zaddon.pk4").c_str(),
                addon);
  EXPECT_NE(out.find(line), std::string::npos) << out;
  // Both addons have moved to the search list, so the addon list is empty and its head is null.
  EXPECT_EQ(fileSystemLocal.GetAddonList(), nullptr);
  EXPECT_EQ(fileSystemLocal.CheckMapFile("maps/b.world"), 1);
  EXPECT_EQ(Read("dep.txt"), "dep");
  EXPECT_EQ(List("map"), (std::vector<std::string>{"maps/a=base a", "maps/b=addon b"}));
}

// zaddon.pk4 already depends on zdep.pk4 through its addon.conf. The two entries appended below
// close the loop, so a walk that did not stop at packs it has visited would never return.
TEST_F(AddonListTest, ReferencingFollowsDependenciesAndEndsOnCycles) {
  // make the two addons depend on each other and the dependency on itself
  pakFile_t* addonPack = nullptr;
  pakFile_t* depPack = nullptr;
  // The list holds two packs here, so the one whose checksum is not the addon's must be the
  // dependency.
  for (const searchListNode_t* node = fileSystemLocal.GetAddonList(); node; node = node->next) {
    (node->pack->checksum == addon ? addonPack : depPack) = node->pack;
  }
  ASSERT_TRUE(addonPack && depPack && depPack->description);
  depPack->description->depends.Append(static_cast<int>(addon));
  depPack->description->depends.Append(static_cast<int>(dep));

  // Starts from zdep.pk4, so zaddon.pk4 can be reached only through the dependency appended above.
  fileSystemLocal.ReferenceAddonPak(Base("zdep.pk4").c_str());
  EXPECT_TRUE(depPack->referenced);
  EXPECT_TRUE(addonPack->referenced);
  // The pack is found although its name is given in another case.
  EXPECT_TRUE(fileSystemLocal.IsAddonPakReferenced(Base("ZDEP.pk4").c_str()));
  EXPECT_TRUE(fileSystemLocal.IsAddonPakReferenced(Base("zaddon.pk4").c_str()));

  // the start-up follows the same cycle once
  fileSystemLocal.Restart();
  EXPECT_EQ(fileSystemLocal.GetAddonList(), nullptr);
}

// The fixture has already started the file system, so it is shut down, the setting changed and the
// system started again. With the setting on, the addons are searched without having been
// referenced, and the map gives 1 where it gave 2 while its addon waited.
TEST_F(AddonListTest, SearchingEveryAddonKeepsThemAllOnTheSearchList) {
  fileSystemLocal.Shutdown(false);
  fs_searchAddons.SetBool(true);
  Start();
  EXPECT_EQ(fileSystemLocal.GetAddonList(), nullptr);
  EXPECT_EQ(Read("dep.txt"), "dep");
  EXPECT_EQ(fileSystemLocal.CheckMapFile("maps/b.world"), 1);
}

// The fixture here writes no packs, so the loose file is the only source, and its entry has an
// empty pack path.
TEST_F(FileSystemTest, WithoutAnyPackALoosePakmetaDescribes) {
  dir.Write("b/base/pakmeta.conf", "map \"loose\" { \"title\" \"t\" }");
  Start();
  kyList<pakMetaData_t>* list = fileSystemLocal.ListPakMetaData("map");
  ASSERT_EQ(list->Num(), 1);
  EXPECT_STREQ((*list)[0].dict->GetString("title"), "t");
  EXPECT_STREQ((*list)[0].pakPath.c_str(), "");
  fileSystemLocal.FreePakMetaData(list);
  // Freeing a null list has to be accepted.
  fileSystemLocal.FreePakMetaData(nullptr);
}

}  // namespace

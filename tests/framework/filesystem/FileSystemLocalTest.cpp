// The real file system over scratch base and save folders: the search list, reading, writing,
// OS paths, removal, listings and mods.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "framework/filesystem/File.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/Pack.h"
#include "tests/framework/filesystem/EveryKind.h"
#include "tests/framework/filesystem/FileSystemFixture.h"

namespace {

// Tests build small trees of loose files and packs in scratch folders, start the file system over
// them and check which copy of a file wins, what is written or removed, and what is printed. Files
// that the start must see, and settings that shape the search list, are put in place before Start;
// a test that changes them later restarts or clears the folder cache. Start-ups that must end the
// program run in a child process through death tests. The fixture restores the library's pointers
// and shuts the file system down after a test.
TEST_F(FileSystemTest, SearchOrderIsLooseFilesThenPacksFromTheLaterNameDown) {
  dir.Write("b/base/a.txt", "base loose");
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"a.txt", "pak000"}, {"b.txt", "pak000"}}));
  ASSERT_TRUE(WriteTestPack(Base("pak001.pk4"), {{"b.txt", "pak001"}, {"c.txt", "pak001"}}));
  ASSERT_TRUE(WriteTestPack(Base("Zoo.pk4"), {{"c.txt", "zoo"}, {"D.txt", "zoo"}}));
  dir.Write("s/base/d.txt", "save loose");
  Start(false);
  std::string out = env.Take();

  // Folders come first, save before base, then the packs by descending name. Case is ignored in
  // that order: by byte value Zoo would sort below pak000 and come last, yet it leads the packs.
  const char* expected[] = {"s", "b", "Zoo.pk4", "pak001.pk4", "pak000.pk4"};
  int i = 0;
  // A node holds either a folder or a pack, so its dir pointer decides which path to compare.
  for (const searchListNode_t* node = fileSystemLocal.GetSearchList(); node; node = node->next, i++) {
    // Guards the index into the five expected names; a longer list must stop the test before the
    // array is read past its end.
    ASSERT_LT(i, 5);
    std::string what = node->dir ? node->dir->path.c_str() : node->pack->osPath.c_str();
    EXPECT_EQ(what, node->dir ? dir.Path(expected[i]) : Base(expected[i]));
    if (node->pack) {
      char line[512];
      std::snprintf(line, sizeof(line), "Loaded pk4 %s with checksum 0x%x\n", node->pack->osPath.c_str(),
                    node->pack->checksum);
      EXPECT_NE(out.find(line), std::string::npos) << out;
    }
  }
  EXPECT_EQ(i, 5);
  EXPECT_EQ(Read("a.txt"), "base loose");
  // Both packs hold b.txt, and the later name wins; c.txt below is decided the same way between
  // pak001 and Zoo. For d.txt the loose save file beats the entry D.txt in Zoo.
  EXPECT_EQ(Read("b.txt"), "pak001");
  EXPECT_EQ(Read("c.txt"), "zoo");
  EXPECT_EQ(Read("d.txt"), "save loose");
  EXPECT_NE(out.find("file system initialized.\n"), std::string::npos);
}

TEST_F(FileSystemTest, LookupsIgnoreCaseAndSlashKindAndRefuseUnsafePaths) {
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"Maps\\Area.MAP", "area"}, {"x/y.txt", "y"}}));
  dir.Write("s/secret.txt", "outside the game folder");
  Start();
  pakFile_t* pack = nullptr;
  kyFile* f = fileSystemLocal.OpenFileRead("MAPS/area.map", SEARCH_PACKS, &pack);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadToEnd(f), "area");
  // For a file in a pack the full path is the pack's path plus the name as it was asked for, not
  // the spelling stored in the entry.
  EXPECT_EQ(f->GetFullPath(), Base("pak000.pk4") + "/MAPS/area.map");
  fileSystemLocal.CloseFile(f);
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(pack->referenced);
  // One leading slash is accepted for reading, and a backslash counts as a separator.
  EXPECT_EQ(Read("/x\\Y.TXT"), "y");
  env.Take();
  // Several of these would reach the existing entry x/y.txt if dots or doubled slashes were
  // resolved. They are refused as written instead, and so are an empty name and a lone slash.
  for (const char* bad : {"../secret.txt", "x/../x/y.txt", "x//y.txt", "./x/y.txt", "x::y", "", "/"}) {
    EXPECT_EQ(fileSystemLocal.OpenFileReadDefault(bad), nullptr) << bad;
  }
  EXPECT_EQ(env.Take(), "") << "unsafe paths are refused without a message";
  EXPECT_TRUE(fileSystemLocal.FileIsInPAK("maps/area.map"));
}

TEST_F(FileSystemTest, ReadFileLengthsBuffersAndReferences) {
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"ten.txt", "0123456789"}}));
  dir.Write("s/base/loose.txt", "loose");
  Start();
  // Skips the save and base folder nodes to reach the single pack.
  const pakFile_t* pack = fileSystemLocal.GetSearchList()->next->next->pack;
  ASSERT_NE(pack, nullptr);
  // With a null buffer the call just reports the length, and the false at the end keeps the pack
  // from being marked as referenced. The full read below leaves that argument out and does mark
  // it.
  EXPECT_EQ(fileSystemLocal.ReadFile("ten.txt", nullptr, nullptr, false), 10);
  EXPECT_FALSE(pack->referenced);
  void* buffer = nullptr;
  unsigned int stamp = 0;
  EXPECT_EQ(fileSystemLocal.ReadFile("ten.txt", &buffer, &stamp), 10);
  EXPECT_TRUE(pack->referenced);
  ASSERT_NE(buffer, nullptr);
  // Compares eleven bytes for a file of ten: the buffer carries a zero after the contents, which
  // text parsers can rely on.
  EXPECT_EQ(std::string(static_cast<char*>(buffer), 11), std::string("0123456789\0", 11));
  fileSystemLocal.FreeFile(buffer);
  // The buffer still holds the freed pointer from above, so the null check that follows shows that
  // a failed read resets it.
  EXPECT_EQ(fileSystemLocal.ReadFile("none.txt", &buffer, &stamp), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(stamp, 0xFFFFFFFFu);
  EXPECT_TRUE(fileSystemLocal.FileExists("loose.txt"));
  EXPECT_FALSE(fileSystemLocal.FileIsInPAK("loose.txt"));
  EXPECT_GT(fileSystemLocal.GetTimestamp("loose.txt"), 0);
  EXPECT_EQ(fileSystemLocal.GetTimestamp("none.txt"), -1);
  // Earlier reads have been counted too, so the counter starts again here; ten bytes from the pack
  // and five loose ones then give 15.
  fileSystemLocal.ResetReadCount();
  Read("ten.txt");
  Read("loose.txt");
  EXPECT_EQ(fileSystemLocal.GetReadCount(), 15);
}

// The peak resident size since the last reset, in kB; the reset needs Linux 4.0.
long ResetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      // Skips the six characters of the label; stol passes over the blanks after it and stops
      // before the unit.
      return std::stol(line.substr(6));
    }
  }
  return 0;
}

// A stated size is no promise. Entries a pack cannot hold at the size they state are refused
// when it loads (a 12-byte entry stating 2^31 - 1 bytes once overflowed the allocation and ended
// the program), and a whole-file read of a deflated entry allocates as its bytes inflate, so a lie
// within deflate's ratio costs only the bytes that are really there.
TEST_F(FileSystemTest, WholeFileReadsDoNotTrustStatedSizes) {
  // Noise hardly shrinks, so about 1.2 MB of deflated data will claim 1 GiB. That is a ratio of
  // roughly 895, below deflate's limit of about 1032, so loading cannot rule the entry out and the
  // read itself has to notice.
  std::string noise = TestPackNoise(1200000, 3);
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"autoexec.cfg", "echo SIZE2G\n", false},
                                                 {"lied.cfg", "echo LIED1G\n", false},
                                                 {"inflated.bin", noise, true},
                                                 {"honest.bin", TestPackData(3000000, 4), true}}));
  // The indexes follow the order of the entries above. honest.bin keeps its true size, as the
  // control case.
  ASSERT_TRUE(PatchEntrySize(Base("pak000.pk4"), 0, 24, 0x7fffffff));
  ASSERT_TRUE(PatchEntrySize(Base("pak000.pk4"), 1, 24, 1u << 30));
  ASSERT_TRUE(PatchEntrySize(Base("pak000.pk4"), 2, 24, 1u << 30));
  // Set before Start so that it already holds while the packs load; TearDown puts the saved
  // pointer back.
  EngineWarnings();
  Start();
  std::string loaded = env.Take();
  EXPECT_NE(loaded.find("entry 0 (autoexec.cfg) cannot be read: size too large"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("entry 1 (lied.cfg) cannot be read: stored with a size other than its stated size"),
            std::string::npos);
  void* buffer = nullptr;
  // An entry refused at load behaves like a missing file and gives -1.
  EXPECT_EQ(fileSystemLocal.ReadFile("autoexec.cfg", &buffer), -1);
  EXPECT_EQ(fileSystemLocal.ReadFile("lied.cfg", &buffer), -1);

  long before = ResetPeakResident();
  EXPECT_EQ(fileSystemLocal.ReadFile("inflated.bin", &buffer), -1);
  long peak = ResetPeakResident();
  EXPECT_EQ(buffer, nullptr);
  EXPECT_LT(peak - before, 64 * 1024) << "kB for an entry of 1.2 MB stating 1 GiB";
  std::string read = env.Take();
  EXPECT_NE(read.find("kyFileSystemLocal::ReadFile: 'inflated.bin' read 1200000 of 1073741824 bytes"),
            std::string::npos) << read;
  // the pack stays usable, and an honest deflated entry larger than the first block reads whole
  ASSERT_EQ(fileSystemLocal.ReadFile("honest.bin", &buffer), 3000000);
  // The extra byte compared is the zero placed after the contents.
  EXPECT_EQ(std::string(static_cast<char*>(buffer), 3000001), TestPackData(3000000, 4) + '\0');
  fileSystemLocal.FreeFile(buffer);
}

TEST_F(FileSystemTest, TheMarkerFromAFolderDoesNotLookImpureButALooseTextureDoes) {
  dir.Write("b/base/textures/wall.tga", "tga");
  dir.Write("b/base/autoexec.cfg", "cfg");
  Start();
  // Start has already loaded fs.chk from a loose folder by now, and that must not count. Neither
  // does the loose autoexec.cfg below, while the texture does.
  EXPECT_FALSE(fileSystemLocal.LoadedFromDirectory());
  Read("autoexec.cfg");
  EXPECT_FALSE(fileSystemLocal.LoadedFromDirectory());
  Read("textures/wall.tga");
  EXPECT_TRUE(fileSystemLocal.LoadedFromDirectory());
}

TEST_F(FileSystemTest, CaseOfFileNamesIsFixedOnDisk) {
  dir.Write("b/base/textures/Wall.TGA", "wall");
  Start();
  kyFile* f = fileSystemLocal.OpenFileReadDefault("textures/wall.tga");
  ASSERT_NE(f, nullptr);
  // Unlike a file in a pack, a loose file reports the spelling found on disk.
  EXPECT_EQ(f->GetFullPath(), Base("textures/Wall.TGA"));
  fileSystemLocal.CloseFile(f);
  // With the setting off the name is tried as given, and on a case-sensitive disk wall.tga does
  // not match Wall.TGA.
  fs_caseSensitiveOS.SetBool(false);
  EXPECT_EQ(fileSystemLocal.OpenFileReadDefault("textures/wall.tga"), nullptr);
}

using FileSystemDeathTest = FileSystemTest;

// Runs a start-up that must end the program, with everything printed on standard error.
void StartAndDie() {
  // A death test matches its pattern against the child's standard error, so capturing is ended and
  // standard output is sent there too. If the start-up survives, exit code 0 makes the expected
  // code 1 fail.
  commonLocal.EndRedirect();
  dup2(2, 1);
  fileSystemLocal.Init(false);
  std::exit(0);
}

TEST_F(FileSystemDeathTest, MissingMarkerIsFatalAfterThePaths) {
  // This style runs the test again from its beginning in a fresh process, so the child repeats the
  // set-up instead of continuing from a forked copy of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Start is bypassed because it would create fs.chk. The pattern fixes an order as well: the five
  // paths are printed before the error.
  EXPECT_EXIT(StartAndDie(), ::testing::ExitedWithCode(1),
              "fs_basepath = .*fs_savepath = .*fs_userpath = .*fs_cdpath = .*fs_devpath = .*Couldn't load fs.chk");
}

TEST_F(FileSystemDeathTest, ATruncatedPackInTheBasePathIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The marker has to be there, or the start could die for want of it and not because of the pack.
  dir.Write("b/base/fs.chk", "");
  // The bytes begin like a zip entry, but the directory that a zip archive has at its end is
  // absent.
  dir.Write("b/base/pak000.pk4", "PK\x03\x04 truncated");
  EXPECT_EXIT(StartAndDie(), ::testing::ExitedWithCode(1), "Corrupted pak file: .*pak000.pk4 - cannot continue");
}

TEST_F(FileSystemTest, ATruncatedPackInTheSavePathIsSkipped) {
  // The same broken bytes that are fatal in the base folder cost just a message here, and the next
  // pack in the folder still loads.
  dir.Write("s/base/pak000.pk4", "PK\x03\x04 truncated");
  ASSERT_TRUE(WriteTestPack(Save("pak001.pk4"), {{"ok.txt", "ok"}}));
  Start();
  EXPECT_NE(env.Take().find("Skipping corrupted pak file: " + Save("pak000.pk4")), std::string::npos);
  EXPECT_EQ(Read("ok.txt"), "ok");
}

TEST_F(FileSystemTest, RestartsRegisterTheCommandsOnce) {
  Start();
  fileSystemLocal.Restart();
  fileSystemLocal.Restart();
  env.Take();
  env.Run("path");
  std::string out = env.Take();
  // Compares from the very start of the output. The game DLL line follows directly after the two
  // folders, so restarting twice has not added them to the search path again.
  EXPECT_EQ(out.rfind("Current search path:\n" + save + "/base\n" + base + "/base\ngame DLL: 0x0 in pak: 0x0\nAddon pk4s:\n", 0), 0u) << out;
}

TEST_F(FileSystemTest, WritesStayBelowTheirFolderAndReplaceWhole) {
  Start();
  EXPECT_EQ(fileSystemLocal.WriteFile("cfg/a.cfg", "hello", 5), 5);
  EXPECT_EQ(FileText(Save("cfg/a.cfg")), "hello");
  // Without a fourth argument the write goes to the save folder; naming fs_basepath sends it to
  // the base folder and leaves the save copy as it was.
  EXPECT_EQ(fileSystemLocal.WriteFile("cfg/a.cfg", "bye", 3, "fs_basepath"), 3);
  EXPECT_EQ(FileText(Base("cfg/a.cfg")), "bye");
  EXPECT_EQ(FileText(Save("cfg/a.cfg")), "hello");
  EXPECT_FALSE(Exists(Save("cfg/a.cfg.tmp")));
  // Writing is stricter than reading: a leading slash is refused here, although a read accepts it.
  for (const char* bad : {"../escape.txt", "/abs.txt", "a//b.txt", "c:/x.txt", "a/../../x", ""}) {
    EXPECT_EQ(fileSystemLocal.OpenFileWrite(bad), nullptr) << bad;
    EXPECT_EQ(fileSystemLocal.WriteFile(bad, "x", 1), -1) << bad;
    EXPECT_EQ(fileSystemLocal.OpenFileAppend(bad), nullptr) << bad;
  }
  EXPECT_FALSE(Exists(dir.Path("s/escape.txt")));
  EXPECT_EQ(fileSystemLocal.AddPackFile("../b/base/pak.pk4"), 0);

  kyFile* f = fileSystemLocal.OpenFileAppend("cfg/a.cfg", false, "fs_savepath");
  ASSERT_NE(f, nullptr);
  // Appending starts from the five bytes of hello, and the text "more 7" adds six, which gives 11.
  EXPECT_EQ(f->Length(), 5);
  f->Printf("%s %d", "more", 7);
  EXPECT_EQ(f->Length(), 11);
  // Closing comes before the look at the disk, so no text can still be waiting in a buffer.
  fileSystemLocal.CloseFile(f);
  EXPECT_EQ(FileText(Save("cfg/a.cfg")), "hellomore 7");

  // a folder where the target should be: the write fails and leaves no temporary behind
  dir.MakeDir("s/base/taken.cfg");
  EXPECT_EQ(fileSystemLocal.WriteFile("taken.cfg", "x", 1), -1);
  EXPECT_FALSE(Exists(Save("taken.cfg.tmp")));

  kyFile* t = fileSystemLocal.MakeTemporaryFile();
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->GetName(), "<tempfile>");
  t->WriteInt(42);
  // Writing left the position after the integer, so reading it back needs a return to the start.
  t->Rewind();
  int v = 0;
  t->ReadInt(v);
  EXPECT_EQ(v, 42);
  fileSystemLocal.CloseFile(t);
}

TEST_F(FileSystemTest, EveryKindRoundTripsThroughARealFile) {
  Start();
  kyFile* out = fileSystemLocal.OpenFileWrite("kinds.bin");
  ASSERT_NE(out, nullptr);
  WriteEveryKind(*out);
  // The writer must be closed before the same name is opened for reading, so that the whole
  // sequence is on disk.
  fileSystemLocal.CloseFile(out);
  kyFile* in = fileSystemLocal.OpenFileReadDefault("kinds.bin");
  ASSERT_NE(in, nullptr);
  ReadEveryKind(*in);
  int past;
  // ReadEveryKind has consumed the sequence, so less than a whole integer is left. Reading one
  // more throws instead of returning a partial value.
  EXPECT_THROW(in->ReadInt(past), kyException);
  fileSystemLocal.CloseFile(in);
}

TEST_F(FileSystemTest, RemovalStaysInsideTheSaveAndUserPathsByRealPath) {
  Start();
  dir.Write("outside/victim.txt", "keep");
  dir.Write("s/base/own.txt", "go");
  // The link lies inside the save folder but points out of it, so a check on the text of the path
  // alone would let the removal through.
  ASSERT_EQ(symlink(dir.Path("outside").c_str(), Save("link").c_str()), 0);
  fileSystemLocal.RemoveFile("link/victim.txt");
  EXPECT_TRUE(Exists(dir.Path("outside/victim.txt"))) << "a link inside the save path does not lead a removal out";
  fileSystemLocal.RemoveFile("own.txt");
  EXPECT_FALSE(Exists(Save("own.txt")));

  dir.Write("s/base/tree/sub/a.txt", "a");
  // Now the link sits deep in a tree that is removed as a whole. The recursion must delete the
  // link itself and leave the folder it points to untouched.
  ASSERT_EQ(symlink(dir.Path("outside").c_str(), Save("tree/sub/link").c_str()), 0);
  fileSystemLocal.RemoveOSPath(Save("tree").c_str());
  EXPECT_FALSE(Exists(Save("tree")));
  EXPECT_TRUE(Exists(dir.Path("outside/victim.txt"))) << "a link to a folder is removed, not entered";

  dir.Write("b/base/keep.txt", "k");
  // The base folder is neither the save nor the user path, so the request leaves the file in
  // place. RemoveDir below reports its refusal through its result.
  fileSystemLocal.RemoveOSPath(Base("keep.txt").c_str());
  EXPECT_FALSE(fileSystemLocal.RemoveDir(Base("").c_str(), true, true));
  dir.Write("s2/base/x.txt", "x");  // shares the save path's name as a prefix only
  fileSystemLocal.RemoveOSPath(dir.Path("s2/base/x.txt").c_str());
  EXPECT_TRUE(Exists(Base("keep.txt")));
  EXPECT_TRUE(Exists(dir.Path("s2/base/x.txt")));
}

TEST_F(FileSystemTest, OSPaths) {
  // Off for the first table, so that it tests joining alone: doubled separators collapse,
  // backslashes turn into slashes, and an empty game folder adds no separator of its own.
  fs_caseSensitiveOS.SetBool(false);
  Start();
  struct PathCase {
    const char* base;
    const char* game;
    const char* relative;
    const char* path;
  } paths[] = {
      {"/home/u/.zektcl", "base", "zektconfig.cfg", "/home/u/.zektcl/base/zektconfig.cfg"},
      {"/home/u/.zektcl/", "", "zekt.pid", "/home/u/.zektcl/zekt.pid"},
      {"/home/u/.zektcl//", "", "openurl.sh", "/home/u/.zektcl/openurl.sh"},
      {"C:\\game\\", "base", "maps\\m.map", "C:/game/base/maps/m.map"},
      {"/g/", "base", "maps\\a.map", "/g/base/maps/a.map"},
      {"/g", "base", "", "/g/base/"},  // an empty relative path keeps the folder's separator
  };
  for (const PathCase& c : paths) {
    EXPECT_STREQ(fileSystemLocal.BuildOSPath(c.base, c.game, c.relative).c_str(), c.path) << c.base << " " << c.game;
  }
  fs_caseSensitiveOS.SetBool(true);
  env.Take();
  // With the setting on, folder names are lowered but the file name keeps its case: Maps/Sub/A.map
  // becomes maps/sub/A.map. The warning names just the folder part.
  EXPECT_STREQ(fileSystemLocal.BuildOSPath("/g", "base", "Maps/Sub/A.map").c_str(), "/g/base/maps/sub/A.map");
  EXPECT_NE(env.Take().find("Non-portable: path contains uppercase characters: base/Maps/Sub\n"), std::string::npos);

  // The result is what follows the game folder, which must match as a whole path component: in
  // /g/database/base/x the cut comes after the second name, not inside database. A pack name right
  // after the folder is dropped too, whatever its case, and a path without a game folder gives an
  // empty string.
  struct Case {
    const char* path;
    const char* relative;
  } cases[] = {
      {"/home/u/game/base/scripts/a.txt", "scripts/a.txt"},
      {"/g/base/pak000.pk4/materials/x.mtr", "materials/x.mtr"},
      {"/g/base/PAK.PK4/a", "a"},
      {"/g/database/base/x", "x"},
      {"/no/game/folder", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(fileSystemLocal.OSPathToRelativePath(c.path).c_str(), c.relative) << c.path;
  }

  // Creates the folders leading to the last component but not that component, which is taken as a
  // file name.
  fileSystemLocal.CreateOSPath(dir.Path("made/one/file.txt").c_str());
  EXPECT_TRUE(Exists(dir.Path("made/one")));
  EXPECT_FALSE(Exists(dir.Path("made/one/file.txt")));
  // A path with two dots is refused before anything is made, so even its first folder must be
  // absent.
  fileSystemLocal.CreateOSPath(dir.Path("not/../made/x").c_str());
  EXPECT_FALSE(Exists(dir.Path("not")));
}

TEST_F(FileSystemTest, ListingsMergeFoldersAndPacksOnce) {
  dir.Write("s/base/scripts/a.script", "");
  dir.Write("s/base/scripts/Notes.txt", "");
  dir.Write("b/base/scripts/a.script", "");
  dir.Write("b/base/scripts/deep/d.script", "");
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"scripts/", ""}, {"scripts/b.script", "b"}, {"scripts/A.SCRIPT", "a"},
                                                 {"scripts/sub/", ""}, {"scripts/sub/c.script", "c"},
                                                 {"scripts/only/e.script", "e"}, {"scripts/z.cfg", "z"}}));
  Start();
  // a.script exists in the save folder, in the base folder and, in capitals, in the pack, yet it
  // is listed once, spelled as the folders have it.
  EXPECT_EQ(Names(fileSystemLocal.ListFiles("scripts", ".script")),
            (std::vector<std::string>{"a.script", "b.script"}));
  // A bar separates alternative extensions; the two flags ask for sorted names and for names with
  // their folder in front.
  EXPECT_EQ(Names(fileSystemLocal.ListFiles("scripts", ".script|.cfg", true, true)),
            (std::vector<std::string>{"scripts/a.script", "scripts/b.script", "scripts/z.cfg"}));
  // an empty extension takes every file; a pack's folder entries are folders, as on disk
  EXPECT_EQ(Names(fileSystemLocal.ListFiles("scripts", "", true)),
            (std::vector<std::string>{"a.script", "b.script", "Notes.txt", "z.cfg"}));
  EXPECT_EQ(Names(fileSystemLocal.ListFiles("scripts", "/", true)), (std::vector<std::string>{"deep", "only", "sub"}))
      << "a pack folder known only from entries below it is listed too";
  // In a tree listing the subfolders come before the folder's own files, so scripts/a.script
  // follows the entries from deep, only and sub even with sorting on.
  EXPECT_EQ(Names(fileSystemLocal.ListFilesTree("scripts", ".script", true)),
            (std::vector<std::string>{"scripts/deep/d.script", "scripts/only/e.script", "scripts/sub/c.script",
                                      "scripts/a.script", "scripts/b.script"}));
  // A folder name that climbs out of the game folder yields no names.
  EXPECT_TRUE(Names(fileSystemLocal.ListFiles("../s", "")).empty());

  // the folder cache serves the second listing until it is cleared
  dir.Write("s/base/scripts/new.script", "");
  EXPECT_EQ(Names(fileSystemLocal.ListFiles("scripts", ".script")).size(), 2u);
  fileSystemLocal.ClearDirCache();
  EXPECT_EQ(Names(fileSystemLocal.ListFiles("scripts", ".script")).size(), 3u);
  env.Run("dir scripts .cfg");
  EXPECT_NE(env.Take().find("Listing of scripts/*.cfg\n---------------\nz.cfg\n1 files\n"), std::string::npos);
}

// The zip command with -D (as the base-pack script runs it) writes no folder entries: the pack
// still lists its folders, and lists exactly what the same pack with folder entries lists.
TEST_F(FileSystemTest, PacksWithAndWithoutFolderEntriesListTheSame) {
  dir.Write("src/materials/top.mtr", "m");
  dir.Write("src/materials/sub/x.mtr", "x");
  dir.Write("src/materials/sub/deeper/y.mtr", "y");
  dir.Write("src/materials/other/z.txt", "z");
  dir.Write("src/readme.txt", "r");
  // The order of this table matters: the checks at the end address the results by position, from 0
  // for the root folders to 6 for the whole tree.
  struct Listing {
    const char* folder;
    const char* extensions;
    bool tree;
  } const listings[] = {
      {"", "/", false},         {"materials", "/", false},  {"materials/sub", "/", false},
      {"materials", "", false}, {"materials", ".mtr|/", false}, {"materials", ".mtr", true},
      {"", "", true},
  };
  std::vector<std::vector<std::string>> seen[2];
  for (int withFolders = 0; withFolders < 2; withFolders++) {
    std::string pack = Base("pak000.pk4");
    // zip updates an archive that already exists, so a pack left from the first round could carry
    // its entries into the second.
    std::remove(pack.c_str());
    std::string zip = std::string("zip -q -X -r ") + (withFolders ? "" : "-D ") + "'" + pack + "' materials readme.txt";
    ASSERT_EQ(std::system(("cd '" + dir.Path("src") + "' && " + zip).c_str()), 0);
    Start();
    // Confirms that the two packs really differ in folder entries; otherwise equal listings would
    // prove nothing.
    EXPECT_EQ(fileSystemLocal.GetSearchList()->next->next->pack->Find("materials/") != nullptr, withFolders == 1);
    for (const Listing& l : listings) {
      seen[withFolders].push_back(l.tree ? Names(fileSystemLocal.ListFilesTree(l.folder, l.extensions, true))
                                         : Names(fileSystemLocal.ListFiles(l.folder, l.extensions, true)));
    }
    // The next round has to load the rewritten pack, so the file system is shut down before the
    // file is replaced.
    fileSystemLocal.Shutdown(false);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0][0], (std::vector<std::string>{"materials"}));
  EXPECT_EQ(seen[0][1], (std::vector<std::string>{"other", "sub"}));
  EXPECT_EQ(seen[0][2], (std::vector<std::string>{"deeper"}));
  EXPECT_EQ(seen[0][3], (std::vector<std::string>{"top.mtr"}));
  // A slash among the extensions adds folders to the files found, and sorting mixes the two.
  EXPECT_EQ(seen[0][4], (std::vector<std::string>{"other", "sub", "top.mtr"}));
  EXPECT_EQ(seen[0][5], (std::vector<std::string>{"materials/sub/deeper/y.mtr", "materials/sub/x.mtr", "materials/top.mtr"}));
  // names at the root carry no leading separator; the folder's own loose files come after the tree
  EXPECT_EQ(seen[0][6], (std::vector<std::string>{"materials/other/z.txt", "materials/sub/deeper/y.mtr",
                                                  "materials/sub/x.mtr", "materials/top.mtr", "fs.chk",
                                                  "pak000.pk4", "readme.txt"}));
}

// A pack of many names lists them in entry order without repeats, past the point where the listing's
// name index grows, and a tree listing visits each subfolder of the pack once, in order.
TEST_F(FileSystemTest, LargePackListingsKeepEntryOrderAndListEachNameOnce) {
  constexpr int FILES = 9000;
  std::vector<kyTestPackEntry> entries;
  std::vector<std::string> files, folders, tree;
  for (int i = 0; i < FILES; i++) {
    // Gives 300 subfolders, one per 30 files, strewn between the file entries. They have no folder
    // entry, so the listing must derive them from the g.decl below them.
    if (i % 30 == 0) {
      const std::string sub = "sub" + std::to_string(i);
      entries.push_back({"list/" + sub + "/g.decl", "", false});
      folders.push_back(sub);
      tree.push_back("list/" + sub + "/g.decl");
    }
    entries.push_back({"list/f" + std::to_string(i) + ".decl", "", false});
    files.push_back("f" + std::to_string(i) + ".decl");
  }
  entries.push_back({"LIST/F7.DECL", "", false});  // the same name again
  // Added after the loop because a tree listing gives the subfolders' entries first and the
  // folder's own files last.
  for (const std::string& f : files) {
    tree.push_back("list/" + f);
  }
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), entries));
  Start();
  // Sorting is off, so f2 precedes f10 as in the pack, while sorting by characters would swap
  // them. The folder is asked for in another case, and the repeated F7.DECL must not add a name.
  EXPECT_EQ(Names(fileSystemLocal.ListFiles("List", ".decl", false)), files);
  EXPECT_EQ(Names(fileSystemLocal.ListFiles("list", "/", false)), folders);
  EXPECT_EQ(Names(fileSystemLocal.ListFilesTree("list", ".decl", false)), tree);
}

TEST_F(FileSystemTest, ModsAndToolModules) {
  dir.MakeDir("s/zmod");
  dir.MakeDir("b/amod");
  ASSERT_TRUE(WriteTestPack(dir.Path("s/zmod/pak000.pk4"), {{"a", "a"}}));
  dir.Write("s/zmod/description.txt", "Zed Mod\nsecond line\n");
  ASSERT_TRUE(WriteTestPack(dir.Path("b/amod/pak000.pk4"), {{"a", "a"}}));
  dir.Write("b/loose/readme.txt", "no pack, no mod");
  dir.Write("b/base/tools/editors/world.dll", "");
  Start();
  modList_t* mods = fileSystemLocal.ListMods();
  // The three are the base game, which is listed first under an empty name, then amod and zmod in
  // name order although they come from different roots. The folder named loose holds no pack and
  // is left out.
  ASSERT_EQ(mods->GetNumMods(), 3);
  EXPECT_STREQ(mods->GetMod(0), "");
  EXPECT_STREQ(mods->GetDescription(0), "ZEKT");
  EXPECT_STREQ(mods->GetMod(1), "amod");
  // amod has no description file, so its folder name stands in.
  EXPECT_STREQ(mods->GetDescription(1), "amod");
  EXPECT_STREQ(mods->GetMod(2), "zmod");
  // The description is the first line of description.txt, with its line break kept.
  EXPECT_STREQ(mods->GetDescription(2), "Zed Mod\n");
  fileSystemLocal.FreeModList(mods);
  std::vector<std::string> tools = Names(fileSystemLocal.ListToolModules());
  EXPECT_NE(std::find(tools.begin(), tools.end(), "tools/editors/world.dll"), tools.end());
}

TEST_F(FileSystemTest, AddonPacksWaitOnTheAddonListUnlessEveryAddonIsSearched) {
  // The addon.conf entry is what sets this pack apart from pak000.pk4 and puts it on the addon
  // list.
  ASSERT_TRUE(WriteTestPack(Base("addon1.pk4"), {{"addon.conf", "addon { }"}, {"maps/extra.map", "extra"}}));
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"maps/main.map", "main"}}));
  Start(false);
  EXPECT_NE(env.Take().find("Addon pk4 " + Base("addon1.pk4") + " with checksum 0x"), std::string::npos);
  ASSERT_NE(fileSystemLocal.GetAddonList(), nullptr);
  EXPECT_EQ(Read("maps/extra.map"), "<none>") << "the addon list is searched only when asked";
  // The false at the end lifts the restriction that the plain call in Read keeps, and the addon
  // list is searched as well.
  kyFile* f = fileSystemLocal.OpenFileReadDefault("maps/extra.map", false, nullptr, false);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadToEnd(f), "extra");
  fileSystemLocal.CloseFile(f);
  // Packs are sorted into the search path or the addon list while starting, so the changed setting
  // needs a shutdown and a new start.
  fileSystemLocal.Shutdown(false);

  fs_searchAddons.SetBool(true);
  Start();
  EXPECT_EQ(fileSystemLocal.GetAddonList(), nullptr);
  EXPECT_EQ(Read("maps/extra.map"), "extra");
}

TEST_F(FileSystemTest, AppendedPacksComeLastAndChecksumsFindTheirPack) {
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"shared.txt", "base"}}));
  Start();
  ASSERT_TRUE(WriteTestPack(Save("download.pk4"), {{"shared.txt", "downloaded"}, {"new.txt", "new"}}));
  // The path is relative to the save path and so includes the game folder. The result is the
  // pack's checksum, or 0 when it could not be added.
  int checksum = fileSystemLocal.AddPackFile("base/download.pk4");
  ASSERT_NE(checksum, 0);
  EXPECT_NE(env.Take().find("Appended pk4 " + Save("download.pk4")), std::string::npos);
  // pak000.pk4 still wins for the shared name because the new pack goes to the end of the list,
  // whatever its name.
  EXPECT_EQ(Read("shared.txt"), "base");
  EXPECT_EQ(Read("new.txt"), "new");
  pakFile_t* pack = fileSystemLocal.FindPackByChecksum(static_cast<unsigned>(checksum));
  ASSERT_NE(pack, nullptr);
  EXPECT_TRUE(pack->newlyDownloaded);
  EXPECT_EQ(fileSystemLocal.AddPackFile("base/none.pk4"), 0);
  EXPECT_NE(env.Take().find("AddPackFile base/none.pk4 failed"), std::string::npos);

  // MD5 of "downloaded" is 56f18825a76309ae6391073aeb14f1b3; folded, the XOR of its four words
  kyFile_Memory data("d", "downloaded", 10);
  unsigned char digest[16];
  // The words are taken with their low byte first: 0x2588f156 ^ 0xae0963a7 ^ 0x3a079163 ^
  // 0xb3f114eb = 0x02771779.
  unsigned int md5 = fileSystemLocal.GetFileChecksum(&data, digest);
  EXPECT_EQ(digest[0], 0x56);
  EXPECT_EQ(digest[15], 0xb3);
  EXPECT_EQ(md5, 0x2771779u);
  // pak000.pk4 comes earlier and has a shared.txt too, but its contents differ. The search
  // therefore has to go by the file's checksum and not stop at the first matching name; one
  // flipped bit finds nothing.
  EXPECT_EQ(fileSystemLocal.FindPackByFileChecksum("shared.txt", md5, true), pack);
  EXPECT_EQ(fileSystemLocal.FindPackByFileChecksum("shared.txt", md5 ^ 1, true), nullptr);
}

TEST_F(FileSystemTest, TouchedPacksShowAsReferencedInThePath) {
  env.Use(developer);
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"a.txt", "a"}}));
  Start();
  // Room enough for 0x, eight hex digits and the terminator.
  char checksum[16];
  std::snprintf(checksum, sizeof(checksum), "0x%x", fileSystemLocal.GetSearchList()->next->next->pack->checksum);
  env.Take();
  env.Run("path");
  // The checksum and the reference state are shown when developer is on; before that the line has
  // just the file count.
  EXPECT_NE(env.Take().find(Base("pak000.pk4") + " (1 files)\n"), std::string::npos);
  developer.SetBool(true);
  env.Run("path");
  EXPECT_NE(env.Take().find(Base("pak000.pk4") + " (1 files - " + checksum + " not referenced)\n"), std::string::npos);
  // Touching opens the file, and that marks its pack as referenced.
  env.Run("touchFile a.txt");
  env.Run("path");
  EXPECT_NE(env.Take().find(Base("pak000.pk4") + " (1 files - " + checksum + " referenced)\n"), std::string::npos);
  env.Run("touchFile");
  EXPECT_EQ(env.Take(), "Usage: touchFile <file>\n");
  // the list is tokenised as script text: names with periods are written as quoted strings
  dir.Write("s/base/list.txt", "\"a.txt\"\n\"missing.txt\"\n");
  env.Run("touchFileList list.txt");
  // Names are echoed in list order, and a missing file neither stops the run nor adds a message.
  EXPECT_EQ(env.Take(), "a.txt\nmissing.txt\n");
}

TEST_F(FileSystemDeathTest, AnUnknownOpenModeIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Start();
  // Start has to succeed here, so the child's output is redirected just before the call that must
  // fail. Mode 3 is not among the known modes, and reaching exit code 0 would fail the test.
  EXPECT_EXIT(
      {
        commonLocal.EndRedirect();
        dup2(2, 1);
        fileSystemLocal.OpenFileByMode("x.txt", 3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "kyFileSystemLocal::OpenFileByMode: bad mode");
}

TEST_F(FileSystemTest, CopyFilesBringsFilesFromTheCDPathIntoTheSavePath) {
  dir.Write("cd/base/maps/a.map", "from cd");
  // Both settings are made before Start so that the new folder is part of the search path when it
  // is built.
  fs_cdpath.SetString(dir.Path("cd").c_str());
  fs_copyfiles.SetInteger(1);
  Start();
  EXPECT_EQ(Read("maps/a.map"), "from cd");
  // Opening the file for reading is what triggers the copy; the test makes no write of its own to
  // the save folder.
  EXPECT_EQ(FileText(Save("maps/a.map")), "from cd");
  EXPECT_NE(env.Take().find("copy " + dir.Path("cd/base/maps/a.map") + " to " + Save("maps/a.map")), std::string::npos);
}

}  // namespace

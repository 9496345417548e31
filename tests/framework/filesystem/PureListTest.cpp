// Pure lists: the classification of packs, the list a server sends, a client's replies to a
// server's list, the restart in the server's order, and the game-code packs and game module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/filesystem/Pack.h"
#include "tests/framework/filesystem/FileSystemFixture.h"

extern kyCVar fs_debug;
extern kyCVar net_serverAllowServerMod;

namespace {

std::vector<unsigned int> ListOf(const int* checksums) {
  std::vector<unsigned int> out;
  for (int i = 0; checksums[i]; i++) {
    out.push_back(static_cast<unsigned int>(checksums[i]));
  }
  return out;
}

// Runs a queued "disconnect" through a recording command.
struct DisconnectRecorder {
  static int& count() {
    static int n = 0;
    return n;
  }
  DisconnectRecorder() {
    count() = 0;
    cmdSystem->AddCommand("disconnect", [](const kyCmdArgs&) { count()++; }, 0, "test");
  }
  int Run() {
    cmdSystem->ExecuteCommandBuffer();
    return count();
  }
};

// Base packs pak000, pak001 (always pure), zmaps (pure once read), zlang (exempt) and the
// game-code pack zcode (binary.conf for OS 0 and 2, holding the module).
class PureListTest : public FileSystemTest {
protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    env.Use(fs_debug);
    ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"a.txt", "a"}}));
    ASSERT_TRUE(WriteTestPack(Base("PAK001.pk4"), {{"b.txt", "b"}}));
    ASSERT_TRUE(WriteTestPack(Base("zmaps.pk4"), {{"maps/m.world", "m"}}));
    ASSERT_TRUE(WriteTestPack(Base("zlang.pk4"), {{"localization/", ""},
                                                  {"localization/english.lang", "l"},
                                                  {"Localization/speech.OGG", "o"},
                                                  {"generated/ogg/localization/x.ogg", "g"}}));
    ASSERT_TRUE(WriteTestPack(Base("zcode.pk4"), {{"binary.conf", "0 2 7 words"}, {"fakex86.so", "MODULE"}}));
    for (const char* p : {"pak000.pk4", "PAK001.pk4", "zmaps.pk4", "zlang.pk4", "zcode.pk4"}) {
      sums.push_back(PackChecksumOf(Base(p)));
    }
    Start();
  }
  pakFile_t* Pack(const char* name) {
    for (const searchListNode_t* node = fileSystemLocal.GetSearchList(); node; node = node->next) {
      if (node->pack && kyStr::Compare(kyStr::GetFileNamePart(node->pack->osPath.c_str()), name) == 0) {
        return node->pack;
      }
    }
    return nullptr;
  }
  std::vector<unsigned int> Local() {
    int list[MAX_PURE_PAKS];
    fileSystemLocal.GetPureServerChecksums(list, -1, nullptr);
    return ListOf(list);
  }
  int Reply(std::vector<unsigned int> server, unsigned int gameCode, std::vector<unsigned int>* missing = nullptr,
            int* missingCode = nullptr) {
    int list[MAX_PURE_PAKS] = {};
    for (size_t i = 0; i < server.size(); i++) {
      list[i] = static_cast<int>(server[i]);
    }
    int missed[MAX_PURE_PAKS];
    int missedCode = -1;
    int reply = fileSystemLocal.SetPureServerChecksums(list, static_cast<int>(gameCode), missed, &missedCode, "srv");
    if (missing) {
      *missing = ListOf(missed);
    }
    if (missingCode) {
      *missingCode = missedCode;
    }
    return reply;
  }
  // the module "fake" (the sample game's module lies beside the test program) from the game-code
  // pack, which sets the game code in use
  void LoadGameCode() {
    char path[256];
    fileSystemLocal.FindDLL("fake", path, true, false);
    ASSERT_EQ(std::string(path), Save("fakex86.so"));
  }
  enum { PAK000, PAK001, ZMAPS, ZLANG, ZCODE };
  std::vector<unsigned int> sums;
};

TEST_F(PureListTest, PacksAreClassifiedByNameAndContent) {
  EXPECT_EQ(fileSystemLocal.GetPackStatus(Pack("pak000.pk4")), PURE_MANDATORY);
  EXPECT_EQ(fileSystemLocal.GetPackStatus(Pack("PAK001.pk4")), PURE_MANDATORY);
  EXPECT_EQ(fileSystemLocal.GetPackStatus(Pack("zmaps.pk4")), PURE_IF_REFERENCED);
  EXPECT_EQ(fileSystemLocal.GetPackStatus(Pack("zlang.pk4")), PURE_EXEMPT);

  // the search order is the later name first; the unread and the exempt packs stay off
  fileSystemLocal.UpdatePureServerChecksums();
  EXPECT_EQ(Local(), (std::vector<unsigned int>{sums[PAK001], sums[PAK000]}));
  EXPECT_EQ(Read("maps/m.world"), "<none>");  // the list is in force here too
  fileSystemLocal.ClearPureChecksums();
  EXPECT_EQ(Read("maps/m.world"), "m");
  fileSystemLocal.UpdatePureServerChecksums();
  EXPECT_EQ(Local(), (std::vector<unsigned int>{sums[ZMAPS], sums[PAK001], sums[PAK000]}));

  fileSystemLocal.ClearPureChecksums();
  EXPECT_EQ(Local(), std::vector<unsigned int>{});
}

TEST_F(PureListTest, ServerListsAreAnsweredByWhatTheClientHas) {
  LoadGameCode();
  unsigned int code = sums[ZCODE];
  std::vector<unsigned int> local = {sums[PAK001], sums[PAK000]};
  std::vector<unsigned int> missing;
  int missingCode = -1;

  // "fs.chk" lies loose in the base folder: that alone is no file loaded from a folder
  EXPECT_EQ(Reply(local, code), PURE_REPLY_OK);
  EXPECT_EQ(Local(), local);
  EXPECT_EQ(Read("maps/m.world"), "<none>");  // not on the list: its files are hidden
  EXPECT_EQ(Read("localization/english.lang"), "l");  // exempt

  fileSystemLocal.ClearPureChecksums();
  EXPECT_EQ(Reply({0xbad1u, sums[PAK001], 0xbad2u, sums[PAK000]}, code, &missing), PURE_REPLY_MISSING);
  EXPECT_EQ(missing, (std::vector<unsigned int>{0xbad1u, 0xbad2u}));

  // a pack the client has before the first match is prepended; out of order later needs a restart
  fileSystemLocal.ClearPureChecksums();
  EXPECT_EQ(Reply({sums[ZMAPS], sums[PAK001], sums[PAK000]}, code), PURE_REPLY_OK);
  EXPECT_EQ(Local(), (std::vector<unsigned int>{sums[ZMAPS], sums[PAK001], sums[PAK000]}));
  fileSystemLocal.ClearPureChecksums();
  EXPECT_EQ(Reply({sums[PAK001], sums[ZMAPS], sums[PAK000]}, code), PURE_REPLY_RESTART);
  fileSystemLocal.ClearPureChecksums();
  EXPECT_EQ(Reply({sums[PAK001]}, code), PURE_REPLY_RESTART);  // the local list is longer

  fileSystemLocal.ClearPureChecksums();
  EXPECT_EQ(Reply(local, 0), PURE_REPLY_NO_GAME_CODE);
  EXPECT_EQ(Reply(local, 0xc0deu, &missing, &missingCode), PURE_REPLY_MISSING);
  EXPECT_EQ(missingCode, 0xc0de);

  // one pack twice is answered as no game code, with a warning
  env.Take();
  EXPECT_EQ(Reply({sums[PAK001], sums[PAK000], sums[PAK001]}, code), PURE_REPLY_NO_GAME_CODE);
  EXPECT_NE(env.Take().find("names pak 0x"), std::string::npos);

  EXPECT_EQ(Reply({}, code), PURE_REPLY_OK);
  EXPECT_EQ(Local(), std::vector<unsigned int>{});

  // a file read from a folder that the pure rule would refuse needs a restart
  dir.Write("b/base/loose.txt", "x");
  EXPECT_EQ(Read("loose.txt"), "x");
  EXPECT_EQ(Reply(local, code), PURE_REPLY_RESTART);
}

TEST_F(PureListTest, AServersGameCodeIsTakenOnlyFromAnInstalledPack) {
  // the same game-code pack in the save path (as a download lands there) is not used
  ASSERT_TRUE(WriteTestPack(Save("zsaved.pk4"), {{"binary.conf", "2"}, {"fakex86.so", "SAVED"}}));
  fileSystemLocal.Restart();
  LoadGameCode();
  unsigned int saved = PackChecksumOf(Save("zsaved.pk4"));
  env.Take();
  EXPECT_EQ(Reply({sums[PAK001], sums[PAK000]}, saved), PURE_REPLY_NO_GAME_CODE);
  EXPECT_NE(env.Take().find("which is not installed under fs_basepath"), std::string::npos);

  // an installed one with the module asks for the restart
  // (the reply looks for the module "game" names)
  ASSERT_TRUE(WriteTestPack(Base("zcode2.pk4"), {{"binary.conf", "2"}, {"gamex86.so", "OTHER"}}));
  fileSystemLocal.Restart();
  LoadGameCode();
  EXPECT_EQ(Reply({sums[PAK001], sums[PAK000]}, PackChecksumOf(Base("zcode2.pk4"))), PURE_REPLY_RESTART);
}

TEST_F(PureListTest, ARestartTakesTheServersOrderOrStartsOverWithoutIt) {
  fileSystemLocal.UpdatePureServerChecksums();
  // against the search order: both are moved to the end in turn
  int order[MAX_PURE_PAKS] = {static_cast<int>(sums[PAK000]), static_cast<int>(sums[PAK001]), 0};
  fileSystemLocal.SetRestartChecksums(order, static_cast<int>(sums[ZCODE]));
  // a loose file read while the restart waits is no fatal error
  fileSystemLocal.ClearPureChecksums();
  dir.Write("b/base/loose.txt", "x");
  EXPECT_EQ(Read("loose.txt"), "x");
  env.Take();
  fileSystemLocal.Restart();
  std::string out = env.Take();
  EXPECT_EQ(Local(), (std::vector<unsigned int>{sums[PAK000], sums[PAK001]}));
  EXPECT_EQ(fileSystemLocal.GameCodePak(), sums[ZCODE]);

  developer.SetBool(false);
  env.Take();
  fileSystemLocal.Path();
  out = env.Take();
  EXPECT_NE(out.find(Base("pak000.pk4") + " (1 files)\n    on the pure list\n"), std::string::npos) << out;
  EXPECT_NE(out.find(Base("zmaps.pk4") + " (1 files)\n    not on the pure list\n"), std::string::npos) << out;

  // a checksum that no pack has any more: not fatal, the search list is rebuilt and the client leaves
  DisconnectRecorder disconnects;
  int gone[MAX_PURE_PAKS] = {static_cast<int>(sums[ZMAPS]), static_cast<int>(sums[PAK000]), 0};
  fileSystemLocal.SetRestartChecksums(gone, 0);
  ASSERT_TRUE(WriteTestPack(Base("zmaps.pk4"), {{"maps/m.world", "changed"}}));
  fileSystemLocal.Restart();
  out = env.Take();
  EXPECT_NE(out.find("Failed to restart with pure mode restrictions for server connect"), std::string::npos) << out;
  EXPECT_EQ(Local(), std::vector<unsigned int>{});
  EXPECT_EQ(Read("maps/m.world"), "changed");
  EXPECT_EQ(disconnects.Run(), 1);
  // and the next restart is an ordinary one
  fileSystemLocal.Restart();
  EXPECT_EQ(env.Take().find("pure mode"), std::string::npos);
}

TEST_F(PureListTest, ARestartListNamingAnAddonBringsItOntoTheSearchList) {
  ASSERT_TRUE(WriteTestPack(Base("zaddon.pk4"), {{"addon.conf", "addonDef { }"}, {"x.txt", "x"}}));
  fileSystemLocal.Restart();
  unsigned int addon = PackChecksumOf(Base("zaddon.pk4"));
  EXPECT_EQ(Read("x.txt"), "<none>");
  int list[MAX_PURE_PAKS] = {static_cast<int>(addon), static_cast<int>(sums[PAK001]), static_cast<int>(sums[PAK000]), 0};
  fileSystemLocal.SetRestartChecksums(list, static_cast<int>(sums[ZCODE]));
  fileSystemLocal.Restart();
  EXPECT_EQ(Local(), (std::vector<unsigned int>{addon, sums[PAK001], sums[PAK000]}));
  EXPECT_EQ(Read("x.txt"), "x");
}

TEST_F(PureListTest, BinaryConfNamesTheOperatingSystemsAndTheEarlierPackWins) {
  EXPECT_EQ(fileSystemLocal.GetOSMask(), -1);
  LoadGameCode();
  EXPECT_TRUE(fileSystemLocal.UpdateGamePakChecksums());
  EXPECT_EQ(fileSystemLocal.GetOSMask(), 5);
  int gameCode = 0;
  int list[MAX_PURE_PAKS];
  fileSystemLocal.GetPureServerChecksums(list, 2, &gameCode);
  EXPECT_EQ(static_cast<unsigned int>(gameCode), sums[ZCODE]);
  fileSystemLocal.GetPureServerChecksums(list, 1, &gameCode);
  EXPECT_EQ(gameCode, 0);

  // "zzcode" comes earlier in the search order than "zcode"
  ASSERT_TRUE(WriteTestPack(Base("zzcode.pk4"), {{"binary.conf", "\"2\" 2"}, {"fakex86.so", "NEWER"}}));
  fileSystemLocal.Restart();
  env.Take();
  EXPECT_FALSE(fileSystemLocal.UpdateGamePakChecksums());  // the module in use came from another pack
  EXPECT_NE(env.Take().find("The current game code doesn't match pak files (net_serverAllowServerMod is off)"),
            std::string::npos);
  EXPECT_EQ(fileSystemLocal.GetOSMask(), 5);  // 0 from both ("2" as a string counts as 0), 2 from zzcode
  env.Use(net_serverAllowServerMod);
  net_serverAllowServerMod.SetBool(true);
  EXPECT_TRUE(fileSystemLocal.UpdateGamePakChecksums());
  fileSystemLocal.GetPureServerChecksums(list, 2, &gameCode);
  EXPECT_EQ(static_cast<unsigned int>(gameCode), PackChecksumOf(Base("zzcode.pk4")));
}

TEST_F(FileSystemTest, WithoutGameCodePacksThereIsNoGameCodeForTheLocalSystem) {
  ASSERT_TRUE(WriteTestPack(Base("zcode.pk4"), {{"binary.conf", "0 1"}, {"fakex86.so", "M"}}));
  Start();
  env.Take();
  EXPECT_FALSE(fileSystemLocal.UpdateGamePakChecksums());
  EXPECT_NE(env.Take().find("No game code pak reference found for the local OS"), std::string::npos);
  EXPECT_EQ(fileSystemLocal.GetOSMask(), 3);
}

TEST_F(PureListTest, TheModuleIsExtractedFromAnInstalledPackOnly) {
  env.Take();
  LoadGameCode();
  std::string out = env.Take();
  EXPECT_NE(out.find("found DLL in pak file: " + Base("zcode.pk4") + "/fakex86.so\n"), std::string::npos) << out;
  EXPECT_EQ(FileText(Save("fakex86.so")), "MODULE");
  EXPECT_EQ(fileSystemLocal.GameCodePak(), sums[ZCODE]);
  EXPECT_NE(fileSystemLocal.GameModuleChecksum(), 0u);

  // a module in fs_basepath wins over the packs and comes from no pack
  dir.Write("b/fakex86.so", "LOOSE");
  char path[256];
  fileSystemLocal.FindDLL("fake", path, true, false);
  EXPECT_EQ(std::string(path), base + "/fakex86.so");
  EXPECT_EQ(fileSystemLocal.GameCodePak(), 0u);
}

TEST_F(FileSystemTest, GameCodeInASavePathPackIsRefused) {
  ASSERT_TRUE(WriteTestPack(Save("zcode.pk4"), {{"binary.conf", "2"}, {"fakex86.so", "DOWNLOADED"}}));
  Start();
  env.Take();
  char path[256];
  fileSystemLocal.FindDLL("fake", path, true, false);
  std::string out = env.Take();
  EXPECT_STREQ(path, "");
  EXPECT_NE(out.find("game code in '" + Save("zcode.pk4") + "' is ignored: the pack is not installed under fs_basepath"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("found DLL"), std::string::npos);
  EXPECT_FALSE(Exists(Save("fakex86.so")));
  EXPECT_FALSE(fileSystemLocal.UpdateGamePakChecksums());
  EXPECT_EQ(fileSystemLocal.GetOSMask(), -1);
}

TEST_F(PureListTest, InThePureCaseTheModuleComesFromTheServersPack) {
  LoadGameCode();
  dir.Write("b/fakex86.so", "LOOSE");
  ASSERT_EQ(Reply({sums[PAK001], sums[PAK000]}, sums[ZCODE]), PURE_REPLY_OK);
  env.Take();
  char path[256];
  fileSystemLocal.FindDLL("fake", path, true, true);
  std::string out = env.Take();
  EXPECT_EQ(std::string(path), Save("fakex86.so"));
  EXPECT_NE(out.find("found DLL in game pak file: " + Base("zcode.pk4") + "\n"), std::string::npos) << out;
  EXPECT_EQ(fileSystemLocal.GameCodePak(), sums[ZCODE]);
}

TEST_F(FileSystemTest, APureServerCannotMakeTheClientRunCodeFromADownloadedPack) {
  ASSERT_TRUE(WriteTestPack(Base("pak000.pk4"), {{"a.txt", "a"}}));
  ASSERT_TRUE(WriteTestPack(Save("zcode.pk4"), {{"binary.conf", "2"}, {"fakex86.so", "DOWNLOADED"}}));
  dir.Write("b/fakex86.so", "INSTALLED");
  unsigned int saved = PackChecksumOf(Save("zcode.pk4"));
  Start();
  // the restart a server asked for names the save path's pack as the game code
  int list[MAX_PURE_PAKS] = {static_cast<int>(PackChecksumOf(Base("pak000.pk4"))), 0};
  fileSystemLocal.SetRestartChecksums(list, static_cast<int>(saved));
  fileSystemLocal.Restart();
  ASSERT_EQ(fileSystemLocal.GameCodePak(), saved);
  DisconnectRecorder disconnects;
  env.Take();
  char path[256];
  fileSystemLocal.FindDLL("fake", path, true, true);
  std::string out = env.Take();
  EXPECT_EQ(std::string(path), base + "/fakex86.so");
  EXPECT_NE(out.find("is not installed under fs_basepath"), std::string::npos) << out;
  EXPECT_FALSE(Exists(Save("fakex86.so")));
  EXPECT_EQ(disconnects.Run(), 1);
}

}  // namespace

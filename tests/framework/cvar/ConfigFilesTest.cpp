// The managed configuration files, the start-up order of the configuration files, device
// settings, machine tiers and free string ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "framework/common/CommonConfig.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "tests/framework/cvar/CvarTestFiles.h"

namespace {
// The two cvars differ in CVF_ARCHIVE, so a written configuration must list t_archived and leave
// t_plain out.
kyCVar t_archived("t_archived", "a", CVF_ARCHIVE, "archived");
kyCVar t_plain("t_plain", "p", CVF_NOCHEAT, "not archived");
}  // namespace
extern kyCVar sys_lang;

TEST(ConfigFiles, WrittenFileHoldsHeaderBindingsAndArchivedCvars) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  env.Use(t_archived);
  env.Use(t_plain);
  Com_RegisterCommonCommands({});
  // With both flags true the file holds two parts, each under its own header: the bindings,
  // opening with unbindall, and then the archived cvars as seta lines. The whole text is compared,
  // so one extra archived cvar fails the test too.
  EXPECT_TRUE(Com_WriteConfigToFile("both.cfg", true, true));
  EXPECT_EQ(files.Read("both.cfg"), std::string(CONFIG_FILE_HEADER) + "unbindall\n" + CONFIG_FILE_HEADER +
                                        "seta t_archived \"a\"\n");
  EXPECT_EQ(std::string(CONFIG_FILE_HEADER),
            "// *********************************************************\n"
            "// This file is managed by ZEKT and will be overwritten\n"
            "// Any custom commands or bindings should be put into 'autoexec.cfg'\n"
            "// in the same folder as this file\n"
            "// *********************************************************\n\n");
  // The command adds the .cfg extension itself: "mine" becomes mine.cfg. Without a name it prints
  // its usage and writes nothing.
  env.Run("writeConfig mine\nwriteConfig\n");
  EXPECT_EQ(env.Take(), "Writing mine.cfg.\nUsage: writeconfig <filename>\n");
  EXPECT_EQ(files.Read("mine.cfg"), files.Read("both.cfg"));
  // The text goes to the target name plus ".tmp" first and is then renamed, so after a successful
  // write the temporary name must be gone.
  EXPECT_FALSE(files.Exists("mine.cfg.tmp"));
}

TEST(ConfigFiles, AFailedWriteKeepsTheOldFile) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  env.Use(t_archived);
  files.Write("kept.cfg", "old text\n");
  // A folder where the temporary file must go makes the write fail before the rename.
  mkdir(files.Path("kept.cfg.tmp").c_str(), 0755);
  // Opening a directory for writing fails, so the call returns false and prints both the failed
  // open and the system's reason. The target is replaced only by the rename, which is not reached,
  // and so keeps its old text.
  EXPECT_FALSE(Com_WriteConfigToFile("kept.cfg", false, true));
  EXPECT_EQ(env.Take(), "Failed to open kept.cfg\nCouldn't write kept.cfg: Is a directory.\n");
  EXPECT_EQ(files.Read("kept.cfg"), "old text\n");
}

TEST(ConfigFiles, StartUpRunsTheFilesInOrderUnlessSafe) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  env.Use(sys_lang);
  files.Write("zektconfig.cfg", "echo config\n");
  // The path of the default bindings contains the language, here english. The wait checks that the
  // rest of this file still runs before the next file: "after wait" must come ahead of the line
  // about zektbinds.cfg.
  files.Write("localization/english/defaultbinds.cfg", "echo defaults; wait; echo after wait\n");
  files.Write("autoexec.cfg", "echo auto\n");
  // This file adds nothing to the expected output; only the value of t_device shows that start-up
  // read it.
  files.Write("device.startup", "vendor \"\"\ncvar t_device 7\n");
  // zektbinds.cfg does not exist yet, which checks that a missing file is reported and the
  // sequence still goes on to autoexec.cfg.
  Com_ExecConfigs(false);
  EXPECT_EQ(env.Take(),
            "execing 'zektconfig.cfg'\nconfig \nexecing 'localization/english/defaultbinds.cfg'\ndefaults \n"
            "after wait \ncouldn't exec 'zektbinds.cfg'\nexecing 'autoexec.cfg'\nauto \n");
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("t_device"), "7");
  // Values that come from the files must not count as changes, or each start would write the
  // configuration again. The archive bit therefore has to be clear once start-up is done.
  EXPECT_EQ(cvarSystemLocal.GetModifiedFlags() & CVF_ARCHIVE, 0);

  // A reset removes both managed files first.
  files.Write("zektbinds.cfg", "");
  Com_ExecConfigs(true);
  EXPECT_FALSE(files.Exists("zektconfig.cfg"));
  EXPECT_FALSE(files.Exists("zektbinds.cfg"));
}

TEST(DeviceSettings, StatementsApplyOnlyToTheMatchingVendorAndDevice) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  // A vendor line opens a section and a device line narrows it. "before" precedes any vendor and
  // is ignored, while vendor_only applies because no device line has come yet. A device line may
  // list several names, and case does not matter: "acme" matches ACME and "gpu2" matches GPU2.
  files.Write("dev.info",
              "cvar before 1\n"
              "vendor ACME\ncvar vendor_only 1\n"
              "device gpu1 GPU2\nlockcvar locked 5\nexec extra\n"
              "device other\ncvar other_device 1\n"
              "vendor nobody\ncvar wrong_vendor 1\n");
  // An exec statement in a device file adds .dat to the name, so "exec extra" runs extra.dat.
  files.Write("extra.dat", "set from_exec 1\n");
  Com_ApplyDeviceSettings("dev.info", "acme", "gpu2");
  EXPECT_EQ(cvarSystemLocal.Find("before"), nullptr);
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("vendor_only"), "1");
  ASSERT_NE(cvarSystemLocal.Find("locked"), nullptr);
  // lockcvar creates the cvar if needed and marks it with CVF_DEVICELOCK, which a plain cvar
  // statement is not expected to do here.
  EXPECT_TRUE(cvarSystemLocal.Find("locked")->GetFlags() & CVF_DEVICELOCK);
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("from_exec"), "1");
  EXPECT_EQ(cvarSystemLocal.Find("other_device"), nullptr);
  EXPECT_EQ(cvarSystemLocal.Find("wrong_vendor"), nullptr);
  EXPECT_EQ(env.Take(), "Vendor:acme Device:gpu2\nexecing 'extra.dat'\n");

  files.Write("bad.info", "vendor v\ncvar first 1\ndevice\ncvar second 1\n");
  Com_ApplyDeviceSettings("bad.info", "v", "");
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("first"), "1");
  EXPECT_EQ(cvarSystemLocal.Find("second"), nullptr);
  EXPECT_EQ(env.Take(), "Vendor:v Device:\n^3WARNING: ^1Failed to parse device and vendor settings, line 3\n");
  // A missing file is not an error: the heading is printed and no warning follows.
  Com_ApplyDeviceSettings("missing.info", "v", "");
  EXPECT_EQ(env.Take(), "Vendor:v Device:\n");
}

TEST(MachineSpec, TiersFollowScoreAndMemory) {
  struct Case {
    int physical;
    float ghz;
    int cpuId;
    int video;
    int system;
    machineTier_t tier;
  };
  // The processor score is physical CPUs times GHz with at most two CPUs counted: 2 x 1.6 gives
  // 3.2, but 4 x 1.35 gives 2.7, not 5.4. With cpuId 0x8 lower scores suffice, so 2.7 reaches High
  // instead of Normal and 2.0 reaches Normal instead of Low. Memory limits the tier as well: 255
  // MB of video memory means Low even with a score of 6.0 and 8192 MB of system memory.
  const Case cases[] = {
      {2, 1.6f, 0, 1024, 4096, MACHINE_ULTRA},
      {1, 3.0f, 0, 256, 2048, MACHINE_HIGH},
      {1, 3.0f, 0, 700, 2048, MACHINE_HIGH},
      {4, 1.35f, 0x8, 512, 1024, MACHINE_HIGH},   // AMD: 2.7 is enough
      {4, 1.35f, 0, 512, 1024, MACHINE_NORMAL},
      {1, 2.0f, 0x8, 512, 1024, MACHINE_NORMAL},
      {1, 2.0f, 0, 512, 1024, MACHINE_LOW},
      {2, 3.0f, 0, 255, 8192, MACHINE_LOW},
  };
  for (const Case& c : cases) {
    machineFacts_t f;
    f.physicalCpus = c.physical;
    f.ghz = c.ghz;
    f.cpuId = c.cpuId;
    f.videoRamMB = c.video;
    f.systemRamMB = c.system;
    EXPECT_EQ(Com_ChooseMachineTier(-1, f), c.tier) << c.physical << "x" << c.ghz << " " << c.video;
  }
  machineFacts_t none;
  // A first argument other than -1 picks the tier directly, without looking at the facts: 2 gives
  // Ultra, 1 Normal, 0 Low, and an unknown value such as 7 falls back to Low.
  EXPECT_EQ(Com_ChooseMachineTier(2, none), MACHINE_ULTRA);
  EXPECT_EQ(Com_ChooseMachineTier(1, none), MACHINE_NORMAL);
  EXPECT_EQ(Com_ChooseMachineTier(0, none), MACHINE_LOW);
  EXPECT_EQ(Com_ChooseMachineTier(7, none), MACHINE_LOW);

  EXPECT_EQ(Com_AspectRatioIndex(1680, 1050), 2);
  // 1366 x 768 is not exactly 16:9 (1366 * 9 is 12294, 768 * 16 is 12288), so the match has to
  // allow a small difference. In the last check a size of 0 x 0 must give index 0 rather than
  // divide by zero.
  EXPECT_EQ(Com_AspectRatioIndex(1366, 768), 1);
  EXPECT_EQ(Com_AspectRatioIndex(1280, 1024), 3);
  EXPECT_EQ(Com_AspectRatioIndex(1024, 768), 0);
  EXPECT_EQ(Com_AspectRatioIndex(0, 0), 0);
}

extern kyCVar com_machineSpec;
extern kyCVar com_gpuSpec;
extern kyCVar com_videoRam;

TEST(MachineSpec, DetectionSetsTheTiersCvarsAndFiles) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  for (kyCVar* c : {&com_machineSpec, &com_gpuSpec, &com_videoRam}) {
    env.Use(*c);
  }
  // Starting from -1 makes sure that the 2 read back below was stored by the detection.
  com_machineSpec.SetInteger(-1);
  // Only the main file of the tier is created. The absent foliage file checks that a missing tier
  // file is reported and does not stop the rest.
  files.Write("specs/highspec.dat", "set tierFile high\n");
  machineFacts_t f;
  f.physicalCpus = 1;
  f.ghz = 3.0f;
  f.videoRamMB = 512;
  f.systemRamMB = 2048;
  f.desktopWidth = 1680;
  f.desktopHeight = 1050;
  // One CPU at 3.0 GHz with 512 MB of video and 2048 MB of system memory qualifies as High. The
  // second argument, false, asks for the full run, which also sets the image cvars and executes
  // the tier's files.
  Com_SetMachineSpec(-1, false, f);
  EXPECT_EQ(env.Take(),
            "Detected\n \t1 3.00 GHz CPU\n\t2048 MB of System memory\n\t512 MB of Video memory on an optimal video "
            "architecture\n\nThis system qualifies for High quality!\nexecing 'specs/highspec.dat'\n"
            "couldn't exec 'specs/highspec_foliage.dat'\n");
  // High is stored as 2 here, while a 2 passed to Com_ChooseMachineTier selects Ultra, so the two
  // numbers must not be mixed up.
  EXPECT_EQ(com_machineSpec.GetInteger(), 2);
  EXPECT_EQ(com_gpuSpec.GetInteger(), 3);
  EXPECT_EQ(com_videoRam.GetInteger(), 512);
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("tierFile"), "high");
  EXPECT_EQ(cvarSystemLocal.GetCVarInteger("image_diffusePicMip"), 0);
  EXPECT_EQ(cvarSystemLocal.GetCVarInteger("image_anisotropy"), 8);
  // The display settings follow the desktop size in the facts: 1680 x 1050 is 1.6 to 1, which is
  // aspect index 2.
  EXPECT_EQ(cvarSystemLocal.GetCVarInteger("r_aspectRatio"), 2);
  EXPECT_EQ(cvarSystemLocal.GetCVarInteger("r_mode"), 4);
  EXPECT_STREQ(cvarSystemLocal.GetCVarString("image_filter"), "GL_LINEAR_MIPMAP_LINEAR");
  EXPECT_TRUE(cvarSystemLocal.Find("image_filter")->GetFlags() & CVF_ARCHIVE);

  // Detect only: the tier's spec cvars, no picmips, files or foliage.
  f.systemRamMB = 512;
  // 99 differs from the 8 set by the full run, so a detect-only run that touched the image cvars
  // would be noticed at the end.
  cvarSystemLocal.SetCVarInteger("image_anisotropy", 99);
  Com_RegisterCommonCommands({});
  // The command takes the tier as a number and the word DETECT in capitals as well. Tier 1 is
  // Normal, and both spec cvars end up at 1.
  env.Run("setMachineSpec 1 DETECT\n");
  (void)f;
  std::string out = env.Take();
  EXPECT_NE(out.find("This system qualifies for Normal quality.\n"), std::string::npos);
  EXPECT_EQ(out.find("execing"), std::string::npos);
  EXPECT_EQ(out.find("foliage"), std::string::npos);
  EXPECT_EQ(com_machineSpec.GetInteger(), 1);
  EXPECT_EQ(com_gpuSpec.GetInteger(), 1);
  EXPECT_EQ(cvarSystemLocal.GetCVarInteger("image_anisotropy"), 99);
}

TEST(Language, FreeStringIdKeepsTheAuthorsWidth) {
  kyLangDict* dict = Com_GetLanguageDict();
  // The dictionary is shared by the whole process, so the test empties it before use and again
  // after the lookups.
  dict->Clear();
  dict->AddKeyVal("#str_00041", L"taken");
  dict->AddKeyVal("#str_9", L"nine");
  dict->AddKeyVal("#str_10", L"ten");
  // The search starts after the given number and returns the first identifier not in the table.
  // From 40, 41 is taken, giving 42. From 8, both 9 and 10 are taken, giving 11, although 8 itself
  // is free. The digits keep the width of the input, and the prefix is normalized to "#str_".
  EXPECT_STREQ(Com_FindFreeStringId("#str_00040").c_str(), "#str_00042");
  EXPECT_STREQ(Com_FindFreeStringId("STR_8").c_str(), "#str_11");
  EXPECT_STREQ(Com_FindFreeStringId("#STR_00100").c_str(), "#str_00101");
  kyFrameworkTestEnv env;
  Com_RegisterCommonCommands({});
  env.Run("findFreeString #str_00040\nfindFreeString\n");
  std::string out = env.Take();
  // rfind with position 0 tests only the beginning of the output, leaving open what the clipboard
  // step and the second command print.
  EXPECT_EQ(out.rfind("Found free string id: ^7#str_00042^0\nCopying to clipboard.\n", 0), 0u) << out;
  dict->Clear();
  kyWStr text = Com_LocalizeText("#str_1", kyList<kyWStr>());
  // An identifier that is not found comes back between two "###" marks. Its own leading # makes
  // four in front.
  EXPECT_EQ(std::wstring(text.c_str()), L"####str_1###");
}

TEST(Language, ReloadLoadsTheLanguagesFilesAndFallsBackToTheDefault) {
  kyFrameworkTestEnv env;
  kyScratchFiles files(env);
  env.Use(sys_lang);
  kyFileSystem* oldLibFiles = kyLib::fileSystem;
  // Language files are read through kyLib's pointer, so it must lead to the scratch folder during
  // the test. It is put back at the end, before the scratch files shut the file system down.
  kyLib::fileSystem = fileSystem;
  files.Write("localization/english/strings/a.lang", "{\n\"#str_00001\" \"Hello\"\n}\n");
  // This file lies in a subfolder, so the count of 2 shows that subfolders are searched. The bytes
  // C3 A9 are UTF-8 for one character, U+00E9, and must become a single wide character.
  files.Write("localization/english/strings/more/b.lang", "{\n\"#str_00002\" \"caf\xc3\xa9\"\n}\n");
  files.Write("localization/french/strings/a.lang", "{\n\"#str_00001\" \"Bonjour\"\n}\n");

  Com_ReloadLanguage(false);
  kyLangDict* dict = Com_GetLanguageDict();
  EXPECT_EQ(dict->GetNumKeyVals(), 2);
  EXPECT_EQ(std::wstring(dict->GetString("#str_00002")), L"caf\u00e9");
  EXPECT_STREQ(Com_FindFreeStringId("#str_00001").c_str(), "#str_00003");

  sys_lang.SetString("french");
  Com_ReloadLanguage(false);
  EXPECT_EQ(std::wstring(dict->GetString("#str_00001")), L"Bonjour");
  // A reload replaces the table instead of merging: French has one string, and the second English
  // one is gone.
  EXPECT_EQ(dict->GetNumKeyVals(), 1);

  // This is a well-formed name without any files, so the reload itself resets sys_lang to english
  // and loads the two English strings.
  sys_lang.SetString("klingon");
  Com_ReloadLanguage(false);
  EXPECT_STREQ(sys_lang.GetString(), "english");
  EXPECT_EQ(dict->GetNumKeyVals(), 2);

  dict->Clear();
  kyLib::fileSystem = oldLibFiles;
}

TEST(Language, OnlyAPlainLanguageNameIsTakenAndTheLastGoodOneIsKept) {
  struct Case {
    const char* set;
    const char* kept;
    bool warned;
  };
  // Blanks and line ends around a name are trimmed, and letters, digits, '-' and '_' are accepted.
  // A semicolon, quote, path, inner blank or blank-only value is refused with a warning. The order
  // of the rows matters: the refused ones expect pt-br_2, the last value accepted before them.
  const Case cases[] = {
      {"french", "french", false},
      {" german\r\n", "german", false},  // as "language.cfg" usually ends
      {"pt-br_2", "pt-br_2", false},
      {"english; quit; ", "pt-br_2", true},
      {"x\"y", "pt-br_2", true},
      {"../french", "pt-br_2", true},
      {"a b", "pt-br_2", true},
      {"  ", "pt-br_2", true},
  };
  kyFrameworkTestEnv env;
  env.Use(sys_lang);
  // The bad value is set before the guard exists, so Com_GuardLanguageName has to check the
  // current value as well as later changes.
  sys_lang.SetString("english; quit");
  Com_GuardLanguageName();
  EXPECT_STREQ(sys_lang.GetString(), "english") << "a value that was never good falls back to english";
  // Discards the warning from the setup, so the first row sees only its own output.
  env.Take();
  for (const Case& c : cases) {
    cvarSystem->SetCVarString("sys_lang", c.set);
    EXPECT_STREQ(sys_lang.GetString(), c.kept) << c.set;
    EXPECT_EQ(env.Take().find("WARNING") != std::string::npos, c.warned) << c.set;
  }
  // The console's own set path is guarded the same way.
  env.Run("seta sys_lang \"english; quit; \"\n");
  EXPECT_STREQ(sys_lang.GetString(), "pt-br_2");
}

namespace {
// The completion callback receives nothing but a name, so the names are gathered in a variable
// outside the test, which must be cleared before each use.
std::vector<std::string> registered;
void CollectName(const char* name) { registered.push_back(name); }
void Own_f(const kyCmdArgs&) {}
}  // namespace
extern kyCVar developer;

TEST(CommonCommands, RegisteredInTheConsolesOrder) {
  kyFrameworkTestEnv env;
  // Only names and order are compared, so one empty handler can fill every slot.
  comOwnCommands_t own = {Own_f, Own_f, Own_f, Own_f, Own_f, Own_f, Own_f};
  Com_RegisterCommonCommands(own);
  registered.clear();
  cmdSystemLocal.CommandCompletion(CollectName);
  // The list holds the newest command first.
  std::vector<std::string> order(registered.rbegin(), registered.rend());
  std::vector<std::string> expected = {"error", "crash", "freeze", "quit", "exit", "writeConfig", "reloadEngine",
                                       "setMachineSpec", "vid_restart", "listModes", "memoryDump", "memoryDumpCompressed", "memoryDumpPerClass",
                                       "memoryReport", "showStringMemory", "showDictMemory", "listDictKeys",
                                       "listDictValues", "testSIMD", "testWarning", "reloadLanguage",
                                       "findFreeString", "startBuild", "finishBuild", "buildFrequencies",
                                       "showFPSBandings"};
  ASSERT_GE(order.size(), expected.size());
  // Commands registered earlier come first in the list, so only the last 26 names are kept. The
  // size check above keeps this iterator from moving before the beginning.
  order.erase(order.begin(), order.end() - static_cast<long>(expected.size()));
  EXPECT_EQ(order, expected);
}

TEST(CommonCommands, FreezeNeedsOneArgumentAndDeveloperMode) {
  kyFrameworkTestEnv env;
  env.Use(developer);
  Com_RegisterCommonCommands({});
  // The argument count is checked before developer mode: the first two lines print the usage, and
  // only "freeze 0" gets as far as the mode check.
  env.Run("freeze\nfreeze 1 2\nfreeze 0\n");
  EXPECT_EQ(env.Take(), "freeze <seconds>\nfreeze <seconds>\nfreeze may only be used in developer mode\n");
  developer.SetBool(true);
  // One millisecond keeps the test fast; empty output means the command was accepted.
  env.Run("freeze 0.001\n");
  EXPECT_EQ(env.Take(), "");
}

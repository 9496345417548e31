// The declaration console commands.
#include "corelib/host/File.h"
#include "renderer/Image.h"
#include "tests/framework/decls/DeclTestEnv.h"

namespace {

// Runs the declaration commands through the console and compares the text they print, exactly
// where it is short and by searching where it is long. The fixture starts the manager on three
// materials and three values, two of which fail to parse, and looks none of them up, so each test
// decides what is parsed or referenced. Run empties the pending output before the command, so what
// it returns belongs to that command alone. Records are numbered in the order of the text: used is
// 0, old 1 and idle 2.
class DeclCommandsTest : public DeclTest {
protected:
  void SetUp() override {
    DeclTest::SetUp();
    files->Write("materials/a.mtr",
                 "material textures/used { sort 1 }\nmaterial textures/old { sort 2 }\nmaterial textures/idle { sort 3 }\n");
    files->Write("values/a.val", "value good { 1 }\nvalue bad { fail }\n");
    files->Write("values/b.val", "value worse { fail }\n");
    Start();
    // Read only after Start, because the handle is -1 until the types are registered.
    material = declManager->GetDeclTypeHandles().material;
  }
  std::string Run(const char* command) {
    Printed();
    env.Run(command);
    return Printed();
  }
  int material = -1;
};

}  // namespace

TEST_F(DeclCommandsTest, ListTypeMarksWhatEachLevelUsed) {
  declManager->BeginLevelLoad();
  declManager->FindType(material, "textures/old");
  declManager->EndLevelLoad();
  declManager->BeginLevelLoad();  // releases textures/old
  declManager->FindType(material, "textures/used");
  // With no text to find, this lookup makes a default record. It becomes number 3 and raises the
  // total to 4, and it is listed with D and *invalid* in place of a source file.
  declManager->FindType(material, "textures/missing");
  declManager->EndLevelLoad();
  EXPECT_EQ(Run("listMaterials"),
            "--------------------\n"
            "*    0: textures/used materials/a.mtr 1\n"
            "*D   3: textures/missing *invalid* 0\n"
            "--------------------\n"
            "2 of 4 material\n");
  const std::string all = Run("listMaterials all");
  // The dot marks old, which was used in the earlier level but not in this one; idle, never used,
  // has a blank there.
  EXPECT_NE(all.find(".    1: textures/old materials/a.mtr line 1\n"), std::string::npos) << all;
  EXPECT_NE(all.find("     2: textures/idle materials/a.mtr line 2\n"), std::string::npos) << all;
  EXPECT_NE(all.find("4 of 4 material\n"), std::string::npos) << all;
  EXPECT_NE(Run("listMaterials ever").find("2 of 4 material\n"), std::string::npos);
}

TEST_F(DeclCommandsTest, PrintShowsTextAndStateWithoutParsing) {
  EXPECT_EQ(Run("printMaterial"), "USAGE: Print<decl type> <decl name> [type specific parms]\n");
  EXPECT_EQ(Run("printMaterial textures/none"), "material 'textures/none' not found.\n");
  EXPECT_EQ(Run("printMaterial textures/old"),
            "material textures/old:\n"
            "source: materials/a.mtr:1\n"
            "----------\n"
            "\nmaterial textures/old { sort 2 }\n"
            "----------\n"
            "Unparsed.\n"
            "Never referenced.\n");
  declManager->FindType(material, "textures/old");
  const std::string parsed = Run("printMaterial textures/old");
  EXPECT_NE(parsed.find("Parsed.\nCurrently referenced this level.\n"), std::string::npos) << parsed;
}

TEST_F(DeclCommandsTest, TouchReparseAndTheirUsage) {
  EXPECT_EQ(Run("touch material textures/none"), "kyDeclManagerLocal::TouchDecl_f material 'textures/none' not found\n");
  EXPECT_EQ(declManager->GetNumDecls(material), 3);  // no record left behind
  EXPECT_EQ(Run("touch nothing x"), "kyDeclManagerLocal::TouchDecl_f Unknown decl type 'nothing'\n");
  const std::string usage = Run("touch material");
  // rfind with position 0 can only match at the very start, so this is a prefix test; the full
  // list of types after it is left open.
  EXPECT_EQ(usage.rfind("usage: touch <type> <name>\nvalid types: table material skin ", 0), 0u) << usage;
  Run("touch material textures/idle");
  // Index 2 is textures/idle. Passing false fetches the record without parsing it, so the check
  // does not disturb what it looks at.
  EXPECT_TRUE(declManager->DeclByIndex(material, 2, false)->EverReferenced());
  EXPECT_EQ(Run("reparseDecls nothing"), "kyDeclManagerLocal::ReparseDecls_f : Unknown decl type 'nothing'\n");
  kyTestValueDecl* good = Value("good");
  Run("reparseDecls value");
  // One parse came from the lookup above and one from the command.
  EXPECT_EQ(good->ownParses, 2);
  EXPECT_EQ(Run("reparseDecls").rfind("usage: reparseDecls <type>\nvalid types: ", 0), 0u);
}

TEST_F(DeclCommandsTest, ListDeclsMemoryReportAndOutOfLevelList) {
  Value("good");
  const std::string listed = Run("listDecls");
  EXPECT_NE(listed.find("   3 material\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("   3 value\n"), std::string::npos) << listed;
  // Three materials and three values make 6, spread over a.mtr, a.val and b.val.
  EXPECT_NE(listed.find("6 total decls in 3 decl files\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("0KB in text, 0KB in structures\n"), std::string::npos) << listed;
  const std::string report = Run("declMemoryReport");
  EXPECT_NE(report.find("value (3 total decls):\n   base "), std::string::npos) << report;
  EXPECT_NE(report.find("6 total decls\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Global Token Cache: "), std::string::npos) << report;
  // Only good was looked up, and that happened outside a level load.
  EXPECT_EQ(Run("listOutOfLevelDecls"), "value good\n");
}

// The command parses everything, so both failing values end up in the blacklist. The named report
// holds only files in which nothing parsed: b.val has a single failing value, whereas a.val also
// has good and is left out. A file name that climbs out of the folder is refused and nothing is
// written there.
TEST_F(DeclCommandsTest, TestDeclsReportsDefaultsAndNeverWritesAScript) {
  const std::string out = Run("testDecls report.txt");
  EXPECT_NE(out.find("value, 'bad' defaulted, file 'values/a.val' line 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("file 'values/b.val', all declarations defaulted\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("file 'values/a.val', all"), std::string::npos) << out;
  EXPECT_EQ(files->Read("report.txt"), "file 'values/b.val', all declarations defaulted\n");
  EXPECT_EQ(files->Read("decl_blacklist.dat"), "\"value\" \"bad\"\n\"value\" \"worse\"\n");
  EXPECT_NE(Run("testDecls ../outside.bat").find("testDecls: refusing the file name '../outside.bat'"), std::string::npos);
  EXPECT_FALSE(files->Exists("../outside.bat"));
}

TEST_F(DeclCommandsTest, TestDeclsPurgesTheImagesEveryThirtyParses) {
  // SetUp has already started a run, so it is stopped here; the new file is then indexed by the
  // Start below.
  Stop();
  std::string many;
  for (int i = 0; i < 64; i++) {
    many += "value v" + std::to_string(i) + " { 1 }\n";
  }
  files->Write("values/many.val", many);
  Start();
  // Stands in for a real image and only counts how often it is told to purge.
  struct CountingImage : kyImage {
    void PurgeImage() override { purges++; }
    int purges = 0;
  } image;
  imageManager->images.Append(&image);
  Run("testDecls");
  // The image lives on the stack, so it must leave the manager's list before the test returns. For
  // that reason no ASSERT, which would return early, may stand between Append and here.
  imageManager->images.Remove(&image);
  // 64 values, the fixture's six declarations and the defaults the types make: two or three purges.
  EXPECT_GE(image.purges, 2);
  EXPECT_LE(image.purges, 3);
}

// The commands are written while the level is still loading. Only the material looked up in that
// time appears; old and idle have records too but were not asked for.
TEST_F(DeclCommandsTest, TouchCommandsOfTheLevel) {
  declManager->BeginLevelLoad();
  declManager->FindType(material, "textures/used");
  kyFile_Memory out("touch");
  Printed();
  declManager->WriteTouchCommands(&out);
  declManager->EndLevelLoad();
  EXPECT_EQ(std::string(out.GetDataPtr(), static_cast<size_t>(out.Length())), "touch material textures/used\n");
}

// The ".atlas" document file: written and read back, its grammar's corners, every failure of the
// reader, the writer's failures, and damaged files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <random>

#include "tests/tools/sheets/SheetsFixture.h"

namespace kySheets {
namespace {

// Drives a sheet window through Save and Load on files in a test folder, then compares the saved
// text, the loaded windings and the warnings with what is expected. The tests hand a document text
// to LoadText, which puts it on disk and loads it into a fresh window, and then question that
// window. Warnings gather from call to call, so the old ones have to be read or dropped before the
// step to be judged. Saving is checked through the file's text, loading through the window's
// state.
class SheetFileTest : public SheetsTest {
protected:
  // The size of this image matters: the first test expects the third point of its image winding at
  // (256, 128).
  void SetUp() override { StartSheets({{"textures/big.tga", Solid(256, 128, 0, 0, 255)}}); }
  // Names the document but reads nothing, so the caller can either load the file or fill the
  // window and save it.
  std::unique_ptr<CSheetWnd> Window(const char* name = "atlas/test.atlas") {
    auto w = std::make_unique<CSheetWnd>(nullptr);
    w->SetFileName(name);
    return w;
  }
  // Writes the text as the file under the save folder and loads it into a new window.
  std::unique_ptr<CSheetWnd> LoadText(const std::string& text) {
    // The path has to match Window's default name, or Load would look for a different file.
    dir.Write("save/base/atlas/test.atlas", text);
    auto w = Window();
    // No document here has (1, 1) as its middle, so a centre still found there after Load shows
    // that loading stopped before the view was centred.
    w->SetViewCentre(kyVec2(1, 1));
    // Drops what was warned about earlier, so the next call of Warnings returns what this Load
    // reported.
    Warnings();
    w->Load();
    return w;
  }
  // Every name is followed by a space, the last one too. Expected strings therefore end in a
  // space, and a document without windings gives an empty string.
  static std::string Classes(const CSheetWnd& w) {
    std::string out;
    for (zuSheetWinding* s : w.Windings()) out += std::string(s->GetClassname()) + " ";
    return out;
  }
  // The cast is unchecked, so the winding's class has to be known beforehand, for example from
  // Classes.
  static zuSheetWinding_SurfaceType* AsSurface(zuSheetWinding* w) { return static_cast<zuSheetWinding_SurfaceType*>(w); }
};

TEST_F(SheetFileTest, ADocumentReadsBackWithItsWindingsPointsPropertiesAndOrder) {
  auto w = Window();
  w->GetProperties()->outputURL.Set(kyStr("textures/sheets/rocks"));
  w->GetProperties()->outputSize.Set(kyVec2(512, 256));
  w->GetProperties()->outputHeightmap.Set(true);
  // Surface-type, image, surface-type again, and a plain winding without points.
  auto* a = static_cast<zuSheetWinding_SurfaceType*>(zuUtility::CreateClassByName("zuSheetWinding_SurfaceType"));
  a->SurfaceTypeValue().Set(kyStr("gravel"));
  a->SortLevelValue().Set(3);
  // A new surface-type winding already has the four corners of a square, which would otherwise
  // stay in front of the points added here.
  a->ClearPoints();
  // The file carries two decimals: 0.126 is written as 0.13, 1/3 as 0.33 and 100.004 as 100. The
  // loaded points are therefore compared with the rounded values, not with these.
  a->AddPoint(kyVec2(-16.5f, 0.126f), kyVec2(0.5f, 1.0f / 3.0f));
  a->AddPoint(kyVec2(12.0f, -3.25f), kyVec2(0, 0));
  a->AddPoint(kyVec2(100.004f, 7.0f), kyVec2(1, 1));
  w->AddWinding(a);
  auto* b = static_cast<zuSheetWinding_Image*>(zuUtility::CreateClassByName("zuSheetWinding_Image"));
  b->TextureURLValue().Set(kyStr("textures/big.tga"));
  b->LocalTextureURLValue().Set(kyStr("textures/big_n.tga"));
  w->AddWinding(b);
  w->AddWinding(static_cast<zuSheetWinding*>(zuUtility::CreateClassByName("zuSheetWinding_SurfaceType")));
  // Having no points does not drop a winding from the file: it is written with an empty winding
  // block and comes back with zero points.
  w->AddWinding(static_cast<zuSheetWinding*>(zuUtility::CreateClassByName("zuSheetWinding")));
  w->SetModified();
  ASSERT_TRUE(w->Save());
  EXPECT_FALSE(w->IsModified());
  EXPECT_EQ(w->Text(), "atlas/test.atlas - Atlas Sheet");
  const std::string text = Saved("atlas/test.atlas");
  EXPECT_EQ(text.substr(0, 24), "atlasFile version 1 {\n\tp");
  // The document's eleven keys in their order, then the windings by class in the order of entry.
  size_t at = 0;
  for (const char* key : {"\"outputurl\"\t\t\"textures/sheets/rocks\"", "\"outputsize\"\t\t( 512 256 )",
                          "\"outputdiffuse\"\t\t1", "\"outputlocal\"\t\t1", "\"outputheightmap\"\t\t1",
                          "\"outputspecular\"\t\t1", "\"outputalpha\"\t\t1", "\"gridbackground\"\t\t( 0.5 0.5 0.5 )",
                          "\"gridmajor\"\t\t( 0.7 0.7 0.7 )", "\"gridminor\"\t\t( 0.58 0.58 0.58 )",
                          "\"gridtext\"\t\t( 0.47 0 0 )", "\twindings {\n\t\tzuSheetWinding_SurfaceType {\n",
                          "\t\t\twinding {\n\t\t\t\t( -16.5 0.13 ) ( 0.5 0.33 )\n\t\t\t\t( 12 -3.25 ) ( 0 0 )\n"
                          "\t\t\t\t( 100 7 ) ( 1 1 )\n\t\t\t}\n\t\t}\n",
                          "zuSheetWinding_SurfaceType {", "zuSheetWinding_Image {", "zuSheetWinding {",
                          "\t\t\twinding {\n\t\t\t}\n\t\t}\n\t}\n}\n"}) {
    // The search goes on from the last match, which is what checks the order. The second
    // surface-type header is found because the search then starts at the first winding's points,
    // beyond that winding's own header.
    const size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << "\n" << text;
    at = found;
  }

  auto r = LoadText(text);
  EXPECT_EQ(Warnings(), "");
  EXPECT_FALSE(r->IsPartlyLoaded());
  EXPECT_FALSE(r->IsModified());
  // Entered as surface-type, image, surface-type, plain, the windings come back grouped by class.
  // That makes index 2 the image and index 3 the plain winding in the checks below.
  EXPECT_EQ(Classes(*r), "zuSheetWinding_SurfaceType zuSheetWinding_SurfaceType zuSheetWinding_Image zuSheetWinding ");
  EXPECT_EQ(r->GetProperties()->outputURL.Get(), "textures/sheets/rocks");
  // Half of the output size of 512 by 256, so loading centres the view on the sheet the file
  // describes.
  EXPECT_EQ(r->GetViewCentre(), kyVec2(256, 128));
  zuSheetWinding* first = r->Windings()[0];
  EXPECT_EQ(AsSurface(first)->GetSurfaceType(), "gravel");
  EXPECT_EQ(first->GetSortLevel(), 3);
  ASSERT_EQ(first->NumPoints(), 3);
  EXPECT_EQ(first->GetPoints().p[0], kyVec2(-16.5f, 0.13f));
  EXPECT_EQ(first->GetPoints().st[0], kyVec2(0.5f, 0.33f));
  auto* image = static_cast<zuSheetWinding_Image*>(r->Windings()[2]);
  EXPECT_EQ(image->TextureURLValue().Get(), "textures/big.tga");
  EXPECT_EQ(image->LocalTextureURLValue().Get(), "textures/big_n.tga");
  EXPECT_EQ(image->GetPoints().p[2], kyVec2(256, 128));
  EXPECT_EQ(r->Windings()[3]->NumPoints(), 0);
  // Written again, the text is the same.
  r->SetFileName("atlas/again.atlas");
  // Rounding happens once: 0.13 is written as 0.13 again, so a second round trip changes nothing.
  // The equal texts also show that the document's name is not part of its content.
  ASSERT_TRUE(r->Save());
  EXPECT_EQ(Saved("atlas/again.atlas"), text);
}

TEST_F(SheetFileTest, TheGrammarsCorners) {
  const std::string st = "zuSheetWinding_SurfaceType { winding { ( 0 0 ) ( 0 0 ) ( 0 5 ) ( 0 0 ) ( 5 5 ) ( 0 0 ) } }\n";
  std::string points;
  // One line more than a winding can hold. The surplus point is dropped without spoiling the load
  // of the document around it.
  for (int i = 0; i < 33; i++) points += "( " + std::to_string(i) + " 0 ) ( 0 0 )\n";
  // The field classes is compared with the output of Classes, trailing space included, and
  // firstPoints is the point count of the first winding after loading.
  struct Case {
    const char* what;
    std::string text;
    std::string classes;
    int firstPoints;
  } cases[] = {
      {"interleaved classes come back grouped",
       "atlasFile version 1 {\nwindings {\n" + st +
           "zuSheetWinding_Image { winding { ( 0 0 ) ( 0 0 ) } }\n" + st + "}\n}\n",
       "zuSheetWinding_SurfaceType zuSheetWinding_SurfaceType zuSheetWinding_Image ", 3},
      {"33 point lines keep 32", "atlasFile version 1 { windings { zuSheetWinding { winding {\n" + points + "} } } }",
       "zuSheetWinding ", 32},
      {"keywords in capitals", "atlasFile version 1 { PROPERTYTABLE {\n\"OUTPUTSIZE\" ( 64 64 )\n}\nWINDINGS { "
       "zuSheetWinding { WINDING { ( 1 1 ) ( 0 0 ) } } } }",
       "zuSheetWinding ", 1},
      {"a top-level word is passed over", "atlasFile version 1 { stray windings { " + st + "} }", "zuSheetWinding_SurfaceType ", 3},
      {"an unknown block's closing brace ends the document",
       "atlasFile version 1 { extra { windings } windings { " + st + "} }", "", 0},
      {"a winding of no points", "atlasFile version 1 { windings { zuSheetWinding { winding { } } } }", "zuSheetWinding ", 0},
      {"the text ends early", "atlasFile version 1 { windings { " + st, "zuSheetWinding_SurfaceType ", 3},
  };
  for (const Case& c : cases) {
    auto w = LoadText(c.text);
    EXPECT_EQ(Classes(*w), c.classes) << c.what;
    // The row with the unknown block loads no winding, so there is no first element to ask; its
    // firstPoints of 0 goes unused.
    if (!w->Windings().empty()) {
      EXPECT_EQ(w->Windings()[0]->NumPoints(), c.firstPoints) << c.what;
    }
  }
  // Picks the row with the capital keywords by its index, so a row inserted before it would shift
  // this check to another text. The size shows that the property key was matched without regard to
  // case, not just skipped.
  EXPECT_EQ(LoadText(cases[2].text)->GetProperties()->outputSize.Get(), kyVec2(64, 64));
  // Without a property table every property keeps its default.
  auto d = LoadText(cases[1].text);
  // The row of 33 points has no property table. The default of 1024 by 1024 also explains the view
  // centre of (512, 512) checked below.
  EXPECT_EQ(d->GetProperties()->outputSize.Get(), kyVec2(1024, 1024));
  EXPECT_FALSE(d->GetProperties()->outputHeightmap.Get());
  EXPECT_EQ(d->GetViewCentre(), kyVec2(512, 512));
}

TEST_F(SheetFileTest, EveryFailureOfTheReaderWarnsAndKeepsWhatWasRead) {
  const std::string good = "zuSheetWinding_SurfaceType { winding { ( 0 0 ) ( 0 0 ) ( 0 5 ) ( 0 0 ) ( 5 5 ) ( 0 0 ) } }\n";
  // The field centred tells whether the view ended at (512, 512), the middle of the default size.
  // Both header failures stop before that and leave (1, 1), while failures further inside the
  // document still centre the view.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> warnings;
    int windings;
    bool centred;
    bool partly;
  } cases[] = {
      {"a header word with a capital", "AtlasFile version 1 { }",
       {"file SheetWnd::Load, line 1: expected 'atlasFile' but found 'AtlasFile'"}, 0, false, true},
      {"version 2", "atlasFile version 2 { windings { " + good + "} }",
       {"SheetWnd::Load: 'atlas/test.atlas' is the wrong version ( expected 1 but found 2 )"}, 0, false, true},
      {"an unregistered class", "atlasFile version 1 { windings { " + good + "zuNothing { } " + good + "} }",
       {"Type 'zuNothing' doesn't have a creation function defined", "Could not create class of type 'zuNothing'"}, 1,
       true, true},
      {"a class that is not a winding",
       "atlasFile version 1 { windings { " + good + "zuSheetDocumentProperties { } " + good + "} }",
       {"Could not create class of type 'zuSheetDocumentProperties'"}, 1, true, true},
      {"a malformed point", "atlasFile version 1 { windings { " + good + "zuSheetWinding { winding { ( 1 x ) } } } }",
       {"zuSheetWinding::Load: failed to parse xy of winding point"}, 1, true, true},
      {"a malformed texture coordinate",
       "atlasFile version 1 { windings { " + good + "zuSheetWinding { winding { ( 1 1 ) 7 } } } }",
       {"zuSheetWinding::Load: failed to parse st of winding point"}, 1, true, true},
      {"a rejected document property table", "atlasFile version 1 { windings { " + good + "} propertyTable { 12 } }",
       {"Expected quoted string, but found '12'"}, 1, true, true},
      {"text after the document", "atlasFile version 1 { windings { " + good + "} } windings { " + good + "}",
       {"SheetWnd::Load: 'atlas/test.atlas' was not read completely; saving the document would replace it with what "
        "was read"},
       1, true, true},
  };
  for (const Case& c : cases) {
    auto w = LoadText(c.text);
    const std::string warned = Warnings();
    // Searched for rather than compared whole, so a row passes even if the reader adds further
    // warnings of its own.
    for (const std::string& expected : c.warnings) EXPECT_NE(warned.find(expected), std::string::npos) << c.what << "\n" << warned;
    // The winding read before the trouble stays, the one being read is not kept, and a good one
    // after it is not reached: good, zuNothing, good gives 1.
    EXPECT_EQ(static_cast<int>(w->Windings().size()), c.windings) << c.what;
    EXPECT_EQ(w->GetViewCentre() == kyVec2(512, 512), c.centred) << c.what;
    EXPECT_EQ(w->IsPartlyLoaded(), c.partly) << c.what;
    // Even a partly read document counts as unmodified; the partly loaded mark alone tells it
    // apart from a complete one.
    EXPECT_FALSE(w->IsModified()) << c.what;
  }
  // A missing file leaves an empty document with a clear title.
  auto missing = Window("atlas/none.atlas");
  // Window, unlike LoadText, drops no warnings. The exact comparison below works because the loop
  // has read the warnings of its last row.
  missing->Load();
  EXPECT_EQ(Warnings(), "SheetWnd::Load: could not open 'atlas/none.atlas' for reading\n");
  EXPECT_FALSE(missing->IsPartlyLoaded());
  EXPECT_EQ(missing->Text(), "atlas/none.atlas - Atlas Sheet");
  // A load replaces the document, the windings kept for undo too.
  auto again = LoadText("atlasFile version 1 { windings { " + good + good + "} }");
  // The new winding is selected on creation, so DeleteSelection takes exactly this one and keeps
  // it for undo. The second Load reads the unchanged file again and finds its two windings.
  again->NewWinding(&zuSheetWinding_SurfaceType::Type, nullptr);
  again->DeleteSelection();
  EXPECT_EQ(again->NumDeleted(), 1);
  again->Load();
  EXPECT_EQ(again->NumDeleted(), 0);
  EXPECT_EQ(again->Windings().size(), 2u);
  EXPECT_EQ(again->GetUndoManager().GetNewestUndo(), -1);
}

TEST_F(SheetFileTest, AFailingSaveLeavesTheOldFileAndTheModifiedMark) {
  auto w = LoadText("atlasFile version 1 { }\n");
  const std::string before = Saved("atlas/test.atlas");
  // Gives the document a change that is not on disk, so a failed save has a modified mark to keep.
  w->NewWinding(&zuSheetWinding_SurfaceType::Type, nullptr);
  // The temporary file's place is taken by a folder: nothing can be written.
  dir.MakeDir("save/base/atlas/test.atlas.tmp");
  Warnings();
  EXPECT_FALSE(w->Save());
  EXPECT_NE(Warnings().find("SheetWnd::Save: could not open 'atlas/test.atlas' for write"), std::string::npos);
  EXPECT_TRUE(w->IsModified());
  EXPECT_EQ(w->Text(), "atlas/test.atlas - Atlas Sheet*");
  EXPECT_EQ(Saved("atlas/test.atlas"), before);
  // A text the file cannot carry is refused before anything is written.
  rmdir(dir.Path("save/base/atlas/test.atlas.tmp").c_str());
  // Values stand between quotation marks in the file, so a quotation mark inside one would end it
  // early when read back.
  w->GetProperties()->outputURL.Set(kyStr("a\"b"));
  EXPECT_FALSE(w->Save());
  EXPECT_EQ(Saved("atlas/test.atlas"), before);
  // The same window saves as soon as the value is acceptable: neither failure leaves it in a state
  // that blocks later saves.
  w->GetProperties()->outputURL.Set(kyStr("ab"));
  EXPECT_TRUE(w->Save());
  EXPECT_NE(Saved("atlas/test.atlas"), before);
}

TEST_F(SheetFileTest, DamagedFilesLoadWithoutHarm) {
  const std::string good =
      "atlasFile version 1 { propertyTable {\n\"outputsize\" ( 64 64 )\n}\nwindings { zuSheetWinding_Image { "
      "propertyTable {\n\"textureurl\" \"textures/big.tga\"\n\"sortlevel\" 2\n}\nwinding { ( 0 0 ) ( 0 1 ) ( 0 5 ) "
      "( 0 0 ) ( 5 5 ) ( 1 0 ) } } } }\n";
  // The fixed seed gives the same damaged texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  // Every prefix, and copies with bytes changed at random.
  for (size_t n = 0; n <= good.size(); n += 3) LoadText(good.substr(0, n));
  for (int i = 0; i < 200; i++) {
    std::string text = good;
    // The same position can be drawn twice and a byte can be replaced by its own value, so at most
    // four bytes differ from the good text.
    for (int k = 0; k < 4; k++) text[random() % text.size()] = static_cast<char>(random() % 256);
    LoadText(text);
  }
  // These strain the reader's limits: numbers too large for a float, a value that is not a number,
  // a version beyond the integer range, braces nested 5000 deep and a single word of 100000
  // letters.
  for (const std::string& text : {std::string("atlasFile version 1 { windings { zuSheetWinding { winding { ( 1e39 -1e39 ) "
                                              "( nan 0 ) } } } }"),
                                  std::string("atlasFile version 99999999999999999999 {"),
                                  "atlasFile version 1 {" + std::string(5000, '{') + std::string(5000, '}'),
                                  std::string("atlasFile version 1 { windings { ") + std::string(100000, 'z')}) {
    LoadText(text);
  }
  // What was warned about does not matter here. The test has no expectations of its own and passes
  // by getting through every load.
  Warnings();
}

}  // namespace
}  // namespace kySheets

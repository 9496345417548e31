// The atmosphere editor's tool and main dialog: which window each command opens and what a stop
// leaves, engine errors shown and survived, the timer that re-applies the atmosphere, and choosing,
// creating, saving and reverting atmospheres with the questions that keep unsaved edits.
#include "tests/tools/caelix/CaelixFixture.h"

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "framework/commands/CmdSystem.h"
#include "tests/support/FolderFileSystem.h"

namespace {

// Filled by SetAtmosphere_f and shared by the whole file, so a test has to empty it before it
// counts, or entries of an earlier second or test would be added in.
std::vector<std::string> appliedAtmospheres;

// Keeps the first argument only. A name of two words that arrived without quotes would be recorded
// as its first word, which is how the timer test notices missing quotes.
void SetAtmosphere_f(const kyCmdArgs& args) { appliedAtmospheres.push_back(args.Argv(1)); }

}  // namespace

TEST_F(CaelixTest, EditAtmosOpensTheMainDialogWithItsFivePagesAndAStopLeavesNothing) {
  Start("editAtmos");
  const HWND main = edkit->MainWindow(module);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(edkit->WindowText(module, main), "Atmosphere & Weather Editor");
  const std::string dump = Dump(main);
  // A match at position 0 means the dump begins with this text, so dialog 1000 is the root of the
  // window tree and not merely somewhere inside it.
  EXPECT_EQ(dump.find("{\"id\":1000,\"class\":\"Dialog\""), 0u) << dump;
  // These are raw label texts, in which Win32 writes a literal ampersand as two; the window title
  // above has a single one.
  EXPECT_NE(dump.find("\"items\":[\"Skydome && Clouds\",\"Sunlight\",\"Fog\",\"Post Processing\",\"Wind && Precipitation\"]"),
            std::string::npos)
      << dump;
  // 1004 is left out on purpose: it is the id of the ambient light dialog, which editAmbient opens
  // as a root of its own.
  for (int page : {1001, 1002, 1003, 1005, 1006}) EXPECT_NE(Page(page), nullptr) << page;
  EXPECT_EQ(edkit->FindItem(module, Find(1003, "ComboBox"), "clear"), 0) << "the first atmosphere is current";
  EXPECT_NE(dump.find("\"selection\":0"), std::string::npos);

  // Exit: the quit is queued; the host's stop takes the window down and tells the host.
  r_showAmbientLights.SetString("day");
  Command(32782);
  // An empty run adds no command of its own but executes what is already queued, here the quit.
  // Until then the tool still counts as active.
  env.Run("");
  EXPECT_EQ(host->NumActiveTools(), 0);
  EXPECT_EQ(edkit->FindModule(TOOL), nullptr);
  EXPECT_TRUE(Has(host->events, "NotifyToolShutdown"));
  EXPECT_STREQ(r_showAmbientLights.GetString(), "");
}

TEST_F(CaelixTest, EditAmbientOpensTheAmbientLightDialogOnTheFirstCubeMap) {
  Start("editAmbient");
  const HWND main = edkit->MainWindow(module);
  EXPECT_EQ(edkit->WindowText(module, main), "Ambient Light Editor");
  EXPECT_EQ(Dump(main).find("{\"id\":1004,\"class\":\"Dialog\""), 0u);
  // Command 32817 ran: without a game the first cube map is current and shown.
  EXPECT_STREQ(r_showAmbientLights.GetString(), "day");
  EXPECT_NE(Dump(Find(7009, "ListBox")).find("\"items\":[\"Sky\",\"Light1\",\"Light2\"]"), std::string::npos);
  Run("editAtmos quit");
  EXPECT_STREQ(r_showAmbientLights.GetString(), "") << "the stop empties the widget's cube map";
}

TEST_F(CaelixTest, AnyOtherFirstArgumentOpensTheMainDialog) {
  // The argument begins with "ambient" but is another word, so a comparison of the prefix alone
  // would open the wrong dialog and fail here.
  Start("editAtmos ambientish");
  EXPECT_EQ(edkit->WindowText(module, edkit->MainWindow(module)), "Atmosphere & Weather Editor");
  // Drops what was recorded during the start, so the exact comparison below sees only the
  // command's own entries.
  Record();
  Command(32822);
  EXPECT_EQ(Record(), (std::vector<std::string>{"PreferencesDialog | Help/About (About) | 1"})) << "the About box";
}

// The tool starts with no atmosphere to make current, which forces the path that creates one
// during the start.
class CaelixWithoutAtmospheres : public CaelixTest {
protected:
  std::vector<std::pair<std::string, std::string>> Files() override { return {}; }
};

TEST_F(CaelixWithoutAtmospheres, StartingMakesNewAtmosphereInTheEditorsFile) {
  Start("editAtmos");
  zuDeclAtmosphere* made = Atmosphere("new_atmosphere");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetFileName(), "atmosphere/editor.atm");
  EXPECT_EQ(edkit->FindItem(module, Find(1003, "ComboBox"), "new_atmosphere"), 0);
}

TEST_F(CaelixTest, TheDialogStartsOnTheAtmosphereTheMapShows) {
  // The running map's world shows "dusk".
  kyRenderWorld* world = renderSystem->AllocRenderWorld();
  // The world has to show its atmosphere before the start, because the dialog picks its current
  // one then. "dusk" is entry 1, so the result can't be confused with the default entry 0.
  world->SetAtmosphere(Atmosphere("dusk"));
  host->gameView.renderWorld = world;
  Start("editAtmos");
  const HWND combo = Find(1003, "ComboBox");
  EXPECT_NE(Dump(combo).find("\"selection\":1"), std::string::npos) << Dump(combo);
  EXPECT_EQ(Text(1040, "Edit", Page(1003)), "-500gu") << "the pages show it";
  // The order matters: the tool stops while the world still exists, then the game view lets go of
  // the pointer, and only then is the world freed.
  Run("editAtmos quit");
  host->gameView.renderWorld = nullptr;
  renderSystem->FreeRenderWorld(world);
}

// A file system whose memory files fail with an engine error, as a full disk would.
class FailingMemoryFiles : public kyFolderFileSystem {
public:
  // Only this call is overridden, so other file work behaves as in the base class. The text given
  // to Error() is what the test below looks for in both the message box and the warnings.
  kyFile_Memory* OpenMemoryFile(const char*) override {
    kyLib::common->Error("kyFileSystem::OpenMemoryFile: no memory for a file");
    return nullptr;
  }
};

TEST_F(CaelixTest, AnEngineErrorInAHandlerIsShownAndWarnedAndTheToolRunsOn) {
  FailingMemoryFiles files;
  files.root = dir.Path("save");
  // The import is swapped between unloading and loading, so the tool comes up with the failing
  // file system from its start. The EdKit pointer is fetched again after the reload for the same
  // reason: the old one belongs to the earlier load.
  host->UnloadTool("caelixx86");
  host->Import().fileSystem = &files;
  ASSERT_TRUE(host->LoadTool("caelixx86"));
  edkit = host->EdKit();
  Start("editAtmos");
  Record();
  // The edit is needed to reach the error: saving an unmodified atmosphere writes nothing and
  // would never open a memory file.
  Slide(1003, 1037, 500);
  Command(57603);
  const std::vector<std::string> record = Record();
  EXPECT_TRUE(Has(record, "MessageBox | kyFileSystem::OpenMemoryFile: no memory for a file | Error detected | error | ok | 1"))
      << ::testing::PrintToString(record);
  EXPECT_EQ(edkit->LastMessageBoxOwner(module), static_cast<HWND>(host->GetMainWindow()));
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("kyFileSystem::OpenMemoryFile: no memory for a file"),
            std::string::npos);
  EXPECT_EQ(host->NumActiveTools(), 1);
  // A value other than the 500 set before the error, so the text "600gu" can only come from an
  // edit made after it.
  Slide(1003, 1037, 600);
  host->Frame();
  EXPECT_EQ(Text(1038, "Edit", Page(1003)), "600gu") << "the pages still work";
  Run("editAtmos quit");
  // `files` is a local of this test, so the tool must be unloaded and the shared file system put
  // back before the scope ends; otherwise the import would point at a destroyed object.
  host->UnloadTool("caelixx86");
  host->Import().fileSystem = fileSystem;
}

TEST_F(CaelixTest, TheTimerQueuesTheQuotedNameTwentyTimesASecondWhileAGameRuns) {
  // Stands in for the game's command of this name, so that what the timer queues ends up in
  // appliedAtmospheres. It is removed again at the end of the test.
  cmdSystem->AddCommand("setAtmosphere", SetAtmosphere_f, CMDF_SYSTEM, "");
  appliedAtmospheres.clear();
  Start("editAtmos");
  // Moves the test clock by hand: 100 frames of 10 ms make 1000 ms. Twenty commands in that time
  // are one every 50 ms, or every fifth frame. The queue is run once at the end, so each call
  // accounts for its own second only.
  auto second = [this] {
    for (int ms = 0; ms < 1000; ms += 10) {
      kyTestEnv::sys.milliseconds += 10;
      host->Frame();
    }
    env.Run("");
  };
  second();
  EXPECT_TRUE(appliedAtmospheres.empty()) << "no game, nothing queued";
  host->gameView.active = true;
  second();
  EXPECT_EQ(appliedAtmospheres, std::vector<std::string>(20, "clear"));
  // Quoted: a name of two words is one argument.
  edkit->Choose(module, Find(1003, "ComboBox"), edkit->FindItem(module, Find(1003, "ComboBox"), "dawn sky"));
  // Removes the twenty "clear" entries of the second before; without this the vector would hold
  // forty names and the comparison would fail.
  appliedAtmospheres.clear();
  second();
  EXPECT_EQ(appliedAtmospheres, std::vector<std::string>(20, "dawn sky"));
  host->gameView.active = false;
  cmdSystem->RemoveCommand("setAtmosphere");
}

TEST_F(CaelixTest, NamesTheConsoleOrTheTextReadSpeciallyAreRefused) {
  Start("editAtmos");
  // Each name carries a different troublemaker: a semicolon that separates console commands, a
  // line break, quotes that delimit a string, and braces that delimit a declaration's body.
  for (const char* name : {"x;quit", "two\nlines", "say \"hi\"", "a{b}"}) {
    Record();
    Answer(IDOK, name);
    Command(57600);
    const std::vector<std::string> record = Record();
    // Two entries are the name dialog and the refusal. This has to be an ASSERT, because record[1]
    // is read next and would be out of range in a shorter list.
    ASSERT_EQ(record.size(), 2u) << name;
    EXPECT_EQ(record[1].find("MessageBox | The name '"), 0u) << record[1];
    EXPECT_EQ(record[1].find("FileSystemBrowser"), std::string::npos);
  }
  EXPECT_NE(Dump(Find(1003, "ComboBox")).find("\"selection\":0"), std::string::npos) << "still on the first";
  EXPECT_EQ(Atmosphere("x;quit"), nullptr);
}

TEST_F(CaelixTest, SavingWritesTheFileOnlyWhenTheAtmosphereWasEdited) {
  Start("editAtmos");
  Command(57603);
  // SavedText gives an empty string when no such file was written, so this is the check that the
  // command left the disk alone.
  EXPECT_EQ(SavedText("atmosphere/sky.atm"), "") << "unmodified: nothing written";
  Slide(1003, 1037, 700);
  Command(57603);
  const std::string saved = SavedText("atmosphere/sky.atm");
  EXPECT_NE(saved.find("atmosphere clear {\n"), std::string::npos) << saved;
  // The leading tab and the line break pin the whole line, so a value such as 7000 would not
  // match.
  EXPECT_NE(saved.find("\tfogHeightHalf 700\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("atmosphere dusk {"), std::string::npos) << "the other declaration of the file stays";
  // Saving has to clear the flag, since it decides whether a later save writes anything.
  EXPECT_FALSE(Atmosphere("clear")->modified);
}

TEST_F(CaelixTest, SaveAsOntoAnExistingNameOverwritesItWithTheLiveFieldsAndNoFileChoice) {
  Start("editAtmos");
  Slide(1003, 1037, 800);
  Record();
  // Answers are used in the order the dialogs appear: first the name, then the overwrite question.
  Answer(IDOK, "dusk");
  Answer(IDYES);
  Command(32784);
  const std::vector<std::string> record = Record();
  // Comparing the whole list also proves that no file browser opened. The last field is the
  // result: 6 is IDYES.
  EXPECT_EQ(record, (std::vector<std::string>{
                        "DialogName | Save As | clear | 1 | dusk",
                        "MessageBox | An atmosphere named dusk already exists, overwrite it? | Atmosphere & Weather Editor | "
                        "none | yesno | 6"}));
  zuDeclAtmosphere* dusk = Atmosphere("dusk");
  // One char more than the text length, for the terminating zero that building a std::string from
  // text.data() relies on.
  std::vector<char> text(static_cast<size_t>(dusk->GetTextLength()) + 1);
  dusk->GetText(text.data());
  EXPECT_EQ(std::string(text.data()).find("atmosphere dusk {\n\tsunMaterial"), std::string::npos);
  EXPECT_EQ(std::string(text.data()).find("atmosphere dusk {\n"), 0u) << text.data();
  // 800 was only on the slider and never saved under "clear", so dusk must have been given the
  // live fields and not clear's stored text.
  EXPECT_EQ(dusk->fogHeightHalf, 800.0f);
  EXPECT_EQ(dusk->windAngle, 400.0f) << "clear's text from its brace on";
  EXPECT_EQ(ComboSelection(1003), "1") << "dusk is current";
  // clear goes from 400 to 800 by the slider and back to 400: Save As moves the edit to the new
  // name and restores the source.
  EXPECT_EQ(Atmosphere("clear")->fogHeightHalf, 400.0f) << "clear's own edit went into dusk";
  EXPECT_NE(SavedText("atmosphere/sky.atm").find("atmosphere dusk {\n"), std::string::npos);
}

TEST_F(CaelixTest, NewTurnsSpacesIntoUnderscoresAndMakesTheFileAnAtmFile) {
  Start("editAtmos");
  Record();
  Answer(IDOK, "two words");
  Answer(IDOK, "atmosphere/mine.txt");
  Command(57600);
  const std::vector<std::string> record = Record();
  ASSERT_EQ(record.size(), 2u);
  // The prompt already says 'two_words', so the spaces are replaced before the file is asked for.
  EXPECT_EQ(record[1],
            "FileSystemBrowser | 1 | 0 | atm:ZEKT Atmosphere | atmosphere | Choose a file to save 'two_words' to | 0 | 1 | "
            "atmosphere/mine.txt");
  zuDeclAtmosphere* made = Atmosphere("two_words");
  ASSERT_NE(made, nullptr);
  // The chosen extension is replaced, not added to: mine.txt becomes mine.atm and not
  // mine.txt.atm.
  EXPECT_STREQ(made->GetFileName(), "atmosphere/mine.atm");
  EXPECT_EQ(ComboSelection(1003), std::to_string(edkit->FindItem(module, Find(1003, "ComboBox"), "two_words")));

  // An existing name is edited instead, with a word about it.
  Answer(IDOK, "dusk");
  Command(57600);
  // Only the name was answered in advance; the box with a lone OK button needs no prepared answer
  // and records 1, which is IDOK.
  EXPECT_EQ(Record().back(),
            "MessageBox | An atmosphere named 'dusk' already exists,\n this one will be edited instead. | Atmosphere & "
            "Weather Editor | none | ok | 1");
}

TEST_F(CaelixTest, RevertReadsTheTextAgain) {
  Start("editAtmos");
  Slide(1003, 1037, 900);
  // Confirms that the slider reached the declaration; otherwise the checks after No and Yes would
  // say nothing about reverting.
  ASSERT_EQ(Atmosphere("clear")->fogHeightHalf, 900.0f);
  Answer(IDNO);
  Command(32786);
  EXPECT_EQ(Atmosphere("clear")->fogHeightHalf, 900.0f) << "No keeps the edit";
  Answer(IDYES);
  Command(32786);
  EXPECT_EQ(Atmosphere("clear")->fogHeightHalf, 400.0f);
  EXPECT_EQ(Text(1038, "Edit", Page(1003)), "400gu") << "the pages were told";
}

// Unsaved edits are never dropped without a question: the combo box, New and the close ask first.
TEST_F(CaelixTest, SwitchingAwayFromUnsavedEditsAsksAndCancelKeepsEverything) {
  Start("editAtmos");
  const HWND combo = Find(1003, "ComboBox");
  Slide(1003, 1037, 650);
  Record();
  Answer(IDCANCEL);
  edkit->Choose(module, combo, 1);
  // The final 2 is IDCANCEL, the prepared answer, which shows that this question consumed it.
  EXPECT_EQ(Record(), (std::vector<std::string>{"MessageBox | The atmosphere 'clear' has unsaved changes.\nSave them "
                                                "before going on? | Atmosphere & Weather Editor | question | "
                                                "yesnocancel | 2"}));
  // Checked apart from the question, because the box must show the atmosphere still being edited
  // and not the entry that was picked.
  EXPECT_EQ(ComboSelection(1003), "0") << "clear stays current";
  EXPECT_EQ(Atmosphere("clear")->fogHeightHalf, 650.0f);

  // New: Cancel keeps it too, and no file is asked for.
  Answer(IDOK, "fresh");
  Answer(IDCANCEL);
  Command(57600);
  // The name dialog and the question about unsaved changes. A third entry would mean the file
  // browser came up in spite of Cancel.
  EXPECT_EQ(Record().size(), 2u);
  EXPECT_EQ(Atmosphere("fresh"), nullptr);

  // The close: Cancel leaves the dialog open and nothing queued.
  Answer(IDCANCEL);
  Command(32782);
  // Runs the queue so that a quit wrongly left there would take effect before the tools are
  // counted.
  env.Run("");
  EXPECT_EQ(host->NumActiveTools(), 1);
  EXPECT_EQ(Atmosphere("clear")->fogHeightHalf, 650.0f);

  // No drops the edits and switches; Yes saves them first.
  Answer(IDNO);
  edkit->Choose(module, combo, 1);
  EXPECT_EQ(ComboSelection(1003), "1");
  EXPECT_EQ(Atmosphere("clear")->fogHeightHalf, 400.0f);
  // "dusk" is current by now, so this edit and the 333 found in the file belong to it, not to
  // "clear".
  Slide(1003, 1037, 333);
  Answer(IDYES);
  edkit->Choose(module, combo, 0);
  EXPECT_NE(SavedText("atmosphere/sky.atm").find("\tfogHeightHalf 333\n"), std::string::npos);
  EXPECT_EQ(ComboSelection(1003), "0");
}

TEST_F(CaelixTest, ACancelledFileChoiceLeavesTheCurrentAtmosphereCurrentAndValid) {
  Start("editAtmos");
  Answer(IDOK, "fresh");
  // Nothing has been edited, so no question about unsaved changes comes between, and this answer
  // goes to the file browser.
  Answer(IDCANCEL);
  Command(57600);
  zuDeclAtmosphere* clear = Atmosphere("clear");
  EXPECT_EQ(clear->GetState(), DS_PARSED);
  EXPECT_EQ(clear->windAngle, 400.0f);
  EXPECT_EQ(ComboSelection(1003), "0");
  EXPECT_EQ(Dump(Find(1003, "ComboBox")).find("fresh"), std::string::npos);
}

TEST_F(CaelixTest, ReturnAndEscapeDoNotCloseTheEditor) {
  Start("editAtmos");
  for (int key : {VK_RETURN, VK_ESCAPE}) {
    // Dialog handling in Win32 turns Return into IDOK and Escape into IDCANCEL while messages are
    // being fetched. The key is therefore posted to a child control and picked up by the next
    // frame, not sent straight to a window procedure.
    edkit->Post(module, Find(1037, "Slider", Page(1003)), WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    host->Frame();
    EXPECT_NE(edkit->MainWindow(module), nullptr);
    EXPECT_NE(Find(1000, "Dialog"), nullptr) << key;
  }
  env.Run("");
  EXPECT_EQ(host->NumActiveTools(), 1);
}

TEST_F(CaelixTest, TheComboBoxListsEveryAtmosphereAndShowsTheCurrentOne) {
  Start("editAtmos");
  EXPECT_NE(Dump(Find(1003, "ComboBox")).find("\"items\":[\"clear\",\"dusk\",\"dawn sky\"],\"selection\":0"),
            std::string::npos)
      << Dump(Find(1003, "ComboBox"));
  edkit->Choose(module, Find(1003, "ComboBox"), 1);
  EXPECT_EQ(ComboSelection(1003), "1");
  EXPECT_EQ(Text(1040, "Edit", Page(1003)), "-500gu");
}

TEST_F(CaelixTest, ToolTipsShowTheTextAfterTheStringsNewline) {
  Start("editAtmos");
  const HWND main = edkit->MainWindow(module);
  NMTTDISPINFOA ansi{};
  ansi.hdr = NMHDR{nullptr, 57600, TTN_NEEDTEXTA};
  // The answer comes back in the caller's own structure: the handler writes the tip into szText,
  // with an ANSI and a wide form of the request to serve.
  edkit->Send(module, main, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&ansi));
  EXPECT_STREQ(ansi.szText, "Create new atmosphere");
  NMTTDISPINFOW wide{};
  wide.hdr = NMHDR{nullptr, 32786, TTN_NEEDTEXTW};
  edkit->Send(module, main, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&wide));
  EXPECT_EQ(std::wstring(wide.szText), L"Discard all changes");
  // A control named by its window: its own number's string; none gives an empty tip.
  ansi = NMTTDISPINFOA{};
  // With TTF_IDISHWND set, idFrom holds a window handle and not a command number, so the handler
  // has to get the control's id from the window first.
  ansi.hdr = NMHDR{nullptr, reinterpret_cast<UINT_PTR>(Find(1003, "ComboBox")), TTN_NEEDTEXTA};
  ansi.uFlags = TTF_IDISHWND;
  // Without this text an untouched buffer would pass as an empty tip; now the handler has to clear
  // it actively.
  std::snprintf(ansi.szText, sizeof(ansi.szText), "stale");
  edkit->Send(module, main, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&ansi));
  EXPECT_STREQ(ansi.szText, "");
}

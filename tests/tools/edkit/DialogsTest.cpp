// The scripted modal dialogs with their records, the modeless colour picker and the task stack.
#include <string>
#include <vector>

#include "tests/tools/edkit/EdKitFixture.h"
#include "tools/edkit/GLUtility.h"
#include "tools/edkit/Menu.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/ToolDialogs.h"
#include "tools/edkit/WinApp.h"

TEST_F(EdKitTest, ModalDialogsAnswerFromTheScriptAndRecordWhatTheyShowed) {
  Start();
  // Makes the tool's module the current one for this scope; the dialogs below are not handed a
  // module themselves.
  AFX_MANAGE_STATE(module);
  // Answers are used up in the order queued, one for each modal dialog: the message box, the file
  // browser, then the name dialog. Adding a dialog in between would shift the rest.
  test->Answer(module, IDNO, "");
  test->Answer(module, IDOK, "vonogen/vonostamps/foo");
  test->Answer(module, IDOK, "my atmosphere");
  EXPECT_EQ(MessageBox(nullptr, "Save changes to unnamed.vonostamp?", "Stamp Browser", MB_YESNOCANCEL | MB_ICONQUESTION),
            IDNO);
  CFileSystemBrowser browser;
  browser.AddFileFilter("vonostamp", "VonoStamp files (*.vonostamp)");
  browser.SetInitialFolder("vonogen/vonostamps/");
  browser.SetMode(CFileSystemBrowser::MODE_SAVE);
  browser.SetFlag(6);
  ASSERT_EQ(browser.DoModal(), IDOK);
  EXPECT_STREQ(browser.GetFileName(), "vonogen/vonostamps/foo");
  CDialogName name("New atmosphere", "sky");
  ASSERT_EQ(name.DoModal(), IDOK);
  EXPECT_STREQ(name.m_name, "my atmosphere");
  // Without an answer: Cancel, or OK for a box with nothing else; the name keeps its preset.
  CDialogName unanswered("Save As", "keep");
  // The three answers are used up by now, so this dialog gets the default. Its record ends in 2,
  // the value of IDCANCEL, with no text.
  EXPECT_EQ(unanswered.DoModal(), IDCANCEL);
  EXPECT_STREQ(unanswered.m_name, "keep");
  EXPECT_EQ(AfxMessageBox("done"), IDOK);
  CPreferencesDialog about(&tool);
  about.AddPage(new CPrefsAbout(&tool), "Help", "About");
  EXPECT_EQ(about.DoModal(), IDOK);

  // The record keeps the order in which the dialogs ran and includes those without an answer. The
  // numbers for the outcome are the standard button values: 1 for IDOK, 2 for IDCANCEL and 7 for
  // IDNO.
  EXPECT_EQ(test->TakeRecord(module),
            (std::vector<std::string>{
                "MessageBox | Save changes to unnamed.vonostamp? | Stamp Browser | question | yesnocancel | 7",
                "FileSystemBrowser | 1 | 6 | vonostamp:VonoStamp files (*.vonostamp) | vonogen/vonostamps/ |  | 0 | 1 | "
                "vonogen/vonostamps/foo",
                "DialogName | New atmosphere | sky | 1 | my atmosphere",
                "DialogName | Save As | keep | 2 | ",
                "MessageBox | done |  | none | ok | 1",
                "PreferencesDialog | Help/About (About) | 1",
            }));
}

namespace {

// Each request gets a callback and a list of its own, so the test can tell which request a colour
// went to.
std::vector<zuColor4> picked;
void Picked(zuColor4 c, float) { picked.push_back(c); }
std::vector<zuColor4> other;
void PickedOther(zuColor4 c, float) { other.push_back(c); }

}  // namespace

TEST_F(EdKitTest, TheColourPickerSendsTheScriptsColoursThroughTheRequestsCallback) {
  Start();
  AFX_MANAGE_STATE(module);
  // The lists outlive a test, so they are emptied before use.
  picked.clear();
  other.clear();
  CWinApp app;
  // Queued before the picker exists; it waits until the application's message loop runs.
  test->QueueColor(module, 1.0f, 0.5f, 0.0f, 1.0f);
  colorPickerInfo_t request;
  request.color = zuColor4{0.1f, 0.2f, 0.3f, 1.0f};
  request.changed = new zuFunctions::zuCallableCaller2<void, zuColor4, float>(&Picked);
  CDialogColorPicker* picker = CDialogColorPicker::DoColor(request);
  // The caller destroys its callback as soon as DoColor returns. The later colour still reaches
  // Picked, so the picker must not depend on the caller's object.
  request.changed->Destroy();
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picked.empty()) << "the colours come through the pump, as a user's would";
  app.Run();
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], (zuColor4{1.0f, 0.5f, 0.0f, 1.0f}));

  // A second request redirects the open picker; the colour it shows is the new request's.
  colorPickerInfo_t second;
  second.color = zuColor4{0.0f, 0.0f, 1.0f, 1.0f};
  second.changed = new zuFunctions::zuCallableCaller2<void, zuColor4, float>(&PickedOther);
  // The same pointer comes back: there is one picker, and a new request takes it over instead of
  // opening another.
  EXPECT_EQ(CDialogColorPicker::DoColor(second), picker);
  second.changed->Destroy();
  // PickColor acts at once, without the message loop. The first list stays at one entry, which
  // shows that the old callback was replaced and not merely joined by the new one.
  ASSERT_TRUE(test->PickColor(module, 0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(picked.size(), 1u);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0], (zuColor4{0.0f, 1.0f, 0.0f, 1.0f}));

  // Closes the modeless picker with the rest of the windows. With none open, PickColor has nothing
  // to act on and returns false.
  tool.ShutdownUI();
  EXPECT_EQ(CDialogColorPicker::Current(), nullptr);
  EXPECT_FALSE(test->PickColor(module, 0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(EdKitTest, TasksAreRecordedAndCancelledOnlyWhereAllowed) {
  Start();
  // The wish to cancel is set before any task exists and stays set, so what changes below is only
  // whether the tool listens to it.
  test->CancelTasks(module, true);
  tool.PushTask("Compiling", 0, 3);
  EXPECT_FALSE(tool.TaskCanceled()) << "a task that does not allow cancelling runs on";
  tool.AllowTaskCancel(true);
  tool.StepTask();
  // Renames the running task, which is why the PopTask line carries the new text.
  tool.UpdateTask("Compiling sheet");
  EXPECT_TRUE(tool.TaskCanceled());
  tool.PopTask();
  // With the stack empty there is no task to cancel, though the scripted wish still stands.
  EXPECT_FALSE(tool.TaskCanceled());
  // AllowTaskCancel and TaskCanceled leave no lines. "1/3" is one step done of the three given to
  // PushTask.
  EXPECT_EQ(test->TakeRecord(module), (std::vector<std::string>{"PushTask | Compiling | 3", "StepTask | Compiling | 1/3",
                                                                "UpdateTask | Compiling sheet",
                                                                "PopTask | Compiling sheet"}));
}

TEST_F(EdKitTest, SystemUtilitiesAnswerFromTheScriptAndRecordTheirCalls) {
  Start();
  AFX_MANAGE_STATE(module);
  EXPECT_FALSE(zuSystemUtilities::KeyDownSync(VK_SHIFT));
  // Key states come from the script and not from the keyboard, so the result does not depend on
  // what is held down while the tests run.
  test->SetKeyDown(module, VK_SHIFT, true);
  EXPECT_TRUE(zuSystemUtilities::KeyDownSync(VK_SHIFT));
  zuSystemUtilities::Beep();
  CMenu popup;
  popup.AppendMenu(MF_STRING, 100, "Close");
  popup.AppendMenu(MF_SEPARATOR);
  popup.AppendMenu(MF_STRING, 101, "Close others");
  CWnd tabs;
  // The last argument is the window's id, and the 7 in the records is how the popup's owner is
  // recognised.
  ASSERT_TRUE(tabs.Create(nullptr, "", WS_POPUP, CRect(), nullptr, 7));
  // One answer for two popups: the first returns command 101, the second finds none and returns 0.
  test->Answer(module, 101, "");
  EXPECT_EQ(zuSystemUtilities::HandlePopup(&tabs, &popup, 10, 20), 101u);
  EXPECT_EQ(zuSystemUtilities::HandlePopup(&tabs, &popup, 10, 20), 0u) << "no answer: nothing chosen";
  // The separator is left out of the recorded items, and the query for the key state is not
  // recorded at all.
  EXPECT_EQ(test->TakeRecord(module), (std::vector<std::string>{"Beep", "HandlePopup | 7 | 10 20 | 100 Close; 101 Close others | 101",
                                                                "HandlePopup | 7 | 10 20 | 100 Close; 101 Close others | 0"}));
}

// The atmosphere editor's main window and its tab control.
#include "tools/caelix/MainDialog.h"

#include <cstring>
#include <string>

#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "renderer/RenderWorld.h"
#include "tools/caelix/CloudLayerDialog.h"
#include "tools/caelix/FogDialog.h"
#include "tools/caelix/PageControls.h"
#include "tools/caelix/PostProcessDialog.h"
#include "tools/caelix/SkyLightDialog.h"
#include "tools/caelix/WeatherDialog.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Preferences.h"
#include "tools/edkit/ToolDialogs.h"

using namespace zuCaelixControls;

namespace {

const char* const caption = "Atmosphere & Weather Editor";

// The text a writer wrote into a memory file, from its first "{" on (all of it without one), under
// a new head: "<keyword> <name> {...".
std::string Retitled(kyFile_Memory& file, const char* keyword, const char* name) {
  // The length is passed explicitly, so the buffer needn't end in a zero.
  const std::string text(file.GetDataPtr(), static_cast<size_t>(file.Length()));
  const size_t brace = text.find('{');
  // With keyword "atmosphere" and name "dusk", a text of "x old { a }" becomes "atmosphere dusk {
  // a }": whatever stood before the brace, the old name included, is dropped.
  return std::string(keyword) + " " + name + " " + (brace == std::string::npos ? text : text.substr(brace));
}

}  // namespace

//===================== tab control =====================

const UINT CCaelixTabControl::pageResources[NUM_PAGES] = {1001, 1002, 1003, 1005, 1006};
// The doubled ampersand shows as a single one, since a lone one in a tab label marks the next
// letter as a shortcut.
const char* const CCaelixTabControl::pageTitles[NUM_PAGES] = {"Skydome && Clouds", "Sunlight", "Fog",
                                                              "Post Processing", "Wind && Precipitation"};

// The order here must match pageResources and pageTitles, because InitPages pairs the three by
// index. The control owns the pages; they get their windows later, in InitPages.
CCaelixTabControl::CCaelixTabControl(zuWindowedGameTool* tool) {
  pages[0] = new CCloudLayerDialog(tool, nullptr);
  pages[1] = new CSkyLightDialog();
  pages[2] = new CFogDialog();
  pages[3] = new CPostProcessDialog();
  pages[4] = new CWeatherDialog2(tool, nullptr);
}

CCaelixTabControl::~CCaelixTabControl() {
  for (CDialog*& page : pages) {
    delete page;
    page = nullptr;
  }
}

// The tab control must already be attached to its window, as items are inserted into it here.
// Windows selects the first item inserted, so the first page is the one shown at the end.
void CCaelixTabControl::InitPages(CWnd* dialog) {
  for (int i = 0; i < NUM_PAGES; i++) {
    pages[i]->Create(pageResources[i], dialog);
    pages[i]->ShowWindow(SW_HIDE);
    InsertItem(i, pageTitles[i]);
  }
  ShowSelectedPage();
}

// The old page is hidden before the new one is looked up, so at most one is visible. With no tab
// selected the index is -1, Page gives null and nothing is shown.
void CCaelixTabControl::ShowSelectedPage() {
  const int selected = GetCurSel();
  if (shown && shown->GetSafeHwnd()) shown->ShowWindow(SW_HIDE);
  shown = Page(selected);
  if (!shown || !shown->GetSafeHwnd()) return;
  // The display area below the tabs, in the dialog's client coordinates.
  RECT r;
  GetWindowRect(&r);
  const int tabHeight = 22;
  // For a rectangle from (10, 40) to (510, 440) the page lands at (12, 62), 496 wide and 376 high:
  // 22 units are left for the tabs and 2 for the border on the other sides.
  shown->MoveWindow(r.left + 2, r.top + tabHeight, (r.right - r.left) - 4, (r.bottom - r.top) - tabHeight - 2, TRUE);
  shown->ShowWindow(SW_SHOW);
}

//===================== main dialog =====================

CCaelixMainDialog::CCaelixMainDialog(zuWindowedGameTool* tool) : CSnappedDialog(tool, 1000, nullptr), tabs(tool) {
  MapNotify(TCN_SELCHANGE, 1000, 1000, [this](NMHDR*, LRESULT* result) {
    tabs.ShowSelectedPage();
    *result = 0;
  });
  // The combo box has already moved to the new row when this arrives. If the user cancels,
  // AtmosphereChanged puts the selection back on the atmosphere still being edited.
  MapNotify(CBN_SELCHANGE, 1003, [this] {
    if (ConfirmLeave()) {
      SelectFromCombo();
    } else {
      AtmosphereChanged();
    }
  });
  MapCommand(57600, [this] { OnNewAtmosphere(); });
  MapToolTips(*this);
  MapCommand(32786, [this] { OnRevertAtmosphere(); });
  MapCommand(57603, [this] { OnSaveAtmosphere(); });
  MapCommand(32784, [this] { OnSaveAtmosphereAs(); });
  MapCommand(32782, [this] { OnClose(); });
  MapCommand(32822, [] { ShowAboutBox(); });
  MapMessage(WM_KICKIDLE, [this](WPARAM, LPARAM) -> LRESULT {
    IdleUpdate();
    return TRUE;
  });
}

CCaelixMainDialog::~CCaelixMainDialog() {
  // Destroying the window here, while the tabs, menu and tool bar still exist, lets this class's
  // OnDestroy run and stop the timer.
  if (m_hWnd) DestroyWindow();
}

BOOL CCaelixMainDialog::OnInitDialog() {
  CSnappedDialog::OnInitDialog();
  // The tab control is attached first because InitPages inserts tabs into it, and the pages exist
  // before this window starts listening for atmosphere changes.
  tabs.SubclassDlgItem(1000, this);
  tabs.InitPages(this);
  caelixState->AddListener(this);
  FillCombo();
  AtmosphereChanged();
  kyRenderWorld* world = zuToolLib::import.game ? zuToolLib::import.game->renderWorld : nullptr;
  // Editing starts with the atmosphere the running map shows. Without a game or a world, or when
  // the name isn't in the list, the selection made by AtmosphereChanged stands.
  if (zuDeclAtmosphere* shown = world ? world->GetAtmosphere() : nullptr) {
    CComboBox* combo = Combo(this, 1003);
    const int row = combo ? combo->FindStringExact(-1, shown->GetName()) : -1;
    if (row >= 0) {
      combo->SetCurSel(row);
      SelectFromCombo();
    }
  }
  if (!timer) timer = SetTimer(1, 50);
  menu.LoadMenuA(1022);
  menu.LoadToolbar(1018);
  SetMenu(&menu);
  CToolCmdUI::InitToolbar(this, toolbar, 1091, 1018);
  CLayoutManager layout(this);
  layout.AddLayoutEntry(1018, 16);
  if (zuPreferences::zuPreferenceManager* prefs = caelixEditor.GetPreferences()) {
    // The placement name must stay the same as the one OnClose stores under, or the window won't
    // find its saved position.
    prefs->RestoreWindowPlacement(this, caelixEditor.GetWindowPlacementHandle(), "AtmosphereDialog");
  }
  return TRUE;
}

BOOL CCaelixMainDialog::PreTranslateMessage(MSG* msg) {
  // Neither key closes the editor.
  if (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    // The message still goes on, but with no key in it, so the dialog handling doesn't turn Enter
    // or Escape into an OK or Cancel command.
    msg->wParam = 0;
  }
  return CSnappedDialog::PreTranslateMessage(msg);
}

void CCaelixMainDialog::FillCombo() {
  CComboBox* combo = Combo(this, 1003);
  if (!combo) return;
  // Emptying the list first keeps a refill from doubling the names. It also clears the selection,
  // which is why AtmosphereChanged sets it again after calling this.
  combo->ResetContent();
  const int type = caelixState->AtmosphereType();
  const int count = declManager->GetNumDecls(type);
  for (int i = 0; i < count; i++) {
    if (kyDecl* decl = declManager->DeclByIndex(type, i, false)) combo->AddString(decl->GetName());
  }
}

void CCaelixMainDialog::AtmosphereChanged() {
  FillCombo();
  CComboBox* combo = Combo(this, 1003);
  zuDeclAtmosphere* current = caelixState->GetAtmosphere();
  // If the current name isn't found, the search gives -1, and that clears the selection.
  if (combo && current) combo->SetCurSel(combo->FindStringExact(-1, current->GetName()));
}

void CCaelixMainDialog::SelectFromCombo() {
  CComboBox* combo = Combo(this, 1003);
  if (!combo || combo->GetCurSel() < 0) return;
  CString name;
  combo->GetText(combo->GetCurSel(), name);
  if (caelixState->SelectAtmosphere(name) == 2) AtmosphereChanged();
}

// Asked before anything that leaves the current atmosphere: another choice in the combo box, a new
// atmosphere or closing. Callers must stop on false. An unmodified or absent atmosphere passes
// without a question.
bool CCaelixMainDialog::ConfirmLeave() {
  zuDeclAtmosphere* current = caelixState->GetAtmosphere();
  if (!current || !current->modified) return true;
  const std::string text = std::string("The atmosphere '") + current->GetName() +
                           "' has unsaved changes.\nSave them before going on?";
  switch (MessageBox(GetSafeHwnd(), text.c_str(), caption, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES: current->Save(); return true;
    case IDNO: caelixState->DropEdits(); return true;
    default: return false;
  }
}

// At 50 ms this queues up to 20 commands a second, which is how edits made on the pages keep
// reaching the running map. Nothing is queued while the game view is inactive.
void CCaelixMainDialog::OnTimer(UINT_PTR) {
  zuGameView* view = zuToolLib::import.gameView;
  zuDeclAtmosphere* current = CurrentAtmosphere();
  if (view && view->IsGameViewActive() && current) {
    // Quoted: the name is one argument whatever it holds.
    QueueCommand((std::string("setAtmosphere \"") + current->GetName() + "\"\n").c_str());
  }
  Default();
}

void CCaelixMainDialog::OnNewAtmosphere() {
  char name[256];
  if (!AskDeclarationName(this, "New atmosphere", "", name, sizeof(name))) return;
  // The name is asked for first, so cancelling that box never brings up the question about unsaved
  // edits.
  if (!ConfirmLeave()) return;
  if (caelixState->SelectAtmosphere(name) == 1) {
    const std::string text =
        std::string("An atmosphere named '") + name + "' already exists,\n this one will be edited instead.";
    MessageBox(GetSafeHwnd(), text.c_str(), caption, MB_OK);
  }
}

void CCaelixMainDialog::OnRevertAtmosphere() {
  zuDeclAtmosphere* current = caelixState->GetAtmosphere();
  if (!current) return;
  if (MessageBox(GetSafeHwnd(), "You will lose all changes since the last save. Continue?", caption,
                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  current->Invalidate();
  // The name is copied, so the string handed to SelectAtmosphere doesn't depend on the
  // declaration's own storage during the reload.
  const kyStr name = current->GetName();
  caelixState->SelectAtmosphere(name.c_str());
}

void CCaelixMainDialog::OnSaveAtmosphere() {
  if (zuDeclAtmosphere* current = caelixState->GetAtmosphere()) current->Save();
}

// Writes the current atmosphere's text into a declaration of another name. The same name is a
// plain save, a name in use needs a yes to overwrite, and a new name needs a file before its
// declaration is created. Each refusal returns before the target is changed.
void CCaelixMainDialog::OnSaveAtmosphereAs() {
  zuDeclAtmosphere* current = caelixState->GetAtmosphere();
  if (!current) return;
  char name[256];
  if (!AskDeclarationName(this, "Save As", current->GetName(), name, sizeof(name))) return;
  if (std::strcmp(name, current->GetName()) == 0) {
    OnSaveAtmosphere();
    return;
  }
  const int type = caelixState->AtmosphereType();
  if (declManager->FindType(type, name, false)) {
    const std::string text = std::string("An atmosphere named ") + name + " already exists, overwrite it?";
    if (MessageBox(GetSafeHwnd(), text.c_str(), caption, MB_YESNO) != IDYES) return;
  } else {
    char path[256];
    if (!ChooseAtmFile(name, path, sizeof(path))) return;
    declManager->CreateNewDecl(type, name, path);
  }
  // The file serves only as a buffer to catch what Write produces. It is a plain pointer, so it
  // has to be closed both on the normal way out and in the catch block, which then passes the
  // exception on.
  kyFile_Memory* file = fileSystem->OpenMemoryFile(name);
  if (!file) return;
  try {
    current->Write(file);
    const std::string text = Retitled(*file, "atmosphere", name);
    kyDecl* target = declManager->FindType(type, name, false);
    if (target) {
      // The order matters: the target takes the text and parses it before it is selected, so the
      // pages show the copied values, and its source file is rewritten last.
      target->SetText(text.c_str());
      target->ParseLocal();
      caelixState->SelectAtmosphere(name);
      target->ReplaceSourceFileText();
    }
  } catch (...) {
    fileSystem->CloseFile(file);
    throw;
  }
  fileSystem->CloseFile(file);
}

void CCaelixMainDialog::OnClose() {
  if (!ConfirmLeave()) return;
  // The timer stops before the quit command is queued, so no further setAtmosphere is queued
  // behind it. A Cancel above leaves the timer running and the window open.
  if (timer) {
    KillTimer(timer);
    timer = 0;
  }
  if (zuPreferences::zuPreferenceManager* prefs = caelixEditor.GetPreferences()) {
    prefs->StoreWindowPlacement(this, caelixEditor.GetWindowPlacementHandle(), "AtmosphereDialog");
  }
  QueueCommand("editAtmos quit\n");
  Default();
}

void CCaelixMainDialog::OnDestroy() {
  CSnappedDialog::OnDestroy();
  // Covers a window destroyed without OnClose. After OnClose the timer is already 0, so it isn't
  // stopped twice.
  if (timer) {
    KillTimer(timer);
    timer = 0;
  }
}

void CCaelixMainDialog::IdleUpdate() {
  UpdateCommandUI(this, toolbar);
}

// The scripted modal dialogs and the colour picker.
#include "tools/edkit/ToolDialogs.h"

#include <algorithm>

#include "tools/edkit/Module.h"

namespace {

// Answers the modal dialogs from the module's script without opening a window for them, and drives
// one real, modeless colour picker per module. Each DoModal takes an answer, writes one record
// line and returns the button, so filters, titles and pages have to be set before that call. The
// picker instead posts messages to itself, and each one handled moves a colour from the module's
// queue to the requester's callback.
zuEdKitModule* ModuleOf(CWnd* w) { return w && w->GetModule() ? w->GetModule() : zuEdKitModule::Current(); }

// The picker's own message: the next scripted colour.
constexpr UINT WM_PICKER_SCRIPTED = WM_USER + 0x1E1;

}  // namespace

void CFileSystemBrowser::AddFileFilter(const char* extension, const char* text) {
  filters.emplace_back(extension ? extension : "", text ? text : "");
}

int CFileSystemBrowser::DoModal() {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m) return IDCANCEL;
  const zuEdKitModule::answer_t a = m->TakeAnswer(IDCANCEL);
  // The name changes on OK alone, so after a cancel GetFileName still returns the earlier choice.
  if (a.button == IDOK) fileName = a.text;
  std::string list;
  // Filters ("map", "Maps") and ("txt", "Text") give "map:Maps; txt:Text".
  for (const auto& f : filters) list += (list.empty() ? "" : "; ") + f.first + ":" + f.second;
  m->Record("FileSystemBrowser | " + std::to_string(mode) + " | " + std::to_string(flags) + " | " + list + " | " +
            initialFolder + " | " + title + " | " + std::to_string(source) + " | " + std::to_string(a.button) + " | " +
            (a.button == IDOK ? a.text : ""));
  // Any button other than IDOK comes back as IDCANCEL, while the record keeps the raw number.
  return a.button == IDOK ? IDOK : IDCANCEL;
}

CDialogName::CDialogName(const char* dialogTitle, const char* preset, CWnd*)
    : m_name(preset ? preset : ""), title(dialogTitle ? dialogTitle : "") {}

int CDialogName::DoModal() {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m) return IDCANCEL;
  // Copied first because an OK answer overwrites m_name, and the record shows both the preset and
  // the entered text.
  const std::string preset = m_name.Str();
  const zuEdKitModule::answer_t a = m->TakeAnswer(IDCANCEL);
  if (a.button == IDOK) m_name = a.text;
  m->Record("DialogName | " + title + " | " + preset + " | " + std::to_string(a.button) + " | " +
            (a.button == IDOK ? a.text : ""));
  return a.button == IDOK ? IDOK : IDCANCEL;
}

void CPreferencesDialog::AddPage(CPrefsPage* page, const char* category, const char* name) {
  pages.push_back({page, category ? category : "", name ? name : ""});
}

CPreferencesDialog::~CPreferencesDialog() {
  // AddPage hands over ownership, so a page must come from new, be added once and not be deleted
  // by the caller.
  for (page_t& p : pages) delete p.page;
}

int CPreferencesDialog::DoModal() {
  zuEdKitModule* m = ModuleOf(parent);
  if (!m) return IDCANCEL;
  // Unlike the other two dialogs, this one passes IDOK to TakeAnswer and returns the button
  // unchanged.
  const int answer = m->TakeAnswer(IDOK).button;
  std::string list;
  for (const page_t& p : pages) {
    list += (list.empty() ? "" : "; ") + p.category + "/" + p.name + " (" + (p.page ? p.page->PageKind() : "") + ")";
  }
  m->Record("PreferencesDialog | " + list + " | " + std::to_string(answer));
  return answer;
}

CDialogColorPicker* CDialogColorPicker::Current() {
  zuEdKitModule* m = zuEdKitModule::Current();
  return m ? static_cast<CDialogColorPicker*>(m->colorPicker) : nullptr;
}

CDialogColorPicker* CDialogColorPicker::DoColor(const colorPickerInfo_t& request) {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m) return nullptr;
  CDialogColorPicker* picker = Current();
  // An open picker is reused, so its window and message handler are set up once and only the
  // request below is replaced.
  if (!picker) {
    picker = new CDialogColorPicker;
    if (!picker->CreateEx(0, "ColorPicker", "Color Picker", WS_POPUP | WS_VISIBLE, RECT{0, 0, 220, 260}, nullptr, 0)) {
      delete picker;
      return nullptr;
    }
    picker->MapMessage(WM_PICKER_SCRIPTED, [picker](WPARAM, LPARAM) -> LRESULT {
      zuEdKitModule* mod = picker->GetModule();
      // More messages than colours can be waiting: a second DoColor with two colours still queued
      // posts two more messages, and the surplus ones find the queue empty and do nothing.
      if (mod && !mod->colors.empty()) {
        const zuColor4 c = mod->colors.front();
        mod->colors.pop_front();
        picker->Pick(c);
      }
      return 0;
    });
    m->colorPicker = picker;
  }
  picker->color = request.color;
  picker->value = request.value;
  if (picker->changed) picker->changed->Destroy();
  // The picker keeps its own clone, which it must Destroy when the request is replaced or the
  // picker goes.
  picker->changed = request.changed ? request.changed->Clone() : nullptr;
  m->Record("ColorPicker | " + std::to_string(request.color.r) + " " + std::to_string(request.color.g) + " " +
            std::to_string(request.color.b) + " " + std::to_string(request.color.a));
  // Posted rather than called, so the callback gets these colours when messages are pumped, after
  // DoColor has returned.
  for (size_t i = 0; i < m->colors.size(); i++) picker->PostMessage(WM_PICKER_SCRIPTED);
  return picker;
}

void CDialogColorPicker::Close() {
  if (CDialogColorPicker* picker = Current()) picker->DestroyWindow();
}

void CDialogColorPicker::Pick(const zuColor4& c) {
  // Stored before the callback runs, so a callback that asks Color() gets the new colour.
  color = c;
  if (changed) changed->Invoke(c, value);
}

CDialogColorPicker::~CDialogColorPicker() {
  // Clears the module's pointer so that Current() does not return a deleted picker and the next
  // DoColor creates a new one.
  if (module && module->colorPicker == this) module->colorPicker = nullptr;
  if (changed) changed->Destroy();
}

void CColorMarker::SetColor(float r, float g, float b) {
  const float c[3] = {r, g, b};
  for (int i = 0; i < 3; i++) {
    const float v = c[i] * 255.0f;
    // Clamping comes before the cast because converting an out-of-range float to uint8_t is
    // undefined. 0.5 gives 127.5 and is cut to 127, 1.2 gives 306 and becomes 255, and -0.1
    // becomes 0.
    rgba[i] = static_cast<uint8_t>(v <= 0.0f ? 0.0f : v >= 255.0f ? 255.0f : v);
  }
  rgba[3] = 255;
  SetWindowText((std::to_string(rgba[0]) + " " + std::to_string(rgba[1]) + " " + std::to_string(rgba[2]) + " " +
                 std::to_string(rgba[3]))
                    .c_str());
}

void CXPButton::DrawAsToolbar(CWnd* button, int flat, int hot) {
  if (zuEdKitModule* m = ModuleOf(button)) {
    m->Record("DrawAsToolbar | " + std::to_string(button ? button->GetDlgCtrlID() : 0) + " | " + std::to_string(flat) +
              " | " + std::to_string(hot));
  }
}

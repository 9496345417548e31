// The control helpers the atmosphere editor's windows share: sliders that show a float truncated
// toward zero, position texts, colour buttons and the tool-tip text of a command.
#pragma once

#include <cstdio>
#include <string>

#include "corelib/math/Vector.h"
#include "tools/edkit/Dialog.h"
#include "tools/edkit/Frame.h"
#include "tools/edkit/Layout.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/ToolDialogs.h"

namespace zuCaelixControls {

inline CSliderCtrl* Slider(CWnd* page, UINT id) { return dynamic_cast<CSliderCtrl*>(page->GetDlgItem(id)); }

inline void SetRange(CWnd* page, UINT id, int minPos, int maxPos) {
  if (CSliderCtrl* s = Slider(page, id)) s->SetRange(minPos, maxPos, TRUE);
}

// A value shown on a slider: truncated toward zero, kept inside the slider's range. Scaled floats
// come in double precision, so 0.84 times 100 shows as 83, as on the original machines.
inline void SetPos(CWnd* page, UINT id, double v) {
  CSliderCtrl* s = Slider(page, id);
  if (!s) return;
  const int pos = v >= 2147483647.0 ? 2147483647 : v <= -2147483647.0 ? -2147483647 : static_cast<int>(v);
  s->SetPos(pos);
}

inline int Pos(CWnd* page, UINT id) {
  CSliderCtrl* s = Slider(page, id);
  return s ? s->GetPos() : 0;
}

inline void SetText(CWnd* page, UINT id, const std::string& text) {
  if (CWnd* w = page->GetDlgItem(id)) w->SetWindowText(text.c_str());
}

inline std::string Format(const char* format, int value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, value);
  return buffer;
}

// A slider position as degrees: "%i" and the degree sign of Windows-1252.
inline std::string Degrees(int value) { return Format("%i", value) + "\xB0"; }

inline void SetColor(CWnd* page, UINT id, const float* rgb) {
  if (CColorMarker* m = dynamic_cast<CColorMarker*>(page->GetDlgItem(id))) m->SetColor(rgb[0], rgb[1], rgb[2]);
}

inline void Enable(CWnd* page, UINT id, bool on) {
  if (CWnd* w = page->GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
}

inline bool Checked(CWnd* page, UINT id) {
  CButton* b = dynamic_cast<CButton*>(page->GetDlgItem(id));
  return b && b->GetCheck() != 0;
}

inline void SetCheck(CWnd* page, UINT id, bool on) {
  if (CButton* b = dynamic_cast<CButton*>(page->GetDlgItem(id))) b->SetCheck(on ? 1 : 0);
}

inline CComboBox* Combo(CWnd* page, UINT id) { return dynamic_cast<CComboBox*>(page->GetDlgItem(id)); }
inline CListBox* List(CWnd* page, UINT id) { return dynamic_cast<CListBox*>(page->GetDlgItem(id)); }

// The tip of a command: its string's text after the first newline; empty without one.
inline std::string ToolTip(UINT command) {
  zuEdKitModule* m = zuEdKitModule::Current();
  if (!m) return "";
  auto it = m->strings.find(command);
  if (it == m->strings.end()) return "";
  const size_t newline = it->second.find('\n');
  return newline == std::string::npos ? "" : it->second.substr(newline + 1);
}

// A tool tip's text request (ANSI or wide): the tip of the control, or of the command, it names.
inline void AnswerToolTip(NMHDR* header, bool wide) {
  if (!header) return;
  UINT id = static_cast<UINT>(header->idFrom);
  const UINT flags = wide ? reinterpret_cast<NMTTDISPINFOW*>(header)->uFlags : reinterpret_cast<NMTTDISPINFOA*>(header)->uFlags;
  if (flags & TTF_IDISHWND) {
    CWnd* control = CWnd::FromHandle(reinterpret_cast<HWND>(header->idFrom));
    id = control ? control->GetDlgCtrlID() : 0;
  }
  const std::string tip = ToolTip(id);
  if (wide) {
    NMTTDISPINFOW* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    size_t i = 0;
    for (; i < tip.size() && i + 1 < 80; i++) info->szText[i] = static_cast<unsigned char>(tip[i]);
    info->szText[i] = 0;
  } else {
    NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(header);
    std::snprintf(info->szText, sizeof(info->szText), "%s", tip.c_str());
  }
}

// Answers both tool tip requests of a window's controls and commands; the result is 0.
inline void MapToolTips(CCmdTarget& window) {
  window.MapNotify(TTN_NEEDTEXTA, 0, 0xFFFFFFFFu, [](NMHDR* h, LRESULT* result) {
    AnswerToolTip(h, false);
    *result = 0;
  });
  window.MapNotify(TTN_NEEDTEXTW, 0, 0xFFFFFFFFu, [](NMHDR* h, LRESULT* result) {
    AnswerToolTip(h, true);
    *result = 0;
  });
}

// The idle update of a dialog with a menu and a tool bar: the bar's buttons and every item of every
// sub-menu take the state their update handlers give.
inline void UpdateCommandUI(CWnd* window, CToolBar& toolbar) {
  CToolCmdUI::UpdateToolbarUI(window, toolbar);
  CMenu* bar = window->GetMenu();
  for (int i = 0; bar && i < bar->GetMenuItemCount(); i++) {
    CMenu* sub = bar->GetSubMenu(i);
    for (int j = 0; sub && j < sub->GetMenuItemCount(); j++) {
      const UINT id = sub->GetMenuItemID(j);
      if (id == 0 || id == static_cast<UINT>(-1)) continue;
      CCmdUI ui;
      ui.m_nID = id;
      if (!ui.DoUpdate(window)) continue;
      sub->EnableMenuItem(id, MF_BYCOMMAND | (ui.enabled ? MF_ENABLED : MF_GRAYED));
      sub->CheckMenuItem(id, MF_BYCOMMAND | (ui.checked ? MF_CHECKED : MF_UNCHECKED));
    }
  }
}

}  // namespace zuCaelixControls

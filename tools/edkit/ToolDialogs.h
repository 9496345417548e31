// The tool-support library's dialogs. The modal ones (file browser, name dialog, preferences
// dialog) answer from the module's script and record what they showed; the modeless colour picker
// sends the script's colours, and those a test picks, through its request's callback.
#pragma once

#include <string>
#include <vector>

#include "tools/common/Color.h"
#include "tools/common/Functions.h"
#include "tools/edkit/Dialog.h"

class zuWindowedGameTool;

// "FileSystemBrowser | mode | flags | filters | folder | title | source | answer | file"
class EDKIT_API CFileSystemBrowser {
public:
  enum : int { MODE_OPEN = 0, MODE_SAVE = 1 };
  void SetMode(int value) { mode = value; }
  void SetFlag(int bits) { flags |= bits; }
  void ClearFlag(int bits) { flags &= ~bits; }
  void AddFileFilter(const char* extension, const char* text);
  void SetInitialFolder(const char* folder) { initialFolder = folder ? folder : ""; }
  void SetTitle(const char* text) { title = text ? text : ""; }
  // 0 files of the file system, 1 declarations.
  void SetSource(int value) { source = value; }
  // The script's answer: IDOK with the chosen file's name, or IDCANCEL.
  int DoModal();
  CString GetFileName() const { return fileName; }
  int GetFlags() const { return flags; }

private:
  int mode = MODE_OPEN;
  int flags = 0;
  int source = 0;
  std::vector<std::pair<std::string, std::string>> filters;
  std::string initialFolder;
  std::string title;
  std::string fileName;
};

// Asks for one line of text: "DialogName | title | preset | answer | text".
class EDKIT_API CDialogName {
public:
  explicit CDialogName(const char* title = "", const char* preset = "", CWnd* parentWnd = nullptr);
  int DoModal();
  // The text entered (the preset until an OK answer).
  CString m_name;
  std::string title;
};

class EDKIT_API CPrefsPage : public CDialog {
public:
  virtual const char* PageKind() const = 0;
};

class EDKIT_API CPrefsAbout : public CPrefsPage {
public:
  explicit CPrefsAbout(zuWindowedGameTool* tool = nullptr) : tool(tool) {}
  const char* PageKind() const override { return "About"; }

private:
  zuWindowedGameTool* tool;
};

// A page over a preferences object's published properties.
class EDKIT_API CPrefsProperties : public CPrefsPage {
public:
  explicit CPrefsProperties(zuWindowedGameTool* tool = nullptr, void* object = nullptr) : tool(tool), object(object) {}
  const char* PageKind() const override { return "Properties"; }
  void* Object() const { return object; }

private:
  zuWindowedGameTool* tool;
  void* object;
};

// Pages by category; shown modally: "PreferencesDialog | category/page (kind); ... | answer".
class EDKIT_API CPreferencesDialog {
public:
  explicit CPreferencesDialog(zuWindowedGameTool* tool = nullptr, CWnd* parentWnd = nullptr) : tool(tool), parent(parentWnd) {}
  // The dialog takes the page over.
  void AddPage(CPrefsPage* page, const char* category, const char* name);
  ~CPreferencesDialog();
  int DoModal();

private:
  struct page_t {
    CPrefsPage* page;
    std::string category;
    std::string name;
  };
  zuWindowedGameTool* tool;
  CWnd* parent;
  std::vector<page_t> pages;
};

typedef zuFunctions::zuCallableBase2<void, zuColor4, float> colorCallback_t;

// A colour picker's request: the colour, a second value, the callables it calls on a change, two
// words, the tool and two flags; the words and flags are passed unchanged.
struct colorPickerInfo_t {
  zuColor4 color;
  float value = 1.0f;
  colorCallback_t* changed = nullptr;
  colorCallback_t* second = nullptr;
  int32_t reserved[2] = {0, 0};
  zuWindowedGameTool* tool = nullptr;
  bool flagA = false;
  bool flagB = false;
};

class EDKIT_API CDialogColorPicker : public CWnd {
public:
  // Opens the module's picker window (a second call replaces the request of the open one) and
  // queues the script's colours to it. The window; null outside a module.
  static CDialogColorPicker* DoColor(const colorPickerInfo_t& request);
  // The module's picker, or none.
  static CDialogColorPicker* Current();
  static void Close();
  // A user's pick: the colour goes to the request's callback at once.
  void Pick(const zuColor4& color);
  const zuColor4& Color() const { return color; }
  ~CDialogColorPicker() override;

protected:
  void PostNcDestroy() override { delete this; }

private:
  CDialogColorPicker() { className = "ColorPicker"; }
  zuColor4 color;
  float value = 1.0f;
  colorCallback_t* changed = nullptr;
};

// A button that shows a colour.
class EDKIT_API CColorMarker : public CButton {
public:
  CColorMarker() { className = "ColorMarker"; }
  // Components times 255, clamped and truncated; the text shows "r g b a".
  void SetColor(float r, float g, float b);
  uint8_t rgba[4] = {0, 0, 0, 255};
};

class EDKIT_API CXPButton : public CButton {
public:
  CXPButton() { className = "XPButton"; }
  static void DrawAsToolbar(CWnd* button, int flat, int hot);
};

// CSheetWnd: one open texture sheet, a floating tool window that shows it through OpenGL and owns
// the whole document: its windings by class, the selection, the windings deleted but kept for undo,
// the document properties, the file name and modified mark, and an undo manager of its own.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "corelib/containers/LinkList.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "tools/common/Undo.h"
#include "tools/edkit/Layout.h"
#include "tools/edkit/Wnd.h"
#include "tools/sheets/SheetWinding.h"

class CPropertyDialog;
class CSheetWnd;
class zuSheetDocumentProperties;
class zuWindowedGameTool;

// Windings by class: classes in the order they first came, each list in the order of entry. The
// lists hold the windings' class links; whoever fills a map frees its windings (Clear).
class zuSheetClassMap {
public:
  typedef kyLinkList<zuSheetWinding> list_t;
  zuSheetClassMap() = default;
  zuSheetClassMap(const zuSheetClassMap&) = delete;
  zuSheetClassMap& operator=(const zuSheetClassMap&) = delete;

  // The list of that class, made when there is none.
  list_t& FindOrInsert(const zuUtility::zuClass::typeInfo_t* type);
  list_t* Find(const zuUtility::zuClass::typeInfo_t* type) const;
  // Every winding in map order; f may take the winding out of its list.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& entry : entries) {
      for (zuSheetWinding* w = entry.second->Next(); w;) {
        zuSheetWinding* next = w->GetLink(zuSheetWinding::LINK_CLASS).Next();
        f(w);
        w = next;
      }
    }
  }
  int NumWindings() const;
  // Destroys every winding; the classes stay.
  void Clear();

private:
  std::vector<std::pair<const zuUtility::zuClass::typeInfo_t*, std::unique_ptr<list_t>>> entries;
};

// What a sheet window asks of the frame that holds it.
class zuSheetFrameHooks {
public:
  // The window was activated: the frame makes it its current document.
  virtual void OnSheetActivated(CSheetWnd* sheet) { (void)sheet; }
  // The window's close was asked for: the frame closes the document (and destroys the window).
  virtual void OnSheetClose(CSheetWnd* sheet) { (void)sheet; }
  // A window's title changed.
  virtual void RefreshTitle() {}

protected:
  ~zuSheetFrameHooks() = default;
};

// The editor around the windows, filled by the sheet editor's application; each part may be absent.
struct zuSheetEditorContext {
  zuWindowedGameTool* tool = nullptr;           // the task stack, the snap windows
  CPropertyDialog* propertyEditor = nullptr;    // the selected windings' properties
  zuSheetFrameHooks* frame = nullptr;
  // Set while the frame's batch compile runs: no tasks, no message boxes, no saves.
  bool batchCompile = false;
  // The "surfaceTypeMap" declaration type, looked up once as the editor starts; -1: no surface-type
  // map is written.
  int surfaceTypeMapType = -1;
};

class CSheetWnd : public CWnd, public zuUndo::zuUndoListener {
public:
  enum : int { SHOW_GRID = 1, SHOW_GRID_NUMBERS = 2 };
  // Compile bits.
  enum : int { COMPILE_IMAGES = 1, COMPILE_SURFACE_TYPES = 2 };
  // The largest side of a compiled image.
  static constexpr int MAX_OUTPUT_SIZE = 16384;

  static zuSheetEditorContext editor;
  // The compile's reference path: every winding tested against every pixel of the sheet, in
  // place of the pixels of its bounds. The bytes written are the same.
  static bool compileScansWholeSheet;

  explicit CSheetWnd(CWnd* parent);
  ~CSheetWnd() override;

  // The file (24.141). Save writes the whole text to a temporary file renamed over the old one:
  // false, with a warning and the document still marked modified, when it could not be written.
  bool Save();
  void Load();
  // Whether the last Load stopped before the file's end (or read nothing of an existing file):
  // a save would replace the file with the part that was read.
  bool IsPartlyLoaded() const { return partlyLoaded; }

  // Compilation: bit 0 the images, bit 1 the surface-type map.
  void Compile(int flags);
  // True when it ran to its end; false when cancelled, refused or without its buffer.
  bool CompileImages();
  bool CompileSurfaceTypes();

  void UpdateTitle();
  void SetModified();
  bool IsModified() const { return modified; }
  void ShowDocumentProperties();

  // A new winding of a winding class at where (or the cursor), snapped, at the sheet's centre when
  // outside it; selected. Null for another class.
  zuSheetWinding* NewWinding(const zuUtility::zuClass::typeInfo_t* type, const kyVec2* where);
  void DeleteSelection();
  void CopySelection(zuSheetClassMap& clipboard);
  void PasteClipboard(zuSheetClassMap& clipboard);
  void DeselectAll();
  void MoveSelection(const kyVec2& delta);
  void SnapSelection();
  void BeginSelectionUndo(const char* name, int flags);
  void TransformSelection(const kyMat2& m);
  void SortSelection(int delta);
  void HideSelection();
  void UnhideAll();
  bool HasSelection() const;
  void CentreOnSelection();
  // Destroys every winding (the deleted ones too); the class entries stay.
  void Clear();
  // Files the winding at the end of its class's list; the window owns it from now on.
  void AddWinding(zuSheetWinding* winding);

  // State the frame sets and reads.
  const kyStr& GetFileName() const { return fileName; }
  void SetFileName(const char* name) { fileName = name ? name : ""; }
  zuSheetDocumentProperties* GetProperties() const { return properties; }
  zuUndo::zuUndoManagerLocal& GetUndoManager() { return undoManager; }
  const zuSheetClassMap& GetClassMap() const { return classMap; }
  // Windings in document order.
  std::vector<zuSheetWinding*> Windings() const;
  std::vector<zuSheetWinding*> SelectedWindings() const;
  int NumDeleted() const { return deleted.Num(); }
  int gridSize = 4;
  int displayFlags = SHOW_GRID | SHOW_GRID_NUMBERS;
  float GetZoom() const { return zoom; }
  void SetZoom(float z) { zoom = z; }
  const kyVec2& GetViewCentre() const { return viewCentre; }
  void SetViewCentre(const kyVec2& c) { viewCentre = c; }
  // The sheet point of a client pixel.
  kyVec2 ClientToSheet(int px, int py) const;
  // The grid lines the last paint drew: minor and major, vertical and horizontal; major spacing.
  struct gridStats_t {
    int minorLines = 0;
    int majorLines = 0;
    float majorSpacing = 0.0f;
  };
  const gridStats_t& LastGrid() const { return lastGrid; }
  static unsigned int GetFont() { return font; }

  void OnUndoChanged(zuUndo::zuUndoManager& manager) override;

protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;
  void OnClose() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  void OnEnterSizeMove() override;
  void OnSizing(UINT side, RECT* rect) override;
  void OnMoving(UINT side, RECT* rect) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnRButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnActivate(UINT state, CWnd* other, BOOL minimized) override;

  // Draws the document on the current GL context; the paint runs it between two empty hooks.
  virtual void DrawDocument();
  virtual void PreDraw() {}
  virtual void PostDraw() {}

private:
  void DrawGrid();
  // Fills a list through one of the windings' links, sorted by sort level (document order; equal
  // levels: the later first).
  void SortInto(kyLinkList<zuSheetWinding>& list, int link, bool ascending,
                const std::vector<zuSheetWinding*>& windings);
  // Toggles a point handle or a winding at p over the list; true when something was picked.
  bool Pick(kyLinkList<zuSheetWinding>& list, int link, const kyVec2& p);
  void ToggleSelected(zuSheetWinding* winding);
  void Select(zuSheetWinding* winding);
  void Rasterize(zuSheetWinding* winding, unsigned char* buffer, int width, int height, int channels) const;

  friend class CSheetWndProbe;

  CSnapWindow snap;
  CDC* dc = nullptr;
  kyStr fileName;
  int clientWidth = 0;
  int clientHeight = 0;
  kyVec2 rubberBand[2] = {kyVec2(0.0f, 0.0f), kyVec2(0.0f, 0.0f)};
  kyVec2 viewCentre = kyVec2(0.0f, 0.0f);
  float zoom = 1.0f;
  CPoint lastMouse;
  kyVec2 sliceEnd = kyVec2(0.0f, 0.0f);
  kyVec2 lastMovement = kyVec2(0.0f, 0.0f);
  bool slicing = false;
  bool pickedHandle = false;
  kyLinkList<zuSheetWinding> selection;
  kyLinkList<zuSheetWinding> drawing;
  kyLinkList<zuSheetWinding> picking;
  kyLinkList<zuSheetWinding> deleted;
  bool modified = false;
  bool partlyLoaded = false;
  zuSheetDocumentProperties* properties = nullptr;
  zuSheetClassMap classMap;
  zuUndo::zuUndoManagerLocal undoManager;
  zuUndo::undoSession_t openSession = zuUndo::INVALID_UNDO_SESSION;
  gridStats_t lastGrid;
  // The font of the grid numbers and the windings' labels, shared by every window.
  static unsigned int font;
};

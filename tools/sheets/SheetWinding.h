// zuSheetWinding: one polygon of a texture sheet, its points with texture coordinates, the handles
// through which single points are picked and dragged, the links by which the document window files
// it, its sort level, its undo states, its drawing and its block of the sheet file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "corelib/containers/LinkList.h"
#include "corelib/geometry/Winding2D.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "corelib/memory/PoolAllocator.h"
#include "tools/common/Editable.h"

class kyFile;
class kyLexer;

// The undo flags a winding knows: its points, and its class-list and selection memberships.
enum : int { SHEET_UNDO_POINTS = 1, SHEET_UNDO_CLASS_LIST = 16, SHEET_UNDO_SELECTION = 32 };

class zuSheetWinding;

// One point's handle, owned by its winding.
struct zuSheetPointHandle {
  enum : int { HIGHLIGHTED = 1 };
  zuSheetPointHandle();
  bool IsSelected() const { return selectedNode.InList(); }

  int index = 0;
  int flags = 0;
  kyLinkList<zuSheetPointHandle> handleNode;
  kyLinkList<zuSheetPointHandle> selectedNode;
  kyVec2* xy = nullptr;
  kyVec2* st = nullptr;
};

// The class-level allocation of a winding class from a pool of its own, 32 objects a block. A
// class of another size (a test's derived class) takes the heap.
#define ZU_SHEET_POOLED(cls)                                                                          \
public:                                                                                               \
  typedef zuPoolAllocator<cls, &zuPoolAllocator_DefaultIdentifier, 32u, zuLockingPolicy_None> pool_t; \
  static void* operator new(size_t size) noexcept;                                                    \
  static void operator delete(void* memory, size_t size);

#define ZU_SHEET_DEFINE_POOLED(cls)                                            \
  void* cls::operator new(size_t size) noexcept {                              \
    return size == sizeof(cls) ? pool_t::Alloc() : std::malloc(size);          \
  }                                                                            \
  void cls::operator delete(void* memory, size_t size) {                       \
    if (!memory) return;                                                       \
    if (size == sizeof(cls)) {                                                 \
      pool_t::Free(memory);                                                    \
    } else {                                                                   \
      std::free(memory);                                                       \
    }                                                                          \
  }

class zuSheetWinding : public zuUtility::zuEditable {
  ZU_DECLARE_CLASS(zuSheetWinding)
  ZU_SHEET_POOLED(zuSheetWinding)
public:
  // The document window's four links, in this order.
  enum : int { LINK_DRAW = 0, LINK_CLASS = 1, LINK_SELECTION = 2, LINK_PICK = 3, NUM_LINKS = 4 };
  enum : int { FLAG_HIDDEN = 1 };
  static constexpr int MIN_SORT_LEVEL = -4;
  static constexpr int MAX_SORT_LEVEL = 4;

  zuSheetWinding();
  zuSheetWinding(const zuSheetWinding& other);
  ~zuSheetWinding() override;
  zuSheetWinding& operator=(const zuSheetWinding&) = delete;

  // A copy of the class's own, copy-constructed; the caller owns it.
  zuUtility::zuClass* Clone() const override;
  virtual size_t GetMemorySize() const { return sizeof(zuSheetWinding); }

  // Points
  // Appends a point and its handle; a winding of 32 points takes nothing.
  void AddPoint(const kyVec2& xy, const kyVec2& st);
  void ClearPoints();
  // One new unselected handle a point; the point selection is lost.
  void RebuildPointHandles();
  bool AllPointsSelected() const;
  bool HasSelectedPoints() const { return !selectedPoints.IsListEmpty(); }
  int NumSelectedPoints() const { return selectedPoints.Num(); }
  // Appends the unselected handles inside min .. max (bounds included); how many were added.
  int SelectPointsInRect(const kyVec2& min, const kyVec2& max);
  // A handle is near p within 4 screen pixels each way (strictly) at zoom pixels a unit.
  int HighlightPointsNear(const kyVec2& p, float zoom);
  int TogglePointsNear(const kyVec2& p, float zoom);
  void DeselectPoints() { selectedPoints.Clear(); }
  // Selects point i's handle (the window's picking selects through the operations above).
  void SelectPoint(int i);

  // Editing. Move and snap act on the selected points, else on every point of a selected winding.
  void MovePoints(const kyVec2& delta);
  void SnapPoints(int gridSize);
  // About the points' average, when the winding or all its points are selected. A matrix that
  // mirrors reverses the points with their texture coordinates, so the winding keeps the turn that
  // containment and sampling need.
  void Transform(const kyMat2& m);
  void ChangeSortLevel(int delta);
  void Hide();
  void Unhide();
  void UnlinkFromLists();
  // Inserts points where the segment crosses edges: only surface-type windings do.
  virtual void Slice(const kyVec2& start, const kyVec2& end) { (void)start, (void)end; }
  virtual void DeleteSelectedPoints() {}

  // Queries
  // On the inner side of every edge, or within epsilon of it.
  bool ContainsPoint(const kyVec2& p, float epsilon) const;
  // Whether the points do not all lie on one line (fewer than three always do). A winding on a
  // line passes the point test all along that line, past its ends.
  bool SpansArea() const;
  // The lower corner of the points' bounds; (1e30, 1e30) without points.
  kyVec2 GetOrigin() const;
  const kyWinding2D& GetPoints() const { return points; }
  int NumPoints() const { return points.GetNumPoints(); }
  const kyLinkList<zuSheetPointHandle>& GetHandles() const { return handles; }
  const kyLinkList<zuSheetPointHandle>& GetSelectedPoints() const { return selectedPoints; }
  bool IsHidden() const { return (flags & FLAG_HIDDEN) != 0; }
  bool IsSelected() const { return links[LINK_SELECTION].InList(); }
  kyLinkList<zuSheetWinding>& GetLink(int which) { return links[which]; }
  int GetSortLevel() const { return sortLevel.Get(); }
  zuProperties::zuPropertyValue<int>& SortLevelValue() { return sortLevel; }

  // Drawing on the window's GL context with the window's font.
  void DrawPointHandles() const;
  virtual void Draw(unsigned int font);

  // The winding's block of the sheet file: false when its property table cannot be written (a text
  // holding a double quote or a line break), with nothing written.
  bool Save(kyFile* file) override;
  // Reads the block after its class name; false, without points, on a malformed block.
  bool Load(kyLexer& lexer) override;

  // Undo: SHEET_UNDO_POINTS and the two membership flags; property values are not part of it.
  void SaveUndoState(int key, int flags) override;
  void RestoreUndoState(int key, int flags) override;
  void ForgetUndoState(int key, int flags) override;
  bool HasUndoState(int key) const { return undoStates.count(key) != 0; }

protected:
  // Inserts a point wherever start .. end crosses an edge.
  void SlicePoints(const kyVec2& start, const kyVec2& end);
  // All selected: no points left. Else the unselected points when at least three remain.
  void RemoveSelectedPoints();
  // Replaces the points (and their handles) by the first count of these.
  void SetPoints(const kyVec2* xy, const kyVec2* st, int count);

  kyWinding2D points;

private:
  struct undoState_t {
    int numPoints = -1;  // -1: no points stored
    kyVec2 xy[MAX_POINTS_ON_WINDING_2D];
    kyVec2 st[MAX_POINTS_ON_WINDING_2D];
    kyLinkList<zuSheetWinding>* classHead = nullptr;
    kyLinkList<zuSheetWinding>* selectionHead = nullptr;
  };
  void BindProperties();
  void AddHandle(int index);
  void ClearHandles();
  // The points the move and snap apply to, by index.
  template <class F>
  void ForEditedPoints(F&& f);
  static void Relink(kyLinkList<zuSheetWinding>& link, kyLinkList<zuSheetWinding>* head);

  kyLinkList<zuSheetPointHandle> handles;
  kyLinkList<zuSheetPointHandle> selectedPoints;
  int numLinks = NUM_LINKS;
  kyLinkList<zuSheetWinding> links[NUM_LINKS];
  int flags = 0;
  zuProperties::zuPropertyValue<int> sortLevel;
  std::unordered_map<int, undoState_t> undoStates;
};

// The render states the sheet draws with: no blending with every depth test passing, and alpha
// blending with depth less-or-equal.
constexpr uint32_t SHEET_STATE_NO_BLEND = 0x10000;
constexpr uint32_t SHEET_STATE_ALPHA_BLEND = 0x65;
// Through the host's render system (its state cache); set directly without one.
void zuSheetGLState(uint32_t stateBits);

// The numbers of the sheet's texts: two decimals, then trailing zeros and a trailing point gone
// ("0.5", "12", "-3.25", "0"); never "-0".
kyStr zuSheetNumbers(const float* values, int count);

// The property dialog and option tree over the editables' descriptors.
#include "tools/edkit/PropertyDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/common/Editable.h"
#include "tools/common/PropertyInfo.h"

using namespace zuProperties;
using zuUtility::zuEditable;
using zuUtility::zuPropertyInfo;

namespace {

// Shows the properties shared by the selected objects as a tree of text items and writes edited
// text back to them. Selecting or deselecting rebuilds the items from the first object's
// descriptors, then loads each item's text from all the objects. An edit changes only the item and
// notifies a window; SaveChangesToObjects is the step that parses the text into the objects and
// then reloads it. The helpers up front convert between values and text, either through a typed
// value or, where a binding has none, through its accessors.
std::string Floats(const float* v, int n) {
  std::string out;
  char buffer[32];
  for (int i = 0; i < n; i++) {
    // %g keeps six significant digits and drops trailing zeros: 0.5 and 1 give "0.5 1". Finer
    // differences are lost in the text.
    std::snprintf(buffer, sizeof(buffer), "%g", v[i]);
    out += (i ? " " : "") + std::string(buffer);
  }
  return out;
}

// Exactly n numbers and nothing else.
bool ReadFloats(const std::string& text, float* out, int n) {
  // strtof skips leading space, so spaces separate the numbers. For three numbers, "1 2" fails at
  // the empty rest, "1,2,3" at the first comma and "1 2 3 4" at the leftover 4. On failure out may
  // be partly filled.
  const char* p = text.c_str();
  for (int i = 0; i < n; i++) {
    char* end = nullptr;
    out[i] = std::strtof(p, &end);
    if (end == p) return false;
    p = end;
  }
  while (*p == ' ') p++;
  return *p == '\0';
}

std::string ValueText(zuPropertyValueBase* v) {
  if (!v) return "";
  // The type tag picks the cast, so it must match the value's real template type. Types not listed
  // give an empty text here and are refused by SetFromText.
  switch (v->GetType()) {
    case PT_INT: return std::to_string(static_cast<zuPropertyValue<int>*>(v)->Get());
    case PT_FLOAT: {
      const float f = static_cast<zuPropertyValue<float>*>(v)->Get();
      return Floats(&f, 1);
    }
    case PT_BOOL: return static_cast<zuPropertyValue<bool>*>(v)->Get() ? "1" : "0";
    case PT_STRING: return static_cast<zuPropertyValue<kyStr>*>(v)->Get().c_str();
    case PT_VEC2: return Floats(static_cast<zuPropertyValue<kyVec2>*>(v)->Get().ToFloatPtr(), 2);
    case PT_VEC3: return Floats(static_cast<zuPropertyValue<kyVec3>*>(v)->Get().ToFloatPtr(), 3);
    case PT_VEC4: return Floats(static_cast<zuPropertyValue<kyVec4>*>(v)->Get().ToFloatPtr(), 4);
    case PT_COLOR3: return Floats(static_cast<zuPropertyValue<zuColor3>*>(v)->Get().ToFloatPtr(), 3);
    case PT_COLOR4: return Floats(static_cast<zuPropertyValue<zuColor4>*>(v)->Get().ToFloatPtr(), 4);
    default: return "";
  }
}

// The reverse of ValueText. The value must not be null, and it is left untouched when the text
// does not parse.
bool SetFromText(zuPropertyValueBase* v, const std::string& text) {
  float f[4];
  switch (v->GetType()) {
    case PT_INT: {
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      // The first test refuses text without a number, the second anything after it, such as
      // "12abc" or even a trailing space.
      if (end == text.c_str() || *end) return false;
      static_cast<zuPropertyValue<int>*>(v)->Set(static_cast<int>(n));
      return true;
    }
    case PT_FLOAT:
      if (!ReadFloats(text, f, 1)) return false;
      static_cast<zuPropertyValue<float>*>(v)->Set(f[0]);
      return true;
    case PT_BOOL:
      if (text != "0" && text != "1") return false;
      static_cast<zuPropertyValue<bool>*>(v)->Set(text == "1");
      return true;
    case PT_STRING: static_cast<zuPropertyValue<kyStr>*>(v)->Set(kyStr(text.c_str())); return true;
    case PT_VEC2:
      if (!ReadFloats(text, f, 2)) return false;
      static_cast<zuPropertyValue<kyVec2>*>(v)->Set(kyVec2(f[0], f[1]));
      return true;
    case PT_VEC3:
      if (!ReadFloats(text, f, 3)) return false;
      static_cast<zuPropertyValue<kyVec3>*>(v)->Set(kyVec3(f[0], f[1], f[2]));
      return true;
    case PT_VEC4:
      if (!ReadFloats(text, f, 4)) return false;
      static_cast<zuPropertyValue<kyVec4>*>(v)->Set(kyVec4(f[0], f[1], f[2], f[3]));
      return true;
    case PT_COLOR3:
      if (!ReadFloats(text, f, 3)) return false;
      static_cast<zuPropertyValue<zuColor3>*>(v)->Set(zuColor3{f[0], f[1], f[2]});
      return true;
    case PT_COLOR4:
      if (!ReadFloats(text, f, 4)) return false;
      static_cast<zuPropertyValue<zuColor4>*>(v)->Set(zuColor4{f[0], f[1], f[2], f[3]});
      return true;
    default: return false;
  }
}

zuPropertyValueBase* ValueOf(zuPropertyInfo* info, const zuEditable* object) {
  zuPropertyInfo::Wrapper* binding = info ? info->GetBinding(object) : nullptr;
  return binding ? binding->GetValue() : nullptr;
}

// A binding without a table entry stands for a value the object keeps elsewhere, read and written
// through its accessors (a float or three floats).
zuPropertyInfo::Wrapper* AccessorOf(zuPropertyInfo* info, const zuEditable* object) {
  zuPropertyInfo::Wrapper* binding = info ? info->GetBinding(object) : nullptr;
  // A binding that has a value is left to ValueOf, so no object is served by both routes.
  if (!binding || binding->GetValue()) return nullptr;
  const int type = binding->GetType();
  return type == PT_FLOAT || type == PT_VEC3 ? binding : nullptr;
}

std::string AccessorText(zuPropertyInfo::Wrapper* binding) {
  if (binding->GetType() == PT_FLOAT) {
    float f = 0.0f;
    // A getter that reports failure shows as empty text, not as zero.
    return binding->GetFloat(f) ? Floats(&f, 1) : "";
  }
  kyVec3 v(0.0f, 0.0f, 0.0f);
  return binding->GetVec3(v) ? Floats(v.ToFloatPtr(), 3) : "";
}

bool SetAccessorFromText(zuPropertyInfo::Wrapper* binding, const std::string& text) {
  float f[3];
  if (binding->GetType() == PT_FLOAT) {
    // The setter runs only after the text has parsed, so half-read numbers never reach the object.
    return ReadFloats(text, f, 1) && binding->SetFloat(f[0]);
  }
  // Whatever is not a float is three floats here, because AccessorOf lets only these two types
  // through.
  return ReadFloats(text, f, 3) && binding->SetVec3(kyVec3(f[0], f[1], f[2]));
}

}  // namespace

const char* COptionTreeItem::GetWidget() const { return info ? info->GetWidget() : ""; }
const char* COptionTreeItem::GetHelp() const { return info ? info->GetHelp() : ""; }
const char* COptionTreeItem::GetMetaData(const char* key) const { return info ? info->GetMetaDataValue(key) : nullptr; }

// The match is exact, including case. The tree owns the item, so the pointer is good only until
// the items are cleared, which every rebuild does.
COptionTreeItem* COptionTree::FindItem(const char* url) const {
  for (const auto& item : treeItems) {
    if (url && item->url == url) return item.get();
  }
  return nullptr;
}

void COptionTree::DeleteAllItems() {
  treeItems.clear();
  Refresh();
}

void COptionTree::SetNotify(BOOL on, CWnd* target) {
  notify = on != 0;
  notifyTarget = target;
}

// The info must not be null. The label starts as the last part of the path, so "light/color/red"
// shows "red". Neither duplicates nor the printed lines are handled here: Rebuild checks for the
// path first and refreshes afterwards.
COptionTreeItem* COptionTree::Add(zuPropertyInfo* info) {
  auto item = std::make_unique<COptionTreeItem>();
  item->info = info;
  item->url = info->GetPath() ? info->GetPath() : "";
  const size_t slash = item->url.rfind('/');
  item->label = slash == std::string::npos ? item->url : item->url.substr(slash + 1);
  treeItems.push_back(std::move(item));
  return treeItems.back().get();
}

// True means that the item took the text, not that any object changed; that is left to whoever
// handles the notification.
bool COptionTree::EditItem(const char* url, const char* value) {
  COptionTreeItem* item = FindItem(url);
  if (!item || item->locked || !enabled) return false;
  item->SetText(value);
  Refresh();
  CWnd* target = notifyTarget ? notifyTarget : parent;
  if (notify && target) {
    // The notification lives on the stack, so it has to be sent, not posted. Item is not used
    // after the send, since a handler may rebuild the tree and destroy it.
    NMOPTIONTREE n{{m_hWnd, id, OTN_ITEMCHANGED}, item};
    target->SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&n));
  }
  return true;
}

void COptionTree::Refresh() {
  // These lines are a copy made from the items, so a change to a text, lock or label shows only
  // after another Refresh. Path "a/size", text "4", a lock and the label "Size" give "a/size = 4
  // (locked) [Size]".
  items.clear();
  for (const auto& item : treeItems) {
    const size_t slash = item->url.rfind('/');
    const std::string last = slash == std::string::npos ? item->url : item->url.substr(slash + 1);
    items.push_back(item->url + " = " + item->text + (item->locked ? " (locked)" : "") +
                    (item->label != last ? " [" + item->label + "]" : ""));
  }
}

CPropertyDialog::CPropertyDialog(UINT placeholderId, UINT resource, zuWindowedGameTool* toolObject, CWnd* parentWnd)
    : CDialog(resource, parentWnd), placeholder(placeholderId), tool(toolObject) {}

CPropertyDialog::~CPropertyDialog() {
  // Done here while the tree still exists; members are gone by the time the base destructor runs.
  if (m_hWnd) DestroyWindow();
}

BOOL CPropertyDialog::OnInitDialog() {
  // The dialog's own size serves when the template has no placeholder control.
  RECT r{0, 0, rect.Width(), rect.Height()};
  if (CWnd* place = GetDlgItem(placeholder)) place->GetWindowRect(&r);
  tree.Create("OptionTree", "", WS_CHILD | WS_VISIBLE, r, this, TREE_ID);
  return TRUE;
}

void CPropertyDialog::BeginChanges() { changes++; }

void CPropertyDialog::EndChanges() {
  // Pairs may nest, and only the outermost end rebuilds: begin, begin, select two objects, end,
  // end costs one rebuild. An end without a begin does nothing and cannot drive the count below
  // zero.
  if (changes > 0 && --changes == 0) Rebuild();
}

void CPropertyDialog::SelectObject(zuEditable* object) {
  if (!object || IsItemSelected(object)) return;
  // Only the pointer is kept, so an object must be deselected before it is destroyed.
  selected.push_back(object);
  if (!changes) Rebuild();
}

void CPropertyDialog::DeselectObject(zuEditable* object) {
  selected.erase(std::remove(selected.begin(), selected.end(), object), selected.end());
  if (!changes) Rebuild();
}

bool CPropertyDialog::IsItemSelected(const zuEditable* object) const {
  return std::find(selected.begin(), selected.end(), object) != selected.end();
}

void CPropertyDialog::DeleteAllItems() {
  selected.clear();
  tree.DeleteAllItems();
}

// The items are the descriptors every selected object publishes, in the first object's order.
void CPropertyDialog::Rebuild() {
  // New items replace all the old ones, so a lock set by the user or a changed label does not
  // outlive a rebuild.
  tree.treeItems.clear();
  if (!selected.empty()) {
    const kyList<zuPropertyInfo*>& infos = selected.front()->GetPropertyInfos();
    for (int i = 0; i < infos.Num(); i++) {
      zuPropertyInfo* info = infos[i];
      if (!info || !info->GetKey() || !info->GetKey()[0]) continue;
      bool shared = true;
      // One object without this property is enough to leave it out, since an edit is written to
      // all of them.
      for (zuEditable* o : selected) shared = shared && (ValueOf(info, o) != nullptr || AccessorOf(info, o));
      if (shared && !tree.FindItem(info->GetPath())) tree.Add(info);
    }
  }
  LoadChangesFromObjects();
}

void CPropertyDialog::LoadChangesFromObjects() {
  for (const auto& item : tree.treeItems) {
    std::string text;
    bool locked = false;
    for (size_t i = 0; i < selected.size(); i++) {
      zuPropertyValueBase* v = ValueOf(item->info, selected[i]);
      zuPropertyInfo::Wrapper* accessor = v ? nullptr : AccessorOf(item->info, selected[i]);
      const std::string t = accessor ? AccessorText(accessor) : ValueText(v);
      locked = locked || (v && (v->GetFlags() & PVF_READONLY));
      // The first object sets the text by index, as its text may itself be empty. Values "5", "7",
      // "5" end up blank: the second clears the text, and the third differs from the blank and
      // clears it again.
      if (i == 0) {
        text = t;
      } else if (t != text) {
        text.clear();
      }
    }
    item->text = text;
    item->locked = locked || item->userLocked;
  }
  tree.Refresh();
}

bool CPropertyDialog::SaveChangesToObjects(const char* url) {
  COptionTreeItem* item = tree.FindItem(url);
  if (!item) return false;
  bool ok = true;
  for (zuEditable* o : selected) {
    zuPropertyValueBase* v = ValueOf(item->info, o);
    if (zuPropertyInfo::Wrapper* accessor = v ? nullptr : AccessorOf(item->info, o)) {
      // The write stands before && ok, so one refusal does not keep the remaining objects from
      // being written. Objects already changed are not put back.
      ok = SetAccessorFromText(accessor, item->text) && ok;
      continue;
    }
    ok = v && SetFromText(v, item->text) && ok;
  }
  // Reloading replaces refused text with what the objects really hold. It keeps the items
  // themselves, so pointers to them stay good.
  LoadChangesFromObjects();
  return ok;
}

void CPropertyDialog::OnSizing(UINT side, RECT* r) { CDialog::OnSizing(side, r); }

BOOL CPropertyDialog::OnEraseBkgnd(CDC* dc) { return CDialog::OnEraseBkgnd(dc); }

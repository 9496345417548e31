// The cloud layers page and the material parameter properties.
#include "tools/caelix/CloudLayerDialog.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclAtmosphereLookups.h"
#include "renderer/Material.h"
#include "tools/caelix/PageControls.h"
#include "tools/edkit/Layout.h"
#include "tools/edkit/ToolDialogs.h"

using namespace zuCaelixControls;

namespace {

// A layer without a material counts as "_default" in the list, in the name field and when
// ChooseMaterial compares names.
const char* MaterialName(const kyMaterial* m) { return m ? m->GetName() : "_default"; }

// Takes the position counted from 1: index 0 without a material gives "1: _default".
std::string Line(int position, const kyMaterial* material) {
  return std::to_string(position) + ": " + MaterialName(material);
}

}  // namespace

//===================== the page =====================

CCloudLayerDialog::CCloudLayerDialog(zuWindowedGameTool* tool, CWnd* parentWnd)
    : CPropertyDialog(1055, 1001, tool, parentWnd), parameters(this) {
  CLayoutManager layout(this);
  layout.AddLayoutEntry(1022, 16);
  MapNotify(LBN_SELCHANGE, 1039, [this] { SelectLayer(); });
  MapNotify(CBN_SELCHANGE, 1087, [this] { SetStyle(); });
  MapNotify(BN_CLICKED, 1028, [this] { ChooseMaterial(); });
  MapCommand(32818, [this] { NewLayer(); });
  MapToolTips(*this);
  MapCommand(32821, [this] { DeleteLayer(); });
  MapCommand(32819, [this] { MoveLayer(-1); });
  MapCommand(32820, [this] { MoveLayer(1); });
  // An edit in the option tree arrives here, and the item's full URL tells SaveChangesToObjects
  // which property to write.
  MapNotify(OTN_ITEMCHANGED, TREE_ID, TREE_ID, [this](NMHDR* header, LRESULT*) {
    const NMOPTIONTREE* n = reinterpret_cast<const NMOPTIONTREE*>(header);
    if (n && n->item) SaveChangesToObjects(n->item->GetFullURL().c_str());
  });
}

CCloudLayerDialog::~CCloudLayerDialog() {
  // The window goes while the members its teardown may use, such as the parameters and the tool
  // bar, still exist.
  if (m_hWnd) DestroyWindow();
}

BOOL CCloudLayerDialog::OnInitDialog() {
  CPropertyDialog::OnInitDialog();
  caelixState->AddListener(this);
  GetOptionTree()->SetNotify(TRUE, this);
  GetOptionTree()->ShowInfoWindow(FALSE);
  // The order of these strings is data: the row number is stored as the layer's style, so "Old
  // Style" is 0 and "Skybox style" is 1. They must be added before the first refresh, which
  // selects one of them.
  if (CComboBox* style = Combo(this, 1087)) {
    style->AddString("Old Style");
    style->AddString("Skybox style");
  }
  AtmosphereChanged();
  CToolCmdUI::InitToolbar(this, toolbar, 1004, 1022);
  return TRUE;
}

zuDeclAtmosphere* CCloudLayerDialog::EditedAtmosphere() const { return CurrentAtmosphere(); }

// Gives -1 when no row is selected or there is no list; callers test for a negative value.
int CCloudLayerDialog::Selection() const {
  CListBox* list = dynamic_cast<CListBox*>(GetDlgItem(1039));
  return list ? list->GetCurSel() : -1;
}

void CCloudLayerDialog::AtmosphereChanged() {
  CListBox* list = List(this, 1039);
  zuDeclAtmosphere* a = caelixState->GetAtmosphere();
  if (!list || !a) return;
  // Emptying the list loses the selection, so the row number is kept and set again if it still
  // exists. With row 3 of four selected and deleted, three rows remain, 3 < 3 fails and nothing is
  // selected.
  const int remembered = list->GetCurSel();
  list->ResetContent();
  for (int i = 0; i < a->cloudLayers.Num(); i++) {
    list->AddString(Line(i + 1, a->cloudLayers[i].material).c_str());
  }
  if (remembered >= 0 && remembered < list->GetCount()) list->SetCurSel(remembered);
  // Setting the selection from code sends no LBN_SELCHANGE, so the fields below the list are
  // refreshed by hand.
  SelectLayer();
}

void CCloudLayerDialog::SelectLayer() {
  BeginWaitCursor();
  const int selection = Selection();
  zuDeclAtmosphere* a = caelixState->GetAtmosphere();
  // Without a valid layer the material button is disabled and the tree shows the parameters of
  // "_default".
  if (selection < 0 || !a || selection >= a->cloudLayers.Num()) {
    Enable(this, 1028, false);
    ShowMaterial("_default");
  } else {
    const zuCloudLayer& layer = a->cloudLayers[selection];
    Enable(this, 1028, true);
    SetText(this, 1033, MaterialName(layer.material));
    if (CComboBox* style = Combo(this, 1087)) style->SetCurSel(layer.style);
    ShowMaterial(MaterialName(layer.material));
  }
  EndWaitCursor();
}

void CCloudLayerDialog::ShowMaterial(const char* name) {
  BeginChanges();
  // The object leaves the selection while its material changes and joins again afterwards, so the
  // tree takes up the new material's descriptors.
  DeselectObject(&parameters);
  parameters.SetMaterial(zuAtmosphereLookups::FindMaterial(name, true));
  SelectObject(&parameters);
  // The items are made again at the end of the changes, from the new descriptors.
  EndChanges();
  // Values can be loaded only after EndChanges, when the new items exist.
  LoadChangesFromObjects();
}

void CCloudLayerDialog::NewLayer() {
  zuDeclAtmosphere* a = caelixState->GetAtmosphere();
  CListBox* list = List(this, 1039);
  if (!a || !list) return;
  zuCloudLayer layer;
  layer.material = zuAtmosphereLookups::FindMaterial("_default", true);
  // The new layer's index comes from the atmosphere; a single row is added for it, numbered one
  // higher, and the other rows stay valid.
  const int index = a->AddCloudLayer(layer);
  list->SetCurSel(list->AddString(Line(index + 1, layer.material).c_str()));
  SelectLayer();
}

void CCloudLayerDialog::DeleteLayer() {
  zuDeclAtmosphere* a = caelixState->GetAtmosphere();
  const int selection = Selection();
  if (!a || selection < 0) return;
  a->RemoveCloudLayer(selection);
  // Rows after the deleted one have new numbers, so the whole list is written again.
  AtmosphereChanged();
}

void CCloudLayerDialog::MoveLayer(int step) {
  zuDeclAtmosphere* a = caelixState->GetAtmosphere();
  const int selection = Selection();
  if (!a || selection < 0) return;
  const int other = selection + step;
  // The first layer cannot move up nor the last one down: row 0 with step -1 gives -1 and leaves
  // without marking the atmosphere modified.
  if (other < 0 || other >= a->cloudLayers.Num()) return;
  const zuCloudLayer moved = a->cloudLayers[selection];
  a->cloudLayers[selection] = a->cloudLayers[other];
  a->cloudLayers[other] = moved;
  // The layers are overwritten directly in the list, so the atmosphere must be marked by hand.
  a->modified = true;
  AtmosphereChanged();
}

void CCloudLayerDialog::SetStyle() {
  zuDeclAtmosphere* a = caelixState->GetAtmosphere();
  const int selection = Selection();
  CComboBox* style = Combo(this, 1087);
  if (!a || !style || selection < 0 || selection >= a->cloudLayers.Num()) return;
  // The change is made on a copy and written back whole, which keeps the layer's material and
  // parameters.
  zuCloudLayer layer = a->cloudLayers[selection];
  layer.style = style->GetCurSel();
  a->cloudLayers[selection] = layer;
  a->modified = true;
  AtmosphereChanged();
}

void CCloudLayerDialog::ChooseMaterial() {
  zuDeclAtmosphere* a = caelixState->GetAtmosphere();
  const int selection = Selection();
  if (!a || selection < 0 || selection >= a->cloudLayers.Num()) return;
  CFileSystemBrowser browser;
  browser.SetMode(CFileSystemBrowser::MODE_OPEN);
  browser.SetTitle("Choose a material");
  browser.SetSource(1);
  browser.SetInitialFolder("atmospheres/skydomes");
  if (browser.DoModal() != IDOK) return;
  const CString name = browser.GetFileName();
  zuCloudLayer layer = a->cloudLayers[selection];
  // Choosing the same material again keeps the parameter values the user has edited.
  if (std::strcmp(name, MaterialName(layer.material)) != 0) {
    // Another material: its named slots start from its defaults, the others keep their values.
    if (const kyMaterial* m = zuAtmosphereLookups::FindMaterial(name, true)) {
      for (int slot = 0; slot < zuParameterEditable::NUM_SLOTS; slot++) {
        const materialParm& parm = m->parms[slot];
        if (parm.name.IsEmpty()) continue;
        layer.parms[slot] = parm.values[0];
        // A parameter of type 1 fills three slots: one at slot 4 writes values 0, 1 and 2 to slots
        // 4, 5 and 6. Slots 5 and 6 keep them if unnamed, while a named one is overwritten by its
        // own default on its turn. The bound stops a parameter near the end from writing past the
        // last slot.
        for (int i = 1; parm.type == 1 && i < 3 && slot + i < zuParameterEditable::NUM_SLOTS; i++) {
          layer.parms[slot + i] = parm.values[i];
        }
      }
    }
  }
  layer.material = zuAtmosphereLookups::FindMaterial(name, true);
  a->cloudLayers[selection] = layer;
  a->modified = true;
  SetText(this, 1033, name.Str());
  // Rebuilds the row with the new name and, through SelectLayer, loads the new material's
  // parameters into the tree; it must follow the write to the layer.
  AtmosphereChanged();
}

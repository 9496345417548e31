// The wind and precipitation page and its layer properties.
#include "tools/caelix/WeatherDialog.h"

#include "effects/DeclEffect.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclType.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclAtmosphereLookups.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModel.h"
#include "tools/caelix/PageControls.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Layout.h"
#include "tools/edkit/ToolDialogs.h"

using namespace zuCaelixControls;
using zuUtility::zuPropertyInfo;
using namespace zuPrecipitationDescriptors;

namespace {

// Edits the wind values and the two precipitation layers of the current atmosphere. A layer's
// record is shown through the property object layer: SetFromParameters fills it from the record,
// the option tree displays it, and GetParameters turns it back into a record after an edit. Names
// stand in for materials, models and effects in the tree and are looked up again on the way back.
// Changes are made on a copy of the record for layerIndex, which is then written back and the
// atmosphere marked as modified.
const char* NameOf(const kyDecl* decl) { return decl ? decl->GetName() : ""; }


kyRenderModel* FindModel(const char* name) {
  kyRenderModelManager* models = zuToolLib::import.renderModelManager;
  // An empty name stands for no model: the manager would make a default one of it.
  return models && name && name[0] ? models->FindModel(name) : nullptr;
}

// Returns null for an empty name, a missing declaration or one of another type; the type test
// comes before the static_cast, which checks nothing itself.
const woDeclEffect* FindEffect(const char* name) {
  if (!declManager || !name || !name[0]) return nullptr;
  const int type = declManager->GetDeclTypeHandles().effect;
  kyDecl* decl = declManager->FindType(type, name, false);
  return decl && decl->GetType() == type ? static_cast<const woDeclEffect*>(decl) : nullptr;
}

// The position in this list is the record's type number, from 0 for None to 5 for Model Snow.
// TypeChanged stores the combo box row directly as the type, so the order must not change.
const char* const typeNames[] = {"None", "Rain", "Snow", "Splash", "Model Rain", "Model Snow"};

}  // namespace

//===================== the layer's properties =====================

zuPrecipationLayer::zuPrecipationLayer() {
  // Each call binds a descriptor from Registrations.cpp to the member that holds the value.
  AddProperty(maxParticlesInfo, "maxParticles", maxParticles);
  AddProperty(heightInfo, "height", height);
  AddProperty(weightInfo, "weight", weight);
  AddProperty(windScaleInfo, "windScale", windScale);
  AddProperty(gustWindScaleInfo, "gustWindScale", gustWindScale);
  AddProperty(fallInfo, "fall", fall);
  AddProperty(timeInfo, "time", time);
  AddProperty(tumbleInfo, "tumbleStrength", tumbleStrength);
  AddProperty(distanceInfo, "precipitationDistance", precipitationDistance);
  AddProperty(materialInfo, "material", material);
  AddProperty(modelInfo, "model", model);
  AddProperty(effectInfo, "effect", effect);
}

zuPrecipationLayer::~zuPrecipationLayer() = default;

// Minimum and maximum travel as x and y of one vector, so a height of 10 to 50 becomes (10, 50).
// Null material, model and effect pointers become empty names. The type is not among the
// properties and isn't carried over.
void zuPrecipationLayer::SetFromParameters(const zuPrecipitationParameters& r) {
  maxParticles.Set(r.maxParticles);
  windScale.Set(r.windScale);
  gustWindScale.Set(r.gustWindScale);
  height.Set(kyVec2(r.heightMin, r.heightMax));
  weight.Set(kyVec2(r.weightMin, r.weightMax));
  time.Set(kyVec2(r.timeMin, r.timeMax));
  fall.Set(kyVec2(r.fallMin, r.fallMax));
  tumbleStrength.Set(r.tumbleStrength);
  material.Set(kyStr(NameOf(r.material)));
  model.Set(kyStr(r.model ? r.model->Name() : ""));
  effect.Set(kyStr(r.effect ? r.effect->GetName() : ""));
  precipitationDistance.Set(r.precipitationDistance);
}

// The reverse of SetFromParameters. It leaves r.type alone, so callers pass in a copy of the
// existing record and not a fresh one.
void zuPrecipationLayer::GetParameters(zuPrecipitationParameters& r) const {
  r.maxParticles = maxParticles.Get();
  r.heightMin = height.Get().x, r.heightMax = height.Get().y;
  r.weightMin = weight.Get().x, r.weightMax = weight.Get().y;
  r.windScale = windScale.Get();
  r.gustWindScale = gustWindScale.Get();
  r.fallMin = fall.Get().x, r.fallMax = fall.Get().y;
  r.timeMin = time.Get().x, r.timeMax = time.Get().y;
  r.tumbleStrength = tumbleStrength.Get();
  r.precipitationDistance = precipitationDistance.Get();
  // The three names are resolved again on each call, even if the edit was to some other property.
  r.material = zuAtmosphereLookups::FindMaterial(material.Get().c_str(), true);
  r.effect = FindEffect(effect.Get().c_str());
  r.model = FindModel(model.Get().c_str());
}

//===================== the page =====================

CWeatherDialog2::CWeatherDialog2(zuWindowedGameTool* tool, CWnd* parentWnd)
    : CPropertyDialog(1097, 1006, tool, parentWnd) {
  CLayoutManager layout(this);
  layout.AddLayoutEntry(1099, 16);
  layout.AddLayoutEntry(1100, 16);
  MapNotify(CBN_SELCHANGE, 1061, [this] { LayerChanged(); });
  MapNotify(CBN_SELCHANGE, 1060, [this] { TypeChanged(); });
  // The option tree reports an edited item; its full URL tells SaveChangesToObjects which property
  // to take over.
  MapNotify(OTN_ITEMCHANGED, TREE_ID, TREE_ID, [this](NMHDR* header, LRESULT*) {
    const NMOPTIONTREE* n = reinterpret_cast<const NMOPTIONTREE*>(header);
    if (n && n->item) TreeEdited(n->item->GetFullURL().c_str());
  });
  // The three commands pick a material, an effect and a model, in that order. The id is captured
  // by value because the handler outlives the loop.
  for (UINT command : {1073u, 1075u, 1076u}) {
    MapCommand(command, [this, command] { Choose(command); });
  }
}

// The two item pointers are given up before the window is destroyed. Left to member destruction,
// they would be released after it.
CWeatherDialog2::~CWeatherDialog2() {
  tumbleItem.Release();
  modelItem.Release();
  if (m_hWnd) DestroyWindow();
}

BOOL CWeatherDialog2::OnInitDialog() {
  CPropertyDialog::OnInitDialog();
  SetRange(this, 1018, 0, 360);
  SetRange(this, 1014, 0, 180);
  SetRange(this, 1019, 0, 100);
  SetRange(this, 1016, 0, 100);
  // Set before the page listens for atmosphere changes, because a refresh uses layerIndex to index
  // the records.
  layerIndex = 0;
  caelixState->AddListener(this);
  GetOptionTree()->SetNotify(TRUE, this);
  GetOptionTree()->ShowInfoWindow(FALSE);
  if (CComboBox* layers = Combo(this, 1061)) {
    layers->AddString("Layer 0");
    layers->AddString("Layer1");
  }
  if (CComboBox* types = Combo(this, 1060)) {
    for (const char* t : typeNames) types->AddString(t);
  }
  // The layer has to be selected into the tree before the look-ups below, which search for its
  // rows by the paths given in their descriptors.
  SelectObject(&layer);
  tumbleItem.Reset(GetOptionTree()->FindItem("Layer/Tumble"));
  modelItem.Reset(GetOptionTree()->FindItem("Layer/Model"));
  // Row 0 matches the layerIndex set above. The first refresh follows once boxes, tree and item
  // pointers are ready.
  if (CComboBox* layers = Combo(this, 1061)) layers->SetCurSel(0);
  AtmosphereChanged();
  return TRUE;
}

void CWeatherDialog2::AtmosphereChanged() {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  SetPos(this, 1019, a->windStrength);
  SetPos(this, 1018, a->windAngle);
  SetPos(this, 1016, a->windStrengthDev);
  SetPos(this, 1014, a->windAngleDev);
  // Comes after the slider positions, since it prints the wind texts from them.
  UpdateLayerControls();
}

void CWeatherDialog2::UpdateLayerControls() {
  SetText(this, 1020, Degrees(Pos(this, 1018)));
  SetText(this, 1015, Degrees(Pos(this, 1014)));
  SetText(this, 1021, Format("%i", Pos(this, 1019)));
  SetText(this, 1017, Format("%i", Pos(this, 1016)));
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  const zuPrecipitationParameters record = a->precipitationLayers[layerIndex];
  if (tumbleItem) {
    // Label and locks are first put back to their basic state, and the switch then opens what the
    // type allows. Without this, "Grow Speed" would stay on the row after a change from splash to
    // rain.
    tumbleItem->SetLabel("Tumble");
    tumbleItem->SetLocked(true);
  }
  if (modelItem) modelItem->SetLocked(true);
  int shown = 0;
  switch (record.type) {
    case 1: shown = 1; break;
    // Tumble can be edited for snow and splash layers, while rain leaves both special rows locked.
    case 2:
      shown = 2;
      if (tumbleItem) tumbleItem->SetLocked(false);
      break;
    case 3:
      shown = 3;
      if (tumbleItem) {
        tumbleItem->SetLabel("Grow Speed");
        tumbleItem->SetLocked(false);
      }
      break;
    case 4:
    // Both model types open the model row and keep tumble locked.
    case 5:
      shown = record.type;
      if (modelItem) modelItem->SetLocked(false);
      break;
    // A type outside 1 to 5 is shown as None; the stored record is not altered here.
    default: shown = 0; break;
  }
  if (CComboBox* types = Combo(this, 1060)) types->SetCurSel(shown);
  // The property object must take the record before the tree reloads from it, or the tree would
  // show the previous layer.
  layer.SetFromParameters(record);
  LoadChangesFromObjects();
}

// Only the slider that moved changes its wind value.
void CWeatherDialog2::OnHScroll(UINT code, UINT pos, CWnd* bar) {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  // A scroll message without a bar gives id 0, which matches none of the sliders, so nothing is
  // stored.
  const UINT id = bar ? bar->GetDlgCtrlID() : 0;
  float* field = !a ? nullptr
                    : id == 1019 ? &a->windStrength
                    : id == 1018 ? &a->windAngle
                    : id == 1016 ? &a->windStrengthDev
                    : id == 1014 ? &a->windAngleDev
                                 : nullptr;
  if (field) {
    *field = static_cast<float>(Pos(this, id));
    a->modified = true;
  }
  // Runs for any scroll message, so the texts beside the sliders follow the movement.
  UpdateLayerControls();
  CPropertyDialog::OnHScroll(code, pos, bar);
}

void CWeatherDialog2::LayerChanged() {
  CComboBox* layers = Combo(this, 1061);
  const int selection = layers ? layers->GetCurSel() : -1;
  // Limits the index to the two layers: no selection (-1) gives 0, and anything above 1 gives 1.
  layerIndex = selection < 0 ? 0 : selection > 1 ? 1 : selection;
  AtmosphereChanged();
}

void CWeatherDialog2::TypeChanged() {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  CComboBox* types = Combo(this, 1060);
  if (!a || !types) return;
  zuPrecipitationParameters record = a->precipitationLayers[layerIndex];
  const int selection = types->GetCurSel();
  // No selection gives type 0, the same as choosing None.
  record.type = selection >= 1 && selection <= 5 ? selection : 0;
  // Called once the new type is in the record. Picking a type therefore applies defaults to the
  // layer, and the refresh at the end brings them into the tree.
  record.SetDefaults();
  a->precipitationLayers[layerIndex] = record;
  a->modified = true;
  AtmosphereChanged();
}

void CWeatherDialog2::TreeEdited(const char* url) {
  // The edit has to move from the tree into layer first; GetParameters reads layer and would
  // otherwise store the old value.
  SaveChangesToObjects(url);
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  // Starting from the stored record keeps its type, which GetParameters doesn't write.
  zuPrecipitationParameters record = a->precipitationLayers[layerIndex];
  layer.GetParameters(record);
  a->precipitationLayers[layerIndex] = record;
  a->modified = true;
}

void CWeatherDialog2::Choose(UINT command) {
  zuDeclAtmosphere* a = CurrentAtmosphere();
  if (!a) return;
  CFileSystemBrowser browser;
  browser.SetMode(CFileSystemBrowser::MODE_OPEN);
  browser.SetTitle(command == 1073 ? "Choose a material" : command == 1075 ? "Choose an effect" : "Choose a model");
  // Models use source 0, while materials and effects, which are declarations, use source 1.
  browser.SetSource(command == 1076 ? 0 : 1);
  // Cancelling leaves the record and the modified flag unchanged.
  if (browser.DoModal() != IDOK) return;
  const CString name = browser.GetFileName();
  // The record is copied after the browser closes, so it holds the layer's values as they are
  // then, and just one of its pointers is replaced.
  zuPrecipitationParameters record = a->precipitationLayers[layerIndex];
  if (command == 1073) {
    record.material = zuAtmosphereLookups::FindMaterial(name, true);
  } else if (command == 1075) {
    record.effect = FindEffect(name);
  } else {
    record.model = FindModel(name);
  }
  a->precipitationLayers[layerIndex] = record;
  a->modified = true;
}

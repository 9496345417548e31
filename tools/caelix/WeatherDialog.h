// The "Wind && Precipitation" page: wind direction and strength with their deviations, and the
// two precipitation layers edited by type (with the type's defaults) through a property tree.
#pragma once

#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "tools/caelix/CaelixEditor.h"
#include "tools/caelix/SmartPtr.h"
#include "tools/common/Editable.h"
#include "tools/common/PropertyValue.h"
#include "tools/edkit/PropertyDialog.h"

struct zuPrecipitationParameters;

// The layer's twelve descriptors, made at load in the order of its properties.
namespace zuPrecipitationDescriptors {
extern zuUtility::zuPropertyInfo maxParticlesInfo, heightInfo, weightInfo, windScaleInfo, gustWindScaleInfo, fallInfo,
    timeInfo, tumbleInfo, distanceInfo, materialInfo, modelInfo, effectInfo;
}  // namespace zuPrecipitationDescriptors

// One precipitation layer as twelve properties. Not registered: it answers the editable's class and
// makes no clones.
class zuPrecipationLayer : public zuUtility::zuEditable {
public:
  static constexpr int NUM_PROPERTIES = 12;

  zuPrecipationLayer();
  ~zuPrecipationLayer() override;
  const typeInfo_t& GetType() const override { return zuEditable::Type; }
  zuClass* Clone() const override { return nullptr; }

  void SetFromParameters(const zuPrecipitationParameters& record);
  // Every field but the type from the properties. An empty model or effect name gives none.
  void GetParameters(zuPrecipitationParameters& record) const;

  zuProperties::zuPropertyValue<int> maxParticles;
  zuProperties::zuPropertyValue<kyVec2> height, weight;
  zuProperties::zuPropertyValue<float> windScale, gustWindScale;
  zuProperties::zuPropertyValue<kyVec2> fall, time;
  zuProperties::zuPropertyValue<float> tumbleStrength, precipitationDistance;
  zuProperties::zuPropertyValue<kyStr> material, model, effect;
};

// The option tree owns its items: the page's pointers leave them to it.
typedef zuSmartPtr<COptionTreeItem, zuSmartPointers::zuNoCleanup> treeItemPtr_t;

class CWeatherDialog2 : public CPropertyDialog, public zuCaelixGlobalStateListener {
public:
  CWeatherDialog2(zuWindowedGameTool* tool, CWnd* parentWnd);
  ~CWeatherDialog2() override;
  BOOL OnInitDialog() override;
  void AtmosphereChanged() override;
  int CurrentLayer() const { return layerIndex; }
  zuPrecipationLayer& Layer() { return layer; }

protected:
  void OnHScroll(UINT code, UINT pos, CWnd* bar) override;

private:
  void UpdateLayerControls();
  void LayerChanged();
  void TypeChanged();
  void TreeEdited(const char* url);
  void Choose(UINT command);

  int layerIndex = 0;
  zuPrecipationLayer layer;
  treeItemPtr_t tumbleItem;
  treeItemPtr_t modelItem;
};

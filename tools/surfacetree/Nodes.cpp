// Constructors of the surface-tree classes: each adds, binds and publishes its properties, fills
// its choice dictionaries the first time in a load, and sets its defaults.
#include "tools/surfacetree/Nodes.h"

#include <boost/bind/bind.hpp>

#include <cstdlib>

#include "corelib/Lib.h"
#include "framework/decls/DeclManager.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/Descriptors.h"

namespace zuSurfaceTree {

namespace {

// Fills a choice dictionary from (display text, stored value) pairs ending with a null text.
void FillChoices(zuUtility::zuPropertyInfo& info, const char* const (*pairs)[2]) {
  // Stops at the null text, so a table without its closing null pair would be read past its end.
  for (; (*pairs)[0]; pairs++) {
    info.GetChoices().Set((*pairs)[0], (*pairs)[1]);
  }
}

// O is deduced from both the object and the method, so the two must name the same class. That is
// why derived constructors below cast this to zuImageProperties before binding its methods. The
// callback keeps a plain pointer, so the object has to outlive it.
template <class T, class O>
zuFunctions::zuCallableCaller2<void, const T&, const T&> MemberCallback(O* object,
                                                                        void (O::*method)(const T&, const T&)) {
  using namespace boost::placeholders;
  return zuFunctions::zuCallableCaller2<void, const T&, const T&>(boost::bind(method, object, _1, _2));
}

}  // namespace

zuRootNode::zuRootNode() {
  using namespace desc;
  AddProperty(desc::modelName, "modelName", modelName);
  AddProperty(desc::stModelName, "stModelName", stModelName);
  AddProperty(desc::overlayImage, "overlayImage", overlayImage);
  AddProperty(desc::overlayImageAlpha, "overlayImageAlpha", overlayImageAlpha);
  for (int i = 0; i < 4; i++) {
    AddProperty(desc::detailTexture[i], desc::detailTexture[i].GetKey(), detailTexture[i]);
  }
  overlayImageAlpha.Set(1.0f);
}

// Called from the constructors of the visual node classes before they add their own properties.
// The descriptors are shared by all nodes, which is why the choices are filled once while the
// values are bound for each object.
void zuNode_Visual::RegisterVisualProperties() {
  static bool choicesFilled = false;
  AddProperty(desc::color, "color", color);
  AddProperty(desc::texScale, "texScale", texScale);
  AddProperty(desc::inverseAlpha, "inverseAlpha", inverseAlpha);
  AddProperty(desc::rampWidth, "rampWidth", rampWidth);
  AddProperty(desc::alpha, "alpha", alpha);
  AddProperty(desc::texRotation, "texRotation", texRotation);
  AddProperty(desc::clampToEdge, "clampToEdge", clampToEdge);
  AddProperty(desc::surfaceType, "surfaceType", surfaceType);
  AddProperty(desc::surfaceTypeThreshold, "surfaceTypeThreshold", surfaceTypeThreshold);
  AddProperty(desc::propagateDistribution, "propagateDistribution", propagateDistribution);
  AddProperty(desc::distributionPatternTexScale, "distributionPatternTexScale", distributionPatternTexScale);
  AddProperty(desc::distributionPatternRotation, "distributionPatternRotation", distributionPatternRotation);
  AddProperty(desc::blendStr, "blendStr", blendStr);
  AddProperty(desc::blendParms, "blendParms", blendParms);
  AddProperty(desc::detailTextureType, "detailTextureType", detailTextureType);
  AddProperty(desc::texMaskRotation, "texMaskRotation", texMaskRotation);
  if (!choicesFilled) {
    // The left text is shown and the right one is stored. The stored text is also the declaration
    // name that OnBlendStrChanged looks up.
    static const char* const choices[][2] = {{"Blend", "blend"},
                                             {"Add", "add"},
                                             {"Multiply (d*(s*1.6))", "multiply_s16"},
                                             {"Multiply (d*s)", "multiply"},
                                             {"HeightMap", "heightmap"},
                                             {"Perturbate Normals", "perturbateNormals"},
                                             {nullptr, nullptr}};
    FillChoices(desc::blendStr, choices);
    choicesFilled = true;
  }
  color.Set(kyVec3(1.0f, 1.0f, 1.0f));
  texScale.Set(kyVec2(1.0f, 1.0f));
  rampWidth.Set(1.0f);
  alpha.Set(1.0f);
  distributionPatternTexScale.Set(kyVec2(1.0f, 1.0f));
  // Added before the default is set, so "blend" goes through the same lookup as a later change.
  blendStr.AddChangeCallback(MemberCallback<kyStr>(this, &zuNode_Visual::OnBlendStrChanged));
  blendStr.Set("blend");
}

void zuNode_Visual::OnBlendStrChanged(const kyStr&, const kyStr& newValue) {
  if (newValue.Length() == 0) {
    kyLib::Warning("zuNode_Visual::OnBlendStrChanged: node '%s' has a blank blend string",
                   owner ? owner->GetName().c_str() : "<UNKNOWN NODE>");
    return;
  }
  // The blend declaration itself is looked up once the blend type is registered.
  kyDeclManager* decls = zuToolLib::import.declManager;
  if (decls) {
    const int type = decls->GetDeclTypeHandle("blend");
    // A negative handle means the type is unknown, and the lookup is skipped. The declaration
    // found is not kept.
    if (type >= 0) {
      decls->FindType(type, newValue.c_str(), false);
    }
  }
}

zuRoad::zuRoad() { AddProperty(desc::roadTemplateName, "roadTemplateName", roadTemplateName); }

// Being noexcept, it may return null when memory runs out; the new expression then gives null and
// runs no constructor.
void* zuControlPoint::operator new(size_t size) noexcept {
  // A derived class of another size cannot share the pool's slots.
  return size == sizeof(zuControlPoint) ? zuControlPointPool::Alloc() : std::malloc(size);
}

// The size test mirrors the one in operator new, so memory returns to the allocator it came from.
// Changing one without the other would put malloc memory into the pool or pool slots into free.
void zuControlPoint::operator delete(void* memory, size_t size) {
  if (!memory) return;
  if (size == sizeof(zuControlPoint)) {
    zuControlPointPool::Free(memory);
  } else {
    std::free(memory);
  }
}

zuStampNode::zuStampNode() {
  AddProperty(desc::stampFileName, "stampFileName", stampFileName);
  stampFileName.AddChangeCallback(MemberCallback<kyStr>(this, &zuStampNode::OnStampFileNameChanged));
}

zuWindingProjector::zuWindingProjector() {
  RegisterVisualProperties();
  AddProperty(desc::origin, "origin", origin);
  AddProperty(desc::parallel, "parallel", parallel);
  AddProperty(desc::numSides, "numSides", numSides);
  AddProperty(desc::tcFromMesh, "tcFromMesh", tcFromMesh);
  numSides.Set(4);
}

// The inherited visual properties come first, then the two for projection. This flag is separate
// from the one in RegisterVisualProperties, as it guards another dictionary.
zuImageRenderer::zuImageRenderer() {
  static bool choicesFilled = false;
  RegisterVisualProperties();
  AddProperty(desc::uvType, "uvType", uvType);
  AddProperty(desc::projectionAngle, "projectionAngle", projectionAngle);
  if (!choicesFilled) {
    static const char* const choices[][2] = {
        {"From Mesh", "mesh"}, {"Parallel Top Down", "parallelTopDown"}, {"Parallel Side", "parallelSide"},
        {nullptr, nullptr}};
    FillChoices(desc::uvType, choices);
    choicesFilled = true;
  }
  // Must be one of the stored values above, not a display text.
  uvType.Set("mesh");
}

zuImageProperties::zuImageProperties() {
  static bool choicesFilled = false;
  // The descriptor is named clampDistributionToEdge, but the value is bound under "clampToEdge",
  // the key used in image blocks.
  AddProperty(desc::clampDistributionToEdge, "clampToEdge", clampToEdge);
  if (!choicesFilled) {
    // The stored values are the digits GetEdgeMode turns into 0, 1 or 2. A value outside that
    // range would act as the default.
    static const char* const choices[][2] = {
        {"Default", "0"}, {"Override with Repeat", "1"}, {"Override with Clamp", "2"}, {nullptr, nullptr}};
    FillChoices(desc::clampDistributionToEdge, choices);
    choicesFilled = true;
  }
  clampToEdge.Set("0");
  // Added after the default is set, so construction does not call OnValueChanged, unlike the blend
  // string of a visual node.
  clampToEdge.AddChangeCallback(MemberCallback<kyStr>(this, &zuImageProperties::OnValueChanged));
}

// While a block is being read the source is left alone. At other times a change asks for a source
// that fits the new values, which may be one another slot already uses.
void zuImageProperties::OnValueChanged(const kyStr&, const kyStr&) {
  if (!loading) {
    Rebind();
  }
}

zuImage_Generator_Properties::zuImage_Generator_Properties() {
  AddProperty(desc::resolution, "resolution", resolution);
  AddProperty(desc::seed, "seed", seed);
  AddProperty(desc::bias, "bias", bias);
  AddProperty(desc::gain, "gain", gain);
  resolution.Set(256);
}

// Writes the same constructor for three classes whose members have equal names but whose
// descriptors differ: cls is the class and set the descriptor group. Resolution, seed, bias and
// gain have been added by the base constructor before this body runs.
#define ZU_GENERATOR_PROPERTIES(cls, set)                        \
  cls::cls() {                                                   \
    AddProperty(desc::set.frequency, "frequency", frequency);    \
    AddProperty(desc::set.octaves, "octaves", octaves);          \
    AddProperty(desc::set.persistence, "persistence", persistence); \
    AddProperty(desc::set.scaleFactor, "scaleFactor", scaleFactor); \
  }
ZU_GENERATOR_PROPERTIES(zuImage_Generator_Rocky_Properties, rocky)
ZU_GENERATOR_PROPERTIES(zuImage_Generator_RawNoise_Properties, rawNoise)
ZU_GENERATOR_PROPERTIES(zuImage_Generator_Marble_Properties, marble)
#undef ZU_GENERATOR_PROPERTIES

zuTextureTGA_Properties::zuTextureTGA_Properties() {
  // This is the property table's key. Image blocks use "name" instead, through the class's own
  // ParseKey and Save.
  AddProperty(desc::fileName, "fileName", fileName);
  fileName.AddChangeCallback(MemberCallback<kyStr>(static_cast<zuImageProperties*>(this), &zuImageProperties::OnValueChanged));
}

zuGeometryBased_Properties::zuGeometryBased_Properties() {
  AddProperty(desc::geometryResolution, "resolution", resolution);
  // Each geometry widget edits the three properties its metadata names.
  struct {
    zuUtility::zuPropertyInfo& info;
    limit_t& limit;
  } widgets[] = {{desc::altitudeLower, minAltitude},
                 {desc::slopeLower, minSlope},
                 {desc::altitudeUpper, maxAltitude},
                 {desc::slopeUpper, maxSlope}};
  // One widget covers three values, so they go into the table directly under the keys its metadata
  // gives, and the widget is published once after them. The names in the metadata must exist for
  // the editor to reach the limit's members.
  for (auto& w : widgets) {
    GetPropertyTable().Add(w.info.GetMetaDataValue("enabled"), w.limit.enabled);
    GetPropertyTable().Add(w.info.GetMetaDataValue("value"), w.limit.value);
    GetPropertyTable().Add(w.info.GetMetaDataValue("fuzziness"), w.limit.fuzziness);
    w.info.Publish(*this);
  }
  // Any change makes the owner image take the source these values give.
  resolution.AddChangeCallback(MemberCallback<int>(static_cast<zuImageProperties*>(this),
                                                   &zuImageProperties::OnAnyValueChanged<int>));
  // Twelve callbacks in all: four limits, each with a switch, a value and a fuzziness. The member
  // type has to match the value type, hence the bool and float versions.
  for (limit_t* l : {&minAltitude, &minSlope, &maxAltitude, &maxSlope}) {
    l->enabled.AddChangeCallback(MemberCallback<bool>(static_cast<zuImageProperties*>(this),
                                                      &zuImageProperties::OnAnyValueChanged<bool>));
    for (zuPropertyValue<float>* v : {&l->value, &l->fuzziness}) {
      v->AddChangeCallback(MemberCallback<float>(static_cast<zuImageProperties*>(this),
                                                 &zuImageProperties::OnAnyValueChanged<float>));
    }
  }
  // Comes after the callbacks are in place, yet binds nothing, as the owner is set later by
  // zuImage. Being called in the constructor, it runs this class's own Reset.
  Reset();
}

zuImage::zuImage() {
  static bool choicesFilled = false;
  AddProperty(desc::imageSourceType, "imageSourceType", imageSourceType);
  if (!choicesFilled) {
    // The stored values are class names: OnSourceTypeChanged creates an object from them and Save
    // writes the name to the file. Renaming a properties class therefore needs a change here and
    // in RegisterImageSourceTypes.
    static const char* const choices[][2] = {{"texture", "zuTextureTGA_Properties"},
                                             {"noise", "zuImage_Generator_RawNoise_Properties"},
                                             {"rocky", "zuImage_Generator_Rocky_Properties"},
                                             {"marble", "zuImage_Generator_Marble_Properties"},
                                             {"geometryBased", "zuGeometryBased_Properties"},
                                             {nullptr, nullptr}};
    FillChoices(desc::imageSourceType, choices);
    choicesFilled = true;
  }
  // No default type is set, so a new slot has no properties until a type is chosen or loaded, and
  // Save returns false for it.
  imageSourceType.AddChangeCallback(MemberCallback<kyStr>(this, &zuImage::OnSourceTypeChanged));
}

}  // namespace zuSurfaceTree

// What the surface-tree plug-ins hold after their load: the type list in load order, the creation
// functions, the descriptors and what each class publishes, the choice lists and the variables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "framework/decls/DeclType.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/TestDoubles.h"
#include "tests/tools/common/ToolLibraryEnv.h"
#include "tests/tools/surfacetree/LoadOrder.h"
#include "tools/surfacetree/Descriptors.h"
#include "tools/surfacetree/Nodes.h"

using namespace zuSurfaceTree;
using zuUtility::zuPropertyInfo;

extern zuDeclInfo declRoadTemplateInfo, declBlendInfo, declStampMaterialInfo;
extern kyCVar st_imageCacheSize, st_imageCacheVidMemSize, st_maxImageSize;

namespace {

// Lists the keys in the order the object publishes them. A std::string cannot be built from null,
// so a descriptor without a key has to return an empty string.
std::vector<std::string> Keys(const zuUtility::zuEditable& object) {
  std::vector<std::string> keys;
  for (int i = 0; i < object.GetPropertyInfos().Num(); i++) {
    keys.push_back(object.GetPropertyInfos()[i]->GetKey());
  }
  return keys;
}

// Creates an object by class name and hands its ownership to the caller. The cast is unchecked, so
// the name must be that of T or of a class derived from it. An unknown name records a failure and
// gives an empty pointer, as a function that returns a value cannot use ASSERT.
template <class T>
std::unique_ptr<T> Create(const char* name) {
  zuUtility::zuClass* object = zuUtility::zuClass::CreateInstance(name);
  EXPECT_NE(object, nullptr) << name;
  return std::unique_ptr<T>(static_cast<T*>(object));
}

// The shared start of what the visual classes publish. This is the order of publishing, not of
// loading: color comes first here but after clampToEdge in the descriptor list.
const std::vector<std::string> visualKeys = {
    "color", "texScale", "inverseAlpha", "rampWidth", "alpha", "texRotation", "clampToEdge", "surfaceType",
    "surfaceTypeTreshhold", "propagateDistribution", "distributionPatternTexScale", "distributionPatternRotation",
    "blendStr", "blendParms", "detailTextureType", "texMaskRotation"};

class SurfaceTreeRegistrations : public ::testing::Test {
protected:
  // Runs before each test of the fixture, so the call is repeated within one run of the program.
  void SetUp() override { EndToolRegistration(); }
};

}  // namespace

TEST_F(SurfaceTreeRegistrations, TypeListIsInLoadOrderWithItsCreationFunctions) {
  const std::vector<std::string>& expected = SurfaceTreeClassesInLoadOrder();
  std::vector<std::string> names;
  for (const auto* record : zuUtility::zuTypeRegistry::Global().GetTypes()) {
    names.push_back(record->className);
  }
  EXPECT_EQ(names, expected);
  // The list above has 32 types, so at least nine of them cannot be created by name; two of those
  // are tried below.
  EXPECT_EQ(zuUtility::zuClass::GetCreationFunctions().size(), 23u);

  // Discards earlier warnings, because the text below is compared as a whole.
  kyTestEnv::common.TakeWarnings();
  for (const char* name : {"zuNode_Visual", "zuImageSource"}) {
    EXPECT_EQ(zuUtility::zuClass::CreateInstance(name), nullptr);
  }
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(),
            "Type 'zuNode_Visual' doesn't have a creation function defined\n"
            "Type 'zuImageSource' doesn't have a creation function defined\n");
  try {
    // Constructing a record is what registers it. The constructor throws on a name already taken,
    // so no twin object comes to exist.
    zuUtility::zuClass::typeInfo_t twin("zuRoad", "zuNode_Visual");
    ADD_FAILURE() << "a second zuRoad record was accepted";
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "Type 'zuRoad' is already defined");
  }

  // Type tests follow the numbered tree.
  auto projector = Create<zuWindingProjector>("zuWindingProjector");
  EXPECT_TRUE(projector->IsType(zuNode_Visual::Type));
  EXPECT_TRUE(projector->IsType(zuUtility::zuEditable::Type));
  EXPECT_FALSE(projector->IsType(zuUtility::zuNamed::Type));
  EXPECT_FALSE(projector->IsType(zuRoad::Type));
}

TEST_F(SurfaceTreeRegistrations, DescriptorListIsInLoadOrderWithNameLast) {
  std::vector<std::string> keys;
  // The descriptors form a linked list, walked from its head in load order.
  for (zuPropertyInfo* i = zuPropertyInfo::First(); i; i = i->Next()) {
    keys.push_back(i->GetKey());
  }
  const std::vector<std::string>& expected = SurfaceTreeDescriptorsInLoadOrder();
  // Descriptors of the test program's own come after the plug-in's.
  ASSERT_GE(keys.size(), expected.size());
  // Cuts off what the test program added. The length check before it has to be fatal: on a shorter
  // list, resize would pad with empty keys instead.
  keys.resize(expected.size());
  EXPECT_EQ(keys, expected);
  EXPECT_STREQ(desc::alpha.GetTypeName(), "float");
  EXPECT_STREQ(desc::blendParms.GetTypeName(), "vec4");
  EXPECT_STREQ(desc::detailTextureType.GetTypeName(), "int");
  EXPECT_STREQ(desc::surfaceType.GetMetaDataValue("declIdentifier"), "surfaceType");
  // Metadata has two empty forms: a list whose first entry has a null key, which ends it, and a
  // null pointer. Code that walks the list must test the pointer before the first key.
  ASSERT_NE(desc::color.GetMetaData(), nullptr);
  EXPECT_EQ(desc::color.GetMetaData()[0].key, nullptr) << "an empty list";
  EXPECT_EQ(desc::texScale.GetMetaData(), nullptr) << "no list at all";
  EXPECT_STREQ(desc::rocky.persistence.GetPath(), "Image Properties/Persistance");
}

TEST_F(SurfaceTreeRegistrations, EachClassPublishesItsDescriptorsInOrder) {
  auto root = Create<zuRootNode>("zuRootNode");
  // The root's own eight keys come first and the inherited name last.
  EXPECT_EQ(Keys(*root), (std::vector<std::string>{"modelName", "stModelName", "overlayImage", "overlayImageAlpha",
                                                    "detailTexture0", "detailTexture1", "detailTexture2",
                                                    "detailTexture3", "name"}));
  EXPECT_EQ(Keys(*Create<zuNode>("zuNode")), std::vector<std::string>{"name"});
  EXPECT_EQ(zuUtility::zuNamed::nameInfo.mapGranularity, 8192);
  EXPECT_TRUE(zuUtility::zuNamed::nameInfo.flags & zuPropertyInfo::PIF_NO_WRITE);

  auto projector = Create<zuWindingProjector>("zuWindingProjector");
  std::vector<std::string> projectorKeys = visualKeys;
  // For visual nodes the order is the other way round: the 16 shared keys come first, then those
  // of the class itself.
  projectorKeys.insert(projectorKeys.end(), {"origin", "parallel", "numSides", "tcFromMesh"});
  EXPECT_EQ(Keys(*projector), projectorKeys);
  auto renderer = Create<zuImageRenderer>("zuImageRenderer");
  std::vector<std::string> rendererKeys = visualKeys;
  rendererKeys.insert(rendererKeys.end(), {"uvType", "projectionAngle"});
  EXPECT_EQ(Keys(*renderer), rendererKeys);
  // Both values are set by creation alone; nothing has chosen them yet.
  EXPECT_EQ(renderer->uvType.Get(), "mesh");
  EXPECT_EQ(renderer->blendStr.Get(), "blend");
  EXPECT_EQ(Keys(*Create<zuRoad>("zuRoad")), std::vector<std::string>{"roadTemplateName"});
  EXPECT_EQ(Keys(*Create<zuStampNode>("zuStampNode")), std::vector<std::string>{"stampFileName"});

  // The misspelt key is bound to the correctly spelt property.
  zuPropertyInfo::Wrapper* threshold = desc::surfaceTypeThreshold.GetBinding(projector.get());
  ASSERT_NE(threshold, nullptr);
  // The binding leads to the object's table entry under the property's own name, and its value
  // pointer is the member itself, so a write through the descriptor changes the node directly.
  EXPECT_EQ(threshold->GetEntry(), projector->GetPropertyTable().Find("surfaceTypeThreshold"));
  EXPECT_EQ(threshold->GetValue(), &projector->surfaceTypeThreshold);

  const std::vector<std::string> generatorKeys = {"clampDistributionToEdge", "resolution", "seed", "bias", "gain",
                                                  "frequency", "octaves", "persistence", "scaleFactor"};
  // Rocky and marble publish equal keys, but through different descriptors: entry 5, the
  // frequency, is one float for rocky and a vec2 for marble. Looking a descriptor up by key alone
  // would therefore be ambiguous.
  auto rocky = Create<zuImage_Generator_Rocky_Properties>("zuImage_Generator_Rocky_Properties");
  EXPECT_EQ(Keys(*rocky), generatorKeys);
  EXPECT_STREQ(rocky->GetPropertyInfos()[5]->GetTypeName(), "float");
  auto marble = Create<zuImage_Generator_Marble_Properties>("zuImage_Generator_Marble_Properties");
  EXPECT_EQ(Keys(*marble), generatorKeys);
  EXPECT_STREQ(marble->GetPropertyInfos()[5]->GetTypeName(), "vec2");
  EXPECT_EQ(Keys(*Create<zuTextureTGA_Properties>("zuTextureTGA_Properties")),
            (std::vector<std::string>{"clampDistributionToEdge", "fileName"}));
  auto geometry = Create<zuGeometryBased_Properties>("zuGeometryBased_Properties");
  // Entries 2 to 5 are the four widgets. They are told apart by position only, as their keys are
  // empty.
  EXPECT_EQ(Keys(*geometry), (std::vector<std::string>{"clampDistributionToEdge", "resolution", "", "", "", ""}));
  EXPECT_STREQ(geometry->GetPropertyInfos()[2]->GetTypeName(), "<<INVALID TYPE>>");
  // The geometry object is still alive here, so the count is 0 because its widgets do not record
  // it, while the property they would show is present in its table.
  EXPECT_EQ(desc::altitudeLower.NumInstances(), 0) << "a geometry widget records no object";
  EXPECT_NE(geometry->GetPropertyTable().Find("maxSlopeFuzziness", zuProperties::PT_FLOAT), nullptr);
  EXPECT_EQ(Keys(*Create<zuDynamicTexture_Properties>("zuDynamicTexture_Properties")),
            std::vector<std::string>{"clampDistributionToEdge"});
}

TEST_F(SurfaceTreeRegistrations, ChoicesStoreTheirValuesAndFillOncePerLoad) {
  auto first = Create<zuImageRenderer>("zuImageRenderer");
  // Read after the first object exists, since creating one may fill the list. A second visual node
  // must leave the count at 6 rather than append the choices again.
  const int blendChoices = desc::blendStr.GetChoices().GetNumKeyVals();
  // Counts the nodes bound to color, including the renderer just made, so the projector below adds
  // exactly one.
  const int projectorsBefore = desc::color.NumInstances();
  EXPECT_EQ(blendChoices, 6);
  auto second = Create<zuWindingProjector>("zuWindingProjector");
  EXPECT_EQ(desc::blendStr.GetChoices().GetNumKeyVals(), blendChoices);
  EXPECT_EQ(desc::color.NumInstances(), projectorsBefore + 1);
  // An absolute count: projectors made by earlier tests have been destroyed and must have left the
  // descriptor's record.
  EXPECT_EQ(desc::tcFromMesh.NumInstances(), 1);

  // Choose takes the label shown to the user and stores the value behind it: "Multiply
  // (d*(s*1.6))" becomes "multiply_s16".
  EXPECT_TRUE(desc::blendStr.Choose(*second, "Multiply (d*(s*1.6))"));
  EXPECT_EQ(second->blendStr.Get(), "multiply_s16");
  EXPECT_TRUE(desc::uvType.Choose(*first, "Parallel Side"));
  EXPECT_EQ(first->uvType.Get(), "parallelSide");
  // An unknown label is refused with false.
  EXPECT_FALSE(desc::uvType.Choose(*first, "Sideways"));

  auto image = Create<zuImage>("zuImage");
  // Storing the source type also creates the properties object of the class it names, which is why
  // the label "rocky" leaves a full class name in the property.
  ASSERT_TRUE(desc::imageSourceType.Choose(*image, "rocky"));
  EXPECT_EQ(image->imageSourceType.Get(), "zuImage_Generator_Rocky_Properties");
  ASSERT_NE(image->GetProperties(), nullptr);
  EXPECT_STREQ(image->GetProperties()->GetClassname(), "zuImage_Generator_Rocky_Properties");
  ASSERT_TRUE(desc::clampDistributionToEdge.Choose(*image->GetProperties(), "Override with Clamp"));
  // The choice is kept as text, hence "2" and not a number.
  EXPECT_EQ(image->GetProperties()->clampToEdge.Get(), "2");

  kyTestEnv::common.TakeWarnings();
  // A class that cannot be created leaves the image with no properties at all, not with the
  // previous ones. A pointer taken from GetProperties must not be kept across a change of the
  // source type.
  image->imageSourceType.Set("zuNode_Visual");
  EXPECT_EQ(image->GetProperties(), nullptr);
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(),
            "Type 'zuNode_Visual' doesn't have a creation function defined\n"
            "Could not create class of type 'zuNode_Visual'\n");
  // Setting the property runs its change handler at once. The node has no name, so the warning
  // uses a placeholder.
  first->blendStr.Set("");
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(),
            "zuNode_Visual::OnBlendStrChanged: node '<UNKNOWN NODE>' has a blank blend string\n");
}

TEST_F(SurfaceTreeRegistrations, DeclarationInfoAndVariables) {
  // Holds a reference, so the checks read the plug-in's own object.
  struct Case {
    const zuDeclInfo& info;
    const char* name;
  };
  for (const Case& c : {Case{declRoadTemplateInfo, "roadTemplate"}, Case{declBlendInfo, "blend"},
                        Case{declStampMaterialInfo, "stampMaterial"}}) {
    EXPECT_STREQ(c.info.name, c.name);
    EXPECT_EQ(c.info.flags, 8);
    EXPECT_EQ(c.info.cacheFromDict, nullptr);
    EXPECT_EQ(c.info.reloadCallbacks.Num(), 0);
  }
  kyFrameworkTestEnv env;
  struct Variable {
    kyCVar& cvar;
    int value;
  };
  for (const Variable& v : {Variable{st_maxImageSize, 2048}, Variable{st_imageCacheSize, 512},
                            Variable{st_imageCacheVidMemSize, 256}}) {
    env.Use(v.cvar);
    EXPECT_EQ(v.cvar.GetInteger(), v.value);
    // 0x21102 has four bits set, one for each of the four words in the message.
    EXPECT_EQ(v.cvar.flags, 0x21102) << "integer, tool, static, archived";
    // A minimum above the maximum marks a variable without limits.
    EXPECT_GT(v.cvar.minValue, v.cvar.maxValue) << "no range";
    EXPECT_EQ(v.cvar.valueList, nullptr);
    EXPECT_EQ(v.cvar.valueCompleter, nullptr);
  }
}

TEST_F(SurfaceTreeRegistrations, ControlPointsComeFromAPoolOf256ABlock) {
  const zuPool* pool = zuControlPointPool::Manager::Instance().GetPool();
  ASSERT_NE(pool, nullptr);
  // A baseline, because other control points may already be in use; the checks below compare
  // differences.
  const int inUse = pool->inUse;
  std::vector<std::unique_ptr<zuControlPoint>> points;
  for (int i = 0; i < 3; i++) points.push_back(Create<zuControlPoint>("zuControlPoint"));
  EXPECT_EQ(pool->inUse, inUse + 3);
  // Zero is a multiple of 256 as well, so the next check is needed to rule out a pool that never
  // allocated a block.
  EXPECT_EQ(pool->total % 256, 0);
  EXPECT_GE(pool->total, 256);
  // Clearing the vector deletes the points through their unique_ptrs, and each deletion must
  // return its slot to the pool.
  points.clear();
  EXPECT_EQ(pool->inUse, inUse) << "deleting a point gives its slot back";
}

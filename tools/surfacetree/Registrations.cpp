// Everything the surface-tree plug-ins register at load, in one unit because static construction
// across units has no order and this order fixes the type list and the descriptor list: type
// records with their creation functions, property descriptors, the declaration type information,
// the undo manager and the library's console variables.
#include <boost/signals2/connection.hpp>

#include "corelib/host/CVar.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/DeclType.h"
#include "tools/surfacetree/Blend.h"
#include "tools/surfacetree/DeclTypes.h"
#include "tools/surfacetree/Descriptors.h"
#include "tools/surfacetree/GeometryBased.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/TextureTGA.h"
#include "tools/surfacetree/VonoStamp.h"

using zuProperties::PT_BOOL;
using zuProperties::PT_FLOAT;
using zuProperties::PT_INT;
using zuProperties::PT_INVALID;
using zuProperties::PT_STRING;
using zuProperties::PT_VEC2;
using zuProperties::PT_VEC3;
using zuProperties::PT_VEC4;
using zuUtility::zuClass;
using zuUtility::zuPropertyInfo;
// Metadata are pairs of strings, key first. The lists stand ahead of the descriptors because these
// are handed plain pointers to them: a list has no length of its own, so a reader finds the end by
// the null key, and one added without that last row would be read past its end.
typedef zuPropertyInfo::metaData_t meta_t;

namespace {

// Metadata lists; each ends with a null key.
const meta_t modelBrowsing[] = {{"showBrowseButton", ""},
                                {"browseFilter",
                                 "lwo|ase|obj|model|modelb|surface;Model files "
                                 "(.*lwo,*.ase,*.obj,*.model,*.modelb,*.surface)"},
                                {"browseTitle", "Choose a terrain model"},
                                {"browseInitialPath", "/models/terrain/"},
                                {"browsePreview", ""},
                                {"relativePath", ""},
                                {nullptr, nullptr}};
// The filter text has two parts split by a semicolon: the extensions, with bars between them when
// there are several, and then the wording for the user. Here that gives "tga" and "Targa Files
// (*.tga)"; the model list above puts six extensions before its semicolon.
const meta_t overlayBrowsing[] = {{"showBrowseButton", ""},         {"browseFilter", "tga;Targa Files (*.tga)"},
                                  {"browseTitle", "Choose an overlay texture"}, {"browseInitialPath", "/masks/"},
                                  {"browsePreview", ""},            {"relativePath", ""},
                                  {nullptr, nullptr}};
const meta_t detailBrowsing[] = {{"showBrowseButton", ""},         {"browseFilter", "tga;Targa Files (*.tga)"},
                                 {"browseTitle", "Choose a detail texture"}, {"browseInitialPath", "/textures/"},
                                 {"browsePreview", ""},            {"relativePath", ""},
                                 {nullptr, nullptr}};
// Has no "browsePreview" key, unlike the model and image lists.
const meta_t stampBrowsing[] = {{"showBrowseButton", ""},
                                {"browseFilter", "vonostamp;Stamp files (*.vonostamp)"},
                                {"browseTitle", "Choose a stamp file"},
                                {"browseInitialPath", "/vonogen/vonostamps/"},
                                {"relativePath", ""},
                                {nullptr, nullptr}};
// Shared by four descriptors: overlayImageAlpha, alpha, rampWidth and surfaceTypeThreshold. A
// change of range or step made for one of them reaches the other three, so a property that needs
// other limits should get a list of its own.
const meta_t unitSlider[] = {
    {"range", "0.01|1.0|"}, {"step", "0.01"}, {"numeric", ""}, {"useredit", ""}, {nullptr, nullptr}};
// The range stops at 359 so that a full turn is not offered twice, once as 0 and once as 360. Only
// texRotation uses this list; the mask and distribution pattern rotations are registered without
// metadata and so have no range.
const meta_t rotationEntry[] = {{"range", "0|359|"}, {"step", "1"}, {"numeric", ""}, {nullptr, nullptr}};
const meta_t projectionAngleEntry[] = {{"numeric", ""}, {"step", "1"}, {"range", "0|359|"}, {nullptr, nullptr}};
// Three is the fewest sides that can close a polygon, hence the lower limit. Step 1 and no digits
// suit numSides, which is an int.
const meta_t sideCountSlider[] = {
    {"useredit", ""}, {"step", "1"}, {"digits", "0"}, {"range", "3|32|"}, {nullptr, nullptr}};
const meta_t blendChoices[] = {
    {"choices", "Blend|Add|Multiply (d*(s*1.6))|Multiply (d*s)|HeightMap|Perturbate Normals|"}, {nullptr, nullptr}};
const meta_t projectionChoices[] = {{"choices", "From Mesh|Parallel Top Down|Parallel Side"}, {nullptr, nullptr}};
// Component names are separated by commas, not by the bars of the choice lists. There are four
// because blendParms is a kyVec4, one name for each component in order.
const meta_t blendParameters[] = {
    {"numeric", ""}, {"componentNames", "Parm 0,Parm 1,Parm 2,Parm 3"}, {nullptr, nullptr}};
const meta_t numericEntry[] = {{"numeric", ""}, {nullptr, nullptr}};
// The one list that is not const: its value is no literal but comes from DECL_TYPE_NAMES, and is
// written in step 9 by the initializer of surfaceTypeDeclName. Until that has run the value is
// null, so a descriptor using this list has to be defined after step 9's assignment.
meta_t surfaceTypeDecl[] = {{"declIdentifier", nullptr}, {nullptr, nullptr}};
const meta_t roadTemplateDecl[] = {{"declIdentifier", "roadTemplate"}, {nullptr, nullptr}};
// Gives the two states of a check box words of their own: a true "parallel" shows as "Parallel", a
// false one as "Projected".
const meta_t parallelCheck[] = {
    {"showText", ""}, {"checkedText", "Parallel"}, {"uncheckedText", "Projected"}, {nullptr, nullptr}};
const meta_t coordinatesCheck[] = {
    {"showText", ""}, {"checkedText", "From Model"}, {"uncheckedText", "Generated"}, {nullptr, nullptr}};
// Holds nothing but the terminator. It is still a valid list to walk, which differs from the null
// pointer that other descriptors pass for no metadata; color is the one descriptor that uses it.
const meta_t emptyList[] = {{nullptr, nullptr}};
const meta_t sourceChoices[] = {{"choices", "texture|noise|rocky|marble|geometryBased|"}, {nullptr, nullptr}};
// The entries stand in the order of the digits that zuImageProperties::clampToEdge uses: "0"
// default, "1" repeat, "2" clamp. Inserting or moving an entry would break that correspondence.
const meta_t clampChoices[] = {
    {"choices", "Default|Override with Repeat|Override with Clamp|"}, {nullptr, nullptr}};
// The only browse list without "relativePath"; the model, overlay, detail and stamp lists all
// carry it.
const meta_t imageBrowsing[] = {{"showBrowseButton", ""},
                                {"browseFilter", "tga;Targa Files (*.tga)"},
                                {"browseTitle", "Choose an image"},
                                {"browseInitialPath", "/textures/vonogen/"},
                                {"browsePreview", ""},
                                {nullptr, nullptr}};
// Maps the three parts of a limit_t to the names of the properties that hold them, so one editor
// entry can stand for three values. For the lower altitude limit these are "minAltitudeEnabled",
// "minAltitude" and "minAltitudeFuzziness". The names are plain text which the compiler cannot
// check: a renamed property has to be renamed here too.
const meta_t altitudeLowerMeta[] = {{"enabled", "minAltitudeEnabled"},
                                {"value", "minAltitude"},
                                {"fuzziness", "minAltitudeFuzziness"},
                                {nullptr, nullptr}};
const meta_t slopeLowerMeta[] = {
    {"enabled", "minSlopeEnabled"}, {"value", "minSlope"}, {"fuzziness", "minSlopeFuzziness"}, {nullptr, nullptr}};
const meta_t altitudeUpperMeta[] = {{"enabled", "maxAltitudeEnabled"},
                                {"value", "maxAltitude"},
                                {"fuzziness", "maxAltitudeFuzziness"},
                                {nullptr, nullptr}};
const meta_t slopeUpperMeta[] = {
    {"enabled", "maxSlopeEnabled"}, {"value", "maxSlope"}, {"fuzziness", "maxSlopeFuzziness"}, {nullptr, nullptr}};

}  // namespace

// 1. The root class.
zuClass::typeInfo_t zuClass::Type("zuClass", "");

// 2. The descriptors give their memory back at the library's shutdown.
static boost::signals2::scoped_connection shutdownMemoryConnection =
    zuClass::GetLibraryShutdownSignal().connect(&zuPropertyInfo::ShutdownMemory);

// 3.
ZU_DEFINE_CREATABLE_CLASS(zuUtility::zuDictionary, "zuDictionary", "zuSerializable");

// 4. The editables' map of saved states is made on first use.
zuClass::typeInfo_t zuUtility::zuEditable::Type("zuEditable", "zuMetaData");

// 5.
zuClass::typeInfo_t zuUtility::zuSerializable::Type("zuSerializable", "zuClass");
// Parents are given by name, so a record may be constructed before its parent's. zuEditable in
// step 4 already names "zuMetaData", whose record comes into being only here. Code that runs
// during these constructors therefore cannot count on finding the whole parent chain.
zuClass::typeInfo_t zuUtility::zuMetaData::Type("zuMetaData", "zuSerializable");

// 6.
zuUndo::zuUndoManagerLocal zuUtility::undoManagerLocal;

// 7. The declaration types' information and their type objects, and the teardown that takes types
// still registered out of the host's manager before the objects go at unload.
zuDeclInfo declRoadTemplateInfo("roadTemplate", 8);
zuDeclInfo declBlendInfo("blend", 8);
zuDeclInfo declStampMaterialInfo("stampMaterial", 8);

namespace zuSurfaceTree {
namespace {

// Each type object is bound to its information object by address, as a template argument, so a
// wrong pairing is a matter of types and not of run-time data. The information objects stand
// earlier in the unit, which makes them constructed before the type objects and destroyed after
// them.
kyDeclTypeTemplate<zuRoadTemplate, &declRoadTemplateInfo> roadTemplateType;
kyDeclTypeTemplate<zuDeclBlend, &declBlendInfo> blendType;
kyDeclTypeTemplate<zuDeclStampMaterial, &declStampMaterialInfo> stampMaterialType;

// One row for each declaration type: the type object, which the row points to but does not own,
// and the folder and file extension registered for it.
struct declFolder_t {
  kyDeclTypeInterface* type;
  const char* folder;
  const char* extension;
};
// The row order is the order of surfaceTreeDeclType_t, since GetDeclType uses the enumerator as an
// index; it is not the order in which the type objects are defined above. The size comes from the
// enumeration's count, so an enumerator added without a row would still compile and leave a row
// with a null type.
const declFolder_t declFolders[NUM_SURFACE_TREE_DECL_TYPES] = {
    {&blendType, "vonogen/blends", ".blend"},
    {&stampMaterialType, "vonogen/stamps", ".stamp"},
    {&roadTemplateType, "vonogen/roadtemplates", ".rtl"}};

// A plug-in whose library was never shut down (a tool that failed after the start-up) would leave
// the host's manager holding type objects that go with the module.
struct declTypeTeardown_t {
  // Being defined after the three type objects, this object is destroyed before them, so their
  // handles can still be read here. Moving it above them would reverse that.
  ~declTypeTeardown_t() {
    // The host's manager pointer may be null at unload, and then there is nothing to take the
    // types out of.
    if (declManager) {
      UnregisterDeclTypes(*declManager);
    }
  }
} declTypeTeardown;

}  // namespace

// Indexes the table without a range check: the argument has to be below
// NUM_SURFACE_TREE_DECL_TYPES. The reference is to an object of static lifetime and can be had
// whether or not the type is registered.
kyDeclTypeInterface& GetDeclType(surfaceTreeDeclType_t type) { return *declFolders[type].type; }

// Does not look at the type handles, so it is not protected against a second call the way
// UnregisterDeclTypes is. Call it once, and again only after the types have been unregistered.
void RegisterDeclTypes(kyDeclManager& manager) {
  // Two passes, so that all three types are known to the manager before the first folder is
  // announced. In a single loop the blends folder would be registered while the stamp material and
  // road template types were still missing.
  for (const declFolder_t& f : declFolders) {
    manager.RegisterDeclType(f.type);
  }
  for (const declFolder_t& f : declFolders) {
    manager.RegisterDeclFolder(f.folder, f.extension);
  }
}

// May be called repeatedly: a handle of zero or more means registered, and each type taken out
// gets -1. The teardown object calls this at unload, and after an earlier complete call it returns
// at the first test without touching the manager.
void UnregisterDeclTypes(kyDeclManager& manager) {
  // Leaves only when none of the three is registered. One remaining type is enough to go on, which
  // covers a registration that stopped half way.
  if (blendType.GetTypeHandle() < 0 && stampMaterialType.GetTypeHandle() < 0 && roadTemplateType.GetTypeHandle() < 0) {
    return;
  }
  // Folders have no handle to test, so all of them are withdrawn whenever any type is left. They
  // go before the types, the reverse of RegisterDeclTypes, so no folder outlasts the types it was
  // registered with.
  for (const declFolder_t& f : declFolders) {
    manager.UnregisterDeclFolder(f.folder, f.extension);
  }
  // Last registered, first removed: row 2 (road templates), row 1 (stamp materials), row 0
  // (blends). The index is signed because the loop ends at -1.
  for (int i = NUM_SURFACE_TREE_DECL_TYPES - 1; i >= 0; i--) {
    // Handles the types one by one: if only the blend type has a handle, rows 2 and 1 are skipped
    // and just row 0 is unregistered.
    if (declFolders[i].type->GetTypeHandle() >= 0) {
      manager.UnregisterDeclType(declFolders[i].type);
      // The reset is what makes a later call harmless; without it the teardown at unload would
      // unregister the same type again.
      declFolders[i].type->SetTypeHandle(-1);
    }
  }
}

}  // namespace zuSurfaceTree

namespace zuSurfaceTree {

// 8.
ZU_DEFINE_CREATABLE_CLASS(zuNode, "zuNode", "zuNamed");
ZU_DEFINE_CREATABLE_CLASS(zuRootNode, "zuRootNode", "zuNode");

namespace desc {

// A descriptor gives the property's name, the kind of editor, the value type, a slash-separated
// path ending in the visible label, the help text and the metadata list. The value type agrees
// with the member it describes: modelName is a zuPropertyValue<kyStr>, hence PT_STRING.
zuPropertyInfo modelName("modelName", "edit", PT_STRING, "Properties/Model", "The model used as the base of the tree.",
                         modelBrowsing);
zuPropertyInfo stModelName("stModelName", "edit", PT_STRING, "Properties/ST Model",
                           "The model used for generation of the VonoTexture grid.", modelBrowsing);
zuPropertyInfo overlayImage("overlayImage", "edit", PT_STRING, "Editor/Overlay Image",
                            "Image drawn over the tree in the editor's view.", overlayBrowsing);
zuPropertyInfo overlayImageAlpha("overlayImageAlpha", "slider", PT_FLOAT, "Editor/Overlay Image Alpha",
                                 "Alpha for drawing the overlay image.", unitSlider);
// Element i carries the name ending in digit i and belongs to zuRootNode::detailTexture[i].
// FindDetailTextureIndex returns positions in this same numbering, so the entries must not be
// reordered.
zuPropertyInfo detailTexture[4] = {
    {"detailTexture0", "edit", PT_STRING, "Properties/Detail Textures/Detail Texture 0", "Detail texture type 0.",
     detailBrowsing},
    {"detailTexture1", "edit", PT_STRING, "Properties/Detail Textures/Detail Texture 1", "Detail texture type 1.",
     detailBrowsing},
    {"detailTexture2", "edit", PT_STRING, "Properties/Detail Textures/Detail Texture 2", "Detail texture type 2.",
     detailBrowsing},
    {"detailTexture3", "edit", PT_STRING, "Properties/Detail Textures/Detail Texture 3", "Detail texture type 3.",
     detailBrowsing}};

// 9. The surface-type declaration type's name, then the layer descriptors.
[[maybe_unused]] static const char* const surfaceTypeDeclName = (surfaceTypeDecl[0].value = DECL_TYPE_NAMES[11]);

// From here to detailTextureType stand sixteen descriptors, one for each property value of
// zuNode_Visual. A new layer property needs a member there, a descriptor here and its registration
// in RegisterVisualProperties.
zuPropertyInfo texScale("texScale", "edit", PT_VEC2, "Properties/Texture Properties/Scale",
                        "Number of repetitions of the rendered output. [ xScale, yScale ]", nullptr);
zuPropertyInfo texMaskRotation("texMaskRotation", "edit", PT_FLOAT, "Properties/Texture Properties/Mask Rotation",
                               "Rotation of the propagation mask. [ Angle ]", nullptr);
zuPropertyInfo texRotation("texRotation", "edit", PT_FLOAT, "Properties/Texture Properties/Rotation",
                           "Rotation of the rendered output.", rotationEntry);
// Two classes have a member called clampToEdge. This PT_BOOL descriptor fits the layer's bool; the
// one in zuImageProperties is a string holding a digit.
zuPropertyInfo clampToEdge("clampToEdge", "check", PT_BOOL, "Properties/Texture Properties/Clamp to Edge",
                           "Clamp mode for the images. Useful for rotated items that don't repeat.", nullptr);
zuPropertyInfo color("color", "color", PT_VEC3, "Properties/Color Properties/Color",
                     "Color modulation of the rendered output. [ R, G, B ].", emptyList);
zuPropertyInfo alpha("alpha", "slider", PT_FLOAT, "Properties/Color Properties/Alpha",
                     "Opacity of the entire output, after all other masks are applied. [ 0.0 - 1.0 ]", unitSlider);
zuPropertyInfo inverseAlpha("inverseAlpha", "check", PT_BOOL, "Properties/Color Properties/Inverse Alpha",
                            "The operation used to blend the distribution map.", nullptr);
zuPropertyInfo rampWidth("rampWidth", "slider", PT_FLOAT, "Properties/Color Properties/Ramp Width",
                         "Can be used to make blends sharper (tightens the ramp). [ 0.01 - 1.0 ]", unitSlider);
// Has to stay below the assignment of step 9, which puts the declaration type's name into
// surfaceTypeDecl.
zuPropertyInfo surfaceType("surfaceType", "edit", PT_STRING, "Properties/Surface Type Properties/Type",
                           "Sets the surface type for this node.", surfaceTypeDecl);
// The registered name is spelled differently from the C++ name. A look-up by name has to use the
// text given here.
zuPropertyInfo surfaceTypeThreshold(
    "surfaceTypeTreshhold", "slider", PT_FLOAT, "Properties/Surface Type Properties/Threshold",
    "Threshold for applying surface type, based on final distribution value. [ 0.0 - 1.0 ]", unitSlider);
zuPropertyInfo propagateDistribution("propagateDistribution", "check", PT_BOOL, "Properties/Propagate Distribution",
                                     "Propagate distribution mask to children.", nullptr);
zuPropertyInfo distributionPatternTexScale("distributionPatternTexScale", "edit", PT_VEC2,
                                           "Properties/Distribution Pattern Texture Scale",
                                           "Number of repetitions of the distribution pattern. [ xScale, yScale ]",
                                           nullptr);
zuPropertyInfo distributionPatternRotation("distributionPatternRotation", "edit", PT_FLOAT,
                                           "Properties/Distribution Pattern Texture Rotation",
                                           "Rotation of the distribution pattern. [ Angle ]", nullptr);
zuPropertyInfo blendStr("blendStr", "choice", PT_STRING, "Properties/Blend", "Sets the blend mode of this node.",
                        blendChoices);
zuPropertyInfo blendParms("blendParms", "edit", PT_VEC4, "Properties/Blend Parameters",
                          "Generic Blend Parameters [ parm0, parm1, parm2, parm3 ]", blendParameters);
zuPropertyInfo detailTextureType("detailTextureType", "edit", PT_INT, "Properties/Detail Texture Type",
                                 "Maps to detail texture in the root node", numericEntry);

}  // namespace desc

// Registered with a plain type record and no creation function, unlike the classes made with
// ZU_DEFINE_CREATABLE_CLASS. Layers are created as one of the four classes below that name it as
// parent: zuRoad, zuStampNode, zuWindingProjector and zuImageRenderer.
zuClass::typeInfo_t zuNode_Visual::Type("zuNode_Visual", "zuEditable");

// 10.
ZU_DEFINE_CREATABLE_CLASS(zuControlPoint, "zuControlPoint", "zuSerializable");

// 11.
ZU_DEFINE_CREATABLE_CLASS(zuRoad, "zuRoad", "zuNode_Visual");
// A qualified definition like this one can only define a name already declared inside desc. It
// lets the descriptor stand right after its class's record, and so fixes its place in the order of
// construction.
zuPropertyInfo desc::roadTemplateName("roadTemplateName", "edit", PT_STRING, "Image Properties/Road Template",
                                      "Road template name.", roadTemplateDecl);
ZU_DEFINE_CREATABLE_CLASS(zuStampNode, "zuStampNode", "zuNode_Visual");
zuPropertyInfo desc::stampFileName("stampFileName", "edit", PT_STRING, "Image Properties/Stamp File",
                                   "Stamp file name.", stampBrowsing);

// 12.
ZU_DEFINE_CREATABLE_CLASS(zuWindingProjector, "zuWindingProjector", "zuNode_Visual");
zuPropertyInfo desc::origin("origin", "edit", PT_VEC3, "Properties/Projector/Origin", "Origin of the projector",
                            nullptr);
zuPropertyInfo desc::parallel("parallel", "check", PT_BOOL, "Properties/Projector/Parallel",
                              "The projector follows a parallel projection.", parallelCheck);
zuPropertyInfo desc::numSides("numSides", "slider", PT_INT, "Properties/Projector/Num. Sides",
                              "Number of sides that are projected through.", sideCountSlider);
zuPropertyInfo desc::tcFromMesh("tcFromMesh", "check", PT_BOOL, "Properties/Projector/Tex. Coords",
                                "If true the projector gets its texture coordinates from the base model.",
                                coordinatesCheck);
ZU_DEFINE_CREATABLE_CLASS(zuImageRenderer, "zuImageRenderer", "zuNode_Visual");
zuPropertyInfo desc::uvType("uvType", "choice", PT_STRING, "Properties/Image Renderer/UV Type",
                            "Type of UV projection.", projectionChoices);
zuPropertyInfo desc::projectionAngle("projectionAngle", "edit", PT_FLOAT, "Properties/Image Renderer/Projection Angle",
                                     "Direction to sideways project from. [ Angle ]", projectionAngleEntry);

// 13.
zuClass::typeInfo_t zuImageSource::Type("zuImageSource", "zuClass");
// Like zuImageSource, a base without a creation function. Its own CreateImageSource returns null,
// so a source comes only from a derived properties class that overrides it.
zuClass::typeInfo_t zuImageProperties::Type("zuImageProperties", "zuEditable");
ZU_DEFINE_CREATABLE_CLASS(zuImage, "zuImage", "zuEditable");
zuPropertyInfo desc::imageSourceType("imageSourceType", "choice", PT_STRING, "Image Properties/Source Type",
                                     "Image type.", sourceChoices);
zuPropertyInfo desc::clampDistributionToEdge("clampDistributionToEdge", "choice", PT_STRING,
                                             "Image Properties/Clamp Distribution To Edge",
                                             "Override clamp for distribution image source.", clampChoices);

// 14.
zuClass::typeInfo_t zuImage_Generator_Properties::Type("zuImage_Generator_Properties", "zuImageProperties");
// Neither half of this base pair can be created by name; the rocky, raw noise and marble classes
// of step 15 are the creatable ones.
zuClass::typeInfo_t zuImage_Generator::Type("zuImage_Generator", "zuImageSource");
zuPropertyInfo desc::resolution("resolution", "edit", PT_INT, "Image Properties/Resolution",
                                "Width and height of the output.", numericEntry);
zuPropertyInfo desc::seed("seed", "edit", PT_INT, "Image Properties/Seed", "Random seed used to generate the output.",
                          numericEntry);
zuPropertyInfo desc::bias("bias", "edit", PT_FLOAT, "Image Properties/Bias", "Overall brightness.", numericEntry);
zuPropertyInfo desc::gain("gain", "edit", PT_FLOAT, "Image Properties/Gain", "How quickly extremes are reached.",
                          numericEntry);

// 15.
#define ZU_GENERATOR_SET(frequencyType, scaleType)                                                               \
  {                                                                                                              \
    {"frequency", "edit", frequencyType, "Image Properties/Frequency", "Frequency. [ X, Y ]", nullptr},          \
        {"octaves", "edit", PT_INT, "Image Properties/Octaves", "Octaves.", nullptr},                            \
        {"persistence", "edit", PT_FLOAT, "Image Properties/Persistance", "Persistence.", nullptr},              \
        {"scaleFactor", "edit", scaleType, "Image Properties/Scale Factor", "Scale factor [ X, Y, Z ]", nullptr} \
  }
// The two registered names of a generator are tied together: CreateImageSource finds the twin by
// dropping "_Properties", so "zuImage_Generator_Rocky_Properties" leads to
// "zuImage_Generator_Rocky". Renaming one record without the other would break the link.
ZU_DEFINE_CREATABLE_CLASS(zuImage_Generator_Rocky_Properties, "zuImage_Generator_Rocky_Properties",
                          "zuImage_Generator_Properties");
ZU_DEFINE_CREATABLE_CLASS(zuImage_Generator_Rocky, "zuImage_Generator_Rocky", "zuImage_Generator");
// The macro lists frequency, octaves, persistence and scale factor in that order; its arguments
// are the value types of the first and the last. Both are PT_FLOAT here because the rocky class
// keeps them as floats.
desc::generatorSet_t desc::rocky = ZU_GENERATOR_SET(PT_FLOAT, PT_FLOAT);

ZU_DEFINE_CREATABLE_CLASS(zuImage_Generator_RawNoise_Properties, "zuImage_Generator_RawNoise_Properties",
                          "zuImage_Generator_Properties");
ZU_DEFINE_CREATABLE_CLASS(zuImage_Generator_RawNoise, "zuImage_Generator_RawNoise", "zuImage_Generator");
// Equal in content to the rocky set but a separate object, so each generator class has four
// descriptors of its own.
desc::generatorSet_t desc::rawNoise = ZU_GENERATOR_SET(PT_FLOAT, PT_FLOAT);

ZU_DEFINE_CREATABLE_CLASS(zuImage_Generator_Marble_Properties, "zuImage_Generator_Marble_Properties",
                          "zuImage_Generator_Properties");
ZU_DEFINE_CREATABLE_CLASS(zuImage_Generator_Marble, "zuImage_Generator_Marble", "zuImage_Generator");
// The names are the same as in the other two sets but the types are not: marble's frequency is a
// kyVec2 and its scaleFactor a kyVec3. This is why the generators cannot all share one set.
desc::generatorSet_t desc::marble = ZU_GENERATOR_SET(PT_VEC2, PT_VEC3);
#undef ZU_GENERATOR_SET

// 16.
ZU_DEFINE_CREATABLE_CLASS(zuTextureTGA_Properties, "zuTextureTGA_Properties", "zuImageProperties");
ZU_DEFINE_CREATABLE_CLASS(zuTextureTGA, "zuTextureTGA", "zuImageSource");
zuPropertyInfo desc::fileName("fileName", "edit", PT_STRING, "Image Properties/File Name",
                              "Texture image to use for rendering.", imageBrowsing);

ZU_DEFINE_CREATABLE_CLASS(zuGeometryBased_Properties, "zuGeometryBased_Properties", "zuImageProperties");
ZU_DEFINE_CREATABLE_CLASS(zuGeometryBased, "zuGeometryBased", "zuImageSource");
// A second descriptor registered as "resolution", beside the generators' desc::resolution, which
// has numericEntry where this one has no metadata. The name alone therefore does not identify a
// descriptor in the whole list.
zuPropertyInfo desc::geometryResolution("resolution", "edit", PT_INT, "Image Properties/Resolution",
                                        "Width and height of the output.", nullptr);
// PT_INVALID because the entry has no value of its own: it groups the three properties its
// metadata names. Four such entries cover the twelve values of the four limit_t members, in the
// order those are declared.
zuPropertyInfo desc::altitudeLower("", "geometryParms", PT_INVALID, "Image Properties/Altitude Properties/Altitude Lower",
                                   "Altitude.", altitudeLowerMeta);
zuPropertyInfo desc::slopeLower("", "geometryParms", PT_INVALID, "Image Properties/Slope Properties/Slope Lower",
                                "Slope.", slopeLowerMeta);
zuPropertyInfo desc::altitudeUpper("", "geometryParms", PT_INVALID, "Image Properties/Altitude Properties/Altitude Upper",
                                   "Altitude.", altitudeUpperMeta);
zuPropertyInfo desc::slopeUpper("", "geometryParms", PT_INVALID, "Image Properties/Slope Properties/Slope Upper",
                                "Slope.", slopeUpperMeta);

// No descriptor follows this pair, as the properties class adds no property to those it inherits.
ZU_DEFINE_CREATABLE_CLASS(zuDynamicTexture_Properties, "zuDynamicTexture_Properties", "zuImageProperties");
ZU_DEFINE_CREATABLE_CLASS(zuDynamicTexture, "zuDynamicTexture", "zuImageSource");

}  // namespace zuSurfaceTree

// 17. The image cache's and the library's variables.
kyCVar st_imageCacheSize("st_imageCacheSize", "512", CVF_INTEGER | CVF_TOOL | CVF_ARCHIVE,
                         "Image cache size used by didiReriv and vonoGen");
// Default values are passed as text even for variables flagged CVF_INTEGER.
kyCVar st_imageCacheVidMemSize("st_imageCacheVidMemSize", "256", CVF_INTEGER | CVF_TOOL | CVF_ARCHIVE,
                               "Video memory cache size used by didiReriv and vonoGen");
kyCVar st_maxImageSize("st_maxImageSize", "2048", CVF_INTEGER | CVF_TOOL | CVF_ARCHIVE,
                       "Max size of a texture in video memory");

// 18.
ZU_DEFINE_CREATABLE_CLASS(zuSurfaceTree::zuVonoStamp, "zuVonoStamp", "zuSerializable");

// 19.
zuPropertyInfo zuUtility::zuNamed::nameInfo("name", "edit", PT_STRING, "Object/Name", "Object's name.", nullptr);
// Registered last although "zuNode" names it as parent in step 8, which works because parents are
// given by name. nameInfo above is constructed just as late: a named object created by an earlier
// static constructor would meet it before its construction.
ZU_DEFINE_CREATABLE_CLASS(zuUtility::zuNamed, "zuNamed", "zuEditable");

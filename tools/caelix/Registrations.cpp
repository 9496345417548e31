// Everything the atmosphere editor registers at load, in one unit because static construction
// across units has no order: the tool library's base type records and the precipitation layer's
// property descriptors, in the order of their table.
#include <boost/signals2/connection.hpp>

#include "framework/decls/DeclType.h"
#include "tools/caelix/WeatherDialog.h"

using zuUtility::zuClass;
using zuUtility::zuPropertyInfo;

// The tool library's base classes; the plug-in carries no surface-tree library that would define them.
zuClass::typeInfo_t zuClass::Type("zuClass", "");
// Ties the release of the property descriptors' memory to the class library's shutdown signal. The
// connection is scoped, so it is cut when this static is destroyed and the signal can't call
// through it after that.
static boost::signals2::scoped_connection shutdownMemoryConnection =
    zuClass::GetLibraryShutdownSignal().connect(&zuPropertyInfo::ShutdownMemory);
// The second string names the parent record. Read together, the records form the chain zuEditable,
// zuMetaData, zuSerializable, zuClass, whose root has an empty parent name. A renamed class must
// be changed in its child's record too.
zuClass::typeInfo_t zuUtility::zuEditable::Type("zuEditable", "zuMetaData");
zuClass::typeInfo_t zuUtility::zuSerializable::Type("zuSerializable", "zuClass");
zuClass::typeInfo_t zuUtility::zuMetaData::Type("zuMetaData", "zuSerializable");
zuPropertyInfo zuUtility::zuNamed::nameInfo("name", "edit", zuProperties::PT_STRING, "Object/Name", "Object's name.",
                                            nullptr);
ZU_DEFINE_CREATABLE_CLASS(zuUtility::zuNamed, "zuNamed", "zuEditable");

namespace zuPrecipitationDescriptors {

typedef zuPropertyInfo::metaData_t meta_t;

// Name and value pairs closed by a null pair. The descriptors get just the array's address,
// without a length, so the closing pair has to stay last. Min and Max label x and y of a kyVec2,
// the same order in which SetFromParameters fills them.
const meta_t vectorMeta[] = {{"numeric", ""}, {"componentNames", "Min,Max"}, {nullptr, nullptr}};
const meta_t materialMeta[] = {{"showBrowseButton", ""},
                               {"browseTitle", "Choose a material"},
                               {"browseInitialPath", "/precipitation/"},
                               {"browsePreview", ""},
                               {"declIdentifier", DECL_TYPE_NAMES[1]},
                               {nullptr, nullptr}};
// Models are picked as files, so this list has a file filter and a relative path where the
// material and effect lists carry a declIdentifier.
const meta_t modelMeta[] = {
    {"showBrowseButton", ""},
    {"browseFilter", "lwo|ase|obj|model|modelb|surface;Model files (.*lwo,*.ase,*.obj,*.model,*.modelb,*.surface)"},
    {"browseTitle", "Choose a terrain model"},
    {"browseInitialPath", "/models/effects/"},
    {"browsePreview", ""},
    {"relativePath", ""},
    {nullptr, nullptr}};
const meta_t effectMeta[] = {{"showBrowseButton", ""},
                             {"browseTitle", "Choose an effect"},
                             {"browseInitialPath", "/effects/ambient/"},
                             {"browsePreview", ""},
                             {"declIdentifier", DECL_TYPE_NAMES[5]},
                             {nullptr, nullptr}};

// These descriptors are bound to the layer's members by AddProperty in the zuPrecipationLayer
// constructor, under the same names as here.
zuPropertyInfo maxParticlesInfo("maxParticles", "edit", 0, "Layer/Max Particles", "Maximum number of particles.", nullptr);
zuPropertyInfo heightInfo("height", "edit", 5, "Layer/Height", "Height range for the particles", vectorMeta);
zuPropertyInfo weightInfo("weight", "edit", 5, "Layer/Weight",
                          "Weight range for rain and snow layers. Grow speed for splash layers.", vectorMeta);
zuPropertyInfo windScaleInfo("windScale", "edit", 1, "Layer/Wind", "Scale of the wind", nullptr);
zuPropertyInfo gustWindScaleInfo("gustWindScale", "edit", 1, "Layer/Wind Gust", "Scale of the wind gusts", nullptr);
zuPropertyInfo fallInfo("fall", "edit", 5, "Layer/Fall", "Fall", vectorMeta);
zuPropertyInfo timeInfo("time", "edit", 5, "Layer/Time", "Time", vectorMeta);
// OnInitDialog of the weather page looks this row up by the path "Layer/Tumble", so the two
// strings must change together. The page relabels the row for splash layers.
zuPropertyInfo tumbleInfo("tumbleStrength", "edit", 1, "Layer/Tumble", "Tumble strength", nullptr);
zuPropertyInfo distanceInfo("precipitationDistance", "edit", 1, "Layer/Precipitation Dist.", "Precipitation distance",
                            nullptr);
// Material, model and effect are edited as names; GetParameters turns the names into pointers.
zuPropertyInfo materialInfo("material", "edit", 3, "Layer/Material", "Material", materialMeta);
// The path "Layer/Model" is also a look-up key of the weather page, which locks and unlocks this
// row by layer type.
zuPropertyInfo modelInfo("model", "edit", 3, "Layer/Model", "Model", modelMeta);
zuPropertyInfo effectInfo("effect", "edit", 3, "Layer/Effect", "Effect", effectMeta);

}  // namespace zuPrecipitationDescriptors

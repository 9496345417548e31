// The sheet document's properties: eleven values published in the order they are written.
#include "tools/sheets/SheetDocumentProperties.h"

using zuProperties::PT_BOOL;
using zuProperties::PT_COLOR3;
using zuProperties::PT_STRING;
using zuProperties::PT_VEC2;
using zuUtility::zuPropertyInfo;

ZU_DEFINE_CREATABLE_CLASS(zuSheetDocumentProperties, "zuSheetDocumentProperties", "zuEditable");

namespace {

// The property info gets a bare pointer with no length, so a list has to end with the null pair;
// without it a reader has no mark to stop at.
typedef zuPropertyInfo::metaData_t meta_t;
const meta_t outputBrowsing[] = {{"showBrowseButton", ""},
                                 {"browseFilter", "tga;Targa Files (*.tga)"},
                                 {"browseTitle", "Choose a texture"},
                                 {"browseInitialPath", "/textures/"},
                                 {"browsePreview", ""},
                                 {nullptr, nullptr}};
// Shared by the four grid colours, so an entry added here applies to them together.
const meta_t realtime[] = {{"realtimeUpdate", ""}, {nullptr, nullptr}};

// A compile puts the image suffix between stem and extension: "art/wall.tga" gives
// "art/wall_d.tga" for diffuse. Without an extension ".tga" is added, and an empty value ends the
// compile before the document is saved.
zuPropertyInfo outputURLInfo("outputURL", "edit", PT_STRING, "Document/Output File", "Image to compile to.",
                             outputBrowsing);
// No range is attached here; the compile refuses sides below 1 or above MAX_OUTPUT_SIZE. Fractions
// are dropped, so 512.9 compiles as 512.
zuPropertyInfo outputSizeInfo("outputSize", "edit", PT_VEC2, "Document/Output Dimension",
                              "Size to compile to. [width height]", nullptr);
zuPropertyInfo outputDiffuseInfo("outputDiffuse", "check", PT_BOOL, "Image Output/Diffuse", "Outputs to [outputURL]_d",
                                 nullptr);
zuPropertyInfo outputLocalInfo("outputLocal", "check", PT_BOOL, "Image Output/Local", "Outputs to [outputURL]_local",
                               nullptr);
zuPropertyInfo outputHeightmapInfo("outputHeightmap", "check", PT_BOOL, "Image Output/Heightmap",
                                   "Outputs to [outputURL]_h", nullptr);
zuPropertyInfo outputSpecularInfo("outputSpecular", "check", PT_BOOL, "Image Output/Specular",
                                  "Outputs to [outputURL]_s", nullptr);
// Sets the pixel size of whichever images are enabled: four bytes with alpha, three without.
zuPropertyInfo outputAlphaInfo("outputAlpha", "check", PT_BOOL, "Image Output/Alpha", "Outputs an alpha channel",
                               nullptr);
zuPropertyInfo gridBackgroundInfo("gridBackground", "color", PT_COLOR3, "Display/Grid Background",
                                  "Color of the window background", realtime);
zuPropertyInfo gridMajorInfo("gridMajor", "color", PT_COLOR3, "Display/Grid Major", "Color of the major grid lines",
                             realtime);
zuPropertyInfo gridMinorInfo("gridMinor", "color", PT_COLOR3, "Display/Grid Minor", "Color of the minor grid lines",
                             realtime);
zuPropertyInfo gridTextInfo("gridText", "color", PT_COLOR3, "Display/Grid Text", "Color of the grid numbers",
                            realtime);

}  // namespace

zuSheetDocumentProperties::zuSheetDocumentProperties() { BindProperties(); }

// Values are copied member by member, so a property added to the class needs a line here too;
// without one, Clone would give the copy the default value.
zuSheetDocumentProperties::zuSheetDocumentProperties(const zuSheetDocumentProperties& other)
    : zuEditable(other),
      outputURL(other.outputURL),
      outputSize(other.outputSize),
      outputDiffuse(other.outputDiffuse),
      outputLocal(other.outputLocal),
      outputHeightmap(other.outputHeightmap),
      outputSpecular(other.outputSpecular),
      outputAlpha(other.outputAlpha),
      gridBackground(other.gridBackground),
      gridMajor(other.gridMajor),
      gridMinor(other.gridMinor),
      gridText(other.gridText) {
  // The table has to refer to this object's members, not to those of the source, so it is bound
  // again.
  BindProperties();
}

// Run once by either constructor, after the members exist. Moving a line changes the order in the
// saved table.
void zuSheetDocumentProperties::BindProperties() {
  AddProperty(outputURLInfo, "outputURL", outputURL);
  AddProperty(outputSizeInfo, "outputSize", outputSize);
  AddProperty(outputDiffuseInfo, "outputDiffuse", outputDiffuse);
  AddProperty(outputLocalInfo, "outputLocal", outputLocal);
  AddProperty(outputHeightmapInfo, "outputHeightmap", outputHeightmap);
  AddProperty(outputSpecularInfo, "outputSpecular", outputSpecular);
  AddProperty(outputAlphaInfo, "outputAlpha", outputAlpha);
  AddProperty(gridBackgroundInfo, "gridBackground", gridBackground);
  AddProperty(gridMajorInfo, "gridMajor", gridMajor);
  AddProperty(gridMinorInfo, "gridMinor", gridMinor);
  AddProperty(gridTextInfo, "gridText", gridText);
}

// The image console variables, declared once for every image module.
#include "renderer/image/manager/ImageCVars.h"

#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"

// Defines the console variables of the image code with their defaults, flags, help texts and, for
// some, limits. The six filter names are kept once and serve twice: as the value list handed to
// image_filter and as the words its completion offers. Initialisation within a source file runs
// from top to bottom, so both arrays have to stay above image_filter, whose constructor receives
// the value list. A const array is private to its source file by default; this one is visible to
// other modules because the included header declares it extern first.
const char* const imageFilterNames[IMAGE_FILTER_NAMES] = {"GL_LINEAR_MIPMAP_NEAREST", "GL_LINEAR_MIPMAP_LINEAR",
                                                          "GL_NEAREST", "GL_LINEAR",
                                                          "GL_NEAREST_MIPMAP_NEAREST", "GL_NEAREST_MIPMAP_LINEAR"};
// Has one slot more than there are names, because image_filter gets the list without a count and
// the closing nullptr marks its end. A new name needs IMAGE_FILTER_NAMES raised and an entry in
// both arrays; a slot left without an initialiser becomes null.
static const char* imageFilterValues[IMAGE_FILTER_NAMES + 1] = {imageFilterNames[0], imageFilterNames[1], imageFilterNames[2],
                                                               imageFilterNames[3], imageFilterNames[4], imageFilterNames[5],
                                                               nullptr};

// Offers each filter name after the command word typed.
static void CompleteImageFilter(const kyCmdArgs& args, argCompletionCallback_t callback) {
  for (int i = 0; i < IMAGE_FILTER_NAMES; i++) {
    // The buffer is refilled on each pass, so the callback must be finished with the text when it
    // returns. The longest name has 25 characters, which leaves room for a command word of up to
    // 229 beside the space and the ending zero.
    char line[256];
    // Argv(0) makes the offered text a whole command line, such as "image_filter GL_NEAREST".
    kyStr::FormatBounded(line, sizeof(line), "%s %s", args.Argv(0), imageFilterNames[i]);
    callback(line);
  }
}

// The default must stay one of the names in imageFilterValues; here it is the second.
kyCVar image_filter("image_filter", "GL_LINEAR_MIPMAP_LINEAR", CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "changes texture filtering on mipmapped images", imageFilterValues, CompleteImageFilter);
kyCVar image_anisotropy("image_anisotropy", "1", CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "set the maximum texture anisotropy if available");
kyCVar image_lodbias("image_lodbias", "0", CVF_FLOAT | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "change lod bias on mipmapped images", -1.0f, 1.0f);
kyCVar image_roundDown("image_roundDown", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "round bad sizes down to nearest power of two", CompleteBooleanValue);
// Carries no CVF_ARCHIVE, and neither do the TGA and batch file switches, image_skipUpload,
// image_showBackgroundLoads and image_editorPicMip.
kyCVar image_colorMipLevels("image_colorMipLevels", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "development aid to see texture mip usage", CompleteBooleanValue);
kyCVar image_useCompression("image_useCompression", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "0 = force everything to high quality", CompleteBooleanValue);
kyCVar image_useAllFormats("image_useAllFormats", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "allow alpha/intensity/luminance/luminance+alpha", CompleteBooleanValue);
kyCVar image_useNormalCompression("image_useNormalCompression", "2", CVF_INTEGER | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "2 = use rxgb compression for normal maps, 1 = use 256 color compression for normal maps if available");
kyCVar image_writeNormalTGA("image_writeNormalTGA", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "write .tgas of the final normal maps for debugging", CompleteBooleanValue);
kyCVar image_writeNormalTGAPalletized("image_writeNormalTGAPalletized", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "write .tgas of the final palletized normal maps for debugging", CompleteBooleanValue);
kyCVar image_writeTGA("image_writeTGA", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "write .tgas of the non normal maps for debugging", CompleteBooleanValue);
kyCVar image_useOfflineCompression("image_useOfflineCompression", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "write a batch file for offline compression of DDS files", CompleteBooleanValue);
kyCVar image_skipUpload("image_skipUpload", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "used during the build process, will skip uploads", CompleteBooleanValue);
kyCVar image_useBackgroundLoads("image_useBackgroundLoads", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "1 = enable background loading of images", CompleteBooleanValue);
kyCVar image_showBackgroundLoads("image_showBackgroundLoads", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "1 = print number of outstanding background loads", CompleteBooleanValue);
kyCVar image_ignoreHighQuality("image_ignoreHighQuality", "0", CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "ignore high quality setting on materials");
kyCVar image_detailPower("image_detailPower", "0.7", CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "Controls how fast the detail textures fade out (0 = normal mipmaps, 1 is falloff after the first level)", 0.0f, 1.0f);
kyCVar image_picMipEnable("image_picMipEnable", "1", CVF_INTEGER | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "Enable picmip");
// A mip step halves each side, so 2 steps down from 256x256 is 64x64. The limits admit negative
// values too.
kyCVar image_picMip("image_picMip", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "Uses a miplevel X steps down", -2.0f, 2.0f);
// Has limits of its own, -4 to 1, and its default is already the upper one.
kyCVar image_editorPicMip("image_editorPicMip", "1", CVF_INTEGER | CVF_RENDERER | CVF_STATIC, "", -4.0f, 1.0f);
kyCVar image_bumpPicMip("image_bumpPicMip", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "Uses a miplevel X steps down", -2.0f, 2.0f);
kyCVar image_diffusePicMip("image_diffusePicMip", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "Uses a miplevel X steps down", -2.0f, 2.0f);
kyCVar image_specularPicMip("image_specularPicMip", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "Uses a miplevel X steps down", -2.0f, 2.0f);

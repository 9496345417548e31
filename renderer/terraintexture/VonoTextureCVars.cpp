// The streamed terrain texture's console variables.
#include "renderer/terraintexture/VonoTextureCVars.h"

// Defines the global console variables that steer streaming, uploading and showing the terrain
// texture, each with its default, flags and, where given, a range. Code elsewhere reads them
// through the matching header, as the level code does before it sends tiles to GL. The show and
// skip switches do not carry CVF_ARCHIVE.
kyCVar r_showVonoTextureLevels("r_showVonoTextureLevels", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "Display the different levels using color coded textures.");
kyCVar r_skipVonoTexture("r_skipVonoTexture", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "Stop updating the vonotexture origin");
// While this is on, tiles are marked as uploaded without any GL call, so turning it off again does
// not by itself send the ones skipped meanwhile.
kyCVar r_skipVonoTextureUpload("r_skipVonoTextureUpload", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "Disable the actual texture uploads (backend loading etc. will still happen)");
kyCVar r_useVonoTextureImageCompression("r_useVonoTextureImageCompression", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "DXT compress vonotexture data before uploading to hardware");
kyCVar r_detailTexture("r_detailTexture", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "Detail texture on landscape ('reparseDecls renderProgram' needed)");
kyCVar r_detailRatio("r_detailRatio", "4", CVF_INTEGER | CVF_RENDERER | CVF_STATIC, "Ratio of detail texture to main texture");
// Only this variable and r_vonoStreamBlocks are given a range; code reading the other numeric ones
// cannot count on bounds.
kyCVar r_detailFade("r_detailFade", "0.5", CVF_FLOAT | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "Distance fading control ('reloadImages all' needed)", 0.0f, 1.0f);
kyCVar r_vonoStreamBlocks("r_vonoStreamBlocks", "4", CVF_INTEGER | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "", 1.0f, 32.0f);
kyCVar r_vonoFadeTime("r_vonoFadeTime", "1500", CVF_INTEGER | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "");
kyCVar r_vonoStreamFromDVD("r_vonoStreamFromDVD", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "");
kyCVar r_vonoUpscale("r_vonoUpscale", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE, "");
kyCVar r_vonoTilesPerSecond("r_vonoTilesPerSecond", "9999", CVF_INTEGER | CVF_RENDERER | CVF_STATIC, "only update a limited number of vono texture tiles per second");
kyCVar r_vonoShowGrid("r_vonoShowGrid", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "show a grid pattern");
kyCVar r_vonoShowTileSize("r_vonoShowTileSize", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "show tile sizes");

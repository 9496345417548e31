// The console variables that steer the streamed terrain texture.
#pragma once

#include "corelib/host/CVar.h"

// Declares the terrain texture's console variables so that several sources share the single set of
// objects defined in the matching source; a new variable needs both entries.
extern kyCVar r_showVonoTextureLevels;
extern kyCVar r_skipVonoTexture;
extern kyCVar r_skipVonoTextureUpload;
extern kyCVar r_useVonoTextureImageCompression;
extern kyCVar r_detailTexture;
extern kyCVar r_detailRatio;
extern kyCVar r_detailFade;
extern kyCVar r_vonoStreamBlocks;
extern kyCVar r_vonoFadeTime;
extern kyCVar r_vonoStreamFromDVD;
extern kyCVar r_vonoUpscale;
extern kyCVar r_vonoTilesPerSecond;
extern kyCVar r_vonoShowGrid;
extern kyCVar r_vonoShowTileSize;

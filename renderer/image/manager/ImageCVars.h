// The console variables that steer image loading, filtering, compression and debugging.
#pragma once

#include "corelib/host/CVar.h"

constexpr int IMAGE_FILTER_NAMES = 6;
// The six names image_filter accepts, in the order of its value list.
extern const char* const imageFilterNames[IMAGE_FILTER_NAMES];

extern kyCVar image_filter;
extern kyCVar image_anisotropy;
extern kyCVar image_lodbias;
extern kyCVar image_roundDown;
extern kyCVar image_colorMipLevels;
extern kyCVar image_useCompression;
extern kyCVar image_useAllFormats;
extern kyCVar image_useNormalCompression;
extern kyCVar image_writeNormalTGA;
extern kyCVar image_writeNormalTGAPalletized;
extern kyCVar image_writeTGA;
extern kyCVar image_useOfflineCompression;
extern kyCVar image_skipUpload;
extern kyCVar image_useBackgroundLoads;
extern kyCVar image_showBackgroundLoads;
extern kyCVar image_ignoreHighQuality;
extern kyCVar image_detailPower;
extern kyCVar image_picMipEnable;
extern kyCVar image_picMip;
extern kyCVar image_editorPicMip;
extern kyCVar image_bumpPicMip;
extern kyCVar image_diffusePicMip;
extern kyCVar image_specularPicMip;

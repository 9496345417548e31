// The back end's cache of GL texture state: which image and target each texture unit holds, so
// binds that change nothing make no GL call.
#pragma once

#include <cstdint>

class kyImage;

enum { MAX_TEXTURE_UNITS = 16 };

struct tmuState_t {
  kyImage* currentImage;  // the image last bound here through the image code
  uint32_t currentName[5];  // the GL name bound on each target type (index: textureType_t)
  int32_t textureType;    // the target type enabled on the unit
};

struct glState_t {
  int32_t currentTexture;  // the active unit
  int32_t frameCount;      // the back end's frame count, stamped into every bound image
  tmuState_t tmu[MAX_TEXTURE_UNITS];
};

extern glState_t glState;

// Makes (type, name) current on the active unit: the cached image is forgotten, the unit's enabled
// target follows the type (within the units GL reports) and the name is bound when it differs.
void GL_BindTexture(int type, uint32_t name);
// Selects the active unit (glActiveTextureARB) when it differs.
void GL_SelectTexture(int unit);
// Forgets everything cached, so the next bind makes real GL calls.
void GL_ForgetTextureState();

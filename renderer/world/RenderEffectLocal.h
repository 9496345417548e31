// The render world's effect definition record; declared beside the render world's interface
// because the effect manager works on it.
#pragma once

#include "renderer/RenderEffect.h"

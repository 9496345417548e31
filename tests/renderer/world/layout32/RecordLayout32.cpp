// Compiled (syntax only) for 32-bit targets: the game module's records keep the sizes and field
// offsets they have with 4-byte pointers, which the static_asserts of the header check.
#include "renderer/RenderWorld.h"

static_assert(sizeof(void*) == 4, "compiled for a 4-byte-pointer target");

// The surface's lists are freed with it.
#include "corelib/geometry/Surface.h"

kySurface::~kySurface() {}

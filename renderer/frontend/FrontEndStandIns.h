// What the front end calls of the triangle-surface code before that code exists.
#pragma once

struct triSurface_t;

// Nothing allocates triangle surfaces yet: only null reaches it.
void R_FreeStaticTriSurf(triSurface_t* tri);

// What the front end calls of the triangle-surface code before that code exists: nothing can
// queue a deferred free yet, so releasing the list only empties it.
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndStandIns.h"

void R_FreeDeferredTriSurfs(frameMemory_t* frame) {
  if (frame) {
    frame->deferredFreeHead = nullptr;
    frame->deferredFreeTail = nullptr;
  }
}

void R_FreeStaticTriSurf(triSurface_t* tri) { (void)tri; }

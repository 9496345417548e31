// Vertex and index storage for the back end: buffer objects (names made 1024 at a time and reused
// for ever), two frame-temporary stream buffers chosen by frame parity, and the plain-memory mode.
#include "renderer/backend/VertexCache.h"

#include <cstring>

#include "corelib/geometry/DrawVert.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "framework/commands/CmdSystem.h"
#include "renderer/RenderSystem.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"

kyCVar r_showVertexCache("r_showVertexCache", "0", CVF_INTEGER | CVF_RENDERER, "");
kyCVar r_vertexBufferMegs("r_vertexBufferMegs", "32", CVF_INTEGER | CVF_RENDERER, "");
kyCVar r_useRewriteVbo("r_useRewriteVbo", "1", CVF_RENDERER, "");

namespace {

enum : GLenum {
  VC_ARRAY_BUFFER = 0x8892,
  VC_ELEMENT_ARRAY_BUFFER = 0x8893,
  VC_STREAM_DRAW = 0x88E0,
  VC_STATIC_DRAW = 0x88E4,
  VC_DYNAMIC_DRAW = 0x88E8,
};

// The usage hint of a block whose contents are rewritten, as r_useVertexBufferStream asks.
GLenum RewriteHint() {
  const int stream = r_useVertexBufferStream.GetInteger();
  return stream == 2 ? VC_STREAM_DRAW : stream == 1 ? VC_DYNAMIC_DRAW : VC_STATIC_DRAW;
}

// Frame-temporary copies in plain memory fill the frame's area in order, and the area (twice the
// size, with the other frame's) does not stay in the core's cache: each copy asks for the lines
// this far past its end to be fetched for writing, so that later copies do not wait on them. Up to
// 4 lines a copy keep up with a stream of blocks of up to 256 bytes; the library copy of a bigger
// one streams well enough by itself.
constexpr int PREFETCH_AHEAD = 2048;
constexpr int PREFETCH_LINES = 4;

// The source path the thread warnings name.
const char* const SOURCE = "renderer/VertexCache";

void ListVertexCache_f(const kyCmdArgs&) { vertexCache->List(); }

// Triangle surfaces give their blocks back here; a frame-temporary block goes by itself at the
// frame's end.
void FreeTriSurfBlock(vertCache_t* block) {
  if (block->tag != VERTCACHE_TEMP) {
    vertexCache->Free(block);
  }
}

}  // namespace

static kyVertexCache vertexCacheLocal;
kyVertexCache* vertexCache = &vertexCacheLocal;

kyVertexCache::kyVertexCache() {
  EmptyAllLists();
}

void kyVertexCache::EmptyList(vertCache_t* head) {
  head->next = head;
  head->prev = head;
}

void kyVertexCache::EmptyAllLists() {
  EmptyList(&freeStaticHeaders);
  EmptyList(&freeDynamicHeaders);
  lastFrameTemp = &freeDynamicHeaders;
  EmptyList(&deferredFreeHeaders);
  EmptyList(&staticHeaders);
}

// The list links, the thread check and the bind run on every block: inline, as the library is
// position-independent code and the compiler would otherwise call each of them out of line.
inline void kyVertexCache::Unlink(vertCache_t* block) {
  block->next->prev = block->prev;
  block->prev->next = block->next;
  block->next = block->prev = block;
}

inline void kyVertexCache::LinkFront(vertCache_t* block, vertCache_t* head) {
  block->next = head->next;
  block->prev = head;
  head->next->prev = block;
  head->next = block;
}

int kyVertexCache::FrameTempHeaders() const {
  int n = 0;
  for (const vertCache_t* b = freeDynamicHeaders.next; b != lastFrameTemp->next; b = b->next) {
    n++;
  }
  return n;
}

int kyVertexCache::ListLength(const vertCache_t* head) {
  int n = 0;
  for (const vertCache_t* b = head->next; b != head; b = b->next) {
    n++;
  }
  return n;
}

inline void kyVertexCache::CheckThread(int line, bool stack) const {
  if (renderSystem && renderSystem->IsRenderThreadActive()) {
    WarnOffThread(line, stack);
  }
}

void kyVertexCache::WarnOffThread(int line, bool stack) const {
  if (renderSideMarker == renderSystem->GetRenderThreadMarker()) {
    return;
  }
  common->Printf("SMP warning %s:%d\n", SOURCE, line);
  if (stack) {
    common->Printf("%s\n", Sys_GetCallStackString(16));
  }
}

inline void kyVertexCache::Bind(uint32_t buffer, bool index) {
  CheckThread(__LINE__, true);
  int64_t& bound = index ? boundIndex : boundArray;
  if (bound == static_cast<int64_t>(buffer)) {
    return;
  }
  bound = buffer;
  glExtTable.glBindBufferARB(index ? VC_ELEMENT_ARRAY_BUFFER : VC_ARRAY_BUFFER, buffer);
}

int kyVertexCache::VertexHint(const vertCache_t* block) const {
  if (block->isIndexBuffer) {
    return VC_STATIC_DRAW;
  }
  if (allocatingTempBuffers) {
    return VC_STREAM_DRAW;
  }
  if (block->usage == 1) {
    return RewriteHint();
  }
  return VC_STATIC_DRAW;
}

void kyVertexCache::Init() {
  if (!renderSystem || !renderSystem->IsOpenGLRunning()) {
    return;
  }
  if (cmdSystem) {
    cmdSystem->AddCommand("listVertexCache", ListVertexCache_f, CMDF_RENDERER, "lists vertex cache", nullptr);
  }
  if (r_vertexBufferMegs.GetInteger() < 8) {
    r_vertexBufferMegs.SetInteger(8);
  }
  virtualMemory = false;
  if (r_useVertexBuffers.GetInteger() != 0 && glConfig.hasVertexBufferObjects && glExtTable.glBufferDataARB) {
    common->Printf("using ARB_vertex_buffer_object memory\n");
  } else {
    virtualMemory = true;
    r_useIndexBuffers.SetBool(false);
    common->Printf("WARNING: vertex array range in virtual memory (SLOW)\n");
  }
  EmptyAllLists();
  frameBytes = FRAME_BYTES;
  staticTotal = 0;
  staticCount = 0;
  initialized = true;

  void* scratch = Mem_Alloc(frameBytes);
  memset(scratch, 0, static_cast<size_t>(frameBytes));
  for (vertCache_t*& temp : tempBuffers) {
    allocatingTempBuffers = true;
    AllocTagged(scratch, frameBytes, &temp, __FILE__, __LINE__, false, 0);
    allocatingTempBuffers = false;
    temp->tag = VERTCACHE_RESERVED;
    // Reserved buffers belong to no list; the owner handle would be cleared by a release.
    Unlink(temp);
    temp->user = nullptr;
  }
  Mem_Free(scratch);

  pendingUploads = nullptr;
  kyDrawVert triangle[3];
  memset(triangle, 0, sizeof(triangle));
  const float corners[3][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (int i = 0; i < 3; i++) {
    triangle[i].position = kyVec3(corners[i][0], corners[i][1], corners[i][2]);
    memset(triangle[i].color, 255, 4);
  }
  AllocTagged(triangle, static_cast<int>(sizeof(triangle)), &singleTriangle, __FILE__, __LINE__, false, 0);
  boundArray = -1;
  boundIndex = -1;
  R_TriSurfVertexCacheFree = FreeTriSurfBlock;
  EndFrame();
}

void kyVertexCache::Shutdown() {
  R_TriSurfVertexCacheFree = nullptr;
  // Buffer objects go with the GL context; copies in plain memory are freed here.
  if (virtualMemory) {
    for (vertCache_t* b = pendingUploads; b; b = b->pendingNext) {
      b->memory = nullptr;  // the caller's data
    }
    for (vertCache_t* head : {&staticHeaders, &deferredFreeHeaders}) {
      for (vertCache_t* b = head->next; b != head; b = b->next) {
        Mem_Free(b->memory);
        b->memory = nullptr;
      }
    }
    for (vertCache_t* temp : tempBuffers) {
      if (temp) Mem_Free(temp->memory);
    }
  }
  headerAllocator.Shutdown();
  EmptyAllLists();
  tempBuffers[0] = tempBuffers[1] = nullptr;
  frameBufferObject = 0;
  frameMemory = nullptr;
  pendingUploads = nullptr;
  singleTriangle = nullptr;
  staticCount = staticTotal = 0;
  staticAllocThisFrame = staticCountThisFrame = tempAllocThisFrame = tempCountThisFrame = 0;
  initialized = false;
  virtualMemory = true;
  if (cmdSystem) {
    cmdSystem->RemoveCommand("listVertexCache");
  }
}

bool kyVertexCache::IsFast() { return initialized && !virtualMemory; }

void kyVertexCache::MoveHeadersToFreeStatic(int count, bool generateNames) {
  for (int i = 0; i < count; i++) {
    vertCache_t* block = headerAllocator.Alloc();
    memset(block, 0, sizeof(*block));
    block->next = block->prev = block;
    if (generateNames && !virtualMemory) {
      glExtTable.glGenBuffersARB(1, &block->bufferObject);
    }
    LinkFront(block, &freeStaticHeaders);
  }
}

vertCache_t* kyVertexCache::TakeStaticHeader(bool generateNames) {
  if (freeStaticHeaders.next == &freeStaticHeaders) {
    MoveHeadersToFreeStatic(generateNames ? HEADERS_PER_BLOCK : 1, generateNames);
  }
  vertCache_t* block = freeStaticHeaders.next;
  Unlink(block);
  return block;
}

void kyVertexCache::AllocStatic(vertCache_t* block, int size, vertCache_t** handle, bool isIndexBuffer, int usage) {
  LinkFront(block, &staticHeaders);
  block->offset = 0;
  block->tag = VERTCACHE_STATIC;
  block->needsRewrite = false;
  block->size = size;
  staticAllocThisFrame += size;
  staticTotal += size;
  staticCountThisFrame++;
  staticCount++;
  block->user = handle;
  *handle = block;
  block->frameUsed = currentFrame - 2;
  block->isIndexBuffer = isIndexBuffer;
  block->usage = usage;
}

void kyVertexCache::Upload(vertCache_t* block, const void* data, int hint) {
  if (virtualMemory) {
    block->memory = Mem_Alloc(block->size);
    memcpy(block->memory, data, static_cast<size_t>(block->size));
    return;
  }
  Bind(block->bufferObject, block->isIndexBuffer);
  glExtTable.glBufferDataARB(block->isIndexBuffer ? VC_ELEMENT_ARRAY_BUFFER : VC_ARRAY_BUFFER, block->size, data,
                                static_cast<GLenum>(hint));
}

void kyVertexCache::Alloc(const void* data, int size, vertCache_t** handle, bool isIndexBuffer, int usage) {
  if (size <= 0) {
    common->Error("kyVertexCache::Alloc: size = %i", size);
  }
  *handle = nullptr;
  if (renderSystem && renderSystem->DeferVertexCacheAlloc(data, size, handle, isIndexBuffer, usage)) {
    return;
  }
  vertCache_t* block = TakeStaticHeader(false);
  AllocStatic(block, size, handle, isIndexBuffer, usage);
  block->memory = const_cast<void*>(data);
  block->pendingNext = pendingUploads;
  pendingUploads = block;
}

void kyVertexCache::AllocTagged(const void* data, int size, vertCache_t** handle, const char* file, int line,
                                bool isIndexBuffer, int usage) {
  CheckThread(__LINE__, true);
  if (size <= 0) {
    common->Error("kyVertexCache::Alloc: size = %i indexBuffer=%d : file%s:%d", size, isIndexBuffer ? 1 : 0,
                  file ? file : "", line);
  }
  *handle = nullptr;
  vertCache_t* block = TakeStaticHeader(true);
  AllocStatic(block, size, handle, isIndexBuffer, usage);
  Upload(block, data, VertexHint(block));
}

void kyVertexCache::UploadPending() {
  if (!initialized) {
    return;
  }
  while (pendingUploads) {
    vertCache_t* block = pendingUploads;
    pendingUploads = block->pendingNext;
    block->pendingNext = nullptr;
    const void* data = block->memory;
    if (!virtualMemory && block->bufferObject == 0) {
      glExtTable.glGenBuffersARB(1, &block->bufferObject);
    }
    Upload(block, data, VertexHint(block));
  }
}

void kyVertexCache::Rewrite(const void* data, int size, vertCache_t* block) {
  CheckThread(__LINE__, true);
  if (size <= 0) {
    common->Error("kyVertexCache::Rewrite: size = %i", size);
  }
  if (!virtualMemory) {
    Bind(block->bufferObject, block->isIndexBuffer);
    glExtTable.glBufferDataARB(block->isIndexBuffer ? VC_ELEMENT_ARRAY_BUFFER : VC_ARRAY_BUFFER, size, data,
                               RewriteHint());
  } else if (size == block->size && block->memory) {
    memcpy(block->memory, data, static_cast<size_t>(size));
  } else {
    Mem_Free(block->memory);
    block->memory = Mem_Alloc(size);
    memcpy(block->memory, data, static_cast<size_t>(size));
  }
  staticTotal += size - block->size;
  block->size = size;
  block->usage = 1;
  block->needsRewrite = false;
}

void* kyVertexCache::Position(vertCache_t* block) {
  CheckThread(__LINE__, true);
  if (!block || block->tag == VERTCACHE_FREE) {
    common->FatalError("kyVertexCache::Position: bad vertCache_t");
  }
  if (r_singleTriangle.GetInteger() > 1) {
    block = singleTriangle;
    if (!block) {
      return nullptr;
    }
  }
  if (block->bufferObject == 0) {
    return static_cast<uint8_t*>(block->memory) + block->offset;
  }
  if (r_showVertexCache.GetInteger() == 2) {
    if (block->tag == VERTCACHE_TEMP) {
      common->Printf("GL_ARRAY_BUFFER_ARB = %i + %i (%i bytes)\n", block->bufferObject, block->offset, block->size);
    } else {
      common->Printf("GL_ARRAY_BUFFER_ARB = %i (%i bytes)\n", block->bufferObject, block->size);
    }
  }
  Bind(block->bufferObject, block->isIndexBuffer);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(block->offset));
}

void kyVertexCache::UnbindIndex() { Bind(0, true); }
void kyVertexCache::UnbindVertex() { Bind(0, false); }

vertCache_t* kyVertexCache::AllocFrameTemp(const void* data, int size, bool isIndexBuffer) {
  CheckThread(__LINE__, false);
  if (size <= 0) {
    common->Error("kyVertexCache::AllocFrameTemp: size = %i", size);
  }
  // No temporary buffers before Init (no GL): the caller draws without a block.
  if (!initialized) {
    return nullptr;
  }
  // Every block starts on a 16-byte boundary: a short index block must not leave the next vertex
  // block's floats misaligned.
  const int offset = (tempAllocThisFrame + 15) & ~15;
  if (static_cast<int64_t>(offset) + size > frameBytes) {
    // Too much for this frame's buffer: a static block that goes at the frame's end.
    tempOverflow = true;
    vertCache_t* block = nullptr;
    AllocTagged(data, size, &block, __FILE__, __LINE__, isIndexBuffer, 0);
    Free(block);
    return block;
  }
  // This frame's headers are the front of the free list up to the cursor: taking one moves the
  // cursor instead of relinking the header, and the frame's end, which would put them back at the
  // front in the same order, only moves the cursor back.
  vertCache_t* block = lastFrameTemp->next;
  if (block == &freeDynamicHeaders) {
    for (int i = 0; i < HEADERS_PER_BLOCK; i++) {
      vertCache_t* fresh = headerAllocator.Alloc();
      memset(fresh, 0, sizeof(*fresh));
      fresh->next = fresh->prev = fresh;
      LinkFront(fresh, lastFrameTemp);
    }
    block = lastFrameTemp->next;
  }
  lastFrameTemp = block;
  block->size = size;
  block->tag = VERTCACHE_TEMP;
  block->isIndexBuffer = isIndexBuffer;
  block->offset = offset;
  tempAllocThisFrame = offset + size;
  tempCountThisFrame++;
  block->user = nullptr;
  block->frameUsed = 0;
  block->bufferObject = frameBufferObject;
  block->memory = frameMemory;
  if (block->bufferObject) {
    Bind(block->bufferObject, isIndexBuffer);
    glExtTable.glBufferSubDataARB(isIndexBuffer ? VC_ELEMENT_ARRAY_BUFFER : VC_ARRAY_BUFFER, block->offset, size,
                                     data);
  } else {
    uint8_t* const area = static_cast<uint8_t*>(block->memory);
    const int ahead = tempAllocThisFrame + PREFETCH_AHEAD;
    const int lines = size < PREFETCH_LINES * 64 ? (size + 63) / 64 : PREFETCH_LINES;
    for (int i = 0; i < lines && ahead + i * 64 < frameBytes; i++) {
      __builtin_prefetch(area + ahead + i * 64, 1, 3);
    }
    memcpy(area + block->offset, data, static_cast<size_t>(size));
  }
  return block;
}

void kyVertexCache::Touch(vertCache_t* block) {
  CheckThread(__LINE__, true);
  if (!block) {
    common->Error("kyVertexCache Touch: NULL pointer");
  }
  if (block->tag == VERTCACHE_FREE) {
    common->FatalError("kyVertexCache Touch: freed pointer");
  }
  if (block->tag == VERTCACHE_TEMP) {
    common->FatalError("kyVertexCache Touch: temporary pointer");
  }
  block->frameUsed = currentFrame;
  Unlink(block);
  LinkFront(block, &staticHeaders);
}

void kyVertexCache::Free(vertCache_t* block) {
  CheckThread(__LINE__, true);
  if (!block) {
    return;
  }
  if (block->tag == VERTCACHE_FREE) {
    common->FatalError("kyVertexCache Free: freed pointer");
  }
  if (block->tag == VERTCACHE_TEMP) {
    common->FatalError("kyVertexCache Free: temporary pointer");
  }
  block->user = nullptr;
  Unlink(block);
  LinkFront(block, &deferredFreeHeaders);
}

bool kyVertexCache::RemovePending(vertCache_t* block) {
  for (vertCache_t** link = &pendingUploads; *link; link = &(*link)->pendingNext) {
    if (*link == block) {
      *link = block->pendingNext;
      block->pendingNext = nullptr;
      return true;
    }
  }
  return false;
}

void kyVertexCache::Release(vertCache_t* block) {
  CheckThread(__LINE__, true);
  if (!block) {
    common->Error("kyVertexCache Free: NULL pointer");
  }
  if (block->user) {
    *block->user = nullptr;
    block->user = nullptr;
  }
  if (block->tag != VERTCACHE_TEMP) {
    staticTotal -= block->size;
    staticCount--;
    // A block released before its upload holds the caller's data, which is not the cache's to free
    // (and must not be uploaded any more).
    if (!RemovePending(block) && virtualMemory) {
      Mem_Free(block->memory);
    }
    block->memory = nullptr;
  }
  block->tag = VERTCACHE_FREE;
  Unlink(block);
  LinkFront(block, &freeStaticHeaders);
}

void kyVertexCache::EndFrame() {
  CheckThread(__LINE__, false);
  if (r_showVertexCache.GetInteger() != 0) {
    int usedCount = 0, usedBytes = 0;
    for (const vertCache_t* b = staticHeaders.next; b != &staticHeaders; b = b->next) {
      if (b->frameUsed == currentFrame) {
        usedCount++;
        usedBytes += b->size;
      }
    }
    common->Printf("vertex dynamic:%i=%ik%s, static alloc:%i=%ik used:%i=%ik total:%i=%ik\n", tempCountThisFrame,
                   tempAllocThisFrame / 1024, tempOverflow ? "(OVERFLOW)" : "", staticCountThisFrame,
                   staticAllocThisFrame / 1024, usedCount, usedBytes / 1024, staticCount, staticTotal / 1024);
  }
  if (!virtualMemory && initialized) {
    glExtTable.glBindBufferARB(VC_ARRAY_BUFFER, 0);
    glExtTable.glBindBufferARB(VC_ELEMENT_ARRAY_BUFFER, 0);
    boundArray = 0;
    boundIndex = 0;
  }
  // The frame count of the back end's side: it only needs to change every frame.
  currentFrame++;
  listNum = currentFrame % 2;
  if (const vertCache_t* buffer = tempBuffers[listNum]) {
    frameBufferObject = buffer->bufferObject;
    frameMemory = buffer->memory;
  }
  staticAllocThisFrame = 0;
  staticCountThisFrame = 0;
  tempAllocThisFrame = 0;
  tempCountThisFrame = 0;
  tempOverflow = false;
  while (deferredFreeHeaders.next != &deferredFreeHeaders) {
    Release(deferredFreeHeaders.next);
  }
  // This frame's temporary headers, in order, are the front of the free ones again.
  lastFrameTemp = &freeDynamicHeaders;
}

void kyVertexCache::FreeStaticData() {
  while (staticHeaders.next != &staticHeaders) {
    Release(staticHeaders.next);
  }
}

void kyVertexCache::List() {
  common->Printf("%i megs working set\n", r_vertexBufferMegs.GetInteger());
  common->Printf("%i dynamic temp buffers of %ik\n", 2, frameBytes / 1024);
  common->Printf("%5i active static headers\n", ListLength(&staticHeaders));
  common->Printf("%5i free static headers\n", ListLength(&freeStaticHeaders));
  common->Printf("%5i free dynamic headers\n", ListLength(&freeDynamicHeaders) - FrameTempHeaders());
  if (virtualMemory) {
    common->Printf("Vertex cache is in virtual memory (SLOW)\n");
  } else {
    common->Printf("Vertex cache is in ARB_vertex_buffer_object memory (FAST).\n");
  }
  common->Printf(r_useIndexBuffers.GetInteger() != 0 ? "Index buffers are accelerated.\n"
                                                     : "Index buffers are not used.\n");
}

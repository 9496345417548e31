// The vertex cache: where the back end finds the vertex and index arrays it draws. Static blocks
// (one GL buffer object each) live until their owner frees them; frame-temporary blocks are slices
// of one of two reserved buffers that alternate by frame, so the render thread can draw one frame
// while the next is filled. Without buffer objects both kinds live in plain memory.
#pragma once

#include <cstdint>

#include "corelib/memory/BlockAlloc.h"

// The header of one cached array.
struct vertCache_t {
  uint32_t bufferObject;  // GL name; 0 in plain memory and before a name is generated
  void* memory;           // plain memory: the block's copy; temporary: its buffer's memory; pending: the source
  bool isIndexBuffer;
  int32_t offset;  // in its buffer: 0 for static blocks
  int32_t size;
  int32_t tag;                 // VERTCACHE_FREE ... VERTCACHE_TEMP
  vertCache_t** user;          // the owner's handle
  vertCache_t* next;           // list links (circular, with a sentinel head)
  vertCache_t* prev;
  int32_t frameUsed;
  bool needsRewrite;           // kept for the owner: send the contents again before the next draw
  vertCache_t* pendingNext;    // static blocks waiting for upload
  int32_t usage;               // 1 when the contents will be rewritten
};

enum vertCacheTag_t {
  VERTCACHE_FREE = 0,
  VERTCACHE_STATIC = 1,
  VERTCACHE_RESERVED = 2,
  VERTCACHE_TEMP = 3,
};

// All of it runs on the thread that runs the back end; Alloc from another thread while the render
// thread runs defers itself through the render system's command stream, the other operations warn.
class kyVertexCache {
public:
  kyVertexCache();
  virtual ~kyVertexCache() = default;
  kyVertexCache(const kyVertexCache&) = delete;
  kyVertexCache& operator=(const kyVertexCache&) = delete;

  // Sets the cache up over buffer objects (or plain memory); does nothing while GL is not running.
  virtual void Init();
  // Frees the header blocks (buffer objects are not deleted).
  virtual void Shutdown();
  // True when the arrays live in GL buffer objects.
  virtual bool IsFast();
  // Uploads every static block Alloc queued, the last queued first.
  virtual void UploadPending();
  // Releases every live static block at once, clearing the owners' handles.
  virtual void FreeStaticData();
  // A static block whose upload waits for UploadPending: the caller keeps data alive until then.
  virtual void Alloc(const void* data, int size, vertCache_t** handle, bool isIndexBuffer, int usage);
  // A static block uploaded at once; file and line name the caller in the error message.
  virtual void AllocTagged(const void* data, int size, vertCache_t** handle, const char* file, int line,
                           bool isIndexBuffer, int usage);
  virtual void Rewrite(const void* data, int size, vertCache_t* block);
  // Binds the block's buffer and returns its offset as a pointer; in plain memory its address.
  virtual void* Position(vertCache_t* block);
  virtual void UnbindIndex();
  virtual void UnbindVertex();
  // A copy of the data for the current frame; past the frame's temporary space a static block
  // freed at the frame's end.
  virtual vertCache_t* AllocFrameTemp(const void* data, int size, bool isIndexBuffer);
  virtual void Touch(vertCache_t* block);
  // The block stays usable to the end of the frame; the owner clears its own handle.
  virtual void Free(vertCache_t* block);
  virtual void EndFrame();
  virtual void List();

  // Init has set the cache up (GL was running).
  bool IsInitialized() const { return initialized; }
  static constexpr int FRAME_BYTES = 0x200000;
  static constexpr int HEADERS_PER_BLOCK = 1024;

private:
  static void Unlink(vertCache_t* block);
  static void LinkFront(vertCache_t* block, vertCache_t* head);
  static void EmptyList(vertCache_t* head);
  // Empties all four header lists and this frame's temporary headers.
  void EmptyAllLists();
  static int ListLength(const vertCache_t* head);
  // How many headers this frame's temporary blocks hold.
  int FrameTempHeaders() const;
  void MoveHeadersToFreeStatic(int count, bool generateNames);
  vertCache_t* TakeStaticHeader(bool generateNames);
  void AllocStatic(vertCache_t* block, int size, vertCache_t** handle, bool isIndexBuffer, int usage);
  void Upload(vertCache_t* block, const void* data, int hint);
  void Release(vertCache_t* block);
  // Takes the block off the upload queue; false when it was not queued.
  bool RemovePending(vertCache_t* block);
  void Bind(uint32_t buffer, bool index);
  int VertexHint(const vertCache_t* block) const;
  // Prints the SMP warning when another thread than the back end's calls while the render thread
  // runs; with a stack, also the caller's call stack.
  void CheckThread(int line, bool stack) const;
  void WarnOffThread(int line, bool stack) const;

  int32_t staticCount = 0;
  int32_t staticTotal = 0;
  int32_t staticAllocThisFrame = 0;
  int32_t staticCountThisFrame = 0;
  int32_t tempAllocThisFrame = 0;
  int32_t tempCountThisFrame = 0;
  int32_t currentFrame = 0;
  int32_t listNum = 0;
  // Plain memory until Init finds buffer objects, so nothing calls GL before it has run.
  bool virtualMemory = true;
  bool allocatingTempBuffers = false;
  vertCache_t* tempBuffers[2] = {};
  // The name and memory of tempBuffers[listNum], which every frame-temporary block takes.
  uint32_t frameBufferObject = 0;
  void* frameMemory = nullptr;
  bool tempOverflow = false;
  kyBlockAlloc<vertCache_t, HEADERS_PER_BLOCK> headerAllocator;
  vertCache_t freeStaticHeaders = {};
  vertCache_t freeDynamicHeaders = {};
  // The last of this frame's temporary headers, which lead the free list; the list head when none.
  vertCache_t* lastFrameTemp = &freeDynamicHeaders;
  vertCache_t deferredFreeHeaders = {};
  vertCache_t staticHeaders = {};
  vertCache_t* pendingUploads = nullptr;
  int32_t frameBytes = FRAME_BYTES;

  bool initialized = false;
  // The buffers last bound to the two targets; -1 makes the next bind reach GL.
  int64_t boundArray = -1;
  int64_t boundIndex = -1;
  vertCache_t* singleTriangle = nullptr;
};

extern kyVertexCache* vertexCache;

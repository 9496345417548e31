// The vertex cache on Mesa: buffer objects, the frame-temporary buffers and their overflow, the end
// of a frame, the plain-memory mode, and the GUI's surfaces drawn from the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "corelib/host/GLExtTable.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/gui/GuiModel.h"
#include "tests/renderer/gui/GuiTestSupport.h"
#include "tests/support/TestMaterial.h"
#include "tests/renderer/RenderTestEnv.h"

extern kyCVar r_showVertexCache;
extern kyCVar r_vertexBufferMegs;

namespace {

constexpr GLenum ARRAY_BUFFER = 0x8892;

// Init brings up the global vertexCache the tests work on. Contents are checked against what GL
// holds, and misuse against the text of the error it raises.
class VertexCache : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    env.Use(r_showVertexCache);
    env.Use(r_vertexBufferMegs);
    renderSystemLocal.Init();
  }
  // The bytes of a block as GL holds them.
  std::vector<uint8_t> ReadBack(vertCache_t* block) {
    // Reading at the block's offset makes this work for slices of a shared buffer as well as for
    // blocks with a buffer of their own. It needs buffer objects and the GL context on this
    // thread, so it is no use in the plain-memory mode.
    std::vector<uint8_t> bytes(static_cast<size_t>(block->size));
    glExtTable.glBindBufferARB(ARRAY_BUFFER, block->bufferObject);
    glExtTable.glGetBufferSubDataARB(ARRAY_BUFFER, block->offset, block->size, bytes.data());
    glExtTable.glBindBufferARB(ARRAY_BUFFER, 0);
    vertexCache->UnbindVertex();  // the cache's idea of the binding is stale now
    return bytes;
  }
  // The seed sets the first byte and each next one is 7 higher, wrapping at 256: seed 9 gives 9,
  // 16, 23. Different seeds make blocks differ, so data read from a neighbour's place is noticed.
  static std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
  }
  // Returns the last message recorded when f throws, "?" if it threw without one, and an empty
  // string if it didn't throw. A missing error therefore fails the comparison instead of passing
  // unnoticed.
  static std::string FatalOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const kyTestFatalError&) {
      return kyTestEnv::common.fatalErrors.empty() ? "?" : kyTestEnv::common.fatalErrors.back();
    } catch (const kyException&) {
      return kyTestEnv::common.errors.empty() ? "?" : kyTestEnv::common.errors.back();
    }
    return "";
  }
};

// The frame's buffer holds 2048k, so two blocks of 1 << 20 bytes fill it to the last byte and even
// 12 more have to go elsewhere.
TEST_F(VertexCache, TemporaryDataFillsTheFramesBufferAndOverflowsIntoABlockThatLastsTheFrame) {
  ASSERT_TRUE(vertexCache->IsFast()) << "Mesa has vertex buffer objects";
  const std::vector<uint8_t> half = Pattern(1 << 20, 3);
  vertCache_t* a = vertexCache->AllocFrameTemp(half.data(), 1 << 20, false);
  vertCache_t* b = vertexCache->AllocFrameTemp(half.data(), 1 << 20, false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->tag, VERTCACHE_TEMP);
  EXPECT_EQ(b->offset, 1 << 20);
  EXPECT_EQ(a->bufferObject, b->bufferObject) << "both are slices of the frame's buffer";
  EXPECT_EQ(ReadBack(b), half);
  // With buffer objects a position is the offset within the bound buffer, cast to a pointer, and
  // not an address to read from.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vertexCache->Position(b)), static_cast<uintptr_t>(1 << 20));

  const std::vector<uint8_t> one = Pattern(12, 9);
  vertCache_t* over = vertexCache->AllocFrameTemp(one.data(), 12, true);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->tag, VERTCACHE_STATIC);
  EXPECT_TRUE(over->isIndexBuffer) << "an overflowed index array still binds as indexes";
  EXPECT_EQ(over->offset, 0);
  // The overflow block has a buffer to itself and begins at offset 0, so null is a valid position
  // here and no sign of failure.
  EXPECT_EQ(vertexCache->Position(over), nullptr) << "usable until the frame ends";

  // The frame's end hands its headers on: what the next frame's blocks are compared with is kept.
  const uint32_t frameBuffer = a->bufferObject;
  r_showVertexCache.SetInteger(1);
  // Called only to take away what was printed so far, so that the next call returns the statistics
  // of this frame's end alone.
  Printed();
  vertexCache->EndFrame();
  // Two temporary blocks make 2048k. The overflow counts as one static allocation, and its 12
  // bytes come to 0k in whole kilobytes.
  EXPECT_NE(Printed().find("vertex dynamic:2=2048k(OVERFLOW), static alloc:1=0k"), std::string::npos);
  // The overflow block was good for one frame only, and asking for its position after the end is
  // an error.
  EXPECT_EQ(FatalOf([&] { vertexCache->Position(over); }), "kyVertexCache::Position: bad vertCache_t");

  // The next frame uses the other buffer, from its start, without the overflow mark.
  vertCache_t* next = vertexCache->AllocFrameTemp(one.data(), 12, false);
  EXPECT_EQ(next->offset, 0);
  EXPECT_NE(next->bufferObject, frameBuffer);
  vertexCache->EndFrame();
  // The counts start again with each frame: one small block, and no static allocation left over
  // from before.
  EXPECT_NE(Printed().find("vertex dynamic:1=0k, static alloc:0=0k"), std::string::npos);
  EXPECT_EQ(FatalOf([&] { vertexCache->AllocFrameTemp(one.data(), 0, false); }),
            "kyVertexCache::AllocFrameTemp: size = 0");
}

TEST_F(VertexCache, FrameTemporaryBlocksStartOnSixteenByteBoundaries) {
  // An odd-sized index block must not push the following vertex block's floats off alignment.
  std::vector<vertCache_t*> blocks;
  std::vector<std::vector<uint8_t>> data;
  // Each block starts at the next multiple of 16 after the one before. The offsets are 0, 16, 32,
  // 48, 64 and 96: the 17 bytes at 64 end at 81, so the last block moves up to 96. It ends at 126,
  // and the next would start at 128.
  const int sizes[] = {6, 12, 1, 16, 17, 30};
  for (int i = 0; i < 6; i++) {
    data.push_back(Pattern(static_cast<size_t>(sizes[i]), static_cast<uint8_t>(i)));
    // Index and vertex blocks take turns in the same buffer, so an index block's odd length is
    // followed by vertex data each time.
    blocks.push_back(vertexCache->AllocFrameTemp(data.back().data(), sizes[i], i % 2 == 0));
    ASSERT_NE(blocks.back(), nullptr);
    EXPECT_EQ(blocks.back()->offset % 16, 0) << "block " << i << " of " << sizes[i] << " bytes";
  }
  // Reading starts only after the last block is written, so a later block that ran into an earlier
  // one would show.
  for (int i = 0; i < 6; i++) EXPECT_EQ(ReadBack(blocks[i]), data[i]) << "no block overlaps another";
  EXPECT_EQ(blocks[1]->offset, 16);
  EXPECT_EQ(blocks[5]->offset, 96);

  // A block that fits only without the padding overflows instead of running past the buffer.
  const int frameBytes = kyVertexCache::FRAME_BYTES;
  // This block starts at 128 and is 136 bytes shorter than the buffer, so it ends exactly 8 bytes
  // before the buffer does.
  const std::vector<uint8_t> rest(static_cast<size_t>(frameBytes - 128 - 8), 1);
  vertCache_t* fill = vertexCache->AllocFrameTemp(rest.data(), static_cast<int>(rest.size()), false);
  EXPECT_EQ(fill->tag, VERTCACHE_TEMP);
  EXPECT_EQ(fill->offset, 128);
  vertCache_t* tail = vertexCache->AllocFrameTemp(rest.data(), 8, false);
  EXPECT_EQ(tail->tag, VERTCACHE_STATIC) << "8 bytes remain but the next boundary leaves none";
  vertexCache->EndFrame();
}

TEST_F(VertexCache, StaticBlocksUploadLiveUntilFreedAndReleaseAtTheFramesEnd) {
  const std::vector<uint8_t> data = Pattern(96, 1);
  vertCache_t* queued = nullptr;
  vertexCache->Alloc(data.data(), 96, &queued, false, 0);
  ASSERT_NE(queued, nullptr);
  // The block points back at the owner's variable. That is how the cache can clear the handle
  // later, and why the variable must stay where it is while the block lives.
  EXPECT_EQ(queued->user, &queued);
  // A static block is only queued by Alloc; its data is in GL after this call, so the read has to
  // follow it.
  vertexCache->UploadPending();
  EXPECT_NE(queued->bufferObject, 0u);
  EXPECT_EQ(ReadBack(queued), data);

  vertCache_t* tagged = nullptr;
  vertexCache->AllocTagged(data.data(), 48, &tagged, "here.cpp", 7, true, 0);
  ASSERT_NE(tagged, nullptr);
  // Free only detaches the owner. The block itself is released by EndFrame, since draws of the
  // current frame may still use it.
  vertexCache->Free(tagged);
  EXPECT_EQ(tagged->user, nullptr) << "Free leaves the owner's handle to the owner";
  EXPECT_NE(tagged, nullptr);
  EXPECT_EQ(vertexCache->Position(tagged), nullptr) << "still drawable in the frame it was freed in";
  vertexCache->EndFrame();
  // The header can still be looked at after the release, as the cache keeps its headers for later
  // blocks. That also lets Free and Touch recognise a freed one.
  EXPECT_EQ(tagged->tag, VERTCACHE_FREE);
  EXPECT_EQ(FatalOf([&] { vertexCache->Free(tagged); }), "kyVertexCache Free: freed pointer");
  EXPECT_EQ(FatalOf([&] { vertexCache->Touch(tagged); }), "kyVertexCache Touch: freed pointer");
  EXPECT_EQ(FatalOf([&] { vertexCache->Touch(nullptr); }), "kyVertexCache Touch: NULL pointer");
  // Unlike Touch, Free accepts null: an error raised here would end the test.
  vertexCache->Free(nullptr);
  vertCache_t* temp = vertexCache->AllocFrameTemp(data.data(), 16, false);
  // Temporary blocks belong to the frame and go with it, so an owner may not free them.
  EXPECT_EQ(FatalOf([&] { vertexCache->Free(temp); }), "kyVertexCache Free: temporary pointer");
  EXPECT_EQ(FatalOf([&] { vertexCache->AllocTagged(data.data(), 0, &tagged, "here.cpp", 9, true, 0); }),
            "kyVertexCache::Alloc: size = 0 indexBuffer=1 : filehere.cpp:9");

  // Releasing every live block clears the owners' handles.
  vertexCache->FreeStaticData();
  // The handle was cleared through the block's user pointer; nothing in the test assigned it.
  EXPECT_EQ(queued, nullptr);
  Printed();
  vertexCache->List();
  const std::string listed = Printed();
  EXPECT_NE(listed.find("2 dynamic temp buffers of 2048k\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("    0 active static headers\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Vertex cache is in ARB_vertex_buffer_object memory (FAST).\n"), std::string::npos);
}

TEST_F(VertexCache, AFramesTemporaryHeadersAreTakenFromTheFreeOnesAndComeBackAtItsEnd) {
  // Reads the number in front of the label in the printed listing: it finds the label, goes back
  // to the start of that line and converts what lies between. The first Printed call drops older
  // output, so that an earlier listing isn't found instead.
  auto freeDynamic = [&] {
    Printed();
    vertexCache->List();
    const std::string listed = Printed();
    const size_t at = listed.find(" free dynamic headers");
    size_t start = listed.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return std::stoi(listed.substr(start, at - start));
  };
  const uint8_t some[16] = {};
  // More blocks than one allocation of headers holds, each with a header of its own.
  const int blocks = kyVertexCache::HEADERS_PER_BLOCK + 500;
  std::vector<vertCache_t*> frames[2];
  // The first frame may still allocate headers, which would upset its counts. The second finds
  // enough of them waiting, so only there does the number of free ones have to fall by exactly the
  // number of blocks and come back.
  for (int frame = 0; frame < 2; frame++) {
    vertexCache->EndFrame();
    const int before = freeDynamic();
    for (int i = 0; i < blocks; i++) frames[frame].push_back(vertexCache->AllocFrameTemp(some, 16, false));
    // Sorting a copy brings equal pointers together, and unique then moves its end forward if two
    // blocks shared a header. The original order in frames is left as it was.
    std::vector<vertCache_t*> distinct = frames[frame];
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const int during = freeDynamic();
    vertexCache->EndFrame();
    if (frame == 1) {
      EXPECT_EQ(during, before - blocks);
      EXPECT_EQ(freeDynamic(), before) << "all of them free again";
    }
  }
  std::vector<vertCache_t*> first = frames[0], second = frames[1];
  // The two frames may take the same headers in a different order, so the lists are compared as
  // sorted sets.
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, second) << "a warm frame reuses the headers of the frame before";
}

TEST_F(VertexCache, WithoutBufferObjectsEverythingLivesInPlainMemory) {
  r_vertexBufferMegs.SetInteger(4);
  env.Use(r_useVertexBuffers);
  env.Use(r_useIndexBuffers);
  env.Use(r_singleTriangle);
  r_useVertexBuffers.SetInteger(0);
  // The kind of memory is chosen when the cache starts, so the changed cvar needs a full stop and
  // start.
  vertexCache->Shutdown();
  const uint8_t some[16] = {};
  EXPECT_EQ(vertexCache->AllocFrameTemp(some, 16, false), nullptr) << "no temporary buffers while stopped";
  EXPECT_FALSE(vertexCache->IsFast());
  Printed();
  vertexCache->Init();
  EXPECT_NE(Printed().find("WARNING: vertex array range in virtual memory (SLOW)\n"), std::string::npos);
  EXPECT_FALSE(vertexCache->IsFast());
  // Without vertex buffers Init also turns index buffers off, and it raises the 4 megabytes asked
  // for to 8.
  EXPECT_EQ(r_useIndexBuffers.GetInteger(), 0);
  EXPECT_EQ(r_vertexBufferMegs.GetInteger(), 8);

  const std::vector<uint8_t> data = Pattern(64, 5);
  vertCache_t* temp = vertexCache->AllocFrameTemp(data.data(), 64, false);
  // In this mode a position is a real address, so the bytes can be compared directly and null
  // would mean there is no data.
  const uint8_t* at = static_cast<const uint8_t*>(vertexCache->Position(temp));
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(memcmp(at, data.data(), 64), 0) << "Position is the data's address";
  vertCache_t* block = nullptr;
  vertexCache->Alloc(data.data(), 32, &block, false, 0);
  // As with buffer objects, the block's contents are there only after the pending upload.
  vertexCache->UploadPending();
  const uint8_t* copy = static_cast<const uint8_t*>(vertexCache->Position(block));
  EXPECT_NE(copy, data.data()) << "uploaded into the block's own copy";
  EXPECT_EQ(memcmp(copy, data.data(), 32), 0);

  // Every position is the single triangle's with r_singleTriangle 2.
  r_singleTriangle.SetInteger(2);
  const float* tri = static_cast<const float*>(vertexCache->Position(temp));
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri[0], 1.0f);
  EXPECT_EQ(tri[1], 0.0f);
  // A vertex takes 8 floats here, so index 8 + 1 is the y of the second one.
  EXPECT_EQ(tri[8 + 1], 1.0f) << "the second vertex is (0, 1, 0)";
  // Switched back before the frame ends, so that positions are the blocks' own again.
  r_singleTriangle.SetInteger(0);
  vertexCache->EndFrame();
}

// With the cache running, every 2D surface's vertexes are copied into the frame's temporary buffer
// and drawn from there.
TEST_F(VertexCache, GuiSurfacesAreDrawnFromTheFramesTemporaryBuffer) {
  kyTestMaterial a{"a"}, b{"b"};
  zuGuiModel model;
  kyCapturedViews captured;
  model.BeginFullScreenCommand();
  // The two rectangles use different materials, which keeps them from being joined into one
  // surface.
  model.MaterialCommand(GUI_CMD_MATERIAL, 0, 0, 10, 10, 0, 0, 1, 1, &a, 0, 0);
  model.MaterialCommand(GUI_CMD_MATERIAL, 20, 0, 10, 10, 0, 0, 1, 1, &b, 0, 0);
  model.EndCommand();
  model.SwapBuffers();
  model.EmitFullScreen(-1);
  ASSERT_EQ(captured.views().size(), 1u);
  const viewDef_t& view = captured.views()[0];
  ASSERT_EQ(view.surfCount, 2);
  for (const drawSurf_t* s : Surfaces(view)) {
    vertCache_t* cache = s->geo->ambientCache;
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->tag, VERTCACHE_TEMP);
    const std::vector<uint8_t> held = ReadBack(cache);
    // One rectangle is four vertexes. The size is asserted before the comparison, which reads that
    // many bytes from both sides.
    ASSERT_EQ(held.size(), sizeof(kyDrawVert) * 4);
    EXPECT_EQ(memcmp(held.data(), s->geo->verts, held.size()), 0);
  }
  // The second surface follows directly on the first: four vertexes come to a multiple of 16
  // bytes, so no padding is put between them.
  EXPECT_EQ(view.surfList[1]->geo->ambientCache->offset, static_cast<int>(sizeof(kyDrawVert) * 4));
  vertexCache->EndFrame();
}

// Off the render thread while it runs, Alloc clears the handle and records itself; the render
// thread makes the block in its next frame and uploads it before drawing.
TEST_F(VertexCache, AllocOffTheRenderThreadIsMadeByTheRenderThreadsNextFrame) {
  env.Run("set r_useThreadedRenderer 2");
  renderSystem->UpdateRenderThreadState();
  ASSERT_EQ(renderSystem->GetThreadedMode(), 2);
  auto frame = [] {
    renderSystem->BeginFrame(64, 48);
    renderSystem->EndFrame(true);
  };
  frame();
  static const std::vector<uint8_t> data = Pattern(64, 11);
  // The handle starts as a pointer to itself, which is never dereferenced. Had it been null from
  // the start, the check below would prove nothing.
  vertCache_t* handle = reinterpret_cast<vertCache_t*>(&handle);  // anything but null
  vertexCache->Alloc(data.data(), 64, &handle, false, 0);
  EXPECT_EQ(handle, nullptr) << "cleared until the render thread has made it";
  frame();
  frame();
  // The thread has to be stopped before the handle is looked at: the render thread writes it, and
  // ReadBack needs GL on this thread.
  renderSystem->StopRenderThread();
  env.Run("set r_useThreadedRenderer 0");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->user, &handle);
  EXPECT_EQ(ReadBack(handle), data);
}

}  // namespace

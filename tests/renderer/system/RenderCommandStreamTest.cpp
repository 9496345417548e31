// The deferred-command stream: its byte layout at the initial size, growth instead of loss,
// replay of whole commands only, and windings carried inline.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "renderer/system/RenderCommandStream.h"
#include "tests/support/TestDoubles.h"

namespace {

// A push is an opcode word and one pointer slot.
constexpr int kPushSize = 4 + static_cast<int>(sizeof(void*));

// Notes every replayed operation as one line.
class RecordingReplay : public zuRenderCommandReplay {
public:
  // Condenses a decal command into one line: point count, handle, parallel flag, last info word,
  // word count, then the words themselves. The first test's command therefore reads "decal 3 9 1
  // 77 2 -5 6".
  void AddToProjectedDecal(kyRenderWorldLocal*, const kyWinding& w, const kyVec3& o, bool parallel,
                           const decalProjectionInfo_t& info, kyRenderModel*, int handle, const int32_t* words,
                           int n) override {
    std::string line = "decal " + std::to_string(w.GetNumPoints()) + " " + std::to_string(handle) + " " +
                       std::to_string(parallel) + " " + std::to_string(info.words[3]) + " " + std::to_string(n);
    for (int i = 0; i < n; i++) {
      line += " " + std::to_string(words[i]);
    }
    lines.push_back(line);
    // Origin and points stay out of the text so that a test can compare them as floats. The origin
    // is the latest decal's, while the points of successive decals pile up in one list.
    origin = o;
    for (int i = 0; i < w.GetNumPoints(); i++) {
      points.push_back(w[i]);
    }
  }
  void ResetDecalModel(kyRenderWorldLocal*, kyRenderModel*) override { lines.push_back("reset"); }
  void ProjectDecalOntoWorld(kyRenderWorldLocal*, const kyWinding& w, const kyVec3&, bool, const int32_t words[4]) override {
    // Only the last of the four words is noted, which is enough to notice a record read from
    // shifted bytes.
    lines.push_back("project " + std::to_string(w.GetNumPoints()) + " " + std::to_string(words[3]));
  }
  void RemoveDecals(kyRenderWorldLocal*, int handle) override { lines.push_back("remove " + std::to_string(handle)); }
  void ProjectOverlay(kyRenderWorldLocal*, int, const overlayProjectionInfo_t&, int32_t word) override {
    lines.push_back("overlay " + std::to_string(word));
  }
  void AddCheapDecal(kyRenderWorldLocal*, int, const overlayProjectionInfo_t&, float value) override {
    // std::to_string prints a float with six decimals, so 0.5 is expected as "cheap 0.500000".
    lines.push_back("cheap " + std::to_string(value));
  }
  void FreeModel(kyRenderModelManager*, kyRenderModel*) override { lines.push_back("freemodel"); }
  void FreeModelVertexCache(kyRenderModel*) override { lines.push_back("freecache"); }
  void PushEntityDef(kyRenderEntityLocal*) override { lines.push_back("pushentity"); }
  void PushLightDef(kyRenderLightLocal*) override { lines.push_back("pushlight"); }
  void ServiceEffectDef(woRenderEffectLocal*, bool changed) override {
    lines.push_back("service " + std::to_string(changed));
  }
  void DeleteEntityDef(kyRenderEntityLocal*) override { lines.push_back("deleteentity"); }
  void DeleteLightDef(kyRenderLightLocal*) override { lines.push_back("deletelight"); }
  void DeleteEffectDef(woRenderEffectLocal*) override { lines.push_back("deleteeffect"); }
  void UploadImage(kyImage*, const uint8_t*, int width, int height, bool mips, bool freePixels) override {
    // The two flags are written without a space between them: mips true and freePixels false end
    // the line with "10".
    lines.push_back("upload " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(mips) +
                    std::to_string(freePixels));
  }
  void VertexCacheAlloc(const void*, int size, vertCache_t** handle, bool, int32_t) override {
    lines.push_back("alloc " + std::to_string(size));
    lastHandle = handle;
  }
  void SetSunAmbientCubeMap(kyRenderWorldLocal*, const zuDeclAmbientCubeMap*, const kyVec3&, const kyVec3& second) override {
    lines.push_back("sun " + std::to_string(static_cast<int>(second.z)));
  }
  std::vector<std::string> lines;
  std::vector<kyVec5> points;
  kyVec3 origin;
  vertCache_t** lastHandle = nullptr;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    // The last line gets its semicolon too, so one command gives "remove 4;" and a replay that ran
    // nothing gives an empty string.
    out += l + ";";
  }
  return out;
}

class RenderCommandStream : public ::testing::Test {
protected:
  void SetUp() override {
    saved = common;
    // The global is pointed at the recording double so that growth warnings can be counted. The
    // double is shared between tests, hence the clear.
    common = &kyTestEnv::common;
    kyTestEnv::common.Clear();
  }
  void TearDown() override { common = saved; }
  // Replays what was recorded: the pending pass swaps, the render thread executes.
  std::string Replay() {
    // The first swap hands the recorded bytes to Execute; the second brings the replayed buffer
    // back to the write side, so a test can record again from offset 0.
    stream.Swap();
    RecordingReplay replay;
    stream.Execute(replay);
    stream.Swap();
    return Joined(replay.lines);
  }
  // Records whole commands until the write buffer holds exactly used bytes; returns their count.
  int FillTo(int used) {
    kyFixedWinding empty;
    const int32_t words[4] = {};
    int count = 0;
    // Pushes alone can only close a gap that is a multiple of kPushSize, so longer commands are
    // recorded until the rest is such a multiple.
    while ((used - stream.WriteBuffer().used) % kPushSize != 0) {
      stream.RecordProjectDecalOntoWorld(nullptr, empty, kyVec3(0, 0, 0), false, words);  // 45 bytes
      count++;
    }
    while (stream.WriteBuffer().used < used) {
      stream.RecordPushLightDef(nullptr);
      count++;
    }
    return count;
  }
  kyCommon* saved = nullptr;
  // googletest builds a new fixture object for each test, so no recorded bytes carry over from one
  // test to the next.
  zuRenderCommandStream stream;
};

}  // namespace

TEST_F(RenderCommandStream, EveryOpcodeReplaysInOrderWithItsFields) {
  kyFixedWinding w;
  w.AddPoint(kyVec5(1, 2, 3, 4, 5));
  w.AddPoint(kyVec5(6, 7, 8, 9, 10));
  w.AddPoint(kyVec5(11, 12, 13, 14, 15));
  decalProjectionInfo_t info = {{0, 0, 0, 77}};
  overlayProjectionInfo_t overlay = {};
  const int32_t words[4] = {1, 2, 3, 44};
  const int32_t extra[2] = {-5, 6};
  vertCache_t* handle = nullptr;
  ASSERT_TRUE(stream.RecordAddToProjectedDecal(nullptr, w, kyVec3(1, 2, 3), true, info, nullptr, 9, extra, 2));
  // Opcode, world, 3 points, origin, flag byte, 16-byte record, model, handle, n, 2 words: no gaps.
  const int P = static_cast<int>(sizeof(void*));
  // With 8-byte pointers this is 129 bytes. That is no multiple of 4, so the commands recorded
  // next start at unaligned offsets and the replay has to cope with them.
  EXPECT_EQ(stream.WriteBuffer().used, 4 + P + 4 + 3 * 20 + 12 + 1 + 16 + P + 4 + 4 + 8);
  ASSERT_TRUE(stream.RecordResetDecalModel(nullptr, nullptr));
  ASSERT_TRUE(stream.RecordProjectDecalOntoWorld(nullptr, w, kyVec3(0, 0, 0), false, words));
  ASSERT_TRUE(stream.RecordRemoveDecals(nullptr, 12));
  ASSERT_TRUE(stream.RecordProjectOverlay(nullptr, 3, overlay, 21));
  ASSERT_TRUE(stream.RecordAddCheapDecal(nullptr, 3, overlay, 0.5f));
  ASSERT_TRUE(stream.RecordFreeModel(nullptr, nullptr));
  ASSERT_TRUE(stream.RecordFreeModelVertexCache(nullptr));
  ASSERT_TRUE(stream.RecordPushEntityDef(nullptr));
  ASSERT_TRUE(stream.RecordPushLightDef(nullptr));
  ASSERT_TRUE(stream.RecordServiceEffectDef(nullptr, true));
  ASSERT_TRUE(stream.RecordDeleteEntityDef(nullptr));
  ASSERT_TRUE(stream.RecordDeleteLightDef(nullptr));
  ASSERT_TRUE(stream.RecordDeleteEffectDef(nullptr));
  ASSERT_TRUE(stream.RecordUploadImage(nullptr, nullptr, 32, 16, true, false));
  ASSERT_TRUE(stream.RecordVertexCacheAlloc(nullptr, 640, &handle, false, 0));
  ASSERT_TRUE(stream.RecordSetSunAmbientCubeMap(nullptr, nullptr, kyVec3(0, 0, 0), kyVec3(0, 0, 7)));
  // A second push after the longest run of different commands: if the reader took the wrong length
  // for the one before it, this opcode would be misread.
  ASSERT_TRUE(stream.RecordPushEntityDef(nullptr));
  EXPECT_EQ(Replay(),
            "decal 3 9 1 77 2 -5 6;reset;project 3 44;remove 12;overlay 21;cheap 0.500000;freemodel;freecache;"
            "pushentity;pushlight;service 1;deleteentity;deletelight;deleteeffect;upload 32x16 10;alloc 640;sun 7;"
            "pushentity;");
  // The replayed buffer is empty again and keeps its storage.
  EXPECT_EQ(stream.WriteBuffer().used, 0);
  EXPECT_EQ(stream.WriteBuffer().capacity, zuRenderCommandStream::GROW_STEP);
}

TEST_F(RenderCommandStream, ACommandEndingAtTheLastByteFitsAndOnePastItGrowsTheStream) {
  // Leaves room for exactly one push below INITIAL_SIZE. The returned count is also the index of
  // the first command recorded after the filler.
  int filler = FillTo(zuRenderCommandStream::INITIAL_SIZE - kPushSize);
  ASSERT_TRUE(stream.RecordPushEntityDef(nullptr));
  EXPECT_EQ(stream.WriteBuffer().used, zuRenderCommandStream::INITIAL_SIZE);
  EXPECT_EQ(stream.WriteBuffer().capacity, 0x4000);
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());

  // One byte past it: the command is kept, the storage grows one step, and the growth is told once.
  ASSERT_TRUE(stream.RecordDeleteEntityDef(nullptr));
  EXPECT_EQ(stream.WriteBuffer().used, zuRenderCommandStream::INITIAL_SIZE + kPushSize);
  EXPECT_EQ(stream.WriteBuffer().capacity, 0x8000);
  // The loop index serves as the allocation size, so a lost or reordered tail would change the
  // final "alloc 2999".
  for (int i = 0; i < 3000; i++) {
    ASSERT_TRUE(stream.RecordVertexCacheAlloc(nullptr, i, nullptr, false, 0));
  }
  EXPECT_EQ(kyTestEnv::common.warnings.size(), 1u);
  stream.Swap();
  RecordingReplay replay;
  stream.Execute(replay);
  // The filler, the push, the delete and 3000 allocations: nothing was dropped while the storage
  // moved.
  ASSERT_EQ(replay.lines.size(), filler + 3002u);
  EXPECT_EQ(replay.lines[filler], "pushentity");
  EXPECT_EQ(replay.lines[filler + 1], "deleteentity");
  EXPECT_EQ(replay.lines.back(), "alloc 2999");
}

TEST_F(RenderCommandStream, ATruncatedTailIsSkippedAndAnUnknownOpcodeEndsTheReplay) {
  // A push cut short after two bytes of its pointer.
  ASSERT_TRUE(stream.RecordRemoveDecals(nullptr, 4));
  ASSERT_TRUE(stream.RecordPushEntityDef(nullptr));
  // With 8-byte pointers this takes 6 bytes off a 12-byte push, leaving the whole opcode and 2
  // bytes of the pointer. The reader must check the operands against the used size, not just the
  // opcode.
  stream.MutableWriteBuffer().used -= static_cast<int>(sizeof(void*)) - 2;
  EXPECT_EQ(Replay(), "remove 4;");

  // A winding whose count claims more points than follow.
  kyFixedWinding w;
  w.AddPoint(kyVec5(0, 0, 0, 0, 0));
  const int32_t words[4] = {};
  ASSERT_TRUE(stream.RecordProjectDecalOntoWorld(nullptr, w, kyVec3(0, 0, 0), false, words));
  int32_t hostileCount = 0x7fffffff;
  // The point count follows the opcode and the world pointer. This offset is right only because
  // the replay above emptied the buffer, so the command starts at its first byte. At 20 bytes a
  // point, the claimed size does not fit in 32 bits.
  memcpy(stream.MutableWriteBuffer().data + 4 + sizeof(void*), &hostileCount, 4);
  EXPECT_EQ(Replay(), "");

  // The end opcode: nothing after it runs.
  ASSERT_TRUE(stream.RecordRemoveDecals(nullptr, 1));
  int32_t end = RSO_LAST + 1;
  // Appended raw, since no Record method writes this opcode. The second remove behind it is
  // complete, yet it must not run.
  ASSERT_TRUE(stream.Append(&end, 4));
  ASSERT_TRUE(stream.RecordRemoveDecals(nullptr, 2));
  EXPECT_EQ(Replay(), "remove 1;");
  // A negative word count.
  ASSERT_TRUE(stream.RecordAddToProjectedDecal(nullptr, w, kyVec3(0, 0, 0), false, {}, nullptr, 0, nullptr, 0));
  int32_t negative = -3;
  // With zero words recorded, the word count is the last four bytes of the command, so it can be
  // patched from the end. A negative count would pass a check that only looks for too many words.
  memcpy(stream.MutableWriteBuffer().data + stream.WriteBuffer().used - 4, &negative, 4);
  EXPECT_EQ(Replay(), "");
}

TEST_F(RenderCommandStream, ASeventyPointDecalWindingRoundTrips) {
  kyGrowingWinding w;
  for (int i = 0; i < 70; i++) {
    // Each of these values is exact in a float, so the comparisons below need no tolerance.
    w.AddPoint(kyVec5(i, i * 2.0f, -i, i * 0.25f, 1.0f - i));
  }
  // Makes sure the winding itself took all 70 points before the stream is judged by them.
  ASSERT_EQ(w.GetNumPoints(), 70);
  std::vector<int32_t> words(100);
  for (int i = 0; i < 100; i++) {
    words[i] = i * 3;
  }
  decalProjectionInfo_t info = {};
  ASSERT_TRUE(stream.RecordAddToProjectedDecal(nullptr, w, kyVec3(4, 5, 6), false, info, nullptr, 3, words.data(), 100));
  stream.Swap();
  RecordingReplay replay;
  stream.Execute(replay);
  ASSERT_EQ(replay.points.size(), 70u);
  for (int i = 0; i < 70; i++) {
    EXPECT_EQ(replay.points[i].x, i);
    EXPECT_EQ(replay.points[i].y, i * 2.0f);
    // x is the first and t the last of a point's five floats, so a wrong stride would show at one
    // end or the other.
    EXPECT_EQ(replay.points[i].t, 1.0f - i);
  }
  EXPECT_EQ(replay.origin.z, 6.0f);
  // The word count 100 followed by the first words 0, 3 and 6; the check below finds the last
  // word, 99 * 3 = 297.
  EXPECT_NE(replay.lines[0].find(" 100 0 3 6 "), std::string::npos);
  EXPECT_NE(replay.lines[0].find(" 297"), std::string::npos);
}

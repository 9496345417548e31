// Render records of demo streams: what each writer puts in the stream, playback of each record on
// the world and the render system, and hostile records ending the playback with a named error.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "framework/demo/DemoFile.h"
#include "framework/session/Session.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "renderer/world/RenderDemo.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestRenderSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

// Both doubles below append here, so the order of the entries is the order in which playback
// reached the world and the render system. The vector outlives a single test, which is why SetUp
// empties it.
std::vector<std::string> calls;

// InitFromMap answers true, so playback sees the map as loaded and goes on to the records after
// it.
struct RecWorld : kyTestRenderWorld {
  bool InitFromMap(const char* map) override {
    calls.push_back(std::string("InitFromMap ") + map);
    return true;
  }
  void SetPortalState(int portal, int state) override {
    calls.push_back("SetPortalState " + std::to_string(portal) + " " + std::to_string(state));
  }
};

// The crop flag shows in the text just when it is set: a crop of 512 by 256 with the flag gives
// "Crop 512 256 p2", without it "Crop 512 256". The last argument of a capture is not recorded.
struct RecRender : kyTestRenderSystem {
  void CropRenderSize(int w, int h, bool p2) override {
    calls.push_back("Crop " + std::to_string(w) + " " + std::to_string(h) + (p2 ? " p2" : ""));
  }
  void UnCrop() override { calls.push_back("UnCrop"); }
  void CaptureRenderToImage(const char* name, int face, bool) override {
    calls.push_back(std::string("Capture ") + name + " " + std::to_string(face));
  }
} render;

}  // namespace

// This program links no render system or session of its own.
kyRenderSystem* renderSystem = &render;
kySession* gameSession = nullptr;
const glDriverConfig_t* kyRenderSystem::GetConfig() const { return nullptr; }
kyImage* kyRenderSystem::ImageFromFile(const char*, imageParms_t) { return nullptr; }

namespace {

class RenderDemoTest : public ::testing::Test {
protected:
  // The engine reaches files through a global pointer, which is aimed at this fixture's own member
  // here. TearDown has to put the old pointer back, since the member dies with the fixture and the
  // global would be left dangling.
  void SetUp() override {
    saved = kyLib::fileSystem;
    kyLib::fileSystem = &files;
    // The map record test counts the bytes of the stream, and its sum of 272 holds for an
    // uncompressed one.
    kyTestEnv::cvars.SetCVarBool("com_compressDemos", false);
    kyTestEnv::cvars.SetCVarBool("com_preloadDemos", false);
    kyTestEnv::common.Clear();
    calls.clear();
  }
  void TearDown() override { kyLib::fileSystem = saved; }

  // Records written by fn, then played back record by record until the end token.
  std::vector<bool> RoundTrip(const std::function<void(kyDemoFile&)>& fn, renderView_t* view = nullptr) {
    kyDemoFile out;
    EXPECT_TRUE(out.OpenForWriting("demos/t.demo"));
    fn(out);
    // The writer is closed before the reader opens the same path, so that the reader finds the
    // whole stream with its end token.
    out.Close();
    kyDemoFile in;
    EXPECT_TRUE(in.OpenForReading("demos/t.demo"));
    std::vector<bool> frames;
    // The loop takes the channel number and leaves the command and its data to
    // RD_ProcessDemoCommand. A command that read too few or too many bytes would put the next
    // ReadInt in the wrong place, and the list of frames would come out short or an error would be
    // raised.
    for (int token = DEMO_END; in.ReadInt(token) && token == DEMO_RENDER;) {
      frames.push_back(RD_ProcessDemoCommand(&in, world, view));
    }
    return frames;
  }

  // The error raised while the records fn writes are played back.
  std::string ErrorOf(const std::function<void(kyDemoFile&)>& fn) {
    // Playback that raises nothing gives "", which matches none of the error texts in the cases,
    // so a record wrongly accepted fails its case.
    try {
      RoundTrip(fn);
    } catch (const kyException& e) {
      return e.GetError();
    }
    return "";
  }

  kyMemoryFileSystem files;
  kyFileSystem* saved = nullptr;
  RecWorld world;
};

// One record of each of eight kinds goes through the stream, and three traces are compared: the
// value returned for each record, the calls on the doubles, and the view filled through the
// pointer given to RoundTrip.
TEST_F(RenderDemoTest, RecordsPlayBackOnTheWorldAndTheRenderSystem) {
  renderView_t view = {};
  view.viewId = 3;
  view.x = 10;
  view.width = 640;
  view.height = 480;
  view.fovX = 90.0f;
  view.origin[2] = 64.0f;
  view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1.0f;
  view.time = 1234;
  // Starts zeroed, so the non-zero values compared at the end can have come only from the stream.
  renderView_t played = {};
  const std::vector<bool> frames = RoundTrip(
      [&](kyDemoFile& d) {
        RD_WriteLoadMap(&d, "maps/test");
        RD_WriteRenderView(&d, view);
        RD_WriteCropRender(&d, 512, 256, true);
        // Neither argument comes back as given: playback passes the name "___NULL" and the face
        // -1.
        RD_WriteCaptureRender(&d, nullptr, 7);
        RD_WriteUnCrop(&d);
        RD_WriteGuiModel(&d);
        RD_WritePortalState(&d, 3, 2);
        RD_WriteEndFrame(&d);
      },
      &played);
  EXPECT_EQ(frames, (std::vector<bool>{false, false, false, false, false, false, false, true}))
      << "only the end-of-frame record finishes a frame";
  // Five calls for eight records: the render view lands in the view, and the gui model and the end
  // of frame leave no entry in the doubles.
  EXPECT_EQ(calls, (std::vector<std::string>{"InitFromMap maps/test", "Crop 512 256 p2", "Capture ___NULL -1", "UnCrop",
                                             "SetPortalState 3 2"}));
  EXPECT_EQ(played.viewId, 3);
  EXPECT_EQ(played.x, 10);
  EXPECT_EQ(played.width, 640);
  EXPECT_EQ(played.fovX, 90.0f);
  EXPECT_EQ(played.origin[2], 64.0f);
  EXPECT_EQ(played.axis[2][2], 1.0f);
  EXPECT_EQ(played.time, 1234);
}

// A name of 300 characters is longer than the field, so both the cut and the final zero can be
// checked in the raw bytes.
TEST_F(RenderDemoTest, TheMapRecordHoldsTheVersionAndTwoHundredFiftySixNameBytes) {
  kyDemoFile out;
  ASSERT_TRUE(out.OpenForWriting("demos/m.demo"));
  RD_WriteLoadMap(&out, std::string(300, 'a').c_str());
  out.Close();
  kyFile* f = files.OpenFileReadDefault("demos/m.demo", true, nullptr, true);
  ASSERT_NE(f, nullptr);
  // Channel, command, version, the name cut to 255 characters plus a zero, the end token.
  EXPECT_EQ(f->Length(), 4 * 3 + 256 + 4);
  std::string bytes(static_cast<size_t>(f->Length()), '\0');
  f->Read(&bytes[0], f->Length());
  files.CloseFile(f);
  // Three 32-bit numbers take bytes 0 to 11, so the name starts at byte 12 and its last byte, the
  // zero, is byte 12 + 255 = 267.
  int32_t head[3];
  std::memcpy(head, bytes.data(), sizeof(head));
  EXPECT_EQ(head[0], DEMO_RENDER);
  EXPECT_EQ(head[1], DC_LOADMAP);
  EXPECT_EQ(head[2], RENDER_DEMO_VERSION);
  EXPECT_EQ(bytes.substr(12, 255), std::string(255, 'a'));
  EXPECT_EQ(bytes[12 + 255], '\0');
}

// Each case writes raw numbers instead of using the RD_Write functions, which makes streams
// possible that those writers would not produce.
TEST_F(RenderDemoTest, HostileRecordsEndThePlaybackWithANamedError) {
  auto loadMap = [](int version, const char* name) {
    // Captures by copy because the returned writer runs after loadMap has returned, when
    // references to its parameters would be dead.
    return [=](kyDemoFile& d) {
      d.WriteInt(DEMO_RENDER);
      d.WriteInt(DC_LOADMAP);
      d.WriteInt(version);
      // The zero fill and the limit of one byte less than the array together keep a zero at the
      // end of the name, however long it is.
      char bytes[RENDER_DEMO_MAP_NAME_BYTES] = {};
      std::strncpy(bytes, name, sizeof(bytes) - 1);
      for (char c : bytes) d.WriteChar(c);
    };
  };
  // The cases with bad paths carry version 5 to get past the version check, which version 4 fails
  // even with a good path. The records cut short end right after the last number written, so the
  // error names the read that found nothing.
  struct Case {
    const char* what;
    std::function<void(kyDemoFile&)> write;
    const char* error;
  } cases[] = {
      {"an unknown command", [](kyDemoFile& d) { d.WriteInt(DEMO_RENDER), d.WriteInt(17); }, "Bad token in demo stream"},
      {"an entity record this renderer cannot read", [](kyDemoFile& d) { d.WriteInt(DEMO_RENDER), d.WriteInt(DC_UPDATE_ENTITYDEF); },
       "Bad token in demo stream"},
      {"an older map record", loadMap(4, "maps/test"), "Render demo version mismatch."},
      {"a map outside the game folder", loadMap(5, "../../etc/passwd"),
       "render demo map '../../etc/passwd' is not a relative path inside the game folder"},
      {"an absolute map path", loadMap(5, "/maps/test"),
       "render demo map '/maps/test' is not a relative path inside the game folder"},
      // Short reads are the file layer's own error.
      {"a map record cut short", [](kyDemoFile& d) { d.WriteInt(DEMO_RENDER), d.WriteInt(DC_LOADMAP), d.WriteInt(5); },
       "kyFile::ReadChar: Read() on 'demos/t.demo' did not read sufficient data!"},
      {"a crop without its size", [](kyDemoFile& d) { d.WriteInt(DEMO_RENDER), d.WriteInt(DC_CROP_RENDER); },
       "kyFile::ReadInt: Read() on 'demos/t.demo' did not read sufficient data!"},
      {"a capture naming a string never sent", [](kyDemoFile& d) { d.WriteInt(DEMO_RENDER), d.WriteInt(DC_CAPTURE_RENDER), d.WriteInt(9); },
       "demo hash index out of range"},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so without this a call made in one case would also fail
    // the cases after it.
    calls.clear();
    EXPECT_EQ(ErrorOf(c.write), c.error) << c.what;
    EXPECT_TRUE(calls.empty()) << c.what << ": nothing reached the world or the render system";
  }
}

}  // namespace

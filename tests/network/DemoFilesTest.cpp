// The pieces of the network demo files read from bytes a stranger may have made: the connection
// state block and its channel ring, dictionaries and user-command records, each refused with its
// reason; the demo clock, the key-frame step and the names a demo may have.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/host/File.h"
#include "network/AsyncNetwork.h"
#include "network/channel/MsgChannel.h"
#include "network/demo/Demo.h"
#include "network/demo/DemoState.h"

namespace {

// The bytes a writer put into a memory file.
std::string Written(const std::function<void(kyFile*)>& write) {
  kyFile_Memory f("written");
  write(&f);
  // The length is passed along because the bytes contain zeros, and the copy is needed because the
  // memory file ends with this function.
  return std::string(f.GetDataPtr(), static_cast<size_t>(f.Length()));
}

// A connection block of a client in game with two reliable messages waiting in its ring.
std::unique_ptr<demoConnectionState_t> GoodBlock() {
  // The block goes on the heap because it is large: its command ring alone stores 8192 records.
  // Clearing it gives the members not set below a known value.
  auto s = std::make_unique<demoConnectionState_t>();
  std::memset(s.get(), 0, sizeof(*s));
  s->clientNum = 3;
  s->serverAddress.type = NA_IP;
  s->serverAddress.ip[0] = 127;
  s->serverAddress.ip[3] = 1;
  s->serverAddress.port = 28004;
  // Both frames are 40, so the case that puts -960 into the snapshot frame makes it exactly 1000
  // frames behind.
  s->gameFrame = s->snapshotGameFrame = 40;
  s->userCmds[5][3].gameFrame = 5;
  s->userCmds[5][3].forwardmove = -7;
  kyMsgChannel channel;
  channel.Setup(s->serverAddress, 9);
  // A real channel fills in the receive state first, and the lines after it replace just the queue
  // and the fragment. Called later, this would overwrite them.
  channel.GetReceiveState(s->channel);
  // Two messages of 3 and 1 bytes, the second wrapping over the ring's end.
  s->channel.first = 10;
  s->channel.last = 12;
  s->channel.readIndex = 16380;
  // Each entry is a size in two bytes, low byte first, a four-byte number and then the data. That
  // makes 9 bytes for "abc" and 7 for "d", 16 together.
  const uint8_t entries[] = {3, 0, 1, 0, 0, 0, 'a', 'b', 'c', 1, 0, 2, 0, 0, 0, 'd'};
  for (int i = 0; i < static_cast<int>(sizeof(entries)); i++) {
    // The ring has 16384 places, a power of two, so the mask does the wrapping: entry byte 4 would
    // go to 16384 and lands at 0.
    s->channel.ring[(16380 + i) & 16383] = entries[i];
  }
  // 16380 + 16 = 16396, which wraps to 12. The used bytes are those from the read index up to this
  // one, again 16 after masking.
  s->channel.writeIndex = (16380 + static_cast<int>(sizeof(entries))) & 16383;
  s->channel.fragmentLength = 5;
  std::memcpy(s->channel.fragment, "frag!", 5);
  return s;
}

std::string ReadBlock(const std::string& bytes, demoConnectionState_t& out) {
  // An accepted block gives the empty string and a refused one its reason, so a single comparison
  // covers both outcomes.
  kyFile_Memory f("block", bytes.data(), static_cast<int>(bytes.size()));
  const char* reason = "";
  return Demo_ReadConnectionState(&f, out, reason) ? "" : reason;
}

// The byte offsets of the block's fields after the user-command ring.
constexpr size_t HEAD = 7 * 4 + 4 + 4 + 2 + 6 * 4 + 1 + 3 * 4;
// The position just after the 8192 user-command records of 26 bytes each, not that of the reliable
// ring. The head takes 75 bytes, so this is 75 + 212992 = 213067.
constexpr size_t RING = HEAD + 8192 * 26;
constexpr size_t FRAGMENT_LENGTH = RING + 8;

// Overwrites four bytes in place and never lengthens the string, so at + 4 must not exceed its
// size. Copying the bytes also suits offsets such as 54 that are not multiples of four.
void PutInt(std::string& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

}  // namespace

TEST(DemoFiles, AConnectionBlockReadsBackAsWrittenWithItsRingInPlace) {
  const auto good = GoodBlock();
  const std::string bytes = Written([&](kyFile* f) { Demo_WriteConnectionState(f, *good); });
  // The ring's 16 used bytes follow the four queue figures; the rest of the ring is not stored.
  EXPECT_EQ(bytes.size(), FRAGMENT_LENGTH + 4 + 5 + 16 + 16);
  auto back = std::make_unique<demoConnectionState_t>();
  ASSERT_EQ(ReadBlock(bytes, *back), "");
  EXPECT_EQ(back->clientNum, 3);
  EXPECT_EQ(back->serverAddress.port, 28004);
  EXPECT_EQ(back->userCmds[5][3].forwardmove, -7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->channel.fragment), 5), "frag!");
  // The first used byte is the low byte of the first message's size, 3.
  EXPECT_EQ(back->channel.ring[16380], 3);
  EXPECT_EQ(back->channel.ring[100], 0);  // outside the used bytes nothing is stored
  // The data of the first message starts 6 bytes into the entries, and (16380 + 6) & 16383 is 2.
  // The positions must survive the file because the stored read and write indexes refer to them.
  EXPECT_EQ(back->channel.ring[2], 'a');  // wrapped to the ring's start at the same positions
  EXPECT_EQ(back->channel.ring[(16380 + 15) & 16383], 'd');

  // Put into a channel, the ring hands its two messages out in order.
  kyMsgChannel channel;
  channel.Setup(back->serverAddress, 9);
  channel.SetReceiveState(back->channel);
  uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  ASSERT_TRUE(channel.TakeReliableMessage(msg));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 3), "abc");
  ASSERT_TRUE(channel.TakeReliableMessage(msg));
  EXPECT_EQ(data[0], 'd');
  // The queue ran from 10 to 12, so two takes empty it and a third must report that nothing is
  // left.
  EXPECT_FALSE(channel.TakeReliableMessage(msg));
}

TEST(DemoFiles, HostileConnectionBlocksAreRefusedWithTheirReason) {
  const auto good = GoodBlock();
  const std::string bytes = Written([&](kyFile* f) { Demo_WriteConnectionState(f, *good); });
  // Start of the four queue figures: first at +0, last at +4, the read index at +8, the write
  // index at +12, and the used ring bytes from +16. The 5 is the fragment length of GoodBlock, so
  // a different fragment there moves all of these.
  const size_t queue = FRAGMENT_LENGTH + 4 + 5;
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    const char* reason;
  };
  // Each entry spoils one thing in an otherwise good block, so the reason names the check that
  // caught it. A fragment length of 32768 is still in range and fails only because the file ends
  // sooner, while 32769 is refused as a number. For the queue, last 13 claims three messages and
  // last 11 claims one, but the 16 used bytes hold exactly two. The end mark goes to the start of
  // record 10, where the ring still needs a full record.
  const Case cases[] = {
      {"client number 33", [](std::string& b) { PutInt(b, 12, 33); }, "client number out of range"},
      {"client number -1", [](std::string& b) { PutInt(b, 12, -1); }, "client number out of range"},
      {"a bad address kind", [](std::string& b) { PutInt(b, 28, 7); }, "server address of an unknown kind"},
      {"a predict time of a day", [](std::string& b) { PutInt(b, 20, 86400000); }, "clock figures out of range"},
      {"a residual time far below", [](std::string& b) { PutInt(b, HEAD - 4, -50000); }, "clock figures out of range"},
      {"the snapshot a thousand frames behind", [](std::string& b) { PutInt(b, 54, -960); },
       "clock figures out of range"},
      {"fragment length 32769", [](std::string& b) { PutInt(b, FRAGMENT_LENGTH, 32769); }, "fragment length out of range"},
      {"fragment length -1", [](std::string& b) { PutInt(b, FRAGMENT_LENGTH, -1); }, "fragment length out of range"},
      {"fragment past the file", [](std::string& b) { PutInt(b, FRAGMENT_LENGTH, 32768); }, "connection state cut short"},
      {"read index 16384", [=](std::string& b) { PutInt(b, queue + 8, 16384); }, "reliable ring index out of range"},
      {"write index -1", [=](std::string& b) { PutInt(b, queue + 12, -1); }, "reliable ring index out of range"},
      {"last before first", [=](std::string& b) { PutInt(b, queue + 4, 9); },
       "reliable ring sequences do not match its bytes"},
      {"one message more than the bytes", [=](std::string& b) { PutInt(b, queue + 4, 13); },
       "reliable ring sequences do not match its bytes"},
      {"one message fewer than the bytes", [=](std::string& b) { PutInt(b, queue + 4, 11); },
       "reliable ring sequences do not match its bytes"},
      {"a message size past the used bytes", [=](std::string& b) { b[queue + 16] = 40; },
       "reliable ring message past its used bytes"},
      {"cut inside the command ring", [](std::string& b) { b.resize(HEAD + 1000); }, "user command ring cut short"},
      {"an end mark inside the command ring", [](std::string& b) { PutInt(b, HEAD + 26 * 10, -1); },
       "user command ring cut short"},
      {"cut inside the used ring bytes", [](std::string& b) { b.resize(b.size() - 3); }, "connection state cut short"},
      {"cut in the head", [](std::string& b) { b.resize(20); }, "connection state cut short"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damage of one from reaching the next.
    std::string spoiled = bytes;
    c.spoil(spoiled);
    auto out = std::make_unique<demoConnectionState_t>();
    EXPECT_EQ(ReadBlock(spoiled, *out), c.reason) << c.what;
  }
}

TEST(DemoFiles, DictionariesAreReadOnlyAsFarAsTheFileHoldsThem) {
  kyDict dict;
  dict.Set("si_map", "maps/test");
  dict.Set("g_x", "");
  const std::string good = Written([&](kyFile* f) { Demo_WriteDictionary(f, dict); });
  // A four-byte pair count, then for each pair a four-byte length before the key and another
  // before the value, with no end bytes: 4 + 23 + 11 = 38. An empty value still takes its length
  // field.
  EXPECT_EQ(good.size(), 4u + (4 + 6 + 4 + 9) + (4 + 3 + 4 + 0));
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // "" when read
    int pairs;
  };
  std::string hugeCount = good;
  // Over a billion pairs in a file of 38 bytes: the count has to be held against the bytes that
  // are there before it is believed.
  PutInt(hugeCount, 0, 0x40000000);
  std::string longKey = good;
  // Offset 4 is the length of the first key, straight after the pair count.
  PutInt(longKey, 4, 1000);
  std::string negativeLength = good;
  PutInt(negativeLength, 4, -5);
  std::string negativeCount(4, '\0');
  // A negative count is no error to the reader: it succeeds with no pairs.
  PutInt(negativeCount, 0, -3);
  const Case cases[] = {
      {"the dictionary", good, "", 2},
      {"a pair count past the file", hugeCount, "dictionary pair count past the file", 0},
      {"a key length past the file", longKey, "dictionary string length past the file", 0},
      {"a negative key length", negativeLength, "dictionary string length past the file", 0},
      {"a negative count", negativeCount, "", 0},
      {"cut inside a value", good.substr(0, good.size() - 8), "dictionary cut short", 0},
  };
  for (const Case& c : cases) {
    kyFile_Memory f("dict", c.bytes.data(), static_cast<int>(c.bytes.size()));
    kyDict out;
    // This leftover pair shows that the reader empties the dictionary first. If it did not, the
    // good file would give 3 pairs and a refused one 1.
    out.Set("stale", "1");
    const char* reason = "";
    const bool read = Demo_ReadDictionary(&f, out, reason);
    // Making the reason a std::string gives the whole expression that type, so the text is
    // compared and not the pointers.
    EXPECT_EQ(read ? "" : std::string(reason), c.reason) << c.what;
    // A refused file leaves no pairs at all, not even those read before the fault was found.
    EXPECT_EQ(out.GetNumKeyVals(), c.pairs) << c.what;
  }
}

TEST(DemoFiles, UserCommandRecordsKeepEveryMemberAndEndAtTheMark) {
  // The values are chosen to expose a wrong width or sign: 0x2A5 does not fit in one byte, 200
  // does not fit in a signed one, and several others are negative.
  usercmd_t cmd = {};
  cmd.gameFrame = 77;
  cmd.gameTime = 2541;
  cmd.duplicateCount = 2;
  cmd.buttons = 0x2A5;
  cmd.forwardmove = 127;
  cmd.rightmove = -127;
  cmd.upmove = -1;
  cmd.angles[0] = -300;
  cmd.angles[1] = 16000;
  cmd.angles[2] = 5;
  cmd.impulse = -4;
  cmd.impulseSequence = 200;
  cmd.extraButtons = 0xFB;  // only the low four bits are stored
  std::string bytes = Written([&](kyFile* f) {
    Demo_WriteUserCmd(f, cmd);
    // The mark stands where the first four bytes of a next record would be, which is how a reader
    // tells the end from another command.
    const int32_t end = -1;
    f->Write(&end, 4);
  });
  ASSERT_EQ(bytes.size(), 26u + 4u);
  // Byte 25 is the last of the record, and 0xFB & 0x0F is 0x0B.
  EXPECT_EQ(static_cast<uint8_t>(bytes[25]), 0x0B);
  bytes[25] = static_cast<char>(0xF3);  // high bits set by another writer are ignored
  kyFile_Memory f("cmds", static_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
  usercmd_t back = {};
  ASSERT_TRUE(Demo_ReadUserCmd(&f, back));
  EXPECT_EQ(back.gameFrame, 77);
  EXPECT_EQ(back.gameTime, 2541);
  EXPECT_EQ(back.duplicateCount, 2);
  EXPECT_EQ(back.buttons, 0x2A5);
  EXPECT_EQ(back.forwardmove, 127);
  EXPECT_EQ(back.rightmove, -127);
  EXPECT_EQ(back.upmove, -1);
  EXPECT_EQ(back.angles[0], -300);
  EXPECT_EQ(back.angles[1], 16000);
  EXPECT_EQ(back.angles[2], 5);
  EXPECT_EQ(back.impulse, -4);
  EXPECT_EQ(back.impulseSequence, 200);
  EXPECT_EQ(back.extraButtons, 0x03);
  EXPECT_FALSE(Demo_ReadUserCmd(&f, back)) << "the end mark";
  // Only 10 of the 26 bytes are there. The result is the same false as for the end mark, so a
  // caller cannot tell the two apart from it.
  kyFile_Memory cut("cut", static_cast<const char*>(bytes.data()), 10);
  EXPECT_FALSE(Demo_ReadUserCmd(&cut, back)) << "a record cut short";
}

TEST(DemoFiles, TheDemoClockRunsAtItsScaleAtMostAHundredMillisecondsAStep) {
  struct Case {
    int now;
    float scale;
    bool rebase;
    int advance;
  };
  // From base 1000 and real time 1000.
  const Case steps[] = {
      {1000, 2.0f, true, 0},    // the scale set: counted from here on
      {1030, 2.0f, false, 60},  // twice the real time
      {1070, 2.0f, false, 80},
      {1200, 2.0f, false, 100},  // 260 due, at most 100 a step
      {1210, 2.0f, false, 20},   // what was over the limit is given away, not owed
      {1240, 0.5f, true, 0},     // a new scale starts from the present
      {1280, 0.5f, false, 20},
  };
  // Each call moves these two forward, so the rows form one sequence and cannot be reordered. The
  // row at 1070 shows it: counted from 1030 it gives 40 * 2 = 80, while counted from 1000 it would
  // be 140 and meet the limit.
  int base = 0;
  int realTime = 1000;
  for (const Case& c : steps) {
    EXPECT_EQ(Demo_ScaledAdvance(c.now, c.scale, c.rebase, base, realTime), c.advance) << c.now;
  }
}

TEST(DemoFiles, KeyFrameStepsGoOneOnOrTwoBack) {
  kyList<demoKeyFrame_t> frames(16);
  // Key frames 0 to 7 lie at times 100, 3100 and so on up to 21100; the other number rises by 1000
  // from 8.
  for (int i = 0; i < 8; i++) {
    frames.Append(demoKeyFrame_t{8 + 1000 * i, 100 + 3000 * i});
  }
  struct Case {
    int time;
    bool back;
    int target;
  };
  // The current key frame is the last one not later than the given time. A step on goes to the
  // next and a step back goes two before it; -1 means there is nowhere to go. At 16600 the current
  // one is 5, at 15100, so the targets are 6 and 3. At 22000 it is 7, so back gives 5.
  const Case cases[] = {
      {15100 + 1500, true, 3},  // between key frames 5 and 6
      {15100 + 1500, false, 6},
      {21100, false, -1},  // at the last: nothing
      {22000, true, 5},
      {100, true, -1},  // at the first: stays
      {50, false, 1},   // before the first counts as the first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zuDemo::KeyFrameTarget(frames, c.time, c.back), c.target) << c.time << (c.back ? " back" : " on");
  }
  EXPECT_EQ(zuDemo::KeyFrameTarget(kyList<demoKeyFrame_t>(16), 5000, false), -1);
}

TEST(DemoFiles, DemoNamesAreSingleFileNames) {
  struct Case {
    const char* name;
    bool safe;
  };
  // A dot is accepted inside a name but not at its start or doubled, and separators, a colon, a
  // space and the empty name are refused. This keeps a name from reaching another directory.
  const Case cases[] = {
      {"x", true},          {"x.ndm", true},   {"match_3-final", true}, {"a.b.ndm", true},
      {"", false},          {".hidden", false}, {"../x", false},        {"sub/x", false},
      {"sub\\x", false},    {"x y", false},    {"a..b.ndm", false},    {"/etc/passwd", false},
      {"c:x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zuDemo::IsSafeName(c.name), c.safe) << c.name;
  }
  // With the ending removed, "x" and "x.ndm" stand for the same demo.
  EXPECT_EQ(zuDemo::StripName("x.ndm"), kyStr("x"));
}

// A demo message is one record however long, and the reliable messages it carried are done.
TEST(DemoFiles, ADemoMessageIsOneRecordAndDeliversTheReliableQueue) {
  struct kyRecords : zuDemo {
    std::vector<int> sizes;
    // Overriding the write keeps the size of each record in memory, so the test needs no demo file
    // and can count how many records a message became.
    void WriteMessage(int, const kyBitMsg& packet, int prediction) override {
      EXPECT_EQ(prediction, 0);
      sizes.push_back(packet.GetSize());
    }
  } demo;
  // The compressors are shared and belong to no single channel, so they are created before the
  // first message is sent and freed after the last.
  kyAsyncNetwork::CreateCompressors();
  kyMsgChannel channel;
  netadr_t to = {};
  to.type = NA_IP;
  channel.Setup(to, 5);
  uint8_t reliable[40] = {1, 2, 3};
  kyBitMsg r;
  r.Init(reliable, sizeof(reliable));
  // Init only hands over the buffer and its capacity; the size says how many of its bytes count as
  // the message.
  r.SetSize(40);
  ASSERT_TRUE(channel.SendReliableMessage(r));
  EXPECT_GT(channel.GetReliableSendUsedBytes(), 0);
  std::vector<uint8_t> body(2000, 0x5A);
  kyBitMsg msg;
  msg.Init(body.data(), static_cast<int>(body.size()));
  msg.SetSize(2000);
  EXPECT_EQ(channel.SendDemoMessage(100, msg, &demo), 1);
  ASSERT_EQ(demo.sizes.size(), 1u);
  // The record holds the body of 2000 bytes together with what the channel adds, including the
  // waiting reliable message, so it must come out larger.
  EXPECT_GT(demo.sizes[0], 2000);
  // Nobody answers a recording, so writing the message has to clear the queue itself instead of
  // waiting for an acknowledgement.
  EXPECT_EQ(channel.GetReliableSendUsedBytes(), 0);
  EXPECT_EQ(channel.SendDemoMessage(133, msg, &demo), 2);
  std::vector<uint8_t> huge(32764, 1);
  kyBitMsg big;
  big.Init(huge.data(), static_cast<int>(huge.size()));
  big.SetSize(32764);
  // A body of this size is refused with -1 where the two before it returned 1 and 2. Nothing is
  // written for it, so the number of records stays at 2.
  EXPECT_EQ(channel.SendDemoMessage(166, big, &demo), -1);
  EXPECT_EQ(demo.sizes.size(), 2u);
  kyAsyncNetwork::FreeCompressors();
}

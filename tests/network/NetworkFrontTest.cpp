// The network front: its start-up and commands, the protocol's coder tables, user-command delta
// coding and player names with clan tags.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/text/Str.h"
#include "framework/compressors/Compressor_FixedHuffman.h"
#include "framework/input/UsercmdGen.h"
#include "network/AsyncNetwork.h"
#include "network/front/NetCVars.h"
#include "tests/framework/FrameworkTestEnv.h"

namespace {

TEST(NetworkFront, StartUpMakesTheCodersAndRegistersTheCommands) {
  common = &commonLocal;
  kyFrameworkTestEnv env;
  env.Use(net_httpProxyMode);
  env.Use(net_httpProxy);
  // Set before Init, which takes the proxy from the environment, and removed right after so that
  // later tests do not see it.
  setenv("http_proxy", "http://127.0.0.1:3128", 1);
  ASSERT_EQ(kyAsyncNetwork::GetMessageCompressor(), nullptr);
  asyncNetwork->Init();
  unsetenv("http_proxy");
  EXPECT_NE(kyAsyncNetwork::GetMessageCompressor(), nullptr);
  EXPECT_NE(kyAsyncNetwork::GetEntityCompressor(), nullptr);
  EXPECT_NE(kyAsyncNetwork::GetUsercmdCompressor(), nullptr);
  // The setting holds its own copy of the text, as the environment variable is already gone.
  EXPECT_STREQ(net_httpProxy.GetString(), "http://127.0.0.1:3128");

  // Each line lacks an argument, has a bad one or needs a demo that is not playing, so it ends in
  // a message and starts nothing. In "timeServer map 0 4" the count is complete, but zero frames
  // are refused.
  struct Case {
    const char* line;
    const char* printed;
  } cases[] = {
      {"connect", "USAGE: connect <serverName>\n"},
      {"connect a b", "USAGE: connect <serverName>\n"},
      {"timeServer map 100", "timemap <mapname> <frames> <numbots>\n"},
      {"timeServer map 0 4", "timemap <mapname> <frames> <numbots>\n"},
      {"spawnServer", "You must specify the map/campaign to load"},
      {"cutNetDemo", "usage: cutNetDemo <demo name> <cut output name>\n"},
      {"cutNetDemo a b", "No cut markers set.\n"},
      {"playNetDemo", "usage: playNetDemo <demo name>\n"},
      {"recordNetDemo a b", "usage: recordNetDemo <demo name>\n"},
      {"stopNetDemo", "Network demo system is not doing anything."},
      {"pauseNetDemo", "Not playing a demo.\n"},
      {"placeDemoCutStartMarker", "Not playing a demo.\n"},
      {"placeDemoCutEndMarker", "Not playing a demo.\n"},
      {"writeJumpStartDemo j", "Not playing a demo.\n"},
      {"keyFrameNext", "Not playing a demo.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Empties the captured output, so a message from the case before cannot pass for this one.
    env.Take();
    env.Run(c.line);
    EXPECT_NE(env.Take().find(c.printed), std::string::npos);
  }

  asyncNetwork->Shutdown();
  EXPECT_EQ(kyAsyncNetwork::GetMessageCompressor(), nullptr);
  EXPECT_EQ(kyAsyncNetwork::GetUsercmdCompressor(), nullptr);
}

TEST(NetworkFront, CoderTablesKeepTheirMeasuredFigures) {
  struct Case {
    const int* table;
    int64_t zeroCount;
    int64_t total;
  } cases[] = {
      {kyAsyncNetwork::MessageFrequencies(), 6806369, 17271545},
      {kyAsyncNetwork::EntityFrequencies(), 10027828, 75731302},
      {kyAsyncNetwork::UsercmdFrequencies(), 3818969, 24279080},
  };
  for (const Case& c : cases) {
    int64_t sum = 0;
    for (int i = 0; i < 256; i++) {
      ASSERT_GT(c.table[i], 0) << i;
      if (i > 0) {
        // Byte 0 must be strictly the most frequent value in each table, and no value may have a
        // count of zero.
        ASSERT_LT(c.table[i], c.table[0]) << i;
      }
      sum += c.table[i];
    }
    EXPECT_EQ(c.table[0], c.zeroCount);
    EXPECT_EQ(sum, c.total);
  }
  // No code is so long that a coded block grows past half again its size.
  kyAsyncNetwork::CreateCompressors();
  for (int v = 0; v < 256; v++) {
    // Twelve bits for an eight-bit value is one and a half times its size: 100 bytes that all had
    // the longest code would take 1200 bits, or 150 bytes.
    EXPECT_LE(kyAsyncNetwork::GetMessageCompressor()->GetCodeLength(v), 12) << v;
  }
  // The coders were made here without Init, so no shutdown would free them.
  kyAsyncNetwork::FreeCompressors();
}

// Takes plain ints and narrows them to the field types, so callers stay within those ranges.
// Fields without a parameter, such as the third angle and gameFrame, stay zero.
usercmd_t Cmd(int time, int buttons, int f, int r, int u, int pitch, int yaw) {
  usercmd_t c{};
  c.gameTime = time;
  c.buttons = static_cast<uint16_t>(buttons);
  c.forwardmove = static_cast<int8_t>(f);
  c.rightmove = static_cast<int8_t>(r);
  c.upmove = static_cast<int8_t>(u);
  c.angles[0] = static_cast<int16_t>(pitch);
  c.angles[1] = static_cast<int16_t>(yaw);
  return c;
}

TEST(NetworkFront, UsercmdsRoundTripAgainstTheCommandBefore) {
  // The first command uses the end values of the signed fields, where a lost sign or bit would
  // show. The last time step of 70000 does not fit in 16 bits.
  const usercmd_t cmds[] = {
      Cmd(10033, 0x3FF, -128, 127, 0, -32768, 32767),
      Cmd(10066, 0x3FF, -128, 127, 0, -32768, 32767),  // only the time changed
      Cmd(10099, 0x001, 5, -5, 1, 100, -100),
      Cmd(10099 + 70000, 0x200, 0, 0, -1, 100, -99),  // a jump the counter needs many bits for
  };
  const int timeBase = 10000;
  uint8_t buffer[256];
  kyBitMsg msg;
  msg.Init(buffer, sizeof(buffer));
  msg.BeginWriting();
  for (size_t i = 0; i < 4; i++) {
    // The first command has none before it and is written against null; the reader has to pass
    // null for the same one.
    kyAsyncNetwork::WriteDeltaUsercmd(msg, cmds[i], i ? &cmds[i - 1] : nullptr, timeBase);
  }
  const int bits = msg.GetNumBitsWritten();
  msg.BeginReading();
  usercmd_t read[4];
  for (int i = 0; i < 4; i++) {
    // Fills the target with a pattern, so a field the reader leaves untouched cannot pass as the
    // zero checked below.
    std::memset(&read[i], 0x55, sizeof(read[i]));
    // Each command is read against the reader's own last result, not the original, so an early
    // mistake would carry on into the later ones.
    kyAsyncNetwork::ReadDeltaUsercmd(msg, read[i], i ? &read[i - 1] : nullptr);
    SCOPED_TRACE(i);
    // Times come back relative to the base: 10033 is read as 33, and the last one, 80099, as
    // 70099.
    EXPECT_EQ(read[i].gameTime, cmds[i].gameTime - timeBase);
    EXPECT_EQ(read[i].buttons, cmds[i].buttons);
    EXPECT_EQ(read[i].forwardmove, cmds[i].forwardmove);
    EXPECT_EQ(read[i].rightmove, cmds[i].rightmove);
    EXPECT_EQ(read[i].upmove, cmds[i].upmove);
    EXPECT_EQ(read[i].angles[0], cmds[i].angles[0]);
    EXPECT_EQ(read[i].angles[1], cmds[i].angles[1]);
    // What the coding does not carry reads as zero.
    EXPECT_EQ(read[i].angles[2], 0);
    EXPECT_EQ(read[i].gameFrame, 0);
  }
  // The reader must use up exactly the bits that were written, or whatever follows in a message
  // would be misread.
  EXPECT_EQ(msg.GetNumBitsRead(), bits);
  // The unchanged command costs its time counter, the flag and two equal angles.
  EXPECT_FALSE(msg.IsReadOverflowed());
}

// The cases show the rules for the tag. It goes in front unless the position is 1, is cut to 16
// letters, gets "^0" in front if it has no colour of its own, and is followed by "^0". A tag of
// colour codes alone counts as none, and a lone "^" at its end is dropped. Of two colour codes in
// a row in a name, the last one stays.
TEST(NetworkFront, RealNamesWithClanTags) {
  struct Case {
    const char* name;
    const char* tag;         // null: no "ui_clanTag"
    const char* position;    // null: no "ui_clanTagPosition"
    // Without keepText the name is left out, without clanTag the tag, and without both the result
    // is empty.
    bool keepText, clanTag;
    const char* expected;
  } cases[] = {
      {"Scout", "^1RED", nullptr, true, true, "^1RED^0Scout"},
      {"Scout", "^1RED", "1", true, true, "Scout^1RED^0"},
      {"Scout", "ABCDEFGHIJKLMNOPQRST", "0", true, true, "^0ABCDEFGHIJKLMNOP^0Scout"},
      {"Scout", "^1A^2B^3C", "0", true, true, "^1A^2B^3C^0Scout"},
      {"Scout", "^1^2", "0", true, true, "Scout"},
      {"Scout", "TAG^", "0", true, true, "^0TAG^0Scout"},
      {"Scout", nullptr, nullptr, true, true, "Scout"},
      {"Sc^1^2out", "X", "0", true, false, "Sc^2out"},
      {"Scout", "^1RED", "0", false, true, "^1RED^0"},
      {"Scout", "RED", "0", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + (c.tag ? c.tag : "-"));
    kyDict info;
    // A null leaves the key out of the dictionary, which is a different case from storing an empty
    // text.
    if (c.tag) {
      info.Set("ui_clanTag", c.tag);
    }
    if (c.position) {
      info.Set("ui_clanTagPosition", c.position);
    }
    kyStr name = c.name;
    kyAsyncNetwork::MakeRealName(name, info, c.keepText, c.clanTag);
    EXPECT_STREQ(name.c_str(), c.expected);
  }

  kyDict info;
  info.Set("ui_clanTag", "^1RED");
  EXPECT_TRUE(asyncNetwork->SetRealName("Scout", info, true, true));
  EXPECT_STREQ(info.GetString("ui_realname"), "^1RED^0Scout");
  // The result tells whether the stored name changed. The second call builds the same
  // "^1RED^0Scout" and so returns false.
  EXPECT_FALSE(asyncNetwork->SetRealName("Scout", info, true, true));
}

}  // namespace

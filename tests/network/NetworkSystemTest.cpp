// The game module's networking interface: its operations in their places, its neutral answers
// with nothing running, and the coder of relayed user commands.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "framework/game/Usercmd.h"
#include "network/NetworkSystem.h"
#include "tests/support/VirtualSlots.h"

// Checks three things about the networking interface: the order of its virtual functions, what the
// global networkSystem answers while no server or client is active, and the bit-exact coding of
// user commands by zuUsercmdRelayCoder. The idle test depends on IsActive being false from start
// to end, so it checks that first and last. The coder tests need no network state: they write into
// a kyBitMsg over a local buffer and read the same bytes back with a second coder. Writer and
// reader each remember the previous command, so commands have to be read in the order they were
// written.
TEST(NetworkSystem, OperationsKeepTheirPlacesForTheGameModule) {
  // The list order is what is checked. Inserting, removing or moving a virtual function shifts the
  // slots after it, and a game module built against the earlier order would then call the wrong
  // function. A deliberate interface change has to be made here as well, and the module rebuilt.
  ExpectSlotOrder("kyNetworkSystem",
                  {
                      SLOT(kyNetworkSystem, ServerSendReliableMessage),
                      SLOT(kyNetworkSystem, ServerGetClientPing),
                      SLOT(kyNetworkSystem, ServerGetClientPrediction),
                      SLOT(kyNetworkSystem, ServerGetClientTimeSinceLastPacket),
                      SLOT(kyNetworkSystem, ServerGetClientTimeSinceLastInput),
                      SLOT(kyNetworkSystem, ServerGetClientOutgoingRate),
                      SLOT(kyNetworkSystem, ServerGetClientIncomingRate),
                      SLOT(kyNetworkSystem, ServerGetClientIncomingPacketLoss),
                      SLOT(kyNetworkSystem, ServerGetClientAddress),
                      SLOT(kyNetworkSystem, ServerGetClientUserId),
                      SLOT(kyNetworkSystem, ServerGetClientUserCmd),
                      SLOT(kyNetworkSystem, ServerDropClient),
                      SLOT(kyNetworkSystem, ServerAllocateBotSlot),
                      SLOT(kyNetworkSystem, ServerSetBotUserCmd),
                      SLOT(kyNetworkSystem, ServerSetBotName),
                      SLOT(kyNetworkSystem, ClientSendReliableMessage),
                      SLOT(kyNetworkSystem, ClientGetPrediction),
                      SLOT(kyNetworkSystem, ClientGetTimeSinceLastPacket),
                      SLOT(kyNetworkSystem, ClientGetOutgoingRate),
                      SLOT(kyNetworkSystem, ClientGetIncomingRate),
                      SLOT(kyNetworkSystem, ClientGetIncomingPacketLoss),
                      SLOT(kyNetworkSystem, ClientGetUserCmd),
                      SLOT(kyNetworkSystem, WriteUserCmdRelay),
                      SLOT(kyNetworkSystem, ReadUserCmdRelay),
                      SLOT(kyNetworkSystem, IsDedicated),
                      SLOT(kyNetworkSystem, IsLANGame),
                      SLOT(kyNetworkSystem, IsActive),
                      SLOT(kyNetworkSystem, IsClient),
                      SLOT(kyNetworkSystem, ClientGetServerAddress),
                      SLOT(kyNetworkSystem, ServerGetBoundAddress),
                      SLOT(kyNetworkSystem, AddVoiceCaptureSamples),
                      SLOT(kyNetworkSystem, MixVoice),
                      SLOT(kyNetworkSystem, DisableVoice),
                      SLOT(kyNetworkSystem, EnableVoice),
                      SLOT(kyNetworkSystem, StartVoiceTransmit),
                      SLOT(kyNetworkSystem, StopVoiceTransmit),
                      SLOT(kyNetworkSystem, GetLastVoiceSendTime),
                      SLOT(kyNetworkSystem, GetClientLastVoiceTime),
                      SLOT(kyNetworkSystem, GetFrameMsec),
                      SLOT(kyNetworkSystem, GetDemoState),
                      SLOT(kyNetworkSystem, GetDemoName),
                      SLOT(kyNetworkSystem, IsValidDemo),
                      SLOT(kyNetworkSystem, GetUserInfo),
                      SLOT(kyNetworkSystem, ClientGetGameInitFlag),
                      SLOT(kyNetworkSystem, StartVoiceTest),
                      SLOT(kyNetworkSystem, IsVoiceTestRecording),
                      SLOT(kyNetworkSystem, IsVoiceTestPlaying),
                      SLOT(kyNetworkSystem, GetVoiceTestProgress),
                      SLOT(kyNetworkSystem, GetVoiceTransmitChannel),
                      SLOT(kyNetworkSystem, SendInterested),
                      SLOT(kyNetworkSystem, EnableDownloadServer),
                  },
                  2);
}

// Calls the operations one after another on the shared networkSystem and compares each result with
// a fixed idle value: 0 for figures, -1 for refused bot calls and voice times, nullptr for
// commands, NA_BAD for addresses.
TEST(NetworkSystem, WithNothingRunningEveryOperationGivesItsNeutralAnswer) {
  // An ASSERT, since every later expectation holds only while idle; with a side running, the test
  // ends here.
  ASSERT_FALSE(networkSystem->IsActive());
  EXPECT_FALSE(networkSystem->IsClient());
  EXPECT_FALSE(networkSystem->IsLANGame());
  // Every number a caller may pass, in range or not: no record is read while no server runs.
  for (int n : {-1, 0, 3, 31, 32, 33}) {
    // Adds the client number to any failure message in this pass, as the expectations below don't
    // print it.
    SCOPED_TRACE(n);
    // The casts to float let integer figures and the packet loss share one table and one check;
    // zero converts exactly, so the comparison is sound.
    struct Figure {
      const char* what;
      float value;
    } figures[] = {
        {"ServerGetClientPing", static_cast<float>(networkSystem->ServerGetClientPing(n))},
        {"ServerGetClientPrediction", static_cast<float>(networkSystem->ServerGetClientPrediction(n))},
        {"ServerGetClientTimeSinceLastPacket",
         static_cast<float>(networkSystem->ServerGetClientTimeSinceLastPacket(n))},
        {"ServerGetClientTimeSinceLastInput", static_cast<float>(networkSystem->ServerGetClientTimeSinceLastInput(n))},
        {"ServerGetClientOutgoingRate", static_cast<float>(networkSystem->ServerGetClientOutgoingRate(n))},
        {"ServerGetClientIncomingRate", static_cast<float>(networkSystem->ServerGetClientIncomingRate(n))},
        {"ServerGetClientIncomingPacketLoss", networkSystem->ServerGetClientIncomingPacketLoss(n)},
    };
    for (const Figure& f : figures) EXPECT_EQ(f.value, 0.0f) << f.what;
    clientAddress_t address;
    // Filled with a pattern first, so that a call leaving the address untouched fails: each byte
    // would read 0xAA instead of 127, 0, 0, 1.
    std::memset(&address, 0xAA, sizeof(address));
    networkSystem->ServerGetClientAddress(n, address);
    EXPECT_EQ(address.ip[0], 127);
    EXPECT_EQ(address.ip[1], 0);
    EXPECT_EQ(address.ip[2], 0);
    EXPECT_EQ(address.ip[3], 1);
    EXPECT_EQ(address.port, 0);
    // Starts at a value other than the expected 0, so the call has to write the id itself.
    uint64_t id = 99;
    networkSystem->ServerGetClientUserId(n, id);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(networkSystem->ServerGetClientUserCmd(n, 0), nullptr);
    EXPECT_EQ(networkSystem->ClientGetUserCmd(n, 0), nullptr);
    // Gives no result to compare; it has to return for each number, and the last check of the test
    // shows it started nothing.
    networkSystem->ServerDropClient(n, "gone", false);
    usercmd_t cmd = {};
    EXPECT_EQ(networkSystem->ServerSetBotUserCmd(n, 0, cmd), -1);
    EXPECT_EQ(networkSystem->ServerSetBotName(n, "bot"), -1);
    EXPECT_EQ(networkSystem->GetClientLastVoiceTime(n), -1);
  }
  EXPECT_EQ(networkSystem->ServerAllocateBotSlot(8), -1);

  // Messages and relayed commands go nowhere and take nothing from the message.
  uint8_t data[64] = {1, 2, 3, 4};
  kyBitMsg out;
  out.Init(data, sizeof(data));
  networkSystem->WriteUserCmdRelay(0, out);
  EXPECT_EQ(out.GetNumBitsWritten(), 0);
  kyBitMsg in;
  // Holds four readable bytes, so the zero bits read below come from the call leaving the message
  // alone, not from an empty message.
  in.InitRead(data, 4);
  in.SetSize(4);
  networkSystem->ReadUserCmdRelay(0, in);
  EXPECT_EQ(in.GetNumBitsRead(), 0);
  // The three sends return nothing that is checked; they have to come back without a running side.
  networkSystem->ServerSendReliableMessage(-1, in);
  networkSystem->ServerSendReliableMessage(0, in);
  networkSystem->ClientSendReliableMessage(in);

  EXPECT_EQ(networkSystem->ClientGetPrediction(), 0);
  EXPECT_EQ(networkSystem->ClientGetTimeSinceLastPacket(), 0);
  EXPECT_EQ(networkSystem->ClientGetOutgoingRate(), 0);
  EXPECT_EQ(networkSystem->ClientGetIncomingRate(), 0);
  EXPECT_EQ(networkSystem->ClientGetIncomingPacketLoss(), 0.0f);
  EXPECT_FALSE(networkSystem->ClientGetGameInitFlag());
  const netadr_t server = networkSystem->ClientGetServerAddress();
  EXPECT_EQ(server.type, NA_BAD);
  EXPECT_EQ(server.port, 0);
  EXPECT_EQ(networkSystem->ServerGetBoundAddress().type, NA_BAD);

  // Voice at rest: nothing captured or mixed, no test running, channel 0.
  EXPECT_EQ(networkSystem->GetLastVoiceSendTime(), -1);
  // Room for 2 times 512 floats, matching the two counts passed to MixVoice.
  std::vector<float> block(512 * 2, 5.0f);
  EXPECT_EQ(networkSystem->MixVoice(block.data(), 2, 512), 0);
  EXPECT_FALSE(networkSystem->IsVoiceTestRecording());
  EXPECT_FALSE(networkSystem->IsVoiceTestPlaying());
  EXPECT_EQ(networkSystem->GetVoiceTestProgress(), 0.0f);
  EXPECT_EQ(networkSystem->GetVoiceTransmitChannel(), 0);

  EXPECT_EQ(networkSystem->GetFrameMsec(), 0) << "outside demos, the client's last frame";
  EXPECT_STREQ(networkSystem->GetDemoName(), "");
  // IsValidDemo opens the file: the demo process tests ask it.
  int values[7];
  // The seven values are uninitialised before this call, so it must write each of them even though
  // it returns -1.
  EXPECT_EQ(networkSystem->GetDemoState(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5],
                                        &values[6]),
            -1);
  for (int v : values) {
    EXPECT_EQ(v, -1);
  }
  EXPECT_FALSE(networkSystem->IsActive()) << "no answer started a side";
}

namespace {

// Takes plain ints so the case table stays readable, then narrows them to the field widths: moves
// must lie in -128 to 127 and buttons within 16 bits. Members not set here stay zero.
usercmd_t Command(int buttons, int forward, int side, int up, int yaw, int pitch) {
  usercmd_t cmd = {};
  cmd.buttons = static_cast<uint16_t>(buttons);
  cmd.forwardmove = static_cast<int8_t>(forward);
  cmd.rightmove = static_cast<int8_t>(side);
  cmd.upmove = static_cast<int8_t>(up);
  cmd.angles[0] = static_cast<int16_t>(yaw);
  cmd.angles[1] = static_cast<int16_t>(pitch);
  return cmd;
}

}  // namespace

// Without a base a command costs 16 bits for the header and 16 for each of two angles, 48 in all,
// plus 8 for each move that is neither 0, 127 nor -127. One such move gives 56, three give 72. An
// unchanged command costs one bit per value sent: 3, 4 or 6.
TEST(UsercmdRelayCoder, CodesFullMovesInTheHeaderAndEachCommandAgainstThePreviousOne) {
  struct Case {
    const char* what;
    usercmd_t cmd;
    // Size of the command when the coder has no previous one, either new or just cleared.
    int bitsWithoutBase;
    // Size of the same command written again straight after, when nothing differs from the base.
    int bitsAgainstItself;
  } cases[] = {
      {"full moves and none", Command(0x3FF, 127, -127, 0, 1000, -2000), 48, 3},
      {"a move of 5 follows the header", Command(1, 5, 0, 0, 0, 0), 56, 4},
      {"-128 is no full move", Command(0, 0, -128, 0, 0, 0), 56, 4},
      {"three moves of their own", Command(0, 1, 2, 3, 4, 5), 72, 6},
  };
  for (const Case& c : cases) {
    uint8_t data[64];
    kyBitMsg msg;
    msg.Init(data, sizeof(data));
    zuUsercmdRelayCoder writer;
    writer.Write(c.cmd, msg);
    EXPECT_EQ(msg.GetNumBitsWritten(), c.bitsWithoutBase) << c.what;
    // The second write goes into the same message, so its cost is the growth beyond the first; 48
    // and 3 make 51 bits.
    writer.Write(c.cmd, msg);
    EXPECT_EQ(msg.GetNumBitsWritten() - c.bitsWithoutBase, c.bitsAgainstItself) << c.what;

    kyBitMsg in;
    in.InitRead(data, msg.GetSize());
    in.SetSize(msg.GetSize());
    // A separate coder, so its base can come only from what it has read, as on a receiving
    // machine.
    zuUsercmdRelayCoder reader;
    for (int i = 0; i < 2; i++) {
      // Fresh on each pass: in the second, the unchanged fields must come from the reader's stored
      // command, not from leftovers in this struct.
      usercmd_t got = {};
      got.gameFrame = 77;
      reader.Read(got, in);
      EXPECT_EQ(got.buttons, c.cmd.buttons) << c.what;
      EXPECT_EQ(got.forwardmove, c.cmd.forwardmove) << c.what;
      EXPECT_EQ(got.rightmove, c.cmd.rightmove) << c.what;
      EXPECT_EQ(got.upmove, c.cmd.upmove) << c.what;
      EXPECT_EQ(got.angles[0], c.cmd.angles[0]) << c.what;
      EXPECT_EQ(got.angles[1], c.cmd.angles[1]) << c.what;
      EXPECT_EQ(got.gameFrame, 77) << "members outside the relay stay";
    }
    // Cleared, the next command is coded without a base again.
    writer.Clear();
    // Measured as a difference, because the message already holds both earlier writes and may end
    // in the middle of a byte.
    const int before = msg.GetNumBitsWritten();
    writer.Write(c.cmd, msg);
    EXPECT_EQ(msg.GetNumBitsWritten() - before, c.bitsWithoutBase) << c.what;
  }
}

// Builds the header by hand instead of using the writer, to pin the layout: buttons in the low ten
// bits, the forward code directly above. The header is 0x7FF here; without masking, the forward
// code's bit would turn up in the buttons.
TEST(UsercmdRelayCoder, TheReaderKeepsTenButtonBits) {
  uint8_t data[16];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  msg.WriteBits(0x3FF | (1 << 10), 16);  // forward code 1 above the buttons
  // The two angles, which the reader expects after the header even when they are zero.
  msg.WriteBits(0, 16);
  msg.WriteBits(0, 16);
  kyBitMsg in;
  in.InitRead(data, msg.GetSize());
  in.SetSize(msg.GetSize());
  zuUsercmdRelayCoder reader;
  usercmd_t got = {};
  reader.Read(got, in);
  EXPECT_EQ(got.buttons, 0x3FF);
  // Code 1 stands for a full forward move, so 127 comes from the header alone with no move byte
  // following.
  EXPECT_EQ(got.forwardmove, 127);
}

// Fuzz entry for the network demo readers: byte 0 picks the file kind (0 ".ndm", 1 ".kff",
// 2 ".jsd"), the rest is the file. A demo is walked as playback walks it: the header, the
// connection state block (a ring it accepts is then emptied through a channel), the 34
// dictionaries, every packet record and the command stream; a key-frame file gives its index and
// each record's state block; a jump-start file its head and state block. No file may read outside
// its bytes, take memory its bytes cannot back, loop without end or reach an error of the common
// object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "network/AsyncNetwork.h"
#include "network/channel/MsgChannel.h"
#include "network/demo/Demo.h"
#include "network/demo/DemoState.h"
#include "tests/support/TestDoubles.h"

namespace {

bool Bind() {
  kyTestEnv::BindLibrary();
  common = &kyTestEnv::common;
  return true;
}

// A state block; false where playback would refuse it.
bool WalkState(kyFile* file) {
  auto state = std::make_unique<demoConnectionState_t>();
  const char* reason = "";
  if (!Demo_ReadConnectionState(file, *state, reason)) {
    return false;
  }
  kyMsgChannel channel;
  channel.Setup(state->serverAddress, state->serverGameChannelId);
  channel.SetReceiveState(state->channel);
  static uint8_t data[kyMsgChannel::MAX_MESSAGE_SIZE];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  for (int taken = 0; channel.TakeReliableMessage(msg); taken++) {
    if (taken > kyMsgQueue::RING_SIZE) {
      __builtin_trap();  // a checked ring holds at most a message per six bytes
    }
  }
  for (int i = 0; i < 34; i++) {
    kyDict dict;
    if (!Demo_ReadDictionary(file, dict, reason)) {
      return false;
    }
  }
  return true;
}

void WalkDemo(kyFile* file) {
  if (!zuDemo::CheckHeader(file, "fuzz.ndm", true)) {
    return;
  }
  int32_t offset = 0;
  if (!Demo_ReadInt(file, offset) || !WalkState(file)) {
    return;
  }
  // The game module's state is opaque here: records start where the fuzzer says, past it.
  static uint8_t packet[zuDemo::MAX_PACKET];
  for (;;) {
    int32_t time = 0;
    int32_t prediction = 0;
    int32_t length = 0;
    if (!Demo_ReadInt(file, time) || time == 0 || !Demo_ReadInt(file, prediction) || !Demo_ReadInt(file, length) ||
        length < 0 || length > zuDemo::MAX_PACKET || file->Read(packet, length) != length) {
      break;
    }
  }
  if (offset != 0 && file->Seek(offset, FS_SEEK_SET) == 0) {
    usercmd_t cmd = {};
    while (Demo_ReadUserCmd(file, cmd)) {
    }
  }
}

void WalkKeyFrames(kyFile* file) {
  kyList<demoKeyFrame_t> index(16);
  zuDemo::ReadKeyFrameIndex(file, "fuzz.kff", index);
  for (int i = 0; i < index.Num(); i++) {
    if (file->Seek(index[i].offset + 8, FS_SEEK_SET) == 0) {
      WalkState(file);
    }
  }
}

void WalkJumpStart(kyFile* file) {
  kyStr path;
  kyStr name;
  if (zuDemo::ReadJumpStartHead(file, "fuzz.jsd", path, name) && WalkState(file)) {
    int32_t position = 0;
    Demo_ReadInt(file, position);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool bound = Bind();
  (void)bound;
  kyTestEnv::Reset();
  if (size < 1) {
    return 0;
  }
  kyFile_Memory file("fuzz", reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
  try {
    switch (data[0] % 3) {
      case 0:
        WalkDemo(&file);
        break;
      case 1:
        WalkKeyFrames(&file);
        break;
      default:
        WalkJumpStart(&file);
        break;
    }
  } catch (...) {
    __builtin_trap();  // every refusal is a warning and a false answer, never an error
  }
  return 0;
}

// Fuzz entry for reading bit messages: typed fields, strings, addresses, delta counters, delta data
// and delta dictionaries, alone and against a base. The first byte chooses the reads; no input may
// make them read outside the message.
#include <cstddef>
#include <cstdint>

#include "corelib/Lib.h"
#include "corelib/data/BitMsg.h"
#include "corelib/data/Dict.h"
#include "corelib/host/Common.h"
#include "tests/support/TestDoubles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  kyTestEnv::Reset();
  if (size < 2) {
    return 0;
  }
  const uint8_t mode = data[0];
  const int split = data[1] % (static_cast<int>(size) - 1);
  kyBitMsg msg;
  msg.InitRead(data + 2, static_cast<int>(size) - 2);
  msg.SetSize(static_cast<int>(size) - 2);
  msg.BeginReading();

  try {
    if (mode & 1) {
      kyDict base, dict;
      msg.ReadDeltaDict(base, nullptr);
      msg.ReadDeltaDict(dict, &base);
    }
    char text[64];
    wchar_t wide[16];
    uint8_t bytes[32];
    netadr_t adr;
    for (int i = 0; i < 64 && msg.GetRemainingReadBits() > 0; i++) {
      switch (((mode >> 1) + i) & 7) {
        case 0: msg.ReadBits(1 + (i % 32)); break;
        case 1: msg.ReadBits(-1 - (i % 31)); break;
        case 2: msg.ReadString(text, sizeof(text)); break;
        case 3: msg.ReadWideString(wide, 16); break;
        case 4: msg.ReadNetadr(&adr); break;
        case 5: msg.ReadDeltaLongCounter(i); msg.ReadDeltaByteCounter(i); msg.ReadDeltaShortCounter(i); break;
        case 6: msg.ReadDeltaData(bytes, bytes, sizeof(bytes)); break;
        default: msg.ReadDelta(i, 1 + (i % 32)); kyBitMsg::UnpackDirection(msg.ReadLong(), 24); break;
      }
    }

    // The same bytes as a base and a delta of each other.
    kyBitMsg base, delta;
    base.InitRead(data + 2, split);
    base.SetSize(split);
    delta.InitRead(data + 2 + split, static_cast<int>(size) - 2 - split);
    delta.SetSize(static_cast<int>(size) - 2 - split);
    kyBitMsgDelta reader;
    reader.InitReading(&base, nullptr, &delta);
    reader.ReadBits(8);
    reader.ReadDeltaLongCounter(0);
    reader.ReadString(text, sizeof(text));
    reader.ReadData(bytes, sizeof(bytes));
    kyDict d;
    reader.ReadDict(d);
  } catch (const kyException&) {
    // reported errors end the reading
  }
  return 0;
}

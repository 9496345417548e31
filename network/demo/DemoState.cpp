// Network demo file pieces: every read takes only what the file holds and checks it.
#include "network/demo/DemoState.h"

#include <cstring>

#include "corelib/data/Dict.h"
#include "corelib/host/File.h"
#include "corelib/text/Str.h"

namespace {

// Stores user commands, dictionaries and the connection state as plain fields in a fixed order,
// and reads them back in that same order, so a writer and its reader must change together. Reads
// go through ReadBytes, where a short read becomes false and a count of 0 succeeds without
// touching the file. Sizes and ring indices from the file are checked before they allocate or
// address memory, and the larger readers report a failure through a reason text.
// Demo_ScaledAdvance touches no file; it turns the running time into limited steps of the demo
// clock.
bool ReadBytes(kyFile* file, void* out, int count) { return count == 0 || file->Read(out, count) == count; }

void WriteInt(kyFile* file, int32_t v) { file->Write(&v, 4); }

bool ReadString(kyFile* file, kyStr& out, const char*& reason) {
  int32_t length = 0;
  if (!Demo_ReadInt(file, length)) {
    reason = "dictionary cut short";
    return false;
  }
  // Checked before the allocation, so a damaged length cannot ask for more memory than the file
  // has bytes.
  if (length < 0 || length > Demo_Remaining(file)) {
    reason = "dictionary string length past the file";
    return false;
  }
  kyStr text;
  if (length > 0) {
    char* buffer = new char[length + 1];
    const bool ok = ReadBytes(file, buffer, length);
    buffer[length] = '\0';
    text = buffer;
    // Freed before the result is tested, so a short read releases the buffer too; out is assigned
    // only on success.
    delete[] buffer;
    if (!ok) {
      reason = "dictionary cut short";
      return false;
    }
  }
  out = text;
  return true;
}

}  // namespace

bool Demo_ReadInt(kyFile* file, int32_t& value) { return ReadBytes(file, &value, 4); }

int Demo_Remaining(kyFile* file) {
  const int left = file->Length() - file->Tell();
  return left > 0 ? left : 0;
}

// Places each field at a set offset instead of writing the struct, so padding and byte order of
// the machine don't reach the file. The record is 26 bytes long.
void Demo_WriteUserCmd(kyFile* file, const usercmd_t& cmd) {
  uint8_t b[DEMO_USERCMD_RECORD];
  const auto put32 = [&](int at, int32_t v) {
    // Low byte first: 0x01020304 is stored as 04 03 02 01. The unsigned cast keeps the shifts well
    // defined for negative values.
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  };
  const auto put16 = [&](int at, int v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put32(0, cmd.gameFrame);
  put32(4, cmd.gameTime);
  put32(8, cmd.duplicateCount);
  put16(12, cmd.buttons);
  b[14] = static_cast<uint8_t>(cmd.forwardmove);
  b[15] = static_cast<uint8_t>(cmd.rightmove);
  b[16] = static_cast<uint8_t>(cmd.upmove);
  // The three moves end at byte 16, so the angles start at the odd offset 17; the record has no
  // alignment gaps.
  put16(17, cmd.angles[0]);
  put16(19, cmd.angles[1]);
  put16(21, cmd.angles[2]);
  b[23] = static_cast<uint8_t>(cmd.impulse);
  b[24] = cmd.impulseSequence;
  // Keeps the low four bits, so 0x35 is stored as 0x05; the reader applies the same mask.
  b[25] = static_cast<uint8_t>(cmd.extraButtons & 0x0F);
  file->Write(b, sizeof(b));
}

bool Demo_ReadUserCmd(kyFile* file, usercmd_t& cmd) {
  uint8_t b[DEMO_USERCMD_RECORD];
  // Takes the first 4 bytes alone because the end mark may be the last thing in the file, with no
  // full record behind it. The command passed in stays unchanged on every false.
  if (!ReadBytes(file, b, 4)) {
    return false;
  }
  const auto get32 = [&](int at) {
    // The top byte is shifted as unsigned, since a value of 128 or more would not fit a signed int
    // there.
    return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
  };
  const auto get16 = [&](int at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); };
  if (get32(0) == -1 || !ReadBytes(file, b + 4, DEMO_USERCMD_RECORD - 4)) {
    return false;
  }
  cmd.gameFrame = get32(0);
  cmd.gameTime = get32(4);
  cmd.duplicateCount = get32(8);
  // get16 yields a signed number, which suits the angles; the buttons are bits and are turned
  // back, so 0x8000 becomes 32768 and not -32768.
  cmd.buttons = static_cast<uint16_t>(get16(12));
  cmd.forwardmove = static_cast<int8_t>(b[14]);
  cmd.rightmove = static_cast<int8_t>(b[15]);
  cmd.upmove = static_cast<int8_t>(b[16]);
  cmd.angles[0] = get16(17);
  cmd.angles[1] = get16(19);
  cmd.angles[2] = get16(21);
  cmd.impulse = static_cast<int8_t>(b[23]);
  cmd.impulseSequence = b[24];
  cmd.extraButtons = static_cast<uint8_t>(b[25] & 0x0F);
  return true;
}

void Demo_WriteDictionary(kyFile* file, const kyDict& dict) {
  WriteInt(file, dict.GetNumKeyVals());
  for (int i = 0; i < dict.GetNumKeyVals(); i++) {
    const kyKeyValue* kv = dict.GetKeyVal(i);
    file->WriteString(kv->GetKey().c_str());
    file->WriteString(kv->GetValue().c_str());
  }
}

// The pair count is tested before the loop: 100 pairs need at least 800 bytes, so with 500 left it
// is refused. The product is formed in 64 bits, as a huge count times 8 would overflow 32.
bool Demo_ReadDictionary(kyFile* file, kyDict& dict, const char*& reason) {
  dict.Clear();
  int32_t count = 0;
  if (!Demo_ReadInt(file, count)) {
    reason = "dictionary cut short";
    return false;
  }
  // Each pair takes at least its two lengths.
  if (count > 0 && static_cast<int64_t>(count) * 8 > Demo_Remaining(file)) {
    reason = "dictionary pair count past the file";
    return false;
  }
  for (int32_t i = 0; i < count; i++) {
    kyStr key;
    kyStr value;
    if (!ReadString(file, key, reason) || !ReadString(file, value, reason)) {
      // Drops the pairs read so far, so a failed read does not leave half a dictionary behind.
      dict.Clear();
      return false;
    }
    dict.Set(key.c_str(), value.c_str());
  }
  return true;
}

// The order of these writes is the file format, and Demo_ReadConnectionState takes the fields in
// the same sequence.
void Demo_WriteConnectionState(kyFile* file, const demoConnectionState_t& s) {
  for (int32_t v : {s.declChecksum, s.clientTime, s.gameChannelId, s.clientNum, s.clientPrediction,
                    s.clientPredictTime, s.lastConnectTime}) {
    WriteInt(file, v);
  }
  WriteInt(file, static_cast<int32_t>(s.serverAddress.type));
  file->Write(s.serverAddress.ip, 4);
  const uint16_t port = s.serverAddress.port;
  file->Write(&port, 2);
  for (int32_t v : {s.serverGameChannelId, s.serverChallenge, s.lastReceivedSequence, s.snapshotSequence,
                    s.snapshotGameFrame, s.snapshotGameTime}) {
    WriteInt(file, v);
  }
  file->Write(&s.gameInitId, 1);
  for (int32_t v : {s.gameFrame, s.gameTime, s.gameTimeResidual}) {
    WriteInt(file, v);
  }
  // The file goes client by client with 256 commands each, although the array is indexed by
  // command slot first. At 26 bytes a record the block takes 212992 bytes.
  for (int c = 0; c < 32; c++) {
    for (int n = 0; n < 256; n++) {
      Demo_WriteUserCmd(file, s.userCmds[n][c]);
    }
  }
  const msgReceiveState_t& ch = s.channel;
  WriteInt(file, ch.incomingSequence);
  WriteInt(file, ch.fragmentSequence);
  WriteInt(file, ch.fragmentLength);
  file->Write(ch.fragment, ch.fragmentLength);
  WriteInt(file, ch.first);
  WriteInt(file, ch.last);
  WriteInt(file, ch.readIndex);
  WriteInt(file, ch.writeIndex);
  // The mask gives the bytes in use even after the write index has wrapped; equal indices mean
  // none. In a ring of 16 with read 14 and write 3, used is 5 and run is 2, so 2 bytes come from
  // the end and 3 from the start.
  const int used = (ch.writeIndex - ch.readIndex) & kyMsgQueue::RING_MASK;
  const int run = used < kyMsgQueue::RING_SIZE - ch.readIndex ? used : kyMsgQueue::RING_SIZE - ch.readIndex;
  file->Write(ch.ring + ch.readIndex, run);
  file->Write(ch.ring, used - run);
}

bool Demo_ReadConnectionState(kyFile* file, demoConnectionState_t& s, const char*& reason) {
  // Set up front for the plain short reads below; other failures replace it. It still holds this
  // text after a success, so it has meaning only when the result is false.
  reason = "connection state cut short";
  int32_t head[7];
  for (int32_t& v : head) {
    if (!Demo_ReadInt(file, v)) return false;
  }
  s.declChecksum = head[0];
  s.clientTime = head[1];
  s.gameChannelId = head[2];
  s.clientNum = head[3];
  s.clientPrediction = head[4];
  s.clientPredictTime = head[5];
  s.lastConnectTime = head[6];
  int32_t type = 0;
  uint16_t port = 0;
  s.serverAddress = netadr_t();
  if (!Demo_ReadInt(file, type) || !ReadBytes(file, s.serverAddress.ip, 4) || !ReadBytes(file, &port, 2)) {
    return false;
  }
  s.serverAddress.type = static_cast<netadrtype_t>(type);
  s.serverAddress.port = port;
  int32_t mid[6];
  for (int32_t& v : mid) {
    if (!Demo_ReadInt(file, v)) return false;
  }
  s.serverGameChannelId = mid[0];
  s.serverChallenge = mid[1];
  s.lastReceivedSequence = mid[2];
  s.snapshotSequence = mid[3];
  s.snapshotGameFrame = mid[4];
  s.snapshotGameTime = mid[5];
  if (!ReadBytes(file, &s.gameInitId, 1) || !Demo_ReadInt(file, s.gameFrame) || !Demo_ReadInt(file, s.gameTime) ||
      !Demo_ReadInt(file, s.gameTimeResidual)) {
    return false;
  }
  if (s.clientNum < 0 || s.clientNum > DEMO_MAX_CLIENT_NUM) {
    reason = "client number out of range";
    return false;
  }
  // The demo step runs a game frame for each 33 ms of these and each frame the snapshot lags: a
  // stranger's values must not make it run millions.
  const auto far = [](int32_t v) { return v < -DEMO_MAX_CLOCK_MSEC || v > DEMO_MAX_CLOCK_MSEC; };
  // Subtracted in 64 bits, because two extreme 32-bit frame numbers could overflow and slip past
  // the limit.
  const int64_t lag = static_cast<int64_t>(s.gameFrame) - s.snapshotGameFrame;
  if (far(s.clientPrediction) || far(s.clientPredictTime) || far(s.gameTimeResidual) || lag < -256 || lag > 256) {
    reason = "clock figures out of range";
    return false;
  }
  if (s.serverAddress.type != NA_IP && s.serverAddress.type != NA_LOOPBACK) {
    reason = "server address of an unknown kind";
    return false;
  }
  for (int c = 0; c < 32; c++) {
    for (int n = 0; n < 256; n++) {
      if (!Demo_ReadUserCmd(file, s.userCmds[n][c])) {
        reason = "user command ring cut short";
        return false;
      }
    }
  }
  msgReceiveState_t& ch = s.channel;
  if (!Demo_ReadInt(file, ch.incomingSequence) || !Demo_ReadInt(file, ch.fragmentSequence) ||
      !Demo_ReadInt(file, ch.fragmentLength)) {
    return false;
  }
  // Must come before the read below, which puts this many bytes into a fixed buffer.
  if (ch.fragmentLength < 0 || ch.fragmentLength > kyMsgChannel::MAX_MESSAGE_SIZE) {
    reason = "fragment length out of range";
    return false;
  }
  // Clears what an earlier state left behind the part that is about to be read.
  std::memset(ch.fragment, 0, sizeof(ch.fragment));
  if (!ReadBytes(file, ch.fragment, ch.fragmentLength) || !Demo_ReadInt(file, ch.first) ||
      !Demo_ReadInt(file, ch.last) || !Demo_ReadInt(file, ch.readIndex) || !Demo_ReadInt(file, ch.writeIndex)) {
    return false;
  }
  // The sizes and the pointer into the ring are worked out from these indices, so they are checked
  // first.
  if (ch.readIndex < 0 || ch.readIndex > kyMsgQueue::RING_MASK || ch.writeIndex < 0 ||
      ch.writeIndex > kyMsgQueue::RING_MASK) {
    reason = "reliable ring index out of range";
    return false;
  }
  std::memset(ch.ring, 0, sizeof(ch.ring));
  const int used = (ch.writeIndex - ch.readIndex) & kyMsgQueue::RING_MASK;
  const int run = used < kyMsgQueue::RING_SIZE - ch.readIndex ? used : kyMsgQueue::RING_SIZE - ch.readIndex;
  // Puts the bytes back where they sat in the ring, in the same two pieces the writer made, so the
  // stored indices still fit.
  if (!ReadBytes(file, ch.ring + ch.readIndex, run) || !ReadBytes(file, ch.ring, used - run)) {
    return false;
  }
  // Runs last because the channel's own check is given the complete state, fragment and ring
  // included.
  return kyMsgChannel::IsValidReceiveState(ch, reason);
}

int Demo_ScaledAdvance(int now, float scale, bool rebase, int& base, int& realTime) {
  if (rebase) {
    base = now;
  }
  // Only the time since base is scaled. With base 1000, now 1200 and scale 0.5 this is 1100; if
  // realTime was 1060, the step is 40.
  const int scaled = base + static_cast<int>(static_cast<float>(now - base) * scale);
  int advance = scaled - realTime;
  advance = advance < 0 ? 0 : (advance > 100 ? 100 : advance);
  // Takes the whole scaled time even when the step was limited, so a stall is dropped and not
  // caught up: a jump of 500 advances 100 and the other 400 are lost.
  realTime = scaled;
  return advance;
}

// The message queue and the sequenced message channel.
#include "network/channel/MsgChannel.h"

#include <algorithm>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/Port.h"
#include "corelib/host/Sys.h"
#include "framework/compressors/Compressor_FixedHuffman.h"
#include "framework/filesystem/File.h"
#include "network/AsyncNetwork.h"
#include "network/demo/Demo.h"

// Also turns on what net_channelShowDrop shows, since ShowDrop() accepts either setting. Both lift
// the limit on how often bad messages are reported.
kyCVar net_channelShowPackets("net_channelShowPackets", "0", CVF_SYSTEM | CVF_BOOL, "show all packets");
kyCVar net_channelShowDrop("net_channelShowDrop", "0", CVF_SYSTEM | CVF_BOOL, "show dropped packets");

// ---------------------------------------------------------------------------------------------
// kyMsgQueue

kyMsgQueue::kyMsgQueue() : ring(), first(0), last(0), readIndex(0), writeIndex(0) {}

// Equal sequences and equal indices mean an empty queue, so the old bytes can stay in the ring.
// Here `last` is the number the next added message gets, and `first` that of the oldest one still
// held.
void kyMsgQueue::Reset(int sequence) {
  first = last = sequence;
  readIndex = writeIndex = 0;
}

// Doesn't check for room; Add has done so before it writes anything.
void kyMsgQueue::WriteByte(uint8_t b) {
  ring[writeIndex] = b;
  writeIndex = (writeIndex + 1) & RING_MASK;
}

uint8_t kyMsgQueue::ReadByte() {
  uint8_t b = ring[readIndex];
  readIndex = (readIndex + 1) & RING_MASK;
  return b;
}

// The low byte goes first whatever the host's byte order: 300 is stored as 44, 1 and read back as
// 44 + 256.
void kyMsgQueue::WriteShort(int v) {
  WriteByte(static_cast<uint8_t>(v));
  WriteByte(static_cast<uint8_t>(v >> 8));
}

int kyMsgQueue::ReadShort() {
  // The low byte is read in a statement of its own because C++ doesn't fix the order of two calls
  // within one expression.
  int lo = ReadByte();
  return lo | (ReadByte() << 8);
}

void kyMsgQueue::WriteLong(int v) {
  for (int i = 0; i < 4; i++) {
    WriteByte(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  }
}

// A message is stored as a two-byte size, an optional four-byte sequence and its data. The test
// asks for eight spare bytes though the header takes at most six, so the ring isn't filled to the
// point where the indices meet and it looks empty. On failure nothing has changed.
bool kyMsgQueue::Add(const uint8_t* data, int size, bool withSequence) {
  if (size < 0 || FreeBytes() < size + 8) {
    return false;
  }
  WriteShort(size);
  if (withSequence) {
    WriteLong(last);
  }
  // At most two runs: up to the end of the ring, then from its start.
  const int run = size < RING_SIZE - writeIndex ? size : RING_SIZE - writeIndex;
  // An empty message may come with a null pointer, which memcpy must not get even for zero bytes.
  if (size > 0) {
    // With 10 bytes left before the end and a size of 25, 10 go here and 15 to the start of the
    // ring; if all fits, the second copy has length zero.
    std::memcpy(ring + writeIndex, data, run);
    std::memcpy(ring, data + run, size - run);
  }
  writeIndex = (writeIndex + size) & RING_MASK;
  last++;
  return true;
}

// Copies without consuming, so PackMessage can send the same queued bytes again and again until
// they are acknowledged. The caller must keep count within the used bytes.
void kyMsgQueue::Peek(uint8_t* out, int count) const {
  const int run = count < RING_SIZE - readIndex ? count : RING_SIZE - readIndex;
  std::memcpy(out, ring + readIndex, run);
  std::memcpy(out + run, ring, count - run);
}

// Takes over the state as given, apart from masking the indices, and reads a whole ring's worth of
// bytes. Check a loaded state with IsValidReceiveState first.
void kyMsgQueue::Restore(int firstSequence, int lastSequence, int read, int write, const uint8_t* bytes) {
  first = firstSequence;
  last = lastSequence;
  readIndex = read & RING_MASK;
  writeIndex = write & RING_MASK;
  std::memcpy(ring, bytes, sizeof(ring));
}

// withSequence must be the same as in Add, or the four sequence bytes would be taken for data.
// Null data discards the message, which is how acknowledged messages leave the send queue.
bool kyMsgQueue::Get(uint8_t* data, int dataSize, int& size, bool withSequence) {
  if (withSequence ? first == last : readIndex == writeIndex) {
    size = 0;
    return false;
  }
  size = ReadShort();
  if (data && dataSize < size) {
    common->Error("kyMsgQueue::Get  buffer size of %d < get size of %d", dataSize, size);
  }
  if (withSequence) {
    readIndex = (readIndex + 4) & RING_MASK;
  }
  if (data) {
    Peek(data, size);
  }
  // Skips the data whether or not it was copied, as Peek leaves the index alone.
  readIndex = (readIndex + size) & RING_MASK;
  first++;
  return true;
}

// ---------------------------------------------------------------------------------------------
// kyMsgChannel

kyMsgChannel::kyMsgChannel()
    : remoteAddress(),
      id(-1),
      maxRate(0),
      lastSendTime(0),
      lastDataBytes(0),
      outgoingRateTime(0),
      outgoingRateBytes(0),
      incomingRateTime(0),
      incomingRateBytes(0),
      incomingReceivedPackets(0.0f),
      incomingDroppedPackets(0.0f),
      incomingPacketLossTime(0),
      outgoingSequence(1),
      incomingSequence(0),
      unsentFragments(false),
      unsentFragmentStart(0),
      fragmentSequence(0),
      fragmentLength(0),
      reliableAcknowledge(0),
      badMessageReported(false),
      badMessageTime(0) {
  unsentMsg.Init(unsentBuffer, sizeof(unsentBuffer));
  unsentMsg.BeginWriting();
  reliableSend.Reset(0);
  reliableReceive.Reset(0);
}

// Starts the channel afresh at both levels, packet sequences and reliable queues. Outgoing packets
// begin at 1 while the last one received counts as 0, so the peer's first packet is newer than
// anything seen.
void kyMsgChannel::Setup(const netadr_t& address, int channelId) {
  remoteAddress = address;
  id = channelId;
  maxRate = DEFAULT_MAX_RATE;
  ResetRate();
  outgoingSequence = 1;
  incomingSequence = 0;
  unsentFragments = false;
  unsentFragmentStart = 0;
  fragmentSequence = 0;
  fragmentLength = 0;
  // The first reliable message is number 1, and an empty receive queue at 0 expects exactly 0 + 1.
  // The two start values must stay one apart.
  reliableSend.Reset(1);
  reliableReceive.Reset(0);
  reliableAcknowledge = 0;
  // badMessageTime can keep its old value, since it counts only once this flag is set.
  badMessageReported = false;
}

void kyMsgChannel::ResetRate() {
  lastSendTime = lastDataBytes = 0;
  outgoingRateTime = outgoingRateBytes = 0;
  incomingRateTime = incomingRateBytes = 0;
  incomingReceivedPackets = incomingDroppedPackets = 0.0f;
  incomingPacketLossTime = 0;
}

bool kyMsgChannel::ShowDrop() const { return net_channelShowDrop.GetBool() || net_channelShowPackets.GetBool(); }

void kyMsgChannel::ReportBadMessage(int time) {
  const int64_t elapsed = static_cast<int64_t>(time) - badMessageTime;
  // Repeats within the interval stay silent unless drops are shown. A negative gap, from a clock
  // set back, is reported.
  if (badMessageReported && !ShowDrop() && elapsed >= 0 && elapsed < BAD_MESSAGE_REPORT_MSEC) {
    return;
  }
  badMessageReported = true;
  badMessageTime = time;
  common->Printf("%s: bad reliable message\n", sys->NetAdrToString(remoteAddress));
}

// ---- rates

// The products below exceed 32 bits for long gaps or large counts, so they are taken in 64.
void kyMsgChannel::UpdateSendBudget(int time, int size) {
  const int64_t elapsed = static_cast<int64_t>(time) - lastSendTime;
  // After more than a second of silence the backlog is forgotten, however large it was.
  if (elapsed > 1000) {
    lastDataBytes = 0;
  } else {
    // lastDataBytes is the backlog of sent bytes, draining at maxRate bytes per second. At a rate
    // of 8000, a backlog of 3000 falls by 2000 in 250 ms to 1000, and the new packet's size is
    // added on top.
    lastDataBytes = static_cast<int32_t>(std::max<int64_t>(0, lastDataBytes - elapsed * maxRate / 1000));
  }
  lastDataBytes += size;
  lastSendTime = time;
}

// Keeps a fading byte count for about the last second. windowTime is stored a second behind, so
// elapsed - 1000 is the time since the last update. After 250 ms a count of 2000 falls to 1500
// before size is added; after a full second without updates it is 0.
void kyMsgChannel::UpdateWindow(int time, int size, int& windowTime, int& count) {
  const int64_t elapsed = static_cast<int64_t>(time) - windowTime;
  if (elapsed > 1000) {
    count = static_cast<int>(std::max<int64_t>(0, count - static_cast<int64_t>(count) * (elapsed - 1000) / 1000));
  }
  windowTime = time - 1000;
  count += size;
}

void kyMsgChannel::CountOutgoing(int time, int size) {
  UpdateSendBudget(time, size);
  UpdateWindow(time, size, outgoingRateTime, outgoingRateBytes);
}

void kyMsgChannel::CountIncoming(int time, int size) { UpdateWindow(time, size, incomingRateTime, incomingRateBytes); }

// Counts packets of size zero, so the rates also fall while nothing is sent or received. Call it
// before reading the counters.
void kyMsgChannel::DecayRateCounters(int time) {
  UpdateWindow(time, 0, incomingRateTime, incomingRateBytes);
  UpdateSendBudget(time, 0);
  UpdateWindow(time, 0, outgoingRateTime, outgoingRateBytes);
}

// Does the same drain as UpdateSendBudget but stores nothing. With a rate of 8000 and a backlog of
// 1000, 124 ms leaves 8 bytes and the answer is no; 125 ms leaves none and it is yes. A rate of 0
// means no limit.
bool kyMsgChannel::CanSendNow(int time) const {
  if (maxRate == 0) {
    return true;
  }
  const int64_t elapsed = static_cast<int64_t>(time) - lastSendTime;
  if (elapsed > 1000) {
    return true;
  }
  return lastDataBytes - elapsed * maxRate / 1000 <= 0;
}

void kyMsgChannel::CountPacketLoss(int time, float received, float dropped) {
  if (time - incomingPacketLossTime > 5000) {
    // The time is kept five seconds behind, and 0.0002 is one part in 5000, so f is the share of
    // five seconds since the last update. After one second f is 0.2 and 50 packets become 40. Both
    // counters shrink by the same factor, so fading alone doesn't change the loss percentage.
    const float f = static_cast<float>(time - incomingPacketLossTime - 5000) * 0.0002f;
    incomingReceivedPackets = std::max(0.0f, incomingReceivedPackets - f * incomingReceivedPackets);
    incomingDroppedPackets = std::max(0.0f, incomingDroppedPackets - f * incomingDroppedPackets);
  }
  incomingPacketLossTime = time - 5000;
  incomingReceivedPackets += received;
  incomingDroppedPackets += dropped;
}

float kyMsgChannel::GetIncomingLossPercent() const {
  const float total = incomingReceivedPackets + incomingDroppedPackets;
  // With nothing counted the loss is 0 rather than a division by zero; 90 received and 10 dropped
  // give 10.
  return total <= 0.0f ? 0.0f : incomingDroppedPackets * 100.0f / total;
}

// ---- sending

void kyMsgChannel::PackMessage(kyBitMsg& out, const kyBitMsg& msg) {
  uint8_t buffer[MAX_MESSAGE_SIZE];
  kyBitMsg block;
  block.Init(buffer, sizeof(buffer));
  block.BeginWriting();
  // The block is the acknowledgement followed by the raw bytes of the send queue. All reliable
  // messages not yet acknowledged travel in each packet, which is what makes up for lost ones.
  block.WriteLong(reliableAcknowledge);
  // BuildUnsentMessage has already refused a queue this large, so the limit only keeps the copy
  // inside the buffer.
  const int used = std::min(reliableSend.UsedBytes(), MAX_MESSAGE_SIZE - 4);
  reliableSend.Peek(buffer + 4, used);
  const int size = 4 + used;
  // The plain size goes ahead uncoded, because UnpackMessage must know how many bytes to decode.
  out.WriteUShort(size);

  kyCompressor_FixedHuffman* compressor = kyAsyncNetwork::GetMessageCompressor();
  if (!compressor) {
    common->Error("kyMsgChannel::PackMessage: no message compressor");
  }
  // The block is coded straight into the message; one that would not fit goes through the stream
  // coder, whose writes run into the message's overflow handling as any other write would.
  const int coded = compressor->CodedSize(buffer, size);
  if (coded <= out.GetRemainingSpace()) {
    compressor->EncodeBlock(buffer, size, out.GetByteSpace(coded));
  } else {
    kyFile_BitMsg file(out);
    compressor->Init(&file, true, 8);
    compressor->Write(buffer, size);
    compressor->FinishCompress();
  }

  // The unreliable part follows uncoded, and the receiver takes whatever is left after the block
  // as this part.
  if (msg.GetSize() > 0) {
    out.WriteData(msg.GetReadData(), msg.GetSize());
  }
}

// Returns the sequence of the message, or -1 if it couldn't be sent. For a long message only the
// first fragment leaves here; SendFragment must be called until none are left before the next
// message is built.
int kyMsgChannel::SendMessage(kyPort& port, int time, const kyBitMsg& msg) {
  if (remoteAddress.type == NA_BAD) {
    return -1;
  }
  if (!BuildUnsentMessage(msg, 32, "kyMsgChannel::SendMessage")) {
    return -1;
  }

  if (unsentMsg.GetSize() >= FRAGMENT_SIZE) {
    unsentFragments = true;
    unsentFragmentStart = 0;
    // Drops the six header bytes, two of id and four of sequence, since each fragment writes its
    // own. The body isn't moved: unsentMsg is set up again six bytes further into the same buffer.
    const int bodySize = std::min(unsentMsg.GetSize() - 6, MAX_MESSAGE_SIZE - 6);
    unsentMsg.Init(unsentBuffer + 6, MAX_MESSAGE_SIZE - 6);
    unsentMsg.SetSize(bodySize);
    // Saved first because SendFragment advances the number when one fragment is enough. A message
    // of FRAGMENT_SIZE + 2 bytes has a body four bytes short of a full fragment and is finished at
    // once.
    const int sequence = outgoingSequence;
    SendFragment(port, time);
    return sequence;
  }

  port.SendPacket(remoteAddress, unsentMsg.GetData(), unsentMsg.GetSize());
  CountOutgoing(time, unsentMsg.GetSize());
  if (net_channelShowPackets.GetBool()) {
    common->Printf("%d send %4i : s = %i ack = %i\n", id, unsentMsg.GetSize(), outgoingSequence - 1,
                   incomingSequence);
  }
  return outgoingSequence++;
}

// On false neither the sequence number nor the reliable queue has changed. On true the message is
// in unsentMsg, and the caller sends or records it and advances the sequence.
bool kyMsgChannel::BuildUnsentMessage(const kyBitMsg& msg, int headroom, const char* caller) {
  if (unsentFragments) {
    common->Error("%s: called with unsent fragments left", caller);
  }
  const int totalLength = reliableSend.UsedBytes() + msg.GetSize() + headroom;
  if (totalLength > MAX_MESSAGE_SIZE) {
    common->Printf("%s: message too large, length = %i\n", caller, totalLength);
    return false;
  }
  // The coded reliable block can come out longer than its plain bytes; a message that then no
  // longer fits is refused like one too large from the start, instead of stopping the game.
  unsentMsg = kyBitMsg();
  unsentMsg.Init(unsentBuffer, sizeof(unsentBuffer));
  unsentMsg.SetAllowOverflow(true);
  unsentMsg.BeginWriting();
  unsentMsg.WriteShort(id);
  unsentMsg.WriteLong(outgoingSequence);
  PackMessage(unsentMsg, msg);
  if (unsentMsg.IsOverflowed()) {
    common->Printf("%s: message too large, length = %i\n", caller, totalLength);
    return false;
  }
  return true;
}

// Writes the message whole, with no fragments, whatever its size. Without a demo it still empties
// the queue, counts the bytes and uses up a sequence number.
int kyMsgChannel::SendDemoMessage(int time, const kyBitMsg& msg, zuDemo* demo) {
  if (!BuildUnsentMessage(msg, 8, "kyMsgChannel::SendDemoMessage")) {
    return -1;
  }
  if (demo) {
    demo->WriteMessage(time, unsentMsg, 0);
  }
  // A demo acknowledges nothing: what it holds is delivered.
  while (reliableSend.GetFirst() != reliableSend.GetLast()) {
    int size = 0;
    reliableSend.Get(nullptr, 0, size, true);
  }
  CountOutgoing(time, unsentMsg.GetSize());
  if (net_channelShowPackets.GetBool()) {
    common->Printf("%d send %4i : s = %i ack = %i\n", id, unsentMsg.GetSize(), outgoingSequence, incomingSequence);
  }
  return outgoingSequence++;
}

// Captures the receive side only: the packet sequence, a partly assembled message and the reliable
// messages not yet taken. Send queue and rate counters are not part of it. SetReceiveState is the
// counterpart, so a field added to one belongs in the other.
void kyMsgChannel::GetReceiveState(msgReceiveState_t& out) const {
  out.incomingSequence = incomingSequence;
  out.fragmentSequence = fragmentSequence;
  out.fragmentLength = fragmentLength;
  std::memcpy(out.fragment, fragmentBuffer, sizeof(out.fragment));
  out.first = reliableReceive.GetFirst();
  out.last = reliableReceive.GetLast();
  out.readIndex = reliableReceive.GetReadIndex();
  out.writeIndex = reliableReceive.GetWriteIndex();
  for (int i = 0; i < kyMsgQueue::RING_SIZE; i++) {
    out.ring[i] = reliableReceive.ByteAt(i);
  }
}

void kyMsgChannel::SetReceiveState(const msgReceiveState_t& in) {
  incomingSequence = in.incomingSequence;
  fragmentSequence = in.fragmentSequence;
  fragmentLength = in.fragmentLength;
  std::memcpy(fragmentBuffer, in.fragment, sizeof(fragmentBuffer));
  reliableReceive.Restore(in.first, in.last, in.readIndex, in.writeIndex, in.ring);
}

// Checks a state before SetReceiveState takes it over, since later reads follow the sizes stored
// in the ring. reason is set only when the result is false.
bool kyMsgChannel::IsValidReceiveState(const msgReceiveState_t& in, const char*& reason) {
  if (in.fragmentLength < 0 || in.fragmentLength > MAX_MESSAGE_SIZE) {
    reason = "fragment length out of range";
    return false;
  }
  if (in.readIndex < 0 || in.readIndex > kyMsgQueue::RING_MASK || in.writeIndex < 0 ||
      in.writeIndex > kyMsgQueue::RING_MASK) {
    reason = "reliable ring index out of range";
    return false;
  }
  // Taken in 64 bits, as the difference of two arbitrary sequences may not fit in 32.
  const int64_t count = static_cast<int64_t>(in.last) - in.first;
  // The mask handles a used part that wraps: reading 10 bytes before the end and writing at 20
  // gives 30 used bytes.
  const int used = (in.writeIndex - in.readIndex) & kyMsgQueue::RING_MASK;
  // Each message takes at least its size and sequence.
  if (count < 0 || count * 6 > used) {
    reason = "reliable ring sequences do not match its bytes";
    return false;
  }
  int at = in.readIndex;
  int walked = 0;
  for (int64_t i = 0; i < count; i++) {
    if (used - walked < 6) {
      reason = "reliable ring sequences do not match its bytes";
      return false;
    }
    // Each index is masked on its own, because the two size bytes may lie on either side of the
    // ring's end.
    const int size = in.ring[at & kyMsgQueue::RING_MASK] | (in.ring[(at + 1) & kyMsgQueue::RING_MASK] << 8);
    walked += 6 + size;
    at += 6 + size;
    if (walked > used) {
      reason = "reliable ring message past its used bytes";
      return false;
    }
  }
  // The messages must fill the used bytes exactly: two of 10 and 20 bytes take 16 + 26 = 42, and
  // any other total means that the sequences and indices disagree.
  if (walked != used) {
    reason = "reliable ring sequences do not match its bytes";
    return false;
  }
  return true;
}

// Sends the next piece of the message SendMessage left in unsentMsg, and does nothing if there is
// none.
void kyMsgChannel::SendFragment(kyPort& port, int time) {
  if (remoteAddress.type == NA_BAD || !unsentFragments) {
    return;
  }
  uint8_t buffer[FRAGMENT_PACKET_SIZE];
  kyBitMsg packet;
  packet.Init(buffer, sizeof(buffer));
  packet.BeginWriting();
  const int bodySize = unsentMsg.GetSize();
  const int length = std::min(FRAGMENT_SIZE, bodySize - unsentFragmentStart);
  packet.WriteShort(id);
  // The fragments of one message carry the same sequence; the added bit tells Process that a start
  // and a length follow.
  packet.WriteLong(outgoingSequence | FRAGMENT_BIT);
  packet.WriteShort(unsentFragmentStart);
  packet.WriteShort(length);
  if (length > 0) {
    packet.WriteData(unsentMsg.GetData() + unsentFragmentStart, length);
  }

  port.SendPacket(remoteAddress, packet.GetData(), packet.GetSize());
  CountOutgoing(time, packet.GetSize());
  if (net_channelShowPackets.GetBool()) {
    common->Printf("%d send %4i : s = %i fragment = %i,%i\n", id, packet.GetSize(), outgoingSequence - 1,
                   unsentFragmentStart, length);
  }

  unsentFragmentStart += length;
  // A fragment shorter than FRAGMENT_SIZE marks the end. A body of exactly two full fragments
  // therefore needs a third, empty one, and only then does the sequence advance.
  if (unsentFragmentStart == bodySize && length != FRAGMENT_SIZE) {
    outgoingSequence++;
    unsentFragments = false;
  }
}

// ---- receiving

bool kyMsgChannel::Process(const netadr_t& from, int time, kyBitMsg& packet, kyBitMsg& msg, int& sequence) {
  // Address translation can move a peer to another port during a connection, so replies follow the
  // port last seen. The rest of the address is kept.
  if (from.port != remoteAddress.port) {
    common->Printf("kyMsgChannel::Process: fixing up a translated port\n");
    remoteAddress.port = from.port;
  }
  CountIncoming(time, packet.GetSize());

  // Whatever the peer sends, a field that is not there drops the packet rather than reading as -1.
  if (packet.GetRemainingData() < 4) {
    return false;
  }
  // The id that the sender writes first must already have been read by the caller, so the sequence
  // is next.
  sequence = packet.ReadLong();
  const bool fragmented = (sequence & FRAGMENT_BIT) != 0;
  int fragStart = 0;
  int fragLength = 0;
  if (fragmented) {
    sequence &= ~FRAGMENT_BIT;
    if (packet.GetRemainingData() < 4) {
      return false;
    }
    fragStart = packet.ReadShort();
    fragLength = packet.ReadShort();
  }

  if (net_channelShowPackets.GetBool()) {
    if (fragmented) {
      common->Printf("%d recv %4i : s = %i fragment = %i,%i\n", id, packet.GetSize(), sequence, fragStart, fragLength);
    } else {
      common->Printf("%d recv %4i : s = %i\n", id, packet.GetSize(), sequence);
    }
  }

  // Drops duplicates and late packets. incomingSequence moves only when a message is complete, so
  // further fragments of the current one still pass.
  if (sequence <= incomingSequence) {
    if (ShowDrop()) {
      common->Printf("%s: out of order packet %i at %i\n", sys->NetAdrToString(remoteAddress), sequence,
                     incomingSequence);
    }
    return false;
  }

  // The fragments of a message share its sequence: the gap before it counts once, at the first of
  // them that arrives.
  const int dropped = sequence - incomingSequence - 1;
  // With 10 as the last sequence, packet 13 means two were lost.
  if (dropped > 0 && (!fragmented || sequence != fragmentSequence)) {
    if (ShowDrop()) {
      common->Printf("%s: dropped %i packets at %i\n", sys->NetAdrToString(remoteAddress), dropped, sequence);
    }
    CountPacketLoss(time, 0.0f, static_cast<float>(dropped));
  }

  if (fragmented) {
    // A new sequence abandons whatever was assembled so far.
    if (sequence != fragmentSequence) {
      fragmentSequence = sequence;
      fragmentLength = 0;
    }
    // Fragments must arrive in order without gaps. Once one is missing, the later ones of that
    // message fail here too and the message is lost; its reliable part comes again with a later
    // message.
    if (fragStart != fragmentLength) {
      if (ShowDrop()) {
        common->Printf("%s: dropped a message fragment\n", sys->NetAdrToString(remoteAddress));
      }
      CountPacketLoss(time, 0.0f, 1.0f);
      return false;
    }
    // The length is read as a signed value, so it can be negative. It must also fit both the bytes
    // present and the room left in the assembly buffer.
    if (fragLength < 0 || fragLength > packet.GetRemainingData() || fragmentLength + fragLength > MAX_MESSAGE_SIZE) {
      if (ShowDrop()) {
        common->Printf("%s: illegal fragment length\n", sys->NetAdrToString(remoteAddress));
      }
      CountPacketLoss(time, 0.0f, 1.0f);
      return false;
    }
    packet.ReadData(fragmentBuffer + fragmentLength, fragLength);
    fragmentLength += fragLength;
    CountPacketLoss(time, 1.0f, 0.0f);
    // A full fragment means more will follow, so there is no message to hand out yet.
    if (fragLength == FRAGMENT_SIZE) {
      return false;
    }
  } else {
    // A datagram may be larger than the assembly buffer; such a packet is no message of ours.
    const int length = packet.GetRemainingData();
    if (length > MAX_MESSAGE_SIZE) {
      if (ShowDrop()) {
        common->Printf("%s: illegal packet length\n", sys->NetAdrToString(remoteAddress));
      }
      CountPacketLoss(time, 0.0f, 1.0f);
      return false;
    }
    packet.ReadData(fragmentBuffer, length);
    fragmentLength = length;
    CountPacketLoss(time, 1.0f, 0.0f);
  }

  msg.InitRead(fragmentBuffer, fragmentLength);
  msg.SetSize(fragmentLength);
  msg.BeginReading();
  incomingSequence = sequence;
  return true;
}

bool kyMsgChannel::UnpackMessage(kyBitMsg& out, kyBitMsg& in) {
  if (in.GetRemainingData() < 2) {
    return false;
  }
  const int length = in.ReadUShort();
  // The rebuilt message holds the two length bytes, the block and the unreliable rest; a block
  // longer than that cannot be one we sent.
  if (length + 2 > out.GetMaxSize()) {
    return false;
  }
  // Overwrites out from the start, so in must not read from the same memory.
  out.BeginWriting();
  // Unlike the length on the wire, this one includes its own two bytes, so ReadReliableBlock can
  // compare it directly with its read position.
  out.WriteUShort(length + 2);
  uint8_t* block = length > 0 ? out.GetByteSpace(length) : nullptr;

  // The message advances by the whole bytes the codes took.
  kyCompressor_FixedHuffman* compressor = kyAsyncNetwork::GetMessageCompressor();
  if (!compressor) {
    common->Error("kyMsgChannel::UnpackMessage: no message compressor");
  }
  const int bits =
      length > 0 ? compressor->DecodeBlock(in.GetReadData() + in.GetReadCount(), in.GetRemainingData(), block, length) : 0;
  if (bits < 0) {
    return false;
  }
  // Rounds up to whole bytes: 17 bits take 3.
  const int consumed = bits / 8 + ((bits & 7) ? 1 : 0);
  if (consumed > in.GetRemainingData()) {
    return false;
  }
  in.SetReadCount(in.GetReadCount() + consumed);

  const int rest = in.GetRemainingData();
  if (out.GetRemainingSpace() < rest) {
    return false;
  }
  if (rest > 0) {
    out.WriteData(in.GetReadData() + in.GetReadCount(), rest);
  }
  in.SetReadCount(in.GetReadCount() + rest);
  out.BeginReading();
  return true;
}

bool kyMsgChannel::ReadReliableBlock(kyBitMsg& msg, int time) {
  // Six bytes are the least a block can have: two of length and four of acknowledgement.
  if (msg.GetRemainingData() < 6) {
    ReportBadMessage(time);
    return false;
  }
  const int reliableLength = msg.ReadUShort();
  const int ack = msg.ReadLong();

  // Removes what the peer has confirmed: with 5, 6 and 7 queued, an acknowledgement of 6 leaves
  // only 7. The second test stops at an empty queue, however high the number is.
  while (reliableSend.GetFirst() <= ack && reliableSend.GetFirst() != reliableSend.GetLast()) {
    int size;
    reliableSend.Get(nullptr, 0, size, true);
  }

  for (;;) {
    // A block with only an acknowledgement has length 6, and six bytes are read by now, so nothing
    // remains. On success msg stands at the start of the unreliable part.
    const int remaining = reliableLength - msg.GetReadCount();
    if (remaining <= 0) {
      reliableAcknowledge = reliableReceive.GetLast();
      return true;
    }
    if (remaining == 1 || msg.GetRemainingData() < 2) {
      break;
    }
    const int size = msg.ReadUShort();
    // The size must leave room for the four sequence bytes as well as the data. A size of zero
    // ends the block as bad, so a reliable message needs at least one byte.
    if (size == 0 || size > msg.GetRemainingData() || msg.GetRemainingData() - 4 < size) {
      break;
    }
    const int sequence = msg.ReadLong();
    // Only the next message in order is taken. After number 4, a repeated 4 is skipped, 5 and 6
    // are added and 8 is skipped. One that finds no room is skipped too and stays unacknowledged,
    // so the peer sends it again.
    if (sequence == reliableReceive.GetLast() + 1 && reliableReceive.FreeBytes() >= size + 8) {
      reliableReceive.Add(msg.GetReadData() + msg.GetReadCount(), size, true);
    }
    msg.SetReadCount(msg.GetReadCount() + size);
  }
  ReportBadMessage(time);
  return false;
}

bool kyMsgChannel::ReceiveMessage(const netadr_t& from, int time, kyBitMsg& packet, int& sequence) {
  kyBitMsg body;
  if (!Process(from, time, packet, body, sequence)) {
    return false;
  }
  // Process has copied the body into fragmentBuffer, so packet's own memory can take the unpacked
  // message. On success the caller goes on reading the unreliable part from packet and fetches
  // reliable messages with TakeReliableMessage.
  if (!UnpackMessage(packet, body)) {
    ReportBadMessage(time);
    return false;
  }
  return ReadReliableBlock(packet, time);
}

// ---- reliable messages

bool kyMsgChannel::SendReliableMessage(const kyBitMsg& msg) {
  if (remoteAddress.type == NA_BAD) {
    return false;
  }
  // Only queues the message; it travels with the next SendMessage or SendDemoMessage. False means
  // that it wasn't queued.
  if (!reliableSend.Add(msg.GetReadData(), msg.GetSize(), true)) {
    common->Warning("kyMsgChannel::SendReliableMessage: overflowed");
    return false;
  }
  return true;
}

// Hands out one message per call in the order sent, so call it until it returns false. msg must
// already have a buffer large enough for the message.
bool kyMsgChannel::TakeReliableMessage(kyBitMsg& msg) {
  int size;
  if (!reliableReceive.Get(msg.GetData(), msg.GetMaxSize(), size, true)) {
    return false;
  }
  msg.SetSize(std::min(size, msg.GetMaxSize()));
  msg.BeginReading();
  return true;
}

// Uses the same start values as Setup but keeps the packet sequences. The peer has to reset its
// queues as well, because a receiver accepts only the number after its last.
void kyMsgChannel::ResetReliableQueues() {
  reliableSend.Reset(1);
  reliableReceive.Reset(0);
}

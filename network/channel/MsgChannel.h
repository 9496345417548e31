// The sequenced UDP channel of one connection: numbered packets, fragments of large messages,
// reliable messages resent until the peer acknowledges them, rate pacing and loss statistics.
#pragma once

#include <cstdint>

#include "corelib/data/BitMsg.h"
#include "corelib/host/NetAdr.h"

class kyCVar;
class kyPort;
class zuDemo;

extern kyCVar net_channelShowPackets;
extern kyCVar net_channelShowDrop;

// A ring of length-prefixed messages, optionally each with the sequence it was added under.
// Entries are stored as a 16-bit size, the 32-bit sequence when asked for, then the data; every
// byte wraps on its own, so a field may straddle the end of the ring.
class kyMsgQueue {
public:
  static constexpr int RING_SIZE = 16384;
  static constexpr int RING_MASK = RING_SIZE - 1;

  kyMsgQueue();

  void Reset(int sequence);
  // False when fewer than size + 8 bytes are free; the last sequence advances in every case.
  bool Add(const uint8_t* data, int size, bool withSequence);
  // Takes the oldest entry into data (null skips it); false and size 0 when empty. A buffer
  // smaller than the entry is a common error.
  bool Get(uint8_t* data, int dataSize, int& size, bool withSequence);

  int GetFirst() const { return first; }
  int GetLast() const { return last; }
  int GetReadIndex() const { return readIndex; }
  int GetWriteIndex() const { return writeIndex; }
  int UsedBytes() const { return (writeIndex - readIndex) & RING_MASK; }
  // One byte always stays free, so a full ring never looks empty.
  int FreeBytes() const { return RING_MASK - UsedBytes(); }
  // The first count bytes from the read position (count at most UsedBytes()), left in the ring.
  void Peek(uint8_t* out, int count) const;
  // Puts a saved state back (a demo's state block); the caller has checked it.
  void Restore(int firstSequence, int lastSequence, int read, int write, const uint8_t* bytes);
  // The byte at a ring position (wrapped).
  uint8_t ByteAt(int index) const { return ring[index & RING_MASK]; }

private:
  void WriteByte(uint8_t b);
  uint8_t ReadByte();
  void WriteShort(int v);
  int ReadShort();
  void WriteLong(int v);

  uint8_t ring[RING_SIZE];
  int32_t first;
  int32_t last;
  int32_t readIndex;
  int32_t writeIndex;
};

// What a network demo saves of a channel's receiving side: the sequence, the fragment being
// assembled and the reliable receive ring with its used bytes at their ring positions.
struct msgReceiveState_t {
  int32_t incomingSequence;
  int32_t fragmentSequence;
  int32_t fragmentLength;
  uint8_t fragment[32768];
  int32_t first;
  int32_t last;
  int32_t readIndex;
  int32_t writeIndex;
  uint8_t ring[16384];
};

class kyMsgChannel {
public:
  static constexpr int MAX_MESSAGE_SIZE = 32768;
  static constexpr int FRAGMENT_SIZE = 1300;
  static constexpr int FRAGMENT_PACKET_SIZE = 1400;
  static constexpr int FRAGMENT_BIT = 1 << 31;
  static constexpr int DEFAULT_MAX_RATE = 50000;
  // A peer can send nothing but bad messages: unless dropped packets are shown, a channel reports
  // them at most once in this many milliseconds.
  static constexpr int BAD_MESSAGE_REPORT_MSEC = 10000;

  kyMsgChannel();

  void Setup(const netadr_t& address, int id);
  // Nothing to release; the owners call it when a connection ends.
  void Close() {}
  void ResetRate();
  void ClearRateCounters() { ResetRate(); }

  void SetMaxOutgoingRate(int rate) { maxRate = rate; }
  int GetMaxOutgoingRate() const { return maxRate; }
  const netadr_t& GetRemoteAddress() const { return remoteAddress; }
  int GetId() const { return id; }
  int GetOutgoingSequence() const { return outgoingSequence; }
  int GetIncomingSequence() const { return incomingSequence; }
  int GetReliableSendUsedBytes() const { return reliableSend.UsedBytes(); }
  const kyMsgQueue& GetReliableReceiveQueue() const { return reliableReceive; }
  int GetFragmentSequence() const { return fragmentSequence; }
  int GetFragmentLength() const { return fragmentLength; }

  int GetOutgoingBytesPerSecond() const { return outgoingRateBytes; }
  int GetIncomingBytesPerSecond() const { return incomingRateBytes; }
  // Percent of the incoming packets lost over the last five seconds or so.
  float GetIncomingLossPercent() const;
  // Always 0: the channel does not measure its compression.
  float GetOutgoingCompression() const { return 0.0f; }
  float GetIncomingCompression() const { return 0.0f; }

  // With a maximum rate, whether the bytes sent lately have been paid off.
  bool CanSendNow(int time) const;
  // Sends the message (fragmented when its packet would hold FRAGMENT_SIZE bytes or more) with
  // every unacknowledged reliable message; its sequence, or -1 without a remote address or when
  // it is too large. Sending while fragments are unsent is a common error.
  int SendMessage(kyPort& port, int time, const kyBitMsg& msg);
  bool HasUnsentFragments() const { return unsentFragments; }
  void SendFragment(kyPort& port, int time);

  // The packet's read position stands after the identifier. True when a whole message arrived;
  // msg then reads its body from the channel's fragment buffer.
  bool Process(const netadr_t& from, int time, kyBitMsg& packet, kyBitMsg& msg, int& sequence);
  // Process, then rebuild the body back into packet (which must hold MAX_MESSAGE_SIZE bytes) and
  // take in its reliable block; the caller then reads the unreliable part from packet. The packet
  // message must be writable (Init, not InitRead).
  bool ReceiveMessage(const netadr_t& from, int time, kyBitMsg& packet, int& sequence);

  void PackMessage(kyBitMsg& out, const kyBitMsg& msg);
  // False on a body that does not decode into out (the block is longer than out or cut short).
  bool UnpackMessage(kyBitMsg& out, kyBitMsg& in);
  bool ReadReliableBlock(kyBitMsg& msg, int time);

  // False without a remote address, and with a warning when the queue is full.
  bool SendReliableMessage(const kyBitMsg& msg);
  // The oldest received reliable message into msg's buffer; false when none is waiting.
  bool TakeReliableMessage(kyBitMsg& msg);
  void ResetReliableQueues();

  void DecayRateCounters(int time);

  // Writes the message into the recording demo as one packet instead of sending it; every queued
  // reliable message counts as delivered. Its sequence, or -1 when it is too large.
  int SendDemoMessage(int time, const kyBitMsg& msg, zuDemo* demo);
  // The receiving side of a set-up channel, for a demo's state block.
  void GetReceiveState(msgReceiveState_t& out) const;
  void SetReceiveState(const msgReceiveState_t& in);
  // Whether a receive state read from a file is one a channel can hold: the fragment length 0 to
  // 32768, indexes inside the ring, and the used bytes exactly the last - first messages with
  // their sizes and sequences. reason names the first fault.
  static bool IsValidReceiveState(const msgReceiveState_t& in, const char*& reason);

private:
  // The unsent message of a send: identifier, outgoing sequence and body; false (printed) when the
  // message with the queued reliable bytes and the headroom is too large.
  bool BuildUnsentMessage(const kyBitMsg& msg, int headroom, const char* caller);
  void CountOutgoing(int time, int size);
  void CountIncoming(int time, int size);
  void CountPacketLoss(int time, float received, float dropped);
  void UpdateSendBudget(int time, int size);
  static void UpdateWindow(int time, int size, int& windowTime, int& count);
  bool ShowDrop() const;
  void ReportBadMessage(int time);

  netadr_t remoteAddress;
  int32_t id;
  int32_t maxRate;

  int32_t lastSendTime;
  int32_t lastDataBytes;
  int32_t outgoingRateTime;
  int32_t outgoingRateBytes;
  int32_t incomingRateTime;
  int32_t incomingRateBytes;
  float incomingReceivedPackets;
  float incomingDroppedPackets;
  int32_t incomingPacketLossTime;

  int32_t outgoingSequence;
  int32_t incomingSequence;

  bool unsentFragments;
  int32_t unsentFragmentStart;
  uint8_t unsentBuffer[MAX_MESSAGE_SIZE];
  kyBitMsg unsentMsg;

  int32_t fragmentSequence;
  int32_t fragmentLength;
  uint8_t fragmentBuffer[MAX_MESSAGE_SIZE];

  kyMsgQueue reliableSend;
  kyMsgQueue reliableReceive;
  int32_t reliableAcknowledge;

  bool badMessageReported;
  int32_t badMessageTime;
};

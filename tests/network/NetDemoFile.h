// A reader of ".ndm" files for the tests, written from the file layout alone: the header, the
// state block with the sample game's state, the packet records ended by 0 and the command stream
// ended by -1, which must end the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Walks recorded demo and key-frame files byte by byte into plain structs, and builds altered
// demos from them. A cursor loads the whole file and moves front to back, so each field must be
// read in its laid-out order. WalkNdm and WalkKff check their own headers and share WalkStateBlock
// for the large block both formats hold. Failure is told by a short error text naming the part
// that did not fit. WithDictionary walks a demo first and splices new bytes in at the offsets the
// walk noted.
struct kyNdmRecord {
  int32_t time;
  int32_t prediction;
  std::vector<uint8_t> bytes;
};

struct kyNdmCommand {
  int32_t frame;
  int32_t time;
  int8_t forward;
};

// After a failed walk the fields read before the failure keep their values and the later ones
// their defaults, so check error before trusting anything else.
struct kyNdmFile {
  std::string error;  // empty when the walk reached the file's end as laid out
  int32_t userCmdOffset = 0;
  int32_t clientNum = -1;
  int32_t clientPrediction = -1;
  int32_t gameChannelId = -1;
  uint16_t serverPort = 0;
  size_t stateEnd = 0;  // the offset of the first packet record
  std::vector<std::vector<std::pair<std::string, std::string>>> dicts;
  std::vector<size_t> dictOffsets;  // where each of the 34 dictionaries starts; then where they end
  std::vector<std::pair<int32_t, int32_t>> players;  // the sample game's state: number, position
  std::vector<kyNdmRecord> records;
  // Runs parallel to records: entry i is the file offset of record i's time field.
  std::vector<size_t> recordOffsets;
  std::vector<kyNdmCommand> commands;
  size_t size = 0;
};

// A cursor over a file held in memory. Int, Skip and Bytes either succeed and advance, or return
// false and leave the position alone; a read that ends exactly at the last byte succeeds.
class kyDemoBytes {
public:
  explicit kyDemoBytes(std::vector<uint8_t> data) : b(std::move(data)) {}
  bool Int(int32_t& v) {
    if (at + 4 > b.size()) return false;
    std::memcpy(&v, b.data() + at, 4);
    at += 4;
    return true;
  }
  bool Skip(size_t n) {
    if (at + n > b.size()) return false;
    at += n;
    return true;
  }
  bool Bytes(size_t n, std::vector<uint8_t>& out) {
    if (at + n > b.size()) return false;
    out.assign(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
    at += n;
    return true;
  }
  // A string is a four-byte length and then that many bytes, with no terminator. When the length
  // is negative or runs past the end, the cursor has already moved over the length itself.
  bool String(std::string& s) {
    int32_t n = 0;
    if (!Int(n) || n < 0 || at + static_cast<size_t>(n) > b.size()) return false;
    s.assign(reinterpret_cast<const char*>(b.data() + at), static_cast<size_t>(n));
    at += static_cast<size_t>(n);
    return true;
  }
  // Low byte first: 0x64 0x6D gives 28004. It neither checks the range nor moves the cursor, so
  // the caller must do both.
  uint16_t Short(size_t offset) const { return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)); }
  size_t at = 0;
  std::vector<uint8_t> b;
};

// A file that cannot be opened gives an empty vector, which the walkers then report as a bad
// header.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The state block from the reader's position: connection block, 34 dictionaries, game state.
inline bool WalkStateBlock(kyDemoBytes& r, kyNdmFile& f) {
  const size_t start = r.at;
  int32_t v = 0;
  if (!r.Skip(8) || !r.Int(f.gameChannelId) || !r.Int(f.clientNum) || !r.Int(f.clientPrediction) || !r.Skip(8)) {
    return false;
  }
  if (!r.Skip(8)) return false;  // address type and bytes
  if (r.at + 2 > r.b.size()) return false;
  f.serverPort = r.Short(r.at);
  r.at += 2;
  if (!r.Skip(6 * 4 + 1 + 3 * 4 + 8192 * 26)) return false;
  int32_t fragmentLength = 0;
  if (!r.Skip(8) || !r.Int(fragmentLength) || fragmentLength < 0 || !r.Skip(static_cast<size_t>(fragmentLength))) {
    return false;
  }
  int32_t first = 0, last = 0, read = 0, write = 0;
  // Only the unread part of a 16384-byte ring is stored, and the mask keeps its length right when
  // write has wrapped below read: read 16380 and write 10 give 14 bytes.
  if (!r.Int(first) || !r.Int(last) || !r.Int(read) || !r.Int(write) || !r.Skip((write - read) & 16383)) return false;
  (void)start;
  f.dicts.clear();
  f.dictOffsets.clear();
  for (int d = 0; d < 34; d++) {
    f.dictOffsets.push_back(r.at);
    int32_t count = 0;
    if (!r.Int(count)) return false;
    f.dicts.emplace_back();
    for (int i = 0; i < count; i++) {
      std::string k, value;
      if (!r.String(k) || !r.String(value)) return false;
      // Pairs stay in file order and a repeated key is kept, so a test sees what was written.
      f.dicts.back().emplace_back(k, value);
    }
  }
  // The 35th entry closes the last dictionary, so dictionary n always spans entries n to n + 1,
  // even for n = 33.
  f.dictOffsets.push_back(r.at);
  int32_t players = 0;
  if (!r.Int(players) || players < 0 || players > 32) return false;
  f.players.clear();
  for (int i = 0; i < players; i++) {
    int32_t n = 0, position = 0;
    if (!r.Int(n) || !r.Int(position)) return false;
    f.players.emplace_back(n, position);
  }
  (void)v;
  return true;
}

inline kyNdmFile WalkNdm(const std::string& path) {
  kyNdmFile f;
  kyDemoBytes r(ReadWholeFile(path));
  f.size = r.b.size();
  int32_t id = 0, version = 0, protocol = 0;
  if (!r.Int(id) || id != 0x4F4D444E || !r.Int(version) || version != 3 || !r.Int(protocol) || protocol != 0x000C0013 ||
      !r.Int(f.userCmdOffset)) {
    f.error = "header";
    return f;
  }
  if (!WalkStateBlock(r, f)) {
    f.error = "state block";
    return f;
  }
  f.stateEnd = r.at;
  for (;;) {
    const size_t offset = r.at;
    int32_t time = 0;
    if (!r.Int(time)) {
      f.error = "records not ended by 0";
      return f;
    }
    // The time doubles as the end mark, so no record can have time 0. The mark is consumed here,
    // which leaves the cursor at the command stream.
    if (time == 0) break;
    kyNdmRecord rec{time, 0, {}};
    int32_t length = 0;
    // An empty packet is valid, and so is one of exactly 32768 bytes.
    if (!r.Int(rec.prediction) || !r.Int(length) || length < 0 || length > 32768 ||
        !r.Bytes(static_cast<size_t>(length), rec.bytes)) {
      f.error = "record";
      return f;
    }
    f.recordOffsets.push_back(offset);
    f.records.push_back(rec);
  }
  // The header's offset counts from the start of the file. A negative one becomes a huge unsigned
  // value and fails here too.
  if (static_cast<size_t>(f.userCmdOffset) != r.at) {
    f.error = "the header's offset is not the command stream's start";
    return f;
  }
  for (;;) {
    int32_t frame = 0;
    if (!r.Int(frame)) {
      f.error = "command stream not ended by -1";
      return f;
    }
    if (frame == -1) break;
    kyNdmCommand c{frame, 0, 0};
    std::vector<uint8_t> rest;
    // With frame and time, a command takes 26 bytes.
    if (!r.Int(c.time) || !r.Bytes(18, rest)) {
      f.error = "command record";
      return f;
    }
    c.forward = static_cast<int8_t>(rest[6]);
    // Only the low four bits may be set: 0x0F passes, 0x10 fails.
    if ((rest[17] & 0xF0) != 0) {
      f.error = "flag byte has high bits";
      return f;
    }
    f.commands.push_back(c);
  }
  if (r.at != r.b.size()) f.error = "bytes after the command stream";
  return f;
}

struct kyKffRecord {
  size_t offset;
  int32_t next;
  int32_t time;
  int32_t demoPosition;
  kyNdmFile state;
};

// A key-frame file: its records, each walked to its end, which must be where it points.
inline std::vector<kyKffRecord> WalkKff(const std::string& path, std::string& error, size_t& size) {
  std::vector<kyKffRecord> out;
  kyDemoBytes r(ReadWholeFile(path));
  size = r.b.size();
  int32_t id = 0, version = 0;
  if (!r.Int(id) || id != 0x46464B44 || !r.Int(version) || version != 1) {
    error = "head";
    return out;
  }
  while (r.at < r.b.size()) {
    kyKffRecord k;
    k.offset = r.at;
    // Only the state block's fields of k.state are filled; its records, commands and sizes keep
    // their defaults.
    if (!r.Int(k.next) || !r.Int(k.time) || !WalkStateBlock(r, k.state) || !r.Int(k.demoPosition)) {
      error = "record";
      return out;
    }
    // The link is an absolute file offset, so the last record must point at the file's size.
    if (static_cast<size_t>(k.next) != r.at) {
      error = "a record does not point at the next";
      return out;
    }
    out.push_back(k);
  }
  return out;
}

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The demo with dictionary n of its state block replaced; the command stream's offset moves along.
inline std::vector<uint8_t> WithDictionary(const std::string& path, int n,
                                           const std::vector<std::pair<std::string, std::string>>& pairs) {
  const kyNdmFile f = WalkNdm(path);
  std::vector<uint8_t> b = ReadWholeFile(path);
  std::vector<uint8_t> dict;
  const auto put = [&](int32_t v) {
    // Lowest byte first, as Short reads: 2 becomes 02 00 00 00. Shifting the unsigned value keeps
    // negative numbers well defined.
    for (int i = 0; i < 4; i++) dict.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  };
  put(static_cast<int32_t>(pairs.size()));
  for (const auto& p : pairs) {
    for (const std::string* s : {&p.first, &p.second}) {
      put(static_cast<int32_t>(s->size()));
      dict.insert(dict.end(), s->begin(), s->end());
    }
  }
  const size_t from = f.dictOffsets[static_cast<size_t>(n)];
  const size_t to = f.dictOffsets[static_cast<size_t>(n) + 1];
  std::vector<uint8_t> out(b.begin(), b.begin() + static_cast<long>(from));
  out.insert(out.end(), dict.begin(), dict.end());
  out.insert(out.end(), b.begin() + static_cast<long>(to), b.end());
  // The stream moves by the change in size: a 100-byte dictionary replaced by one of 130 turns
  // offset 300000 into 300030. Without this WalkNdm would refuse the result.
  const int32_t offset = f.userCmdOffset + static_cast<int32_t>(dict.size()) - static_cast<int32_t>(to - from);
  // Byte 12 follows the id, version and protocol, four bytes each.
  std::memcpy(out.data() + 12, &offset, 4);
  return out;
}
